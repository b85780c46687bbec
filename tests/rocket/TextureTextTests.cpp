// The texture database (shared loads, forgetting a source, compiling
// geometry again), text drawn from its lines, the widest-line count, hit
// tests in paint order and absolutely positioned images.
#include "RocketTestSupport.h"

namespace {

using namespace rockettest;

class TextureTextTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    context->RemoveReference();
    recorder.files["a.tga"] = Vector2i(8, 4);
    recorder.files["custom://graph"] = Vector2i(16, 16);
    context = CreateContext("textures", Vector2i(400, 300), &recorder);
    ASSERT_NE(context, nullptr);
  }

  ElementDocument* ShowAndRender(const String& rml)
  {
    ElementDocument* document = Show(rml);
    context->Update();
    context->Render();
    return document;
  }

  TextureRecorder recorder;
};

TEST_F(TextureTextTest, ImagesShareATextureUntilItsSourceIsForgotten)
{
  ShowAndRender("<rml><body><img src='a.tga'/><img src='a.tga'/><img src='custom://graph'/></body></rml>");
  EXPECT_EQ(recorder.loads, (std::vector<String>{"a.tga", "custom://graph"}));
  EXPECT_EQ(recorder.LiveTextures(), 2);
  // A source forgotten for this render interface is loaded again when next
  // drawn; the other stays.
  Rocket::Core::ReleaseTexture("custom://graph", &recorder);
  EXPECT_EQ(recorder.LiveTextures(), 1);
  context->Render();
  EXPECT_EQ(recorder.loads, (std::vector<String>{"a.tga", "custom://graph", "custom://graph"}));
  // Names are matched byte for byte.
  Rocket::Core::ReleaseTexture("CUSTOM://graph", &recorder);
  EXPECT_EQ(recorder.LiveTextures(), 2);
  // Forgetting for another render interface changes nothing here.
  TestRenderInterface other;
  Rocket::Core::ReleaseTexture("a.tga", &other);
  EXPECT_EQ(recorder.LiveTextures(), 2);
  // A source that does not load is asked for once.
  ShowAndRender("<rml><body><img src='missing.tga'/></body></rml>");
  context->Render();
  EXPECT_EQ(std::count(recorder.loads.begin(), recorder.loads.end(), "missing.tga"), 1);
}

TEST_F(TextureTextTest, ReleasingCompiledGeometryBuildsEveryElementAgain)
{
  class Compiling final : public RenderInterface {
   public:
    int compiled = 0, released = 0;
    void RenderGeometry(const Vertex*, int, const Index*, int, TextureHandle, const Vector2f&) override {}
    CompiledGeometryHandle CompileGeometry(const Vertex*, int, const Index*, int, TextureHandle) override
    {
      return static_cast<CompiledGeometryHandle>(++compiled);
    }
    void RenderCompiledGeometry(CompiledGeometryHandle, const Vector2f&) override {}
    void ReleaseCompiledGeometry(CompiledGeometryHandle) override { ++released; }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
  } compiling;
  context->RemoveReference();
  context = CreateContext("compiling", Vector2i(400, 300), &compiling);
  Show("<rml><body><div style='display: block; height: 10px; background-color: red;'/></body></rml>");
  context->Update();
  context->Render();
  const int first = compiling.compiled;
  EXPECT_GT(first, 0);
  context->Render();
  EXPECT_EQ(compiling.compiled, first);  // kept between frames
  Rocket::Core::ReleaseCompiledGeometries();
  context->Render();
  EXPECT_EQ(compiling.compiled, 2 * first);
  EXPECT_EQ(compiling.released, first);
  context->RemoveReference();
  context = nullptr;
}

TEST_F(TextureTextTest, TheWidestLineIsKeptUntilTheTextIsSetAgain)
{
  ElementDocument* document = ShowAndRender(
      "<rml><head><style>div { display: block; font-size: 10px; }</style></head>"
      "<body><div id='box' style='width: 200px;'>aaaa bbbb</div></body></rml>");
  auto* text = dynamic_cast<ElementText*>(document->GetElementById("box")->GetFirstChild());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetMaxLineWidth(), 45);  // nine characters of 5 pixels
  EXPECT_FALSE(text->HasSeveralLines());
  document->GetElementById("box")->SetProperty("width", "25px");
  context->Update();
  EXPECT_TRUE(text->HasSeveralLines());
  EXPECT_EQ(text->GetMaxLineWidth(), 45);
  text->SetText(u"cc dd");
  EXPECT_EQ(text->GetMaxLineWidth(), 0);
  context->Update();
  EXPECT_EQ(text->GetMaxLineWidth(), 25);
}

TEST_F(TextureTextTest, TextIsDrawnOnceFacesAreLoaded)
{
  ElementDocument* document = ShowAndRender(
      "<rml><head><style>body { font-family: Latin; font-size: 16px; color: #102030; }"
      ".u { text-decoration: underline; }</style></head>"
      "<body><span class='u'>Hiiii</span></body></rml>");
  // Without faces nothing is drawn and nothing is generated.
  EXPECT_TRUE(recorder.textures.empty());
  if (!LoadFixtureFonts()) GTEST_SKIP() << "DejaVu Sans and Noto Sans CJK JP are not installed";
  context->Update();  // measured again in the loaded face
  // Five characters of the fixed metrics' 8 pixels; narrower in the face.
  EXPECT_LT(document->GetFirstChild()->GetBox().GetSize().x, 40);
  recorder.draws = 0;
  recorder.drawn_textures.clear();
  context->Render();
  ASSERT_EQ(recorder.textures.size(), 1u);  // the glyph page
  const TextureHandle page = recorder.textures.begin()->first;
  // The glyphs with the page, the underline without a texture.
  EXPECT_NE(std::find(recorder.drawn_textures.begin(), recorder.drawn_textures.end(), page),
            recorder.drawn_textures.end());
  EXPECT_NE(std::find(recorder.drawn_textures.begin(), recorder.drawn_textures.end(), 0u),
            recorder.drawn_textures.end());
}

TEST_F(TextureTextTest, JapaneseSplitIntoElementsStillBreaksBetweenCharacters)
{
  // The GUI's translation puts each Chinese or Japanese character into an
  // element of its own; with 10-pixel text each is 5 pixels wide.
  ElementDocument* document = ShowAndRender(
      "<rml><head><style>body { font-size: 10px; } .box { display: block; width: 12px; }"
      ".float { float: left; }</style></head><body>"
      "<div class='box'><j id='a'>\u65E5</j><j>\u672C</j><j id='c'>\u8A9E</j><j>\u306E</j></div>"
      "<div class='box'><div id='shrunk' class='float'><j>\u65E5</j><j>\u672C</j><j>\u8A9E</j><j>\u306E</j></div></div>"
      "</body></rml>");
  Element* a = document->GetElementById("a");
  Element* c = document->GetElementById("c");
  EXPECT_EQ(c->GetAbsoluteOffset(Box::BORDER).x, a->GetAbsoluteOffset(Box::BORDER).x);
  EXPECT_GT(c->GetAbsoluteOffset(Box::BORDER).y, a->GetAbsoluteOffset(Box::BORDER).y);
  // Its narrowest width is one character, so a float fits its container.
  EXPECT_EQ(document->GetElementById("shrunk")->GetBox().GetSize().x, 12);
}

TEST_F(TextureTextTest, TheTopmostPaintedElementIsHitAcrossBranches)
{
  ElementDocument* document = ShowAndRender(
      "<rml><head><style>div { display: block; width: 100px; height: 50px; }"
      "#over { position: relative; z-index: 5; height: 100px; }</style></head>"
      "<body><div id='a'><div id='over'/></div><div id='b'/></body></rml>");
  // #over reaches into #b's box and is painted above it, though #b comes
  // later in the tree.
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(10, 75)), document->GetElementById("over"));
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(150, 75)), document);
}

TEST_F(TextureTextTest, AbsolutelyPositionedImagesKeepTheirSize)
{
  ElementDocument* document = ShowAndRender(
      "<rml><head><style>img { position: absolute; left: 7px; top: 9px; }</style></head>"
      "<body><img id='a' src='a.tga'/><img id='b' src='a.tga' style='width: 16px;'/></body></rml>");
  Element* a = document->GetElementById("a");
  EXPECT_EQ(a->GetBox().GetSize(), Vector2f(8, 4));
  EXPECT_EQ(a->GetAbsoluteOffset(Box::BORDER), Vector2f(7, 9));
  EXPECT_EQ(document->GetElementById("b")->GetBox().GetSize(), Vector2f(16, 8));
}

}  // namespace
