// Where the view's tools meet the rest of the view: the main toolbar hears
// of every tool switch (its button of the tool marked, "itemLocked" while
// the tool stays after use), the tools hear which document is active, and
// the window shows the current tool's cursor while the tool has one of its
// own and the pointer is over a document. The image documents reach the
// tools themselves, through the tool manager as their tool host.
#include "viewer/app/qixvToolSet.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "rocket/Core/Element.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/annotationtools/qixvViewTools.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/app/qixvViewToolbarHost.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvMessageBox.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/server/qixServeImage.h"
#include "viewer/tools/qixvToolTma.h"
#include "viewer/windows/qixvAnnotationDetails.h"
#include "viewer/windows/qixvAnnotationSizeWindow.h"
#include "viewer/windows/qixvSignIn.h"

namespace {

// Marks the toolbar's button of the tool now current.
class ToolbarToolListener final : public qixvToolChangeListener {
 public:
  explicit ToolbarToolListener(qixvToolSet& tools) : m_tools(tools) {}
  void OnToolChanged(qixvTool* current, qixvTool* /*previous*/) override
  {
    // A switch to no tool is ignored, so the toolbar keeps its last marking.
    if (current == nullptr) return;
    // The toolbar is looked up at every switch, since it can be absent: before BuildToolbar, after
    // a failed load and after ReleaseToolbar.
    if (qixvToolbar* toolbar = m_tools.GetToolbar()) toolbar->OnToolChanged(current->name, current->sticky);
  }

 private:
  qixvToolSet& m_tools;
};

}  // namespace

// Only the favourites are made here; the tool manager and the toolbar stay null until Build and
// BuildToolbar. The tab set's Links hold a reference to a tool set in turn, so m_tabs may refer to
// an object not yet constructed: store it here, but do not call it.
qixvToolSet::qixvToolSet(qixvWindowSet& windows, qixvTabSet& tabs, const qixvViewSurface& surface,
                         qixvViewMessages& messages, qixvUiView& view, qixSettingsManager* settings)
    : m_windows(windows), m_tabs(tabs), m_surface(surface), m_messages(messages), m_view(view), m_settings(settings)
{
  BuildFavourites();
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs the complete types. Members go in reverse order of declaration, so the tool
// manager goes before its listener and the favourites.
qixvToolSet::~qixvToolSet() = default;

// ---------------------------------------------------------------------------
// Favourite annotations: the manager made and loaded with the view, failed
// saves shown in the message box, the toolbar's favourite buttons kept up
// to date, and the toolbar's shortcut menu.

void qixvToolSet::BuildFavourites()
{
  m_favourites = std::make_unique<qixvAnnotationFavouritesManager>();
  try {
    m_favourites->Load();
  } catch (const qixException& e) {
    // A favourites folder that cannot be listed costs the favourites, not
    // the window.
    LogMessage("Favourite annotations not read: " + e.GetMessage());
  }
  m_favourites->onStored = [this] {
    if (!m_toolbar) return;
    m_toolbar->RebuildFavourites();
    // Fitting follows the rebuild so that it works on the new set of buttons.
    m_toolbar->FitSections();
  };
  m_favourites->reportFailure = [this](const qixException& e) {
    // The message box is looked up when a save fails, not when the callback is set; without one
    // the error goes to the message line.
    if (auto* box = m_windows.Get<qixvMessageBox>())
      box->ShowException(nullptr, "[AnnotationNameSave]", e);
    else
      m_messages.ShowError("error", e);
  };
}

void qixvToolSet::ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y)
{
  if (m_surface.context == nullptr || !m_favourites) return;
  // Made once and then reused, with the toolbar pointer of the first call. A toolbar built anew
  // therefore needs ReleaseMenus before the menu is shown again.
  if (!m_faveShortcutMenu) {
    auto menu = std::make_unique<qixvFaveAnnoShortcutMenu>(m_toolbar.get(), m_favourites.get());
    menu->CreateAsRoot(m_surface.context);
    // Kept only once CreateAsRoot has returned; if that throws, the member stays empty and the
    // next call starts afresh.
    m_faveShortcutMenu = std::move(menu);
  }
  m_faveShortcutMenu->Show(x, y, qixvMenuHandle::kModal);
}

void qixvToolSet::OnFavouriteShortcutItem(const qixString& itemId)
{
  if (!m_favourites || !m_faveShortcutMenu) return;
  // The menu object supplies the slot and the item id the favourite, so a choice can only be
  // applied while the menu exists.
  m_favourites->SetShortcut(m_faveShortcutMenu->GetSlotId(), m_favourites->GetFavouriteId(itemId));
}

// ---------------------------------------------------------------------------
// The tools and the toolbar

void qixvToolSet::Build(Rocket::Core::Context* context)
{
  m_tools = std::make_unique<qixvToolManager>(qixvWithTmaTool(qixvViewToolFactory(m_settings)));
  m_tools->uiContext = context;
  // The favourites outlive the tool manager; ReleaseTools undoes this link.
  if (m_favourites) m_favourites->AttachTools(m_tools.get());
  if (auto* pointer = dynamic_cast<qixvToolPointer*>(m_tools->GetTool(0)))
    pointer->menuWindows.saveFavourite = [this](qixvState& state) {
      if (m_favourites)
        m_favourites->StartSave(state, m_windows.Get<qixvInputBox>());
    };
  WireTools();
}

void qixvToolSet::BuildToolbar(Rocket::Core::Context* context)
{
  // The host comes first because the toolbar takes a reference to it. It stays when the load fails
  // or the toolbar is released.
  m_toolbarHost = std::make_unique<qixvViewToolbarHost>(*this, m_tabs, m_windows, m_surface);
  m_toolbar = std::make_unique<qixvToolbar>(&m_view, *m_toolbarHost, m_settings);
  try {
    m_toolbar->Load(context);
  } catch (const qixException& e) {
    // The view works on without its toolbar; the message says why.
    m_toolbar.reset();
    m_messages.ShowError("error", e);
  }
}

void qixvToolSet::ReleaseMenus() { m_faveShortcutMenu.reset(); }

void qixvToolSet::ReleaseTools()
{
  // Detached before the manager is deleted, so that the favourites, which live on, are not left
  // with a pointer to it.
  if (m_favourites) m_favourites->AttachTools(nullptr);
  m_tools.reset();
}

void qixvToolSet::ReleaseToolbar() { m_toolbar.reset(); }

void qixvToolSet::WireTools()
{
  if (!m_tools) return;
  // One listener serves every manager that Build makes; ReleaseTools leaves it in place.
  if (!m_toolListener) m_toolListener = std::make_unique<ToolbarToolListener>(*this);
  m_tools->AddListener(m_toolListener.get());
  // Capturing this local reference by reference binds the lambdas to the window set itself, so
  // they stay valid after this method returns. They look up each window when called and do
  // nothing, or fall back to a default, if it is missing.
  qixvWindowSet& windows = m_windows;
  if (auto* pointer = dynamic_cast<qixvToolPointer*>(m_tools->GetTool(qixvToolPointerId))) {
    pointer->menuWindows.annotationDetails = [&windows](qixvImageDocument& document, qixvState& state) {
      if (auto* details = windows.Get<qixvAnnotationDetails>())
        details->Open(document, &state, false, true);
    };
    pointer->menuWindows.exportReport = [&windows](qixvImageDocument& document) {
      if (auto* report = windows.Get<qixvExportReport>()) report->Open(document);
    };
    pointer->menuWindows.annotationSize = [&windows] {
      if (qixvAnnotationSizeWindow* size = windows.GetAnnotationSizeWindow()) size->Open();
    };
  }
  WireSignIn();
  WireBrowserNeighbours();
  if (auto* drawing = dynamic_cast<qixvToolAnnotation*>(m_tools->GetTool(qixvToolAnnotationId))) {
    drawing->showTip = [this, &windows](int tip) {
      if (qixvTip* tips = windows.GetTipWindow()) tips->ShowTip(tip);
      // Return and Ctrl+Z finish or undo the freehand drawn click by click.
      if (tip >= 2) m_view.TakeBackFocus();
    };
    drawing->selectedColour = [&windows] {
      auto* details = windows.Get<qixvAnnotationDetails>();
      return details != nullptr ? details->GetSelectedColour() : qixColor("black");
    };
    drawing->cancelDetailsEdit = [&windows] {
      if (auto* details = windows.Get<qixvAnnotationDetails>())
        details->CancelEdit(true);
    };
    drawing->isTipEnabled = [&windows](int tip) {
      const qixvTip* tips = windows.GetTipWindow();
      // False also covers a missing tip window and a tip number that has no hint.
      if (tips == nullptr) return false;
      const auto hint = tips->GetHints().find(tip);
      return hint != tips->GetHints().end() && hint->second.enabled;
    };
  }
}

void qixvToolSet::WireBrowserNeighbours()
{
  auto* pointer = m_tools ? dynamic_cast<qixvToolPointer*>(m_tools->GetTool(qixvToolPointerId)) : nullptr;
  if (pointer == nullptr) return;
  pointer->openNeighbourFile = [this](bool previous) {
    auto* image = dynamic_cast<qixvImageDocument*>(qixvActiveDocument(m_tabs));
    qixvBrowser* browser = m_windows.GetBrowser();
    // The flag is inverted for the browser: previous = true passes false. The cast above yields
    // null both for no active document and for one that is not an image, and then nothing opens.
    if (image != nullptr && browser != nullptr) browser->OpenAdjacentSlide(image->Exports().GetImageFilename(), !previous);
  };
}

void qixvToolSet::WireSignIn()
{
  if (!m_tools) return;
  if (auto* pointer = dynamic_cast<qixvToolPointer*>(m_tools->GetTool(qixvToolPointerId))) {
    pointer->menuWindows.signIn = [this](qixvImageDocument& document) {
      // Only an image of the server type has a connection to sign in to; for others the call does
      // nothing.
      if (auto* image = dynamic_cast<qixServeImage*>(document.GetImage(false)))
        m_windows.ShowSignIn(image->GetConnection());
    };
  }
}

void qixvToolSet::Update(qixvDocument* active, qixvWindow* window)
{
  if (m_tools) {
    if (m_tools->GetActiveDocument() != active) m_tools->SetActiveDocument(active);
    const std::int32_t cursor = GetEffectiveCursor();
    // m_shownCursor starts at -1, so the first frame with a window sets even cursor 0. Without a
    // window it is left alone, and the cursor is still sent once there is one.
    if (cursor != m_shownCursor && window != nullptr) {
      window->SetCursor(cursor);
      m_shownCursor = cursor;
    }
  }
  if (m_toolbar) {
    // The document is set before the buttons are updated, so that their state is that of the
    // document now active.
    m_toolbar->SetCurrentDocument(active);
    m_toolbar->UpdateButtons();
  }
}

std::int32_t qixvToolSet::GetEffectiveCursor() const
{
  if (m_tools && m_tools->GetPointerDocument() != nullptr) {
    const qixvTool* tool = m_tools->GetCurrentTool();
    if (tool != nullptr && tool->OverridesCursor()) return tool->GetCursor();
  }
  return m_cursorId;
}

// The GUI's cursor is remembered even while a tool's hides it. Example: "resizeh" stores 4 while a
// tool shows 3 over a document, and the window gets 3; once the pointer leaves, Update finds 4
// against 3 and sets 4.
void qixvToolSet::SetCursorByName(const qixString& name, qixvWindow* window)
{
  struct Named {
    const char* name;
    std::int32_t id;
  };
  static constexpr Named kNamed[] = {{"main", 0},    {"text", 1},    {"pan", 2},        {"crosshair", 3},
                                     {"resizeh", 4}, {"resizev", 5}, {"resizetlbr", 6}, {"resizebltr", 7}};
  for (const Named& c : kNamed)
    if (name == c.name) m_cursorId = c.id;
  // A tool with a cursor of its own keeps it over the documents.
  m_shownCursor = GetEffectiveCursor();
  if (window != nullptr) window->SetCursor(m_shownCursor);
}

void qixvToolSet::OnGestureZoom(const qixPoint& point, std::int32_t distance, bool begin)
{
  // The test also guards the cast: as an unsigned 32-bit number, -1 would become 4294967295.
  if (m_tools && distance > 0)
    m_tools->GetCurrentTool()->OnGestureZoom(point, static_cast<std::uint32_t>(distance), begin);
}

void qixvToolSet::OnGestureRotate(const qixPoint& point, double degrees)
{
  if (m_tools) m_tools->GetCurrentTool()->OnGestureRotate(point, static_cast<float>(degrees));
}
