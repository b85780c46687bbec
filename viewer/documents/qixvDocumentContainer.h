#pragma once
// qixvDocumentContainer: the panes of one tab. Twelve pane slots, each with
// its document (never none), its pane element ("imagearea.rml", made when
// the pane is first drawn) and the element's event bindings; the layout
// code (the first code / 10 slots are on screen, every slot beyond them
// holds an empty document); the pane rectangles of the current frame.
//
// The view drives it each frame on the main thread:
//   Render(device)          the frame pass, before the UI context is drawn:
//                           layout, background and logo behind placeholder
//                           panes, the synchroniser, every pane's Update,
//                           then per pane hand-over, errors, the element's
//                           place and the document's draw; answers 3 when
//                           the panes changed, else 0;
//   RenderOverlays(device)  after the first GUI layer: each pane's overlays;
//   RequestTiles(device)    after the GUI, before the frame is presented.
// The UI library calls ProcessEvent for the events of the pane elements and
// drop zones; mouse, wheel and key events reach the pane's document.
//
// The container is abstract: its tab (qixvTab) supplies the layout, the
// hand-over into panes, closing, the active pane, messages, drag and drop
// and the view's shared objects. It knows documents only as qixvDocument
// and makes two kinds itself: the empty document of a free pane
// (MakeEmptyDocument) and the loader of a slide (OpenImage).
//
// Deviation kept on purpose: when a document hands a replacement over and
// reports an error in the same frame, the replacement stays in the pane and
// the error is shown as a warning (putting an empty document over a slide
// that was just handed over would lose it).
//
// Main thread only; loader documents run their own thread and are polled.
#include "foundation/qixException.h"
#include "foundation/qixString.h"
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvPaneLayouts.h"
#include "viewer/render/qixvRenderDevice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Rocket::Core {
class Context;
class ElementDocument;
class Event;
}  // namespace Rocket::Core
class qixLanguageManager;
class qixServeConnectionManager;
class qixvDocumentServices;
class qixvLogos;
class qixvMenuHandle;
class qixvMenuListener;
class qixvSynchroniser;
class qixvConferenceClient;
class qixServeSlaveConnection;
struct qixvRenderingResources;

// A pane to close: flag true when its document's draw answered 1, false
// for 2.
struct qixvPaneCloseRequest {
  std::int32_t pane = 0;
  bool flag = false;
};

// The width the toolbar takes at the left and the height the tab strip
// takes at the top, 0 for a hidden bar.
struct qixvInsets {
  std::int32_t left = 0;
  std::int32_t top = 0;
  bool operator==(const qixvInsets&) const = default;
};

// The file kinds of ShowFileDialog.
enum qixvFileKind : std::int32_t { qixvFileImages = 0, qixvFileCsv = 1, qixvFileHistory = 3 };

// The empty document of a free pane (qixvNullDocument).
std::unique_ptr<qixvDocument> MakeEmptyDocument(qixvDocumentContainer& owner, qixvDocumentServices& services,
                                                qixvLogos& logos);

class qixvDocumentContainer : public Rocket::Core::EventListener {
 public:
  static constexpr std::int32_t kPaneCount = 12;

  struct PaneSlot {
    std::unique_ptr<qixvDocument> document;
    // One reference held; null until the pane is first drawn.
    Rocket::Core::ElementDocument* element = nullptr;
    qixvElementBindings bindings;
  };

  // Everything borrowed; the context may be null (no pane elements or drop
  // zones are made then). Fills the drop rules, sets layout 11 and puts an
  // empty document into each slot.
  qixvDocumentContainer(Rocket::Core::Context* context, qixvDocumentServices& services,
                        qixvRenderingResources& resources, qixvLogos& logos);
  // ReleaseGui. Pane documents and elements are released by the tab before
  // this runs.
  ~qixvDocumentContainer() override;
  qixvDocumentContainer(const qixvDocumentContainer&) = delete;
  qixvDocumentContainer& operator=(const qixvDocumentContainer&) = delete;

  // Rocket::Core::EventListener: routes the events of pane elements and
  // drop zones.
  void ProcessEvent(Rocket::Core::Event& event) override;

  // A new loader for the path (logs "Opening image '%s'" with credentials
  // redacted); the caller puts it into a pane. status: the caller's load
  // status (starts at 0, must outlive the loader) or null.
  virtual std::unique_ptr<qixvDocument> OpenImage(const qixString& path, std::int32_t* status);

  // ---- The tab's operations --------------------------------------------
  // Opens a path, URL or "|" list in the pane (-1: the active pane).
  virtual bool OpenInPane(const qixString& text, std::int32_t* status, std::int32_t pane) = 0;
  virtual bool ClosePanes(const std::vector<qixvPaneCloseRequest>& requests) = 0;
  virtual void UpdateActiveDocument(qixvRenderDevice& device) = 0;
  // After each pane's turn, and once more with -1 after all panes.
  virtual void AfterPane(qixvRenderDevice& device, std::int32_t pane) = 0;
  // Recomputes the pane rectangles for a drawing area of the size.
  virtual void LayoutPanes(const qixvSize& size) = 0;
  virtual qixvDocument* GetCurrentDocument(bool applicationWide) = 0;
  // kind: "error", "warning" or "info".
  virtual void ShowError(const qixString& kind, const qixException& e) = 0;
  virtual void ShowMessage(const qixString& kind, const qixString& text) = 0;
  // The view's tool manager (its document references), or null.
  virtual qixvDocumentReferences* GetToolManager() = 0;
  virtual qixServeConnectionManager* GetServeConnectionManager() = 0;
  virtual bool ExportScreen(const qixString& file, const qixvRect& rect) = 0;
  // The window's file dialog; false when cancelled.
  virtual bool ShowFileDialog(qixString& result, std::int32_t kind, const qixString& titleKey,
                              const qixString& initialName, const qixString& defaultExtension) = 0;
  virtual qixLanguageManager* GetLanguageManager() = 0;
  virtual bool AcceptsDrops() = 0;
  // "dragover", "dragout" or "dragdrop" on a pane, or on a drop zone (-1).
  virtual void OnDragEvent(Rocket::Core::Event& event, std::int32_t pane) = 0;
  virtual void ReplaceDocument(std::int32_t pane, std::unique_ptr<qixvDocument> document, bool resetElement) = 0;
  // Shows the error and puts an empty document into the pane.
  virtual void ShowPaneError(std::int32_t pane, const qixvDocumentError& error) = 0;
  // A document held inside a pane's document (the slide of a conference)
  // goes while the pane keeps its own: told before it is deleted, so that
  // whoever borrowed it lets it go as when a pane's document is removed.
  // Nothing here.
  virtual void InnerDocumentGoing(qixvDocument* /*document*/) {}
  // The pane's document (the holder) shows its new inner document: the
  // windows that follow the active document take it. Nothing here.
  virtual void InnerDocumentShown(qixvDocument* /*holder*/) {}
  virtual qixvInsets GetInsets() = 0;
  virtual void SetActivePane(std::int32_t pane) = 0;
  // Puts a URL on the view's URL queue (target 0): what a server slide's
  // "loadparent" opens besides. Any thread may call.
  virtual void ScheduleUrl(const qixString& url) = 0;
  // The right-click menu of an empty pane, the document its listener, not
  // yet created; none here (the GUI's tab makes one).
  virtual std::unique_ptr<qixvMenuHandle> MakeEmptyPaneMenu(qixvMenuListener& listener);

  // The conference client of this tab: the previous one is deleted first,
  // then a new one joins (its failures propagate; the tab has none then).
  // Owned here; borrowed by the conference document.
  qixvConferenceClient* StartConference(qixServeSlaveConnection& connection, const qixString& conferenceId,
                                        const qixString& layoutImageId);
  qixvConferenceClient* GetConferenceClient() const { return m_conferenceClient.get(); }

  // ---- The frame -------------------------------------------------------
  // See the file comment. Exceptions of the device, the UI library or a
  // document pass on to the view.
  std::int32_t Render(qixvRenderDevice& device);
  void RenderOverlays(qixvRenderDevice& device);
  void RequestTiles(qixvRenderDevice& device);

  // Removes the pane's bindings; with destroy unloads and releases its
  // element, else empties the element and binds its events again.
  void ResetPaneElement(std::int32_t pane, bool destroy);
  // Loads the pane's element (z-index bottom, drag, forceclip), binds it and
  // shows it without focus. Nothing without a context or when the file
  // cannot be loaded.
  void CreatePaneElement(std::int32_t pane);
  void RegisterPaneEvents(std::int32_t pane);
  // Removes every binding, deletes the quads and releases the drop zones
  // (main thread: they belong to the device and the UI context). A second
  // call finds nothing left.
  void ReleaseGui();

  // ---- State -----------------------------------------------------------
  std::int32_t GetLayout() const { return m_layout; }
  std::int32_t GetVisiblePaneCount() const { return m_layout / 10; }
  PaneSlot& GetPane(std::int32_t pane) { return m_panes[static_cast<std::size_t>(pane)]; }
  qixvDocument* GetDocument(std::int32_t pane) { return GetPane(pane).document.get(); }
  const std::vector<qixvPaneRect>& GetPaneRects() const { return m_paneRects; }
  // The tooltip of the document in the shown pane under the point (view
  // pixels): what lies under the pointer there; empty outside the panes.
  qixvDocumentTooltip GetTooltipAt(std::int32_t x, std::int32_t y);
  const qixvPaneRect& GetDrawingArea() const { return m_drawingArea; }
  const qixvDropRules& GetDropRules() const { return m_dropRules; }
  const qixvDropZones& GetDropZones() const { return m_dropZones; }
  Rocket::Core::Context* GetContext() const { return m_context; }
  qixvDocumentServices& GetServices() const { return m_services; }
  qixvRenderingResources& GetRenderingResources() const { return m_resources; }
  qixvLogos& GetLogos() const { return m_logos; }
  qixvSynchroniser* GetSynchroniser() const { return m_synchroniser.get(); }
  // The quads of the placeholder background; null until first drawn.
  qixvVertexBuffer* GetBackgroundQuad() const { return m_backgroundQuad.get(); }
  qixvVertexBuffer* GetLogoQuad() const { return m_logoQuad.get(); }
  // How many times the quads were built (each build makes both).
  std::int32_t GetQuadBuildCount() const { return m_quadBuilds; }

  // The logo quad's rectangle for a viewport of w x h pixels: 512 x 42,
  // 16 pixels from the right and bottom edges; its texture rectangle is the
  // bottom 42 of 512 rows.
  static qixvRectF LogoQuadRect(std::int32_t w, std::int32_t h);
  static constexpr qixvRectF kLogoStripTexture{0.0f, 0.91796875f, 1.0f, 1.0f};

 protected:
  // The pane whose element is the event's current element, or -1.
  std::int32_t FindPane(const Rocket::Core::Element* element) const;
  void DrawBackground(qixvRenderDevice& device, const qixvRect& viewport);
  void BuildQuads(qixvRenderDevice& device, const qixvRect& viewport);

  Rocket::Core::Context* m_context = nullptr;
  qixvDocumentServices& m_services;
  qixvRenderingResources& m_resources;
  qixvLogos& m_logos;
  std::array<PaneSlot, kPaneCount> m_panes;
  qixvDropZones m_dropZones{};
  qixvDropRules m_dropRules;
  qixvPaneRect m_drawingArea;
  bool m_dropZonesShown = false;
  std::int32_t m_layout = 11;
  std::vector<qixvPaneRect> m_paneRects;
  qixvElementBindings m_containerBindings;
  std::unique_ptr<qixvSynchroniser> m_synchroniser;
  std::unique_ptr<qixvConferenceClient> m_conferenceClient;
  bool m_changed = false;
  std::unique_ptr<qixvVertexBuffer> m_backgroundQuad;
  std::unique_ptr<qixvVertexBuffer> m_logoQuad;
  qixvRect m_lastViewport;
  qixvInsets m_lastInsets;
  std::int32_t m_quadBuilds = 0;
};
