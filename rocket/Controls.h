#pragma once
// Everything of the engine's form controls.
#include "rocket/Controls/Controls.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Controls/ElementFormControlButton.h"
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Controls/ElementFormControlTextArea.h"
#include "rocket/Controls/ElementLabel.h"
#include "rocket/Controls/InputType.h"
#include "rocket/Controls/WidgetDropDown.h"
#include "rocket/Controls/WidgetSlider.h"
#include "rocket/Controls/WidgetTextInput.h"
