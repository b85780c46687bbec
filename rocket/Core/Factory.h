#pragma once
// Makes elements, text, documents and event listeners.
//
// Element instancers are registered by name; markup uses the tag as the
// name and code names any registered instancer ("*" is the default, used
// for names nobody registered). Core registers "*" (Element), "#text"
// (ElementTextDefault), "body" (ElementDocument), "handle" (ElementHandle)
// and "img" (ElementImage); controls register their own. The factory holds a reference on every registered instancer.
// Main thread only.
#include "rocket/Core/Dictionary.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class ElementInstancer;
class EventListenerInstancer;
class Stream;

class Factory {
 public:
  // Registers the core instancers; called by Core::Initialise.
  static bool Initialise();
  // Drops every registered instancer.
  static void Shutdown();

  // Registers (or replaces) the instancer for a name and returns it.
  static ElementInstancer* RegisterElementInstancer(const String& name,
                                                    ElementInstancer* instancer);
  // The instancer for a name, else the default one; null when neither.
  static ElementInstancer* GetElementInstancer(const String& name);

  // A new element made by the named instancer (or "*"), with the tag and
  // attributes set and its "on..." attributes bound to listeners; one
  // reference for the caller, or null (logged) when nothing could make it.
  static Element* InstanceElement(Element* parent, const String& instancer,
                                  const String& tag, const XMLAttributes& attributes);

  // Makes the content of an element from a text, as markup and code give
  // it. Inside the elements "c", "j" and "k" the text is used as it is.
  // Elsewhere it is translated by the system interface; when the
  // translation replaced something or holds "<" it is read as markup into
  // the element; otherwise, unless it is empty or only white space, it
  // becomes a "#text" node appended to the element. False when the markup
  // was malformed or no text node could be made (logged).
  static bool InstanceElementText(Element* parent, const String& text);

  // Reads a whole document from the stream into a new, hidden
  // ElementDocument for the context; one reference for the caller, or null
  // when the stream is too long, unreadable or malformed (logged).
  static ElementDocument* InstanceDocumentStream(Context* context, Stream* stream);

  // Registers (or replaces) the instancer for event attributes.
  static EventListenerInstancer* RegisterEventListenerInstancer(
      EventListenerInstancer* instancer);
  // A listener for an event attribute's value, or null when no instancer
  // is registered or it made none.
  static EventListener* InstanceEventListener(const String& value, Element* element);
};

}  // namespace Rocket::Core
