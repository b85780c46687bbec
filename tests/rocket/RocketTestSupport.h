#pragma once
// Shared fixture of the engine tests: a system interface with a settable
// clock, a translation table and a captured log; a render interface that
// records cursor requests; one context of 800 x 600 pixels.
#include "rocket/Core.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Loads DejaVu Sans as "Latin" and Noto Sans CJK JP as "Japanese", the
// faces the text fixtures were measured with. False when fontconfig finds
// other faces (the test then skips: its numbers would not hold).
inline bool LoadFixtureFonts()
{
  const SystemFontFile latin = FontDatabase::FindSystemFont("DejaVu Sans", "en");
  const SystemFontFile japanese = FontDatabase::FindSystemFont("Noto Sans CJK JP", "ja");
  if (latin.family != "DejaVu Sans" || japanese.family != "Noto Sans CJK JP") return false;
  return FontDatabase::LoadFontFace(latin.path, "Latin", latin.face_index) &&
         FontDatabase::LoadFontFace(japanese.path, "Japanese", japanese.face_index);
}

// A render interface that keeps the textures it is asked to make and the
// geometry it is asked to draw.
class TextureRecorder final : public RenderInterface {
 public:
  struct Made {
    Vector2i size;
    std::vector<byte> pixels;
    bool released = false;
  };
  std::map<TextureHandle, Made> textures;
  std::map<String, Vector2i> files;  // sources LoadTexture answers, with their size
  std::vector<String> loads;         // every source asked for
  int draws = 0;
  std::vector<TextureHandle> drawn_textures;

  void RenderGeometry(const Vertex*, int, const Index*, int, TextureHandle texture,
                      const Vector2f&) override
  {
    ++draws;
    drawn_textures.push_back(texture);
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
  bool LoadTexture(TextureHandle& handle, Vector2i& size, const String& source) override
  {
    loads.push_back(source);
    auto it = files.find(source);
    if (it == files.end()) return false;
    handle = ++next;
    size = it->second;
    textures[handle] = {size, {}, false};
    return true;
  }
  bool GenerateTexture(TextureHandle& handle, const byte* source, const Vector2i& size) override
  {
    handle = ++next;
    textures[handle] = {size, std::vector<byte>(source, source + size.x * size.y * 4), false};
    return true;
  }
  void ReleaseTexture(TextureHandle handle) override { textures[handle].released = true; }
  // With regions set, changed regions are written into the recorded pixels;
  // otherwise refused, as by a back end that cannot.
  bool regions = false;
  int region_updates = 0;
  bool UpdateTexture(TextureHandle handle, const byte* source, const Vector2i& at,
                     const Vector2i& size) override
  {
    auto it = textures.find(handle);
    if (!regions || it == textures.end() || it->second.released) return false;
    Made& made = it->second;
    if (at.x < 0 || at.y < 0 || size.x <= 0 || size.y <= 0 || at.x + size.x > made.size.x ||
        at.y + size.y > made.size.y) {
      ADD_FAILURE() << "region outside the texture";
      return false;
    }
    for (int row = 0; row < size.y; ++row)
      std::copy_n(source + static_cast<size_t>(row) * size.x * 4, size.x * 4,
                  made.pixels.begin() + (static_cast<size_t>(at.y + row) * made.size.x + at.x) * 4);
    ++region_updates;
    return true;
  }
  int LiveTextures() const
  {
    int live = 0;
    for (const auto& [handle, made] : textures) live += made.released ? 0 : 1;
    return live;
  }

 private:
  TextureHandle next = 0;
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
