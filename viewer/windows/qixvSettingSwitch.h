#pragma once
// The on/off switch of the settings windows (the settings window and the
// image-controls window): its markup (BuildSettingCheckbox), the record of
// one switch, and the updater that hears the switches' "change" events,
// tells its owner and slides each knob to its new end in ten frames.
//
// Markup of one switch, appended to the parent:
//   div.settingsEntry#<name>container
//     [div.settingsDescription  description]
//     label.settingsCheckboxLabel[.settingsCheckboxLabelWithIcon] for=<name>
//       [span.settingsCheckboxIcon.<icon>]
//       span.settingsCheckboxContainer
//         input#<name>.settingsCheckbox type=checkbox [checked]  (the track)
//         div.settingsCheckboxInner   (the knob, "left" 3 dp off, 28 dp on)
//       span.settingsCheckboxText  on or off text
//
// Ownership: the updater owns the records of its switch list; the
// animation list only refers to them. Elements belong to their document,
// which must outlive the updater (the updater unbinds itself from every
// input when it goes). Main thread only.
#include "foundation/qixString.h"
#include "rocket/Core/EventListener.h"

#include <cstdint>
#include <list>
#include <memory>

namespace Rocket::Core {
class Element;
}

class qixvSettingCheckboxListener {
 public:
  virtual ~qixvSettingCheckboxListener() = default;
  // A switch of the option name was set to the state by the user.
  virtual void OnSettingCheckboxChanged(const qixString& optionName, bool state) = 0;
};

// The record of one switch.
struct qixvSettingSwitch {
  Rocket::Core::EventListener* listener = nullptr;  // bound to the input's "change"
  Rocket::Core::Element* input = nullptr;
  Rocket::Core::Element* knob = nullptr;
  Rocket::Core::Element* text = nullptr;
  std::int32_t hasStateText = 1;
  qixString offText;
  qixString onText;
  qixString optionName;
  std::int32_t step = 0;  // animation step, 0 when a change starts
  bool checked = false;
};

// One choice of a group of radio buttons: element id, value and caption.
struct qixvSettingRadioOption {
  qixString id;
  qixString value;
  qixString caption;
};

// Builds the switch into the parent, binds the listener to the input's
// "change" (bubbling phase) and fills the record. The caller appends the
// record to the updater it passed as listener. Throws what the element
// helpers throw (a null parent: qixViewException 8).
qixvSettingSwitch& BuildSettingCheckbox(qixvSettingSwitch& record, Rocket::Core::EventListener* listener,
                                        Rocket::Core::Element* parent, const qixString& optionName,
                                        const qixString& extraClasses, bool on, const qixString& onText,
                                        const qixString& offText, const qixString& description,
                                        const qixString& iconClass);

class qixvSettingCheckboxUpdater final : public Rocket::Core::EventListener {
 public:
  static constexpr std::int32_t kKnobOff = 3;
  static constexpr std::int32_t kKnobOn = 28;
  static constexpr std::int32_t kFrames = 10;

  // The owner is borrowed and hears every change.
  explicit qixvSettingCheckboxUpdater(qixvSettingCheckboxListener* owner);
  ~qixvSettingCheckboxUpdater() override;
  qixvSettingCheckboxUpdater(const qixvSettingCheckboxUpdater&) = delete;
  qixvSettingCheckboxUpdater& operator=(const qixvSettingCheckboxUpdater&) = delete;

  // A "change" of a switch's input: tells the owner the element's id and
  // state, updates the state text, and (re)starts the knob's slide.
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Takes ownership of a filled record.
  qixvSettingSwitch& Add(std::unique_ptr<qixvSettingSwitch> record);
  // Unbinds and frees the first record of the option name, and drops its
  // references from the animation list; nothing when none matches.
  void Remove(const qixString& optionName);
  // One frame of every sliding knob.
  void Animate();

  const std::list<std::unique_ptr<qixvSettingSwitch>>& GetSwitches() const { return m_switches; }
  qixvSettingSwitch* Find(const qixString& optionName) const;
  bool IsAnimating() const { return !m_animating.empty(); }

 private:
  qixvSettingCheckboxListener* m_owner;
  std::list<std::unique_ptr<qixvSettingSwitch>> m_switches;
  std::list<qixvSettingSwitch*> m_animating;
};
