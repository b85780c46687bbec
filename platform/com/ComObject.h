#pragma once
// The forms in which a class of ours is created, and the instance creator
// of its class entry.
//
// A class T derives from ObjectRootSingleThread and from its interfaces,
// and supplies
//   static const InterfaceEntry<T>* GetInterfaceMap();
// an ordered table of {interface identifier, pointer of that interface},
// closed by an entry with a null identifier; the first entry also answers
// IUnknown and is the object's identity. T declares no IUnknown methods of
// its own: the form supplies them.
//
// - ComObject<T>: a standalone object. Plain (not interlocked) counting:
//   an object is used on the thread that made it. It holds one module lock
//   from the end of its construction to its destruction; the Release that
//   destroys it holds a lock of its own meanwhile, so the count cannot reach
//   zero before T's members are gone.
// - AggObject<T>: the inner object of an aggregate. Its own IUnknown (the
//   non-delegating one handed to the outer object) counts its own
//   references; T, held as a ContainedObject<T>, keeps the outer IUnknown
//   without a reference and forwards the IUnknown calls of its interfaces
//   to it.
//
// CreateInstance<T> never lets an exception out: T's constructor failing
// answers T::FailureFromException (by default E_OUTOFMEMORY for
// std::bad_alloc, E_FAIL for anything else), with no object left and the
// module's lock count as before.
#include "platform/com/ComModule.h"

#include <exception>
#include <new>

namespace platform::com {

template <class T>
struct InterfaceEntry {
  const IID* iid;
  IUnknown* (*get)(T& object);
};

class ObjectRootSingleThread {
 public:
  static HRESULT FailureFromException(std::exception_ptr failure)
  {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 protected:
  ObjectRootSingleThread() : m_refCount(0) {}

  // The interface map walk: IUnknown gives the first entry; a pointer found
  // gets an AddRef through itself (so a contained object's goes to the
  // outer object).
  template <class T>
  static HRESULT InternalQueryInterface(T& self, const InterfaceEntry<T>* map, REFIID iid, void** object)
  {
    if (object == nullptr)
      return E_POINTER;
    IUnknown* found = nullptr;
    if (iid == IID_IUnknown) {
      found = map[0].get(self);
    } else {
      for (const InterfaceEntry<T>* entry = map; entry->iid != nullptr; ++entry) {
        if (*entry->iid == iid) {
          found = entry->get(self);
          break;
        }
      }
    }
    if (found == nullptr) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    found->AddRef();
    *object = found;
    return S_OK;
  }

  // The reference count, or in the inner object of an aggregate the outer
  // IUnknown, which is held without a reference.
  union {
    LONG m_refCount;
    IUnknown* m_outerUnknown;
  };
};

template <class T>
class ComObject final : public T {
 public:
  ComObject() { LockModule(); }
  virtual ~ComObject() { UnlockModule(); }

  HRESULT QueryInterface(REFIID iid, void** object) override
  {
    return T::InternalQueryInterface(static_cast<T&>(*this), T::GetInterfaceMap(), iid, object);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++this->m_refCount); }
  ULONG Release() override
  {
    const LONG count = --this->m_refCount;
    if (count == 0) {
      LockModule();
      delete this;
      UnlockModule();
    }
    return static_cast<ULONG>(count);
  }
};

template <class T>
class ContainedObject final : public T {
 public:
  explicit ContainedObject(IUnknown* outer) { this->m_outerUnknown = outer; }

  HRESULT QueryInterface(REFIID iid, void** object) override
  {
    return this->m_outerUnknown->QueryInterface(iid, object);
  }
  ULONG AddRef() override { return this->m_outerUnknown->AddRef(); }
  ULONG Release() override { return this->m_outerUnknown->Release(); }

  // The interface map, for the aggregate's own IUnknown.
  HRESULT InnerQueryInterface(REFIID iid, void** object)
  {
    return T::InternalQueryInterface(static_cast<T&>(*this), T::GetInterfaceMap(), iid, object);
  }
};

template <class T>
class AggObject final : public IUnknown {
 public:
  explicit AggObject(IUnknown* outer) : m_contained(outer) { LockModule(); }
  virtual ~AggObject() { UnlockModule(); }

  HRESULT QueryInterface(REFIID iid, void** object) override
  {
    if (object == nullptr)
      return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained.InnerQueryInterface(iid, object);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refCount); }
  ULONG Release() override
  {
    const LONG count = --m_refCount;
    if (count == 0) {
      LockModule();
      delete this;
      UnlockModule();
    }
    return static_cast<ULONG>(count);
  }

 private:
  LONG m_refCount = 0;
  ContainedObject<T> m_contained;
};

namespace detail {

// Queries a new object; a failed query destroys it again.
template <class Made>
HRESULT QueryNew(Made* made, REFIID iid, void** object)
{
  const HRESULT result = made->QueryInterface(iid, object);
  if (result != S_OK) {
    *object = nullptr;
    delete made;
  }
  return result;
}

}  // namespace detail

// The instance creator of T's class entry: given is the outer IUnknown of
// an aggregate, or null for a standalone object.
template <class T>
HRESULT CreateInstance(void* given, REFIID iid, void** object)
{
  if (object == nullptr)
    return E_POINTER;
  *object = nullptr;
  auto* outer = static_cast<IUnknown*>(given);
  try {
    if (outer == nullptr)
      return detail::QueryNew(new ComObject<T>(), iid, object);
    return detail::QueryNew(new AggObject<T>(outer), iid, object);
  } catch (...) {
    return T::FailureFromException(std::current_exception());
  }
}

}  // namespace platform::com
