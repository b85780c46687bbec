/*
 * Lets a test watch the tool manager from both ends: the tools write the calls they receive into a
 * journal, and the document keeps the states that are committed to it. A click on PinTool commits
 * the current state, which reaches the document's AddAnnotation; that stores it and then runs
 * afterAdd, from where a test can have the tool begin the next pin. The journal belongs to the
 * test and is held by reference, so it must outlive the tools.
 */
#pragma once
// Doubles of the tool tests: an image document that takes annotations
// (with its own navigator and transform) and tools that record what they
// are asked.
#include "annotations/qixBitmapAnnotation.h"
#include "viewer/annotations/qixvAnnotationHost.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvNavigator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tooltest {

// One object is both the document the manager navigates and the host that receives annotations, so
// a test passes a single pointer for both roles.
class ImageDocumentDouble final : public qixvDocument, public qixvAnnotationHost {
 public:
  explicit ImageDocumentDouble(const qixAnnotationTransform& transform_) : qixvDocument(nullptr, nullptr), transform(transform_)
  {
    navigator.SetImageExtent({100000, 100000});
    navigator.SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
  }

  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer&) override { return nullptr; }
  std::int32_t Render(qixvRenderDevice&, Rocket::Core::Element*) override { return 0; }
  void RequestTiles(qixvRenderDevice&) override {}
  qixvDocument* GetImageDocument() override { return this; }
  qixString GetTitle() override { return "double"; }
  void RequestStop() override {}
  void OnMouseEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnKey(std::int32_t, std::int32_t, std::int32_t) override {}
  bool IsPlaceholder() override { return false; }
  // Never null, which is what lets key events through; the navigator stays owned by the double.
  qixvNavigator* GetPosition() override { return &navigator; }

  qixAnnotationTransform GetAnnotationTransform() const override { return transform; }
  // The flags and the state are appended together, so added[i] describes states[i] until a test
  // clears one of the lists.
  void AddAnnotation(std::unique_ptr<qixvState> state, bool detailsFlag, bool offerDetails) override
  {
    added.push_back({detailsFlag, offerDetails});
    states.push_back(std::move(state));
    // Comes last, so both lists are complete when the hook calls back into the manager. An empty
    // function would throw if called, hence the test.
    if (afterAdd) afterAdd();
  }

  struct Added {
    bool detailsFlag;
    bool offerDetails;
  };

  qixAnnotationTransform transform;
  qixvNavigator navigator;
  qixvStateList states;
  std::vector<Added> added;
  std::function<void()> afterAdd;
};

// A tool that writes what it is asked into a shared journal.
class RecordingTool : public qixvTool {
 public:
  RecordingTool(qixvToolManager& manager, std::int32_t id, std::vector<std::string>& journal)
      : qixvTool(manager), m_id(id), m_journal(journal)
  {
  }

  // The parameters are ignored and not deleted here; that is left to the manager.
  void Activate(std::int32_t, qixvToolConstructParams*) override { Note("activate"); }
  void Deactivate(std::int32_t) override { Note("deactivate"); }
  void Reactivate(qixvToolConstructParams*) override { Note("reactivate"); }
  std::int32_t GetToolId() const override { return m_id; }
  void OnMouseMove(const qixvPointerEvent&) override { Note("move"); }
  void OnMouseDown(const qixvPointerEvent&) override { Note("down"); }
  void OnMouseUp(const qixvPointerEvent&) override { Note("up"); }
  void OnClick(const qixvPointerEvent&) override { Note("click"); }
  void OnDoubleClick(const qixvPointerEvent&) override { Note("dblclick"); }
  void OnDragStart(const qixvPointerEvent&) override { Note("dragstart"); }
  void OnDrag(const qixvPointerEvent&) override { Note("drag"); }
  void OnDragEnd(const qixvPointerEvent&) override { Note("dragend"); }
  void OnKeyDown(std::int32_t key, std::int32_t) override { Note("keydown " + std::to_string(key)); }
  void OnKeyUp(std::int32_t key, std::int32_t) override { Note("keyup " + std::to_string(key)); }

 protected:
  // An entry is the tool's id, a space and the word, such as "2 activate", so entries of several
  // tools stay apart in one journal.
  void Note(const std::string& what) { m_journal.push_back(std::to_string(m_id) + " " + what); }

 private:
  std::int32_t m_id;
  std::vector<std::string>& m_journal;
};

// A sticky pin tool: a click commits the pin that follows the pointer; the
// document asks it for the next one once it has stored the last.
class PinTool final : public RecordingTool {
 public:
  // The id is fixed at 1, so a factory must return this tool for that id.
  PinTool(qixvToolManager& manager, std::vector<std::string>& journal) : RecordingTool(manager, 1, journal) {}

  // Replaces the recording version, so a click leaves no journal entry. Without a current state it
  // does nothing.
  void OnClick(const qixvPointerEvent&) override
  {
    if (GetManager().GetCurrentState() != nullptr)
      CommitPlacement(false, true);
  }

  // Begins the next pin at the pointer in the pointer's document.
  void RepeatIconPlacement()
  {
    // The cast also gives null when the pointer is over no document, and then no pin is begun.
    auto* document = dynamic_cast<ImageDocumentDouble*>(GetManager().GetImageDocument(true));
    if (document == nullptr)
      return;
    qixPinAnnotation pin(document->transform);
    // The position is in pixels of the document whose transform the pin was given; without a
    // pointer record it falls back to (0, 0).
    pin.SetPosition(GetPointerImagePoint(false, false).value_or(qixPointF{0, 0}));
    // The pin is copied to the heap because the state owns its annotation; the true passed below
    // makes it follow the pointer.
    GetManager().BeginPlacement(std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, document->transform,
                                                            std::make_unique<qixPinAnnotation>(pin)),
                                true, document);
  }
};

// Counts destroyed states over all that it watches, so it must outlive them; a count of 1 also
// rules out a second notice.
class CountingWatcher final : public qixvStateWatcher {
 public:
  void OnStateDestroyed(qixvState*) override { ++told; }
  int told = 0;
};

}  // namespace tooltest
