#pragma once
// A thin application base for a library that the host loads: the object
// registers itself as the library's current application when it is
// constructed, and the library's load and unload hooks
// (qixLibraryAttach, qixLibraryDetach) call its InitInstance and
// ExitInstance. Only the thread that loads and unloads the library touches
// it.
#include "platform/com/Com.h"

#include <cstddef>
#include <string>

class CWinApp;

// A message map: no handlers of its own beyond entryCount, then its base's.
struct qixMessageMap {
  const qixMessageMap* base;
  std::size_t entryCount;
};

// What the library knows about itself.
struct AFX_MODULE_STATE {
  CWinApp* m_pCurrentWinApp = nullptr;
  // The base address at which the library is loaded; set by qixLibraryAttach.
  void* m_hCurrentInstanceHandle = nullptr;
};

AFX_MODULE_STATE* AfxGetModuleState();

class CWinApp {
 public:
  // Makes this object the library's current application. appName may be
  // null (no name fixed at construction).
  explicit CWinApp(const char* appName = nullptr);
  // Stops being the current application.
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual const qixMessageMap* GetMessageMap() const;
  // The base start: TRUE.
  virtual BOOL InitInstance();
  // The base exit code: 0.
  virtual int ExitInstance();

  static const qixMessageMap* GetThisMessageMap();
  const char* GetAppName() const { return m_appName; }
  // The run-time class that the object reports: the base's for every class
  // of ours, none of which declares its own.
  const char* GetRuntimeClassName() const { return "CWinApp"; }

 private:
  const char* m_appName;
};

// The library's load hook: records the instance handle and calls
// InitInstance of the current application once; false when it refuses.
bool qixLibraryAttach(void* instanceHandle);
// The unload hook: ExitInstance of the current application.
void qixLibraryDetach();

// The base address of the code that holds this function, and the full
// path of its file (empty when the system cannot tell).
void* qixModuleBaseAddress();
std::string qixModuleFilePath();
