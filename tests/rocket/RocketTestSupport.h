#pragma once
// Shared fixture of the engine tests: a system interface with a settable
// clock, a translation table and a captured log; a render interface that
// records cursor requests; one context of 800 x 600 pixels.
#include "rocket/Core.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace rockettest {

using namespace Rocket::Core;

class TestSystemInterface final : public SystemInterface {
 public:
  float time = 0;
  std::map<String, String> terms;  // "[Key]" -> term
  std::vector<String> log;

  float GetElapsedTime() override { return time; }

  // Replaces every bracketed key that has a term.
  int TranslateString(String& translated, const String& input) override
  {
    translated.clear();
    int count = 0;
    size_t pos = 0;
    while (pos < input.size()) {
      const size_t open = input.find('[', pos);
      const size_t close = open == String::npos ? String::npos : input.find(']', open);
      if (close == String::npos) {
        translated += input.substr(pos);
        break;
      }
      translated += input.substr(pos, open - pos);
      auto it = terms.find(input.substr(open, close - open + 1));
      if (it != terms.end()) {
        translated += it->second;
        ++count;
      } else {
        translated += input.substr(open, close - open + 1);
      }
      pos = close + 1;
    }
    return count;
  }

  bool LogMessage(Log::Type, const String& message) override
  {
    log.push_back(message);
    return true;
  }

  bool Logged(const String& fragment) const
  {
    for (const String& m : log)
      if (m.find(fragment) != String::npos) return true;
    return false;
  }
};

class TestRenderInterface final : public RenderInterface {
 public:
  std::vector<String> cursors;
  void RenderGeometry(const Vertex*, int, const Index*, int, TextureHandle, const Vector2f&) override {}
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
  void SetCursor(const String& name) override { cursors.push_back(name); }
};

// Records "event:id:phase" for every event it hears; may stop one.
class Recorder final : public EventListener {
 public:
  explicit Recorder(std::vector<String>* sink) : out(sink) {}
  String stop_at;  // "event:id:phase" at which to stop propagation
  int attached = 0;
  int detached = 0;

  void ProcessEvent(Event& event) override
  {
    const String entry = event.GetType() + ":" + event.GetCurrentElement()->GetId() + ":" +
                         PhaseName(event.GetPhase());
    out->push_back(entry);
    if (entry == stop_at) event.StopPropagation();
  }
  void OnAttach(Element*) override { ++attached; }
  void OnDetach(Element*) override { ++detached; }

  static String PhaseName(Event::EventPhase phase)
  {
    switch (phase) {
      case Event::PHASE_CAPTURE: return "capture";
      case Event::PHASE_TARGET: return "target";
      case Event::PHASE_BUBBLE: return "bubble";
      default: return "unknown";
    }
  }

 private:
  std::vector<String>* out;
};

class RocketTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    SetSystemInterface(&system);
    ASSERT_TRUE(Initialise());
    context = CreateContext("test", Vector2i(800, 600), &render);
    ASSERT_NE(context, nullptr);
  }

  void TearDown() override
  {
    if (context != nullptr) context->RemoveReference();
    context = nullptr;
    Shutdown();
  }

  // Loads markup as a shown document; the context keeps the only reference.
  ElementDocument* Show(const String& rml, int flags = ElementDocument::NONE)
  {
    ElementDocument* document = context->LoadDocumentFromMemory(rml);
    if (document == nullptr) return nullptr;
    document->Show(flags);
    document->RemoveReference();
    return document;
  }

  // Gives an element a border box at (x, y) relative to its parent.
  static void Place(Element* element, float x, float y, float width, float height)
  {
    element->SetBox(Box(Vector2f(width, height)));
    element->SetOffset(Vector2f(x, y), element->GetParentNode());
  }

  TestSystemInterface system;
  TestRenderInterface render;
  Context* context = nullptr;
};

}  // namespace rockettest
