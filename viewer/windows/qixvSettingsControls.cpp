// The settings window's radio, selection and slider controls, the value
// mappings of the sliders, the displays that put a setting into its
// controls, and the file-type switches of the Browser page.
#include "viewer/windows/qixvSettings.h"

#include "foundation/qixRounding.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixUnits.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/gui/qixvDropTarget.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

qixString Decimal(std::int32_t value) { return FormatString("%d", value); }

// Sets a control's value as its text.
void SetControlValue(Rocket::Core::Element* element, const qixString& text)
{
  // The element must not be null: the cast of a null pointer yields null as well, and the other
  // branch would then call through it. The displays test what FindElement returns before they come
  // here.
  if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(element))
    control->SetValue(text);
  else
    element->SetAttribute("value", Rocket::Core::String(text));
}

void SetLabel(Rocket::Core::Element* label, const qixString& text)
{
  // A null label is accepted, so ShowSlider can hand over the result of FindElement untested.
  if (label == nullptr) return;
  while (label->GetNumChildren() > 0) label->RemoveChild(label->GetChild(0));
  // The text is parsed as markup, not taken literally. Text that may hold markup characters has to
  // be escaped by the caller, as ShowTextureCacheSize does.
  label->SetInnerRML(text);
}

}  // namespace

std::int32_t ZoomToSliderPosition(std::int32_t zoom)
{
  switch (zoom) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    // A factor without a stop of its own, such as 3, or the 0 that ZoomOf gives for a scale that
    // is not positive, lands on the 2x stop. MinimumScaleFromPosition has the same default.
    default: return 1;
  }
}

namespace qixvSettingsSliders {

std::int32_t UiScalePosition(float value) { return value < 1.1f ? 1 : value < 1.75f ? 2 : 3; }
// The cast cuts off the fraction. The factors 1.0, 1.5 and 2.0 are exact in binary, so they read
// 100%, 150% and 200%.
qixString UiScaleText(float value) { return FormatString("%d%%", static_cast<int>(value * 100.0f)); }
float UiScaleFromPosition(std::int32_t position)
{
  // Positions other than 2 and 3 give 1.0, among them the 0 that the page handler gets from text
  // it can't read as a number.
  return position == 2 ? 1.5f : position == 3 ? 2.0f : 1.0f;
}

namespace {
std::int32_t ZoomOf(float minimumScale)
{
  // The zoom is the reciprocal of the smallest scale: 0.25 gives 4, and 0.3 gives 3.33, rounded to
  // 3. The test keeps zero out of the division; 0 stands for "no usable scale".
  return minimumScale > 0.0f ? qixRounding::RoundToInt32(1.0 / static_cast<double>(minimumScale)) : 0;
}
}  // namespace

std::int32_t DigitalZoomPosition(float minimumScale) { return ZoomToSliderPosition(ZoomOf(minimumScale)); }
qixString DigitalZoomText(float minimumScale)
{
  const std::int32_t zoom = ZoomOf(minimumScale);
  return zoom == 1 ? qixString("None") : FormatString("%dx", zoom);
}
float MinimumScaleFromPosition(std::int32_t position)
{
  // The inverse of DigitalZoomPosition at the four stops: position 3 gives 0.125, which ZoomOf
  // turns into 8 and ZoomToSliderPosition into 3 again. Change the two switches together, or a
  // stored choice shows at another stop than the one picked.
  switch (position) {
    case 0: return 1.0f;
    case 2: return 0.25f;
    case 3: return 0.125f;
    default: return 0.5f;
  }
}

// The clamp agrees with the ends of InertiaText: -1 shows at stop 0 with the text for disabled,
// and 7 at stop 4 with the text for weightless.
std::int32_t InertiaPosition(std::int32_t value) { return std::clamp(value, 0, 4); }
qixString InertiaText(std::int32_t value)
{
  if (value <= 0) return "[InertiaSettingDisabled]";
  if (value == 1) return "[InertiaSettingHeavy]";
  if (value == 2) return "[InertiaSettingNormal]";
  if (value == 3) return "[InertiaSettingLight]";
  return "[InertiaSettingWeightless]";
}

// The stops are tenths of the value. Rounding matters because a float can lie just below its
// tenth: 0.7f times 10.0 is about 6.9999999, which a plain cast would turn into 6. A value of 0 is
// lifted to stop 1.
std::int32_t ArrowKeyPosition(float value) { return std::clamp(qixRounding::RoundToInt32(value * 10.0), 1, 10); }
// The text isn't clamped like the position, so it shows the stored value: 0.05 reads 5% although
// the slider can't go below its 10% stop.
qixString ArrowKeyText(float value) { return FormatString("%d%%", qixRounding::RoundToInt32(value * 100.0)); }

// One stop is 50 units, so stops 3 to 20 stand for 150 to 1000. The division drops the remainder:
// 220 shows at stop 4, and moving the slider there stores 200 through OnScaleBarEvent.
std::int32_t ScaleBarLengthPosition(std::int32_t value) { return std::clamp(value / 50, 3, 20); }
std::int32_t LoadingThreadsPosition(std::int32_t value) { return std::clamp(value, 1, 8); }
// One stop is 128 MiB, which gives a range of 128 to 16384 MiB. A stored 500 shows at stop 3, the
// stop that stands for 384. OnPerformanceEvent multiplies by the same 128.
std::int32_t TextureCachePosition(std::int32_t mebibytes) { return std::clamp(mebibytes / 128, 1, 128); }
qixString TextureCacheText(std::int32_t mebibytes)
{
  // A negative size becomes 0 first, since the unsigned cast would make it enormous. The widening
  // comes before the multiplication because 4096 MiB is already 4294967296 bytes, one more than 32
  // bits can hold.
  return FormatByteSize(static_cast<std::uint64_t>(std::max(mebibytes, 0)) * 1048576u);
}
qixString GridScaleText(std::int32_t value) { return FormatString("%d \xC3\x97 %d", value, value); }

}  // namespace qixvSettingsSliders

namespace sl = qixvSettingsSliders;

// ---- Builders ---------------------------------------------------------------

void qixvSettings::AddSettingSwitch(Rocket::Core::Element* parent, const qixString& optionName,
                                    const qixString& extraClasses, const qixString& description, bool on,
                                    const qixString& offText, const qixString& onText)
{
  // The record lives on the heap, so the address that BuildSettingCheckbox receives stays the same
  // when ownership moves into m_switches two lines down. The record is null after that move and
  // must not be used again here.
  auto record = std::make_unique<qixvSettingSwitch>();
  // The on text comes before the off text in this call, while the parameters of AddSettingSwitch
  // have them the other way round. Both are plain strings, so the compiler won't notice a swap.
  BuildSettingCheckbox(*record, &m_switches, parent, optionName, extraClasses, on, onText, offText, description, "");
  m_switches.Add(std::move(record));
}

void qixvSettings::BuildSettingImageRadios(Rocket::Core::Element* parent,
                                           const std::vector<qixvSettingRadioOption>& items, const qixString& group,
                                           const qixString& descriptionKey, const qixString& containerClass,
                                           const qixString& entryId)
{
  // The entry id is what a display later searches by: ShowGridColour finds its radios through
  // "colorRadioButtons". Groups that are not looked up this way pass an empty id.
  Rocket::Core::Element* entry = CreateChildElement(parent, entryId, "settingsEntry", "div");
  CreateButtonElement(entry, "", "settingsDescription", descriptionKey, false);
  for (const qixvSettingRadioOption& item : items) {
    const qixString classes =
        containerClass.empty() ? qixString("imageRadioContainer") : "imageRadioContainer " + containerClass;
    Rocket::Core::Element* container = CreateChildElement(entry, "", classes, "div");
    // The group is the string that the page handlers compare with the radio's "name", for example
    // "thumbnailtype" or "color". The value is what they store, except on the scale bar page,
    // where it is cut from the id.
    Rocket::Core::Element* radio = CreateInputElement(container, item.id, "imageRadio", "radio", item.value, group, "", 0);
    // The grid colours have no caption, so their radios stand alone in the container.
    if (!item.caption.empty()) CreateButtonElement(container, "", "imageRadioText", item.caption, false);
    AddEventListener(radio, "change", false);
  }
}

void qixvSettings::BuildSettingSelection(Rocket::Core::Element* parent, const SelectionOptions& options,
                                         const qixString& name, const qixString& descriptionKey,
                                         const qixString& current)
{
  Rocket::Core::Element* entry = CreateChildElement(parent, "", "settingsEntry", "div");
  CreateButtonElement(entry, "", "settingsDescription", descriptionKey, false);
  Rocket::Core::Element* select = CreateSelectElement(entry, name);
  if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(select)) {
    // The options go in before SetValue below, so that the current value can select one of them.
    for (const auto& [caption, value] : options) control->Add(caption, value);
    select->SetAttribute("name", Rocket::Core::String(name));
    control->SetValue(current);
  }
  AddEventListener(select, "change", false);
  m_newSelections.emplace_back(select, 3);
}

Rocket::Core::Element* qixvSettings::BuildSettingSlider(Rocket::Core::Element* parent, const qixString& name,
                                                        const qixString& descriptionKey, std::int32_t minimum,
                                                        std::int32_t maximum, std::int32_t position,
                                                        std::int32_t step, bool withTextBox)
{
  Rocket::Core::Element* entry = CreateChildElement(parent, "", "settingsEntry", "div");
  CreateButtonElement(entry, "", "settingsDescription", descriptionKey, false);
  Rocket::Core::Element* container = CreateChildElement(entry, "", "sliderContainer", "div");
  // The two ids built here are a contract: "uiscale" gives "uiscaleslider" and "uiscalevalue".
  // ShowSlider looks both up by the same suffixes, and the page handlers compare the event's id
  // with the full string.
  Rocket::Core::Element* slider = CreateChildElement(container, name + "slider", "sliderBar", "input", "input");
  slider->SetAttribute("type", Rocket::Core::String("range"));
  slider->SetAttribute("min", static_cast<int>(minimum));
  slider->SetAttribute("max", static_cast<int>(maximum));
  slider->SetAttribute("step", static_cast<int>(step));
  slider->SetAttribute("value", Rocket::Core::String(Decimal(position)));
  slider->SetAttribute("default", static_cast<int>(position));
  AddEventListener(slider, "change", false);
  // An editable box needs "blur" besides "change", because OnGridEvent limits and rewrites its
  // text when the focus leaves. The box starts empty, unlike the label, so the page must call its
  // display afterwards, as BuildGridPage does with ShowGridSize.
  if (withTextBox) {
    Rocket::Core::Element* box =
        CreateInputElement(container, name + "value", "settingstextbox text", "text", "", "", "natural", 4);
    AddEventListener(box, "change", false);
    AddEventListener(box, "blur", false);
  } else {
    Rocket::Core::Element* label = CreateChildElement(container, name + "value", "sliderValue", "div");
    label->SetInnerRML(Decimal(position));
  }
  return slider;
}

// ---- Displays ---------------------------------------------------------------

Rocket::Core::Element* qixvSettings::ShowSlider(const qixString& name, std::int32_t position, const qixString& label)
{
  Rocket::Core::Element* slider = FindElement(name + "slider");
  // No slider means that its page has not been built. The display then does nothing, and the page
  // reads the setting itself when it is built.
  if (slider == nullptr) return nullptr;
  SetControlValue(slider, Decimal(position));
  SetLabel(FindElement(name + "value"), label);
  return slider;
}

void qixvSettings::ShowUiScale(float value) { ShowSlider("uiscale", sl::UiScalePosition(value), sl::UiScaleText(value)); }

void qixvSettings::ShowDigitalZoom(float minimumScale)
{
  ShowSlider("digitalzoom", sl::DigitalZoomPosition(minimumScale), sl::DigitalZoomText(minimumScale));
}

void qixvSettings::ShowInertia(std::int32_t value)
{
  const qixString text = sl::InertiaText(value);
  Rocket::Core::Element* slider = ShowSlider("inertia", sl::InertiaPosition(value), text);
  if (slider == nullptr) return;
  // The text is repeated as a tooltip on the slider's direct children, so the tooltip changes
  // along with the label.
  for (int i = 0; i < slider->GetNumChildren(); ++i)
    slider->GetChild(i)->SetAttribute("tooltip", Rocket::Core::String(text));
}

void qixvSettings::ShowArrowKeyStep(float value)
{
  ShowSlider("arrowkey", sl::ArrowKeyPosition(value), sl::ArrowKeyText(value));
}

void qixvSettings::ShowScaleBarLength(std::int32_t value)
{
  // The label shows the stored length, not the one of the stop: 175 stands at stop 3 and still
  // reads 175.
  ShowSlider("scalebarlength", sl::ScaleBarLengthPosition(value), Decimal(value));
}

void qixvSettings::ShowGridSize(std::int32_t value)
{
  Rocket::Core::Element* slider = FindElement("gridsizeslider");
  Rocket::Core::Element* box = FindElement("gridsizevalue");
  if (slider == nullptr || box == nullptr) return;
  // Setting the two values can raise "change" events. While the guard is up OnGridEvent returns at
  // once, so showing a stored size doesn't store it again. The flag is lowered by hand: a return
  // added before that line would leave the grid page deaf to the user.
  m_gridGuard = true;
  SetControlValue(slider, Decimal(value));
  SetControlValue(box, Decimal(value));
  m_gridGuard = false;
}

void qixvSettings::ShowGridColour(const qixString& colour)
{
  Rocket::Core::Element* group = FindElement("colorRadioButtons");
  if (group == nullptr) return;
  m_gridGuard = true;
  Rocket::Core::ElementList radios;
  // The search stays inside the group because the thumbnail and scale bar radios share the class
  // "imageRadio".
  group->GetElementsByClassName(radios, "imageRadio");
  // Unchecks first, so that no group ever holds two checked radios.
  for (Rocket::Core::Element* radio : radios)
    if (qixString(radio->GetAttribute<Rocket::Core::String>("value", "")) != colour) radio->RemoveAttribute("checked");
  // A colour that none of the radios has leaves the whole group unchecked.
  for (Rocket::Core::Element* radio : radios)
    if (qixString(radio->GetAttribute<Rocket::Core::String>("value", "")) == colour)
      radio->SetAttribute("checked", Rocket::Core::String());
  m_gridGuard = false;
}

void qixvSettings::ShowGridScale(std::int32_t value, bool exportScale)
{
  // The same name is the id of the switch and, with the suffixes, of the slider and its label.
  // That is how one string reaches all three below.
  const qixString name = exportScale ? "gridscaleexport" : "gridscaleclipboard";
  Rocket::Core::Element* slider = FindElement(name + "slider");
  if (slider == nullptr) return;
  m_gridGuard = true;
  // A negative value means off. With -1 the slider and its label disappear together, as they share
  // this container, and the switch is unchecked below; 400 shows them, with the switch checked.
  if (Rocket::Core::Element* container = slider->GetParentNode())
    container->SetProperty("display", value < 0 ? "none" : "block");
  SetControlValue(slider, Decimal(value));
  SetLabel(FindElement(name + "value"), sl::GridScaleText(value));
  SetCheckedById(name, value >= 0);
  m_gridGuard = false;
}

void qixvSettings::ShowLoadingThreads(std::int32_t value)
{
  ShowSlider("loadingthreads", sl::LoadingThreadsPosition(value), Decimal(value));
}

void qixvSettings::ShowTextureCacheSize(std::int32_t mebibytes)
{
  ShowSlider("texturecache", sl::TextureCachePosition(mebibytes), EscapeXmlText(sl::TextureCacheText(mebibytes)));
}

void qixvSettings::ShowThumbnailType(const qixString& type)
{
  // The id is made from the stored type, so "macro" finds "thumbmacro". An unknown type finds no
  // radio and changes nothing.
  if (Rocket::Core::Element* radio = FindElement("thumb" + type)) radio->SetAttribute("checked", Rocket::Core::String());
}

void qixvSettings::ShowActiveLayout(std::int32_t number)
{
  Rocket::Core::Element* contents = FindElement("settingsScreenContents");
  if (contents == nullptr) return;
  const qixString active = FormatString("sc%d", number);
  for (int i = 0; i < contents->GetNumChildren(); ++i) {
    Rocket::Core::Element* child = contents->GetChild(i);
    // Sets the class on the match and takes it off the others in one pass: number 2 marks "sc2". A
    // number without an element leaves none marked.
    child->SetClass("activeLayout", qixString(child->GetId()) == active);
  }
}

void qixvSettings::ShowActiveLanguage(const qixString& elementId)
{
  Rocket::Core::Element* entry = FindElement(elementId);
  if (entry == nullptr) return;
  // This clears the entry's own class too, so it has to run before the class is set below.
  if (Rocket::Core::Element* parent = entry->GetParentNode())
    for (int i = 0; i < parent->GetNumChildren(); ++i) parent->GetChild(i)->SetClass("activeLanguage", false);
  if (!entry->IsClassSet("activeLanguage")) entry->SetClass("activeLanguage", true);
}

void qixvSettings::SetCheckedById(const qixString& id, bool checked)
{
  Rocket::Core::Element* element = FindElement(id);
  // The state is the presence of the attribute, not its text. Nothing is touched when it already
  // fits, so a repeated call causes no attribute change.
  if (element == nullptr || element->HasAttribute("checked") == checked) return;
  if (checked)
    element->SetAttribute("checked", Rocket::Core::String("true"));
  else
    element->RemoveAttribute("checked");
}

// ---- File types -------------------------------------------------------------

void qixvSettings::CollectFileTypes()
{
  m_fileTypes.clear();
  // Types without extensions are dropped here because the methods below call front() on the list
  // without testing it, which is undefined for an empty vector.
  for (qixvDropTarget::FileType& type : qixvDropTarget::RegistryFileTypes())
    if (!type.extensions.empty()) m_fileTypes.push_back({std::move(type.description), std::move(type.extensions)});
}

void qixvSettings::BuildFileTypeSwitches(Rocket::Core::Element* container)
{
  for (const FileType& type : m_fileTypes) {
    qixString joined;
    for (const qixString& extension : type.extensions) joined += (joined.empty() ? "" : ", ") + extension;
    // Skips a type whose only extension is this one. A type that lists it beside others still gets
    // its switch.
    if (joined == "qixr") continue;
    const qixString label = type.description + " (" + joined + ")";
    // The first extension becomes the id of the switch and so the key of the whole type in setting
    // 49. The switches start unchecked; ShowFileTypes sets them from the setting.
    AddSettingSwitch(container, type.extensions.front(), "filetype", "", false, label, label);
  }
  Rocket::Core::ElementList inputs;
  container->GetElementsByClassName(inputs, "filetype");
  for (Rocket::Core::Element* input : inputs) AddEventListener(input, "change", false);
}

void qixvSettings::ShowFileTypes(const qixString& keys)
{
  // Empty pieces are left out, so "a,,b" yields two keys. An empty setting yields none, which
  // unchecks all the switches.
  std::vector<qixString> parts;
  for (const qixString& part : qixString::Split(keys, ",", false))
    if (!part.empty()) parts.push_back(part);
  // Each switch changed below can raise "change". Without the guard OnBrowserEvent would collect a
  // half-updated set and store it over the setting being shown.
  m_fileTypeGuard = true;
  for (const FileType& type : m_fileTypes) {
    const qixString& key = type.extensions.front();
    SetCheckedById(key, std::find(parts.begin(), parts.end(), key) != parts.end());
  }
  m_fileTypeGuard = false;
}

std::vector<qixString> qixvSettings::ExpandFileTypeExtensions(const std::vector<qixString>& keys) const
{
  std::vector<qixString> out;
  // Turns each key back into its type's full list: the key "tif" of a type with "tif" and "tiff"
  // adds both. The result follows the order of the keys. A key without a type adds nothing, and a
  // repeated key adds its list again.
  for (const qixString& key : keys)
    for (const FileType& type : m_fileTypes)
      if (EqualsNoCase(type.extensions.front(), key)) out.insert(out.end(), type.extensions.begin(), type.extensions.end());
  return out;
}
