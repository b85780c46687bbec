#pragma once
// The choices of the export windows' documents: elements looked up by id,
// check boxes and radios selected while they carry "checked". Main thread.
#include "foundation/qixString.h"

namespace Rocket::Core {
class ElementDocument;
class Element;
}  // namespace Rocket::Core

// The element of the id in the document; null without a document or
// element.
Rocket::Core::Element* FindExportControl(Rocket::Core::ElementDocument* document, const qixString& id);
// Whether the element of the id carries "checked".
bool IsExportControlChecked(Rocket::Core::ElementDocument* document, const qixString& id);
// Sets or removes "checked" on the element of the id (none: nothing).
void CheckExportControl(Rocket::Core::ElementDocument* document, const qixString& id, bool checked);
