// The label and title tags at the top left of an image pane, in a pane
// document of a headless context: the title's literal text and slide-down,
// the label picture's size, growth and quarter turns, the size setting that
// rebuilds every label, and the box's visibility over settings 8 and 60.
#include "tests/common/MemorySettings.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvImageLabelTitleContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;

class TagSettings final : public qixtest::MemorySettings {
 public:
  TagSettings() : MemorySettings(ViewerTable{}) {}
  std::map<qixString, int> writes;  // per "section/key"

 protected:
  bool DoSetSetting(const qixString& section, const qixString& key, const qixSettingsValuePtr& value) override
  {
    ++writes[section + "/" + key];
    return MemorySettings::DoSetSetting(section, key, value);
  }
};

// A slide with a title and an 800 x 400 label photograph.
std::unique_ptr<qixImage> Slide(const char* title, bool withLabel = true)
{
  auto image = std::make_unique<qixMandelbrotImage>(2048, 1024);
  image->SetMetadata(qixImageKeys::Title, qixVariant(title));
  if (withLabel)
    image->SetMetaImage(qixImageKeys::LabelImage, std::make_unique<qixRawBufferImage>(800, 400, qixPixelFormatRGB8));
  return image;
}

class TagTest : public MenuContextTest {
 protected:
  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartContext(900, 600);
    const std::filesystem::path rml = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui" / "imagearea.rml";
    pane = context->LoadDocument(rml.string());
    ASSERT_NE(pane, nullptr);
    pane->SetProperty("width", "900px");
    pane->SetProperty("height", "600px");
    pane->Show(Rocket::Core::ElementDocument::NONE);
    area = pane->GetElementById("imagearea");
    Frame();
  }
  void ReleaseMenus() override
  {
    containers.clear();
    if (pane != nullptr) pane->RemoveReference();
    pane = nullptr;
  }
  qixvImageLabelTitleContainer& Make(qixImage& image)
  {
    containers.push_back(std::make_unique<qixvImageLabelTitleContainer>(&settings, nullptr));
    containers.back()->Create(area, &image);
    return *containers.back();
  }
  void Step(qixvImageLabelTitleContainer& box, bool tabStrip = false)
  {
    box.Update(tabStrip, {0, 0});
    Frame();
  }

  TagSettings settings;
  Rocket::Core::ElementDocument* pane = nullptr;
  Element* area = nullptr;
  std::vector<std::unique_ptr<qixvImageLabelTitleContainer>> containers;
};

TEST_F(TagTest, TitleShowsItsTextLiterallyAndSlidesDown)
{
  auto image = Slide("A <b> & C");
  qixvImageLabelTitleContainer& box = Make(*image);
  qixvImageTitle& title = box.GetTitle();
  ASSERT_NE(title.GetElement(), nullptr);
  EXPECT_TRUE(title.GetElement()->IsClassSet("titletag"));
  // One text child, no <b> element: the text is shown as written.
  EXPECT_TRUE(qixvGui::DescendantsByTag(title.GetElement(), "b").empty());
  EXPECT_NE(std::string(title.GetElement()->GetInnerRML()).find("A &lt;b&gt; &amp; C"), std::string::npos);
  EXPECT_GT(title.GetWidth(), 32);
  EXPECT_GT(title.GetHeight(), 0);

  // Fresh tags jump to their place; a title shown later slides down.
  title.SetShown(false);
  title.SetStep(0);
  title.SetShown(true);
  std::vector<int> margins;
  for (int i = 0; i < 9; ++i) {
    title.Update();
    margins.push_back(title.GetTopMargin());
  }
  EXPECT_EQ(margins, (std::vector<int>{-35, -30, -25, -20, -15, -10, -5, 0, 0}));
  EXPECT_EQ(Property(title.GetElement(), "margin-top"), "0dp");

  // The grey plate follows setting 89 both ways.
  settings.SetSetting(89, qixVariant(true));
  title.Update();
  EXPECT_NE(Property(title.GetElement(), "background-color").find("ed"), std::string::npos);
  settings.SetSetting(89, qixVariant(false));
  title.Update();
  EXPECT_EQ(title.GetElement()->GetProperty("background-color") == nullptr ||
                Property(title.GetElement(), "background-color").find("ed") == std::string::npos,
            true);
}

TEST_F(TagTest, LabelSizeGrowthAndQuarterTurns)
{
  settings.SetSetting(8, qixVariant(1));
  auto image = Slide("label");
  qixvImageLabelTitleContainer& box = Make(*image);
  qixvImageLabel& label = box.GetLabel();
  ASSERT_TRUE(label.HasLabel());
  ASSERT_NE(label.GetElement(), nullptr);
  EXPECT_EQ(label.GetBaseSize().width, 128);
  EXPECT_EQ(label.GetBaseSize().height, 64);

  label.SetShown(true);
  label.SetStep(0);
  for (int i = 1; i <= 8; ++i) {
    label.Update(0);
    EXPECT_EQ(label.GetCurrentSize().width, i * 16) << i;
    EXPECT_EQ(label.GetCurrentSize().height, i * 8) << i;
  }
  // Each left click turns it a quarter to the left and stores the angle.
  const int angles[] = {270, 180, 90, 0};
  for (int angle : angles) {
    label.Rotate();
    EXPECT_EQ(label.GetAngle(), angle);
    EXPECT_EQ(settings.GetSetting(10).GetInt(), angle);
    const bool turned = angle == 90 || angle == 270;
    EXPECT_EQ(label.GetCurrentSize().width, turned ? 64 : 128) << angle;
  }
  EXPECT_EQ(settings.writes["label/angle"], 4);
}

TEST_F(TagTest, MenuChoicesWriteTheShowSettings)
{
  auto image = Slide("menu");
  qixvImageLabelTitleContainer& box = Make(*image);
  const struct {
    bool label;
    const char* id;
    int setting;
    int value;
  } cases[] = {
      {true, "nevershowlabel", 8, 0},  {true, "showlabel", 8, 1},  {true, "hidelabel", 8, 2},
      {false, "nevershowtitle", 60, 0}, {false, "showtitle", 60, 1}, {false, "hidetitle", 60, 2},
      {true, "showcaselabels", 89, 0}, {false, "showcaselabels", 89, 1},
  };
  for (const auto& c : cases) {
    if (c.label)
      box.GetLabel().OnMenuItem(nullptr, c.id, 0, nullptr, nullptr);
    else
      box.GetTitle().OnMenuItem(nullptr, c.id, 0, nullptr, nullptr);
    EXPECT_EQ(settings.GetSetting(c.setting).GetInt(), c.value) << c.id;
  }
  box.GetTitle().OnMenuItem(nullptr, "showseparatecaseviewlabel", 0, nullptr, nullptr);
  EXPECT_TRUE(settings.GetSetting(90).GetBool());
  EXPECT_FALSE(settings.GetSetting(91).GetBool());
  box.GetLabel().OnMenuItem(nullptr, "showseparatecaseviewtitle", 0, nullptr, nullptr);
  EXPECT_FALSE(settings.GetSetting(90).GetBool());
  EXPECT_TRUE(settings.GetSetting(91).GetBool());
}

TEST_F(TagTest, MenusAreMadeAtTheFirstRightClickWithAllTheirEntries)
{
  settings.SetSetting(8, qixVariant(1));
  settings.SetSetting(60, qixVariant(1));
  auto image = Slide("menus");
  qixvImageLabelTitleContainer& box = Make(*image);
  for (int i = 0; i < 9; ++i) Step(box);
  const struct {
    bool label;
    std::vector<std::string> shown;
  } cases[] = {
      {false, {"nevershowtitle", "hidetitle"}},
      {true,
       {"export", "-exportdiv", "smalllabel", "mediumlabel", "largelabel", "-", "rotatelabel", "-", "nevershowlabel",
        "hidelabel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label ? "label" : "title");
    qixvMenu& menu = c.label ? static_cast<qixvMenu&>(box.GetLabel().GetMenu()) : box.GetTitle().GetMenu();
    Element* tag = c.label ? box.GetLabel().GetElement() : box.GetTitle().GetElement();
    // Making the tag loads no menu document.
    EXPECT_EQ(menu.GetMenuElement(), nullptr);
    Click(tag, 1);
    Frame();
    ASSERT_NE(menu.GetMenuElement(), nullptr);
    EXPECT_TRUE(menu.IsVisible());
    EXPECT_EQ(Shown(menu), c.shown);
    menu.Close();
    // The second opening uses the same document.
    Element* made = menu.GetMenuElement();
    Click(tag, 1);
    EXPECT_EQ(menu.GetMenuElement(), made);
    EXPECT_TRUE(menu.IsVisible());
    menu.Close();
  }
}

TEST_F(TagTest, SizeSettingRebuildsEveryOpenLabel)
{
  auto first = Slide("one");
  auto second = Slide("two");
  qixvImageLabel& a = Make(*first).GetLabel();
  qixvImageLabel& b = Make(*second).GetLabel();
  const int builtA = a.GetBuildCount(), builtB = b.GetBuildCount();
  a.OnMenuItem(nullptr, "largelabel", 0, nullptr, nullptr);
  EXPECT_EQ(a.GetBuildCount(), builtA + 1);
  EXPECT_EQ(b.GetBuildCount(), builtB + 1);
  EXPECT_EQ(b.GetBaseSize().width, 192);
  // The same size again changes nothing.
  a.OnMenuItem(nullptr, "largelabel", 0, nullptr, nullptr);
  EXPECT_EQ(b.GetBuildCount(), builtB + 1);
}

TEST_F(TagTest, BoxVisibilityFollowsSettingsEightAndSixty)
{
  auto image = Slide("slide");
  auto plain = Slide("no label", false);
  // Both at 2 the tags are wanted and the box comes and goes with the tab
  // strip; both at 0 nothing inside it is shown and it has no size.
  const struct {
    int label, title;
    bool tabStrip;
    bool visible, labelShown, titleShown;
  } cases[] = {
      {2, 2, false, false, true, true}, {2, 2, true, true, true, true},   {1, 2, false, true, true, false},
      {1, 2, true, true, true, true},   {0, 0, true, true, false, false}, {1, 0, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.label << "/" << c.title << " strip " << c.tabStrip);
    containers.clear();
    settings.SetSetting(8, qixVariant(c.label));
    settings.SetSetting(60, qixVariant(c.title));
    qixvImageLabelTitleContainer& box = Make(*image);
    for (int i = 0; i < 9; ++i) Step(box, c.tabStrip);
    EXPECT_EQ(box.IsVisible(), c.visible);
    EXPECT_EQ(box.GetLabel().IsShown(), c.labelShown);
    EXPECT_EQ(box.GetTitle().IsShown(), c.titleShown);
    EXPECT_EQ(box.GetStep(), c.visible ? 8 : 0);
    if (!c.labelShown && !c.titleShown) {
      EXPECT_EQ(box.ComputeSize().width, 0);
    }
  }
  // Without a label photograph the box is only as high as the title.
  containers.clear();
  settings.SetSetting(8, qixVariant(1));
  settings.SetSetting(60, qixVariant(1));
  qixvImageLabelTitleContainer& box = Make(*plain);
  for (int i = 0; i < 9; ++i) Step(box);
  EXPECT_FALSE(box.GetLabel().HasLabel());
  EXPECT_EQ(box.ComputeSize().height, box.GetTitle().GetHeight() + 4);
  // Switching the second of the two settings to 2 hides the box at once.
  settings.SetSetting(8, qixVariant(2));
  settings.SetSetting(60, qixVariant(2));
  EXPECT_FALSE(box.IsVisible());
  EXPECT_EQ(box.GetStep(), 0);
}

}  // namespace
