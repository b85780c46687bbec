// The font database: loading faces under family names, choosing a family,
// measuring with kerning, falling back to another family for characters a
// face lacks, and glyph pages made into textures of each render interface.
#include "RocketTestSupport.h"

namespace {

using namespace rockettest;

class FontTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    if (!LoadFixtureFonts()) GTEST_SKIP() << "DejaVu Sans and Noto Sans CJK JP are not installed";
  }
};

TEST_F(FontTest, FacesLoadUnderTheirFamilyAndBadFilesAreRefused)
{
  EXPECT_EQ(FontDatabase::GetFamilies(), (StringList{"Latin", "Japanese"}));
  EXPECT_FALSE(FontDatabase::LoadFontFace("/nonexistent/font.ttf", "Broken"));
  EXPECT_TRUE(system.Logged("/nonexistent/font.ttf"));
  // A file that is no font at all.
  EXPECT_FALSE(FontDatabase::LoadFontFace(ROCKET_FIXTURES_DIR "/text/measure.rml", "Broken"));
  EXPECT_EQ(FontDatabase::GetFamilies().size(), 2u);
  // Loading the same face again changes nothing.
  const SystemFontFile latin = FontDatabase::FindSystemFont("DejaVu Sans", "en");
  EXPECT_TRUE(FontDatabase::LoadFontFace(latin.path, "LATIN", latin.face_index));
  EXPECT_EQ(FontDatabase::GetFamilies().size(), 2u);
}

TEST_F(FontTest, FamilyListsPickTheFirstLoadedNameAndUnknownNamesTheFirstFamily)
{
  FontFaceHandle* latin = FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, 16);
  ASSERT_NE(latin, nullptr);
  EXPECT_EQ(FontDatabase::GetFontFaceHandle("'Missing', latin", Style::FontStyle::Normal, 400, 16), latin);
  EXPECT_EQ(FontDatabase::GetFontFaceHandle("sans-serif", Style::FontStyle::Normal, 400, 16), latin);
  EXPECT_EQ(FontDatabase::GetFontFaceHandle("", Style::FontStyle::Normal, 400, 16), latin);
  FontFaceHandle* japanese =
      FontDatabase::GetFontFaceHandle("Japanese", Style::FontStyle::Normal, 400, 16);
  EXPECT_NE(japanese, latin);
  // Sizes are whole pixels.
  EXPECT_EQ(FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, 16.4f), latin);
  EXPECT_EQ(latin->GetSize(), 16);
}

TEST_F(FontTest, WidthsAddUpWithKerningBetweenNeighbours)
{
  FontFaceHandle* font = FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, 16);
  ASSERT_NE(font, nullptr);
  // Metrics of DejaVu Sans at 16 pixels.
  EXPECT_EQ(font->GetAscent(), 15);
  EXPECT_EQ(font->GetDescent(), 4);
  EXPECT_EQ(font->GetLineHeight(), 19);
  const float a = font->GetStringWidth(u"A"), v = font->GetStringWidth(u"V");
  EXPECT_EQ(a, 11);
  // "AV" is kerned tighter than its letters.
  EXPECT_LT(font->GetStringWidth(u"AV"), a + v);
  EXPECT_EQ(font->GetStringWidth(u"AV"), a + font->GetStringWidth(u"V", U'A'));
  // Control characters take no room; a surrogate pair is one character.
  EXPECT_EQ(font->GetStringWidth(u"A\tA"), 2 * a);
  // A pair is one glyph (possibly the missing-glyph box), not two boxes.
  EXPECT_LT(font->GetStringWidth(u"\U0001F600"), 2 * font->GetStringWidth(u"\uFFFF"));
  // The layout measures through the database once a face is loaded.
  FontDescription description{"Latin", 16, 400, Style::FontStyle::Normal};
  EXPECT_EQ(GetFontMetrics().GetStringWidth(description, u"AV"), font->GetStringWidth(u"AV"));
}

TEST_F(FontTest, MissingCharactersComeFromTheFallbackFamilies)
{
  FontFaceHandle* latin = FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, 16);
  FontFaceHandle* japanese =
      FontDatabase::GetFontFaceHandle("Japanese", Style::FontStyle::Normal, 400, 16);
  ASSERT_NE(latin, nullptr);
  EXPECT_EQ(latin->GetFamilyFor(U'A'), "Latin");
  EXPECT_EQ(latin->GetFamilyFor(U'\u65E5'), "Japanese");  // 日
  EXPECT_EQ(latin->GetStringWidth(u"\u65E5\u672C"), japanese->GetStringWidth(u"\u65E5\u672C"));
  EXPECT_EQ(japanese->GetFamilyFor(U'A'), "Japanese");  // the CJK face has Latin letters
  // Without fallback families the Latin face draws its missing-glyph box.
  FontDatabase::SetFallbackFamilies({"Korean"});
  latin = FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, 16);
  EXPECT_EQ(latin->GetFamilyFor(U'\u65E5'), "Latin");
  FontDatabase::SetFallbackFamilies({});
  latin = FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, 16);
  EXPECT_EQ(latin->GetFamilyFor(U'\u65E5'), "Japanese");
}

TEST_F(FontTest, GlyphPagesBecomeTexturesOfEachRenderInterface)
{
  TextureRecorder first, second;
  Context* other = CreateContext("other", Vector2i(400, 300), &second);
  context->RemoveReference();
  context = CreateContext("first", Vector2i(400, 300), &first);
  ASSERT_NE(context, nullptr);
  ASSERT_NE(other, nullptr);
  const String rml = "<rml><head><style>body { font-family: Latin; font-size: 16px; color: #ff0000; }"
                     "</style></head><body>Hello \u65E5\u672C</body></rml>";
  for (Context* c : {context, other}) {
    ElementDocument* document = c->LoadDocumentFromMemory(rml);
    ASSERT_NE(document, nullptr);
    document->Show();
    document->RemoveReference();
    c->Update();
    c->Render();
  }
  ASSERT_EQ(first.textures.size(), 1u);
  ASSERT_EQ(second.textures.size(), 1u);
  const TextureRecorder::Made& page = first.textures.begin()->second;
  EXPECT_EQ(page.size, Vector2i(512, 512));
  // White pixels whose alpha holds the coverage; some glyph pixel is solid.
  bool solid = false;
  for (size_t i = 0; i < page.pixels.size(); i += 4) {
    EXPECT_EQ(page.pixels[i], 255);
    solid = solid || page.pixels[i + 3] == 255;
  }
  EXPECT_TRUE(solid);
  // Text drawn again with nothing new reuses the page.
  context->Render();
  EXPECT_EQ(first.textures.size(), 1u);
  // New glyphs change the page: its texture is made again and the old one released.
  context->GetDocument(0)->SetInnerRML("Quick zephyrs");
  context->Update();
  context->Render();
  EXPECT_EQ(first.LiveTextures(), 1);
  EXPECT_EQ(first.textures.size(), 2u);
  other->RemoveReference();
  EXPECT_EQ(second.LiveTextures(), 1);  // released at shutdown, not by the context
  Shutdown();
  EXPECT_EQ(first.LiveTextures(), 0);
  EXPECT_EQ(second.LiveTextures(), 0);
  context->RemoveReference();
  context = nullptr;
}

TEST_F(FontTest, NewGlyphsUpdateOnlyTheirRegionAndMatchAWholePage)
{
  TextureRecorder regions;
  regions.regions = true;
  context->RemoveReference();
  context = CreateContext("regions", Vector2i(600, 300), &regions);
  ASSERT_NE(context, nullptr);
  const String style = "<rml><head><style>body { font-family: Latin; font-size: 23px; }</style></head><body>";
  ElementDocument* document = context->LoadDocumentFromMemory(style + "Hello</body></rml>");
  ASSERT_NE(document, nullptr);
  document->Show();
  document->RemoveReference();
  context->Update();
  context->Render();
  ASSERT_EQ(regions.textures.size(), 1u);
  // Texts with new glyphs, on the same shelf and on later ones; nothing new.
  for (const char* text : {"Hello world", "Quick zephyrs blow, vexing daft Jim", "Hello", "日本 0123456789"}) {
    SCOPED_TRACE(text);
    document->SetInnerRML(text);
    context->Update();
    context->Render();
  }
  EXPECT_EQ(regions.textures.size(), 1u);
  EXPECT_EQ(regions.region_updates, 3);
  // A render interface that makes the page whole now has the same pixels.
  TextureRecorder whole;
  Context* other = CreateContext("whole", Vector2i(600, 300), &whole);
  ASSERT_NE(other, nullptr);
  ElementDocument* copy = other->LoadDocumentFromMemory(style + "Hello</body></rml>");
  ASSERT_NE(copy, nullptr);
  copy->Show();
  copy->RemoveReference();
  other->Update();
  other->Render();
  ASSERT_EQ(whole.textures.size(), 1u);
  EXPECT_TRUE(regions.textures.begin()->second.pixels == whole.textures.begin()->second.pixels);
  other->RemoveReference();
  Shutdown();
  context->RemoveReference();
  context = nullptr;
}

}  // namespace

namespace {

class FontOnDemandTest : public RocketTest {};

// A family added on demand loads its face when first needed: as the first
// family for a name that no family has, by its own name, or for a
// character that the chosen face lacks. A family whose loader loads
// nothing is left out, and the next one is taken.
TEST_F(FontOnDemandTest, FamiliesLoadWhenFirstNeeded)
{
  const SystemFontFile latin = FontDatabase::FindSystemFont("DejaVu Sans", "en");
  const SystemFontFile japanese = FontDatabase::FindSystemFont("Noto Sans CJK JP", "ja");
  if (latin.family != "DejaVu Sans" || japanese.family != "Noto Sans CJK JP")
    GTEST_SKIP() << "DejaVu Sans and Noto Sans CJK JP are not installed";
  std::vector<std::string> loads;
  const auto loader = [&loads](const char* family, const SystemFontFile& file) {
    return [&loads, family, file] {
      loads.push_back(family);
      return FontDatabase::LoadFontFace(file.path, family, file.face_index);
    };
  };
  FontDatabase::AddFontFamilyOnDemand("Broken", [&loads] {
    loads.push_back("Broken");
    return false;
  });
  FontDatabase::AddFontFamilyOnDemand("Latin", loader("Latin", latin));
  FontDatabase::AddFontFamilyOnDemand("Japanese", loader("Japanese", japanese));
  FontDatabase::AddFontFamilyOnDemand("latin", loader("Latin", latin));  // already there
  EXPECT_TRUE(loads.empty());
  EXPECT_FALSE(FontDatabase::HasFaces());
  EXPECT_EQ(FontDatabase::GetWaitingFamilies(), (StringList{"Broken", "Latin", "Japanese"}));

  // The layout measures through the database from the start.
  const FontDescription description{"sans-serif", 16, 400, Style::FontStyle::Normal};
  const float width = GetFontMetrics().GetStringWidth(description, u"AV");
  EXPECT_EQ(loads, (std::vector<std::string>{"Broken", "Latin"}));
  EXPECT_EQ(FontDatabase::GetFamilies(), StringList{"Latin"});
  EXPECT_EQ(FontDatabase::GetWaitingFamilies(), StringList{"Japanese"});
  FontFaceHandle* handle = FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, 16);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(width, handle->GetStringWidth(u"AV"));
  EXPECT_EQ(handle->GetFamilyFor(U'A'), "Latin");
  EXPECT_EQ(loads.size(), 2u);

  // A character that Latin lacks needs the fallback families now.
  EXPECT_EQ(handle->GetFamilyFor(U'\u65E5'), "Japanese");
  EXPECT_EQ(loads.back(), "Japanese");
  EXPECT_TRUE(FontDatabase::GetWaitingFamilies().empty());
  EXPECT_EQ(loads.size(), 3u);
}

}  // namespace
