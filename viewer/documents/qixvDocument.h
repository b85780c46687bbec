#pragma once
// qixvDocument: the abstract document shown in one pane of a tab (a slide,
// the loader that stands in while one opens, an overview map, the empty
// pane). The pane's container talks to it only through this interface, on
// the main thread, in this order every frame:
//   1. Update for every pane (viewport set to the pane);
//   2. per pane: GetReplacementDocument, GetError, SetInsets, Render,
//      ConsumeChanged;
//   3. the first GUI layer, RenderOverlays of every pane, the rest of the GUI;
//   4. RequestTiles of every pane, then the frame is presented.
// A Render result of 1 or 2, or a non-empty GetError text, makes the tab
// take the document out of its pane. Documents catch their own failures and
// report them through those two channels; nothing escapes to the container.
//
// Ownership: the container's tab owns each document it shows; the owner
// outlives its documents. A document moves to another container only as a
// Clone, after which the original is destroyed.
//
// Threads: created, drawn, queried and destroyed on the main thread (an
// image document may be built on a loader thread, but is handed to the main
// thread before it is ever called).
#include "foundation/qixString.h"

#include <cstdint>
#include <memory>

namespace Rocket::Core {
class Element;
}
class qixAnnotationState;
class qixImage;
class qixvDocument;
class qixvDocumentContainer;
class qixvDocumentServices;
class qixvNavigator;
class qixvRenderDevice;
class qixvTileRenderState;
class qixvTrackMapControl;

// An error that ends a document: empty text for none. The text is a
// translation key with its arguments, or a translated description. With the
// warning flag the tab shows it with the kind "warning", else "error".
struct qixvDocumentError {
  qixString text;
  bool warning = true;
};

// A pane's tooltip: RML markup (empty: none), the minimum width in pixels
// (0: none) and whether it waits the long delay before it shows.
struct qixvDocumentTooltip {
  qixString markup;
  std::int32_t minimumWidth = 0;
  bool longDelay = false;
};

// The references that the view's tool manager keeps to documents: the
// document holding the annotation state being edited or placed, that state,
// and the document the state came from. The tool manager derives from this
// record; a destroyed document drops what points at it (Forget).
class qixvDocumentReferences {
 public:
  virtual ~qixvDocumentReferences() = default;

  // When the document holds the edited state: the state and that reference
  // are cleared (not deleted). When it is the origin: that is cleared. A
  // tool manager also drops what else it keeps of the document.
  virtual void Forget(const qixvDocument* document);

  qixvDocument* stateDocument = nullptr;
  qixAnnotationState* currentState = nullptr;
  qixvDocument* originDocument = nullptr;
};

// The pointer event kinds of OnMouseEvent.
enum qixvMouseEventKind : std::int32_t {
  qixvMouseMove = 1,
  qixvMouseDown = 2,
  qixvMouseUp = 3,
  qixvMouseClick = 4,
  qixvMouseDoubleClick = 5,
  qixvMouseDragStart = 6,
  qixvMouseDrag = 7,
  qixvMouseDragEnd = 8,
};

class qixvDocument {
 public:
  // Drops the tool manager's references to this document (through the
  // owner's GetToolManager, when the owner and a tool manager exist).
  virtual ~qixvDocument();
  qixvDocument(const qixvDocument&) = delete;
  qixvDocument& operator=(const qixvDocument&) = delete;

  // A document of the same kind for another container.
  virtual std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) = 0;
  // Per-frame update, the viewport already set to the pane.
  virtual void Update(qixvRenderDevice& device);
  // Draws the pane into the element "imagearea": 0 keep, 1 remove the
  // document from its pane, 2 remove it and detach the data windows.
  virtual std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) = 0;
  // Draws what lies above the first GUI layer; the result is ignored.
  virtual std::int32_t RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element);
  // Hands the tiles the last frame needed to the tile loading.
  virtual void RequestTiles(qixvRenderDevice& device) = 0;
  // The image document shown (an image document itself, a map document the
  // one it maps), or null.
  virtual qixvDocument* GetImageDocument();
  virtual qixString GetTitle() = 0;
  // Asks background workers to stop, without waiting for them.
  virtual void RequestStop() = 0;
  // Pointer position in pixels from the pane's top left; button -1 when
  // the event had none; modifiers the key-modifier bit set.
  virtual void OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                            std::int32_t modifiers) = 0;
  virtual void OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers) = 0;
  // kind 1 down, 2 up.
  virtual void OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers) = 0;
  // True while the document has nothing of its own covering the pane: the
  // container then draws its background behind the panes.
  virtual bool IsPlaceholder() = 0;
  // A document to take this one's place, or null (resetElement untouched).
  // resetElement: whether the tab empties the pane element first.
  virtual std::unique_ptr<qixvDocument> GetReplacementDocument(bool& resetElement);
  virtual qixvDocumentError GetError();
  // The view position's navigator (the position and its synchroniser), or
  // null.
  virtual qixvNavigator* GetPosition();
  virtual qixvTileRenderState* GetRenderState();
  // The switches of the slide's tracking and track map (borrowed), or null.
  virtual qixvTrackMapControl* GetTrackMapControl();
  // The image shown (borrowed); with atPointer the sub-image under the
  // pointer of an image set. Null by default.
  virtual qixImage* GetImage(bool atPointer);
  // The left inset (toolbar) and top inset (tab strip), stored.
  virtual void SetInsets(std::int32_t left, std::int32_t top);
  // True only for the empty document.
  virtual bool IsEmpty();
  virtual qixvDocumentTooltip GetTooltip(qixAnnotationState* state);
  virtual void SetTabStripShown(bool shown);
  // True while the pointer is busy with something drawn over the image.
  virtual bool IsOverlayActive();
  // Answers and clears the changed flag.
  virtual bool ConsumeChanged();
  virtual void SetCapturing(bool capturing);

  qixvDocumentContainer* GetOwner() const { return m_owner; }
  qixvDocumentServices* GetServices() const { return m_services; }
  std::int32_t GetInsetLeft() const { return m_insetLeft; }
  std::int32_t GetInsetTop() const { return m_insetTop; }
  bool IsTabStripShown() const { return m_tabStripShown; }
  bool IsCapturing() const { return m_capturing; }

 protected:
  // Both borrowed; either may be null for a document that is never shown.
  qixvDocument(qixvDocumentContainer* owner, qixvDocumentServices* services);

 private:
  qixvDocumentContainer* m_owner = nullptr;
  std::int32_t m_insetLeft = 0;
  std::int32_t m_insetTop = 0;
  bool m_tabStripShown = false;
  bool m_capturing = false;
  qixvDocumentServices* m_services = nullptr;
};
