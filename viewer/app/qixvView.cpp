#include "viewer/app/qixvView.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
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
    return *m_windows ? dynamic_cast<qixvProgress*>((*m_windows)->Find("progress")) : nullptr;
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
                                                                    std::shared_ptr<qixvScaleBarDragRecord> drags)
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
    auto* box = *windows ? dynamic_cast<qixvMessageBox*>((*windows)->Find("messagebox")) : nullptr;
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
    if (auto* review = *windows ? dynamic_cast<qixvReviewSettings*>((*windows)->Find("reviewsettings")) : nullptr)
      review->Open(&document, area, startAtOnce);
  };
  parts->openAnnotationDetails = [windows](qixvImageDocument& document, qixvState* state, bool detailsFlag) {
    auto* details = *windows ? dynamic_cast<qixvAnnotationDetails*>((*windows)->Find("annotationdetails")) : nullptr;
    if (details != nullptr)
      details->Open(document, state, detailsFlag, false);
    else
      document.Annotations().SaveAnnotation(state);
  };
  // Asked every frame: a list not yet made has no hovered row, and making
  // it here would make it in a slide's first frames.
  parts->listHoveredState = [windows](const qixvImageDocument& document) -> qixvState* {
    auto* list = *windows ? dynamic_cast<qixvAnnotationList*>((*windows)->FindMade("annotationlist")) : nullptr;
    return list != nullptr && list->GetListedDocument() == &document ? list->GetHoveredState() : nullptr;
  };
  // Only a tip that was ever shown has anything to hide.
  parts->hideTips = [windows] {
    if (auto* tip = *windows ? dynamic_cast<qixvTip*>((*windows)->Find("tip")) : nullptr) tip->StartClosing();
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
    auto* window = *windows ? dynamic_cast<qixvExportAnnotations*>((*windows)->Find("exportannotations")) : nullptr;
    if (window != nullptr) window->OpenFor(document);
  };
  parts->writeCountCsv = [windows](qixvImageDocument& document, const qixString& file) {
    auto* tracker = *windows ? dynamic_cast<qixvCountTracker*>((*windows)->Find("counttracker")) : nullptr;
    if (tracker == nullptr || tracker->GetBoundDocument() != &document) return false;
    tracker->ExportCsv(file);
    return true;
  };
  parts->countTrackerHovered = [windows](const qixvImageDocument& document) -> const qixAnnotationState* {
    auto* tracker = *windows ? dynamic_cast<qixvCountTracker*>((*windows)->Find("counttracker")) : nullptr;
    return tracker != nullptr && tracker->GetBoundDocument() == &document ? tracker->GetHoveredAnnotation() : nullptr;
  };
  AttachImageExporter(*parts);
  AttachReportExporter(*parts, [windows]() -> const qixvCountModel* {
    return *windows ? dynamic_cast<qixvCountTracker*>((*windows)->Find("counttracker")) : nullptr;
  });
  AttachWidgetParts(*parts, windows);
  AttachExportWindow(*parts, windows);
  return parts;
}

constexpr int kCtrl = 0x1, kShift = 0x2, kAlt = 0x4;
constexpr std::size_t kMessagesKept = 64;

constexpr int kSettingScaleBarShow = 0;
constexpr int kSettingScaleBarStyle = 1;
constexpr int kSettingAutoHideTabs = 11;
constexpr int kSettingExclusiveFullScreen = 37;
constexpr int kSettingConcurrentThreads = 38;
constexpr int kSettingToolbarShow = 61;
constexpr int kSettingAutoHideToolbar = 62;
constexpr int kSettingUiScale = 77;
constexpr int kSettingLanguage = 88;

struct CursorName {
  const char* name;
  std::int32_t id;
};
constexpr CursorName kCursors[] = {{"main", 0},    {"text", 1},    {"pan", 2},        {"crosshair", 3},
                                   {"resizeh", 4}, {"resizev", 5}, {"resizetlbr", 6}, {"resizebltr", 7}};

bool StartsWithNoCase(const qixString& text, const char* prefix)
{
  const std::size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && EqualsNoCase(text.substr(0, n), prefix);
}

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
  if (auto* report = dynamic_cast<qixvExportReport*>(windows.Find("exportreport"))) report->Open(*document);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

qixvView::qixvView(qixvAppBase& app, qixvAppServices& services)
    : qixSettingsChangeListener(services.settings, std::vector<int>{kSettingAutoHideTabs, kSettingToolbarShow,
                                                                    kSettingConcurrentThreads, kSettingAutoHideToolbar,
                                                                    kSettingExclusiveFullScreen, kSettingUiScale,
                                                                    kSettingLanguage}),
      m_app(app),
      m_services(services),
      m_windows(*services.settings, services.language.get()),
      m_opening(std::make_unique<qixvOpeningService>(*this, services))
{
  m_graphs = std::make_shared<qixvViewGraphs>();
  m_tabs = std::make_unique<qixvTabSet>(*this, app, services, m_resources, m_logos, m_graphs);
  InstallMapDocument();
  BuildFavourites();
}

qixvGraphLoader* qixvView::GetGraphLoader() { return &m_graphs->GetLoader(); }

qixvView::~qixvView()
{
  *m_windowsCell = nullptr;
  Detach();
}

void qixvView::Attach(qixvWin32Window& window)
{
  m_systemWindow = &window;
  if (m_device == nullptr) m_device = window.GetRenderDevice();
  if (m_ime) window.SetImeHandler(m_ime.get());
}

void qixvView::Initialise(qixvWindow& window, int width, int height)
{
  // The top-level window calls this from its creation, before Attach.
  if (auto* system = dynamic_cast<qixvWin32Window*>(&window)) {
    m_systemWindow = system;
    m_device = system->GetRenderDevice();
  }
  if (m_device == nullptr) throw qixViewException(8, "qixvView::Initialise: the window has no render device");
  Setup(window, *m_device, width, height);
}

void qixvView::Setup(qixvWindow& window, qixvRenderDevice& device, int width, int height)
{
  m_window = &window;
  m_device = &device;
  m_size = {width, height};
  m_detached = false;
  m_app.AddDocumentEventListener(this);
  // A device's textures cannot serve another window's device: each view
  // has its own pool, as large as the application's.
  m_cache = std::make_unique<qixvTextureCache>(m_app.GetTextureCacheCapacity());
  m_resources.textureCache = m_cache.get();
  m_resources.buildImageDocument = qixvImageDocument::Builder(
      MakeImageDocumentParts(m_windowsCell, m_graphs, m_services.settings, m_scaleBarDrag));
  LogMessage("Initialising libRocket...");
  BuildInterface();
  m_logos.Load(device);
  LogMessage("Updating tab strip...");
  m_tabs->NewTab(nullptr);
}

void qixvView::BuildInterface()
{
  if (m_services.uiSystem && m_services.uiStarted)
    m_context = m_services.uiSystem->CreateContext(*m_device, this, m_services.settings, FormatString("%p", this));
  m_tools = std::make_unique<qixvToolManager>(qixvWithTmaTool(qixvViewToolFactory(m_services.settings)));
  m_tools->uiContext = m_context;
  if (m_favourites) m_favourites->AttachTools(m_tools.get());
  if (auto* pointer = dynamic_cast<qixvToolPointer*>(m_tools->GetTool(0)))
    pointer->menuWindows.saveFavourite = [this](qixvState& state) {
      if (m_favourites) m_favourites->StartSave(state, dynamic_cast<qixvInputBox*>(m_windows.Find("inputbox")));
    };
  WireTools();
  if (m_context == nullptr) return;
  try {
    m_graphs->Start(m_services.uiSystem->GetRenderInterface(m_context));
  } catch (const qixException& error) {
    LogMessage(qixString("No graphs: ") + error.what());
  }
  m_context->SetDimensions({m_size.width, m_size.height});
  // The toolbar first: the windows set its buttons as they load.
  BuildToolbar();
  m_windows.SetTipFocusReturn([this] { FocusActivePane(); });
  m_windows.SetOpening(m_opening.get(), m_opening.get());
  m_windows.SetRoot(this);
  m_windows.CreateAtStart(this, m_context);
  try {
    m_tooltip = std::make_unique<qixvTooltip>(m_context);
  } catch (const qixException& error) {
    LogMessage(qixString("No tooltips: ") + error.what());
  }
  m_tabs->CreateStrip(m_context);
  m_ime = std::make_unique<qixvImeHandler>(m_context, [this](const std::string& kind, const std::string& text) {
    ShowMessage(kind, text);
  });
  if (m_systemWindow != nullptr) m_systemWindow->SetImeHandler(m_ime.get());
}

void qixvView::Detach()
{
  if (m_detached) return;
  m_detached = true;
  m_tabs->BeginClosing();
  if (m_systemWindow != nullptr) m_systemWindow->SetImeHandler(nullptr);
  m_ime.reset();
  m_faveShortcutMenu.reset();
  if (m_context != nullptr && m_services.uiSystem)
    if (qixvRocketRenderInterface* render = m_services.uiSystem->GetRenderInterface(m_context)) render->ForgetView();
  // The graph worker reads the documents' images: it stops first.
  m_graphs->Start(nullptr);
  m_tabs->ReleaseTabs();
  if (m_favourites) m_favourites->AttachTools(nullptr);
  m_tools.reset();  // after the documents, before the context its menus live in
  m_app.RemoveDocumentEventListener(this);
  m_window = nullptr;
  m_windows.Clear();
  m_tooltip.reset();
  m_tabs->ReleaseStrip();
  m_toolbar.reset();
  if (m_context != nullptr && m_services.uiSystem) m_services.uiSystem->DestroyContext(m_context);
  m_context = nullptr;
  m_logos.Release();
  m_cache.reset();
  m_resources.textureCache = nullptr;
  m_device = nullptr;
  m_systemWindow = nullptr;
}

// ---------------------------------------------------------------------------
// Tabs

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
  if (m_tabs->GetTabStrip()) m_tabs->GetTabStrip()->ShowMessage(kind, text);
}

void qixvView::ShowError(const qixString& kind, const qixException& error)
{
  const qixString language = m_services.language ? m_services.language->GetLanguageName() : qixString("english");
  ShowMessage(kind, error.GetDescription(language));
}

void qixvView::OnAppEvent(const qixvAppEvent& event)
{
  if (event.kind != qixvAppEvent::kDocumentActivated || m_tabs->GetCurrentTab() == nullptr || event.document == nullptr) return;
  for (std::int32_t i = 0; i < m_tabs->GetCurrentTab()->GetVisiblePaneCount(); ++i)
    if (m_tabs->GetCurrentTab()->GetDocument(i) == event.document && m_tabs->GetCurrentTab()->GetActivePane() != i) {
      m_tabs->GetCurrentTab()->SetActivePane(i);
      m_tabs->GetCurrentTab()->HighlightPanes(event.document, true);
    }
}

void qixvView::OnSettingVariantChanged(int id, const qixVariant&)
{
  switch (id) {
    case kSettingAutoHideTabs:
    case kSettingToolbarShow:
    case kSettingAutoHideToolbar:
      if (m_tabs->GetTabStrip()) m_tabs->GetTabStrip()->SetStripPosition(false);
      break;
    case kSettingExclusiveFullScreen: ShowMessage("info", "[RequiresRestart]"); break;
    case kSettingConcurrentThreads: ShowMessage("info", "[RequiresNewImages]"); break;
    case kSettingUiScale: ShowMessage("info", "[UIScaleSet] - [RequiresRestart]"); break;
    case kSettingLanguage: ShowMessage("info", "[LanguageSet] - [RequiresRestart]"); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Queries of the window and the application

qixvDocument* qixvView::GetActiveDocument()
{
  return m_tabs->GetCurrentTab() != nullptr ? m_tabs->GetCurrentTab()->GetActiveDocument() : nullptr;
}

qixvNavigatorTarget* qixvView::GetNavigator()
{
  qixvDocument* active = GetActiveDocument();
  auto* image = active != nullptr ? dynamic_cast<qixvImageDocument*>(active->GetImageDocument()) : nullptr;
  return m_navigatorTarget.Bind(image != nullptr ? &image->GetNavigator() : nullptr);
}

qixvImageDocument* qixvView::GetSlideDocument() const
{
  if (m_tabs->GetCurrentTab() == nullptr) return nullptr;
  return dynamic_cast<qixvImageDocument*>(m_tabs->GetCurrentTab()->GetActiveDocument());
}

bool qixvView::HasImageDocument()
{
  qixvDocument* d = GetActiveDocument();
  return d != nullptr && d->GetImageDocument() != nullptr;
}

bool qixvView::HasDocuments()
{
  if (m_tabs->GetCurrentTab() == nullptr) return false;
  for (qixvDocument* d : m_tabs->GetCurrentTab()->GetDocuments())
    if (d != nullptr && !d->IsEmpty()) return true;
  return false;
}

void qixvView::ShowBrowser()
{
  // A view without its windows (tests) shows the built-in slide instead.
  if (!m_windows.ShowByName("browser", 1)) Open("Mandelbrot", &m_browserLoad);
}

bool qixvView::IsBusy()
{
  // The windows not yet made are made in the passes with nothing else
  // to draw.
  return NeedsFrames() || m_windows.HasDeferred();
}

bool qixvView::NeedsFrames()
{
  if (m_capture.GetRequest() != 0 || m_tabs->HasCloseRequest() || !m_startupLogged) return true;
  // A tooltip waiting for its frames needs them drawn.
  if (!m_lastTooltip.empty() && !m_tooltipShown) return true;
  // The settings window's knobs slide over the next frames.
  if (auto* settings = dynamic_cast<qixvSettings*>(m_windows.FindMade("settings")); settings != nullptr && settings->IsAnimating())
    return true;
  // The export window's region glides over its next frames.
  if (auto* exporter = dynamic_cast<qixvExport*>(m_windows.FindMade("export")); exporter != nullptr && exporter->IsAnimating())
    return true;
  // The image controls take their histograms and control line, made on
  // threads, in the frames.
  if (auto* controls = dynamic_cast<qixvImageControls*>(m_windows.FindMade("imagecontrols"));
      controls != nullptr && controls->NeedsFrames())
    return true;
  // The help window appends its page one item per frame.
  if (auto* help = dynamic_cast<qixvHelp*>(m_windows.FindMade("help")); help != nullptr && help->NeedsFrames())
    return true;
  // The TMA window's panels and buttons change in its per-frame update.
  if (auto* tma = dynamic_cast<qixvTma*>(m_windows.FindMade("tma")); tma != nullptr && tma->NeedsFrames()) return true;
  // The browser builds its page and shows thumbnails over the frames.
  if (qixvBrowser* browser = m_windows.GetMadeBrowser(); browser != nullptr && browser->IsBusy()) return true;
  // The strip and the bar move one step per frame: without further frames
  // they would stop half way.
  if (m_tabs->IsStripMoving(m_mouse) || (m_toolbar && m_toolbar->IsSliding())) return true;
  if (m_tabs->GetCurrentTab() == nullptr) return false;
  for (qixvDocument* d : m_tabs->GetCurrentTab()->GetDocuments()) {
    if (dynamic_cast<qixvLoaderDocument*>(d) != nullptr) return true;
    // A conference applies what it received in the frames it draws.
    if (const qixvConferenceDocument* conference = qixvConferenceDocument::From(d);
        conference != nullptr && conference->NeedsFrames())
      return true;
    // An export job is stepped once per frame: it needs them drawn.
    if (auto* slide = dynamic_cast<qixvImageDocument*>(d);
        slide != nullptr && (!slide->IsSettled() || slide->Exports().IsExporting()))
      return true;
  }
  return false;
}

int qixvView::GetPollMs()
{
  // A tab strip kept shown slides out, and its message rises, when its time
  // is up, with no frame drawn before: the loop wakes then.
  int wait = m_tabs->GetTabStrip() ? m_tabs->GetTabStrip()->GetWaitMs() : -1;
  // A conference's replies arrive on its client's thread, which does not
  // wake the loop: while one is shown, IsBusy is asked every frame.
  if (m_tabs->GetCurrentTab() == nullptr) return wait;
  for (qixvDocument* d : m_tabs->GetCurrentTab()->GetDocuments())
    if (qixvConferenceDocument::From(d) != nullptr)
      return wait < 0 ? qixvApp::kIdleWaitMs : std::min(wait, qixvApp::kIdleWaitMs);
  return wait;
}

qixString qixvView::GetElementIdAtPoint(float x, float y)
{
  if (m_context == nullptr) return {};
  Rocket::Core::Element* e = m_context->GetElementAtPoint({x, y});
  return e != nullptr ? qixString(e->GetId()) : qixString();
}

// ---------------------------------------------------------------------------
// The command runner's target

qixvCommandView* qixvView::GetCommandTarget()
{
  if (!m_commands) m_commands = std::make_unique<qixvViewCommands>(*this);
  return m_commands.get();
}

void qixvView::Open(const qixString& path, std::int32_t* loadDone)
{
  // Automatic placing: an empty active pane, else a new tab.
  m_opening->Open({qixvOpenWay::CommandWord, {path}, 0, false, 0, loadDone});
}

bool qixvView::ExportScreen(const qixString& file, const qixvRect& rect)
{
  m_capture.Request(file, rect, [this] {
    qixString answer;
    return m_tabs->ShowFileDialog(answer, 0, "[ExportImage]", "", "") ? answer : qixString();
  });
  return true;
}

// ---------------------------------------------------------------------------
// Menus

void qixvView::FocusActivePane()
{
  if (m_tabs->GetCurrentTab() != nullptr)
    if (Rocket::Core::ElementDocument* pane = m_tabs->GetCurrentTab()->GetPane(m_tabs->GetCurrentTab()->GetActivePane()).element)
      pane->Focus();
}

// ---------------------------------------------------------------------------
// Input

void qixvView::TakeBackFocus() { FocusActivePane(); }

void qixvView::OnKeyDown(int key, int modifiers)
{
  OnModifiersChanged(modifiers);
  if (IsTextFocus(m_context)) {
    PassKeyToContext(m_context, key, modifiers);
    return;
  }
  const bool ctrl = (modifiers & kCtrl) != 0, shift = (modifiers & kShift) != 0, alt = (modifiers & kAlt) != 0;
  const bool plain = !ctrl && !shift && !alt;
  const bool free = !IsModalFocus(m_context);
  bool taken = true;
  if (key == KI_F4 && alt) {
    if (m_window != nullptr) m_window->Close(false);
  } else if (!free && !(ctrl && (key == KI_W || key == KI_F4))) {
    taken = false;
  } else if (key == KI_O && plain) {
    m_windows.ShowByName("browse", 2);
  } else if (key == KI_I && plain) {
    m_windows.ShowByName("imagecontrols", 2);
  } else if (key == KI_S && shift) {
    ToggleSync(m_tabs->GetCurrentTab());
  } else if (key == KI_S && (ctrl || alt)) {
    // Used up: nothing.
  } else if (key == KI_S && plain) {
    m_windows.ShowByName("slideimage", 2);
    m_windows.ShowByName("info", 2);
  } else if (key == KI_P && plain) {
    m_windows.ShowByName("settings", 2);
  } else if (key == KI_G && plain) {
    m_windows.ShowByName("slideimage", 2);
  } else if (key == KI_F && plain) {
    m_windows.ShowByName("info", 2);
  } else if (key == KI_X && plain) {
    m_windows.ShowByName("counttracker", 2);
  } else if (key == KI_L && plain) {
    m_windows.ShowByName("annotationlist", 2);
  } else if (key == KI_T && shift) {
    m_windows.ShowByName("tma", 2);
  } else if (key == KI_T && ctrl) {
    m_tabs->NewTab(nullptr);
  } else if (key == KI_TAB && ctrl) {
    m_tabs->StepTab(shift);
  } else if ((key == KI_H || key == KI_F1) && plain) {
    m_windows.ShowByName("help", 2);
  } else if (key == KI_F2 && plain) {
    m_windows.ShowByName("about", 2);
  } else if (key == KI_R && ctrl && HasImageDocument()) {
    OpenReportFor(GetActiveDocument(), m_windows);
  } else if (key == KI_B) {
    CycleScaleBar(*m_services.settings, ctrl);
  } else if (key == KI_E && plain) {
    if (m_tabs->GetCurrentTab() != nullptr) m_tabs->GetCurrentTab()->ExportScreen("", m_tabs->DocumentArea());
  } else if (key == KI_C && plain) {
    if (m_tabs->GetCurrentTab() != nullptr) m_tabs->GetCurrentTab()->ExportScreen(kClipboard, m_tabs->DocumentArea());
  } else if ((key == KI_W || key == KI_F4) && ctrl) {
    m_tabs->RequestCloseTab(m_tabs->GetCurrentTab());
  } else {
    taken = false;
  }
  if (taken) return;
  // Ctrl+1 to 5 place the favourites bound to them (key codes 3 to 7).
  if (ctrl && key >= KI_1 && key <= KI_5) {
    if (m_favourites) m_favourites->ActivateShortcut(key);
    return;
  }
  if (ctrl && key == KI_N) {
    m_app.OpenNewWindow();
    return;
  }
  PassKeyToContext(m_context, key, modifiers);
}

void qixvView::OnModifiersChanged(int modifiers)
{
  // While counting, the count tracker's legend and the counter's classes
  // follow the held keys.
  if (modifiers != m_modifiers)
    if (auto* tracker = dynamic_cast<qixvCountTracker*>(m_windows.Find("counttracker")))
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
  m_mouse = point;
  if (!m_tooltipShown) m_tooltipFrames = 0;
  if (m_context == nullptr) return;
  const Rocket::Core::Vector2i size = m_context->GetDimensions();
  m_mouse.x = std::clamp(point.x, 0, size.x);
  m_mouse.y = std::clamp(point.y, 0, size.y);
  // Over a GUI element no document hears the move: the tools then have no
  // pointer document. A move the GUI did not take keeps the one before.
  qixvDocument* before = m_tools ? m_tools->GetPointerDocument() : nullptr;
  if (m_tools) m_tools->SetPointerDocument(nullptr);
  const bool moved = m_context->ProcessMouseMove(m_mouse.x, m_mouse.y, modifiers);
  if (m_tools && !moved && m_tools->GetPointerDocument() == nullptr) m_tools->SetPointerDocument(before);
  // The pointer back over the slide brings the keys back to the view from
  // a window used meanwhile; a text field keeps them, and nothing changes
  // during a drag (a slider or a window dragged across the slide).
  const bool overSlide = m_tools && m_tools->GetPointerDocument() != nullptr;
  if (moved && overSlide && m_context->GetDragElement() == nullptr && !IsPaneFocus(m_context, m_tabs->GetCurrentTab()) && !IsTextFocus(m_context))
    FocusActivePane();
}

void qixvView::OnMouseButtonDown(int button, int modifiers)
{
  // A bar whose drag lost its release (outside the window) goes home first.
  m_scaleBarDrag->EndStaleDrag();
  if (m_context != nullptr) m_context->ProcessMouseButtonDown(button, modifiers);
}

void qixvView::ProcessMouseButtonUp(int button, int modifiers)
{
  if (m_context != nullptr) m_context->ProcessMouseButtonUp(button, modifiers);
}

void qixvView::ProcessMouseWheel(int delta, int modifiers)
{
  // As the window counts it: 120 a notch, positive away from the user. The
  // GUI scrolls up and the view's tools zoom in on a positive delta.
  if (m_context == nullptr || delta == 0) return;
  m_context->ProcessMouseWheel(delta, modifiers);
}

void qixvView::ProcessTextInput(char32_t character)
{
  if (m_context != nullptr && character <= 0xFFFF)
    m_context->ProcessTextInput(static_cast<Rocket::Core::word>(character));
}

void qixvView::ProcessKeyUp(int key, int modifiers)
{
  if (m_context != nullptr) m_context->ProcessKeyUp(static_cast<Rocket::Core::Input::KeyIdentifier>(key), modifiers);
}

void qixvView::SetCursorByName(const qixString& name)
{
  if (m_mouse.x == 0 || m_mouse.x == m_size.width || m_mouse.y == 0 || m_mouse.y == m_size.height) return;
  for (const CursorName& c : kCursors)
    if (name == c.name) m_cursorId = c.id;
  // A tool with a cursor of its own keeps it over the documents.
  m_shownCursor = GetEffectiveCursor();
  if (m_window != nullptr) m_window->SetCursor(m_shownCursor);
}

void qixvView::OnResize(int width, int height)
{
  m_size = {width, height};
  if (m_context != nullptr) m_context->SetDimensions({width, height});
  if (m_tabs->GetTabStrip()) m_tabs->GetTabStrip()->Layout();
  m_windows.Layout();
  if (m_toolbar) m_toolbar->FitSections();
}

// ---------------------------------------------------------------------------
// The render pass

void qixvView::RequestScreenshot() { m_capture.RequestScreenshot(); }

void qixvView::Render()
{
  try {
    RenderFrame();
    if (m_windows.HasDeferred() && !NeedsFrames()) m_windows.MakeNextDeferred();
    if (!m_startupLogged) {
      LogMessage(FormatString("Startup took: %d ms", static_cast<int>(m_startupTimer.Restart())));
      m_startupLogged = true;
    }
  } catch (const qixException& e) {
    ShowError("error", e);
  } catch (const std::exception& e) {
    ShowMessage("error", e.what());
  } catch (...) {
    ShowMessage("error", "An unexpected error occurred in qixvView::Render");
  }
}

void qixvView::RenderFrame()
{
  if (m_device == nullptr) return;
  if (m_window != nullptr) m_window->ClearActive();
  m_tabs->ProcessCloseRequest();
  m_opening->GetUrlOpener().ProcessQueue();
  m_windows.PromptForSignIn();
  if (m_tabs->GetCurrentTab() == nullptr) return;
  if (m_cache) m_cache->SetLimit(m_app.GetTextureCacheCapacity());

  const qixvSize size = m_device->GetSize();
  m_device->BeginFrame();
  m_device->SetViewport({0, 0, size.width, size.height});
  const bool imageCapture = m_capture.IsImageCapture();
  m_tabs->UpdateStrip(m_mouse);
  if (imageCapture) {
    m_tabs->GetCurrentTab()->SetCapturing(true);
    m_windows.HideForCapture();
    if (m_tooltip) m_tooltip->SetCapturing(true);
    if (m_tabs->GetTabStrip()) m_tabs->GetTabStrip()->SetCapturing(true);
    if (m_toolbar && m_services.settings != nullptr &&
        m_services.settings->GetSetting(kSettingAutoHideToolbar).GetBool())
      m_toolbar->HideForCapture();
  }
  try {
    if (m_tabs->GetCurrentTab()->Render(*m_device) != 0 && m_tabs->GetTabStrip()) m_tabs->GetTabStrip()->UpdateTabText(m_tabs->GetCurrentTab());
  } catch (const qixException& e) {
    ShowError("error", e);
  } catch (const std::exception&) {
    ShowMessage("error", "An error occurred during rendering");
  }
  m_device->SetViewport({0, 0, size.width, size.height});
  RenderGui();
  if (m_tabs->GetTabOverview()) m_tabs->GetTabOverview()->DrawPreviews(*m_device);
  if (m_tabs->GetTabStrip()) m_tabs->GetTabStrip()->Update();
  m_device->EndFrame();

  if (m_capture.IsDue()) {
    if (m_capture.GetRequest() == 1) {
      m_tabs->GetCurrentTab()->SetCapturing(false);
      m_windows.RestoreAfterCapture();
      if (m_tooltip) m_tooltip->SetCapturing(false);
      if (m_tabs->GetTabStrip()) m_tabs->GetTabStrip()->SetCapturing(false);
      if (m_toolbar) m_toolbar->RestoreAfterCapture();
    }
    m_capture.Take(*m_device);
  }
  m_tabs->GetCurrentTab()->RequestTiles(*m_device);

  if (imageCapture) {
    // The frame without its GUI is never shown.
    m_capture.FrameSkipped();
    return;
  }
  for (;;) {
    const std::int32_t result = m_device->Present();
    if (result == 0 || result == 1) break;
  }
  ++m_presentedFrames;
  m_capture.FramePresented();
}

void qixvView::RenderGui()
{
  const qixvTooltipInfo tip = GetTooltip();
  const std::int32_t threshold = tip.slow ? kSlowTooltipFrames : kTooltipFrames;
  if (tip.text == m_lastTooltip) {
    ++m_tooltipFrames;
  } else {
    m_lastTooltip = tip.text;
    m_tooltipFrames = 0;
  }
  // The count includes the first frame the text was seen: shown from the
  // 41st (81st) unchanged frame on.
  if (!tip.text.empty() && m_tooltipFrames >= threshold) {
    // A shown tooltip stays where it appeared until its text changes.
    if (!m_tooltipShown) {
      m_shownTooltip = tip;
      if (m_tooltip) {
        m_tooltip->SetMinimumWidth(tip.minimumWidth);
        m_tooltip->SetMarkup(tip.text);
        m_tooltip->Place(m_mouse.x + 6, m_mouse.y + 6, m_size.width, m_size.height);
        m_tooltip->Show(true);
      }
    }
    m_tooltipShown = true;
  } else {
    m_tooltipShown = false;
    if (m_tooltip) m_tooltip->Show(false);
  }

  if (m_context == nullptr) {
    if (m_tabs->GetCurrentTab() != nullptr) m_tabs->GetCurrentTab()->RenderOverlays(*m_device);
    return;
  }
  const qixvRect viewport = m_device->GetViewport();
  const auto setUp = [&] {
    m_device->SetDrawMode(qixvDrawDiffuse, 0);
    m_device->SetMatrix(2, qixvMatrix());
    m_device->SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(viewport.Width()),
                                                       static_cast<float>(viewport.Height())));
  };
  setUp();
  UpdateTools();
  if (m_toolbar) {
    m_toolbar->SetCurrentDocument(GetActiveDocument());
    m_toolbar->UpdateButtons();
  }
  // Thumbnails finished since the last frame become textures before the
  // documents are laid out and drawn.
  if (qixvRocketRenderInterface* renderInterface = m_services.uiSystem->GetRenderInterface(m_context))
    if (qixvRocketThumbnailSource* thumbnails = renderInterface->GetThumbnailSource()) thumbnails->UploadFinished();
  m_graphs->GenerateTextures();
  m_context->Update();
  m_context->Render(1);
  m_device->EnableScissor(false);
  if (m_tabs->GetCurrentTab() != nullptr) m_tabs->GetCurrentTab()->RenderOverlays(*m_device);
  m_windows.Update(*m_device);
  setUp();
  m_context->Render(2);
  m_device->EnableScissor(false);
  m_device->SetDrawMode(qixvDrawTexture, 0);
}

qixvTooltipInfo qixvView::GetTooltip()
{
  if (m_context != nullptr) {
    if (Rocket::Core::Element* hover = m_context->GetHoverElement()) {
      Rocket::Core::Element* holder = nullptr;
      const qixString text = hover->GetTooltip(&holder);
      if (!text.empty() && holder != nullptr) {
        qixvTooltipInfo info;
        // The tooltip is markup: translation keys carry markup of their own.
        if (holder->IsClassSet("bigtooltip"))
          info.text = text;
        else if (holder->IsClassSet("ttpreview"))
          info.text = "<span id='tooltipPreview'>" + text + "</span>";
        else
          info.text = "<span id='tagtext'>" + text + "</span>";
        info.minimumWidth = holder->GetTooltipMinWidth();
        info.slow = holder->IsTooltipDelayed();
        return info;
      }
    }
  }
  // No element has one: the annotation under the pointer in the pane
  // below it.
  if (m_tabs->GetCurrentTab() != nullptr) {
    const qixvDocumentTooltip pane = m_tabs->GetCurrentTab()->GetTooltipAt(m_mouse.x, m_mouse.y);
    if (!pane.markup.empty()) return {pane.markup, pane.minimumWidth, pane.longDelay};
  }
  return {};
}

// ---------------------------------------------------------------------------
// The main toolbar

void qixvView::BuildToolbar()
{
  m_toolbarHost = std::make_unique<qixvViewToolbarHost>(*this);
  m_toolbar = std::make_unique<qixvToolbar>(this, *m_toolbarHost, m_services.settings);
  try {
    m_toolbar->Load(m_context);
  } catch (const qixException& e) {
    // The view works on without its toolbar; the message says why.
    m_toolbar.reset();
    ShowError("error", e);
  }
}

// The toolbar's width on the left, the tab strip's height at the top.
// dp, as the documents take them.
void qixvView::SetWindowButtonState(bool shown, const qixString& name)
{
  if (m_toolbar) m_toolbar->SetWindowButtonState(shown, name);
}

