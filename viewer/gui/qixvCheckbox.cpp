/*
 * Builds the check box by moving "parent" inward as wrappers are made. When wrapped, the
 * description lands in the entry div, and the box and its caption in the label; otherwise all of
 * them become children of the caller's parent.
 */
#include "viewer/gui/qixvCheckbox.h"

#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Element.h"
#include "viewer/gui/qixvElementHelpers.h"

Rocket::Core::Element* CreateCheckboxElement(Rocket::Core::Element* parent, const qixString& id,
                                             const qixString& classNames, bool ticked, bool wrapped,
                                             const qixString& description, const qixString& caption,
                                             const qixString& value)
{
  if (wrapped)
    parent = CreateChildElement(parent, id + "Parent", "settingsEntry", "div");
  if (!description.empty()) {
    Rocket::Core::Element* text = CreateChildElement(parent, "", "settingsDescription", "div");
    text->SetInnerRML(EscapeXmlText(description));
  }
  if (wrapped) {
    parent = CreateChildElement(parent, "", "settingsCheckboxLabel", "label", "label");
    parent->SetAttribute("for", Rocket::Core::String(id));
  }
  Rocket::Core::Element* input = CreateInputElement(parent, id, classNames, "checkbox", value, id, "", 0);
  // The presence of the attribute is what ticks the box, so its value can be empty and an unticked
  // box must not get it.
  if (ticked)
    input->SetAttribute("checked", Rocket::Core::String());
  if (!caption.empty()) {
    Rocket::Core::Element* span = CreateChildElement(parent, "", "", "span");
    span->SetInnerRML(EscapeXmlText(caption));
  }
  return input;
}
