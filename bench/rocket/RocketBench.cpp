// The engine under hostile and large documents: a selector that invites
// backtracking, glyphs far larger than the glyph atlas, an element with
// 100,000 classes, 8 MB of plain text, and long lists of rows with floated
// icons or CJK text one character per element (load, relayout after a
// width change, one row's text changed, and the draw calls of one frame;
// the text change also with rows as high as their content);
// goals: each hostile document under 100 ms and the 8 MB text under 1 s;
// a relayout of 200,000 rows at most 15 times one of 20,000; one row's
// text changed in under 5 ms at 20,000 rows; under 2,000 draws a frame;
// and editing long values: a click and a keystroke in a text field of
// 100,000 characters, a keystroke in a text area of 1 MB (each goal: under
// 16 ms, one frame, the frame's update and draw included).
#include "rocket/Controls.h"
#include "rocket/Core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace Rocket::Core;

class QuietSystem final : public SystemInterface {
 public:
  float GetElapsedTime() override { return 0; }
  bool LogMessage(Log::Type, const String&) override { return true; }
};

class CountingRender final : public RenderInterface {
 public:
  int draws = 0;
  void RenderGeometry(const Vertex*, int, const Index*, int, TextureHandle, const Vector2f&) override
  {
    ++draws;
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
  bool GenerateTexture(TextureHandle& handle, const byte*, const Vector2i&) override
  {
    handle = ++next;
    return true;
  }
  void ReleaseTexture(TextureHandle) override {}

 private:
  TextureHandle next = 0;
};

// The engine with one 800 x 600 context, for one benchmark.
class Engine {
 public:
  Engine()
  {
    SetSystemInterface(&system);
    Initialise();
    Rocket::Controls::Initialise();
    const SystemFontFile latin = FontDatabase::FindSystemFont("DejaVu Sans", "en");
    const SystemFontFile japanese = FontDatabase::FindSystemFont("Noto Sans CJK JP", "ja");
    if (!latin.path.empty()) FontDatabase::LoadFontFace(latin.path, "Latin", latin.face_index);
    if (!japanese.path.empty())
      FontDatabase::LoadFontFace(japanese.path, "Japanese", japanese.face_index);
    context = CreateContext("bench", Vector2i(800, 600), &render);
  }
  ~Engine()
  {
    context->RemoveReference();
    Shutdown();
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  ElementDocument* Show(const String& rml)
  {
    ElementDocument* document = context->LoadDocumentFromMemory(rml);
    document->Show();
    document->RemoveReference();
    context->Update();
    return document;
  }

  QuietSystem system;
  CountingRender render;
  Context* context = nullptr;
};

const char* const kHead =
    "<rml><head><style>body { display: block; width: 100%; font-family: Latin; "
    "font-size: 14px; } div { display: block; } c { font-family: Japanese; }";

String Document(const String& style, const String& body)
{
  return kHead + style + "</style></head><body>" + body + "</body></rml>";
}

// A child combinator before seven descendant steps, over 60 nested
// elements of which none has the last class.
void BM_HostileSelector(benchmark::State& state)
{
  Engine engine;
  String selector = "div.a > div.a";
  for (int i = 0; i < 7; ++i) selector += " div.a";
  selector += " div.never";
  String body;
  for (int i = 0; i < 60; ++i) body += "<div class=\"a\">";
  for (int i = 0; i < 60; ++i) body += "</div>";
  const String rml = Document(selector + " { width: 10px; }", body);
  for (auto _ : state) {
    ElementDocument* document = engine.Show(rml);
    engine.context->UnloadDocument(document);
    engine.context->Update();
  }
}
BENCHMARK(BM_HostileSelector)->Unit(benchmark::kMillisecond);

void BM_GiantText(benchmark::State& state)
{
  Engine engine;
  const String rml = Document("#t { font-size: 30000px; }", "<div id=\"t\">ABCDEFGHIJ</div>");
  for (auto _ : state) {
    ElementDocument* document = engine.Show(rml);
    engine.context->Render();
    engine.context->UnloadDocument(document);
    engine.context->Update();
  }
}
BENCHMARK(BM_GiantText)->Unit(benchmark::kMillisecond);

void BM_ManyClasses(benchmark::State& state)
{
  Engine engine;
  String classes;
  for (int i = 0; i < 100000; ++i) classes += "c" + std::to_string(i) + " ";
  const String rml = Document(".c99999 { height: 10px; }", "<div class=\"" + classes + "\"/>");
  for (auto _ : state) {
    ElementDocument* document = engine.Show(rml);
    engine.context->UnloadDocument(document);
    engine.context->Update();
  }
}
BENCHMARK(BM_ManyClasses)->Unit(benchmark::kMillisecond);

void BM_PlainText8MB(benchmark::State& state)
{
  Engine engine;
  String text;
  while (text.size() < 8u * 1024u * 1024u) text += "lorem ipsum dolor sit amet ";
  const String rml = Document("", "<div id=\"t\">" + text + "</div>");
  for (auto _ : state) {
    ElementDocument* document = engine.Show(rml);
    engine.context->UnloadDocument(document);
    engine.context->Update();
  }
}
BENCHMARK(BM_PlainText8MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// A scrolled list of rows: each a floated icon and a label, or a label of
// CJK characters each in its own element. Rows have a fixed height, or
// with `auto_rows` the height of their content (at least the icon's).
String ListDocument(int rows, bool cjk, bool auto_rows = false)
{
  String body = "<div id=\"list\">";
  static const char* const kCjk[] = {"\xe6\x96\x87", "\xe5\xad\x97", "\xe5\x88\x97", "\xe8\xa1\xa8"};
  for (int i = 0; i < rows; ++i) {
    body += "<div class=\"row\" id=\"r" + std::to_string(i) + "\">";
    if (cjk) {
      for (int k = 0; k < 8; ++k) body += String("<c>") + kCjk[(i + k) % 4] + "</c>";
    } else {
      body += "<div class=\"icon\"/>row " + std::to_string(i);
    }
    body += "</div>";
  }
  body += "</div>";
  return Document(String("#list { height: 600px; overflow: auto; } ") +
                      (auto_rows ? ".row { min-height: 18px; padding: 1px 0; } " : ".row { height: 20px; } ") +
                      ".icon { float: left; width: 16px; height: 16px; background-color: red; }",
                  body);
}

void ListBenchmark(benchmark::State& state, bool cjk, int phase, bool auto_rows = false)
{
  Engine engine;
  const int rows = static_cast<int>(state.range(0));
  const String rml = ListDocument(rows, cjk, auto_rows);
  ElementDocument* document = phase == 0 ? nullptr : engine.Show(rml);
  Element* row = document != nullptr ? document->GetElementById("r" + std::to_string(rows / 2)) : nullptr;
  int width = 800;
  int edit = 0;
  for (auto _ : state) {
    switch (phase) {
      case 0:
        document = engine.Show(rml);
        state.PauseTiming();
        engine.context->UnloadDocument(document);
        engine.context->Update();
        state.ResumeTiming();
        break;
      case 1:
        width = width == 800 ? 780 : 800;
        engine.context->SetDimensions(Vector2i(width, 600));
        engine.context->Update();
        break;
      case 2:
        row->SetInnerRML(cjk ? "<c>\xe6\x96\x87</c>" + std::to_string(++edit)
                             : "<div class=\"icon\"/>edited " + std::to_string(++edit));
        engine.context->Update();
        break;
      default:
        engine.render.draws = 0;
        engine.context->Render();
        break;
    }
  }
  if (phase == 3) state.counters["draws"] = engine.render.draws;
}

void BM_ListLoad(benchmark::State& state) { ListBenchmark(state, false, 0); }
void BM_ListRelayout(benchmark::State& state) { ListBenchmark(state, false, 1); }
void BM_ListRowText(benchmark::State& state) { ListBenchmark(state, false, 2); }
void BM_ListRender(benchmark::State& state) { ListBenchmark(state, false, 3); }
void BM_CjkListLoad(benchmark::State& state) { ListBenchmark(state, true, 0); }
void BM_CjkListRelayout(benchmark::State& state) { ListBenchmark(state, true, 1); }
void BM_CjkListRowText(benchmark::State& state) { ListBenchmark(state, true, 2); }
void BM_CjkListRender(benchmark::State& state) { ListBenchmark(state, true, 3); }
void BM_AutoRowListRowText(benchmark::State& state) { ListBenchmark(state, false, 2, true); }

// Loading and whole relayouts are slow enough to time a few at most; the
// rest repeat until the timing settles, after the one load.
#define ROCKET_LIST_BENCHMARK(name, iterations) \
  BENCHMARK(name)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(iterations)
ROCKET_LIST_BENCHMARK(BM_ListLoad, 3);
ROCKET_LIST_BENCHMARK(BM_ListRelayout, 4);
ROCKET_LIST_BENCHMARK(BM_ListRowText, 50);
ROCKET_LIST_BENCHMARK(BM_ListRender, 50);
ROCKET_LIST_BENCHMARK(BM_CjkListLoad, 3);
ROCKET_LIST_BENCHMARK(BM_CjkListRelayout, 4);
ROCKET_LIST_BENCHMARK(BM_CjkListRowText, 50);
ROCKET_LIST_BENCHMARK(BM_CjkListRender, 50);
ROCKET_LIST_BENCHMARK(BM_AutoRowListRowText, 50);

// A text field or text area holding `units` characters, focused.
Element* LongField(Engine& engine, bool area, int units)
{
  String value;
  value.reserve(static_cast<size_t>(units));
  for (int i = 0; i < units; ++i) value += area && i % 80 == 79 ? '\n' : static_cast<char>('a' + i % 26);
  ElementDocument* document =
      engine.Show(Document("input, textarea { display: block; width: 400px; height: 200px; }",
                           area ? "<textarea id=\"f\"/>" : "<input id=\"f\"/>"));
  Element* field = document->GetElementById("f");
  field->SetAttribute("value", value);
  field->Focus();
  engine.context->Update();
  engine.context->Render();
  return field;
}

void BM_TextFieldClick(benchmark::State& state)
{
  Engine engine;
  Element* field = LongField(engine, false, 100000);
  const Vector2f corner = field->GetAbsoluteOffset(Box::CONTENT);
  // The caret at the end scrolls the far end of the line into view.
  engine.context->ProcessKeyDown(Input::KI_END, 0);
  int step = 0;
  for (auto _ : state) {
    const int x = static_cast<int>(corner.x) + 10 + (step++ % 37) * 10;
    engine.context->ProcessMouseMove(x, static_cast<int>(corner.y) + 5, 0);
    engine.context->ProcessMouseButtonDown(0, 0);
    engine.context->ProcessMouseButtonUp(0, 0);
    engine.context->Update();
    engine.context->Render();
  }
}
BENCHMARK(BM_TextFieldClick)->Unit(benchmark::kMillisecond);

void TypeInto(benchmark::State& state, bool area, int units)
{
  Engine engine;
  LongField(engine, area, units);
  // In the middle of the value, where everything after it moves.
  engine.context->ProcessKeyDown(Input::KI_END, Input::KM_CTRL);
  for (int i = 0; i < (area ? 6000 : 1); ++i) engine.context->ProcessKeyDown(Input::KI_UP, 0);
  for (auto _ : state) {
    engine.context->ProcessTextInput(u'x');
    engine.context->Update();
    engine.context->Render();
  }
}

void BM_TextFieldKeystroke(benchmark::State& state) { TypeInto(state, false, 100000); }
void BM_TextAreaKeystroke1MB(benchmark::State& state) { TypeInto(state, true, 1 << 20); }
BENCHMARK(BM_TextFieldKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextAreaKeystroke1MB)->Unit(benchmark::kMillisecond);

}  // namespace
