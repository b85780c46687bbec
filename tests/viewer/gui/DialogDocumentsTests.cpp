// The dialogs' documents of the resource folder load without complaint,
// hold the elements their windows use, and the about window fills its
// lines.
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "files/qixFileSystem.h"
#include "foundation/qixDateTime.h"
#include "viewer/gui/qixvAbout.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvMessageBox.h"
#include "viewer/gui/qixvProgress.h"
#include "viewer/gui/qixvTips.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

// Runs the dialog windows against the documents found under the test source directory, which SetUp
// puts in the resource variable. ExpectIds loads a window into the fixture's context, looks up ids
// in its document and then reads the error log. That log is shared by the windows of a test, so an
// error stays in it for the later checks.
class DialogDocumentsTest : public DialogTest {
 protected:
  void SetUp() override
  {
    // The base fixture goes first because the variable is set with overwrite on, replacing
    // whatever value is there by then.
    DialogTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
  }
  void ExpectIds(qixvGuiDocument& window, std::initializer_list<const char*> ids)
  {
    window.Load(context);
    for (const char* id : ids) EXPECT_NE(Find(window.GetDocument(), id), nullptr) << window.GetName() << " " << id;
    // The message is streamed only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(log.errors.empty()) << window.GetName() << ": " << log.errors.front();
  }
};

TEST_F(DialogDocumentsTest, EveryDocumentHoldsItsElements)
{
  qixvMessageBox box(nullptr, settings, languages);
  ExpectIds(box, {"title", "messagebuttons", "messageboxmessage"});
  qixvInputBox input(nullptr, settings, languages);
  ExpectIds(input, {"genericinput", "title", "gobuttons", "ok", "cancel"});
  qixvGoToUrl url(nullptr, nullptr, settings, languages);
  ExpectIds(url, {"url", "ok", "cancel"});
  qixvProgress progress(nullptr, settings, languages);
  ExpectIds(progress, {"title", "progressouter", "progressinner", "status", "cancelprogress"});
  qixvAbout about(nullptr, settings, languages);
  ExpectIds(about, {"aboutviewerversion", "aboutviewerdate", "copyrightinfo", "betainfo"});
  qixvTip tip(nullptr, settings, languages);
  ExpectIds(tip, {"tipDoc"});
  // Loading alone must not show a window. The list type is spelled out because the five addresses
  // have different types, which auto could not deduce.
  for (qixvGuiWindow* window : std::initializer_list<qixvGuiWindow*>{&box, &input, &url, &progress, &about})
    EXPECT_FALSE(window->IsVisible()) << window->GetName();
  EXPECT_TRUE(about.IsAddressable());
  EXPECT_FALSE(box.IsAddressable() || input.IsAddressable() || url.IsAddressable() || progress.IsAddressable());
}

TEST_F(DialogDocumentsTest, TheAboutWindowShowsVersionDateAndCopyright)
{
  qixvAbout about(nullptr, settings, languages);
  about.Load(context);
  Rocket::Core::Element* version = Find(about.GetDocument(), "aboutviewerversion");
  EXPECT_EQ(version->GetInnerRML(), "[AppName] [AppVersion] (RUO)");
  EXPECT_EQ(version->GetAttribute<Rocket::Core::String>("tooltip", ""), "[AppName] [AppVersion] (research use only)");
  // Compared with the formatted build date, not a fixed text, so the test holds on any day.
  EXPECT_EQ(Find(about.GetDocument(), "aboutviewerdate")->GetInnerRML(), GetBuildDate().Format(12, 0));
  EXPECT_NE(Find(about.GetDocument(), "copyrightinfo")->GetInnerRML().find("\xC2\xA9"), std::string::npos);
  // GetLocalProperty leaves out inherited and default values, so the element itself must be given
  // display none.
  EXPECT_EQ(Find(about.GetDocument(), "betainfo")->GetLocalProperty("display")->ToString(), "none");
  EXPECT_EQ(Find(about.GetDocument(), "icon")->GetAttribute<Rocket::Core::String>("class", ""), "info");
}

}  // namespace
