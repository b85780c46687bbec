/*
 * Hands out instances of one class through a stored creator function. CreateClassFactory makes the
 * object and gains its first reference through QueryInterface. AddRef and Release then tie further
 * references to the module lock.
 */
#include "platform/com/ClassFactory.h"

#include <new>

namespace platform::com {

ClassFactory::~ClassFactory()
{
  NoteModuleEvent("class object destroyed");
}

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object)
{
  if (object == nullptr)
    return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory))
    return E_NOINTERFACE;
  *object = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG ClassFactory::AddRef()
{
  const LONG count = ++m_refCount;
  // A second holder moves the count from 1 to 2 and locks; a third, 2 to 3, adds no lock.
  if (count == 2)
    LockModule();
  return static_cast<ULONG>(count);
}

ULONG ClassFactory::Release()
{
  const LONG count = --m_refCount;
  if (count == 1)
    UnlockModule();
  if (count == 0)
    delete this;
  return static_cast<ULONG>(count);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
  if (object == nullptr)
    return E_POINTER;
  *object = nullptr;
  if (outer != nullptr && !(iid == IID_IUnknown))
    return CLASS_E_NOAGGREGATION;
  return m_createInstance(outer, iid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
  if (lock != 0)
    LockModule();
  else
    UnlockModule();
  return S_OK;
}

HRESULT CreateClassFactory(void* given, REFIID iid, void** object)
{
  if (object == nullptr)
    return E_POINTER;
  *object = nullptr;
  auto* factory = new (std::nothrow) ClassFactory(reinterpret_cast<CreatorFunction>(given));
  if (factory == nullptr)
    return E_OUTOFMEMORY;
  const HRESULT result = factory->QueryInterface(iid, object);
  // The count starts at 0 and a failed query leaves it there, so the object is deleted directly;
  // Release would go to -1 and free nothing.
  if (result != S_OK)
    delete factory;
  return result;
}

}  // namespace platform::com
