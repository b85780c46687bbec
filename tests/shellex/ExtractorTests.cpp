// The extractor object: its tables as a host calls them, the persistence
// methods it does not offer, what construction does to the registry and to
// the format registry, and concurrent construction.
#include "tests/shellex/ShellExTestSupport.h"

#include "image/qixImageFormatRegistry.h"
#include "platform/com/ComObject.h"
#include "platform/registry/Registry.h"
#include "shellex/qixExtractor.h"
#include "shellex/qixThumbnailFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace reg = platform::registry;

namespace {

using platform::com::Module;

// The first interface's table as a C host sees it: the object is the
// first argument of every slot.
struct PersistFileTable {
  HRESULT (*QueryInterface)(void*, const IID*, void**);
  ULONG (*AddRef)(void*);
  ULONG (*Release)(void*);
  HRESULT (*GetClassID)(void*, CLSID*);
  HRESULT (*IsDirty)(void*);
  HRESULT (*Load)(void*, LPCOLESTR, DWORD);
  HRESULT (*Save)(void*, LPCOLESTR, BOOL);
  HRESULT (*SaveCompleted)(void*, LPCOLESTR);
  HRESULT (*GetCurFile)(void*, LPOLESTR*);
};

struct ExtractImage2Table {
  HRESULT (*QueryInterface)(void*, const IID*, void**);
  ULONG (*AddRef)(void*);
  ULONG (*Release)(void*);
  HRESULT (*GetLocation)(void*, LPWSTR, DWORD, DWORD*, const SIZE*, DWORD, DWORD*);
  HRESULT (*Extract)(void*, HBITMAP*);
  HRESULT (*GetDateStamp)(void*, FILETIME*);
};

template <class Table>
const Table& TableOf(void* object)
{
  return **static_cast<Table**>(object);
}

class Extractor : public shellextest::TempRegistry {
 protected:
  void SetUp() override
  {
    TempRegistry::SetUp();
    m_module.Init(qixShellExObjectMap(), nullptr, &LIBID_QIXSHELLEXLib);
  }
  void TearDown() override
  {
    m_module.Term();
    TempRegistry::TearDown();
  }
  void* Create(REFIID iid, IUnknown* outer = nullptr)
  {
    void* factory = nullptr;
    EXPECT_EQ(m_module.GetClassObject(CLSID_qixExtractor, IID_IClassFactory, &factory), S_OK);
    void* object = nullptr;
    EXPECT_EQ(static_cast<IClassFactory*>(factory)->CreateInstance(outer, iid, &object), S_OK);
    static_cast<IClassFactory*>(factory)->Release();
    return object;
  }

  Module m_module;
};

// Called through the raw tables, as a host written in C would, the slots
// land on the methods in the published order.
TEST_F(Extractor, TablesAnswerSlotBySlotInPublishedOrder)
{
  void* file = Create(IID_IPersistFile);
  const auto& persist = TableOf<PersistFileTable>(file);
  EXPECT_EQ(persist.AddRef(file), 2u);
  EXPECT_EQ(persist.Release(file), 1u);
  void* image = nullptr;
  ASSERT_EQ(persist.QueryInterface(file, &IID_IExtractImage2, &image), S_OK);
  EXPECT_EQ(persist.IsDirty(file), E_NOTIMPL);
  const auto& extract = TableOf<ExtractImage2Table>(image);
  void* back = nullptr;
  ASSERT_EQ(extract.QueryInterface(image, &IID_IPersistFile, &back), S_OK);
  EXPECT_EQ(back, file);
  EXPECT_EQ(extract.Release(image), 2u);
  EXPECT_EQ(extract.Release(image), 1u);
  EXPECT_EQ(persist.Release(file), 0u);
  EXPECT_EQ(m_module.GetLockCount(), 0);
}

// The five persistence methods that a thumbnail handler does not offer
// answer E_NOTIMPL, touch none of their arguments and show nothing; each
// call notes its method in the log.
TEST_F(Extractor, UnofferedPersistenceMethodsLeaveArgumentsAlone)
{
  auto* file = static_cast<IPersistFile*>(Create(IID_IPersistFile));
  CLSID classId;
  std::memset(&classId, 0xA5, sizeof classId);
  const CLSID before = classId;
  OLECHAR sentinel[] = u"untouched";
  LPOLESTR current = sentinel;
  struct Case {
    const char* method;
    std::function<HRESULT()> call;
  };
  const Case cases[] = {
      {"GetClassID", [&] { return file->GetClassID(&classId); }},
      {"GetClassID", [&] { return file->GetClassID(nullptr); }},
      {"IsDirty", [&] { return file->IsDirty(); }},
      {"Save", [&] { return file->Save(u"/tmp/never-written.svs", 1); }},
      {"Save", [&] { return file->Save(nullptr, 0); }},
      {"SaveCompleted", [&] { return file->SaveCompleted(u"/tmp/x.svs"); }},
      {"SaveCompleted", [&] { return file->SaveCompleted(nullptr); }},
      {"GetCurFile", [&] { return file->GetCurFile(&current); }},
      {"GetCurFile", [&] { return file->GetCurFile(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(c.call(), E_NOTIMPL);
    EXPECT_NE(shellextest::ReadProcessLog().find(std::string("qixExtractor::") + c.method), std::string::npos);
  }
  EXPECT_EQ(std::memcmp(&classId, &before, sizeof classId), 0);
  EXPECT_EQ(current, sentinel);
  EXPECT_FALSE(std::filesystem::exists("/tmp/never-written.svs"));
  EXPECT_EQ(file->Release(), 0u);
}

TEST_F(Extractor, CreatingAndReleasingWritesNoRegistry)
{
  for (REFIID iid : {IID_IPersistFile, IID_IExtractImage, IID_IUnknown}) {
    auto* object = static_cast<IUnknown*>(Create(iid));
    EXPECT_EQ(object->Release(), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(m_folder / "registry") && !std::filesystem::is_empty(m_folder / "registry"))
      << "a registry store was written";
}

// The three formats that the library registers disabled are enabled by the
// first extractor, and nothing else changes. Formats whose readers are not
// part of this build have no record and are passed over.
TEST_F(Extractor, FirstExtractorEnablesTheThumbnailFormats)
{
  struct Probe {
    const char* name;
    std::vector<const char*> alsoFound;
  };
  const Probe probes[] = {{"dcm", {"DCM"}}, {"tarvis", {"TARVIS"}}, {"ome.tiff", {"OME.TIF", "ome.btf"}}};
  const auto& formats = qixImageFormatRegistry::Instance().GetFormats();
  auto present = [](const char* extension) {
    return FindImageFormat(extension, -1, 0, qixString(), true) != nullptr;
  };
  ASSERT_TRUE(present("tarvis")) << "the image sets' reader is always built";
  const bool fresh = !ThumbnailFormatsAdjusted();
  std::vector<std::int32_t> flagsBefore;
  for (const auto& format : formats)
    flagsBefore.push_back(format->GetFlags());
  if (fresh) {
    for (const Probe& probe : probes)
      EXPECT_EQ(FindImageFormatByExtension(probe.name, true), nullptr) << probe.name;
  }

  static_cast<IUnknown*>(Create(IID_IUnknown))->Release();
  const auto afterFirst = [&] {
    std::vector<std::int32_t> flags;
    for (const auto& format : formats)
      flags.push_back(format->GetFlags());
    return flags;
  }();
  for (const Probe& probe : probes) {
    if (!present(probe.name)) {
      std::cout << "[ NOTE ] the format of " << probe.name << " is not in this build\n";
      continue;
    }
    EXPECT_NE(FindImageFormatByExtension(probe.name, true), nullptr) << probe.name;
    for (const char* other : probe.alsoFound)
      EXPECT_NE(FindImageFormatByExtension(other, true), nullptr) << other;
  }
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const bool adjusted = formats[i]->HasExtension("dcm") || formats[i]->HasExtension("tarvis") ||
                          formats[i]->HasExtension("ome.tiff");
    const std::int32_t expected = adjusted ? flagsBefore[i] & ~ImageFormatDisabled : flagsBefore[i];
    EXPECT_EQ(afterFirst[i], expected) << formats[i]->GetDescription();
  }

  static_cast<IUnknown*>(Create(IID_IUnknown))->Release();
  for (std::size_t i = 0; i < formats.size(); ++i)
    EXPECT_EQ(formats[i]->GetFlags(), afterFirst[i]) << "a second extractor changed " << formats[i]->GetDescription();
}

// Extractors made on several threads at once while others look formats up
// (run under ThreadSanitizer with the tsan preset).
TEST_F(Extractor, ConcurrentConstructionAndLookups)
{
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 10; ++i) {
        void* object = nullptr;
        ASSERT_EQ(platform::com::CreateInstance<qixExtractor>(nullptr, IID_IPersistFile, &object), S_OK);
        static_cast<IPersistFile*>(object)->Release();
      }
    });
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i)
        FindImageFormatByExtension("tarvis", true);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_NE(FindImageFormatByExtension("tarvis", true), nullptr);
  EXPECT_EQ(m_module.GetLockCount(), 0);
}

}  // namespace
