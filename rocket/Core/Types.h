#pragma once
// Basic value types shared by every part of the engine.
//
// Texts are UTF-8 (`String`); text that is edited or laid out per character
// is UTF-16 (`WString`, one `word` per code unit). The engine is used from
// one thread only (the GUI thread); nothing in it is synchronised.
#include "rocket/Core/Colour.h"
#include "rocket/Core/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Rocket::Core {

using String = std::string;
using WString = std::u16string;
using word = char16_t;
using byte = std::uint8_t;
using StringList = std::vector<String>;

// Opaque handles the render interface gives out; 0 means none.
using TextureHandle = std::uintptr_t;
using CompiledGeometryHandle = std::uintptr_t;
using FileHandle = std::uintptr_t;

class Element;
class ElementDocument;
class Context;
class Event;
class EventListener;
class Dictionary;

using ElementList = std::vector<Element*>;
using PseudoClassList = std::set<String>;
using AttributeNameList = std::set<String>;

}  // namespace Rocket::Core
