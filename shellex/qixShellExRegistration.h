#pragma once
// Registration of the extension: the registrar script of its class (kept as
// text inside the library), the type library, and the desktop thumbnailer
// files (qixDesktopThumbnailer.h).
//
// Everything is written below the registry layer's classes root
// (platform/registry, Root::ClassesRoot) unless a test puts another target
// in place. Not thread-safe: registration runs once, on the thread of the
// program that asks for it.
#include "platform/com/ComModule.h"
#include "shellex/qixRegistrar.h"

#include <functional>
#include <string>

// The longest module path, in UTF-16 units, that registration accepts
// (the library's path must be shorter than this).
inline constexpr std::size_t kMaxModulePath = 260;

// The registrar script, before replacement: "%MODULE%" stands for the
// library's path.
const char* ExtractorRegistrarScript();

// What registration works on. modulePath gives the library's full path,
// or "" when the system cannot tell; target is the registry.
struct qixRegistrationContext {
  std::function<std::string()> modulePath;
  qixRegistryTarget* target = nullptr;
};

// Puts a context in place for its lifetime (tests), and back afterwards.
class qixScopedRegistrationContext final {
 public:
  explicit qixScopedRegistrationContext(qixRegistrationContext context);
  ~qixScopedRegistrationContext();
  qixScopedRegistrationContext(const qixScopedRegistrationContext&) = delete;
  qixScopedRegistrationContext& operator=(const qixScopedRegistrationContext&) = delete;

 private:
  qixRegistrationContext m_previous;
};

// The library's path checked as registration needs it: the path, or
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when it is unknown and
// STRSAFE_E_INSUFFICIENT_BUFFER when it has kMaxModulePath UTF-16 units or
// more.
HRESULT GetRegistrationModulePath(std::string& path);

// The registration function of the extractor's class entry: runs the
// script for registration (TRUE) or unregistration (FALSE), with
// "%MODULE%" replaced by the library's path, each single quote doubled.
// At unregistration a thumbnail-handler key is kept when it names another
// class. Path failures leave the registry untouched.
HRESULT UpdateExtractorRegistry(BOOL registerClass);

// The type library's registration: TypeLib\{libid}\1.0 (its help string),
// 1.0\0\win32 (the library's path), 1.0\FLAGS, 1.0\HELPDIR and
// Interface\{IqixExtractor}. Unregistration removes exactly those (and
// TypeLib\{libid} when nothing else is left below it).
HRESULT RegisterExtractorTypeLibrary();
HRESULT UnregisterExtractorTypeLibrary();

// The library's registration exports: the module's classes, the type
// library, then the desktop thumbnailer files. The first failure ends
// either run and is its result.
HRESULT RegisterShellExServer(platform::com::Module& module);
HRESULT UnregisterShellExServer(platform::com::Module& module);
