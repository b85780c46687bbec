// Check boxes under the viewer's rule: primary clicks toggle, and those of
// class "imagecontrolscheckbox" reach no ancestor.
#include "../../rocket/ControlsTestSupport.h"
#include "viewer/gui/rocket/qixvRocketExtensions.h"

namespace {

using namespace rockettest;

TEST_F(ControlsTest, ImageControlCheckBoxesKeepTheirClicks)
{
  qixvInstallRocketExtensions();
  ElementDocument* document = ShowBody("<div id='panel'><input id='plain' type='checkbox'/>"
                                       "<input id='image' type='checkbox' class='imagecontrolscheckbox'/></div>");
  Element* panel = document->GetElementById("panel");
  ChangeRecorder clicks;
  panel->AddEventListener("click", &clicks);
  struct Case {
    const char* id;
    int button;
    bool checked;
    size_t panel_clicks;
  };
  const Case cases[] = {
      {"plain", 0, true, 1},   // toggles and bubbles
      {"plain", 1, true, 2},   // a right click changes nothing
      {"image", 1, false, 3},  // nor here, and it bubbles
      {"image", 0, true, 3},   // toggles and stops
      {"image", 0, false, 3},
  };
  for (const Case& c : cases) {
    Element* box = document->GetElementById(c.id);
    system.time += 5;
    Click(Centre(box).x, Centre(box).y, c.button);
    EXPECT_EQ(box->HasAttribute("checked"), c.checked) << c.id << " " << c.button;
    EXPECT_EQ(clicks.values.size(), c.panel_clicks) << c.id << " " << c.button;
  }
  // A disabled box changes nothing.
  Element* image = document->GetElementById("image");
  image->SetAttribute("disabled", String());
  Click(Centre(image).x, Centre(image).y);
  EXPECT_FALSE(image->HasAttribute("checked"));
  panel->RemoveEventListener("click", &clicks);
  Rocket::Controls::InputTypeCheck::SetToggleHook(nullptr);
  WidgetTextInput::SetHooks({});
}

}  // namespace
