// The regulation banner: hidden for research-use-only material by the
// server's or the image's code, otherwise following setting 99 live; the
// texts and tooltips by state; the pointer kept from the image while over
// the shown banner.
#include "foundation/qixException.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "viewer/gui/qixvRegulation.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

// Checks the banner's decision first as a plain function of two codes and the setting, then
// through a banner built into a small document. Build puts the elements into the pane and shows or
// hides them by the image's metadata and setting 99, and later changes of that setting reach the
// banner without another Build. The metadata is therefore set before Build, while the setting may
// change on either side of it.
TEST(RegulationDecision, TheCodesAndTheSetting)
{
  // A server code decides unless it is empty or "Unknown", in which case the image's code is used.
  // With server "IVD" and image "RUO" the banner is shown, because the image's code is not looked
  // at. If neither gives a code the state is unknown, and the notice then depends on the setting
  // alone.
  const struct {
    const char* name;
    const char* server;
    const char* image;
    bool setting;
    bool hidden;
    bool unknown;
  } cases[] = {
      {"local RUO, setting on", "", "RUO", true, true, false},
      {"local RUO, setting off", "", "RUO", false, true, false},
      {"server RUO over an image code", "RUO", "IVD", true, true, false},
      {"local without code, on", "", "", true, false, true},
      {"local without code, off", "", "", false, true, true},
      {"server code other, image RUO", "IVD", "RUO", true, false, false},
      {"legacy server Unknown, image IVD", "Unknown", "IVD", true, false, false},
      {"legacy server Unknown, no image code", "Unknown", "", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decision = qixvRegulationMessage::Decide(c.server, c.image, c.setting);
    EXPECT_EQ(decision.hidden, c.hidden);
    // The unknown flag is compared for shown banners alone, so its value in the hidden rows is not
    // tested.
    if (!decision.hidden) {
      EXPECT_EQ(decision.unknown, c.unknown);
    }
  }
  EXPECT_EQ(qixvRegulationMessage::TextKey(false, "RUO"), "[MedicalRegulationMessageRUO]");
  EXPECT_EQ(qixvRegulationMessage::TooltipKey(false, "IVD"), "[MedicalRegulationMessageDetails]");
  EXPECT_EQ(qixvRegulationMessage::TextKey(true, ""), "[MedicalRegulationMessageUnknown]");
}

class RegulationTest : public DialogTest {
 protected:
  void SetUp() override
  {
    DialogTest::SetUp();
    // Setting 99 starts as false, which is why a banner built without touching it comes up hidden.
    qixSettingsDefinitionMap table;
    table[97] = {"md", "timer", qixSingleSettingsValue::Create(qixVariant(false)), false};
    table[98] = {"md", "logpath", qixSingleSettingsValue::Create(qixVariant("profile")), false};
    table[99] = {"advanced", "showdiagnosticavailability", qixSingleSettingsValue::Create(qixVariant(false)), false};
    settings.RegisterSettings(table, {});
    document = context->LoadDocumentFromMemory(
        "<rml><head><style>body { width: 800px; height: 600px; } div { display: block; }"
        " #mdArea { position: absolute; bottom: 0px; } .mdProgressIcon { float: left; width: 14px; height: 14px;"
        " margin: 3px; } #mdProgress { float: left; }</style></head>"
        "<body><div id='pane'></div></body></rml>");
    ASSERT_NE(document, nullptr);
    document->Show();
  }
  void TearDown() override
  {
    // The banner's elements live in the document, so the banner goes before the document's
    // reference is dropped. The document is still null if loading failed, because googletest runs
    // TearDown even after a fatal failure in SetUp.
    banner.reset();
    if (document != nullptr) document->RemoveReference();
    DialogTest::TearDown();
  }
  std::string Display() const { return banner->GetArea()->GetLocalProperty("display")->ToString(); }

  qixMandelbrotImage image{1024, 768};
  Rocket::Core::ElementDocument* document = nullptr;
  // Made with the fixture, before SetUp registers the setting definitions. The image is declared
  // earlier and so outlives the banner that was given its address.
  std::unique_ptr<qixvRegulationMessage> banner = std::make_unique<qixvRegulationMessage>(settings);
};

TEST_F(RegulationTest, AnImageWithoutCodeShowsTheUnknownNoticeOnlyWhileTheSettingIsOn)
{
  banner->Build(document->GetElementById("pane"), &image);
  EXPECT_TRUE(banner->IsHidden());
  EXPECT_EQ(Display(), "none");
  EXPECT_FALSE(banner->IsDisplayed());

  // No second Build follows: the change of the setting alone has to show the banner.
  settings.SetSetting(99, qixVariant(true));
  EXPECT_EQ(Display(), "block");
  EXPECT_TRUE(banner->IsUnknown());
  EXPECT_EQ(banner->GetText()->GetInnerRML(), "[MedicalRegulationMessageUnknown]");
  EXPECT_EQ(banner->GetProgress()->GetAttribute<Rocket::Core::String>("tooltip", ""),
            "[MedicalRegulationMessageUnknownDetails]");
  EXPECT_EQ(banner->GetArea()->GetLocalProperty("right")->ToString(), "0dp");

  // The pointer over the shown banner is kept from the image.
  banner->GetArea()->DispatchEvent("mouseover", Rocket::Core::Dictionary(), false);
  EXPECT_TRUE(banner->IsPointerOver());
  // Hiding makes IsPointerOver false but does not forget the pointer. When the banner is shown
  // again the answer is true without a new mouseover, and a mouseout is what clears it.
  settings.SetSetting(99, qixVariant(false));
  EXPECT_EQ(Display(), "none");
  EXPECT_FALSE(banner->IsPointerOver());
  settings.SetSetting(99, qixVariant(true));
  EXPECT_TRUE(banner->IsPointerOver());
  banner->GetArea()->DispatchEvent("mouseout", Rocket::Core::Dictionary(), false);
  EXPECT_FALSE(banner->IsPointerOver());

  banner->SetRightOffset(true);
  EXPECT_EQ(banner->GetArea()->GetLocalProperty("right")->ToString(), "75dp");
}

TEST_F(RegulationTest, ALocalResearchSlideShowsNoBannerWhateverTheSetting)
{
  image.SetMetadata(qixImageKeys::MedicalRegulation, qixVariant("RUO"));
  settings.SetSetting(99, qixVariant(true));
  banner->Build(document->GetElementById("pane"), &image);
  EXPECT_EQ(Display(), "none");
  // Switching off and on again checks that the live update respects the research code too, not
  // just Build.
  settings.SetSetting(99, qixVariant(false));
  settings.SetSetting(99, qixVariant(true));
  EXPECT_EQ(Display(), "none");
}

TEST_F(RegulationTest, AnotherCodeShowsTheGeneralNoticeSizedToItsText)
{
  image.SetMetadata(qixImageKeys::MedicalRegulation, qixVariant("IVDR"));
  settings.SetSetting(99, qixVariant(true));
  banner->Build(document->GetElementById("pane"), &image);
  EXPECT_EQ(Display(), "block");
  EXPECT_EQ(banner->GetText()->GetInnerRML(), "[MedicalRegulationMessage]");
  // The area holds the icon (14 + 2 x 3) and "mdProgress".
  const float progress = banner->GetProgress()->GetLocalProperty("width")->number;
  // The sum is cut to a whole number: a text 210.6 wide would give an area of 230, not 230.6.
  EXPECT_EQ(banner->GetArea()->GetLocalProperty("width")->number, static_cast<int>(20 + progress));
  // A banner can be built once; a second Build throws, even for the same pane and image.
  EXPECT_THROW(banner->Build(document->GetElementById("pane"), &image), qixViewException);
}

}  // namespace
