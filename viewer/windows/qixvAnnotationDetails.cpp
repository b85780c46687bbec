/*
 * Edits one annotation state at a time. Open loads the state into the controls, ProcessEvent
 * applies most changes to it at once, and Close saves them or takes them back. Taking back has two
 * forms: an annotation with a snapshot is rebuilt from the XML and values kept by Open, while a
 * new one is deleted from its document. The dialog watches the state it holds, so that it can let
 * go when the state is destroyed elsewhere. Choices are also written to the settings as later
 * defaults, and m_updating mutes events while Open fills the controls.
 */
#include "viewer/windows/qixvAnnotationDetails.h"

#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixException.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixXmlDocument.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/style/Property.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/windows/qixvWindowHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/gui/qixvInputBox.h"

#include <tuple>

namespace {

// Each name is used both as a colour for qixColor and as the id of a button in the colour row, so
// the two must agree.
constexpr const char* kColourNames[] = {"black", "white", "red", "green", "blue", "cyan", "magenta", "yellow"};

// Searches all depths, breadth first, although the name speaks of children. The container itself
// is not tested, and null gives an empty list. The queue grows while it is walked, which is why it
// is read by index: push_back may move its storage and would invalidate iterators.
std::vector<Rocket::Core::Element*> ChildrenOfClass(Rocket::Core::Element* container, const char* className)
{
  std::vector<Rocket::Core::Element*> out;
  if (container == nullptr) return out;
  std::vector<Rocket::Core::Element*> queue{container};
  for (std::size_t i = 0; i < queue.size(); ++i)
    for (int c = 0; c < queue[i]->GetNumChildren(); ++c) {
      Rocket::Core::Element* child = queue[i]->GetChild(c);
      if (child->IsClassSet(className)) out.push_back(child);
      queue.push_back(child);
    }
  return out;
}

qixString InputValue(Rocket::Core::Element* element)
{
  return element == nullptr ? qixString() : qixString(element->GetAttribute("value", ""));
}

}  // namespace

qixvAnnotationDetails::qixvAnnotationDetails(qixvUiView* view, qixSettingsManager& settings,
                                             qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

qixvAnnotationDetails::~qixvAnnotationDetails()
{
  // Otherwise the state would go on notifying a destroyed dialog.
  if (m_state != nullptr) m_state->RemoveWatcher(this);
}

// Null when the view is absent or is no window host, so callers test the result before they reach
// for tools or panes.
qixvWindowHost* qixvAnnotationDetails::View() const { return dynamic_cast<qixvWindowHost*>(GetView()); }

// Null before the document exists as well as for an unknown id. The helpers below accept null, so
// a layout may leave controls out.
Rocket::Core::Element* qixvAnnotationDetails::Find(const qixString& id) const
{
  return GetDocument() != nullptr ? GetDocument()->GetElementById(id) : nullptr;
}

void qixvAnnotationDetails::BuildContent()
{
  SetIcon("anno");
  // SetCheckbox also writes the value back, so a default used here becomes the stored setting.
  SetCheckbox("showtitle", GetSetting("showtitle", qixVariant(false)).GetBool(), "");
  SetCheckbox("showhistogram", GetSetting("showhistogram", qixVariant(false)).GetBool(), "");
  SetCheckbox("showlineprofile", GetSetting("showlineprofile", qixVariant(false)).GetBool(), "");
  SelectButton("colorbuttons", "color", GetSetting("color", qixVariant("black")).GetString());
  SelectButton("pinbuttons", "pin", GetSetting("pin", qixVariant("pinred")).GetString());
  // Open shows one of the two button rows according to the kind of annotation; until then the
  // colours stand.
  SetDisplay(Find("pinbuttons"), false);
  Rocket::Core::ElementDocument* document = GetDocument();
  for (const char* id : {"ok", "cancel"})
    if (Rocket::Core::Element* button = Find(id)) AddEventListener(button, "click", false);
  AddEventListener(document, "keydown", false);
  for (Rocket::Core::Element* colour : ChildrenOfClass(document, "color")) AddEventListener(colour, "click", false);
  for (Rocket::Core::Element* input : qixvGui::DescendantsByTag(document, "input")) {
    AddEventListener(input, "change", false);
    AddEventListener(input, "keydown", false);
  }
  AutoSizeHeight();
}

// ---------------------------------------------------------------------------
// Controls

void qixvAnnotationDetails::SetCheckbox(const qixString& id, bool ticked, const qixString& key)
{
  Rocket::Core::Element* box = Find(id);
  if (box == nullptr) return;
  // The attribute's presence is the tick, whatever its value, so unticking has to remove it.
  // IsChecked reads it the same way.
  if (ticked)
    box->SetAttribute("checked", "");
  else
    box->RemoveAttribute("checked");
  // An empty key stores under the box's id. A missing box has returned above, so its setting stays
  // as it was.
  SetSetting(key.empty() ? id : key, qixVariant(ticked));
}

bool qixvAnnotationDetails::IsChecked(const qixString& id) const
{
  const Rocket::Core::Element* box = Find(id);
  // A missing box counts as unticked.
  return box != nullptr && box->HasAttribute("checked");
}

// Marks the named button and clears the others in one pass. A name that no button has leaves the
// row without a selection.
void qixvAnnotationDetails::SelectButton(const char* container, const char* className, const qixString& name)
{
  for (Rocket::Core::Element* button : ChildrenOfClass(Find(container), className))
    button->SetClass("checked", button->GetId() == name);
}

// Compares the 8-bit red, green and blue only, so alpha plays no part. A colour that matches no
// name leaves the earlier selection standing.
void qixvAnnotationDetails::SelectColourOf(const qixColor& colour)
{
  for (const char* name : kColourNames) {
    const qixColor named(name);
    if (named.GetRed8() == colour.GetRed8() && named.GetGreen8() == colour.GetGreen8() &&
        named.GetBlue8() == colour.GetBlue8())
      SelectButton("colorbuttons", "color", name);
  }
}

// The checked button's id is itself the colour's name. Without a checked button the answer is
// black.
qixColor qixvAnnotationDetails::GetSelectedColour() const
{
  for (Rocket::Core::Element* button : ChildrenOfClass(Find("colorbuttons"), "color"))
    if (button->IsClassSet("checked")) return qixColor(qixString(button->GetId()));
  return qixColor("black");
}

qixString qixvAnnotationDetails::GetSelectedPin() const
{
  for (Rocket::Core::Element* button : ChildrenOfClass(Find("pinbuttons"), "pin"))
    if (button->IsClassSet("checked")) return button->GetId();
  return "rp";
}

void qixvAnnotationDetails::SetDisplay(Rocket::Core::Element* element, bool shown)
{
  if (element != nullptr) element->SetProperty("display", shown ? "block" : "none");
}

// The row is the box's grandparent: the parent holds the box and its label, and the element above
// is what gets shown or hidden. Markup that adds or drops a level in between would make the wrong
// element vanish.
Rocket::Core::Element* qixvAnnotationDetails::Row(const qixString& boxId) const
{
  Rocket::Core::Element* box = Find(boxId);
  Rocket::Core::Element* parent = box != nullptr ? box->GetParentNode() : nullptr;
  return parent != nullptr ? parent->GetParentNode() : nullptr;
}

bool qixvAnnotationDetails::IsRowShown(const qixString& boxId) const
{
  Rocket::Core::Element* row = Row(boxId);
  if (row == nullptr) return false;
  const Rocket::Core::Property* display = row->GetProperty("display");
  // A row without a display property counts as shown; only the keyword that SetDisplay writes
  // hides it.
  return display == nullptr || !display->IsKeyword("none");
}

// The key is per kind of shape, so each remembers its own choice: a display name key of "shape"
// gives "shape.showarea" for kind 2 and "shape.showlength" for any other kind.
qixString qixvAnnotationDetails::GetMeasureSettingKey(int kind) const
{
  const qixAnnotation* annotation = m_state != nullptr ? m_state->GetAnnotation() : nullptr;
  const qixString name = annotation != nullptr ? annotation->GetDisplayNameKey() : qixString();
  return name + ".show" + (kind == 2 ? "area" : "length");
}

// Fills one measurement row and returns the bit a new annotation should get. For a stored one the
// box follows the annotation and the result is 0, because Open doesn't set its measure type. With
// area ticked and length unticked, the two calls for a new shape return 2 and 0, and Open sets 2.
std::int32_t qixvAnnotationDetails::FillMeasureRow(const qixString& boxId, int kind, std::int32_t bit, bool stored)
{
  qixAnnotation* annotation = m_state->GetAnnotation();
  const qixString text = annotation->FormatMeasurement(kind);
  Rocket::Core::Element* row = Row(boxId);
  // No text means the shape has no such measurement; the hidden row is then also skipped by
  // ApplyMeasureBoxes.
  if (text.empty()) {
    SetDisplay(row, false);
    return 0;
  }
  SetDisplay(row, true);
  Rocket::Core::Element* box = Find(boxId);
  if (Rocket::Core::Element* parent = box != nullptr ? box->GetParentNode() : nullptr) {
    Rocket::Core::Element* label = nullptr;
    // Ends on the parent's last child, which is taken as the label. The check below keeps the box
    // itself from being overwritten when it comes last.
    for (int i = 0; i < parent->GetNumChildren(); ++i) label = parent->GetChild(i);
    // The shapes give their label keys in brackets, ready for the markup.
    if (label != nullptr && label != box)
      label->SetInnerRML(annotation->GetMeasurementLabelKey(kind) + " (" + EscapeXmlText(text) + ")");
  }
  const qixString key = GetMeasureSettingKey(kind);
  SetCheckbox(boxId, GetSetting(key, qixVariant(annotation->IsMeasurementOnByDefault(kind))).GetBool(), "");
  if (stored) {
    // Replaces the tick just taken from the settings with the annotation's own bit, and stores
    // that as the default for this kind of shape.
    SetCheckbox(boxId, (annotation->GetMeasureType() & bit) != 0, key);
    return 0;
  }
  return IsChecked(boxId) ? bit : 0;
}

// Rebuilds the whole mask from the boxes instead of flipping one bit. Both ticked gives 2 | 1 = 3,
// and none gives 0.
void qixvAnnotationDetails::ApplyMeasureBoxes()
{
  std::int32_t bits = 0;
  for (const auto& [id, kind, bit] : {std::tuple<const char*, int, std::int32_t>{"showarea", 2, 2}, {"showlength", 1, 1}}) {
    // A hidden row adds no bit, and its setting is left alone, since its tick says nothing about
    // this shape.
    if (!IsRowShown(id)) continue;
    const bool ticked = IsChecked(id);
    SetSetting(GetMeasureSettingKey(kind), qixVariant(ticked));
    if (ticked) bits |= bit;
  }
  m_state->GetAnnotation()->SetMeasureType(bits);
}

// ---------------------------------------------------------------------------
// The edit

void qixvAnnotationDetails::Open(qixvImageDocument& document, qixvState* state, bool keepOwnSettings,
                                 bool fromEditCommand)
{
  if (state == nullptr || state->GetAnnotation() == nullptr || GetDocument() == nullptr) return;
  // Opening the same state again changes nothing, so edits in progress survive. Another state
  // first cancels the current edit, which may delete an unsaved annotation.
  if (IsVisible() && m_state != nullptr) {
    if (m_state == state) return;
    Close("cancel");
  }
  // Setting the controls can raise change events, and ProcessEvent would take them for the user's
  // edits. It stays set until all controls are filled.
  m_updating = true;
  qixAnnotation* annotation = state->GetAnnotation();
  auto* pin = dynamic_cast<qixBitmapAnnotation*>(annotation);
  const bool isPin = dynamic_cast<qixPinAnnotation*>(annotation) != nullptr;
  state->AddWatcher(this);
  m_document = &document;
  m_state = state;
  if (Rocket::Core::Element* title = Find("annotationtitle")) title->SetAttribute("value", state->GetTitle());
  if (Rocket::Core::Element* details = Find("annotationdetails")) details->SetAttribute("value", state->GetDetails());

  // An annotation with an identifier keeps its own settings, as does one whose caller asks for it.
  // Any other counts as new and takes the remembered defaults.
  const bool stored = !state->GetIdentifier().empty() || keepOwnSettings;
  std::int32_t bits = FillMeasureRow("showarea", 2, 2, stored);
  bits |= FillMeasureRow("showlength", 1, 1, stored);

  const bool showHistogram = state->GetShowHistogram(), showLineProfile = state->GetShowLineProfile();
  SetDisplay(Row("showhistogram"), false);
  SetDisplay(Row("showlineprofile"), false);
  bool histogram = false, lineProfile = false;
  state->GetGraphAvailability(histogram, lineProfile);
  // At most one graph row is shown, and the histogram wins if both are available.
  if (histogram) {
    SetDisplay(Row("showhistogram"), true);
    SetCheckbox("showhistogram", showHistogram, "");
  } else if (lineProfile) {
    SetDisplay(Row("showlineprofile"), true);
    SetCheckbox("showlineprofile", showLineProfile, "");
  }

  if (stored) {
    SetCheckbox("showtitle", state->GetShowTitle(), "");
    if (isPin && pin != nullptr)
      SelectButton("pinbuttons", "pin", pin->GetIconName());
    else
      SelectColourOf(annotation->GetColour());
    // The snapshot that Close restores from. Title, details and the show flags belong to the state
    // rather than the annotation, so they are kept beside the XML.
    qixXmlDocument written;
    m_savedAnnotation = PrintXmlNode(annotation->WriteXml(&written, &written));
    m_savedShowTitle = state->GetShowTitle();
    m_savedShowHistogram = state->GetShowHistogram();
    m_savedShowLineProfile = state->GetShowLineProfile();
    m_savedColour = annotation->GetColour();
    m_savedMeasureType = annotation->GetMeasureType();
    m_savedTitle = state->GetTitle();
    m_savedDetails = state->GetDetails();
    m_hasSnapshot = true;
  } else {
    // A new annotation takes its values from the boxes, the reverse of the branch above.
    annotation->SetMeasureType(bits);
    state->SetShowTitle(IsChecked("showtitle"));
    if (isPin && pin != nullptr) pin->SetIcon(GetSetting("pin", qixVariant("pinred")).GetString());
    // Tells Close that cancelling means deleting, and keeps an older annotation's snapshot from
    // being applied to this one.
    m_hasSnapshot = false;
  }
  SetDisplay(Find("colorbuttons"), !isPin);
  SetDisplay(Find("pinbuttons"), isPin);
  m_updating = false;

  if (fromEditCommand && annotation->IsEditable()) {
    Show(kShow, false, false);
  } else {
    ApplyPosition();
    RestoreGeometry();
    Show(kShow, false, true);
  }
  FitContent();
  if (Rocket::Core::Element* title = Find("annotationtitle")) title->Focus();
}

// Ends the edit; any result but "ok" cancels. Without a state there is nothing to save or undo,
// and the window just hides.
void qixvAnnotationDetails::Close(const qixString& result)
{
  qixvState* state = m_state;
  if (state == nullptr) {
    Hide();
    return;
  }
  // Comes before the delete below, so that the dialog isn't notified of a destruction it started
  // itself.
  state->RemoveWatcher(this);
  qixvImageDocument* document = m_document;
  if (result != "ok") {
    if (m_hasSnapshot) {
      qixAnnotation* old = state->GetAnnotation();
      std::unique_ptr<qixvAnnotation> restored;
      try {
        restored = CreateViewerAnnotationFromXml(m_savedAnnotation, old->GetTransform());
      } catch (const qixException&) {
        // Text written by the annotation itself: it reads back.
      }
      // If the text could not be read, the current annotation stays, and the saved values below
      // are still put back on it.
      if (restored) {
        state->ReleaseTag();
        state->SetAnnotation(std::unique_ptr<qixAnnotation>(std::move(restored)));
      }
      state->SetShowTitle(m_savedShowTitle);
      state->SetShowHistogram(m_savedShowHistogram);
      state->SetShowLineProfile(m_savedShowLineProfile);
      // Fetched anew from the state, because SetAnnotation may have replaced the object that old
      // points to.
      state->GetAnnotation()->SetColour(m_savedColour);
      state->GetAnnotation()->SetMeasureType(m_savedMeasureType);
      state->SetTitle(m_savedTitle);
      state->SetDetails(m_savedDetails);
      state->GetAnnotation()->OnChanged();
    } else if (document != nullptr) {
      // Through the document, so that its listeners hear of it.
      m_state = nullptr;
      // The state must not be used after this call. m_state is already null, so Hide won't touch
      // it either.
      AnnotationsOf(*document).DeleteAnnotation(state, false);
    }
  } else {
    // Read from the inputs once more, so text that has not raised a change event yet is saved too.
    state->SetTitle(InputValue(Find("annotationtitle")));
    state->SetDetails(InputValue(Find("annotationdetails")));
    if (document != nullptr) AnnotationsOf(*document).SaveAnnotation(state);
    qixvWindowHost* view = View();
    // Must precede Hide, which may switch to the pointer tool, after which the annotation tool
    // would no longer be current.
    if (qixvToolManager* tools = view != nullptr ? view->GetTools() : nullptr)
      if (tools->GetCurrentToolId() == qixvToolAnnotationId)
        if (auto* drawing = dynamic_cast<qixvToolAnnotation*>(tools->GetCurrentTool()))
          drawing->RepeatIconPlacement(state);
  }
  Hide();
}

void qixvAnnotationDetails::SwitchToPointerUnlessSticky()
{
  qixvWindowHost* view = View();
  qixvToolManager* tools = view != nullptr ? view->GetTools() : nullptr;
  // A sticky tool stays current, so the user can go on with it after the dialog closes.
  if (tools != nullptr && !tools->GetCurrentTool()->sticky) tools->SetTool(qixvToolPointerId, nullptr, true);
}

void qixvAnnotationDetails::Hide()
{
  Show(kHide, false, false);
  if (GetView() != nullptr) GetView()->SetWindowButtonState(false, GetName());
  SetSetting("visible", qixVariant(false));
  // Covers callers that still hold a state; after a delete or a destroyed state m_state is null
  // and this is skipped.
  if (m_state != nullptr) m_state->RemoveWatcher(this);
  m_state = nullptr;
  // CancelEdit sets the flag when its caller wants the current tool kept.
  if (!m_keepTool) SwitchToPointerUnlessSticky();
  if (qixvWindowHost* view = View()) view->FocusActivePane();
}

void qixvAnnotationDetails::CancelEdit(bool keepTool)
{
  // Acts only on an open edit of an editable annotation; otherwise neither the dialog nor the tool
  // changes.
  if (!IsVisible() || m_state == nullptr || m_state->GetAnnotation() == nullptr ||
      !m_state->GetAnnotation()->IsEditable())
    return;
  // Set just around Close, because Hide reads it there; left set, it would stop later closes from
  // returning to the pointer.
  m_keepTool = keepTool;
  Close("cancel");
  m_keepTool = false;
  if (keepTool) return;
  qixvWindowHost* view = View();
  // Unlike the switch in Hide, this one ignores stickiness: cancelling without keepTool ends on
  // the pointer tool.
  if (qixvToolManager* tools = view != nullptr ? view->GetTools() : nullptr)
    tools->SetTool(qixvToolPointerId, nullptr, true);
}

void qixvAnnotationDetails::OnStateDestroyed(qixvState* state)
{
  if (state != m_state) return;
  // Forgotten before Hide, which would otherwise call RemoveWatcher on a state being destroyed.
  // Nothing is saved or restored, as there is no annotation left to write to.
  m_state = nullptr;
  Hide();
}

// ---------------------------------------------------------------------------
// Events

void qixvAnnotationDetails::ProcessEvent(Rocket::Core::Event& event)
{
  // Mutes the dialog's own changes during Open and late events after the edit has ended.
  if (m_updating || m_state == nullptr) return;
  Rocket::Core::Element* current = event.GetCurrentElement();
  qixString name = current != nullptr ? qixString(current->GetId()) : qixString();
  // Return and keypad Enter act as "ok", Escape as "cancel", except while
  // the focused input is composing.
  if (event == "keydown") name = qixvDialogAction(event);
  if (name == "ok" || name == "cancel") {
    // Heard once: the key goes no further than the first listener.
    if (event == "keydown" && event.IsInterruptible()) event.StopPropagation();
    Close(name);
    // Close has cleared m_state, so nothing below may run.
    return;
  }
  qixAnnotation* annotation = m_state->GetAnnotation();
  if (event == "change") {
    if (name == "annotationtitle" || name == "annotationdetails") {
      // Either input updates both texts, which is harmless since the other is unchanged. Cancel
      // puts back the saved ones.
      m_state->SetTitle(InputValue(Find("annotationtitle")));
      m_state->SetDetails(InputValue(Find("annotationdetails")));
    } else if (name == "showtitle") {
      m_state->SetShowTitle(current->HasAttribute("checked"));
      SetSetting("showtitle", qixVariant(m_state->GetShowTitle()));
    } else if (name == "showarea" || name == "showlength") {
      ApplyMeasureBoxes();
    } else if (name == "showhistogram") {
      // The state shows the graph only if its row is shown too, while the setting keeps the bare
      // tick.
      m_state->SetShowHistogram(IsChecked("showhistogram") && IsRowShown("showhistogram"));
      SetSetting("showhistogram", qixVariant(IsChecked("showhistogram")));
    } else if (name == "showlineprofile") {
      m_state->SetShowLineProfile(IsChecked("showlineprofile") && IsRowShown("showlineprofile"));
      SetSetting("showlineprofile", qixVariant(IsChecked("showlineprofile")));
    }
  } else if (event == "click") {
    // The target is the element actually clicked, which may lie inside the one that listens, so
    // the class test decides what was chosen.
    Rocket::Core::Element* target = event.GetTargetElement();
    if (target != nullptr && target->IsClassSet("color")) {
      const qixString colour = target->GetId();
      // Applied at once as a preview; for a stored annotation Close brings back m_savedColour on
      // cancel.
      annotation->SetColour(qixColor(colour));
      SetSetting("color", qixVariant(colour));
      SelectButton("colorbuttons", "color", colour);
    } else if (target != nullptr && target->IsClassSet("pin")) {
      const qixString icon = target->GetId();
      SetSetting("pin", qixVariant(icon));
      if (auto* pin = dynamic_cast<qixBitmapAnnotation*>(annotation)) pin->SetIcon(icon);
      SelectButton("pinbuttons", "pin", icon);
    }
  }
  qixvGuiWindow::ProcessEvent(event);
}
