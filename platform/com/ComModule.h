#pragma once
// The module of an in-process server: its table of classes (the object
// map), the class objects cached in that table, and the lock count that
// tells the host whether the library may be unloaded.
//
// One Module object stands for the library; the object forms of
// ComObject.h and the class factory take and give back locks on the
// current module (the one most recently constructed and not yet
// destroyed). Init, Term and the first lookup of a class are meant for the
// thread that loads and unloads the library; Lock, Unlock, GetLockCount and
// GetClassObject may be called on any thread.
#include "platform/com/Com.h"

#include <atomic>
#include <mutex>

namespace platform::com {

// given: for a class-object creator the instance creator that the class
// object keeps; for an instance creator the outer IUnknown or null.
using CreatorFunction = HRESULT (*)(void* given, REFIID iid, void** object);
// TRUE registers the class, FALSE unregisters it.
using RegistryFunction = HRESULT (*)(BOOL registerClass);
// The class's component categories; null for none.
using CategoryMapFunction = const void* (*)();
// Called with true when the module starts, false when it ends.
using ClassHookFunction = void (*)(bool starting);

// One class of the object map. The map ends with an entry whose clsid is
// null. cachedClassObject holds a reference of its own once the class has
// been asked for; Term releases it.
struct ClassEntry {
  const CLSID* clsid;
  RegistryFunction updateRegistry;
  CreatorFunction getClassObject;
  CreatorFunction createInstance;
  IUnknown* cachedClassObject;
  CategoryMapFunction categoryMap;
  ClassHookFunction objectMain;
};

class Module final {
 public:
  Module();
  // Ends the module if Init ran and Term did not.
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Keeps the type-library identifier and the object map (which must
  // outlive the module), and calls each class hook with true, first of the
  // map, then of the second table. Answers S_OK.
  HRESULT Init(ClassEntry* objectMap, void* instance, const GUID* typeLibId);
  // For each class entry in map order: releases its cached class object,
  // empties the cache and calls its hook with false; then the hooks of the
  // second table. A module that has ended or never started is not touched.
  void Term();

  // The lookup behind the library's class-object export (see the .cpp).
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);

  // Steps of server registration over the object map and the second
  // table: each entry's registry function with TRUE (categories: none
  // registered). The first failure ends the walk and is the answer.
  HRESULT RegisterClasses();
  // The same walk with FALSE.
  HRESULT UnregisterClasses();

  // Interlocked; return the count after the change.
  LONG Lock();
  LONG Unlock();
  LONG GetLockCount() const { return m_lockCount.load(); }

  ClassEntry* GetObjectMap() const { return m_objectMap; }
  void* GetInstance() const { return m_instance; }
  const GUID* GetTypeLibId() const { return m_typeLibId; }
  bool IsEnded() const { return m_ended; }

 private:
  HRESULT WalkRegistry(BOOL registerClass);

  std::atomic<LONG> m_lockCount{0};
  std::mutex m_objectMapLock;
  ClassEntry* m_objectMap = nullptr;
  void* m_instance = nullptr;
  const GUID* m_typeLibId = nullptr;
  bool m_started = false;
  bool m_ended = false;
};

// The current module, or null.
Module* CurrentModule();
// Lock and Unlock on the current module; nothing without one.
void LockModule();
void UnlockModule();

}  // namespace platform::com
