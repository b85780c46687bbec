/*
 * Lets the user put together a count column from a name, a type and a choice of mark classes, and
 * hands the result to a listener as one kind string. Open decodes such a string into the form, and
 * BuildKind encodes the form back into the same shape. The form's elements hold the state: a class
 * counts as selected through the display of its marker, so there is no second copy to keep in
 * step. Validate runs after changes and once more on confirming, before the listener is called.
 */
#include "viewer/tools/qixvCountTrackerColumnEditor.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/style/Property.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvMenu.h"
#include "viewer/tools/qixvCountModel.h"

namespace {

// The order is the class order of the count table, and the position here is also the position of
// the class's digit in the kind string. Reordering would change the meaning of stored kinds.
constexpr const char* kClassElements[] = {
    "columnConfigCount countRed columnConfigCountFirst", "columnConfigCount countBlue",
    "columnConfigCount countGreen", "columnConfigCount countYellow", "columnConfigCount countWhite",
    "columnConfigCount countBlack columnConfigCountLast"};

// Gives null for a missing parent or an index past the end, so the selection methods can be called
// before the form is built. Negative indices are kept out by GetClassElement.
Rocket::Core::Element* Child(Rocket::Core::Element* parent, int index)
{
  return parent != nullptr && index < parent->GetNumChildren() ? parent->GetChild(index) : nullptr;
}

}  // namespace

qixvCountTrackerColumnEditor::qixvCountTrackerColumnEditor(qixvUiView* view, qixSettingsManager& settings,
                                                           qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true)
{
}

Rocket::Core::Element* qixvCountTrackerColumnEditor::Find(const char* id) const
{
  return GetDocument() != nullptr ? qixvGui::FindDescendantById(GetDocument(), id) : nullptr;
}

void qixvCountTrackerColumnEditor::BuildContent()
{
  Rocket::Core::Element* content = GetContent();
  if (content == nullptr) return;
  SetIcon("count");
  CreateButtonElement(content, "", "columnConfigCountLabel", "[CountColTitle]", false);
  CreateInputElement(content, "columnConfigCountName", "text", "text", "", "", "", 0);
  CreateButtonElement(content, "", "columnConfigCountLabel", "[CountColType]", false);
  Rocket::Core::Element* type = CreateSelectElement(content, "columnConfigCountType");
  AddSelectOption(type, "[CountColRatio]", "ratio");
  AddSelectOption(type, "[CountColDensity]", "density");
  SetFormControlValue(type, "ratio");
  // Used for the numerator and for the ratio's denominator, so both areas have the same six
  // elements in the same order.
  auto classes = [&](Rocket::Core::Element* parent) {
    for (const char* classNames : kClassElements) {
      Rocket::Core::Element* element = CreateChildElement(parent, "", classNames, "div");
      // The marker must be the first child, as IsSelected and SetSelected look for it there.
      CreateChildElement(element, "", "columnCountCheck", "div");
      AddEventListener(element, "click", false);
    }
  };
  classes(CreateChildElement(content, "columnConfigCountNumerator", "", "div"));
  CreateChildElement(content, "columnConfigLine", "", "div");
  Rocket::Core::Element* denominator = CreateChildElement(content, "columnConfigCountDenominator", "", "div");
  classes(CreateChildElement(denominator, "columnConfigCountRatioDen", "", "div"));
  CreateButtonElement(denominator, "columnConfigCountDensityDen", "", "mm\xC2\xB2", false);
  Rocket::Core::Element* buttons = CreateChildElement(content, "columnConfigButtonArea", "", "div");
  AddEventListener(CreateButtonElement(buttons, "columnConfigConfirmBtn", "button", "[OK]", false), "click", false);
  AddEventListener(CreateButtonElement(buttons, "columnConfigCancelBtn", "button", "[Cancel]", false), "click",
                   false);
  AddEventListener(Find("columnConfigCountName"), "change", false);
  AddEventListener(type, "change", false);
  // Agrees with the type "ratio" chosen above and comes before the height is fitted, so the fit
  // includes the six denominator classes.
  ShowDenominator(true);
  AutoSizeHeight();
  SetFormControlValue(Find("columnConfigCountName"), "");
  Validate();
}

// Maps digit positions to elements: 0 to 5 are the numerator, 6 to 11 the ratio's denominator.
// Position 8 gives 8 % 6 = 2, the green class of the denominator.
Rocket::Core::Element* qixvCountTrackerColumnEditor::GetClassElement(std::int32_t index) const
{
  if (index < 0 || index >= 12) return nullptr;
  return Child(index < 6 ? Find("columnConfigCountNumerator") : Find("columnConfigCountRatioDen"), index % 6);
}

bool qixvCountTrackerColumnEditor::IsSelected(Rocket::Core::Element* classElement)
{
  // The marker's own display only: a hidden denominator area keeps its
  // selection.
  Rocket::Core::Element* marker = Child(classElement, 0);
  if (marker == nullptr) return false;
  const Rocket::Core::Property* display = marker->GetProperty("display");
  return display != nullptr && display->IsKeyword("none");
}

// The marker is hidden for a selected class and shown for an unselected one, the reverse of what
// its element name suggests. IsSelected reads it the same way round, so the two must change
// together.
void qixvCountTrackerColumnEditor::SetSelected(Rocket::Core::Element* classElement, bool selected)
{
  if (Rocket::Core::Element* marker = Child(classElement, 0)) marker->SetProperty("display", selected ? "none" : "block");
}

void qixvCountTrackerColumnEditor::ShowDenominator(bool ratio)
{
  if (Rocket::Core::Element* r = Find("columnConfigCountRatioDen")) r->SetProperty("display", ratio ? "block" : "none");
  if (Rocket::Core::Element* d = Find("columnConfigCountDensityDen"))
    d->SetProperty("display", ratio ? "none" : "block");
}

// Fills the form from a kind and shows it. Index 0 means a new column, another index the column
// being edited; it is handed back unchanged on confirming.
void qixvCountTrackerColumnEditor::Open(qixvCountTrackerColumnEditorListener* listener, const qixString& caption,
                                        const qixString& kind, std::int32_t index)
{
  m_listener = listener;
  m_index = index;
  if (Rocket::Core::Element* title = Find("title")) {
    while (title->GetNumChildren() > 0) title->RemoveChild(title->GetChild(0));
    title->SetInnerRML(index != 0 ? "[CountEditorEditColumn]" : "[CountEditorNewColumn]");
  }
  // These defaults remain for an empty or unknown kind, which opens as a ratio with nothing
  // selected.
  qixString type = "ratio", digits = "000000000000";
  if (kind.size() >= 5 && EqualsNoCase(kind.substr(0, 5), "ratio")) {
    digits = kind.substr(5);
  } else if (kind.size() >= 7 && EqualsNoCase(kind.substr(0, 7), "density")) {
    type = "density";
    // A density has just numerator digits, so six zeros are added: "density110000" becomes
    // 110000000000, with red and blue selected and the hidden denominator cleared.
    digits = kind.substr(7) + "000000";
  }
  // Positions beyond the end of a short digit string count as unselected, and so does a character
  // other than '1'.
  for (std::int32_t i = 0; i < 12; ++i)
    SetSelected(GetClassElement(i), static_cast<std::size_t>(i) < digits.size() && digits[static_cast<std::size_t>(i)] == '1');
  Rocket::Core::Element* select = Find("columnConfigCountType");
  if (GetSelectValue(select) != type) SetFormControlValue(select, type);
  // Called directly, so the right denominator shows even when the type was already correct and was
  // not set again.
  ShowDenominator(type == "ratio");
  SetFormControlValue(Find("columnConfigCountName"), caption);
  ApplyPosition();
  Show(1, true, true);
  if (Rocket::Core::Element* name = Find("columnConfigCountName")) name->Focus();
  // Comes last, because it judges the name and classes set above and enables or disables the
  // confirm button to match.
  Validate();
}

// A column needs a non-empty name and at least one selected numerator class.
bool qixvCountTrackerColumnEditor::Validate()
{
  Rocket::Core::Element* confirm = Find("columnConfigConfirmBtn");
  bool numerator = false;
  for (std::int32_t i = 0; i < 6; ++i) numerator |= IsSelected(GetClassElement(i));
  const bool valid = !GetFormControlValue(Find("columnConfigCountName")).empty() && numerator;
  if (confirm != nullptr) confirm->SetClass("disabled", !valid);
  return valid;
}

// Writes the type followed by one digit per class, twelve for a ratio and six for a density. Red
// and blue over white gives "ratio110000000010". Denominator classes selected before a switch to
// density are left out here but stay in the form, so switching back brings them back.
qixString qixvCountTrackerColumnEditor::BuildKind() const
{
  const qixString type = GetSelectValue(Find("columnConfigCountType"));
  qixString kind = type;
  for (std::int32_t i = 0; i < (type == "ratio" ? 12 : 6); ++i) kind += IsSelected(GetClassElement(i)) ? "1" : "0";
  return kind;
}

void qixvCountTrackerColumnEditor::Close()
{
  Show(0, true, false);
  // Forgets the listener, so a closed editor keeps no pointer to a window that may go away.
  m_listener = nullptr;
}

void qixvCountTrackerColumnEditor::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  const qixString id = current != nullptr ? qixString(current->GetId()) : qixString();
  const qixString type = event.GetType();
  if (type == "change" && id == "columnConfigCountType") {
    ShowDenominator(GetSelectValue(current) == "ratio");
    Validate();
  } else if (type == "change" && id == "columnConfigCountName") {
    Validate();
  } else if (type == "click" && event.GetParameter<int>("button", -1) == 0 && current != nullptr) {
    // The test uses the current element, so a click on the marker inside a class element toggles
    // that class too.
    if (current->IsClassSet("columnConfigCount")) {
      SetSelected(current, !IsSelected(current));
      Validate();
    } else if (id == "columnConfigCancelBtn") {
      // Cancelling closes without calling the listener.
      Close();
    } else if (id == "columnConfigConfirmBtn" && Validate()) {
      // Listener, caption, kind and index are read before Close, which clears the listener. It is
      // called last, so it finds the editor closed and may open it again without this code undoing
      // that.
      qixvCountTrackerColumnEditorListener* listener = m_listener;
      const qixString caption = qixvCountModel::CleanCaption(GetFormControlValue(Find("columnConfigCountName")));
      const qixString kind = BuildKind();
      const std::int32_t index = m_index;
      Close();
      if (listener != nullptr) listener->OnColumnEdited(caption, kind, index);
    }
  }
  qixvGuiWindow::ProcessEvent(event);
}
