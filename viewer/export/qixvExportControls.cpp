/*
 * Keeps a check box's state in the presence of its "checked" attribute. Reading and writing share
 * one lookup, which gives null without a document, so callers need no document test of their own.
 */
#include "viewer/export/qixvExportControls.h"

#include "rocket/Core/ElementDocument.h"

Rocket::Core::Element* FindExportControl(Rocket::Core::ElementDocument* document, const qixString& id)
{
  return document == nullptr ? nullptr : document->GetElementById(Rocket::Core::String(id));
}

bool IsExportControlChecked(Rocket::Core::ElementDocument* document, const qixString& id)
{
  Rocket::Core::Element* element = FindExportControl(document, id);
  return element != nullptr && element->HasAttribute("checked");
}

void CheckExportControl(Rocket::Core::ElementDocument* document, const qixString& id, bool checked)
{
  Rocket::Core::Element* element = FindExportControl(document, id);
  if (element == nullptr) return;
  // The value can be empty because the test is HasAttribute; unchecking has to remove the
  // attribute, as any value left in it would still read as checked.
  if (checked)
    element->SetAttribute("checked", Rocket::Core::String());
  else
    element->RemoveAttribute("checked");
}
