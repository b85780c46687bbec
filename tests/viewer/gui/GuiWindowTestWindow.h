#pragma once
// A GUI window for the tests: a name of the test's choosing, a count of the
// content fits, the events it heard, and a frame document of known sizes.
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <string>
#include <utility>
#include <vector>

namespace qixvguitest {

class TestWindow : public qixvGuiWindow {
 public:
  TestWindow(qixSettingsManager& settings, qixLanguageManager& languages, const char* name)
      : qixvGuiWindow(nullptr, settings, languages, true), m_name(name)
  {
  }
  qixString GetName() const override { return m_name; }
  void FitContent() override
  {
    ++fits;
    qixvGuiWindow::FitContent();
  }
  void ProcessEvent(Rocket::Core::Event& event) override
  {
    heard.emplace_back(event.GetCurrentElement(), event.GetType());
    qixvGuiWindow::ProcessEvent(event);
  }
  // How often the window heard the event with the element as current one.
  int Heard(const Rocket::Core::Element* element, const std::string& type) const
  {
    int count = 0;
    for (const auto& [current, heardType] : heard) count += current == element && heardType == type;
    return count;
  }

  std::size_t WindowBindingCount() { return GetWindowBindings().GetCount(); }

  int fits = 0;
  std::vector<std::pair<const Rocket::Core::Element*, std::string>> heard;

 private:
  qixString m_name;
};

// A window document: a 4 px head, a 20 px title bar with icon, title and
// close button, the content (paddings 3 and 5 dp) holding `content`, and
// `handles` after it. `style` is appended to the sheet.
inline std::string FrameDocument(const std::string& content, const std::string& handles,
                                 const std::string& style = "")
{
  return "<rml><head><title>Test window</title><style>"
         "body { position: absolute; left: 50px; top: 40px; width: 300px; height: 200px; }"
         "div, cpanel { display: block; }"
         "#head { height: 4px; } #title_bar { height: 20px; }"
         "#content { padding-top: 3dp; padding-bottom: 5dp; }"
         "handle { display: block; position: absolute; width: 8px; height: 8px; }"
         "#sizebr { right: 0px; bottom: 0px; } #sizeb { left: 8px; right: 8px; bottom: 0px; }"
         "#sizet { left: 8px; top: 0px; } #sizel { left: 0px; top: 8px; } #sizer { right: 0px; top: 8px; }" +
         style +
         "</style></head><body>"
         "<div id='head'></div>"
         "<div id='title_bar'><div id='icon'></div><span id='title'>none</span><div id='closeWindow'></div></div>"
         "<div id='content'>" +
         content + "</div>" + handles + "</body></rml>";
}

inline const char* const kAllHandles =
    "<handle id='sizebr' class='windowHandle' size_target='#document'/>"
    "<handle id='sizeb' class='windowHandle' size_target='#document'/>"
    "<handle id='sizet' class='windowHandle' size_target='#document'/>"
    "<handle id='sizel' class='windowHandle' size_target='#document'/>"
    "<handle id='sizer' class='windowHandle' size_target='#document'/>"
    "<handle id='move' move_target='#document'/>";

}  // namespace qixvguitest
