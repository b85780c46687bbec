#include "shellex/qixShellExApp.h"

#include "platform/com/ComModule.h"
#include "shellex/qixExtractor.h"

const qixMessageMap* qixShellExApp::GetThisMessageMap()
{
  static const qixMessageMap map{CWinApp::GetThisMessageMap(), 0};
  return &map;
}

const qixMessageMap* qixShellExApp::GetMessageMap() const
{
  return GetThisMessageMap();
}

BOOL qixShellExApp::InitInstance()
{
  platform::com::NoteModuleEvent("InitInstance");
  if (platform::com::Module* module = platform::com::CurrentModule())
    module->Init(qixShellExObjectMap(), AfxGetModuleState()->m_hCurrentInstanceHandle, &LIBID_QIXSHELLEXLib);
  return CWinApp::InitInstance();
}

int qixShellExApp::ExitInstance()
{
  platform::com::NoteModuleEvent("ExitInstance");
  if (platform::com::Module* module = platform::com::CurrentModule())
    module->Term();
  return CWinApp::ExitInstance();
}
