#pragma once
// Makes the elements of one kind for the factory (Factory::RegisterElementInstancer)
// and takes them back when their last reference goes.
//
// Reference counted: an instancer starts with one reference (its creator's);
// the factory and every element it made hold one more. Release runs at the
// last reference.
#include "rocket/Core/Dictionary.h"
#include "rocket/Core/ReferenceCountable.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class ElementInstancer : public ReferenceCountable {
 public:
  ElementInstancer();
  ~ElementInstancer() override;

  // A new element with one reference for the caller, or null. `parent` is
  // where it will go (may be null); the factory sets the attributes after.
  virtual Element* InstanceElement(Element* parent, const String& tag,
                                   const XMLAttributes& attributes) = 0;
  // Destroys an element this instancer made.
  virtual void ReleaseElement(Element* element) = 0;
  // Called at the last reference; typically deletes the instancer.
  virtual void Release() = 0;

 protected:
  void OnReferenceDeactivate() override;
};

// Makes elements of class T (constructed from the tag) with new and delete.
template <typename T>
class ElementInstancerGeneric final : public ElementInstancer {
 public:
  Element* InstanceElement(Element*, const String& tag, const XMLAttributes&) override
  {
    return new T(tag);
  }
  void ReleaseElement(Element* element) override { delete element; }
  void Release() override { delete this; }
};

}  // namespace Rocket::Core
