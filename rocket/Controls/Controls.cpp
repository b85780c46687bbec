/*
 * Binds five tag names to the instancers through which the core's factory creates form controls.
 * Four tags share one template, as their classes are built from the tag alone; "input" has its own
 * instancer because its constructor also takes the type. Initialise tests the core first and
 * registers nothing when that fails.
 */
#include "rocket/Controls/Controls.h"

#include "rocket/Controls/ElementFormControlButton.h"
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Controls/ElementFormControlTextArea.h"
#include "rocket/Controls/ElementLabel.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementInstancer.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/Log.h"

namespace Rocket::Controls {
namespace {

template <typename T>
void Register(const char* name)
{
  auto* instancer = new Core::ElementInstancerGeneric<T>();
  Core::Factory::RegisterElementInstancer(name, instancer);
  // Drops the reference held since construction, leaving the instancer's lifetime to the factory.
  instancer->RemoveReference();
}

// Inputs are made knowing their type, so that no other type's parts are
// made and taken down again when the factory sets the attributes.
class InputInstancer final : public Core::ElementInstancer {
 public:
  Core::Element* InstanceElement(Core::Element*, const Core::String& tag,
                                 const Core::XMLAttributes& attributes) override
  {
    // The new element has no attributes yet, so the type comes from the markup's list, "text" when
    // absent.
    return new ElementFormControlInput(tag, attributes.Get("type", "text"));
  }
  void ReleaseElement(Core::Element* element) override { delete element; }
  void Release() override { delete this; }
};

}  // namespace

bool Initialise()
{
  if (!Core::IsInitialised()) {
    Core::Log::Message(Core::Log::LT_ERROR, "The controls need the core initialised first.");
    return false;
  }
  auto* input = new InputInstancer();
  Core::Factory::RegisterElementInstancer("input", input);
  input->RemoveReference();
  Register<ElementFormControlSelect>("select");
  Register<ElementFormControlTextArea>("textarea");
  Register<ElementFormControlButton>("button");
  Register<ElementLabel>("label");
  return true;
}

}  // namespace Rocket::Controls
