// The system interface: translation with script markup, the clipboard, the
// UI library's start-up with its fonts and scale, per-view contexts drawing
// through their own render interfaces on the CPU device, and the cursor.
#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixLanguageManager.h"
#include "platform/clipboard/Clipboard.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/font/FontDatabase.h"
#include "tests/common/TestData.h"
#include "tests/viewer/gui/GuiTestSupport.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvUiView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace qixvguitest;
namespace fs = std::filesystem;

// Writes two small language files and returns the folder above "languages". The Japanese file has
// only the term Open, so the other terms must come from the English one even when Japanese is
// selected.
fs::path MakeLanguages()
{
  const fs::path root = qixtest::TempDir("gui-languages");
  fs::create_directories(root / "languages");
  std::ofstream(root / "languages" / "english.lan", std::ios::binary)
      << "[General]\nLanguageName=English\n[Terms]\nOpen=Open file\nMicroscope=顕微鏡 画像\n"
         "Korean=한국\nMixed=Slide 二\n";
  std::ofstream(root / "languages" / "japanese.lan", std::ios::binary)
      << "[General]\nLanguageName=日本語\n[Terms]\nOpen=開く\n";
  return root;
}

// Keeps the cursor names in the order they arrive instead of changing a real cursor.
class RecordingView final : public qixvUiView {
 public:
  void SetCursorByName(const qixString& name) override { cursors.push_back(name); }
  std::vector<qixString> cursors;
};

// Each test gets its own languages and system interface, but the UI library and both scales are
// shared by the whole process and have to be returned to their starting state afterwards.
class SystemInterfaceTest : public ::testing::Test {
 protected:
  SystemInterfaceTest() : languages("english", qixFilename(MakeLanguages().string())), system(languages, nullptr) {}

  void TearDown() override
  {
    // TearDown runs before the members are destroyed, so the library lets go of the system
    // interface while that still exists.
    ShutdownUiScripts();
    Rocket::Core::SetUiScale(1.0f);
    SetAnnotationInterfaceScale(1.0f);
  }

  // Updates and draws the context as the view does: blended vertex colour
  // times texture over the pixel projection of the viewport.
  static void Draw(CountingDevice& device, Rocket::Core::Context* context)
  {
    device.BeginFrame();
    const qixvRect viewport = device.GetViewport();
    device.SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
    device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(viewport.Width()),
                                                    static_cast<float>(viewport.Height())));
    device.SetMatrix(2, qixvMatrix());
    // Update has to come before Render, since it applies styles and layout to what is then drawn.
    context->Update();
    context->Render();
  }

  // Declared before the system interface, which is constructed with it and is destroyed first.
  qixLanguageManager languages;
  ShellSystemInterface system;
};

// The count is the number of keys replaced plus the number of characters wrapped: Open in Japanese
// gives 1 + 2 = 3. Han characters take the tag of the selected language, j for Japanese and c for
// English, while Hangul gets k even under Japanese. Once something is wrapped, spaces become
// &nbsp;. Input that already has markup gets its keys replaced but nothing wrapped, and unknown
// keys lose their brackets only where there is no markup.
TEST_F(SystemInterfaceTest, TranslationWrapsChineseJapaneseAndKoreanCharacters)
{
  const struct {
    const char* language;
    const char* input;
    const char* output;
    int count;
  } cases[] = {
      {"english", "[Open]", "Open file", 1},
      {"english", "plain text, no keys", "plain text, no keys", 0},
      {"english", "[NoSuchKey]", "NoSuchKey", 0},
      {"english", "<b>[NoSuchKey]</b>", "<b>[NoSuchKey]</b>", 0},
      {"english", "<b>[Open]</b> [Microscope]", "<b>Open file</b> 顕微鏡 画像", 2},
      {"japanese", "[Open]", "<j>開</j><j>く</j>", 3},
      {"japanese", "[Microscope]", "<j>顕</j><j>微</j><j>鏡</j>&nbsp;<j>画</j><j>像</j>", 6},
      {"english", "[Microscope]", "<c>顕</c><c>微</c><c>鏡</c>&nbsp;<c>画</c><c>像</c>", 6},
      {"japanese", "[Korean]", "<k>한</k><k>국</k>", 3},
      {"english", "[Mixed] [Open]", "Slide&nbsp;<c>二</c>&nbsp;Open&nbsp;file", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.input);
    languages.SelectLanguage(c.language);
    Rocket::Core::String output;
    EXPECT_EQ(system.TranslateString(output, c.input), c.count);
    EXPECT_EQ(output, c.output);
  }
}

TEST_F(SystemInterfaceTest, ClockAndClipboard)
{
  const float now = system.GetElapsedTime();
  EXPECT_GE(now, 0.0f);
  EXPECT_LT(now, 3600.0f);
  // Each direction is checked against the platform clipboard and not against the interface itself,
  // so a text kept only inside the interface would not pass.
  system.SetClipboardText("copied 顕");
  EXPECT_EQ(platform::clipboard::GetText().value_or(""), "copied 顕");
  platform::clipboard::SetText("pasted");
  Rocket::Core::String text;
  system.GetClipboardText(text);
  EXPECT_EQ(text, "pasted");
}

TEST_F(SystemInterfaceTest, StartUpSetsScalesInstallsItselfAndAddsTheScriptFontsForWhenTheyAreNeeded)
{
  // Cleared so that the check below can show that start-up installs a system interface but no
  // render interface; each context brings its own.
  Rocket::Core::SetRenderInterface(nullptr);
  ASSERT_TRUE(SetUiScripts(&system, 1.5f));
  EXPECT_TRUE(Rocket::Core::IsInitialised());
  EXPECT_EQ(Rocket::Core::GetSystemInterface(), &system);
  EXPECT_EQ(Rocket::Core::GetRenderInterface(), nullptr);
  EXPECT_EQ(Rocket::Core::GetUiScale(), 1.5f);
  EXPECT_EQ(GetAnnotationInterfaceScale(), 1.5f);
  // No face is loaded at start; each script's face comes with its first text.
  EXPECT_TRUE(Rocket::Core::FontDatabase::GetFamilies().empty());
  EXPECT_EQ(Rocket::Core::FontDatabase::GetWaitingFamilies(),
            (Rocket::Core::StringList{"Latin", "Chinese", "Japanese", "Korean"}));
  for (const char* family : {"Latin", "Chinese", "Japanese", "Korean"}) {
    // Asking for a face is what loads it: the family counts as waiting before this call and is
    // listed among the loaded families after it.
    EXPECT_NE(Rocket::Core::FontDatabase::GetFontFaceHandle(family, Rocket::Core::Style::FontStyle::Normal, 400, 16),
              nullptr)
        << family;
    const Rocket::Core::StringList families = Rocket::Core::FontDatabase::GetFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), family), families.end())
        << family << " (fonts-dejavu-core and fonts-noto-cjk)";
  }
  // Starting again with the same object changes nothing.
  ASSERT_TRUE(SetUiScripts(&system, 1.5f));
  // Still one reference after the second start, so repeated calls do not pile up references to the
  // interface.
  EXPECT_EQ(system.GetReferenceCount(), 1);
}

// Takes a context through its whole life: size from the device, drawing, cursor, a refused
// duplicate name and destruction.
TEST_F(SystemInterfaceTest, EachContextDrawsThroughItsOwnRenderInterface)
{
  ASSERT_TRUE(SetUiScripts(&system, 1.0f));
  CountingDevice device({80, 60});
  device.SetViewport({0, 0, 80, 60});
  RecordingView view;
  Rocket::Core::Context* context = system.CreateContext(device, &view, nullptr, "view1");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->GetDimensions(), Rocket::Core::Vector2i(80, 60));
  qixvRocketRenderInterface* ri = system.GetRenderInterface(context);
  ASSERT_NE(ri, nullptr);
  EXPECT_EQ(context->GetRenderInterface(), ri);
  EXPECT_EQ(ri->GetView(), &view);

  Rocket::Core::ElementDocument* document = context->LoadDocumentFromMemory(
      "<rml><head><style>body { display: block; width: 80px; height: 60px; background-color: #ff0000; cursor: main; }"
      "div { display: block; position: absolute; left: 10px; top: 10px; width: 20px; height: 20px;"
      "      background-color: #0000ff; cursor: crosshair; }</style></head>"
      "<body><div/></body></rml>");
  ASSERT_NE(document, nullptr);
  document->Show();
  // The context keeps its own hold on a loaded document, so the caller's reference can be given
  // back at once.
  document->RemoveReference();
  Draw(device, context);
  EXPECT_FALSE(device.indexedDraws.empty());
  // The blue div covers 10 to 30 in both directions. The point 50, 50 lies outside it and shows
  // the red body, and 15, 15 lies inside.
  EXPECT_EQ(device.inner.GetPixel(50, 50), 0xFFFF0000u);
  EXPECT_EQ(device.inner.GetPixel(15, 15), 0xFF0000FFu);

  // The cursor of the element under the mouse goes to the view, until the
  // view is forgotten.
  context->ProcessMouseMove(15, 15, 0);
  ASSERT_FALSE(view.cursors.empty());
  EXPECT_EQ(view.cursors.back(), "crosshair");
  ri->ForgetView();
  const size_t shown = view.cursors.size();
  // Two moves that cross the edge of the div and would each bring another cursor name if the view
  // were still known.
  context->ProcessMouseMove(50, 50, 0);
  context->ProcessMouseMove(15, 15, 0);
  EXPECT_EQ(view.cursors.size(), shown);

  // A name in use is refused; the library and the first context go on.
  CountingDevice other;
  // The refusal must leave the existing holder of the name untouched, which the second drawing
  // below confirms.
  EXPECT_EQ(system.CreateContext(other, nullptr, nullptr, "view1"), nullptr);
  EXPECT_TRUE(Rocket::Core::IsInitialised());
  EXPECT_EQ(Rocket::Core::GetContext("view1"), context);
  device.indexedDraws.clear();
  Draw(device, context);
  EXPECT_FALSE(device.indexedDraws.empty());

  system.DestroyContext(context);
  EXPECT_EQ(Rocket::Core::GetContext("view1"), nullptr);
  EXPECT_EQ(system.GetRenderInterface(context), nullptr);
}

// A context made directly through the library has no entry in the system interface. Destroying it
// must still release it and must leave the entry of the system's own context alone.
TEST_F(SystemInterfaceTest, DestroyingAContextMadeElsewhereOnlyReleasesIt)
{
  ASSERT_TRUE(SetUiScripts(&system, 1.0f));
  CountingDevice device;
  Rocket::Core::Context* ours = system.CreateContext(device, nullptr, nullptr, "ours");
  ASSERT_NE(ours, nullptr);
  // Declared before its context is made and still alive when that context goes, because the
  // context draws and releases through it.
  qixvRocketRenderInterface foreignInterface(device, nullptr);
  Rocket::Core::Context* foreign =
      Rocket::Core::CreateContext("foreign", Rocket::Core::Vector2i(10, 10), &foreignInterface);
  ASSERT_NE(foreign, nullptr);
  system.DestroyContext(foreign);
  EXPECT_EQ(Rocket::Core::GetContext("foreign"), nullptr);
  EXPECT_NE(system.GetRenderInterface(ours), nullptr);
  system.DestroyContext(ours);
}

// Destroying removes the context from the lookup at once, but the render interface has to live as
// long as the context does. Whoever still holds a reference may draw, and the context gives back
// its geometry through that interface at the very end.
TEST_F(SystemInterfaceTest, AContextStillHeldElsewhereKeepsItsRenderInterfaceUntilItGoes)
{
  ASSERT_TRUE(SetUiScripts(&system, 1.0f));
  CountingDevice device;
  Rocket::Core::Context* context = system.CreateContext(device, nullptr, nullptr, "held");
  ASSERT_NE(context, nullptr);
  Rocket::Core::ElementDocument* document = context->LoadDocumentFromMemory(
      "<rml><head><style>body { display: block; width: 20px; height: 20px; background-color: #00ff00; }"
      "</style></head><body/></rml>");
  ASSERT_NE(document, nullptr);
  document->Show();
  document->RemoveReference();
  Draw(device, context);

  context->AddReference();  // as an event dispatch in the context does
  system.DestroyContext(context);
  EXPECT_EQ(system.GetRenderInterface(context), nullptr);
  device.indexedDraws.clear();
  Draw(device, context);  // its render interface is still there
  EXPECT_FALSE(device.indexedDraws.empty());
  // This was the last reference, so the pointer must not be used from here on.
  context->RemoveReference();  // now it goes, releasing its geometry

  // A further context shows that the system interface still works after the delayed release.
  Rocket::Core::Context* next = system.CreateContext(device, nullptr, nullptr, "next");
  ASSERT_NE(next, nullptr);
  system.DestroyContext(next);
}

}  // namespace
