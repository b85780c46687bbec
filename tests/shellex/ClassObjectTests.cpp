// The extension's COM face inside one process: the module's class-object
// lookup, the class object, creation standalone and aggregated, the
// extractor's interface map and its reference and lock counting.
#include "tests/shellex/ShellExTestSupport.h"

#include "foundation/qixException.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComObject.h"
#include "shellex/qixExtractor.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::com::Module;

// An outer object that records what reaches it.
class OuterUnknown final : public IUnknown {
 public:
  // Answers any interface with itself and adds no reference, unlike a regular COM object. The
  // count therefore moves only through AddRef and Release, which the aggregation scenario relies
  // on.
  HRESULT QueryInterface(REFIID iid, void** object) override
  {
    ++queries;
    lastQuery = iid;
    *object = this;
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++count); }
  ULONG Release() override { return static_cast<ULONG>(--count); }

  // The count starts at 1 for the test's own reference. Release only counts and does not delete,
  // as the object lives on the stack.
  int count = 1;
  int queries = 0;
  IID lastQuery{};
};

// Gives each test a temporary registry and a module set up with the extractor's object map. The
// map is static, so Term in TearDown matters: it drops the cached class object that would
// otherwise carry over into the next test.
class ClassObject : public shellextest::TempRegistry {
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

  // The caller owns the returned reference and must release it, or the module stays locked.
  IClassFactory* Factory()
  {
    void* object = nullptr;
    EXPECT_EQ(m_module.GetClassObject(CLSID_qixExtractor, IID_IClassFactory, &object), S_OK);
    return static_cast<IClassFactory*>(object);
  }
  template <class Interface>
  Interface* Create(REFIID iid)
  {
    IClassFactory* factory = Factory();
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, iid, &object), S_OK);
    // The class object can go as soon as the instance exists, because the instance holds a lock of
    // its own.
    factory->Release();
    return static_cast<Interface*>(object);
  }
  // The library may be unloaded at a count of zero. A class object held outside the cache, a live
  // extractor and an open LockServer call each keep the count above that.
  bool CanUnload() const { return m_module.GetLockCount() == 0; }
  // Looks into the static map without adding a reference, so the pointer must not be released.
  IUnknown* Cached() const { return qixShellExObjectMap()[0].cachedClassObject; }

  Module m_module;
};

// The scenario takes the base fixture because the derived one, which exposes the helpers, is
// declared only after it. A plain function pointer is enough as the lambdas capture nothing.
struct Scenario {
  const char* name;
  void (*run)(ClassObject& test);
};

// Combines the fixture with the parameter. The downcast in Of is valid only for objects of this
// class, which holds because the test body passes itself.
class ClassObjectScenario : public ClassObject, public testing::WithParamInterface<Scenario> {
 public:
  // The scenarios reach the fixture's protected helpers through this.
  static ClassObjectScenario& Of(ClassObject& test) { return static_cast<ClassObjectScenario&>(test); }
  using ClassObject::CanUnload;
  using ClassObject::Cached;
  using ClassObject::Create;
  using ClassObject::Factory;
  using ClassObject::m_module;
};

// A non-null marker for output pointers, compared but not dereferenced. A call that fails without
// writing its output leaves it visible.
void* const kGarbage = reinterpret_cast<void*>(0x1234);

const Scenario kScenarios[] = {
    {"one-class-object-for-two-requests",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       IClassFactory* first = t.Factory();
       IClassFactory* second = t.Factory();
       // Both requests get the same cached object, so the first release still leaves one outside
       // reference and the lock stays.
       EXPECT_EQ(first, second);
       EXPECT_FALSE(t.CanUnload());
       first->Release();
       EXPECT_FALSE(t.CanUnload());
       second->Release();
       EXPECT_TRUE(t.CanUnload()) << "the cache's own reference holds no lock";
       EXPECT_NE(t.Cached(), nullptr);
     }},
    {"held-class-object-keeps-library",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       IClassFactory* factory = t.Factory();
       factory->AddRef();
       factory->AddRef();
       // Three references are held but only one lock: the first reference outside the cache takes
       // it and the last one gives it back.
       EXPECT_EQ(t.m_module.GetLockCount(), 1);
       factory->Release();
       factory->Release();
       EXPECT_FALSE(t.CanUnload());
       factory->Release();
       EXPECT_TRUE(t.CanUnload());
     }},
    {"lockserver-pairs",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       IClassFactory* factory = t.Factory();
       factory->Release();
       // The pointer is still usable after its release because the cache holds a reference until
       // Term. LockServer alone then decides whether the library may go.
       EXPECT_EQ(factory->LockServer(1), S_OK);
       EXPECT_FALSE(t.CanUnload());
       EXPECT_EQ(factory->LockServer(0), S_OK);
       EXPECT_TRUE(t.CanUnload());
     }},
    {"other-class-not-available",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       void* object = kGarbage;
       // The type library's identifier is a valid GUID that names no class in the map.
       EXPECT_EQ(t.m_module.GetClassObject(LIBID_QIXSHELLEXLib, IID_IClassFactory, &object),
                 CLASS_E_CLASSNOTAVAILABLE);
       EXPECT_EQ(object, nullptr);
       EXPECT_EQ(t.Cached(), nullptr) << "no class object is made";
       EXPECT_EQ(t.m_module.GetClassObject(CLSID_qixExtractor, IID_IClassFactory, nullptr), E_POINTER);
     }},
    {"classfactory2-refused-then-classfactory",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       void* object = kGarbage;
       // The class object is made and cached before the interface is looked up, so a refused
       // interface still fills the cache. The failed request leaves no lock behind.
       EXPECT_EQ(t.m_module.GetClassObject(CLSID_qixExtractor, IID_IClassFactory2, &object), E_NOINTERFACE);
       EXPECT_EQ(object, nullptr);
       IUnknown* cached = t.Cached();
       ASSERT_NE(cached, nullptr) << "the class object stays in the cache";
       EXPECT_TRUE(t.CanUnload());
       IClassFactory* factory = t.Factory();
       // The cast brings both sides to the same interface, so equal pointers mean the same object.
       EXPECT_EQ(static_cast<IUnknown*>(factory), cached);
       factory->Release();
     }},
    {"interface-identities",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       auto* image = t.Create<IExtractImage>(IID_IExtractImage);
       void* image2 = nullptr;
       void* unknown = nullptr;
       void* persist = nullptr;
       ASSERT_EQ(image->QueryInterface(IID_IExtractImage2, &image2), S_OK);
       ASSERT_EQ(image->QueryInterface(IID_IUnknown, &unknown), S_OK);
       ASSERT_EQ(image->QueryInterface(IID_IPersistFile, &persist), S_OK);
       // The two image interfaces share one pointer, while IUnknown is answered with the
       // persistence side. Pointers to different interfaces of one object may differ, so identity
       // has to be tested through IUnknown.
       EXPECT_EQ(image2, static_cast<void*>(image));
       EXPECT_EQ(unknown, persist);
       EXPECT_NE(unknown, static_cast<void*>(image));
       static_cast<IUnknown*>(unknown)->Release();
       static_cast<IUnknown*>(persist)->Release();
       static_cast<IUnknown*>(image2)->Release();
       // Creation and three queries made four references. Three are released above, so this last
       // one must reach zero.
       EXPECT_EQ(image->Release(), 0u);
     }},
    {"refused-interfaces",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       auto* file = t.Create<IPersistFile>(IID_IPersistFile);
       // IPersist is refused although IPersistFile derives from it: a base interface is answered
       // only if the map lists it.
       for (const IID* iid : {&IID_IPersist, &IID_IDispatch, &IID_IqixExtractor, &IID_IClassFactory}) {
         void* object = kGarbage;
         EXPECT_EQ(file->QueryInterface(*iid, &object), E_NOINTERFACE);
         EXPECT_EQ(object, nullptr);
       }
       EXPECT_EQ(file->QueryInterface(IID_IPersistFile, nullptr), E_POINTER);
       EXPECT_EQ(file->Release(), 0u) << "refusals add no reference";
     }},
    {"counts",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       auto* file = t.Create<IPersistFile>(IID_IPersistFile);
       EXPECT_EQ(t.m_module.GetLockCount(), 1) << "one lock for the live extractor";
       // References beyond the first change the object's count but not the module's, which holds
       // one lock for the object's whole life.
       EXPECT_EQ(file->AddRef(), 2u);
       EXPECT_EQ(file->Release(), 1u);
       EXPECT_FALSE(t.CanUnload());
       EXPECT_EQ(file->Release(), 0u);
       EXPECT_TRUE(t.CanUnload());
     }},
    {"aggregation-needs-iunknown",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       IClassFactory* factory = t.Factory();
       OuterUnknown outer;
       void* object = kGarbage;
       // COM allows an aggregate to be created only through IUnknown, since that pointer is the
       // outer object's sole way to the inner object's own count.
       EXPECT_EQ(factory->CreateInstance(&outer, IID_IPersistFile, &object), CLASS_E_NOAGGREGATION);
       EXPECT_EQ(object, nullptr);
       EXPECT_EQ(t.m_module.GetLockCount(), 1) << "only the held class object's lock";
       EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
       factory->Release();
     }},
    {"aggregation-forwards-to-outer",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       IClassFactory* factory = t.Factory();
       OuterUnknown outer;
       void* object = nullptr;
       ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &object), S_OK);
       factory->Release();
       auto* inner = static_cast<IUnknown*>(object);
       EXPECT_EQ(outer.count, 1) << "the inner object takes no reference to the outer one";
       // The pointer from creation is the inner object's own IUnknown, with a count apart from the
       // outer one. The interfaces obtained through it count on the outer object instead.
       EXPECT_EQ(inner->AddRef(), 2u);
       EXPECT_EQ(inner->Release(), 1u);
       void* image = nullptr;
       ASSERT_EQ(inner->QueryInterface(IID_IExtractImage, &image), S_OK);
       EXPECT_EQ(outer.count, 2) << "the interface's reference is the outer object's";
       EXPECT_EQ(inner->AddRef(), 2u) << "the aggregate's own count did not move";
       inner->Release();
       void* identity = nullptr;
       // Asked through one of its interfaces, the aggregate passes the query to the outer object,
       // so a client sees a single identity. The query count of 1 below shows that the earlier
       // query on the inner pointer did not go there.
       EXPECT_EQ(static_cast<IExtractImage*>(image)->QueryInterface(IID_IUnknown, &identity), S_OK);
       EXPECT_EQ(identity, static_cast<void*>(&outer));
       EXPECT_EQ(outer.queries, 1);
       EXPECT_TRUE(outer.lastQuery == IID_IUnknown);
       // The outer object's QueryInterface added no reference, so this one release takes the count
       // from 2 back to 1.
       static_cast<IExtractImage*>(image)->Release();
       EXPECT_EQ(outer.count, 1) << "the release went to the outer object";
       void* persist = kGarbage;
       EXPECT_EQ(inner->QueryInterface(IID_IPersist, &persist), E_NOINTERFACE);
       EXPECT_EQ(persist, nullptr);
       // The aggregate answers the persistence methods as a standalone one.
       void* file = nullptr;
       ASSERT_EQ(inner->QueryInterface(IID_IPersistFile, &file), S_OK);
       EXPECT_EQ(static_cast<IPersistFile*>(file)->IsDirty(), E_NOTIMPL);
       static_cast<IPersistFile*>(file)->Release();
       // The class object was released right after creation, so the remaining lock belongs to the
       // aggregate.
       EXPECT_EQ(t.m_module.GetLockCount(), 1);
       EXPECT_EQ(inner->Release(), 0u);
       EXPECT_TRUE(t.CanUnload());
     }},
    {"failed-creation-keeps-lock-count",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       IClassFactory* factory = t.Factory();
       const LONG before = t.m_module.GetLockCount();
       void* object = kGarbage;
       // The extractor does not offer IClassFactory, so the failure comes from the interface
       // lookup. The count must return to 1, the lock of the held class object.
       EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
       EXPECT_EQ(object, nullptr);
       EXPECT_EQ(t.m_module.GetLockCount(), before);
       factory->Release();
     }},
    {"term-drops-exactly-the-cached-reference",
     [](ClassObject& base) {
       auto& t = ClassObjectScenario::Of(base);
       IClassFactory* held = t.Factory();
       // Each request is paired with a release, so the cache keeps its single reference however
       // often the object is asked for.
       for (int i = 0; i < 3; ++i)
         t.Factory()->Release();
       shellextest::TakeModuleEvents();
       t.m_module.Term();
       EXPECT_EQ(t.Cached(), nullptr);
       // The events show the order within Term: cached reference, class hook, module end. No
       // destruction is listed, because the held reference keeps the class object alive.
       EXPECT_EQ(shellextest::TakeModuleEvents(),
                 (std::vector<std::string>{"release cached class object", "class hook 0", "module end"}));
       EXPECT_EQ(held->Release(), 0u) << "the host's reference is still good";
       EXPECT_EQ(shellextest::TakeModuleEvents(), std::vector<std::string>{"class object destroyed"});
       // TearDown calls Term once more after this scenario, so a repeated call has to do nothing.
       t.m_module.Term();
       EXPECT_TRUE(shellextest::TakeModuleEvents().empty()) << "an ended module is not ended again";
     }},
};

TEST_P(ClassObjectScenario, Behaves)
{
  GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Extractor, ClassObjectScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           // GoogleTest does not accept dashes in test names, so they become
                           // underscores.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-')
                               c = '_';
                           return name;
                         });

// A class whose construction fails, to see what creation answers.
template <int Kind>
class Failing : public platform::com::ObjectRootSingleThread, public IPersist {
 public:
  // Kind selects what is thrown, and each branch ends in a throw, so no instance is ever
  // completed.
  Failing()
  {
    if (Kind == 0)
      throw std::runtime_error("broken");
    if (Kind == 1)
      throw std::bad_alloc();
    throw qixException(2, "test allocation", false);
  }
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  static const platform::com::InterfaceEntry<Failing>* GetInterfaceMap()
  {
    // An entry pairs an interface with a conversion to it; the pair of null pointers ends the
    // list.
    static const platform::com::InterfaceEntry<Failing> map[] = {
        {&IID_IPersist, [](Failing& self) -> IUnknown* { return &self; }}, {nullptr, nullptr}};
    return map;
  }
  using platform::com::ObjectRootSingleThread::FailureFromException;
};

TEST(ClassCreation, ConstructorFailuresBecomeResultsAndKeepTheLockCount)
{
  Module module;
  void* object = kGarbage;
  EXPECT_EQ(platform::com::CreateInstance<Failing<0>>(nullptr, IID_IPersist, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(platform::com::CreateInstance<Failing<1>>(nullptr, IID_IPersist, &object), E_OUTOFMEMORY);
  OuterUnknown outer;
  // Aggregated creation has to translate a constructor's failure in the same way as standalone
  // creation.
  EXPECT_EQ(platform::com::CreateInstance<Failing<0>>(&outer, IID_IUnknown, &object), E_FAIL);
  // Whatever the failed creations did to the lock count, it must be back at zero, or the library
  // could not be unloaded.
  EXPECT_EQ(module.GetLockCount(), 0);
  // The extractor reads the library's allocation failure as lack of memory.
  auto answer = [](auto&& thrower) {
    // The exception is thrown and caught here so that the translation can be tested alone, without
    // making an extractor fail.
    try {
      thrower();
    } catch (...) {
      return qixExtractor::FailureFromException(std::current_exception());
    }
    return S_OK;
  };
  // The code decides for the library's exception: 2 becomes E_OUTOFMEMORY, while 1028 falls back
  // to E_FAIL.
  EXPECT_EQ(answer([] { throw qixException(2, "no memory", false); }), E_OUTOFMEMORY);
  EXPECT_EQ(answer([] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(answer([] { throw qixException(1028, "other", false); }), E_FAIL);
  // Even a thrown int, which derives from no exception class, must become a result, since a C++
  // exception must not cross a COM call.
  EXPECT_EQ(answer([] { throw 42; }), E_FAIL);
}

}  // namespace
