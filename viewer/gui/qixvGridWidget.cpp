/*
 * Shows the name of the grid cell under the pointer and edits one document's grid from a pane that
 * slides in on a click. The pane is built on first use; after that each Update refreshes the cell
 * name and moves the slide on by one frame. Edits arrive as UI events in the pane's ProcessEvent,
 * stored defaults in OnSettingVariantChanged, and SetSize, SetOffsets and SetColour apply them to
 * the controls and the document's grid. Writing a control can itself raise a change event, so
 * m_guard marks the pane's own writes and ProcessEvent drops the events they cause.
 */
#include "viewer/gui/qixvGridWidget.h"

#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/documents/qixvDocumentInput.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/documents/qixvImageGrid.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvMenu.h"

#include <algorithm>
#include <cctype>

namespace {

// Each name serves twice in Build: "Red" gives the button the id "red", which SetColour later
// parses as the colour, and the style class "colorRed".
constexpr const char* kColourNames[] = {"Black", "White", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"};

std::int32_t IntOf(const qixString& text) { return static_cast<std::int32_t>(qixVariant(text).GetInt64()); }
qixString Text(std::int32_t value) { return FormatString("%d", value); }

qixString LowerCopy(const qixString& text)
{
  qixString out = text;
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

Rocket::Core::Element* CreateRangeElement(Rocket::Core::Element* parent, const qixString& id,
                                          const qixString& className, std::int32_t min, std::int32_t max,
                                          std::int32_t step, std::int32_t value)
{
  Rocket::Core::Element* element = CreateChildElement(parent, id, className, "input", "input");
  element->SetAttribute("type", Rocket::Core::String("range"));
  // The limits go in before the value, so a start value such as 1000 is not measured against a
  // range that has not been set yet.
  element->SetAttribute("min", static_cast<int>(min));
  element->SetAttribute("max", static_cast<int>(max));
  element->SetAttribute("step", static_cast<int>(step));
  element->SetAttribute("value", static_cast<int>(value));
  element->SetAttribute("default", static_cast<int>(value));
  return element;
}

// ---------------------------------------------------------------------------
// The pane

qixvGridWidgetSettings::qixvGridWidgetSettings(qixSettingsManager* settings)
    : qixSettingsChangeListener(settings, std::vector<int>{kSpacing, kColour}), m_settings(settings)
{
}

qixvGridWidgetSettings::~qixvGridWidgetSettings()
{
  // The bindings go first, while the elements they name still exist; only then does the pane leave
  // its parent and lose the reference taken in Build.
  RemoveAllEventBindings(m_bindings);
  if (m_pane != nullptr) {
    if (Rocket::Core::Element* parent = m_pane->GetParentNode()) parent->RemoveChild(m_pane);
    m_pane->RemoveReference();
  }
}

void qixvGridWidgetSettings::Bind(Rocket::Core::Element* element, const char* event)
{
  // Recording the binding in m_bindings is what lets the destructor undo it; a listener added past
  // this list would outlive the pane object.
  AddEventBinding(m_bindings, element, event, this, false);
}

void qixvGridWidgetSettings::Build(Rocket::Core::Element* parent, qixvImageDocument& document)
{
  m_document = &document;
  m_pane = CreateChildElement(parent, "gridwidgetsettings", "", "div");
  // This reference keeps m_pane valid even if the parent lets go of it first. The other element
  // pointers hold none of their own and rely on staying inside the pane.
  m_pane->AddReference();
  Rocket::Core::Element* controls = CreateChildElement(m_pane, "gridwidgetsettingscontrols", "", "div");
  CreateButtonElement(controls, "", "imagecontrolheading", "[SettingsGridSize] (µm)", false);
  m_sizeIcon = CreateChildElement(controls, "gridsizeicon", "imagecontrolicon", "div");
  Bind(m_sizeIcon, "dblclick");
  m_sizeSlider = CreateRangeElement(controls, "gridsizeslider", "imagecontrolslider", 0, kMaxSize, 50, 1000);
  Bind(m_sizeSlider, "change");
  m_sizeBox = CreateInputElement(controls, "", "settingstextbox text", "text", "1000", "", "natural", 4);
  Bind(m_sizeBox, "change");
  Bind(m_sizeBox, "blur");
  CreateChildElement(controls, "", "spacer", "div");
  CreateButtonElement(controls, "", "imagecontrolheading", "[SettingsGridColour]", false);
  m_colours = CreateChildElement(controls, "colorbuttons", "", "div");
  for (const char* name : kColourNames) {
    Rocket::Core::Element* button =
        CreateChildElement(m_colours, LowerCopy(name), qixString("color color") + name, "div");
    Bind(button, "click");
  }
  CreateChildElement(controls, "", "spacer", "div");
  CreateButtonElement(controls, "", "imagecontrolheading", "[SettingsGridOffset] (µm)", false);
  m_xLabel = CreateButtonElement(controls, "gridoffsetsliderxtext", "imagecontrolicon imagecontrolicontext", "x", false);
  Bind(m_xLabel, "dblclick");
  // Both offset sliders start at -1000 to 1000 to match the start size of 1000; SetSize later
  // keeps their range at minus to plus one cell size.
  m_xSlider = CreateRangeElement(controls, "gridoffsetsliderx", "imagecontrolslider", -1000, 1000, 1, 0);
  Bind(m_xSlider, "change");
  m_xBox = CreateInputElement(controls, "", "settingstextbox text", "text", "1000", "", "integer", 0);
  Bind(m_xBox, "change");
  CreateChildElement(controls, "", "clear", "div");
  m_yLabel = CreateButtonElement(controls, "gridoffsetsliderytext", "imagecontrolicon imagecontrolicontext", "y", false);
  Bind(m_yLabel, "dblclick");
  m_ySlider = CreateRangeElement(controls, "gridoffsetslidery", "imagecontrolslider", -1000, 1000, 1, 0);
  Bind(m_ySlider, "change");
  m_yBox = CreateInputElement(controls, "", "settingstextbox text", "text", "1000", "", "integer", 0);
  Bind(m_yBox, "change");
  m_hideButton = CreateButtonElement(controls, "gridHideButton", "button", "[SettingsHideGrid]", false);
  Bind(m_hideButton, "click");
  // The pane starts hidden and waits for Show(true) to give it back its display.
  m_pane->SetProperty("display", "none");
  try {
    // This has to come last, since SetSize and SetColour write to the controls created above.
    Refresh();
  } catch (const qixException&) {
    // Without the stored size and colour the pane keeps its start values.
  }
}

void qixvGridWidgetSettings::Show(bool on)
{
  if (on == m_shown) return;
  m_shown = on;
  // The slide starts from the far end of its direction: 0 counts up to 8 on the way in, 8 counts
  // down to 0 on the way out. Turning round in mid-slide therefore jumps to that end first. The
  // display is switched on here but off only in Animate, so the pane stays visible while it slides
  // out.
  m_step = on ? 0 : 8;
  if (on && m_pane != nullptr) m_pane->SetProperty("display", "block");
}

void qixvGridWidgetSettings::Animate(std::int32_t y)
{
  if (m_pane == nullptr) return;
  auto place = [this, y] {
    // The right edge moves in eight steps: step 0 gives -300px, step 4 gives 153 - 300 = -147px,
    // and step 8 gives 306 - 300 = 6px, the resting place.
    m_pane->SetProperty("right", FormatString("%dpx", static_cast<std::int32_t>(38.25 * m_step) - 300));
    m_pane->SetProperty("top", FormatString("%dpx", y + 4));
  };
  if (m_shown) {
    // At step 8 the pane has arrived and is not placed again until the next slide.
    if (m_step <= 7) {
      ++m_step;
      place();
    }
  } else {
    if (m_step > 0) {
      --m_step;
      place();
    }
    if (m_step == 0) m_pane->SetProperty("display", "none");
  }
}

void qixvGridWidgetSettings::SetSize(const qixString& text)
{
  // The listener is registered in the constructor, so a setting can change before Build has made
  // any controls; such a call is dropped.
  if (m_pane == nullptr || m_document == nullptr) return;
  const std::int32_t n = IntOf(text);
  // A size out of range is ignored, not clamped: 6000 typed into the box changes nothing until the
  // blur event turns it into 5000.
  if (n < 0 || n > kMaxSize) return;
  m_guard = true;
  // A size of 0 would make the offsets' proportion divide by zero.
  const std::int32_t c = std::max(n, 1);
  const std::int32_t old = m_size;
  // The offsets are read before the sliders get their new limits, because a narrower range could
  // cut them down and spoil the proportion.
  const std::int32_t x = IntOf(GetFormControlValue(m_xSlider));
  const std::int32_t y = IntOf(GetFormControlValue(m_ySlider));
  SetFormControlValue(m_sizeSlider, Text(c));
  // A text that reads as 0 goes back into the box unchanged, while the slider and the grid get 1.
  SetFormControlValue(m_sizeBox, n != 0 ? Text(c) : text);
  for (Rocket::Core::Element* slider : {m_xSlider, m_ySlider}) {
    slider->SetAttribute("max", static_cast<int>(c));
    slider->SetAttribute("min", static_cast<int>(-c));
  }
  // The offsets keep their share of the cell: at size 1000 an offset of 250 becomes 250 / 1000 *
  // 500 = 125 when the size drops to 500. The cast cuts fractions towards zero.
  const auto x2 = static_cast<std::int32_t>(static_cast<float>(x) / static_cast<float>(old) * static_cast<float>(c));
  const auto y2 = static_cast<std::int32_t>(static_cast<float>(y) / static_cast<float>(old) * static_cast<float>(c));
  SetFormControlValue(m_xSlider, Text(x2));
  SetFormControlValue(m_ySlider, Text(y2));
  SetFormControlValue(m_xBox, Text(x2));
  m_guard = false;
  SetFormControlValue(m_yBox, Text(y2));
  m_size = c;
  GridOf(*m_document).SetSpacing(c);
}

void qixvGridWidgetSettings::SetOffsets(const qixString& xText, const qixString& yText, bool fromTextBox)
{
  if (m_pane == nullptr || m_document == nullptr) return;
  m_guard = true;
  std::int32_t x = IntOf(xText), y = IntOf(yText);
  // Typed offsets have no limit of their own, so they are held to one cell size either way; the
  // sliders already carry that range.
  if (fromTextBox) {
    x = std::clamp(x, -m_size, m_size);
    y = std::clamp(y, -m_size, m_size);
  }
  SetFormControlValue(m_xSlider, Text(x));
  SetFormControlValue(m_ySlider, Text(y));
  // A text that reads as 0 is put back as it came, so the box is not rewritten to "0" under the
  // user's hands.
  SetFormControlValue(m_xBox, x != 0 ? Text(x) : xText);
  SetFormControlValue(m_yBox, y != 0 ? Text(y) : yText);
  m_guard = false;
  qixvImageGrid& grid = GridOf(*m_document);
  const float nx = grid.GetNmPerPixelX(), ny = grid.GetNmPerPixelY();
  // Micrometres become image pixels by way of nanometres: 50 µm at 250 nm per pixel is 50 * 1000 /
  // 250 = 200 pixels. Without a positive scale the offset on that axis is 0.
  grid.SetCentre(nx > 0.0f ? static_cast<float>(x) * 1000.0f / nx : 0.0f,
                 ny > 0.0f ? static_cast<float>(y) * 1000.0f / ny : 0.0f);
}

void qixvGridWidgetSettings::SetColour(const qixString& text)
{
  if (m_colours == nullptr || m_document == nullptr) return;
  m_guard = true;
  for (int i = 0; i < m_colours->GetNumChildren(); ++i) {
    Rocket::Core::Element* button = m_colours->GetChild(i);
    // The match is exact, so a colour text that differs from every button id, even in case only,
    // leaves no button checked but is still applied to the grid.
    if (button->IsClassSet("color")) button->SetClass("checked", qixString(button->GetId()) == text);
  }
  // The top byte is forced to FF whatever the parsed colour holds there.
  GridOf(*m_document).SetColour(qixColor(text).GetPacked(false) | 0xFF000000u);
  m_guard = false;
}

void qixvGridWidgetSettings::CommitInputs()
{
  if (m_pane == nullptr) return;
  for (Rocket::Core::Element* input : {m_sizeBox, m_xBox, m_yBox})
    SetFormControlValue(input, GetFormControlValue(input));
}

void qixvGridWidgetSettings::OnSettingVariantChanged(int id, const qixVariant& value)
{
  // A new default replaces the size this document had been given in the pane. The number travels
  // as text because SetSize takes the form the controls deliver.
  if (id == kSpacing) SetSize(Text(static_cast<std::int32_t>(value.GetInt64())));
  if (id == kColour) SetColour(value.GetString(false));
}

void qixvGridWidgetSettings::ProcessEvent(Rocket::Core::Event& event)
{
  const Rocket::Core::String& type = event.GetType();
  if ((type == "change" || type == "blur") && m_guard) return;
  const Rocket::Core::Element* current = event.GetCurrentElement();
  try {
    if (type == "dblclick") {
      // A double click on a label resets that axis alone; the other offset is read back from its
      // slider and passed through.
      if (current == m_xLabel) SetOffsets("0", GetFormControlValue(m_ySlider), false);
      if (current == m_yLabel) SetOffsets(GetFormControlValue(m_xSlider), "0", false);
      if (current == m_sizeIcon && m_settings != nullptr)
        SetSize(Text(static_cast<std::int32_t>(m_settings->GetSetting(kSpacing).GetInt64())));
    } else if (type == "click") {
      if (current == m_hideButton) {
        // This is the pane's one write to the stored settings; size, colour and offsets stay with
        // the document.
        if (m_settings != nullptr) m_settings->SetSetting(kShowGrid, qixVariant(false));
      } else if (!m_guard && event.GetTargetElement() != nullptr && event.GetTargetElement()->IsClassSet("color")) {
        SetColour(event.GetTargetElement()->GetId());
      }
    } else if (type == "change") {
      if (current == m_sizeSlider || current == m_sizeBox) {
        const std::int32_t v = IntOf(GetFormControlValue(const_cast<Rocket::Core::Element*>(current)));
        // Turning 0 into 1 before the call makes SetSize rewrite the box as well, so box, slider
        // and grid agree.
        SetSize(Text(v == 0 ? 1 : v));
      } else if (current == m_xSlider || current == m_ySlider) {
        SetOffsets(GetFormControlValue(m_xSlider), GetFormControlValue(m_ySlider), false);
      } else if (current == m_xBox || current == m_yBox) {
        SetOffsets(GetFormControlValue(m_xBox), GetFormControlValue(m_yBox), true);
      }
    } else if (type == "blur" && current == m_sizeBox) {
      // Leaving the box settles what SetSize refused while typing: 6000 becomes 5000 and -20
      // becomes 0, which is then applied as 1.
      std::int32_t v = std::clamp(IntOf(GetFormControlValue(m_sizeBox)), 0, kMaxSize);
      SetFormControlValue(m_sizeBox, Text(v));
      SetSize(Text(v == 0 ? 1 : v));
    }
  } catch (const qixException&) {
    // A setting that cannot be read or written leaves the pane as it is.
  }
}

// ---------------------------------------------------------------------------
// The widget

qixvGridWidget::qixvGridWidget(qixSettingsManager* settings, qixvImageDocument& document)
    : qixvWidget(settings), m_document(document), m_pane(settings)
{
}

qixvGridWidget::~qixvGridWidget() = default;

bool qixvGridWidget::IsAvailable() { return ReadBool(kSetting, true) && GridOf(m_document).IsShown(); }

void qixvGridWidget::Build()
{
  m_text = AddElement("div", {0, 5});
  GetRoot()->SetId("gridwidgetbutton");
  GetRoot()->SetClass("widgetClickable", true);
  m_text->SetClassNames("gridtext lenstextcolornormal");
  m_text->SetProperty("text-align", "center");
  m_text->SetAttribute("tooltip", Rocket::Core::String("[GridTooltip]"));
}

std::vector<qixvMenuItem> qixvGridWidget::GetMenuItems()
{
  return {qixvMenu::MakeItem("hidegrid", "icongridcell", "[SettingsHideGrid]", "G", "Ctrl")};
}

void qixvGridWidget::Hide(const qixString&)
{
  // The item id is ignored because the menu offers a single item. It clears the setting of the
  // grid itself, not the widget's own setting 59, so the overlay goes too.
  FocusParent();
  WriteBool(qixvGridWidgetSettings::kShowGrid, false);
}

void qixvGridWidget::SetVisible(bool visible)
{
  qixvWidget::SetVisible(visible);
  // Only the slide out is started here; the pane disappears once later Update calls have run it
  // down to step 0.
  if (!visible && m_pane.IsShown()) m_pane.Show(false);
}

void qixvGridWidget::Update()
{
  qixvImageGrid& grid = GridOf(m_document);
  // The name is cleared each time, so a hidden grid or a document without a pointer record ends
  // with an empty name, not the last one.
  m_cellName.clear();
  if (grid.IsShown()) {
    const qixvPointerRecords& records = InputOf(m_document).GetPointerRecords();
    if (auto it = records.last.find(&AsDocument(m_document)); it != records.last.end())
      m_cellName = grid.GetCellName(it->second.x, it->second.y);
  }
  // The grid gets the name even when the widget is inactive and shows "-" itself.
  grid.currentCellName = m_cellName;
  if (m_text != nullptr) {
    const qixString text = !m_cellName.empty() && IsActive() ? m_cellName : qixString("-");
    // Setting the inner RML parses it and rebuilds the content, so it is done only when the text
    // differs.
    if (qixString(m_text->GetInnerRML()) != text) m_text->SetInnerRML(text.c_str());
  }
  if (GetRoot() != nullptr)
    m_pane.Animate(static_cast<std::int32_t>(GetRoot()->GetOffsetTop() + GetRoot()->GetOffsetHeight()));
}

void qixvGridWidget::ProcessEvent(Rocket::Core::Event& event)
{
  // Button 1 is the right button in libRocket; its clicks go on to the base class instead of
  // toggling the pane.
  if (event.GetType() == "click" && EventButton(event) != 1) {
    // The pane becomes a sibling of the widget's root, so the root's bottom edge, which Update
    // hands to Animate, can serve as the pane's top.
    if (!m_pane.IsBuilt() && GetRoot() != nullptr && GetRoot()->GetParentNode() != nullptr)
      m_pane.Build(GetRoot()->GetParentNode(), m_document);
    m_pane.Show(!m_pane.IsShown());
    return;
  }
  qixvWidget::ProcessEvent(event);
}
