#pragma once
// The class object that a module caches for a class: it makes instances
// through the class's instance creator.
//
// Counting: interlocked. The cache's own reference holds no module lock;
// while anybody else holds the class object it holds one lock in all
// (taken when the count rises to 2, given back when it falls to 1). It
// answers IUnknown and IClassFactory only.
#include "platform/com/ComModule.h"

#include <atomic>

namespace platform::com {

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(CreatorFunction createInstance) : m_createInstance(createInstance) {}
  virtual ~ClassFactory();

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // A given outer object asks only for IUnknown (else
  // CLASS_E_NOAGGREGATION); otherwise the instance creator answers.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  // Takes (non-zero) or gives back (zero) one module lock; always S_OK.
  // Balancing is the caller's duty.
  HRESULT LockServer(BOOL lock) override;

 private:
  std::atomic<LONG> m_refCount{0};
  CreatorFunction m_createInstance;
};

// The class-object creator of a class entry: given is the instance
// creator. Makes a class object and queries it for iid; a failed query
// destroys it again.
HRESULT CreateClassFactory(void* given, REFIID iid, void** object);

}  // namespace platform::com
