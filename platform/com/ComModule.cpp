#include "platform/com/ComModule.h"

namespace platform::com {

namespace {

std::atomic<Module*> g_currentModule{nullptr};

// Slots that classes fill by declaration rather than through the object
// map. No class of ours declares itself so; the walks still go over it.
ClassEntry* g_secondTable[] = {nullptr};

template <class Visit>
void ForSecondTable(Visit visit)
{
  for (ClassEntry* entry : g_secondTable)
    if (entry != nullptr)
      visit(*entry);
}

}  // namespace

Module::Module()
{
  g_currentModule.store(this);
}

Module::~Module()
{
  Term();
  NoteModuleEvent("module destroyed");
  Module* self = this;
  g_currentModule.compare_exchange_strong(self, nullptr);
}

HRESULT Module::Init(ClassEntry* objectMap, void* instance, const GUID* typeLibId)
{
  NoteModuleEvent("module init");
  m_typeLibId = typeLibId;
  m_instance = instance;
  m_objectMap = objectMap;
  m_started = true;
  m_ended = false;
  for (ClassEntry* entry = m_objectMap; entry != nullptr && entry->clsid != nullptr; ++entry) {
    NoteModuleEvent("class hook 1");
    if (entry->objectMain != nullptr)
      entry->objectMain(true);
  }
  ForSecondTable([](ClassEntry& entry) {
    if (entry.objectMain != nullptr)
      entry.objectMain(true);
  });
  return S_OK;
}

void Module::Term()
{
  if (!m_started || m_ended)
    return;
  for (ClassEntry* entry = m_objectMap; entry != nullptr && entry->clsid != nullptr; ++entry) {
    if (entry->cachedClassObject != nullptr) {
      NoteModuleEvent("release cached class object");
      entry->cachedClassObject->Release();
    }
    entry->cachedClassObject = nullptr;
    NoteModuleEvent("class hook 0");
    if (entry->objectMain != nullptr)
      entry->objectMain(false);
  }
  ForSecondTable([](ClassEntry& entry) {
    if (entry.objectMain != nullptr)
      entry.objectMain(false);
  });
  m_ended = true;
  NoteModuleEvent("module end");
}

// The first request for a class makes its class object under the object-map
// lock and keeps it in the entry; the cache is looked at before and after
// taking the lock, so concurrent first requests make one class object.
HRESULT Module::GetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
  if (object == nullptr)
    return E_POINTER;
  *object = nullptr;
  HRESULT result = S_OK;
  for (ClassEntry* entry = m_objectMap; entry != nullptr && entry->clsid != nullptr; ++entry) {
    if (entry->getClassObject == nullptr || !(*entry->clsid == clsid))
      continue;
    if (std::atomic_ref<IUnknown*>(entry->cachedClassObject).load() == nullptr) {
      std::lock_guard<std::mutex> lock(m_objectMapLock);
      if (entry->cachedClassObject == nullptr) {
        void* made = nullptr;
        result = entry->getClassObject(reinterpret_cast<void*>(entry->createInstance), IID_IUnknown, &made);
        std::atomic_ref<IUnknown*>(entry->cachedClassObject).store(static_cast<IUnknown*>(made));
      }
    }
    IUnknown* cached = std::atomic_ref<IUnknown*>(entry->cachedClassObject).load();
    if (cached != nullptr)
      result = cached->QueryInterface(iid, object);
    break;
  }
  if (*object == nullptr && result == S_OK)
    return CLASS_E_CLASSNOTAVAILABLE;
  return result;
}

HRESULT Module::WalkRegistry(BOOL registerClass)
{
  HRESULT result = S_OK;
  auto visit = [&](ClassEntry& entry) {
    if (FAILED(result) || entry.updateRegistry == nullptr)
      return;
    // No class of ours belongs to a component category, so there is none
    // to register or unregister beside the class itself.
    result = entry.updateRegistry(registerClass);
  };
  for (ClassEntry* entry = m_objectMap; entry != nullptr && entry->clsid != nullptr; ++entry)
    visit(*entry);
  ForSecondTable(visit);
  return result;
}

HRESULT Module::RegisterClasses()
{
  return WalkRegistry(1);
}

HRESULT Module::UnregisterClasses()
{
  return WalkRegistry(0);
}

LONG Module::Lock()
{
  return ++m_lockCount;
}

LONG Module::Unlock()
{
  return --m_lockCount;
}

Module* CurrentModule()
{
  return g_currentModule.load();
}

void LockModule()
{
  if (Module* module = CurrentModule())
    module->Lock();
}

void UnlockModule()
{
  if (Module* module = CurrentModule())
    module->Unlock();
}

}  // namespace platform::com
