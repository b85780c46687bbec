// The shared library loaded as a host loads it: its load and unload, its
// exports, and registration through them.
#include "tests/shellex/ShellExTestSupport.h"

#include "platform/registry/Registry.h"
#include "shellex/qixShellExExports.h"
#include "shellex/qixShellExIds.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using Events = std::vector<std::string>;

// A load is left to each test rather than done in SetUp, because some tests must first ask
// Resident() whether the library is already in the process. m_library is non-null exactly while
// this fixture owes a dlclose.
class Host : public shellextest::TempRegistry {
 protected:
  void TearDown() override
  {
    // Null here means that the test skipped before loading or has already called Unload. Otherwise
    // the handle is closed even after a failed assertion, and before the base fixture is torn
    // down.
    if (m_library != nullptr)
      dlclose(m_library);
    TempRegistry::TearDown();
  }
  // Tests that watch the library's start and end need it not yet loaded.
  // A library that has used thread-local objects stays mapped until the
  // thread ends, and one loaded with RTLD_NODELETE until the process ends.
  bool Resident()
  {
    // RTLD_NOLOAD never maps the library; it yields a handle if the library is already mapped.
    // That handle still adds a reference, so without the dlclose below the probe itself would keep
    // the library resident.
    void* resident = dlopen(QIX_SHELLEX_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (resident != nullptr)
      dlclose(resident);
    return resident != nullptr;
  }
  void Load(int flags = 0)
  {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so tests reach its exports
    // through this handle.
    m_library = dlopen(QIX_SHELLEX_LIBRARY, RTLD_NOW | RTLD_LOCAL | flags);
    ASSERT_NE(m_library, nullptr) << dlerror();
  }
  void Unload()
  {
    ASSERT_EQ(dlclose(m_library), 0) << dlerror();
    // Cleared so that TearDown does not close the same handle a second time.
    m_library = nullptr;
  }
  template <class Function>
  Function Export(const char* name)
  {
    // The cast checks nothing: Function must match the export's real signature. A name that is not
    // found gives null.
    return reinterpret_cast<Function>(dlsym(m_library, name));
  }
  static long CountOf(const Events& events, const char* event)
  {
    return std::count(events.begin(), events.end(), event);
  }

  void* m_library = nullptr;
};

// Compared as a whole vector, so a missing, repeated or reordered event fails.
const Events kLoadEvents = {"InitInstance", "module init", "class hook 1"};

TEST_F(Host, LoadAndUnloadWithoutARequestStartAndEndTheModuleOnce)
{
  if (Resident())
    GTEST_SKIP() << "the library is held loaded by an earlier test of this process";
  // The second round shows that the unload really ended the module: a library still mapped would
  // not run its start again, and its load events would be absent.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Load();
    EXPECT_EQ(shellextest::TakeModuleEvents(), kLoadEvents);
    Unload();
    EXPECT_EQ(shellextest::TakeModuleEvents(),
              (Events{"ExitInstance", "class hook 0", "module end", "module destroyed", "application destroyed"}))
        << "the module object goes before the application object, and ends nothing again";
  }
}

TEST_F(Host, UnloadDropsExactlyTheCachedClassObject)
{
  if (Resident())
    GTEST_SKIP() << "the library is held loaded by an earlier test of this process";
  Load();
  auto getClassObject = Export<qixDllGetClassObject>("DllGetClassObject");
  auto canUnloadNow = Export<qixDllCanUnloadNow>("DllCanUnloadNow");
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  // Drops the events of the load, so that the counts at the end cover what the requests and the
  // unload caused.
  shellextest::TakeModuleEvents();

  IClassFactory* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    void* object = nullptr;
    ASSERT_EQ(getClassObject(CLSID_qixExtractor, IID_IClassFactory, &object), S_OK);
    if (first == nullptr)
      first = static_cast<IClassFactory*>(object);
    // All three requests must hand out the same object, each with a reference of its own; that is
    // why three releases through the first pointer balance them.
    EXPECT_EQ(object, static_cast<void*>(first));
    EXPECT_EQ(canUnloadNow(), S_FALSE);
  }
  for (int i = 0; i < 3; ++i)
    first->Release();
  // The callers' references are gone, yet the class object is still alive in the cache, as its
  // destruction during the unload shows. The cache's own reference must therefore not count
  // against unloading.
  EXPECT_EQ(canUnloadNow(), S_OK);
  // Starts as a non-null value so that the null check proves the failing call cleared the output.
  // The interface id passed as the class is simply an id with no class behind it.
  void* none = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(getClassObject(IID_IPersistFile, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);

  Unload();
  const Events events = shellextest::TakeModuleEvents();
  EXPECT_EQ(CountOf(events, "release cached class object"), 1);
  EXPECT_EQ(CountOf(events, "class object destroyed"), 1);
  EXPECT_EQ(CountOf(events, "module end"), 1);
  // The order check relies on the counts above: if the destruction event were missing, find would
  // return end() and this comparison alone could still pass.
  EXPECT_LT(std::find(events.begin(), events.end(), "release cached class object"),
            std::find(events.begin(), events.end(), "class object destroyed"));
}

TEST_F(Host, ExportsOnlyTheFourEntryPoints)
{
  Load();
  // Looked up by undecorated name, so the entry points must keep C linkage; a C++ export would be
  // listed under a mangled name.
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(dlsym(m_library, name), nullptr) << name;
  // Library functions and the component layer stay inside.
  for (const char* name : {"_Z26AdjustFormatsForThumbnailsv", "_Z10OpenImageRK13qixStringBaseIcEiRK12qixObjectMapI10qixVariantE",
                           "_ZN8platform3com15NoteModuleEventEPKc", "_Z17AfxGetModuleStatev"})
    EXPECT_EQ(dlsym(m_library, name), nullptr) << name;
}

TEST_F(Host, RegistersAndUnregistersThroughItsExports)
{
  Load();
  auto registerServer = Export<qixDllRegisterServer>("DllRegisterServer");
  auto unregisterServer = Export<qixDllUnregisterServer>("DllUnregisterServer");
  ASSERT_EQ(registerServer(), S_OK);

  // The registered path is compared as exact text, so the expected one is made absolute and
  // normalized first.
  const std::string library = std::filesystem::absolute(QIX_SHELLEX_LIBRARY).lexically_normal().string();
  const std::string server = "CLSID\\" + platform::com::GuidToRegistryString(CLSID_qixExtractor) + "\\InprocServer32";
  const Events dump = shellextest::DumpClassesRoot(server);
  // Nothing stands between '|' and '=' because the library path is the key's default, unnamed
  // value.
  EXPECT_NE(std::find(dump.begin(), dump.end(), server + "|=" + library), dump.end());
  std::ifstream entry(m_dataHome / "thumbnailers" / "qixview2.thumbnailer");
  std::stringstream text;
  text << entry.rdbuf();
  // The program is expected beside the library: for /a/b/lib.so it is /a/b/qixshellex-thumbnailer.
  const std::string program = (std::filesystem::path(library).parent_path() / "qixshellex-thumbnailer").string();
  // The newlines on both sides make this match a complete line, so extra arguments or a longer
  // path would fail.
  EXPECT_NE(text.str().find("\nExec=" + program + " -s %s %i %o\n"), std::string::npos) << text.str();

  ASSERT_EQ(unregisterServer(), S_OK);
  EXPECT_TRUE(shellextest::DumpClassesRoot(server).empty());
  EXPECT_FALSE(std::filesystem::exists(m_dataHome / "thumbnailers" / "qixview2.thumbnailer"));
}

// Once something has been logged, the library's process logger (which is
// never freed) would be reported as leaked at unload; this test keeps the
// library mapped and so comes last.
TEST_F(Host, ALiveExtractorKeepsTheLibrary)
{
  Load(RTLD_NODELETE);
  auto getClassObject = Export<qixDllGetClassObject>("DllGetClassObject");
  auto canUnloadNow = Export<qixDllCanUnloadNow>("DllCanUnloadNow");
  void* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_qixExtractor, IID_IClassFactory, &factory), S_OK);
  void* extractor = nullptr;
  ASSERT_EQ(static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, IID_IExtractImage2, &extractor), S_OK);
  // Released before the next check, so that S_FALSE can be put down to the extractor alone.
  static_cast<IClassFactory*>(factory)->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  void* file = nullptr;
  ASSERT_EQ(static_cast<IExtractImage2*>(extractor)->QueryInterface(IID_IPersistFile, &file), S_OK);
  EXPECT_EQ(static_cast<IPersistFile*>(file)->IsDirty(), E_NOTIMPL);
  // Both interfaces share one count: creation makes it 1, QueryInterface 2, this release 1 and the
  // next 0, after which the library may unload again.
  EXPECT_EQ(static_cast<IPersistFile*>(file)->Release(), 1u);
  EXPECT_EQ(static_cast<IExtractImage2*>(extractor)->Release(), 0u);
  EXPECT_EQ(canUnloadNow(), S_OK);
}

}  // namespace
