#pragma once
// qixvConferenceViewState: one conference image's view as the conference
// client exchanges it - the position, the image adjustments, who last
// changed it, and the flags that tell what changed and whether the receiver
// jumps instead of animating. The client keeps two: the view the local user
// publishes and the view last received.
//
// XML form, one element per image inside the image stream:
//   <image.OBJECTID>
//     <position>            only when the position changed
//       x, y, angle, elevation, scale ("%f"), mirrored ("1"/"0"),
//       z (integer, only with a focal plane), jump ("1", only when set)
//     <imagecontrols>...    only when the adjustments changed
//     <updatedby>           only in received states
//
// Threads: no lock of its own; the client guards both records with its
// stream lock.
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/render/qixPosition.h"
#include "viewer/render/qixvImageControlsState.h"

class qixvConferenceViewState {
 public:
  qixvConferenceViewState() { Reset(); }
  qixvConferenceViewState(const qixvConferenceViewState& other);
  qixvConferenceViewState& operator=(const qixvConferenceViewState& other);

  // Empty author, zero position, default adjustments, every flag clear but
  // "has z".
  void Reset();

  // Stores hasZ; a position equal in x, y, z, scale, angle, elevation and
  // mirror (floats compared exactly, a NaN always differs) changes nothing
  // else; otherwise the position is copied and marked changed.
  void SetPosition(const qixPosition& position, bool hasZ);
  qixPosition GetPosition() const { return m_position; }

  // False, and nothing changes, when the adjustments do not differ from the
  // stored ones; otherwise they are taken and "changed" becomes markChanged.
  bool SetImageControls(const qixvImageControlsState& controls, bool markChanged);
  qixvImageControlsState GetImageControls() const { return qixvImageControlsState(m_controls); }

  bool HasChanges() const { return m_positionChanged || m_controlsChanged; }
  bool IsPositionChanged() const { return m_positionChanged; }
  bool AreImageControlsChanged() const { return m_controlsChanged; }
  void ClearChanges() { m_positionChanged = m_controlsChanged = false; }
  // Marks again what an update that failed on the way had written.
  void Restore(bool position, bool controls, bool jump)
  {
    m_positionChanged = m_positionChanged || position;
    m_controlsChanged = m_controlsChanged || controls;
    m_jump = m_jump || jump;
  }
  bool IsJump() const { return m_jump; }
  void SetJump(bool jump) { m_jump = jump; }
  // Answers the jump flag and clears it.
  bool TakeJump();
  bool HasZ() const { return m_hasZ; }
  const qixString& GetUpdatedBy() const { return m_updatedBy; }

  // Appends "image." + objectId to the parent with the changed parts (see
  // the file comment); writing clears the jump flag and the change flags of
  // what was written. Returns the new element.
  qixXmlNode* WriteXml(qixXmlNode* parent, const qixString& objectId);
  // Reads a received "image." element: position children by name without
  // case (angle folded into [0, 360); "jump" with any text sets the jump),
  // "updatedby", and the adjustments. A position with a value no view can
  // take (a float that is no finite number - "nan", 1e309 -, a scale not
  // above 0, a plane outside int32) is refused whole: the stored position,
  // its flags and "has z" stay as they were. Adjustments with a value that
  // is no finite number are refused whole too. The result names the first
  // refused child and its text ("scale = nan"); empty when nothing was.
  qixString ReadXml(const qixXmlNode* element);

 private:
  qixString m_updatedBy;
  qixPosition m_position;
  qixvImageControlsState m_controls;
  bool m_jump = false;
  bool m_positionChanged = false;
  bool m_controlsChanged = false;
  bool m_hasZ = true;
};
