#pragma once
// Intrusive reference count shared by elements, contexts, instancers,
// streams and the host interfaces.
//
// An object starts with one reference, owned by whoever created it. When
// the count drops to zero the object's OnReferenceDeactivate runs; the
// derived class decides what that means (delete itself, hand itself back to
// its instancer, tell its host). Main thread only.

namespace Rocket::Core {

class ReferenceCountable {
 public:
  explicit ReferenceCountable(int initial_count = 1);
  virtual ~ReferenceCountable();

  ReferenceCountable(const ReferenceCountable&) = delete;
  ReferenceCountable& operator=(const ReferenceCountable&) = delete;

  int GetReferenceCount() const { return reference_count; }
  void AddReference();
  // Drops one reference; at zero calls OnReferenceDeactivate, after which
  // the object may be gone. Dropping a reference that was never held is
  // ignored (and logged) rather than driving the count negative.
  void RemoveReference();

 protected:
  // Called once the count reaches zero. The default does nothing.
  virtual void OnReferenceDeactivate();

 private:
  int reference_count;
};

// Holds one reference for the lifetime of a scope, so that code which calls
// out to listeners can keep touching an object those listeners may release.
class ScopedReference final {
 public:
  explicit ScopedReference(ReferenceCountable* object) : object_(object)
  {
    if (object_ != nullptr) object_->AddReference();
  }
  ~ScopedReference()
  {
    if (object_ != nullptr) object_->RemoveReference();
  }
  ScopedReference(const ScopedReference&) = delete;
  ScopedReference& operator=(const ScopedReference&) = delete;

 private:
  ReferenceCountable* object_;
};

}  // namespace Rocket::Core
