// A GUI window tells its view when it is shown or hidden, so that the main
// toolbar's button of the window follows.
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"
#include "viewer/gui/qixvUiView.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

class ButtonView final : public qixvUiView {
 public:
  void SetCursorByName(const qixString&) override {}
  void SetWindowButtonState(bool shown, const qixString& name) override
  {
    states.push_back((shown ? "on " : "off ") + name);
  }
  std::vector<std::string> states;
};

class InfoWindow final : public qixvGuiWindow {
 public:
  InfoWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
      : qixvGuiWindow(view, settings, languages, true)
  {
  }
  qixString GetName() const override { return "info"; }
};

class ToolbarWindowButtons : public GuiContextTest {};

TEST_F(ToolbarWindowButtons, AWindowShownOrHiddenTellsItsView)
{
  StartContext(800, 600);
  WriteDocument("info", FrameDocument("", kAllHandles));
  ButtonView view;
  InfoWindow window(&view, settings, languages);
  window.Load(context);
  window.Show(qixvGuiDocument::kShow, true, false);
  window.Show(qixvGuiDocument::kToggle, true, false);
  EXPECT_EQ(view.states, (std::vector<std::string>{"off info", "on info", "off info"}));
}

}  // namespace
