#pragma once
// The extension's application object: one static qixShellExApp in the
// shared library. Loading the library starts the component module with the
// extension's object map (InitInstance); unloading it ends the module,
// giving up the cached class object (ExitInstance). It keeps no state and
// handles no message of its own.
#include "shellex/qixWinApp.h"

// The application base of the extension.
class CExtractImageApp : public CWinApp {
 public:
  CExtractImageApp() : CWinApp(nullptr) {}
  ~CExtractImageApp() override {}
  int ExitInstance() override { return CWinApp::ExitInstance(); }
};

class qixShellExApp : public CExtractImageApp {
 public:
  qixShellExApp() = default;
  ~qixShellExApp() override {}
  // Empty, based on CWinApp's.
  const qixMessageMap* GetMessageMap() const override;
  static const qixMessageMap* GetThisMessageMap();
  // Starts the current module (platform::com::CurrentModule) with
  // qixShellExObjectMap, the instance handle and the type library's
  // identifier; then CWinApp's result.
  BOOL InitInstance() override;
  // Ends the current module; then CWinApp's result.
  int ExitInstance() override;
};
