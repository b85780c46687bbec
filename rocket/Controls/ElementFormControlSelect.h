#pragma once
// The "select" element: a drop-down list of "option" elements.
//
// Options are written as "option" children in markup (attributes "value",
// "selected" to select it, "disabled" to make it unselectable) or added
// with Add. Each option element moves into the select's box at once: the
// select's DOM keeps no options. The select shows the selected option's
// content in its "selectvalue" part, beside a "selectarrow"; a click opens
// the "selectbox" (pseudo-class "checked" on the select while it is open),
// which holds the option elements. The open box is a pop-up: drawn and hit
// above the clipping of the select's ancestors and above what follows it,
// below the select when it fits in the context, above it otherwise, kept
// within the context's width and no taller than the context (it scrolls); the selected one has the
// pseudo-class "selected". A click on a selectable option selects it and
// closes the box; losing the focus closes it too; Up and Down select the
// previous or next selectable option. Every selection by the user sends
// "change" with "value" (the option's value). Without a "selected" option
// the first selectable option is selected.
//
// Main thread only.
#include "rocket/Controls/ElementFormControl.h"

#include <memory>

namespace Rocket::Controls {

class WidgetDropDown;

class ElementFormControlSelect : public ElementFormControl {
 public:
  explicit ElementFormControlSelect(const String& tag);
  ~ElementFormControlSelect() override;

  // The selected option's value; empty when none is selected.
  String GetValue() const override;
  // Selects the first option of that value (none when no option has it).
  void SetValue(const String& value) override;

  // Adds an option (its content as RML) before the option `before` (at the
  // end when out of range); returns its index.
  int Add(const String& rml, const String& value, int before = -1, bool selectable = true);
  // Removes one option, or all.
  void Remove(int index);
  void RemoveAll();
  // Selects by index (no event); -1 or out of range selects nothing.
  void SetSelection(int selection);
  // The selected index, -1 for none.
  int GetSelection() const;
  int GetNumOptions() const;
  // The option element at an index; null when out of range.
  Core::Element* GetOption(int index) const;
  // Whether the box is open.
  bool IsOpen() const;
  void SetOpen(bool open);

  bool GetIntrinsicDimensions(Core::Vector2f& dimensions) override;
  bool HasIntrinsicRatio() const override { return false; }

 protected:
  void OnLayout() override;
  void OnChildAdd(Core::Element* child) override;

 private:
  std::unique_ptr<WidgetDropDown> widget;
};

}  // namespace Rocket::Controls
