/*
 * Registers static hooks with the GUI engine and holds the two small callbacks behind them: one
 * stops a check box's click, the other restyles a drag clone from the element it was made from.
 */
#include "viewer/gui/rocket/qixvRocketExtensions.h"

#include "rocket/Controls/InputType.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"

#include <algorithm>
#include <string>
#include "viewer/gui/rocket/qixvTextInputIme.h"

namespace {

void KeepImageControlClicks(Rocket::Controls::ElementFormControlInput* control, Rocket::Core::Event& click)
{
  if (control->IsClassSet("imagecontrolscheckbox")) click.StopPropagation();
}

void DressDragClone(Rocket::Core::Element& dragged, Rocket::Core::Element& clone)
{
  if (clone.IsClassSet("bdentry")) {
    clone.SetClass("bdselected", true);
    // The two entries are matched column by column, so the shorter one sets the limit.
    const int columns = std::min(dragged.GetNumChildren(), clone.GetNumChildren());
    for (int i = 0; i < columns; ++i) {
      // Takes the width from the dragged entry's finished layout and drops the fraction: 120.7
      // becomes "120px".
      const float width = dragged.GetChild(i)->GetBox().GetSize(Rocket::Core::Box::CONTENT).x;
      Rocket::Core::Element* column = clone.GetChild(i);
      column->SetProperty("width", std::to_string(static_cast<int>(width)) + "px");
      column->SetProperty("overflow", "hidden");
    }
  }
  if (Rocket::Core::Element* name = clone.GetElementById("filename"))
    name->SetAttribute("style", Rocket::Core::String("overflow:visible;"));
}

}  // namespace

void qixvInstallRocketExtensions()
{
  Rocket::Core::Context::SetDragCloneHook(&DressDragClone);
  qixvInstallTextInputIme();
  Rocket::Controls::InputTypeCheck::SetToggleHook(&KeepImageControlClicks);
}
