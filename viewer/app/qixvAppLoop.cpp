// The application's start-up, its handling of window events and the main
// loop's passes.
#include "viewer/app/qixvApp.h"

#include "files/qixInternetRequest.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixMedicalRegulation.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvSettingsBatch.h"
#include "viewer/render/qixvGLRoot.h"

#include <algorithm>

namespace win = platform::window;

namespace {

constexpr int kSettingEnableIntelWorkaround = 43;
constexpr int kSettingLanguage = 88;
constexpr int kSettingUiScale = 77;

}  // namespace

// ---------------------------------------------------------------------------
// Start-up

bool qixvApp::Init(const qixString& commandLine)
{
  // The start-up reads and writes a few hundred settings (defaults, every
  // window's place and state): one transaction for all of them.
  const qixvSettingsBatch settings;
  try {
    InitSteps(commandLine);
    return !m_windows.empty();
  } catch (const qixException& e) {
    ShowErrorBox(Describe(e));
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox("An unexpected error occurred in qixvApp::Init");
  }
  return false;
}

void qixvApp::InitSteps(const qixString& commandLine)
{
  // 1 to 3: texts and language.
  const qixString language = m_settings.GetSetting(kSettingLanguage).GetString();
  if (qixLanguageManager* terms = m_services.language.get()) {
    terms->SetKeySuffix(GetMedicalRegulation());
    terms->SetTerm("AppName", "QIX.view");
    terms->SetTerm("AppNameFull", "QIX.view 2");
    terms->SetTerm("AppVersion", qixvProductVersion().Format("%d.%d.%d"));
    terms->SelectLanguage(language);
  }
  SetAcceptLanguages("english", language);

  // 4: UI scale and the UI library (fonts, controls, translation).
  m_uiScale = qixvClampUiScale(m_settings.GetSetting(kSettingUiScale).GetFloat());
  if (m_services.uiSystem && !m_services.uiStarted)
    m_services.uiStarted = SetUiScripts(m_services.uiSystem.get(), m_uiScale);

  // 5, 6: the command line and the graphics root with at least one output.
  m_commandLine = commandLine;
  std::unique_ptr<qixvD3DRoot> root = m_makeRoot ? m_makeRoot() : nullptr;
  if (!root || root->GetOutputCount() < 1) throw qixViewException(2051, "No available adapters");
  m_root = std::move(root);

  // 7 to 9.
  if (static_cast<bool>(m_settings.GetSetting(kSettingEnableIntelWorkaround))) EnableIntelHd520Workaround();
  m_layouts.Refresh();
  m_settings.SetSettingByName("version", "regulation", qixVariant(GetMedicalRegulation()), 0);

  // 10: the windows.
  qixString report;
  if (!RunWindowPasses(report)) {
    ShowErrorBox(report);
    return;
  }

  // 11: the command line, or the browser, both in the first window: it
  // goes in front of the others once they are shown.
  m_raiseFirstWindow = m_windows.size() > 1;
  if (commandLine.empty()) {
    m_windows.front().view->ShowBrowser();
  } else {
    QueueCommandLine(commandLine);
  }

  // 12: the input devices.
  const win::WindowId first = m_windows.front().window->GetWindowId();
  for (auto& device : m_inputDevices) device->Open(first);
}

void qixvApp::QueueCommandLine(const qixString& text)
{
  // Parsed once: what it opens decides on the browser, and the same
  // commands are queued.
  const std::vector<qixvCommand> commands = ParseCommandLine(text, qixvOpenWay::CommandLine);
  const bool opens = std::any_of(commands.begin(), commands.end(), [](const qixvCommand& command) {
    return command.word == "open" || command.word == "script";
  });
  // A start that opens nothing and runs no script shows the browser.
  if (!opens && !m_windows.empty()) m_windows.front().view->ShowBrowser();
  m_services.commandRunner.Queue(commands);
}

// ---------------------------------------------------------------------------
// Events

qixvNavigatorTarget* qixvApp::CurrentNavigator()
{
  if (m_windows.empty() || m_currentWindow == nullptr) return nullptr;
  qixvAppView* view = GetViewOf(m_currentWindow);
  return view != nullptr ? view->GetNavigator() : nullptr;
}

bool qixvApp::HandleEvent(const win::Event& e)
{
  try {
    bool handled = false;
    if (e.type == win::EventType::DisplaysChanged) {
      m_layouts.Refresh();
      for (WindowSlot& slot : m_windows) slot.view->RefreshScreensPage();
      if (m_layouts.GetSwitchesOnScreenChange()) RelayoutWindows(false);
      handled = true;
    }
    qixvNavigatorTarget* navigator = CurrentNavigator();
    if (!handled && !m_inputDevices.empty()) handled = m_inputDevices.front()->HandleMessage(e, navigator);
    if (handled) return true;

    // Events of no window in particular go to every window.
    std::vector<qixvWin32Window*> targets;
    for (WindowSlot& slot : m_windows)
      if (e.window == 0 || slot.window->GetWindowId() == e.window) targets.push_back(slot.window.get());
    bool answered = false;
    for (qixvWin32Window* window : targets) {
      if (FindSlot(window) == m_windows.end()) continue;  // removed by an earlier target
      if (e.type == win::EventType::Activate && e.window != 0 && window != m_currentWindow) {
        m_currentWindow = window;
        qixvAppView* view = GetViewOf(window);
        SetCurrentDocument(view != nullptr ? view->GetActiveDocument() : nullptr);
      }
      answered = window->WindowProc(e) || answered;
    }
    return answered;
  } catch (const qixException& error) {
    ShowErrorBox(Describe(error));
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  } catch (...) {
    ShowErrorBox("An unexpected error occurred in qixvApp::WndProc");
  }
  return true;
}

bool qixvApp::PumpEvents()
{
  bool any = false;
  qixvNavigatorTarget* navigator = CurrentNavigator();
  // The 3D mouse takes the first look.
  for (auto& device : m_inputDevices) any = device->Poll(navigator) || any;
  win::Event e;
  while (!ShouldQuit() && m_system.PollEvent(e)) {
    any = true;
    if (e.type == win::EventType::Quit) {
      CloseAllWindows();
      continue;
    }
    HandleEvent(e);
    FlushRetired();
  }
  return any;
}

void qixvApp::OnHandOver(const std::string& message)
{
  LogMessage("Another start handed over '" + MaskCommandLine(message) + "'");
  if (!m_windows.empty()) {
    qixvWin32Window& window = *m_windows.front().window;
    if (m_system.GetState(window.GetWindowId()).minimized) m_system.Restore(window.GetWindowId());
    m_system.Raise(window.GetWindowId());
  }
  if (message.empty()) {
    try {
      CreateViewWindow(m_layouts.GetDefaultWindow());
    } catch (const qixException& e) {
      LogMessage("No window for the other start: " + Describe(e));
    } catch (const std::exception& e) {
      LogMessage(qixString("No window for the other start: ") + e.what());
    }
    return;
  }
  m_services.commandRunner.Queue(ParseCommandLine(message, qixvOpenWay::HandOver));
}

// ---------------------------------------------------------------------------
// Passes

void qixvApp::ReportPassError(const qixString& text)
{
  LogMessage("Idle pass: " + text);
  if (!m_windows.empty()) m_windows.front().view->ShowMessage("error", text);
}

bool qixvApp::IdlePass()
{
  if (m_windows.empty()) return false;
  bool busy = false;
  try {
    if (qixvCommandView* target = m_windows.front().view->GetCommandTarget())
      m_services.commandRunner.Step(*target);
  } catch (const qixException& e) {
    ReportPassError(Describe(e));
  } catch (const std::exception& e) {
    ReportPassError(e.what());
  }
  busy = !m_services.commandRunner.IsEmpty();
  // A script's wait for time asks for no frames: the loop sleeps until it
  // is due (a wait for frames counts busy passes, each of which draws one).
  if (const std::optional<std::int64_t> left = m_services.commandRunner.GetTimeWaitLeftMs(); busy && left) {
    busy = false;
    RequestPassAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(*left));
  }
  for (WindowSlot& slot : m_windows)
    if (slot.view->ExitRequested()) {
      CloseAllWindows();
      return true;
    }
  // A window layout asked for (RequestRelayout) is applied between the
  // command step and the frames: the windows are placed, made or closed as
  // the current layout says.
  if (m_relayoutRequested) {
    m_relayoutRequested = false;
    busy = true;
    try {
      RelayoutWindows(true);
    } catch (const qixException& e) {
      ReportPassError(Describe(e));
    } catch (const std::exception& e) {
      ReportPassError(e.what());
    }
  }
  bool shown = false;
  for (WindowSlot& slot : m_windows) {
    if (!m_quietPass || slot.window->IsHiddenByApp() || slot.view->IsBusy()) slot.view->Render();
    slot.window->CloseSplash();
    if (slot.window->IsHiddenByApp()) {
      m_system.Show(slot.window->GetWindowId());
      slot.window->SetHiddenByApp(false);
      shown = true;
    }
    busy = slot.view->IsBusy() || busy;
  }
  if (shown && m_raiseFirstWindow) {
    m_raiseFirstWindow = false;
    m_system.Raise(m_windows.front().window->GetWindowId());
  }
  FlushRetired();
  return busy;
}

int qixvApp::RunMainLoop()
{
  LogMessage("Entering main message loop...");
  while (!ShouldQuit()) {
    bool changed = PumpEvents();
    if (ShouldQuit()) break;
    if (m_passHook && m_passHook()) changed = true;
    m_quietPass = !changed && !m_lastPassBusy;
    const bool busy = IdlePass();
    m_quietPass = false;
    m_lastPassBusy = busy;
    changed = busy || changed;
    // Where presenting does not wait for the display (a hidden window, some
    // compositors, a virtual display) an unchanged pass would repeat at
    // once; sleeping until something happens keeps an idle viewer off the
    // processor.
    if (!changed && !ShouldQuit()) m_system.WaitEvent(IdleWaitMs());
  }
  return m_quit ? 0 : 1;
}

void qixvApp::RequestPassAt(std::chrono::steady_clock::time_point when)
{
  if (!m_passDue || when < *m_passDue) m_passDue = when;
}

int qixvApp::IdleWaitMs()
{
  int wait = kIdleLimitMs;
  for (auto& device : m_inputDevices)
    if (device->NeedsPolling()) wait = std::min(wait, kIdleWaitMs);
  for (WindowSlot& slot : m_windows)
    if (const int poll = slot.view->GetPollMs(); poll >= 0) wait = std::min(wait, poll);
  if (m_passDue) {
    const auto now = std::chrono::steady_clock::now();
    if (*m_passDue <= now) {
      m_passDue.reset();
      return 0;
    }
    // Rounded up, so that the pass does not come a little early and sleep
    // again for nothing.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_passDue - now).count();
    wait = static_cast<int>(std::min<std::int64_t>(wait, left));
  }
  return wait;
}
