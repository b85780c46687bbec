// The tips panel: its display time from the translated texts' lengths,
// counted only without the mouse over it; the nine-frame opening and
// closing; the check box switching a hint off for good; hints whose
// setting is off never shown.
#include "foundation/qixException.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "viewer/gui/qixvTips.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

qixSettingsDefinitionMap TipSettings()
{
  qixSettingsDefinitionMap table;
  const char* const keys[] = {"all", "switchwithtab", "freehandannodrawing", "freehandannocomplete",
                              "freehandannoundo"};
  for (int i = 0; i < 5; ++i) table[32 + i] = {"tips", keys[i], qixSingleSettingsValue::Create(qixVariant(true)), false};
  return table;
}

class TipsTest : public DialogTest {
 protected:
  void SetUp() override
  {
    DialogTest::SetUp();
    settings.RegisterSettings(TipSettings(), {});
    // Terms of the test's own (the language files' would take precedence).
    bare = std::make_unique<qixLanguageManager>("english", qixFilename(folder.string()));
    bare->SetTerm("TipTypeDYK", std::string(12, 'h'));
    bare->SetTerm("TipQuickOpenShortcuts", std::string(88, 't'));
    WriteDocument("tip", "<rml><head><style>div { display: block; height: 10px; }</style></head><body>"
                         "<div id='tipDoc'><div>heading</div><div>text</div>"
                         "<div><input type='checkbox' id='off' checked=''/></div></div></body></rml>");
  }
  void TearDown() override
  {
    tip.reset();
    bare.reset();
    DialogTest::TearDown();
  }
  void Make()
  {
    tip = std::make_unique<qixvTip>(nullptr, settings, *bare);
    tip->Load(context);
    tip->SetFocusReturn([this] { ++focusReturns; });
  }
  void Frames(int count)
  {
    for (int i = 0; i < count; ++i) tip->Update(*device);
  }
  float Height() const { return tip->GetDocument()->GetLocalProperty("height")->number; }
  void Send(const char* event) { tip->GetDocument()->DispatchEvent(event, Rocket::Core::Dictionary(), false); }

  std::unique_ptr<qixLanguageManager> bare;
  std::unique_ptr<qixvTip> tip;
  int focusReturns = 0;
};

TEST_F(TipsTest, TheHintStaysFourFramesPerByteWithoutTheMouseOverIt)
{
  Make();
  tip->ShowTip(0);
  EXPECT_EQ(tip->GetDuration(), 400);  // 4 x (12 + 88)
  EXPECT_TRUE(tip->GetDocument()->IsVisible());
  EXPECT_EQ(tip->GetTargetHeight(), 38.0f);  // three 10 px rows and 8 dp
  Frames(5);                                  // steps 0..4
  EXPECT_EQ(Height(), 38.0f * 0.5f);
  Frames(4);  // step 8: open
  EXPECT_TRUE(tip->IsOpen());
  EXPECT_FALSE(tip->IsAnimating());
  EXPECT_EQ(Height(), 38.0f);

  Frames(150);
  Send("mouseover");
  Frames(1000);  // frozen while the mouse is over it
  EXPECT_EQ(tip->GetShownFrames(), 150);
  Send("mouseout");
  Frames(250);
  EXPECT_FALSE(tip->IsAnimating());
  EXPECT_EQ(focusReturns, 0);
  Frames(1);  // the 401st frame starts the closing
  EXPECT_TRUE(tip->IsAnimating());
  EXPECT_EQ(focusReturns, 1);
  Frames(9);
  EXPECT_FALSE(tip->IsOpen());
  EXPECT_FALSE(tip->IsAnimating());
  EXPECT_FALSE(tip->GetDocument()->IsVisible());
  EXPECT_EQ(Height(), 0.0f);
}

TEST_F(TipsTest, TheCheckBoxSwitchesTheHintOffForGoodAndCloses)
{
  Make();
  tip->ShowTip(0);
  Frames(9);
  Rocket::Core::Element* box = tip->GetDocument()->GetElementById("off");
  box->Click();  // "change", then the click reaches the panel
  EXPECT_FALSE(box->HasAttribute("checked"));
  EXPECT_EQ(settings.GetSetting(33), qixVariant(false));
  EXPECT_FALSE(tip->GetHints().at(0).enabled);
  EXPECT_TRUE(tip->IsAnimating());
  Frames(9);
  EXPECT_FALSE(tip->IsOpen());
  tip->ShowTip(0);
  EXPECT_FALSE(tip->IsAnimating());
  EXPECT_FALSE(tip->GetDocument()->IsVisible());
  // Switched back on in the settings, the hint shows again.
  settings.SetSetting(33, qixVariant(true));
  tip->ShowTip(0);
  EXPECT_TRUE(tip->IsAnimating());
}

TEST_F(TipsTest, AHintWhoseSettingIsOffIsNeverShown)
{
  settings.SetSetting(35, qixVariant(false));
  Make();
  EXPECT_FALSE(tip->GetHints().at(2).enabled);
  tip->ShowTip(1);
  Frames(9);
  ASSERT_TRUE(tip->IsOpen());
  tip->ShowTip(2);  // also while another hint is shown
  EXPECT_EQ(tip->GetCurrentTip(), 1);
  EXPECT_FALSE(tip->IsAnimating());
  tip->ShowTip(99);  // no such hint
  EXPECT_EQ(tip->GetCurrentTip(), 1);
  settings.SetSetting(32, qixVariant(false));
  EXPECT_FALSE(tip->GetAllFlag());
}

TEST_F(TipsTest, AClickWhileOpeningClosesThePanel)
{
  Make();
  tip->ShowTip(3);
  Frames(3);
  Send("click");
  Frames(9);
  EXPECT_FALSE(tip->IsOpen());
  EXPECT_FALSE(tip->IsAnimating());
  EXPECT_FALSE(tip->GetDocument()->IsVisible());
}

TEST_F(TipsTest, ADocumentWithoutItsPartsIsRefused)
{
  WriteDocument("tip", "<rml><body><div id='tipDoc'><div>only</div></div></body></rml>");
  qixvTip broken(nullptr, settings, languages);
  EXPECT_THROW(broken.Load(context), qixViewException);
  EXPECT_EQ(broken.GetDocument(), nullptr);
}

}  // namespace
