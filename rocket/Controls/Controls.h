#pragma once
// The form controls of the engine: registers the elements "input",
// "select", "textarea", "button" and "label" with the factory.
//
// Call Initialise after Rocket::Core::Initialise (and again after each
// Core::Initialise that follows a Shutdown). Main thread only.
namespace Rocket::Controls {

// Registers the instancers. False when the core is not initialised.
bool Initialise();

}  // namespace Rocket::Controls
