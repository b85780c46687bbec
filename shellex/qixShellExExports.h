#pragma once
// The four functions that the extension's shared library (libqixShellEx.so)
// exports with C linkage, and their types for a host that finds them with
// dlsym. Nothing else is exported.
//
// DllGetClassObject(clsid, iid, object): the class object of CLSID_qixExtractor
//   (made on the first request and kept until unload), queried for iid;
//   CLASS_E_CLASSNOTAVAILABLE for any other class.
// DllCanUnloadNow(): S_OK when no object, class-object reference (beyond
//   the library's own) or LockServer lock is held, else S_FALSE.
// DllRegisterServer(), DllUnregisterServer(): registration and
//   unregistration (qixShellExRegistration.h); the first failure is the
//   result.
#include "platform/com/Com.h"

extern "C" {
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow();
__attribute__((visibility("default"))) HRESULT DllRegisterServer();
__attribute__((visibility("default"))) HRESULT DllUnregisterServer();
}

using qixDllGetClassObject = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using qixDllCanUnloadNow = HRESULT (*)();
using qixDllRegisterServer = HRESULT (*)();
using qixDllUnregisterServer = HRESULT (*)();

// The library's file name.
inline constexpr const char* kShellExLibraryName = "libqixShellEx.so";
