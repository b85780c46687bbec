#include "rocket/Core/ReferenceCountable.h"

#include "rocket/Core/Log.h"

namespace Rocket::Core {

ReferenceCountable::ReferenceCountable(int initial_count) : reference_count(initial_count) {}

ReferenceCountable::~ReferenceCountable() = default;

void ReferenceCountable::AddReference()
{
  ++reference_count;
}

void ReferenceCountable::RemoveReference()
{
  if (reference_count <= 0) {
    Log::Message(Log::LT_ASSERT, "Reference released on an object that holds none.");
    return;
  }
  if (--reference_count == 0) OnReferenceDeactivate();
}

void ReferenceCountable::OnReferenceDeactivate() {}

}  // namespace Rocket::Core
