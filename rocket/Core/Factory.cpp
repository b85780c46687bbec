/*
 * Keeps one registry of element instancers by name, plus a single listener instancer, and makes
 * elements, text nodes and documents through it. Text is translated first; if the result may be
 * markup it is parsed into the parent, otherwise it becomes a "#text" node. A document is a "body"
 * element that a parser fills from a stream. The registry holds a reference to each instancer, and
 * a returned element carries one that its receiver must give up. Initialise has to run before
 * elements are made, as lookups find nothing until then.
 */
#include "rocket/Core/Factory.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementHandle.h"
#include "rocket/Core/ElementImage.h"
#include "rocket/Core/ElementInstancer.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/ElementTextDefault.h"
#include "rocket/Core/ElementUtilities.h"
#include "rocket/Core/EventListenerInstancer.h"
#include "rocket/Core/Limits.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/Stream.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"
#include "rocket/Core/XMLParser.h"

#include <map>

namespace Rocket::Core {
namespace {

// The pointers are raw but counted: each one stored here stands for a reference that must be
// removed when it is replaced or at shutdown.
struct FactoryState {
  std::map<String, ElementInstancer*> element_instancers;
  EventListenerInstancer* listener_instancer = nullptr;
  // How deep translated text is currently being re-read as markup.
  int markup_reentry = 0;
};

FactoryState& TheFactoryState()
{
  // Built at the first call, so it exists for whoever registers first, whatever the order of
  // static initialisation.
  static FactoryState state;
  return state;
}

bool IsOnlyWhitespace(const String& text)
{
  // An empty text passes too, so it makes no node either.
  for (char c : text)
    if (!StringUtilities::IsWhitespace(c)) return false;
  return true;
}

template <typename T>
void RegisterGeneric(const char* name)
{
  auto* instancer = new ElementInstancerGeneric<T>();
  Factory::RegisterElementInstancer(name, instancer);
  // Gives up the creator's reference; the one taken by the registration keeps the instancer alive.
  instancer->RemoveReference();
}

}  // namespace

bool Factory::Initialise()
{
  // "*" is the fallback that GetElementInstancer uses for names without an entry.
  RegisterGeneric<Element>("*");
  RegisterGeneric<ElementTextDefault>("#text");
  RegisterGeneric<ElementDocument>("body");
  RegisterGeneric<ElementHandle>("handle");
  RegisterGeneric<ElementImage>("img");
  return true;
}

void Factory::Shutdown()
{
  FactoryState& state = TheFactoryState();
  std::map<String, ElementInstancer*> instancers;
  // The map is emptied before any reference goes, so an instancer whose release calls back into
  // the factory finds no half-released entries and cannot disturb the loop.
  instancers.swap(state.element_instancers);
  for (auto& [name, instancer] : instancers) instancer->RemoveReference();
  if (EventListenerInstancer* listeners = state.listener_instancer) {
    state.listener_instancer = nullptr;
    listeners->RemoveReference();
  }
}

ElementInstancer* Factory::RegisterElementInstancer(const String& name,
                                                     ElementInstancer* instancer)
{
  if (instancer == nullptr) return nullptr;
  // Taken before the previous reference is removed: registering the same instancer again under its
  // name would otherwise let its count reach zero in between.
  instancer->AddReference();
  // A reference to the map's own pointer, which starts as null for a new name, so the assignment
  // below updates the map.
  ElementInstancer*& slot = TheFactoryState().element_instancers[name];
  ElementInstancer* previous = slot;
  slot = instancer;
  if (previous != nullptr) previous->RemoveReference();
  return instancer;
}

ElementInstancer* Factory::GetElementInstancer(const String& name)
{
  auto& instancers = TheFactoryState().element_instancers;
  auto it = instancers.find(name);
  if (it == instancers.end()) it = instancers.find("*");
  return it == instancers.end() ? nullptr : it->second;
}

Element* Factory::InstanceElement(Element* parent, const String& instancer_name,
                                  const String& tag, const XMLAttributes& attributes)
{
  ElementInstancer* instancer = GetElementInstancer(instancer_name);
  if (instancer == nullptr) {
    Log::Message(Log::LT_ERROR, "No instancer for '%s' (is the engine initialised?).",
                 instancer_name.c_str());
    return nullptr;
  }
  Element* element = instancer->InstanceElement(parent, tag, attributes);
  if (element == nullptr) return nullptr;
  // The order matters: the listeners are bound from the attributes stored on the element, so these
  // must be set first. The factory's own attributes argument is not consulted again.
  element->SetInstancer(instancer);
  element->SetAttributes(attributes);
  ElementUtilities::BindEventAttributes(element);
  return element;
}

bool Factory::InstanceElementText(Element* parent, const String& text)
{
  if (parent == nullptr) return false;
  FactoryState& state = TheFactoryState();
  String translated = text;
  int replacements = 0;
  // The translation wraps Chinese, Japanese and Korean runs in "c", "j" and
  // "k" elements; their text is final: neither translated again nor markup.
  const String& tag = parent->GetTagName();
  const bool verbatim = tag == "c" || tag == "j" || tag == "k";
  SystemInterface* system = GetSystemInterface();
  if (!verbatim && system != nullptr) replacements = system->TranslateString(translated, text);

  // Text goes to the parser if a term was replaced, even without a "<", or if it holds a "<"
  // anyway. An encoded "&lt;" alone stays plain text.
  if (!verbatim && (replacements > 0 || translated.find('<') != String::npos)) {
    // A translation may itself hold keys whose terms hold markup; refuse to
    // follow such chains past a fixed depth rather than recurse forever.
    if (state.markup_reentry >= Limits::kMaxMarkupReentry) {
      Log::Message(Log::LT_ERROR,
                   "Translated markup nests more than %d levels deep in %s; text dropped.",
                   Limits::kMaxMarkupReentry, parent->GetAddress().c_str());
      return false;
    }
    // Counts the parses now in progress, so it must drop again on success and on failure alike;
    // left raised, it would in time block all translated markup.
    ++state.markup_reentry;
    XMLParser parser(parent);
    const bool ok = parser.ParseFragment(translated, "[markup of " + parent->GetAddress() + "]");
    --state.markup_reentry;
    return ok;
  }

  // Blank text counts as success though no node is made, so true does not promise that the parent
  // gained a child.
  if (IsOnlyWhitespace(translated)) return true;
  Element* element = InstanceElement(parent, "#text", "#text", XMLAttributes());
  if (element == nullptr) {
    Log::Message(Log::LT_ERROR, "Failed to make a text node for %s.", parent->GetAddress().c_str());
    return false;
  }
  auto* text_element = dynamic_cast<ElementText*>(element);
  if (text_element == nullptr) {
    Log::Message(Log::LT_ERROR, "The \"#text\" instancer made a %s, which is no text element.",
                 element->GetTagName().c_str());
    // The element was never attached, so removing this reference is the only cleanup it needs.
    element->RemoveReference();
    return false;
  }
  text_element->SetText(StringUtilities::ToUTF16(translated));
  parent->AppendChild(text_element);
  // The parent keeps the node from here on; this drops the reference that came from
  // InstanceElement.
  text_element->RemoveReference();
  return true;
}

ElementDocument* Factory::InstanceDocumentStream(Context* context, Stream* stream)
{
  if (stream == nullptr) return nullptr;
  const String& url = stream->GetSourceURL();
  String rml;
  if (!stream->ReadAll(rml, Limits::kMaxRmlBytes)) {
    Log::Message(Log::LT_ERROR, "Document '%s' cannot be read or is longer than %zu bytes.",
                 url.c_str(), Limits::kMaxRmlBytes);
    return nullptr;
  }
  Element* element = InstanceElement(nullptr, "body", "body", XMLAttributes());
  // A cast of null gives null, so the one check below covers both a failed instancer and one that
  // made another kind of element. Only the latter leaves something to release.
  auto* document = dynamic_cast<ElementDocument*>(element);
  if (document == nullptr) {
    Log::Message(Log::LT_ERROR, "The \"body\" instancer made no document.");
    if (element != nullptr) element->RemoveReference();
    return nullptr;
  }
  XMLParser parser(document, context);
  if (!parser.ParseDocument(rml, url)) {
    // Drops the document together with whatever was parsed into it before the failure.
    document->RemoveReference();
    return nullptr;
  }
  // Has to follow the parse, which is what fills the header.
  document->ProcessHeader(parser.GetDocumentHeader());
  document->SetSourceURL(url);
  return document;
}

EventListenerInstancer* Factory::RegisterEventListenerInstancer(EventListenerInstancer* instancer)
{
  // As with element instancers, the new reference comes before the old one goes. Null is accepted
  // and unregisters: "on..." attributes then bind nothing.
  if (instancer != nullptr) instancer->AddReference();
  EventListenerInstancer* previous = TheFactoryState().listener_instancer;
  TheFactoryState().listener_instancer = instancer;
  if (previous != nullptr) previous->RemoveReference();
  return instancer;
}

EventListener* Factory::InstanceEventListener(const String& value, Element* element)
{
  EventListenerInstancer* instancer = TheFactoryState().listener_instancer;
  return instancer == nullptr ? nullptr : instancer->InstanceEventListener(value, element);
}

}  // namespace Rocket::Core
