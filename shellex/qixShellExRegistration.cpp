#include "shellex/qixShellExRegistration.h"

#include "foundation/qixLogger.h"
#include "foundation/qixString.h"
#include "shellex/qixDesktopThumbnailer.h"
#include "shellex/qixShellExIds.h"
#include "shellex/qixWinApp.h"

#include <utility>

using platform::com::GuidToRegistryString;

namespace {

// The shell looks for a thumbnail handler under this key of an extension;
// the name is the IExtractImage interface identifier as the shell spells it.
constexpr const char* kThumbnailHandlerKey = "{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";

// The class identifier and type-library identifier are written into the
// script text below; a test checks them against qixShellExIds.h.
constexpr const char* kScript = R"(HKCR
{
	qixShellEx.Extractor.1 = s 'QIX Extractor Class'
	{
		CLSID = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
	}
	qixShellEx.Extractor = s 'QIX Extractor Class'
	{
		CLSID = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		CurVer = s 'qixShellEx.Extractor.1'
	}
	NoRemove CLSID
	{
		ForceRemove {70358EC1-7808-4942-BFF2-BF41156EDEC7} = s 'QIX Extractor Class'
		{
			ProgID = s 'qixShellEx.Extractor.1'
			VersionIndependentProgID = s 'qixShellEx.Extractor'
			ForceRemove 'Programmable'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			'TypeLib' = s '{7A2D09FE-CA90-4184-94C1-4866BCFECBF5}'
		}
	}
	NoRemove .qixi
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .qixis
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .vms
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .vmu
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .dcm
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .czi
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .scn
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .svs
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .vsi
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
	NoRemove .mrxs
	{
		shellex
		{
			{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{70358EC1-7808-4942-BFF2-BF41156EDEC7}'
		}
	}
}
)";

// The type library, a constant description: what registration writes.
constexpr const char* kTypeLibHelpString = "qixShellEx 1.0 Type Library";
constexpr const char* kTypeLibVersion = "1.0";
constexpr const char* kTypeLibLocale = "0";
constexpr const char* kTypeLibSystem = "win32";  // SYS_WIN32
constexpr const char* kTypeLibFlags = "0";
constexpr const char* kInterfaceName = "IqixExtractor";

qixClassesRootTarget g_classesRoot;

qixRegistrationContext& Context()
{
  static qixRegistrationContext context{&qixModuleFilePath, nullptr};
  return context;
}

qixRegistryTarget& Target()
{
  qixRegistryTarget* target = Context().target;
  return target != nullptr ? *target : g_classesRoot;
}

std::string DoubleQuotes(const std::string& text)
{
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'')
      out += '\'';
  }
  return out;
}

bool EqualsGuidText(const std::string& a, const std::string& b)
{
  return EqualsNoCase(qixString(a), qixString(b));
}

// The shell's handler key under an extension is ours to remove only while
// it names our class; another product's handler stays.
bool KeepForeignHandler(qixRegistryTarget& target, const std::string& path)
{
  const std::size_t slash = path.rfind('\\');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!EqualsNoCase(qixString(name), kThumbnailHandlerKey))
    return false;
  std::string named;
  if (target.GetString(path, "", named) != S_OK)
    return true;
  return !EqualsGuidText(named, GuidToRegistryString(CLSID_qixExtractor));
}

std::string TypeLibKey()
{
  return "TypeLib\\" + GuidToRegistryString(LIBID_QIXSHELLEXLib);
}

std::string TypeLibVersionKey()
{
  return TypeLibKey() + "\\" + kTypeLibVersion;
}

std::string InterfaceKey()
{
  return "Interface\\" + GuidToRegistryString(IID_IqixExtractor);
}

HRESULT SetKey(qixRegistryTarget& target, const std::string& path, const std::string& text)
{
  HRESULT result = target.CreateKey(path);
  if (SUCCEEDED(result))
    result = target.SetString(path, "", text);
  return result;
}

}  // namespace

const char* ExtractorRegistrarScript()
{
  return kScript;
}

qixScopedRegistrationContext::qixScopedRegistrationContext(qixRegistrationContext context)
    : m_previous(std::exchange(Context(), std::move(context)))
{
}

qixScopedRegistrationContext::~qixScopedRegistrationContext()
{
  Context() = std::move(m_previous);
}

HRESULT GetRegistrationModulePath(std::string& path)
{
  path = Context().modulePath ? Context().modulePath() : std::string();
  if (path.empty())
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  if (Utf8ToUtf16(path).size() >= kMaxModulePath)
    return STRSAFE_E_INSUFFICIENT_BUFFER;
  return S_OK;
}

HRESULT UpdateExtractorRegistry(BOOL registerClass)
{
  std::string path;
  HRESULT result = GetRegistrationModulePath(path);
  if (FAILED(result))
    return result;
  std::string text;
  std::string error;
  qixRegistrarScript script;
  if (!ExpandRegistrarScript(kScript, {{"MODULE", DoubleQuotes(path)}}, text, error) ||
      !ParseRegistrarScript(text, script, error)) {
    LogFormat("The registrar script cannot be read: %s", error.c_str());
    return E_UNEXPECTED;
  }
  result = registerClass != 0 ? RegisterScript(script, Target(), &KeepForeignHandler)
                              : UnregisterScript(script, Target(), &KeepForeignHandler);
  if (FAILED(result))
    LogFormat("%s of the thumbnail class failed (0x%08X)", registerClass != 0 ? "Registration" : "Unregistration",
              static_cast<unsigned>(result));
  return result;
}

HRESULT RegisterExtractorTypeLibrary()
{
  std::string path;
  HRESULT result = GetRegistrationModulePath(path);
  if (FAILED(result))
    return result;
  qixRegistryTarget& target = Target();
  const std::string version = TypeLibVersionKey();
  // No help file, so the help folder is empty.
  const std::pair<std::string, std::string> keys[] = {
      {version, kTypeLibHelpString},
      {version + "\\" + kTypeLibLocale + "\\" + kTypeLibSystem, path},
      {version + "\\FLAGS", kTypeLibFlags},
      {version + "\\HELPDIR", ""},
      {InterfaceKey(), kInterfaceName},
  };
  for (const auto& [key, text] : keys) {
    if (FAILED(result = SetKey(target, key, text)))
      return result;
  }
  return S_OK;
}

HRESULT UnregisterExtractorTypeLibrary()
{
  qixRegistryTarget& target = Target();
  HRESULT result = target.DeleteKeyTree(TypeLibVersionKey());
  if (FAILED(result))
    return result;
  if (FAILED(result = target.KeyExists(TypeLibKey())))
    return result;
  if (result == S_OK) {
    bool hasSubkeys = true;
    if (FAILED(result = target.HasSubkeys(TypeLibKey(), hasSubkeys)))
      return result;
    if (!hasSubkeys && FAILED(result = target.DeleteKey(TypeLibKey())))
      return result;
  }
  result = target.DeleteKeyTree(InterfaceKey());
  return FAILED(result) ? result : S_OK;
}

HRESULT RegisterShellExServer(platform::com::Module& module)
{
  HRESULT result = module.RegisterClasses();
  if (FAILED(result))
    return result;
  if (FAILED(result = RegisterExtractorTypeLibrary()))
    return result;
  std::string path;
  if (FAILED(result = GetRegistrationModulePath(path)))
    return result;
  return InstallDesktopThumbnailer(path);
}

HRESULT UnregisterShellExServer(platform::com::Module& module)
{
  HRESULT result = module.UnregisterClasses();
  if (FAILED(result))
    return result;
  if (FAILED(result = UnregisterExtractorTypeLibrary()))
    return result;
  return RemoveDesktopThumbnailer();
}
