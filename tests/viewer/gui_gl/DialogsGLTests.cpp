// The dialogs drawn on the OpenGL device with the viewer's own documents,
// style sheets, fonts and translation: the message box over a slide scene
// (centred, its buttons where their widths say, against a stored
// screenshot), and each dialog laid out and answering the mouse and keys
// fed through the context. Skips without a display with OpenGL 3.3; the
// screenshot comparison also without the fonts it was made with (DejaVu
// Sans, Noto Sans CJK JP). Set QIXV_GUI_PNG_DIR to a folder to get the
// drawings as PNG files.
#include "foundation/qixColor.h"
#include "foundation/qixSystemFonts.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Core.h"
#include "rocket/gl/ImageFile.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GuiGLTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/render/TileSceneSupport.h"
#include "viewer/gui/qixvAbout.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvMessageBox.h"
#include "viewer/gui/qixvProgress.h"
#include "viewer/gui/qixvTips.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

using qixvgltest::SaveInPngDir;

using Rocket::Core::Element;
using Rocket::Core::String;
namespace Input = Rocket::Core::Input;

// One size for the context, the viewport, the pixel projection and the picture read back. The
// stored screenshot must have it too, so a change here needs a new screenshot.
constexpr int kDialogsWidth = 640, kDialogsHeight = 480;
const char* const kScreenshot = QIX_TEST_SOURCE_DIR "/tests/viewer/gui_gl/fixtures/messagebox.png";

// Stands in for everyone the dialogs report to. All answers go as text into one list, so a test
// can compare their content, number and order at once.
class Answers final : public qixvMessageBoxListener, public qixvInputBoxListener, public qixvUrlOpenTarget {
 public:
  void OnMessageBoxResult(const qixString& title, const qixString& button) override
  {
    heard.push_back(title + "|" + button);
  }
  void OnInputBoxResult(const qixString& text, bool isOk, const qixString& action) override
  {
    heard.push_back(text + "|" + (isOk ? "ok" : "not ok") + "|" + action);
  }
  void OpenUrl(const qixString& url) override { heard.push_back("open " + url); }
  std::vector<std::string> heard;
};

class DialogsGLTest : public qixvgltest::GuiGLTest {
 protected:
  void SetUp() override { OpenGui(kDialogsWidth, kDialogsHeight, "dialogs", &settings); }

  // The windows and the tip were loaded into the context, so they go before CloseGui. Left to the
  // member order, answers would be destroyed before the windows that were given its address.
  void TearDown() override
  {
    windows.clear();
    tip.reset();
    CloseGui();
  }

  // Creates a window with a null first argument and the given ones after it, loads it into the
  // context and keeps it until TearDown. The returned reference survives later calls, since each
  // window has its own heap allocation.
  template <class Window, class... Args>
  Window& Add(Args&&... args)
  {
    auto window = std::make_unique<Window>(nullptr, std::forward<Args>(args)...);
    window->Load(context);
    Window& added = *window;
    windows.push_back(std::move(window));
    return added;
  }

  // The GUI over a black view (or over the scene's last frame, drawn in
  // the same frame), read back.
  std::unique_ptr<qixRawBufferImage> Draw(tiletest::TileScene* scene = nullptr, const qixPosition& position = {})
  {
    device->BeginFrame();
    device->Clear(qixColor(0));
    // The scene is drawn first, so that the GUI lands on top of it in the same frame.
    if (scene != nullptr) {
      qixvSceneRenderer renderer(scene->loader.get(), &scene->assets);
      renderer.position = position;
      renderer.viewport = {0, 0, kDialogsWidth, kDialogsHeight};
      renderer.Render(*device, nullptr, qixvSceneRenderer::kDraw);
    }
    // The scene renderer may leave its own drawing state behind, so the draw mode and both
    // matrices are set anew for the GUI, which draws in pixel coordinates.
    device->SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
    device->SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(kDialogsWidth), static_cast<float>(kDialogsHeight)));
    device->SetMatrix(2, qixvMatrix());
    // Update brings the layout up to date before it is rendered. Tests also rely on this when they
    // measure elements after Draw.
    context->Update();
    context->Render();
    device->EndFrame();
    return device->ReadBack({0, 0, kDialogsWidth, kDialogsHeight});
  }

  // The first three channels at a position; fractions are cut off, so 143.5 reads column 143.
  static std::array<int, 3> Pixel(qixRawBufferImage& frame, float x, float y)
  {
    const std::uint8_t* p = frame.GetPixelAddress({static_cast<int>(x), static_cast<int>(y)}, false);
    return {p[0], p[1], p[2]};
  }
  // Allows each channel to be off by up to 3, which leaves room for rounding on the device: an
  // expected 0x2b (43) accepts 40 to 46.
  static bool Near(std::array<int, 3> actual, std::array<int, 3> expected)
  {
    for (int c = 0; c < 3; ++c)
      if (std::abs(actual[c] - expected[c]) > 3) return false;
    return true;
  }

  // A left click at the centre of the element's border box, through the
  // context as the window's mouse gives it.
  void ClickOn(Element* element)
  {
    // A failed ASSERT leaves only this helper, not the calling test; it keeps a missing element
    // from being dereferenced.
    ASSERT_NE(element, nullptr);
    // The position below is read from the layout, so pending changes have to be applied first.
    context->Update();
    const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER) +
                                      element->GetBox().GetSize(Rocket::Core::Box::BORDER) * 0.5f;
    // The move comes first because the context sends button events to the element under its last
    // known mouse position.
    context->ProcessMouseMove(static_cast<int>(at.x), static_cast<int>(at.y), 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
  }

  // The fonts of the stored screenshot are the ones the system found.
  static bool ScreenshotFonts()
  {
    // Both the GUI's font database and the system font list must lead to the same DejaVu Sans
    // file; a family name alone could still mean another file.
    const Rocket::Core::SystemFontFile latin = Rocket::Core::FontDatabase::FindSystemFont("DejaVu Sans", "en");
    return latin.family == "DejaVu Sans" && qixString(GetSystemFont(0).file) == latin.path;
  }

  qixvguitest::MemorySettings settings;
  std::vector<std::unique_ptr<qixvGuiWindow>> windows;
  std::unique_ptr<qixvTip> tip;
  Answers answers;
};

TEST_F(DialogsGLTest, TheMessageBoxOverASlideIsCentredAndMatchesTheScreenshot)
{
  qixMandelbrotImage image(3000, 2000);
  const qixPosition position(750, 0, 1);
  auto scene = std::make_unique<tiletest::TileScene>(*device, image, 4);
  scene->loader->Start();
  // All tiles the position needs must be loaded before drawing, or the picture would depend on how
  // far the loader had come.
  ASSERT_TRUE(scene->RunUntilComplete(position));

  auto& box = Add<qixvMessageBox>(settings, languages);
  box.Show(&answers, "[MessageBoxTitle]", "info", qixvMessageBox::ButtonsYesNoCancel, "[GoToUrlPrompt]", true);
  std::unique_ptr<qixRawBufferImage> frame = Draw(scene.get(), position);
  SaveInPngDir(*frame, "dialogs-messagebox.png");

  // Centred: (640 - 360) / 2 and the document's own height.
  Rocket::Core::ElementDocument* document = box.GetDocument();
  const Rocket::Core::Vector2f size = document->GetBox().GetSize(Rocket::Core::Box::BORDER);
  EXPECT_EQ(size.x, 360.0f);
  // The height depends on the text, so top is computed from it and cut to a whole pixel, while
  // left is fixed by the width of 360.
  const float left = 140.0f, top = std::trunc((kDialogsHeight - size.y) / 2);
  EXPECT_EQ(document->GetAbsoluteOffset(Rocket::Core::Box::BORDER), Rocket::Core::Vector2f(left, top));
  const std::array<int, 3> bar{0x2b, 0x34, 0x40}, body{0xf0, 0xf0, 0xf0}, button{0xdd, 0xe1, 0xea};
  // The samples lie a few pixels inside the edges, away from the text and the border line, where
  // the plain background colour is expected.
  EXPECT_TRUE(Near(Pixel(*frame, left + 300, top + 10), bar)) << "title bar";
  EXPECT_TRUE(Near(Pixel(*frame, left + 3, top + size.y - 3), body)) << "body";
  // Three pixels outside the left edge the body colour must be gone, which shows that the box ends
  // where the layout says.
  EXPECT_FALSE(Near(Pixel(*frame, left - 3, top + size.y / 2), body)) << "the slide beside it";

  // Three buttons: (344 - 2 x 8) / 3 - 32 = 77 pixels of content, 32 of
  // padding and border, 8 apart, filling the 344 pixels of the row.
  Element* row = document->GetElementById("messagebuttons");
  ASSERT_EQ(row->GetNumChildren(), 3);
  // The row centres them: the pixel they leave splits at the ends.
  float x = row->GetAbsoluteOffset(Rocket::Core::Box::CONTENT).x + 0.5f;
  // Three buttons of 109 and two gaps of 8 take 343 of the 344 pixels, so the first starts half a
  // pixel in. Each later one is expected 8 after the end of the one before, 117 from its start.
  for (int i = 0; i < 3; ++i) {
    Element* b = row->GetChild(i);
    EXPECT_EQ(b->GetBox().GetSize(Rocket::Core::Box::CONTENT).x, 77.0f);
    EXPECT_EQ(b->GetBox().GetSize(Rocket::Core::Box::BORDER).x, 109.0f);
    const Rocket::Core::Vector2f at = b->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    EXPECT_EQ(at.x, x + (i == 0 ? 0.0f : 8.0f)) << i;
    x = at.x + 109.0f;
    EXPECT_TRUE(Near(Pixel(*frame, at.x + 3, at.y + 3), button)) << "button " << i;
  }

  // Text drawn with another font would differ from the stored picture, so the test stops here.
  // What follows, the click on "No" included, runs only with the matching font.
  if (!ScreenshotFonts()) GTEST_SKIP() << "the system's Latin font is not DejaVu Sans";
  Rocket::GL::Image reference;
  String error;
  ASSERT_TRUE(Rocket::GL::ReadImageFile(kScreenshot, reference, &error)) << error;
  ASSERT_EQ(reference.width, kDialogsWidth);
  ASSERT_EQ(reference.height, kDialogsHeight);
  // The engine's screenshot tolerance: the odd edge pixel may differ.
  long different = 0;
  double total = 0;
  for (int yy = 0; yy < kDialogsHeight; ++yy)
    for (int xx = 0; xx < kDialogsWidth; ++xx) {
      const std::array<int, 3> p = Pixel(*frame, static_cast<float>(xx), static_cast<float>(yy));
      // A pixel is judged by its worst channel, while the total collects the differences of all
      // three.
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(p[c] - reference.rgba[(static_cast<size_t>(yy) * kDialogsWidth + xx) * 4 + c]);
        worst = std::max(worst, d);
        total += d;
      }
      if (worst > 32) ++different;
    }
  // Of 640 x 480 = 307200 pixels, 307 may be off by more than 32 in some channel. The mean over
  // the 921600 channel values may be at most 0.5, which also catches a slight shift of the whole
  // picture.
  const long pixels = static_cast<long>(kDialogsWidth) * kDialogsHeight;
  EXPECT_LE(different, pixels / 1000);
  EXPECT_LE(total / static_cast<double>(pixels * 3), 0.5);

  // The mouse on "No" answers.
  ClickOn(row->GetChild(1));
  EXPECT_FALSE(box.IsVisible());
  // The answer names the box by the title key passed to Show, not by its translated text.
  EXPECT_EQ(answers.heard, std::vector<std::string>{"[MessageBoxTitle]|no"});
}

TEST_F(DialogsGLTest, TheInputBoxTakesTypedTextAndAnswersKeysAndClicks)
{
  auto& box = Add<qixvInputBox>(settings, languages);
  // The last argument fills the field and is selected at once, which is why the typed text below
  // replaces it.
  box.Show(&answers, "[InputBoxTitle]", "edit", "old name");
  std::unique_ptr<qixRawBufferImage> frame = Draw();
  SaveInPngDir(*frame, "dialogs-inputbox.png");
  Rocket::Core::ElementDocument* document = box.GetDocument();
  EXPECT_GT(document->GetElementById("genericinput")->GetBox().GetSize().x, 300.0f);
  // Typing replaces the selected text.
  context->ProcessTextInput(String("new"));
  EXPECT_EQ(box.GetText(), "new");
  // Return in the field does not end the box; on the "cancel" button
  // Escape does.
  context->ProcessKeyDown(Input::KI_RETURN, 0);
  EXPECT_TRUE(box.IsVisible());
  // Keys go to the focused element, so the button needs the focus before Escape is sent.
  ASSERT_TRUE(document->GetElementById("cancel")->Focus());
  context->ProcessKeyDown(Input::KI_ESCAPE, 0);
  EXPECT_FALSE(box.IsVisible());
  box.Show(&answers, "[InputBoxTitle]", "edit", "second");
  // Lays out the box shown again before the click looks up where its button is.
  Draw();
  ClickOn(document->GetElementById("ok"));
  // Cancelling still reports the text typed so far, marked "not ok". The second round shows that
  // the box can be used again and that untouched text is returned as it was given.
  EXPECT_EQ(answers.heard, (std::vector<std::string>{"new|not ok|cancel", "second|ok|ok"}));
}

TEST_F(DialogsGLTest, TheGoToUrlWindowOpensWhatIsTyped)
{
  auto& window = Add<qixvGoToUrl>(static_cast<qixvUrlOpenTarget*>(&answers), settings, languages);
  window.Show("https://old.example/");
  std::unique_ptr<qixRawBufferImage> frame = Draw();
  SaveInPngDir(*frame, "dialogs-gotourl.png");
  context->ProcessTextInput(String("https://slides.example/view?id=7"));
  // Here Return in the field does finish the window, unlike in the input box.
  context->ProcessKeyDown(Input::KI_RETURN, 0);
  EXPECT_FALSE(window.IsVisible());
  window.Show("x");
  Draw();
  ClickOn(window.GetDocument()->GetElementById("cancel"));
  EXPECT_FALSE(window.IsVisible());
  // One entry only: the typed address replaced the old one, and the cancelled second round opened
  // nothing.
  EXPECT_EQ(answers.heard, std::vector<std::string>{"open https://slides.example/view?id=7"});
}

TEST_F(DialogsGLTest, TheProgressBarFillsAndTheCancelButtonIsHeard)
{
  auto& progress = Add<qixvProgress>(settings, languages);
  progress.Show("[ProgressTitle]");
  Draw();
  progress.SetProgress(0.5f, "[GoToUrl]");
  std::unique_ptr<qixRawBufferImage> frame = Draw();
  SaveInPngDir(*frame, "dialogs-progress.png");
  Element* outer = progress.GetDocument()->GetElementById("progressouter");
  Element* inner = progress.GetDocument()->GetElementById("progressinner");
  // The filled part is half of the outer element's client width, cut to a whole pixel.
  EXPECT_EQ(inner->GetBox().GetSize().x, std::trunc(outer->GetClientWidth() * 0.5f));
  const Rocket::Core::Vector2f at = inner->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  EXPECT_TRUE(Near(Pixel(*frame, at.x + 2, at.y + 2), {0x3a, 0x6f, 0xd0})) << "filled part";
  // Four pixels past the end of the filled part the empty background must show, so the bar is
  // checked on both sides of its edge.
  EXPECT_TRUE(Near(Pixel(*frame, at.x + inner->GetBox().GetSize().x + 4, at.y + 2), {0xff, 0xff, 0xff})) << "rest";
  ClickOn(progress.GetDocument()->GetElementById("cancelprogress"));
  // Cancelling only sets a flag that can be asked for; the click does not close the window.
  EXPECT_TRUE(progress.IsCancelled());
  EXPECT_TRUE(progress.IsVisible());
}

TEST_F(DialogsGLTest, TheAboutWindowAndTheTipsPanelAreLaidOut)
{
  auto& about = Add<qixvAbout>(settings, languages);
  about.Show(qixvGuiWindow::kShow, false, false);
  std::unique_ptr<qixRawBufferImage> frame = Draw();
  SaveInPngDir(*frame, "dialogs-about.png");
  Element* version = about.GetDocument()->GetElementById("aboutviewerversion");
  EXPECT_GT(version->GetBox().GetSize().y, 10.0f);
  // The beta information takes up no height in this window.
  EXPECT_EQ(about.GetDocument()->GetElementById("betainfo")->GetBox().GetSize().y, 0.0f);

  qixSettingsDefinitionMap table;
  // Registers settings 32 to 36 as "t32" to "t36" in the "tips" group, all true, before the tip is
  // built on these settings.
  for (int id = 32; id <= 36; ++id)
    table[id] = {"tips", "t" + std::to_string(id), qixSingleSettingsValue::Create(qixVariant(true)), false};
  settings.RegisterSettings(table, {});
  tip = std::make_unique<qixvTip>(nullptr, settings, languages);
  tip->Load(context);
  tip->ShowTip(0);
  EXPECT_GT(tip->GetTargetHeight(), 40.0f);  // heading, text and footer in real fonts
  // The panel opens step by step with each Update. Nine steps must bring it to its full height,
  // which is compared with the target below.
  for (int i = 0; i < 9; ++i) tip->Update(*device);
  ASSERT_TRUE(tip->IsOpen());
  frame = Draw();
  SaveInPngDir(*frame, "dialogs-tip.png");
  EXPECT_FLOAT_EQ(tip->GetDocument()->GetBox().GetSize().y, tip->GetTargetHeight());
  const Rocket::Core::Vector2f at = tip->GetDocument()->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  EXPECT_TRUE(Near(Pixel(*frame, at.x + 2, at.y + 2), {0x2b, 0x34, 0x40})) << "the panel";
  // The mouse over it holds it; a click closes it.
  ClickOn(tip->GetDocument()->GetElementById("tipDoc"));
  // The click starts the closing animation and does not remove the panel at once; nine more
  // updates must finish it.
  EXPECT_TRUE(tip->IsAnimating());
  for (int i = 0; i < 9; ++i) tip->Update(*device);
  EXPECT_FALSE(tip->IsOpen());
}

}  // namespace
