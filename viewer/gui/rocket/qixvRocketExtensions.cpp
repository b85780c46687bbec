#include "viewer/gui/rocket/qixvRocketExtensions.h"

#include "rocket/Controls/InputType.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/rocket/qixvTextInputIme.h"

namespace {

void KeepImageControlClicks(Rocket::Controls::ElementFormControlInput* control, Rocket::Core::Event& click)
{
  if (control->IsClassSet("imagecontrolscheckbox")) click.StopPropagation();
}

}  // namespace

void qixvInstallRocketExtensions()
{
  qixvInstallTextInputIme();
  Rocket::Controls::InputTypeCheck::SetToggleHook(&KeepImageControlClicks);
}
