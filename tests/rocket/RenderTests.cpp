// Drawing: the stacking order of backgrounds, render layers, clipping
// scissors and the batching of geometry into 16-bit indexed batches.
#include "RocketTestSupport.h"

#include "rocket/Core/layout/Geometry.h"

#include <algorithm>

namespace {

using namespace rockettest;

// Records what is drawn: the red channel of each draw's first vertex and
// the scissor in force.
class RecordingRenderInterface final : public RenderInterface {
 public:
  // One entry per direct draw, in step with scissors, draws and drawn_textures, so the same index
  // in each describes the same draw.
  std::vector<int> reds;
  std::vector<String> scissors;
  bool scissor = false;
  // compiled also serves as the source of handles; max_index is the largest index seen over all
  // direct draws.
  int compiled = 0, released = 0, max_index = 0;
  // While false, CompileGeometry answers 0 and geometry has to come through RenderGeometry, where
  // its vertices can be recorded.
  bool compile = false;

  std::vector<String> textures;  // paths asked for
  std::vector<TextureHandle> drawn_textures;

  bool LoadTexture(TextureHandle& handle, Vector2i& size, const String& source) override
  {
    // Noted before the outcome is known, so refused sources are listed too.
    textures.push_back(source);
    if (source.find("missing") != String::npos) return false;
    // Every successful load gives the same handle, so counting 42 among the drawn textures counts
    // textured draws, not distinct images.
    handle = 42;
    size = Vector2i(64, 32);
    return true;
  }

  std::vector<std::vector<Vertex>> draws;  // every vertex of every draw

  void RenderGeometry(const Vertex* vertices, int num_vertices, const Index* indices,
                      int num_indices, TextureHandle texture, const Vector2f&) override
  {
    // Copied, so that a test can inspect the vertices after Render has returned.
    draws.emplace_back(vertices, vertices + num_vertices);
    reds.push_back(vertices[0].colour.red);
    drawn_textures.push_back(texture);
    for (int i = 0; i < num_indices; ++i) max_index = std::max<int>(max_index, indices[i]);
    // The last rectangle stays in current while the scissor is off; "-" keeps it from being
    // mistaken for one in force.
    scissors.push_back(scissor ? current : String("-"));
  }
  CompiledGeometryHandle CompileGeometry(const Vertex*, int, const Index*, int,
                                         TextureHandle) override
  {
    // Counting up before the cast makes the first handle 1, because 0 tells the caller that
    // nothing was compiled.
    return compile ? static_cast<CompiledGeometryHandle>(++compiled) : 0;
  }
  // Leaves no record: compiled draws never show up in reds, which is how the geometry test tells
  // the two paths apart.
  void RenderCompiledGeometry(CompiledGeometryHandle, const Vector2f&) override {}
  void ReleaseCompiledGeometry(CompiledGeometryHandle) override { ++released; }
  void EnableScissorRegion(bool enable) override { scissor = enable; }
  void SetScissorRegion(int x, int y, int w, int h) override
  {
    current = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
              std::to_string(h);
  }

 private:
  String current;
};

// Adds a second context that draws through the recorder, next to the one the base fixture makes
// with its silent render interface.
class RenderTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    recording = CreateContext("recording", Vector2i(400, 300), &recorder);
    ASSERT_NE(recording, nullptr);
  }
  void TearDown() override
  {
    // The context must go before the base class shuts the engine down. The recorder is a member of
    // the fixture and so outlives both.
    recording->RemoveReference();
    RocketTest::TearDown();
  }
  // Loads and shows a document, then runs one update so that boxes can be measured without
  // drawing. The caller's reference is given up here, so the returned pointer is borrowed from the
  // context and must not be released by the test. Null if the markup does not load.
  ElementDocument* Load(const String& rml)
  {
    ElementDocument* doc = recording->LoadDocumentFromMemory(rml);
    if (doc == nullptr) return nullptr;
    doc->Show(ElementDocument::NONE);
    doc->RemoveReference();
    recording->Update();
    return doc;
  }
  RecordingRenderInterface recorder;
  Context* recording = nullptr;
};

// The markup order a, b, d, c, e differs from the expected drawing order, so drawing in document
// order would fail.
TEST_F(RenderTest, BoxesDrawInStackingOrder)
{
  // Red channels name the boxes: document 1, a 2, b 3, c 4, d 5, e 6.
  ASSERT_NE(Load("<rml><head><style>div { display: block; height: 10px; }"
                 "body { background-color: rgb(1,0,0); width: 100px; }"
                 "#a { background-color: rgb(2,0,0); z-index: 2; position: relative; }"
                 "#b { background-color: rgb(3,0,0); z-index: -1; position: relative; }"
                 "#c { background-color: rgb(4,0,0); }"
                 "#d { background-color: rgb(5,0,0); position: relative; }"
                 "#e { background-color: rgb(6,0,0); float: left; width: 5px; }"
                 "</style></head><body><div id=\"a\"/><div id=\"b\"/><div id=\"d\"/>"
                 "<div id=\"c\"/><div id=\"e\"/></body></rml>"),
            nullptr);
  // The negative z-index (3) comes even before the body's own background (1). Then follow the
  // in-flow block (4), the float (6), the positioned box without a z-index (5) and at last z-index
  // 2 (2).
  recording->Render();
  EXPECT_EQ(recorder.reds, (std::vector<int>{3, 1, 4, 6, 5, 2}));
}

TEST_F(RenderTest, LayersSplitDocumentsByZIndex)
{
  ASSERT_NE(Load("<rml><body style=\"z-index: bottom; background-color: rgb(7,0,0); width: 10px; height: 10px\"/></rml>"),
            nullptr);
  ASSERT_NE(Load("<rml><body style=\"background-color: rgb(8,0,0); width: 10px; height: 10px\"/></rml>"),
            nullptr);
  // Layer 1 takes only the document with "z-index: bottom", layer 2 only the ordinary one. Layer 0
  // draws both in one pass, the bottom one first.
  recording->Render(1);
  EXPECT_EQ(recorder.reds, (std::vector<int>{7}));
  recorder.reds.clear();
  recording->Render(2);
  EXPECT_EQ(recorder.reds, (std::vector<int>{8}));
  recorder.reds.clear();
  recording->Render(0);
  EXPECT_EQ(recorder.reds, (std::vector<int>{7, 8}));
}

TEST_F(RenderTest, ClippedContentDrawsInsideTheScissor)
{
  ASSERT_NE(Load("<rml><head><style>div { display: block; }"
                 "#clip { overflow: hidden; width: 50px; height: 20px; margin: 4px; }"
                 "#big { height: 100px; background-color: rgb(9,0,0); }</style></head>"
                 "<body style=\"width: 100px\"><div id=\"clip\"><div id=\"big\"/></div></body></rml>"),
            nullptr);
  recording->Render();
  ASSERT_EQ(recorder.reds, (std::vector<int>{9}));
  // The origin comes from the 4 pixel margin, the size from the 50 x 20 clipping box and not from
  // its child, which is 100 high.
  EXPECT_EQ(recorder.scissors, (std::vector<String>{"4,4,50,20"}));
  EXPECT_FALSE(recorder.scissor);  // released after the frame
}

TEST_F(RenderTest, ImagesTakeTheSizeOfTheirTexture)
{
  ElementDocument* doc = Load(
      "<rml><head><style>div { display: block; }</style></head><body style=\"width: 300px\">"
      "<div><img id=\"plain\" src=\"pics/a.png\"/><img id=\"attr\" src=\"a.png\" width=\"32\"/>"
      "</div><img id=\"styled\" src=\"a.png\" style=\"width: 128px; display: block\"/>"
      "<img id=\"part\" src=\"a.png\" coords=\"0, 0, 16, 8\"/>"
      "<img id=\"missing\" src=\"missing.png\"/></body></rml>");
  ASSERT_NE(doc, nullptr);
  // Reads the laid-out content size, which Load has already brought up to date.
  auto size = [&](const char* id) { return doc->GetElementById(id)->GetBox().GetSize(); };
  EXPECT_EQ(size("plain"), Vector2f(64, 32));
  // One given dimension fixes the other by the texture's 2:1 ratio: width 32 gives height 16, and
  // a styled width of 128 gives 64.
  EXPECT_EQ(size("attr"), Vector2f(32, 16));
  EXPECT_EQ(size("styled"), Vector2f(128, 64));
  // With coords the size is that of the cut-out, 16 x 8, not of the whole texture.
  EXPECT_EQ(size("part"), Vector2f(16, 8));
  EXPECT_EQ(size("missing"), Vector2f(0, 0));
  // The second image starts where the first, 64 wide, ends.
  EXPECT_FLOAT_EQ(doc->GetElementById("attr")->GetRelativeOffset(Box::BORDER).x, 64);
  EXPECT_EQ(recorder.textures.front(), "pics/a.png");
  EXPECT_TRUE(system.Logged("missing.png"));
  recording->Render();
  // Four of the five images draw; the missing one has neither texture nor size.
  EXPECT_EQ(std::count(recorder.drawn_textures.begin(), recorder.drawn_textures.end(), 42), 4);
}

// Follows one geometry through its life: filled past one batch, compiled, released, then filled
// again and drawn without compiling.
TEST(GeometryTest, BatchesStayWithinSixteenBitIndices)
{
  Geometry geometry;
  for (int i = 0; i < 20000; ++i)
    geometry.AddQuad(Vector2f(static_cast<float>(i), 0), Vector2f(1, 1), Colourb(1, 2, 3));
  ASSERT_EQ(geometry.GetNumBatches(), 2);
  // 20000 quads make 80000 vertices. The first batch holds 16383 quads, 65532 vertices; one more
  // quad would bring it to 65536.
  EXPECT_EQ(geometry.GetVertices(0).size(), 65532u);  // whole quads only
  EXPECT_EQ(geometry.GetVertices(1).size(), 80000u - 65532u);
  EXPECT_EQ(geometry.GetIndices(1).front(), 0);  // indices restart per batch
  // Indexed triangles are refused when their vertices cannot fit one batch, and also when an index
  // points past them: 3 vertices allow indices 0 to 2. Neither refusal adds a batch, as the two
  // compilations below confirm.
  EXPECT_FALSE(geometry.AddTriangles(std::vector<Vertex>(70000), {0, 1, 2}));
  EXPECT_FALSE(geometry.AddTriangles(std::vector<Vertex>(3), {0, 1, 3}));

  RecordingRenderInterface render;
  render.compile = true;
  geometry.Render(&render, Vector2f());
  // The second frame must reuse the handles of the first; compiling again would raise the count to
  // 4.
  geometry.Render(&render, Vector2f());
  EXPECT_EQ(render.compiled, 2);  // compiled once per batch
  // Gives back both handles and empties the geometry, so the quad added next is the only thing
  // left to draw.
  geometry.Release();
  EXPECT_EQ(render.released, 2);

  render.compile = false;
  geometry.AddQuad(Vector2f(), Vector2f(1, 1), Colourb());
  geometry.Render(&render, Vector2f());
  EXPECT_EQ(render.reds.size(), 1u);  // drawn directly when nothing compiles
  // A lone quad uses indices 0 to 3; a larger one would mean that earlier quads survived the
  // release.
  EXPECT_LE(render.max_index, 3);
}

}  // namespace

namespace {

using namespace rockettest;

TEST_F(RenderTest, DragClonesFollowThePointer)
{
  ElementDocument* doc = Load(
      "<rml><head><style>div { display: block; }"
      "#d { drag: clone; width: 30px; height: 10px; margin: 5px 0 0 20px; background-color: rgb(11,0,0); }"
      "#d:drag { background-color: rgb(12,0,0); }</style></head>"
      "<body style=\"width: 200px\"><div id=\"d\" class=\"item\">x</div></body></rml>");
  ASSERT_NE(doc, nullptr);
  Element* d = doc->GetElementById("d");
  // The margins put the element at x 20 to 50 and y 5 to 15, so (25, 8) hits it.
  recording->ProcessMouseMove(25, 8, 0);
  recording->ProcessMouseButtonDown(0, 0);
  // Pressing alone starts no drag; the clone appears with the first move after it.
  EXPECT_EQ(recording->GetDragClone(), nullptr);
  recording->ProcessMouseMove(45, 18, 0);
  Element* clone = recording->GetDragClone();
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, d);
  // The clone carries the pseudo-class itself, which is what makes the "#d:drag" colour, red 12,
  // apply to it.
  EXPECT_TRUE(clone->IsPseudoClassSet("drag"));
  EXPECT_TRUE(clone->IsClassSet("item"));
  EXPECT_EQ(clone->GetInnerRML(), "x");
  // The clone is never hit: the pointer finds the dragged element below it.
  EXPECT_EQ(recording->GetElementAtPoint(Vector2f(46, 12)), d);
  recording->Update();
  // Drops earlier draws so that the last entry belongs to this frame.
  recorder.reds.clear();
  recording->Render();
  // Offset from the pointer as the element was when the drag started
  // (the pointer had moved by then: 45 - 20, 18 - 5).
  EXPECT_EQ(clone->GetAbsoluteOffset(Box::BORDER), Vector2f(45 + 20 - 45, 18 + 5 - 18));
  EXPECT_EQ(recorder.reds.back(), 12);  // drawn last, in its own style
  recording->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(recording->GetDragClone(), nullptr);
}

TEST_F(RenderTest, DragClonesKeepTheLookOfTheDraggedElement)
{
  // The rules for the row's parts need the list around them, which the
  // clone in the cursor proxy lacks: the clone takes their values as its own.
  ElementDocument* doc = Load(
      "<rml><head><style>div, span { display: block; }"
      "#list { width: 300px; }"
      "#list .row { drag: clone; width: 150px; padding: 0 4px; height: 12px; font-size: 10px; }"
      "#list .row .name { color: rgb(1,2,3); height: 9px; overflow: hidden; }"
      "</style></head>"
      "<body><div id='list'><div id='d' class='row'><span class='name'>ab cde</span><span>x</span></div></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  Element* d = doc->GetElementById("d");
  // Set after loading, so the clone has to copy the current classes and not those in the markup.
  d->SetClass("picked", true);
  recording->ProcessMouseMove(25, 4, 0);
  recording->ProcessMouseButtonDown(0, 0);
  recording->ProcessMouseMove(45, 14, 0);
  Element* clone = recording->GetDragClone();
  ASSERT_NE(clone, nullptr);
  recording->Update();
  // The clone gets "dragged" on top of the copied classes, so a style sheet can address it.
  EXPECT_EQ(clone->GetClassNames(), "row picked dragged");
  EXPECT_EQ(clone->GetId(), "d");  // two elements share the id while it is dragged
  EXPECT_EQ(clone->GetBox().GetSize(Box::CONTENT).x, 150);
  // No rule gives the row an overflow; the clone's root is clipped all the same, while its child
  // below turns from hidden to visible.
  EXPECT_EQ(clone->GetProperty("overflow-x")->text, "hidden");
  Element* name = clone->GetChild(0);
  EXPECT_EQ(name->GetComputedValues().color, Colourb(1, 2, 3, 255));
  EXPECT_EQ(name->GetBox().GetSize(Box::CONTENT).y, 9);
  EXPECT_EQ(name->GetProperty("overflow-x")->text, "visible");
  // The original row's first span holds the text whose measured width the cloned span is compared
  // with.
  const auto* text = dynamic_cast<ElementText*>(d->GetChild(0)->GetChild(0));
  ASSERT_NE(text, nullptr);
  ASSERT_GT(text->GetMaxLineWidth(), 0);
  // The cloned span is as wide as its longest line of text, not as the 150 pixel row.
  EXPECT_EQ(name->GetBox().GetSize(Box::CONTENT).x, static_cast<float>(text->GetMaxLineWidth()));
  recording->ProcessMouseButtonUp(0, 0);
}

TEST_F(RenderTest, DragClonesNeedACursorProxy)
{
  // A "body" instancer that makes no document leaves a new context without
  // its cursor proxy.
  ElementInstancer* documents = Factory::GetElementInstancer("body");
  ASSERT_NE(documents, nullptr);
  // Keeps the regular instancer alive while another holds its place in the registry.
  documents->AddReference();
  auto* plain = new ElementInstancerGeneric<Element>();
  Factory::RegisterElementInstancer("body", plain);
  plain->RemoveReference();
  Context* bare = CreateContext("bare", Vector2i(400, 300), &recorder);
  // Put back as soon as the context exists, so that the document loaded below is a real one and
  // later tests find the factory unchanged.
  Factory::RegisterElementInstancer("body", documents);
  documents->RemoveReference();
  ASSERT_NE(bare, nullptr);

  ElementDocument* doc = bare->LoadDocumentFromMemory(
      "<rml><head><style>#d { display: block; drag: clone; width: 30px; height: 10px; }</style></head>"
      "<body style=\"width: 200px\"><div id=\"d\">x</div></body></rml>");
  ASSERT_NE(doc, nullptr);
  doc->Show();
  doc->RemoveReference();
  bare->Update();
  bare->ProcessMouseMove(5, 5, 0);
  bare->ProcessMouseButtonDown(0, 0);
  bare->ProcessMouseMove(25, 15, 0);
  // The drag itself goes ahead; only the clone is given up, with a log message.
  EXPECT_EQ(bare->GetDragClone(), nullptr);
  EXPECT_TRUE(system.Logged("Unable to create drag clone, no cursor proxy document."));
  // Drawing and ending the drag need no proxy either.
  EXPECT_TRUE(bare->Render());
  bare->ProcessMouseButtonUp(0, 0);
  // Released here because TearDown knows only the recording context.
  bare->RemoveReference();
}

}  // namespace

namespace {

using namespace rockettest;

TEST_F(RenderTest, DecoratorsDrawImagesTilesAndGradients)
{
  ElementDocument* doc = Load(
      "<rml><head><style>div { display: block; width: 100px; height: 20px; }"
      "#i { deco-decorator: image; deco-image: pic.png 0px 0px 32px 16px; }"
      "#t { bar-decorator: tiled-horizontal; bar-left-image: pic.png 0 0 8 32;"
      "     bar-center-image: pic.png 8 0 56 32; bar-right-image: pic.png 56 0 64 32; }"
      "#g { fade-decorator: gradient; fade-gradient-direction: vertical;"
      "     fade-gradient-start-color: #ff0000; fade-gradient-end-color: #0000ff80; }"
      "</style></head><body style=\"width: 200px\"><div id=\"i\"/><div id=\"t\"/><div id=\"g\"/>"
      "</body></rml>");
  ASSERT_NE(doc, nullptr);
  recording->Render();
  // The boxes have no backgrounds, so each draw is one decorator, in markup order.
  ASSERT_EQ(recorder.draws.size(), 3u);
  // The image: the whole box, the top-left quarter of the 64 x 32 texture.
  const std::vector<Vertex>& image = recorder.draws[0];
  ASSERT_EQ(image.size(), 4u);
  EXPECT_EQ(recorder.drawn_textures[0], 42u);
  EXPECT_EQ(image[2].position, Vector2f(100, 20));
  // Vertex 2 is the bottom right corner: 32 of 64 texels across and 16 of 32 down give 0.5 each.
  EXPECT_EQ(image[2].tex_coord, Vector2f(0.5f, 0.5f));
  // Tiles: the ends keep their 8 texels, the centre stretches.
  const std::vector<Vertex>& tiles = recorder.draws[1];
  // Three tiles of four vertices: 0 to 3 left, 4 to 7 centre, 8 to 11 right. The centre ends at
  // 100 - 8 = 92, where the right tile begins.
  ASSERT_EQ(tiles.size(), 12u);
  EXPECT_EQ(tiles[2].position, Vector2f(8, 20));
  EXPECT_EQ(tiles[6].position, Vector2f(92, 20));
  EXPECT_EQ(tiles[8].position, Vector2f(92, 0));
  // The gradient runs from red at the top to half-transparent blue.
  const std::vector<Vertex>& gradient = recorder.draws[2];
  ASSERT_EQ(gradient.size(), 4u);
  EXPECT_EQ(gradient[0].colour, Colourb(255, 0, 0, 255));
  // The alpha digits 80 are hexadecimal, hence 128.
  EXPECT_EQ(gradient[3].colour, Colourb(0, 0, 255, 128));
  // Four image declarations name this file and share one load.
  EXPECT_EQ(recorder.textures, (std::vector<String>{"pic.png"}));  // loaded once
}

}  // namespace
