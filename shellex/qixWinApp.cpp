/*
 * Keeps one state record with the current application and the load address, through which the load
 * and unload hooks reach the application. An application must be constructed before
 * qixLibraryAttach, which otherwise succeeds without starting anything.
 */
#include "shellex/qixWinApp.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

AFX_MODULE_STATE* AfxGetModuleState()
{
  static AFX_MODULE_STATE state;
  return &state;
}

CWinApp::CWinApp(const char* appName) : m_appName(appName)
{
  AfxGetModuleState()->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp()
{
  platform::com::NoteModuleEvent("application destroyed");
  // An application constructed later may have taken the place and must keep it.
  if (AfxGetModuleState()->m_pCurrentWinApp == this)
    AfxGetModuleState()->m_pCurrentWinApp = nullptr;
}

const qixMessageMap* CWinApp::GetThisMessageMap()
{
  static const qixMessageMap map{nullptr, 0};
  return &map;
}

const qixMessageMap* CWinApp::GetMessageMap() const
{
  return GetThisMessageMap();
}

BOOL CWinApp::InitInstance()
{
  return 1;
}

int CWinApp::ExitInstance()
{
  return 0;
}

bool qixLibraryAttach(void* instanceHandle)
{
  AFX_MODULE_STATE* state = AfxGetModuleState();
  state->m_hCurrentInstanceHandle = instanceHandle;
  if (state->m_pCurrentWinApp == nullptr)
    return true;
  if (state->m_pCurrentWinApp->InitInstance() != 0)
    return true;
  // ExitInstance also follows a refused start, so an override must cope with a half-finished
  // InitInstance.
  state->m_pCurrentWinApp->ExitInstance();
  return false;
}

void qixLibraryDetach()
{
  if (CWinApp* app = AfxGetModuleState()->m_pCurrentWinApp)
    app->ExitInstance();
}

void* qixModuleBaseAddress()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&qixModuleBaseAddress), &info) == 0)
    return nullptr;
  return info.dli_fbase;
}

std::string qixModuleFilePath()
{
  Dl_info info{};
  // Looking up this function's own address yields the file that contains it, which for a loaded
  // library is not the host program.
  if (dladdr(reinterpret_cast<void*>(&qixModuleFilePath), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0')
    return std::string();
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
  if (error)
    return std::string();
  return path.lexically_normal().string();
}
