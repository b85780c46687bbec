// The shared library's own objects and its exports. Static objects of this
// file are built in order when the library is loaded - the application
// object, the component module, then the load hook, which starts the
// application - and destroyed in reverse order when it is unloaded: the
// unload hook ends the application (and with it the module) before the
// module object and the application object go.
#include "platform/com/ComModule.h"
#include "shellex/qixShellExApp.h"
#include "shellex/qixShellExExports.h"
#include "shellex/qixShellExRegistration.h"

#include <new>
#include <type_traits>

namespace {

qixShellExApp g_application;
platform::com::Module g_module;

class LibraryEntry final {
 public:
  LibraryEntry() { qixLibraryAttach(qixModuleBaseAddress()); }
  ~LibraryEntry() { qixLibraryDetach(); }
};
LibraryEntry g_entry;

// No exception may reach the host.
template <class Call>
HRESULT Guarded(Call call)
{
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
  return Guarded([&] { return g_module.GetClassObject(clsid, iid, object); });
}

HRESULT DllCanUnloadNow()
{
  return g_module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer()
{
  return Guarded([] { return RegisterShellExServer(g_module); });
}

HRESULT DllUnregisterServer()
{
  return Guarded([] { return UnregisterShellExServer(g_module); });
}

}  // extern "C"

// The exports' types must match what hosts look up.
static_assert(std::is_same_v<decltype(&DllGetClassObject), qixDllGetClassObject>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), qixDllCanUnloadNow>);
