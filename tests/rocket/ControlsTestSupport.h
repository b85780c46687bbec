#pragma once
// Shared fixture of the form-control tests: the controls registered, a
// document of controls in 10-pixel text (with the fixed metrics every
// character is 5 pixels wide and a line 12 pixels high), a recorder of
// "change" events and a small language for keystrokes.
#include "RocketTestSupport.h"
#include "rocket/Controls.h"

namespace rockettest {

using namespace Rocket::Controls;

// Records the "value" (and "linebreak") of every "change" it hears.
class ChangeRecorder final : public EventListener {
 public:
  std::vector<String> values;
  std::vector<int> linebreaks;
  void ProcessEvent(Event& event) override
  {
    values.push_back(event.GetParameter<String>("value", "<none>"));
    linebreaks.push_back(event.GetParameter<int>("linebreak", 0));
  }
};

class ControlsTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    ASSERT_TRUE(Rocket::Controls::Initialise());
  }

  static constexpr const char* kStyle =
      "body { display: block; font-size: 10px; line-height: 12px; }"
      "input, textarea, select, div, p, label { display: block; }"
      "input, textarea { width: 100px; }"
      "select { width: 100px; height: 12px; }"
      "selectbox option { display: block; height: 12px; }";

  // Shows a document of the body's markup; lays it out.
  ElementDocument* ShowBody(const String& body, const String& extra_style = String())
  {
    ElementDocument* document = Show("<rml><head><style>" + String(kStyle) + extra_style +
                                     "</style></head><body>" + body + "</body></rml>");
    if (document != nullptr) context->Update();
    return document;
  }

  // Keys written as text, with {Name} for other keys: {Left} {Right} {Up}
  // {Down} {Home} {End} {Back} {Del} {Return} {Tab}, and prefixes "Shift+"
  // and "Ctrl+" ({Ctrl+A}, {Shift+Left}); a letter key under Ctrl is sent as
  // a key only.
  void Type(const String& script)
  {
    static const std::map<String, Input::KeyIdentifier> kKeys = {
        {"Left", Input::KI_LEFT}, {"Right", Input::KI_RIGHT}, {"Up", Input::KI_UP},
        {"Down", Input::KI_DOWN}, {"Home", Input::KI_HOME}, {"End", Input::KI_END},
        {"Back", Input::KI_BACK}, {"Del", Input::KI_DELETE}, {"Return", Input::KI_RETURN},
        {"Tab", Input::KI_TAB}, {"Escape", Input::KI_ESCAPE}, {"A", Input::KI_A},
        {"C", Input::KI_C}, {"V", Input::KI_V}, {"X", Input::KI_X}};
    size_t i = 0;
    while (i < script.size()) {
      if (script[i] != '{') {
        size_t next = script.find('{', i);
        if (next == String::npos) next = script.size();
        context->ProcessTextInput(script.substr(i, next - i));
        i = next;
        continue;
      }
      const size_t close = script.find('}', i);
      String name = script.substr(i + 1, close - i - 1);
      i = close + 1;
      int modifiers = 0;
      for (const auto& [prefix, bit] : {std::pair<String, int>{"Shift+", Input::KM_SHIFT},
                                        std::pair<String, int>{"Ctrl+", Input::KM_CTRL}}) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
          modifiers |= bit;
          name = name.substr(prefix.size());
        }
      }
      auto key = kKeys.find(name);
      ASSERT_NE(key, kKeys.end()) << name;
      context->ProcessKeyDown(key->second, modifiers);
      context->ProcessKeyUp(key->second, modifiers);
    }
    context->Update();
  }

  void Click(float x, float y, int button = 0, int modifiers = 0)
  {
    context->ProcessMouseMove(static_cast<int>(x), static_cast<int>(y), modifiers);
    context->ProcessMouseButtonDown(button, modifiers);
    context->ProcessMouseButtonUp(button, modifiers);
    context->Update();
  }

  // The middle of an element's border box, in context pixels.
  static Vector2f Centre(Element* element)
  {
    return element->GetAbsoluteOffset(Box::BORDER) + element->GetBox().GetSize(Box::BORDER) * 0.5f;
  }

  String Clipboard()
  {
    String text;
    system.GetClipboardText(text);
    return text;
  }
};

}  // namespace rockettest
