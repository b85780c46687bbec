/*
 * Turns the loss of an instancer's last reference into a Release call.
 */
#include "rocket/Core/ElementInstancer.h"

namespace Rocket::Core {

ElementInstancer::ElementInstancer() = default;

ElementInstancer::~ElementInstancer() = default;

void ElementInstancer::OnReferenceDeactivate()
{
  Release();
}

}  // namespace Rocket::Core
