#pragma once
// The browser window on the CPU render device without a display: the real
// "browse" document and its style sheets in a UI context, settings in
// memory with the browser's ids, a host that records what the browser asks
// of the view, and temporary folders to list.
#include "foundation/qixSettingsManager.h"
#include "tests/viewer/browser/BrowserTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "files/qixUrl.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeConnectionManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace browsertest {

// The account menu as the view fills it: one entry per connection of the
// server (id: the user id) with its remove box, then "int-other".
class AccountMenu final : public qixvMenu {
 public:
  using qixvMenu::qixvMenu;
  void BuildItems() override {}
  void Open(std::int32_t x, std::int32_t y, qixServeConnectionManager* connections, const qixString& location)
  {
    std::vector<qixvMenuItem> items;
    if (connections != nullptr)
      for (const auto& connection : connections->FindConnections(qixUrl(location).GetHost()))
        items.push_back(MakeItem(connection->GetUserId(), "", connection->GetUserName(), "[Remove]", ""));
    items.push_back(MakeItem("int-other", "", "[OtherAccount]", "", ""));
    SetItems(items, true, false);
    Show(x, y, 0);
  }
};

// What the browser asked of the view, one line each.
class RecordingHost final : public qixvBrowserHost, public qixvOpening {
 public:
  // One entry: "place"; entries side by side: "places".
  bool Open(const qixvOpenRequest& request) override
  {
    if (!request.sideBySide) {
      calls.push_back("place " + std::to_string(request.position) + " " + request.texts.front());
      return true;
    }
    std::string line = "places " + std::to_string(request.position);
    for (const qixString& p : request.texts) line += " " + p;
    calls.push_back(line);
    return true;
  }
  void ShowMessage(const qixString& kind, const qixString& text) override { calls.push_back(kind + " " + text); }
  void ShowError(const qixString& kind, const qixException& error) override
  {
    calls.push_back(kind + " code " + std::to_string(error.GetErrorCode()));
  }
  bool ScheduleUrlAt(const qixString& url, std::int32_t target) override
  {
    calls.push_back("schedule " + std::to_string(target) + " " + url);
    return true;
  }
  qixServeConnectionManager* GetServeConnections() override { return connections; }
  void ShowGoToUrl(const qixString& location) override { calls.push_back("gotourl " + location); }
  qixString ChooseSlideFile(const qixString& titleKey) override
  {
    calls.push_back("dialog " + titleKey);
    return dialogAnswer;
  }
  bool OpenInActivePane(const qixString& path) override
  {
    calls.push_back("pane " + path);
    return true;
  }
  void ShowAccountMenu(std::unique_ptr<qixvMenu>& menu, qixvMenuListener* listener, Rocket::Core::Context* context,
                       std::int32_t x, std::int32_t y, const qixString& location) override
  {
    calls.push_back("accounts " + location);
    if (!menu) {
      menu = std::make_unique<AccountMenu>(listener);
      menu->CreateAsRoot(context);
    }
    static_cast<AccountMenu&>(*menu).Open(x, y, connections, location);
  }
  std::vector<std::string> Take()
  {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  std::vector<std::string> calls;
  qixServeConnectionManager* connections = nullptr;  // none unless a test gives one
  qixString dialogAnswer;  // what the open dialog answers (empty: cancelled)
};

class BrowserWindowTest : public qixvguitest::GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    for (const char* file : {"browse.rml", "base.rcss", "window-lo.css", "dialogs.rcss", "browse.rcss",
                             "toolbarbuttons.rcss", "icons.rcss", "browsericons.rcss", "menu.rml", "menu.rcss", "datagrid.rcss"})
      std::filesystem::copy_file(std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui" / file, folder / "gui" / file);
    StartContext(1000, 800);
    root = qixtest::TempDir("browser-window");
  }
  void TearDown() override
  {
    browser.reset();
    GuiContextTest::TearDown();
  }

  // Makes and loads the browser (its first browse starts at once).
  void Open()
  {
    browser = std::make_unique<qixvBrowser>(nullptr, settings, languages, &host, &host);
    browser->Load(context);
    browser->Show(qixvGuiDocument::kShow, false, false);
    Settle();
  }

  // Frames until the listing has been shown.
  void Settle()
  {
    ASSERT_TRUE(WaitUntil([&] {
      browser->Update(*device);
      return !browser->IsLoading();
    }));
  }
  void Go(const std::filesystem::path& folder)
  {
    browser->BrowseTo(folder.string(), true);
    Settle();
  }
  // A folder with the named sub-folders.
  std::filesystem::path MakeFolder(const std::string& name, const std::vector<std::string>& children)
  {
    const std::filesystem::path path = root / name;
    std::filesystem::create_directories(path);
    for (const std::string& child : children) std::filesystem::create_directories(path / child);
    return path;
  }
  // The ids of the entries of the page, in document order.
  std::vector<std::string> EntryIds() const
  {
    std::vector<std::string> ids;
    for (Rocket::Core::Element* box : browser->GetCheckBoxes()) ids.push_back(box->GetParentNode()->GetId());
    return ids;
  }

  RecentSettings settings;
  RecordingHost host;
  std::filesystem::path root;
  std::unique_ptr<qixvBrowser> browser;
};

}  // namespace browsertest
