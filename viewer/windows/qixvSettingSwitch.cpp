/*
 * Builds an on/off switch out of GUI elements and keeps its state text and knob in step with the
 * input. BuildSettingCheckbox makes the elements and fills a record, which the caller hands to
 * Add. From then on a "change" event finds its record through the input element, goes to the owner
 * first, and then puts the record on the animation list. Animate, called once per frame, moves the
 * knobs and drops each record whose slide is done.
 */
#include "viewer/windows/qixvSettingSwitch.h"

#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <algorithm>

qixvSettingSwitch& BuildSettingCheckbox(qixvSettingSwitch& record, Rocket::Core::EventListener* listener,
                                        Rocket::Core::Element* parent, const qixString& optionName,
                                        const qixString& extraClasses, bool on, const qixString& onText,
                                        const qixString& offText, const qixString& description,
                                        const qixString& iconClass)
{
  Rocket::Core::Element* entry = CreateChildElement(parent, optionName + "container", "settingsEntry", "div");
  if (!description.empty()) CreateButtonElement(entry, "", "settingsDescription", description, false);
  Rocket::Core::Element* label = CreateChildElement(
      entry, "", iconClass.empty() ? "settingsCheckboxLabel" : "settingsCheckboxLabel settingsCheckboxLabelWithIcon",
      "label", "label");
  if (!iconClass.empty()) CreateChildElement(label, "", "settingsCheckboxIcon " + iconClass, "span");
  // The label names the input by its id, so the id passed to CreateInputElement below must be the
  // same optionName.
  label->SetAttribute("for", Rocket::Core::String(optionName));
  Rocket::Core::Element* container = CreateChildElement(label, "", "settingsCheckboxContainer", "span");
  const qixString classes = extraClasses.empty() ? qixString("settingsCheckbox") : extraClasses + " settingsCheckbox";
  Rocket::Core::Element* input = CreateInputElement(container, optionName, classes, "checkbox", "", optionName, "", 0);
  // The presence of the attribute is the state, not its value: ProcessEvent tests it with
  // HasAttribute.
  if (on) input->SetAttribute("checked", Rocket::Core::String());
  // The knob follows the input in its container: the GUI library lays out
  // no children of an input, and the track it slides over is the input.
  Rocket::Core::Element* knob = CreateChildElement(container, "", "settingsCheckboxInner", "div");
  Rocket::Core::Element* text = CreateChildElement(label, "", "settingsCheckboxText", "span");
  text->SetInnerRML(EscapeXmlText(on ? onText : offText));
  if (on) knob->SetProperty("left", qixvGui::Length(static_cast<float>(qixvSettingCheckboxUpdater::kKnobOn), "dp"));
  if (listener != nullptr) input->AddEventListener("change", listener, false);

  record.listener = listener;
  record.input = input;
  record.knob = knob;
  record.text = text;
  record.hasStateText = 1;
  record.offText = offText;
  record.onText = onText;
  record.optionName = optionName;
  record.step = 0;
  record.checked = on;
  return record;
}

qixvSettingCheckboxUpdater::qixvSettingCheckboxUpdater(qixvSettingCheckboxListener* owner) : m_owner(owner) {}

// The animation list holds bare pointers into m_switches, so it is emptied first. The listeners
// are unbound while the records that name them still exist.
qixvSettingCheckboxUpdater::~qixvSettingCheckboxUpdater()
{
  m_animating.clear();
  for (const auto& record : m_switches)
    if (record->input != nullptr && record->listener != nullptr)
      record->input->RemoveEventListener("change", record->listener, false);
  m_switches.clear();
}

// The list holds pointers, so the returned reference stays valid while other records come and go,
// until this one is removed.
qixvSettingSwitch& qixvSettingCheckboxUpdater::Add(std::unique_ptr<qixvSettingSwitch> record)
{
  m_switches.push_back(std::move(record));
  return *m_switches.back();
}

qixvSettingSwitch* qixvSettingCheckboxUpdater::Find(const qixString& optionName) const
{
  for (const auto& record : m_switches)
    if (record->optionName == optionName) return record.get();
  return nullptr;
}

// optionName may be the record's own string: it is last read in the search, before erase frees the
// record. Dropping the record from m_animating takes out all its entries, since ProcessEvent can
// add it more than once.
void qixvSettingCheckboxUpdater::Remove(const qixString& optionName)
{
  auto it = std::find_if(m_switches.begin(), m_switches.end(),
                         [&](const auto& record) { return record->optionName == optionName; });
  if (it == m_switches.end()) return;
  qixvSettingSwitch* record = it->get();
  // The animation must never reach a freed record.
  m_animating.remove(record);
  if (record->input != nullptr && record->listener != nullptr)
    record->input->RemoveEventListener("change", record->listener, false);
  m_switches.erase(it);
}

void qixvSettingCheckboxUpdater::ProcessEvent(Rocket::Core::Event& event)
{
  if (event != "change") return;
  Rocket::Core::Element* element = event.GetTargetElement();
  qixvSettingSwitch* record = nullptr;
  for (const auto& r : m_switches)
    if (r->input == element) record = r.get();
  if (record == nullptr) return;
  const bool state = element->HasAttribute("checked");
  // The id is passed as a copy, so it outlives an element or record that the owner removes during
  // the call.
  if (m_owner != nullptr) m_owner->OnSettingCheckboxChanged(qixString(element->GetId()), state);
  // The owner's reaction may have removed the switch.
  if (std::none_of(m_switches.begin(), m_switches.end(), [&](const auto& r) { return r.get() == record; })) return;
  if (state != record->checked) {
    if (record->hasStateText != 0 && record->text != nullptr)
      record->text->SetInnerRML(EscapeXmlText(state ? record->onText : record->offText));
    record->step = 0;
    record->checked = state;
  }
  m_animating.push_back(record);
}

// The knob moves 2.5 dp a step and is cut to whole dp. Switching on, step 1 gives 5.5, set as 5,
// and step 10 gives 28; switching off, step 1 gives 25.5, set as 25, and step 10 gives 3. The
// clamp holds later steps at the end: step 11 on would be 30.5 and is set as 28.
void qixvSettingCheckboxUpdater::Animate()
{
  for (auto it = m_animating.begin(); it != m_animating.end();) {
    qixvSettingSwitch* record = *it;
    record->step += 1;
    float x = static_cast<float>(record->step) * 2.5f;
    x = record->checked ? x + 3.0f : 28.0f - x;
    const std::int32_t v = std::clamp(static_cast<std::int32_t>(x), kKnobOff, kKnobOn);
    if (record->knob != nullptr) record->knob->SetProperty("left", qixvGui::Length(static_cast<float>(v), "dp"));
    it = record->step >= kFrames ? m_animating.erase(it) : std::next(it);
  }
}
