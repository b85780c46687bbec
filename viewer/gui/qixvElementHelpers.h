#pragma once
// Building elements in code and reading form controls, for the windows that
// make their content themselves, and the markup of a user's avatar.
//
// Every creator makes the element through the UI library's element factory
// (an instancer name and a tag, no attributes), sets its class names and
// its id (an empty text gives an empty attribute) and adds it to the
// parent, which then holds the only reference: the returned element is
// borrowed from its parent. Creators throw qixViewException 8 for a null
// parent or when the factory makes no element (the UI library not
// started). Stateless; main thread only.
#include "foundation/qixString.h"

#include <cstdint>

namespace Rocket::Core {
class Element;
}

// Creates the element through the instancer ("*" is the default one) and
// inserts it before the sibling, or appends it when the sibling is null.
Rocket::Core::Element* CreateChildElement(Rocket::Core::Element* parent, const qixString& id,
                                          const qixString& classNames, const qixString& tag,
                                          const qixString& instancer = "*",
                                          Rocket::Core::Element* sibling = nullptr);
// A "button" (instancer "button") when the class names begin with "button"
// in any letter case; otherwise a "span" when inline, else a "div". A text
// that is not empty is escaped for markup and set as the inner RML.
Rocket::Core::Element* CreateButtonElement(Rocket::Core::Element* parent, const qixString& id,
                                           const qixString& classNames, const qixString& text, bool isInline);
// An "img" whose "src" is the source; a "div" (no picture) for an empty
// source.
Rocket::Core::Element* CreateImageElement(Rocket::Core::Element* parent, const qixString& id,
                                          const qixString& classNames, const qixString& source);
// A "select" with the class names "selectDefault".
Rocket::Core::Element* CreateSelectElement(Rocket::Core::Element* parent, const qixString& id);
// An "input" with "type", "value" and "chars" always set, "name" when not
// empty, and the integer "maxlength" when maxLength is above 0.
Rocket::Core::Element* CreateInputElement(Rocket::Core::Element* parent, const qixString& id,
                                          const qixString& classNames, const qixString& type,
                                          const qixString& value, const qixString& name,
                                          const qixString& chars, std::int32_t maxLength);

// The value of a form control; empty for any other element (and for null).
qixString GetFormControlValue(Rocket::Core::Element* element);
// The selected option's value of a select control; empty when nothing is
// selected or the element is no select control.
qixString GetSelectValue(Rocket::Core::Element* element);

// The RML of a user's avatar. A colour avatar ("#" and hexadecimal digits)
// gives the user's initials on that colour (written back as "#rrggbb" in
// lower case); anything else is the number of a built-in picture (empty
// counts as 0; a number outside 32 bits throws qixException 9).
qixString AvatarMarkup(const qixString& avatar, const qixString& userName);
// The initials of AvatarMarkup, unescaped: the name's first character
// ("?" for an empty name), then the character after the last blank when
// that blank lies before the last two characters, else the character after
// the first hyphen when that lies before the last two characters. Letters
// keep their case. Characters are whole UTF-8 sequences, so names in any
// script give whole characters; a byte that starts no valid sequence counts
// as one character.
qixString AvatarInitials(const qixString& userName);
