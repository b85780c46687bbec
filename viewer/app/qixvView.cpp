#include "viewer/app/qixvView.h"
#include "viewer/app/qixvViewRoot.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixStringHelpers.h"
#include "foundation/qixThread.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Input.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/annotationtools/qixvViewTools.h"
#include "viewer/tools/qixvCountTracker.h"
#include "viewer/tools/qixvTmaArray.h"
#include "viewer/tools/qixvToolTma.h"
#include "viewer/app/qixvScreenExport.h"
#include "viewer/app/qixvCaptureController.h"
#include "viewer/app/qixvTopLevelWindow.h"
#include "viewer/app/qixvViewCommands.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/app/qixvViewToolbarHost.h"
#include "viewer/app/qixvViewExportWindow.h"
#include "viewer/app/qixvViewWidgets.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/export/qixvExport.h"
#include "viewer/export/qixvExportAnnotations.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/export/qixvOffscreenImageExporter.h"
#include "viewer/export/qixvReportExporter.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvImageLabelTitleContainer.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvMapMenu.h"
#include "viewer/gui/qixvMessageBox.h"
#include "viewer/gui/qixvReviewPlayerBar.h"
#include "viewer/gui/qixvOpenMenus.h"
#include "viewer/gui/qixvProgress.h"
#include "viewer/gui/qixvReviewSettings.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/gui/qixvTabMenu.h"
#include "viewer/gui/qixvViewMenus.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/gui/qixvTabOverview.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/gui/rocket/qixvImeHandler.h"
#include "viewer/tools/qixvViewGraphs.h"
#include "viewer/windows/qixvAnnotationDetails.h"
#include "viewer/windows/qixvAnnotationList.h"
#include "viewer/windows/qixvImageControls.h"
#include "viewer/windows/qixvHelp.h"
#include "viewer/windows/qixvTma.h"

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using namespace Rocket::Core::Input;

namespace {

// Hands a message box's answer to the one who asked.
class qixvMessageBoxAnswer final : public qixvMessageBoxListener {
 public:
  std::function<void(const qixString& title, const qixString& button)> answer;

  void OnMessageBoxResult(const qixString& title, const qixString& button) override
  {
    auto call = std::move(answer);
    answer = nullptr;
    if (call) call(title, button);
  }
};

// The view's progress window.
class ViewExportProgress final : public qixvExportProgress {
 public:
  explicit ViewExportProgress(std::shared_ptr<qixvWindowSet*> windows) : m_windows(std::move(windows)) {}
  void Show(const qixString& titleKey) override
  {
    if (qixvProgress* window = Window()) window->Show(titleKey);
  }
  void SetProgress(float fraction, const qixString& status) override
  {
    if (qixvProgress* window = Window()) window->SetProgress(fraction, status);
  }
  bool IsCancelled() const override
  {
    const qixvProgress* window = Window();
    return window != nullptr && window->IsCancelled();
  }
  void Hide() override
  {
    if (qixvProgress* window = Window()) window->Hide();
  }

 private:
  qixvProgress* Window() const
  {
    return *m_windows ? (*m_windows)->Get<qixvProgress>() : nullptr;
  }
  std::shared_ptr<qixvWindowSet*> m_windows;
};

// What the image documents reach of the GUI and the export layer: the
// review player bar, the view's message box, the progress window and the
// image exporter. windows names the view's window set while the view lives
// (a document moved to another window may outlive it).
std::shared_ptr<const qixvImageDocumentParts> MakeImageDocumentParts(std::shared_ptr<qixvWindowSet*> windows,
                                                                    std::weak_ptr<qixvViewGraphs> graphs,
                                                                    qixSettingsManager* settings,
                                                                    std::shared_ptr<qixvScaleBarDragRecord> drags,
                                                                    std::shared_ptr<qixvTabView*> screen)
{
  auto parts = std::make_shared<qixvImageDocumentParts>();
  // Graphs of annotations: pictures from the view's graph loader, numbers
  // computed on the spot for the CSV export.
  parts->graphMarkup = [graphs](qixvImageDocument& document, qixvState& state, float& widthDp) -> qixString {
    const auto held = graphs.lock();
    return held ? held->AnnotationMarkup(document, state, widthDp) : qixString();
  };
  parts->writeGraphCsv = [](qixvImageDocument& document, qixvState& state, const qixString& file, bool) {
    return qixvViewGraphs::WriteCsv(document, state, file);
  };

  parts->makeScaleBar = [settings, drags](Rocket::Core::Element* element, const qixString& style,
                                          bool& recognised) -> std::unique_ptr<qixvScaleBar> {
    return CreateScaleBar(style, element, settings, drags.get(), recognised);
  };
  parts->makeTags = [settings](qixvImageDocument& document,
                               Rocket::Core::Element* pane) -> std::unique_ptr<qixvDocumentTags> {
    auto tags = std::make_unique<qixvImageLabelTitleContainer>(
        settings, [&document](qixImage* image) { document.Exports().ExportLabel(image); });
    tags->Create(pane, document.GetImage(false), document.GetTitle());
    return tags;
  };
  parts->makeTmaSet = [](qixvImageDocument& document, const qixvDocumentTmaSet* source) {
    return qixvMakeTmaSet(document, source);
  };
  parts->exportProgress = std::make_shared<ViewExportProgress>(windows);
  auto answers = std::make_shared<qixvMessageBoxAnswer>();
  parts->showMessageBox = [windows, answers](const qixString& title, const qixString& kind, const qixString& message,
                                              const std::vector<qixString>& buttons,
                                              std::function<void(const qixString&, const qixString&)> answer) {
    auto* box = *windows ? (*windows)->Get<qixvMessageBox>() : nullptr;
    if (box == nullptr) return;
    answers->answer = std::move(answer);
    box->Show(answers.get(), title, kind, buttons, message, true);
  };
  parts->makePlayerBar = [](qixvReviewPlayback& playback,
                            Rocket::Core::Element* pane) -> std::unique_ptr<qixvReviewPlayerView> {
    auto bar = std::make_unique<qixvReviewPlayerBar>(playback);
    bar->Build(pane);
    // The tour keeps its time where the frames are not held to the refresh.
    playback.SetClock([] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    });
    return bar;
  };
  parts->openReviewSettings = [windows](qixvReviewHost& document, const qixAnnotation* area, bool startAtOnce) {
    if (auto* review = *windows ? (*windows)->Get<qixvReviewSettings>() : nullptr)
      review->Open(&document, area, startAtOnce);
  };
  parts->openAnnotationDetails = [windows](qixvImageDocument& document, qixvState* state, bool detailsFlag) {
    auto* details = *windows ? (*windows)->Get<qixvAnnotationDetails>() : nullptr;
    if (details != nullptr)
      details->Open(document, state, detailsFlag, false);
    else
      document.Annotations().SaveAnnotation(state);
  };
  // Asked every frame: a list not yet made has no hovered row, and making
  // it here would make it in a slide's first frames.
  parts->listHoveredState = [windows](const qixvImageDocument& document) -> qixvState* {
    auto* list = *windows ? (*windows)->GetMade<qixvAnnotationList>() : nullptr;
    return list != nullptr && list->GetListedDocument() == &document ? list->GetHoveredState() : nullptr;
  };
  // Only a tip that was ever shown has anything to hide.
  parts->hideTips = [windows] {
    if (auto* tip = *windows ? (*windows)->Get<qixvTip>() : nullptr) tip->StartClosing();
  };
  // An avatar text that is no colour and no picture number shows none.
  parts->avatarMarkup = [](const qixString& avatar, const qixString& name) -> qixString {
    try {
      return AvatarMarkup(avatar, name);
    } catch (const qixException&) {
      return {};
    }
  };
  parts->openAnnotationExport = [windows](qixvImageDocument& document) {
    auto* window = *windows ? (*windows)->Get<qixvExportAnnotations>() : nullptr;
    if (window != nullptr) window->OpenFor(document);
  };
  parts->writeCountCsv = [windows](qixvImageDocument& document, const qixString& file) {
    auto* tracker = *windows ? (*windows)->Get<qixvCountTracker>() : nullptr;
    if (tracker == nullptr || tracker->GetBoundDocument() != &document) return false;
    tracker->ExportCsv(file);
    return true;
  };
  parts->countTrackerHovered = [windows](const qixvImageDocument& document) -> const qixAnnotationState* {
    auto* tracker = *windows ? (*windows)->Get<qixvCountTracker>() : nullptr;
    return tracker != nullptr && tracker->GetBoundDocument() == &document ? tracker->GetHoveredAnnotation() : nullptr;
  };
  AttachImageExporter(*parts);
  AttachReportExporter(*parts, [windows]() -> const qixvCountModel* {
    return *windows ? (*windows)->Get<qixvCountTracker>() : nullptr;
  });
  AttachWidgetParts(*parts, std::move(screen));
  AttachExportWindow(*parts, windows);
  return parts;
}

constexpr int kCtrl = 0x1, kShift = 0x2, kAlt = 0x4;
constexpr std::size_t kMessagesKept = 64;

constexpr int kSettingScaleBarShow = 0;
constexpr int kSettingScaleBarStyle = 1;

// The focus lies in a text field of the GUI.
bool IsTextFocus(Rocket::Core::Context* context)
{
  if (context == nullptr) return false;
  Rocket::Core::Element* focus = context->GetFocusElement();
  if (focus == nullptr) return false;
  const qixString tag = focus->GetTagName();
  if (tag == "textarea") return true;
  return tag == "input" && focus->GetAttribute("type", "") == "text";
}

// The focus lies in one of the tab's panes.
bool IsPaneFocus(Rocket::Core::Context* context, qixvTab* tab)
{
  if (context == nullptr || tab == nullptr) return false;
  Rocket::Core::Element* focus = context->GetFocusElement();
  Rocket::Core::ElementDocument* owner = focus != nullptr ? focus->GetOwnerDocument() : nullptr;
  if (owner == nullptr) return false;
  for (std::int32_t pane = 0; pane < qixvDocumentContainer::kPaneCount; ++pane)
    if (tab->GetPane(pane).element == owner) return true;
  return false;
}

// The focus lies in a modal document.
bool IsModalFocus(Rocket::Core::Context* context)
{
  if (context == nullptr) return false;
  Rocket::Core::Element* focus = context->GetFocusElement();
  if (focus == nullptr) return false;
  Rocket::Core::ElementDocument* owner = focus->GetOwnerDocument();
  return owner != nullptr && owner->IsModal();
}

void PassKeyToContext(Rocket::Core::Context* context, int key, int modifiers)
{
  if (context != nullptr) context->ProcessKeyDown(static_cast<Rocket::Core::Input::KeyIdentifier>(key), modifiers);
}

// Shift+S: the tab's panes stop synchronising, or start when two show images.
void ToggleSync(qixvTab* tab)
{
  if (tab == nullptr) return;
  if (tab->GetSynchroniser() != nullptr) {
    tab->StopSynchronising();
    return;
  }
  std::int32_t images = 0;
  for (qixvDocument* d : tab->GetDocuments())
    if (d != nullptr && d->GetImageDocument() != nullptr) ++images;
  if (images > 1) tab->StartSynchronising();
}

// B shows or hides the scale bars; Ctrl+B shows them or steps their style.
void CycleScaleBar(qixSettingsManager& settings, bool ctrl)
{
  const bool shown = static_cast<bool>(settings.GetSetting(kSettingScaleBarShow));
  if (!ctrl) {
    settings.SetSetting(kSettingScaleBarShow, qixVariant(!shown));
    return;
  }
  if (!shown) {
    settings.SetSetting(kSettingScaleBarShow, qixVariant(true));
    return;
  }
  const qixString style = settings.GetSetting(kSettingScaleBarStyle).GetString();
  const char* next = StartsWithNoCase(style, "white") ? "black" : StartsWithNoCase(style, "black") ? "block" : "white";
  settings.SetSetting(kSettingScaleBarStyle, qixVariant(next));
}

// Ctrl+R: the report dialog for the image document when it holds an
// annotation that is not a count mark (only those have a picture to report).
void OpenReportFor(qixvDocument* active, qixvWindowSet& windows)
{
  auto* document = dynamic_cast<qixvImageDocument*>(active->GetImageDocument());
  if (document == nullptr) return;
  const auto& states = document->Annotations().GetAnnotations();
  const bool shapes = std::any_of(states.begin(), states.end(), [](const std::unique_ptr<qixvState>& state) {
    return state->GetAnnotation() != nullptr && state->GetAnnotation()->GetTypeName() != "counter";
  });
  if (!shapes) return;
  if (auto* report = windows.Get<qixvExportReport>()) report->Open(*document);
}


// What a key of the view acts on.
struct ViewKeyContext {
  qixvWindowSet& windows;
  qixvTabSet& tabs;
  qixvToolSet& tools;
  qixSettingsManager& settings;
  qixvAppBase& app;
  qixvWindow* window;
  int modifiers;

  bool Ctrl() const { return (modifiers & kCtrl) != 0; }
  bool Shift() const { return (modifiers & kShift) != 0; }
  bool Alt() const { return (modifiers & kAlt) != 0; }
};

// The modifiers a row of the key table takes: none, or at least the named
// ones (Ctrl or Alt: either), or any.
enum class ViewKeyMods { Plain, Shift, Ctrl, Alt, CtrlOrAlt, Any };

bool ModsMatch(ViewKeyMods mods, const ViewKeyContext& keys)
{
  switch (mods) {
    case ViewKeyMods::Plain: return !keys.Ctrl() && !keys.Shift() && !keys.Alt();
    case ViewKeyMods::Shift: return keys.Shift();
    case ViewKeyMods::Ctrl: return keys.Ctrl();
    case ViewKeyMods::Alt: return keys.Alt();
    case ViewKeyMods::CtrlOrAlt: return keys.Ctrl() || keys.Alt();
    case ViewKeyMods::Any: return true;
  }
  return false;
}

// One key (or a range of keys) of the view: the windows it toggles, or what
// it does (false: it does not apply now, and the rows below are asked).
// Only the rows marked `overModal` act while a modal document holds the
// focus; there the others reach the GUI.
struct ViewKeyRow {
  int first;
  int last;
  ViewKeyMods mods;
  bool overModal;
  const char* toggles[2];
  bool (*act)(ViewKeyContext& keys, int key);
};

bool Toggle(ViewKeyContext&, int) { return true; }

void ExportCurrentTab(qixvTabSet& tabs, const qixString& target)
{
  if (tabs.GetCurrentTab() != nullptr) tabs.GetCurrentTab()->ExportScreen(target, tabs.DocumentArea());
}

// First row that matches wins; a key no row takes goes to the GUI.
constexpr ViewKeyRow kViewKeys[] = {
    {KI_F4, KI_F4, ViewKeyMods::Alt, true, {},
     [](ViewKeyContext& keys, int) {
       if (keys.window != nullptr) keys.window->Close(false);
       return true;
     }},
    {KI_O, KI_O, ViewKeyMods::Plain, false, {"browse"}, Toggle},
    {KI_I, KI_I, ViewKeyMods::Plain, false, {"imagecontrols"}, Toggle},
    {KI_S, KI_S, ViewKeyMods::Shift, false, {},
     [](ViewKeyContext& keys, int) {
       ToggleSync(keys.tabs.GetCurrentTab());
       return true;
     }},
    // Used up: nothing.
    {KI_S, KI_S, ViewKeyMods::CtrlOrAlt, false, {}, Toggle},
    {KI_S, KI_S, ViewKeyMods::Plain, false, {"slideimage", "info"}, Toggle},
    {KI_P, KI_P, ViewKeyMods::Plain, false, {"settings"}, Toggle},
    {KI_G, KI_G, ViewKeyMods::Plain, false, {"slideimage"}, Toggle},
    {KI_F, KI_F, ViewKeyMods::Plain, false, {"info"}, Toggle},
    {KI_X, KI_X, ViewKeyMods::Plain, false, {"counttracker"}, Toggle},
    {KI_L, KI_L, ViewKeyMods::Plain, false, {"annotationlist"}, Toggle},
    {KI_T, KI_T, ViewKeyMods::Shift, false, {"tma"}, Toggle},
    {KI_T, KI_T, ViewKeyMods::Ctrl, false, {},
     [](ViewKeyContext& keys, int) {
       keys.tabs.NewTab(nullptr);
       return true;
     }},
    {KI_TAB, KI_TAB, ViewKeyMods::Ctrl, false, {},
     [](ViewKeyContext& keys, int) {
       keys.tabs.StepTab(keys.Shift());
       return true;
     }},
    {KI_H, KI_H, ViewKeyMods::Plain, false, {"help"}, Toggle},
    {KI_F1, KI_F1, ViewKeyMods::Plain, false, {"help"}, Toggle},
    {KI_F2, KI_F2, ViewKeyMods::Plain, false, {"about"}, Toggle},
    {KI_R, KI_R, ViewKeyMods::Ctrl, false, {},
     [](ViewKeyContext& keys, int) {
       qixvDocument* active = qixvActiveDocument(keys.tabs);
       if (active == nullptr || active->GetImageDocument() == nullptr) return false;
       OpenReportFor(active, keys.windows);
       return true;
     }},
    {KI_B, KI_B, ViewKeyMods::Any, false, {},
     [](ViewKeyContext& keys, int) {
       CycleScaleBar(keys.settings, keys.Ctrl());
       return true;
     }},
    {KI_E, KI_E, ViewKeyMods::Plain, false, {},
     [](ViewKeyContext& keys, int) {
       ExportCurrentTab(keys.tabs, "");
       return true;
     }},
    {KI_C, KI_C, ViewKeyMods::Plain, false, {},
     [](ViewKeyContext& keys, int) {
       ExportCurrentTab(keys.tabs, qixvCaptureController::kClipboard);
       return true;
     }},
    {KI_W, KI_W, ViewKeyMods::Ctrl, true, {},
     [](ViewKeyContext& keys, int) {
       keys.tabs.RequestCloseTab(keys.tabs.GetCurrentTab());
       return true;
     }},
    {KI_F4, KI_F4, ViewKeyMods::Ctrl, true, {},
     [](ViewKeyContext& keys, int) {
       keys.tabs.RequestCloseTab(keys.tabs.GetCurrentTab());
       return true;
     }},
    // Ctrl+1 to 5 place the favourites bound to them (key codes 3 to 7).
    {KI_1, KI_5, ViewKeyMods::Ctrl, true, {},
     [](ViewKeyContext& keys, int key) {
       if (qixvAnnotationFavouritesManager* favourites = keys.tools.GetFavourites()) favourites->ActivateShortcut(key);
       return true;
     }},
    {KI_N, KI_N, ViewKeyMods::Ctrl, true, {},
     [](ViewKeyContext& keys, int) {
       keys.app.OpenNewWindow();
       return true;
     }},
};

// The key's row acted; false: the key goes to the GUI.
bool RunViewKey(ViewKeyContext& keys, int key, bool free)
{
  for (const ViewKeyRow& row : kViewKeys) {
    if (key < row.first || key > row.last || !ModsMatch(row.mods, keys)) continue;
    if (!free && !row.overModal) return false;
    for (const char* name : row.toggles)
      if (name != nullptr) keys.windows.ShowByName(name, 2);
    if (row.act(keys, key)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

// The parts are members built in their declared order; a part may borrow a
// sibling declared after it (written *&m_part: only the reference is taken,
// and no part reaches another before this constructor has ended).
qixvView::qixvView(qixvAppBase& app, qixvAppServices& services)
    : m_app(app),
      m_services(services),
      m_windowHost({*&m_windows, *this, *&m_toolSet, *&m_tabs, *&m_opening, m_surface, *this, app, *m_graphs}),
      m_windows(*services.settings, services.language.get()),
      m_opening(*&m_tabs, m_windows, *this, services),
      m_tabHost({*&m_tabs, *&m_toolSet, m_windows, m_opening, m_capture, m_surface, *this, app, *m_graphs}),
      m_tabs({m_tabHost, *&m_toolSet, m_windows, m_opening, m_capture, m_surface, *this, app, services, m_resources,
              m_logos}),
      m_toolSet(m_windows, m_tabs, m_surface, *this, *this, services.settings),
      m_pass(qixvRenderPass::Sources{m_surface, *this, m_tabs, m_windows, m_toolSet, m_opening, m_capture, *m_graphs,
                                     services, app})
{
  InstallMapDocument();
}

std::unique_ptr<qixvAppView> MakeViewRoot(qixvApp& app) { return std::make_unique<qixvView>(app, app.GetServices()); }

qixvGraphLoader* qixvView::GetGraphLoader() { return &m_graphs->GetLoader(); }

qixvView::~qixvView()
{
  *m_windowsCell = nullptr;
  *m_screenCell = nullptr;
  Detach();
}

void qixvView::Attach(qixvWin32Window& window)
{
  m_systemWindow = &window;
  if (m_surface.device == nullptr) m_surface.device = window.GetRenderDevice();
  if (m_ime) window.SetImeHandler(m_ime.get());
}

void qixvView::Initialise(qixvWindow& window, int width, int height)
{
  // The top-level window calls this from its creation, before Attach.
  if (auto* system = dynamic_cast<qixvWin32Window*>(&window)) {
    m_systemWindow = system;
    m_surface.device = system->GetRenderDevice();
  }
  if (m_surface.device == nullptr) throw qixViewException(8, "qixvView::Initialise: the window has no render device");
  Setup(window, *m_surface.device, width, height);
}

void qixvView::Setup(qixvWindow& window, qixvRenderDevice& device, int width, int height)
{
  m_surface.window = &window;
  m_surface.device = &device;
  m_surface.size = {width, height};
  m_detached = false;
  m_app.AddDocumentEventListener(&m_tabs);
  // A device's textures cannot serve another window's device: each view
  // has its own pool, as large as the application's.
  m_cache = std::make_unique<qixvTextureCache>(m_app.GetTextureCacheCapacity());
  m_resources.textureCache = m_cache.get();
  m_surface.cache = m_cache.get();
  m_resources.buildImageDocument = qixvImageDocument::Builder(
      MakeImageDocumentParts(m_windowsCell, m_graphs, m_services.settings, m_scaleBarDrag, m_screenCell));
  LogMessage("Initialising libRocket...");
  BuildInterface();
  m_logos.Load(device);
  LogMessage("Updating tab strip...");
  m_tabs.NewTab(nullptr);
}

void qixvView::BuildInterface()
{
  if (m_services.uiSystem && m_services.uiStarted)
    m_surface.context = m_services.uiSystem->CreateContext(*m_surface.device, this, m_services.settings, FormatString("%p", this));
  m_toolSet.Build(m_surface.context);
  if (m_surface.context == nullptr) return;
  try {
    m_graphs->Start(m_services.uiSystem->GetRenderInterface(m_surface.context));
  } catch (const qixException& error) {
    LogMessage(qixString("No graphs: ") + error.what());
  }
  m_surface.context->SetDimensions({m_surface.size.width, m_surface.size.height});
  // The toolbar first: the windows set its buttons as they load.
  m_toolSet.BuildToolbar(m_surface.context);
  m_windows.SetTipFocusReturn([this] { TakeBackFocus(); });
  m_windows.SetOpening(&m_opening, &m_opening);
  m_windows.SetHost(&m_windowHost);
  m_windows.CreateAtStart(this, m_surface.context);
  m_pass.BuildTooltip(m_surface.context);
  m_tabs.CreateStrip(m_surface.context);
  m_ime = std::make_unique<qixvImeHandler>(m_surface.context, [this](const std::string& kind, const std::string& text) {
    ShowMessage(kind, text);
  });
  if (m_systemWindow != nullptr) m_systemWindow->SetImeHandler(m_ime.get());
}

void qixvView::Detach()
{
  if (m_detached) return;
  m_detached = true;
  m_tabs.BeginClosing();
  if (m_systemWindow != nullptr) m_systemWindow->SetImeHandler(nullptr);
  m_ime.reset();
  m_toolSet.ReleaseMenus();
  if (m_surface.context != nullptr && m_services.uiSystem)
    if (qixvRocketRenderInterface* render = m_services.uiSystem->GetRenderInterface(m_surface.context)) render->ForgetView();
  // The graph worker reads the documents' images: it stops first.
  m_graphs->Start(nullptr);
  m_tabs.ReleaseTabs();
  m_toolSet.ReleaseTools();  // after the documents, before the context its menus live in
  m_app.RemoveDocumentEventListener(&m_tabs);
  m_surface.window = nullptr;
  m_windows.Clear();
  m_pass.ReleaseTooltip();
  m_tabs.ReleaseStrip();
  m_toolSet.ReleaseToolbar();
  if (m_surface.context != nullptr && m_services.uiSystem) m_services.uiSystem->DestroyContext(m_surface.context);
  m_surface.context = nullptr;
  m_logos.Release();
  m_cache.reset();
  m_resources.textureCache = nullptr;
  m_surface.cache = nullptr;
  m_surface.device = nullptr;
  m_systemWindow = nullptr;
}

// ---------------------------------------------------------------------------
// What the tabs ask of the view

void qixvView::ShowMessage(const qixString& kind, const qixString& text)
{
  // The log and the terminal get the words the message line shows.
  const qixString words = m_services.language ? m_services.language->TranslateText(text, "[", "]") : text;
  LogMessage(kind + ": " + words);
  if (kind == "error") std::fprintf(stderr, "QIXView2: %s: %s\n", kind.c_str(), words.c_str());
  m_messages.push_back({kind, text});
  while (m_messages.size() > kMessagesKept) m_messages.pop_front();
  if (m_tabs.GetTabStrip()) m_tabs.GetTabStrip()->ShowMessage(kind, text);
}

void qixvView::ShowError(const qixString& kind, const qixException& error)
{
  const qixString language = m_services.language ? m_services.language->GetLanguageName() : qixString("english");
  ShowMessage(kind, error.GetDescription(language));
}

// ---------------------------------------------------------------------------
// Queries of the window and the application

qixvDocument* qixvView::GetActiveDocument()
{
  return qixvActiveDocument(m_tabs);
}

qixvNavigatorTarget* qixvView::GetNavigator()
{
  qixvDocument* active = GetActiveDocument();
  auto* image = active != nullptr ? dynamic_cast<qixvImageDocument*>(active->GetImageDocument()) : nullptr;
  return m_navigatorTarget.Bind(image != nullptr ? &image->GetNavigator() : nullptr);
}

bool qixvView::HasImageDocument()
{
  qixvDocument* d = GetActiveDocument();
  return d != nullptr && d->GetImageDocument() != nullptr;
}

bool qixvView::HasDocuments()
{
  if (m_tabs.GetCurrentTab() == nullptr) return false;
  for (qixvDocument* d : m_tabs.GetCurrentTab()->GetDocuments())
    if (d != nullptr && !d->IsEmpty()) return true;
  return false;
}

void qixvView::ShowBrowser()
{
  // A view without its windows (tests) shows the built-in slide instead.
  if (!m_windows.ShowByName("browser", 1))
    m_opening.Open({qixvOpenWay::CommandWord, {"Mandelbrot"}, 0, false, 0, &m_browserLoad});
}

bool qixvView::IsBusy()
{
  // The windows not yet made are made in the passes with nothing else
  // to draw.
  return m_pass.NeedsFrames() || m_windows.HasDeferred();
}

int qixvView::GetPollMs()
{
  // A tab strip kept shown slides out, and its message rises, when its time
  // is up, with no frame drawn before: the loop wakes then.
  int wait = m_tabs.GetTabStrip() ? m_tabs.GetTabStrip()->GetWaitMs() : -1;
  // A conference's replies arrive on its client's thread, which does not
  // wake the loop: while one is shown, IsBusy is asked every frame.
  if (m_tabs.GetCurrentTab() == nullptr) return wait;
  for (qixvDocument* d : m_tabs.GetCurrentTab()->GetDocuments())
    if (qixvConferenceDocument::From(d) != nullptr)
      return wait < 0 ? qixvApp::kIdleWaitMs : std::min(wait, qixvApp::kIdleWaitMs);
  return wait;
}

qixString qixvView::GetElementIdAtPoint(float x, float y)
{
  if (m_surface.context == nullptr) return {};
  Rocket::Core::Element* e = m_surface.context->GetElementAtPoint({x, y});
  return e != nullptr ? qixString(e->GetId()) : qixString();
}

// ---------------------------------------------------------------------------
// The command runner's target

qixvCommandView* qixvView::GetCommandTarget()
{
  if (!m_commands)
    m_commands = std::make_unique<qixvViewCommands>(m_tabs, m_windows, m_opening, m_surface, *this, [this] { Exit(); });
  return m_commands.get();
}

bool qixvView::ExportScreen(const qixString& file, const qixvRect& rect) { return m_tabHost.ExportScreen(file, rect); }

// ---------------------------------------------------------------------------
// Focus

void qixvView::TakeBackFocus()
{
  if (m_tabs.GetCurrentTab() != nullptr)
    if (Rocket::Core::ElementDocument* pane = m_tabs.GetCurrentTab()->GetPane(m_tabs.GetCurrentTab()->GetActivePane()).element)
      pane->Focus();
}

// ---------------------------------------------------------------------------
// Input

void qixvView::OnKeyDown(int key, int modifiers)
{
  OnModifiersChanged(modifiers);
  if (IsTextFocus(m_surface.context)) {
    PassKeyToContext(m_surface.context, key, modifiers);
    return;
  }
  ViewKeyContext keys{m_windows, m_tabs, m_toolSet, *m_services.settings, m_app, m_surface.window, modifiers};
  if (!RunViewKey(keys, key, !IsModalFocus(m_surface.context))) PassKeyToContext(m_surface.context, key, modifiers);
}

void qixvView::OnModifiersChanged(int modifiers)
{
  // While counting, the count tracker's legend and the counter's classes
  // follow the held keys.
  if (modifiers != m_modifiers)
    if (auto* tracker = m_windows.Get<qixvCountTracker>())
      tracker->OnModifierKeys(modifiers);
  m_modifiers = modifiers;
}

void qixvView::OnAppCommand(int code)
{
  if (m_windows.IsVisible("browse")) return;  // the browser's history joins with it
  if (code == 5) m_windows.ShowByName("help", 2);
}

void qixvView::OnMouseMove(const qixPoint& point, int modifiers)
{
  m_surface.mouse = point;
  m_pass.OnPointerMoved();
  if (m_surface.context == nullptr) return;
  const Rocket::Core::Vector2i size = m_surface.context->GetDimensions();
  m_surface.mouse.x = std::clamp(point.x, 0, size.x);
  m_surface.mouse.y = std::clamp(point.y, 0, size.y);
  // Over a GUI element no document hears the move: the tools then have no
  // pointer document. A move the GUI did not take keeps the one before.
  qixvToolManager* tools = m_toolSet.GetTools();
  qixvDocument* before = tools != nullptr ? tools->GetPointerDocument() : nullptr;
  if (tools != nullptr) tools->SetPointerDocument(nullptr);
  const bool moved = m_surface.context->ProcessMouseMove(m_surface.mouse.x, m_surface.mouse.y, modifiers);
  if (tools != nullptr && !moved && tools->GetPointerDocument() == nullptr) tools->SetPointerDocument(before);
  // The pointer back over the slide brings the keys back to the view from
  // a window used meanwhile; a text field keeps them, and nothing changes
  // during a drag (a slider or a window dragged across the slide).
  const bool overSlide = tools != nullptr && tools->GetPointerDocument() != nullptr;
  if (moved && overSlide && m_surface.context->GetDragElement() == nullptr && !IsPaneFocus(m_surface.context, m_tabs.GetCurrentTab()) && !IsTextFocus(m_surface.context))
    TakeBackFocus();
}

void qixvView::OnMouseButtonDown(int button, int modifiers)
{
  // A bar whose drag lost its release (outside the window) goes home first.
  m_scaleBarDrag->EndStaleDrag();
  if (m_surface.context != nullptr) m_surface.context->ProcessMouseButtonDown(button, modifiers);
}

void qixvView::ProcessMouseButtonUp(int button, int modifiers)
{
  if (m_surface.context != nullptr) m_surface.context->ProcessMouseButtonUp(button, modifiers);
}

void qixvView::ProcessMouseWheel(int delta, int modifiers)
{
  // As the window counts it: 120 a notch, positive away from the user. The
  // GUI scrolls up and the view's tools zoom in on a positive delta.
  if (m_surface.context == nullptr || delta == 0) return;
  m_surface.context->ProcessMouseWheel(delta, modifiers);
}

void qixvView::ProcessTextInput(char32_t character)
{
  if (m_surface.context != nullptr && character <= 0xFFFF)
    m_surface.context->ProcessTextInput(static_cast<Rocket::Core::word>(character));
}

void qixvView::ProcessKeyUp(int key, int modifiers)
{
  if (m_surface.context != nullptr) m_surface.context->ProcessKeyUp(static_cast<Rocket::Core::Input::KeyIdentifier>(key), modifiers);
}

void qixvView::SetCursorByName(const qixString& name)
{
  if (m_surface.mouse.x == 0 || m_surface.mouse.x == m_surface.size.width || m_surface.mouse.y == 0 || m_surface.mouse.y == m_surface.size.height) return;
  m_toolSet.SetCursorByName(name, m_surface.window);
}

void qixvView::OnResize(int width, int height)
{
  m_surface.size = {width, height};
  if (m_surface.context != nullptr) m_surface.context->SetDimensions({width, height});
  if (m_tabs.GetTabStrip()) m_tabs.GetTabStrip()->Layout();
  m_windows.Layout();
  if (qixvToolbar* toolbar = m_toolSet.GetToolbar()) toolbar->FitSections();
}

// The window's state told to the tab strip.
void qixvView::SetMaximized(bool maximized)
{
  if (m_tabs.GetTabStrip()) m_tabs.GetTabStrip()->SetMaximised(maximized);
}

// The screens page of the settings window, rebuilt when the application asks.
void qixvView::RefreshScreensPage()
{
  if (auto* settings = m_windows.Get<qixvSettings>()) settings->RefreshScreensPage();
}

// Drops: files go to the tab set, a dropped folder to the browser through
// the opening service.
void qixvView::OnFilesDropped(const std::vector<qixString>& paths, const qixPoint& point)
{
  m_tabs.OnFilesDropped(paths, point);
}

void qixvView::SetDropFolder(const qixString& folder) { m_opening.SetBrowserPendingFolder(folder); }

// ---------------------------------------------------------------------------
// The render pass

void qixvView::RequestScreenshot() { m_pass.GetCapture().RequestScreenshot(); }

void qixvView::Render()
{
  // Settings that could not be stored are told once, in the window that
  // draws next.
  if (const qixString notice = TakeSettingsStoreNotice(); !notice.empty()) ShowMessage("warning", notice);
  m_pass.Render();
}

// ---------------------------------------------------------------------------
// The main toolbar

void qixvView::SetWindowButtonState(bool shown, const qixString& name)
{
  if (qixvToolbar* toolbar = m_toolSet.GetToolbar()) toolbar->SetWindowButtonState(shown, name);
}

