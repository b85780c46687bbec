/*
 * Attaches a front end to each text widget through the engine's creation, destruction and value
 * hooks. Created puts an ImeFrontEnd into a map keyed by the widget's address, and Destroying
 * erases it again. In between, the front end's ProcessEvent handles each "imemessage": it sets the
 * script classes, rebuilds the candidate list, hands the composition to the widget and then places
 * the window by the caret. ValueSet refreshes the same classes when the value changes without a
 * message.
 */
#include "viewer/gui/rocket/qixvTextInputIme.h"

#include "rocket/Controls/WidgetTextInput.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/EventListener.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

using Rocket::Controls::WidgetTextInput;
using namespace Rocket::Core;

namespace {

// Candidates listed at most, whatever count a message names: more than any
// input method's page holds.
constexpr int kMaxCandidates = 100;

enum class Script { None, FullWidth, Korean, ChineseJapanese };

Script Classify(char16_t c)
{
  // The bullet and the infinity sign lie inside the first range below, so they have to be sorted
  // out before it.
  if (c == 0x2022 || c == 0x221E) return Script::None;
  // The gap from 0x3130 to 0x318F is left for the Hangul letters tested next. The first range also
  // takes in general punctuation, so an en dash (0x2013) counts as Chinese or Japanese. Surrogates
  // match no range and give None.
  if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x312F) || (c >= 0x3190 && c <= 0x4DBF) ||
      (c >= 0x4E00 && c <= 0x9FFF))
    return Script::ChineseJapanese;
  if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
      (c >= 0xAC00 && c <= 0xD7FF))
    return Script::Korean;
  if (c >= 0xFF00 && c <= 0xFFEF) return Script::FullWidth;
  return Script::None;
}

String TranslatedClass()
{
  String translated = "[CJInputClass]";
  if (SystemInterface* system = GetSystemInterface()) system->TranslateString(translated, "[CJInputClass]");
  return translated;
}

// The front end of one text editor.
class ImeFrontEnd final : public EventListener {
 public:
  // The control is kept as a plain pointer and this object as its listener, so the front end must
  // go before the control does.
  explicit ImeFrontEnd(WidgetTextInput& w) : widget(w), control(w.GetControl())
  {
    control->SetProperty("ime", "true");
    window = Factory::InstanceElement(control, "*", "candidatewindow", XMLAttributes());
    if (window != nullptr) {
      window->SetProperty("display", "none");
      // Over what follows the field and outside its clipping, as a pop-up.
      window->SetProperty("z-index", "top");
      window->SetProperty("clip", "none");
      control->AppendChild(window);
      // Gives up the reference held since creation; the control's child list now keeps the window
      // alive.
      window->RemoveReference();
    }
    control->AddEventListener("imemessage", this, true);
  }
  ~ImeFrontEnd() override
  {
    // Has to name the same event and capture flag as the registration, or the control would keep a
    // listener that no longer exists.
    control->RemoveEventListener("imemessage", this, true);
    if (window != nullptr) control->RemoveChild(window);
  }
  ImeFrontEnd(const ImeFrontEnd&) = delete;
  ImeFrontEnd& operator=(const ImeFrontEnd&) = delete;

  void ProcessEvent(Event& event) override
  {
    if (event != "imemessage" || widget.GetControl()->IsDisabled()) return;
    const WString composition =
        StringUtilities::ToUTF16(event.GetParameter<String>("compositionstring", String()));
    // For a password field the value is left out and only the composition is classified.
    qixvUpdateInputClasses(control, composition + (widget.IsPasswordField() ? WString() : widget.GetValue()));
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (window != nullptr) window->RemoveChild(*it);
    // Removal may have freed the entries, so their pointers are dropped before the list is filled
    // again.
    entries.clear();
    // One page of an input method's list at most; a negative count is none.
    const int count = std::clamp(event.GetParameter<int>("nocandidates", 0), 0, kMaxCandidates);
    if (window != nullptr && count > 0) {
      const int selected = event.GetParameter<int>("selectedcandidate", 0);
      for (int i = 0; i < count; ++i) {
        Element* entry = Factory::InstanceElement(control, "*", "div", XMLAttributes());
        if (entry == nullptr) continue;
        entries.push_back(entry);
        entry->SetInnerRML(std::to_string(i + 1) + ". " +
                           event.GetParameter<String>("candidate" + std::to_string(i), "empty"));
        entry->SetClass("candidate", true);
        entry->SetPseudoClass("selected", i == selected);
        window->AppendChild(entry);
        entry->RemoveReference();
      }
      // The entries' heights need their layout: the window is formatted on
      // its own, free to grow, then holds the sum of its entries.
      window->SetProperty("display", "block");
      // A height left from an earlier list would otherwise still bind the window during the first
      // formatting.
      window->RemoveProperty("height");
      widget.FormatChild(window);
      int height = 0;
      for (Element* entry : entries) height += static_cast<int>(entry->GetOffsetHeight());
      // Three entries of 18 pixels give "54px"; the second formatting applies it.
      window->SetProperty("height", std::to_string(height) + "px");
      widget.FormatChild(window);
    } else if (window != nullptr) {
      // A message without "nocandidates", such as those of qixvImeHandler, ends up here and hides
      // the window.
      window->SetProperty("display", "none");
    }
    // Must come before the caret is read below, as the composition can move it.
    widget.SetComposition(composition, event.GetParameter<int>("cursorpos", 0));
    if (window != nullptr) {
      // Just under the caret's line, from the control's content box.
      const Vector2f caret = widget.GetCaretPosition();
      const Vector2f origin = control->GetBox().GetPosition(Box::CONTENT);
      window->SetOffset(Vector2f(std::floor(origin.x + caret.x),
                                 std::floor(origin.y + caret.y + widget.GetLineHeight())),
                        control);
    }
  }

  const std::vector<Element*>& Entries() const { return entries; }

 private:
  WidgetTextInput& widget;
  Element* control;
  Element* window = nullptr;
  std::vector<Element*> entries;  // owned by the window
};

std::unordered_map<WidgetTextInput*, std::unique_ptr<ImeFrontEnd>>& FrontEnds()
{
  static std::unordered_map<WidgetTextInput*, std::unique_ptr<ImeFrontEnd>> front_ends;
  return front_ends;
}

void Created(WidgetTextInput& widget)
{
  FrontEnds()[&widget] = std::make_unique<ImeFrontEnd>(widget);
}

void Destroying(WidgetTextInput& widget)
{
  // Erasing runs the front end's destructor, which still uses the control.
  FrontEnds().erase(&widget);
}

void ValueSet(WidgetTextInput& widget, const WString& value)
{
  qixvUpdateInputClasses(widget.GetControl(), widget.IsPasswordField() ? std::u16string_view() : value);
}

}  // namespace

void qixvUpdateInputClasses(Element* control, std::u16string_view text)
{
  // Only these three names are cleared, so the translated class has to be one of them to be taken
  // off again.
  for (const char* name : {"cinput", "jinput", "kinput"})
    if (control->IsClassSet(name)) control->SetClass(name, false);
  if (text.empty()) return;
  // Chinese or Japanese ends the search at once, Hangul replaces a full-width form, and a
  // full-width form counts only while nothing else was found. A full-width "A" followed by a
  // Hangul syllable thus gives "kinput".
  Script strongest = Script::None;
  for (char16_t c : text) {
    const Script script = Classify(c);
    if (script == Script::ChineseJapanese) {
      strongest = script;
      break;
    }
    if (script == Script::Korean || (script == Script::FullWidth && strongest == Script::None))
      strongest = script;
  }
  if (strongest == Script::ChineseJapanese || strongest == Script::FullWidth)
    control->SetClass(TranslatedClass(), true);
  else if (strongest == Script::Korean)
    control->SetClass("kinput", true);
}

void qixvInstallTextInputIme()
{
  // The created and destroying hooks belong together: without the second, the map would keep front
  // ends of widgets that are gone.
  Rocket::Controls::TextInputHooks hooks;
  hooks.created = &Created;
  hooks.destroying = &Destroying;
  hooks.value_set = &ValueSet;
  WidgetTextInput::SetHooks(hooks);
}
