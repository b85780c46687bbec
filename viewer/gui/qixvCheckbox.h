#pragma once
// The check box of the viewer's forms (the settings window's switches, the
// browser's search form): an "input" of type "checkbox", optionally wrapped
// in a "settingsEntry" div (id: the box's id + "Parent") with its
// "settingsCheckboxLabel" label, with an escaped description above it and
// the caption (usually a translation key) in a "span" after the box.
// Main thread only.
#include "foundation/qixString.h"

namespace Rocket::Core {
class Element;
}

// Builds the box in the parent's document and returns its "input" (name =
// id, "checked" set when ticked). Throws what CreateInputElement throws for
// a null parent.
Rocket::Core::Element* CreateCheckboxElement(Rocket::Core::Element* parent, const qixString& id,
                                             const qixString& classNames, bool ticked, bool wrapped,
                                             const qixString& description, const qixString& caption,
                                             const qixString& value);
