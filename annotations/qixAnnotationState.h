#pragma once
// qixAnnotationState: one saved view of a slide carrying at most one
// annotation: where the view was centred, its magnification and focal plane,
// a title and details, the owner, which graphs are shown, and the shape. It
// is the unit of side-car files, favourites, clipboard text, conference
// updates, exports and server annotations, written as a "qixviewstate"
// element:
//
//   attributes "id" (when set), and with owner attributes "owner",
//   "ownername", "avatar", "ownerfriendlyname" (each when not empty);
//   children "title", "details", "coordformat" ("nanometers" or "pixels"),
//   "lens" (nanometre form: the transform's lens / scale) or "scale" (pixel
//   form), "x", "y" (nanometre form: whole nanometres; pixel form: floats),
//   "z", "angle" (only when the writer is given one other than 0),
//   "showtitle", "showhistogram", "showlineprofile" ("1"/"0"), then the
//   shape's "annotation" element.
//
// The nanometre form is used when the transform writes nanometres (a lens on
// a calibrated image); otherwise the pixel form.
//
// Ownership: a state owns its annotation; copies hold a clone. Identifiers
// are opaque text here (decimal integers in side-car files, "index:id" in
// image sets, the server's own elsewhere). Thread-safety: none; one thread
// at a time.
#include "annotations/qixAnnotation.h"
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixAnnotationState;

// States handed between images and their callers; the list owns them.
using qixAnnotationStateList = std::vector<std::shared_ptr<qixAnnotationState>>;

class qixAnnotationState {
 public:
  // A state built from values (a new annotation drawn by the user, a
  // favourite): empty texts, focal plane 0, all flags false.
  qixAnnotationState(const qixAnnotationTransform& transform, const qixPointF& centre, float scale,
                     std::unique_ptr<qixAnnotation> annotation);
  // Reads a "qixviewstate" element. A missing "annotation" child, or one of
  // an unknown type, leaves the state without an annotation. Throws
  // qixException code 9 for "z", "x" or "y" (nanometre form) or a shape's
  // integer outside int32.
  qixAnnotationState(const qixXmlNode* element, const qixAnnotationTransform& transform);
  // Copies every member; the copy holds a clone of the annotation
  // (CloneAnnotation), never the same object.
  qixAnnotationState(const qixAnnotationState& other);
  qixAnnotationState& operator=(const qixAnnotationState&) = delete;
  virtual ~qixAnnotationState();

  // Appends a new "qixviewstate" element as the parent's last child and
  // returns it (the document is the parent's when none is given). The view
  // angle in degrees is written only when it is not 0.
  qixXmlNode* WriteXml(qixXmlNode* parent, qixXmlDom* document, bool withOwnerAttributes,
                       float viewAngle) const;
  // The text of one "qixviewstate" element without owner attributes (for
  // the clipboard and the slide server).
  qixString ToXml(float viewAngle) const;

  // Re-expresses the state for another image of the same slide whose frame
  // is shifted by the offset in nanometres; the annotation follows and both
  // take the target transform. The scale keeps the objective power when
  // both lenses are known, else it is kept as it is.
  void ConvertCoordinates(const qixAnnotationTransform& target, const qixPoint& offsetNm);

  // Histogram: closed freehands, rectangles and circles. Line profile: open
  // freehand lines and rulers. Both false without an annotation.
  void GetGraphAvailability(bool& histogram, bool& lineProfile) const;
  // Freehands, circles and rulers.
  bool IsMeasurable() const;
  // The title when show title is set, then the annotation's measurement
  // text (a blank between them when both are there).
  qixString GetLabelText() const;
  void GetTitleAndDetails(qixString& title, qixString& details) const;
  void SetOwner(const qixString& owner, const qixString& ownerName, const qixString& avatar,
                const qixString& ownerFriendlyName);

  const qixAnnotationTransform& GetTransform() const { return m_transform; }
  qixAnnotation* GetAnnotation() const { return m_annotation.get(); }
  void SetAnnotation(std::unique_ptr<qixAnnotation> annotation)
  {
    m_annotation = std::move(annotation);
    qixAnnotation::NoteChange();
  }
  std::unique_ptr<qixAnnotation> ReleaseAnnotation()
  {
    qixAnnotation::NoteChange();
    return std::move(m_annotation);
  }
  qixPointF GetCentre() const { return m_centre; }
  void SetCentre(const qixPointF& centre) { m_centre = centre; }
  std::int32_t GetFocalPlane() const { return m_focalPlane; }
  void SetFocalPlane(std::int32_t plane) { m_focalPlane = plane; }
  // Image pixels per view pixel of the saved view.
  float GetScale() const { return m_scale; }
  void SetScale(float scale) { m_scale = scale; }
  const qixString& GetTitle() const { return m_title; }
  void SetTitle(const qixString& title)
  {
    m_title = title;
    qixAnnotation::NoteChange();
  }
  const qixString& GetDetails() const { return m_details; }
  void SetDetails(const qixString& details) { m_details = details; }
  const qixString& GetIdentifier() const { return m_identifier; }
  void SetIdentifier(const qixString& identifier) { m_identifier = identifier; }
  const qixString& GetOwner() const { return m_owner; }
  const qixString& GetOwnerName() const { return m_ownerName; }
  const qixString& GetAvatar() const { return m_avatar; }
  const qixString& GetOwnerFriendlyName() const { return m_ownerFriendlyName; }
  bool GetShowHistogram() const { return m_showHistogram; }
  void SetShowHistogram(bool show) { m_showHistogram = show; }
  bool GetShowLineProfile() const { return m_showLineProfile; }
  void SetShowLineProfile(bool show) { m_showLineProfile = show; }
  // The identifier was made up locally because storing failed; never
  // written to XML.
  bool HasLocalIdentifier() const { return m_localIdentifier; }
  void SetLocalIdentifier(bool local) { m_localIdentifier = local; }
  bool GetShowTitle() const { return m_showTitle; }
  void SetShowTitle(bool show)
  {
    m_showTitle = show;
    qixAnnotation::NoteChange();
  }

 private:
  qixAnnotationTransform m_transform;
  qixPointF m_centre;
  std::int32_t m_focalPlane = 0;
  float m_scale = 1.0f;
  std::unique_ptr<qixAnnotation> m_annotation;
  qixString m_title;
  qixString m_details;
  qixString m_identifier;
  qixString m_owner;
  qixString m_ownerName;
  qixString m_avatar;
  qixString m_ownerFriendlyName;
  bool m_showHistogram = false;
  bool m_showLineProfile = false;
  bool m_localIdentifier = false;
  bool m_showTitle = false;
};

// A new list of the states of every "qixviewstate" child of the element, in
// document order, leaving out states without an annotation; empty for no
// element. Reading errors propagate.
qixAnnotationStateList ReadAnnotationStates(const qixXmlNode* element,
                                            const qixAnnotationTransform& transform);

// A state from annotation XML text (the clipboard, a favourite, a server
// reply) whose first element is a "qixviewstate": the text is checked
// against the size and nesting limits, then parsed. Null when the first
// element is something else. With angle, the "angle" child (degrees; 0 when
// missing) is stored there. Throws kXmlErrorCode for malformed text, code 7
// for too much of it, and the reading errors of the state.
std::unique_ptr<qixAnnotationState> ParseAnnotationStateText(const qixString& text,
                                                             const qixAnnotationTransform& transform,
                                                             float* angle = nullptr);
