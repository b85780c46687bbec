#pragma once
// qixvState: an annotation state of the viewer: the model state (one saved
// view with at most one annotation) plus the title tag shown over the
// image, the order number its document gave it, and the watchers told of
// its end. Its annotation is always a viewer object (qixvAnnotation) or
// none: a model annotation handed to it is converted, and one of a kind
// without a viewer class is dropped.
//
// Ownership: the state owns its annotation and its tag; watchers are
// borrowed. A state belongs to the tool manager while it is drawn, placed
// or edited, and to its image document's list afterwards.
//
// Main thread only.
#include "annotations/qixAnnotationState.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvAnnotationTag.h"
#include "viewer/render/qixvSceneItems.h"

#include <cstdint>
#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

class qixvState;

// Told when a watched state is destroyed (the state is still whole).
class qixvStateWatcher {
 public:
  virtual ~qixvStateWatcher() = default;
  virtual void OnStateDestroyed(qixvState* state) = 0;
};

class qixvState : public qixAnnotationState, public qixvSceneAnnotation {
 public:
  // Reads a "qixviewstate" element (reading errors of the model pass on).
  qixvState(const qixXmlNode* element, const qixAnnotationTransform& transform);
  // A drawn annotation (taken over): view centre and scale, focal plane 0,
  // empty texts, all flags clear.
  qixvState(const qixPointF& viewPoint, float scale, const qixAnnotationTransform& transform,
            std::unique_ptr<qixAnnotation> annotation);
  // Every model field of the source; the annotation is moved out of the
  // source (which is left without one), not copied.
  explicit qixvState(qixAnnotationState&& source);
  // Tells every watcher, releases the tag, then the model part deletes the
  // annotation.
  ~qixvState() override;
  qixvState(const qixvState&) = delete;
  qixvState& operator=(const qixvState&) = delete;

  // Replaces a model annotation by its viewer object; a kind without one
  // leaves the state without an annotation.
  void WrapStateAnnotation();
  // The state's annotation as a viewer object, or null.
  qixvAnnotation* GetViewerAnnotation() const;

  // The tag for the GUI document, kept while the tag text (GetLabelText)
  // and the document stay the same; a new one when either changed; null
  // for an empty tag text. A tag of another document is dropped without
  // touching that document's elements.
  qixvAnnotationTag* GetTag(Rocket::Core::Element* document);
  // The current tag (null when none).
  qixvAnnotationTag* PeekTag() const { return m_tag.get(); }
  // Deletes the tag, removing its element from its document.
  void ReleaseTag();
  // Deletes the tag without touching its document (the document is gone or
  // belongs to another view).
  void DropTag();

  std::int32_t GetSerialNumber() const { return m_serialNumber; }
  void SetSerialNumber(std::int32_t number) { m_serialNumber = number; }

  // --- As the scene renderer draws it (qixvStateScene.cpp) ------------
  bool HasSceneShape() const override;
  // Everything but icons (pins, count marks) lies in world space.
  bool IsDrawnInWorldSpace() const override;
  qixvSceneGeometry GetSceneGeometry(float levelScale, qixvRenderDevice& device, bool selected) override;
  std::uint32_t GetSceneColour() const override;
  float GetSceneOpacity() const override;
  float GetSceneTagVisibility() const override;
  void SetSceneFade(float opacity, float tagVisibility) override;
  bool IsSceneDimmed() const override { return m_sceneDimmed; }
  qixPointF GetSceneAnchor() const override;
  void StoreSceneScreenPosition(const qixPoint& point) override;
  std::vector<qixPointF> GetSceneHandlePoints() const override;
  // GetTag, placed at the annotation's tag position on the camera, shown
  // while the tag visibility is above 0.
  void UpdateSceneTag(Rocket::Core::Element* tagElement, const qixvSceneView& camera) override;
  bool HasSceneTag() const override { return m_tag != nullptr; }
  // Line shapes are drawn together; icons on their own (0).
  std::uint64_t GetSceneBatchVersion() const override;
  SceneLine GetSceneLine() const override;
  bool AppendSceneVertices(float levelScale, std::vector<qixvVertex>& out,
                           std::vector<std::int32_t>& stripCounts) const override;
  // Drawn dimmed: another participant's shape, a core outline.
  void SetSceneDimmed(bool dimmed)
  {
    if (dimmed != m_sceneDimmed) qixAnnotation::NoteChange();
    m_sceneDimmed = dimmed;
  }

  // Conference marks: received from the conference, published to it, and
  // known to it (the conference has seen the state, shared or not).
  bool IsConferenceReceived() const { return m_conferenceReceived; }
  void SetConferenceReceived(bool on) { m_conferenceReceived = on; }
  bool IsConferenceShared() const { return m_conferenceShared; }
  void SetConferenceShared(bool on) { m_conferenceShared = on; }
  bool IsConferenceKnown() const { return m_conferenceKnown; }
  void SetConferenceKnown(bool on) { m_conferenceKnown = on; }

  // Watchers are borrowed; each is told once, at destruction.
  void AddWatcher(qixvStateWatcher* watcher) { m_watchers.insert(watcher); }
  void RemoveWatcher(qixvStateWatcher* watcher) { m_watchers.erase(watcher); }

 private:
  struct Taken {
    const qixAnnotationState* source;
    std::unique_ptr<qixAnnotation> annotation;
  };
  static Taken TakeAnnotation(qixAnnotationState& source);
  explicit qixvState(Taken&& taken);

  // The viewer form of the annotation, looked up again only when the
  // annotation (its address or its class) is another: the renderer asks
  // for it several times per state and frame, and the cast through the
  // virtual bases is dear with tens of thousands of states.
  struct ViewerForm {
    const qixAnnotation* annotation = nullptr;
    const std::type_info* type = nullptr;
    qixvAnnotation* viewer = nullptr;
    bool icon = false;
  };
  const ViewerForm& GetViewerForm() const;

  mutable ViewerForm m_viewerForm;
  std::unique_ptr<qixvAnnotationTag> m_tag;
  std::int32_t m_serialNumber = 0;
  std::set<qixvStateWatcher*> m_watchers;
  bool m_sceneDimmed = false;
  bool m_conferenceReceived = false;
  bool m_conferenceShared = false;
  bool m_conferenceKnown = false;
};

// The state's annotation as a viewer object, or null (also for null).
qixvAnnotation* GetViewerAnnotation(const qixAnnotationState* state);

using qixvStateList = std::vector<std::unique_ptr<qixvState>>;

// One new viewer state per model state, in order; each takes over its
// source's annotation (the sources are left without annotations). Null
// entries are skipped.
qixvStateList CopyStateList(const qixAnnotationStateList& states);
// Deletes every state and empties the list.
void ClearStateList(qixvStateList& states);
// Releases the tag of every state of the list, or with onlyInSet only of
// those also in the set.
void ReleaseStateTags(const qixvStateList& states, bool onlyInSet, const std::set<const qixvState*>& set);
