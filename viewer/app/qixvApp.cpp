#include "viewer/app/qixvApp.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixMedicalRegulation.h"
#include "foundation/qixVersionBlock.h"
#include "image/qixImageFormatRegistry.h"
#include "viewer/app/qixvSpaceNavigator.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/browser/qixvThumbnailLoader.h"
#include "viewer/settings/qixvRenderSettings.h"

#include <SDL.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace win = platform::window;

namespace {

constexpr int kSettingLanguage = 88;
constexpr int kSettingAllowInvalidCertificates = 41;
constexpr int kSettingCertificateFilter = 42;
constexpr std::int32_t kMinTextureCache = 64;

std::unique_ptr<qixLanguageManager> MakeLanguageManager()
{
  try {
    return std::make_unique<qixLanguageManager>("english", qixFilename());
  } catch (const qixException& e) {
    LogMessage("Language files not read: " + e.GetDescription("english"));
    return nullptr;
  }
}

// The default error box: SDL's message box where a display is, standard
// error and the log always.
void DefaultMessageBox(const qixString& caption, const qixString& text)
{
  LogMessage(caption + " " + text);
  std::fprintf(stderr, "QIXView2: %s\n%s\n", caption.c_str(), text.c_str());
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetNumVideoDisplays() > 0)
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

}  // namespace

qixVersion qixvProductVersion()
{
  for (const qixVersionBlockEntry* e = GetModuleVersionBlock(); e != nullptr && e->key != nullptr; ++e) {
    if (std::strcmp(e->key, "ProductVersion") != 0) continue;
    try {
      return qixVersion(qixString(e->value));
    } catch (const qixException&) {
      break;
    }
  }
  return {};
}

std::int32_t qixvTextureCacheCapacity(const qixVariant& value)
{
  if (value.IsNull()) return qixvRenderSettings::kTextureCacheSizeDefault;
  const std::int64_t n = value.GetInt64();
  // Below 64 textures one view's visible tiles no longer fit and the pool
  // would thrash; the table's range starts there.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, kMinTextureCache, qixvRenderSettings::kTextureCacheSizeMax));
}

float qixvClampUiScale(float scale) { return std::max(std::min(scale, 2.0f), 1.0f); }

// ---------------------------------------------------------------------------
// qixvAppBase

qixvAppBase::qixvAppBase() : m_textureCache(qixvRenderSettings::kTextureCacheSizeDefault)
{
  SetMedicalRegulation("RUO");
  try {
    EnableImageFormat("dcm");
  } catch (const qixException&) {
    // A build without the DICOM reader has no row to enable.
  }
}

qixvAppBase::~qixvAppBase()
{
  FlushRetired();
  while (!m_windows.empty()) {
    DeleteSlot(m_windows.back());
    m_windows.pop_back();
  }
}

void qixvAppBase::DeleteSlot(WindowSlot& slot)
{
  if (slot.view) slot.view->Detach();
  slot.window.reset();
  slot.view.reset();
}

void qixvAppBase::RetireWindow(std::vector<WindowSlot>::iterator it)
{
  WindowSlot slot = std::move(*it);
  m_windows.erase(it);
  if (slot.view) slot.view->Detach();
  m_retired.push_back(std::move(slot));
}

void qixvAppBase::FlushRetired()
{
  std::vector<WindowSlot> retired = std::move(m_retired);
  m_retired.clear();
  for (WindowSlot& slot : retired) DeleteSlot(slot);
}

void qixvAppBase::DeleteAllWindows()
{
  while (!m_windows.empty()) {
    WindowSlot slot = std::move(m_windows.front());
    m_windows.erase(m_windows.begin());
    if (slot.window.get() == m_currentWindow) m_currentWindow = nullptr;
    DeleteSlot(slot);
  }
  m_currentDocument = nullptr;
}

std::vector<qixvAppBase::WindowSlot>::iterator qixvAppBase::FindSlot(const qixvWindow* window)
{
  return std::find_if(m_windows.begin(), m_windows.end(),
                      [window](const WindowSlot& s) { return s.window.get() == window; });
}

std::vector<qixvWindow*> qixvAppBase::GetWindows()
{
  std::vector<qixvWindow*> out;
  out.reserve(m_windows.size());
  for (const WindowSlot& s : m_windows) out.push_back(s.window.get());
  return out;
}

qixvWin32Window* qixvAppBase::GetWindowAt(std::size_t index) const
{
  return index < m_windows.size() ? m_windows[index].window.get() : nullptr;
}

qixvAppView* qixvAppBase::GetViewOf(const qixvWindow* window) const
{
  for (const WindowSlot& s : m_windows)
    if (s.window.get() == window) return s.view.get();
  return nullptr;
}

void qixvAppBase::AddDocumentEventListener(qixvDocumentEventListener* listener) { m_listeners.push_back(listener); }

void qixvAppBase::RemoveDocumentEventListener(qixvDocumentEventListener* listener) { std::erase(m_listeners, listener); }

void qixvAppBase::NotifyListeners(int kind, qixvDocument* document)
{
  // A listener may remove itself while it is told.
  const std::vector<qixvDocumentEventListener*> listeners = m_listeners;
  for (qixvDocumentEventListener* l : listeners)
    if (std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end()) l->OnAppEvent({kind, document});
}

void qixvAppBase::SetCurrentDocument(qixvDocument* document)
{
  if (document != m_currentDocument) {
    if (m_currentDocument != nullptr) NotifyListeners(qixvAppEvent::kDocumentDeactivated, m_currentDocument);
    if (document != nullptr) NotifyListeners(qixvAppEvent::kDocumentActivated, document);
  }
  m_currentDocument = document;
}

void qixvAppBase::OnDocumentOpened(qixvDocument* document) { NotifyListeners(qixvAppEvent::kDocumentOpened, document); }

void qixvAppBase::OnDocumentClosed(qixvDocument* document)
{
  if (document != nullptr && document == m_currentDocument) m_currentDocument = nullptr;
  if (document != nullptr) NotifyListeners(qixvAppEvent::kDocumentClosed, document);
}

void qixvAppBase::ForgetWindow(qixvWindow* window)
{
  SetCurrentDocument(nullptr);
  if (window == m_currentWindow) {
    m_currentWindow = nullptr;
    m_currentDocument = nullptr;
  }
  if (qixvAppView* view = GetViewOf(window))
    if (qixvDocument* document = view->GetActiveDocument()) NotifyListeners(qixvAppEvent::kDocumentClosed, document);
}

// ---------------------------------------------------------------------------
// qixvWin32App

qixvWin32App::qixvWin32App(win::WindowSystem& system) : m_system(system), m_layouts(m_settings, system)
{
  m_services.language = MakeLanguageManager();
  m_services.settings = &m_settings;
  m_services.signInStore.SetSettings(&m_settings);
  // The certificate policy is read once: every connection made from now on
  // copies it.
  const bool allowInvalid = m_settings.GetSetting(kSettingAllowInvalidCertificates).GetBool();
  m_services.connections = std::make_unique<qixServeConnectionManager>(
      &m_services.signInStore, qixInternetConnectionSettings(allowInvalid, m_settings.GetSetting(kSettingCertificateFilter).GetString(), 0));
  m_services.commandRunner.SetConnectionManager(m_services.connections.get());
  if (allowInvalid)
    LogMessage("Warning: invalid server certificates are accepted (\"advanced\", \"allowinvalidcert\")");
  if (m_services.language) m_services.uiSystem = std::make_unique<ShellSystemInterface>(*m_services.language, m_services.connections.get());
  // Every render interface made from now on (one per view and per
  // off-screen export) draws "thumbnail://" sources through a loader of
  // its own.
  qixvRocketRenderInterface::SetThumbnailFactory(qixvThumbnailLoader::Factory());
}

qixvWin32App::~qixvWin32App()
{
  m_inputDevices.clear();
  FlushRetired();
  // The windows and their devices go before the root.
  while (!m_windows.empty()) {
    DeleteSlot(m_windows.back());
    m_windows.pop_back();
  }
  StopUiScripts();
  m_root.reset();
  qixvRocketRenderInterface::SetThumbnailFactory({});
}

void qixvWin32App::StopUiScripts()
{
  if (!m_services.uiStarted) return;
  ShutdownUiScripts();
  m_services.uiStarted = false;
}

float qixvWin32App::GetScreenPixelsPerInch()
{
  const float dpi = m_system.GetLogicalDpi();
  if (dpi > 0) return dpi;
  const std::vector<win::Display> displays = m_system.GetDisplays();
  return displays.empty() ? 0.0f : displays.front().dpi;
}

float qixvWin32App::GetDpiScale() { return UiScaleOfScreen(GetScreenPixelsPerInch()); }

void qixvWin32App::RemoveWindow(qixvWindow* window, bool)
{
  ForgetWindow(window);
  const auto it = FindSlot(window);
  if (it != m_windows.end()) RetireWindow(it);
}

// ---------------------------------------------------------------------------
// qixvApp: construction, settings, window operations, error box, exit

qixvApp::qixvApp(win::WindowSystem& system, qixvRootFactory makeRoot, qixvAppViewFactory makeView,
                 std::unique_ptr<qixvInputDevice> navigator)
    : qixvWin32App(system),
      qixSettingsChangeListener(&m_settings, std::vector<int>{}),
      m_makeRoot(std::move(makeRoot)),
      m_makeView(std::move(makeView)),
      m_messageBox(DefaultMessageBox)
{
  m_inputDevices.push_back(navigator ? std::move(navigator) : std::make_unique<qixvSpaceNavigator>());
  std::setlocale(LC_ALL, "");
  SetStartUpDefaults(m_settings, GetScreenPixelsPerInch());
  m_textureCache.SetLimit(qixvTextureCacheCapacity(m_settings.GetSetting(qixvRenderSettings::kTextureCacheSize)));
  ListenTo(std::vector<int>{kSettingLanguage, qixvRenderSettings::kTextureCacheSize});
}

qixvApp::~qixvApp()
{
  Detach();
}

void qixvApp::OnSettingVariantChanged(int id, const qixVariant& value)
{
  try {
    if (id == kSettingLanguage) {
      if (m_services.language) m_services.language->SelectLanguage(value.GetString());
    } else if (id == qixvRenderSettings::kTextureCacheSize) {
      m_textureCache.SetLimit(qixvTextureCacheCapacity(value));
    }
  } catch (const qixException& e) {
    LogMessage(FormatString("Setting %d not applied: ", id) + e.GetDescription("english"));
  }
}

qixString qixvApp::Describe(const qixException& e) const
{
  return e.GetDescription(m_services.language ? m_services.language->GetLanguageName() : qixString("english"));
}

void qixvApp::WriteWindowCount()
{
  m_settings.SetSettingByName("display", "nowindows", qixVariant(static_cast<std::uint64_t>(m_windows.size())), 0);
}

void qixvApp::RemoveWindow(qixvWindow* window, bool keepRunning)
{
  if (FindSlot(window) == m_windows.end()) return;
  if (!m_closingAll) window->SavePlacement(0);
  qixvWin32App::RemoveWindow(window, keepRunning);
  if (m_windows.empty() && !keepRunning) {
    m_quit = true;
    return;
  }
  if (!m_closingAll) WriteWindowCount();
}

void qixvApp::CloseAllWindows()
{
  m_closingAll = true;
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    it->window->SavePlacement(0);
    m_system.PostClose(it->window->GetWindowId());
  }
}

void qixvApp::ShowAllWindows(bool)
{
  // Only the exclusive full-screen mode hides and shows every window, and it
  // needs a focus window, which no operation makes.
}

void qixvApp::OpenNewWindow() { CreateViewWindow(m_layouts.GetDefaultWindow()); }

void qixvApp::ShowErrorBox(const qixString& text)
{
  DeleteAllWindows();
  if (m_messageBox) m_messageBox(kErrorCaption, text);
}

void qixvApp::Exit()
{
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) it->window->SavePlacement(0);
  DeleteAllWindows();
  // The views destroyed their contexts with their windows.
  StopUiScripts();
}
