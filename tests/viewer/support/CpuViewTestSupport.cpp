/*
 * Prepares viewer tests from the disk up: folders of symbolic links stand in for the program's
 * resources, then the app is started on a fake window system and queued commands are stepped frame
 * by frame. The folder helpers report file errors by throwing, while StartApp reports through
 * gtest's fatal assertions. The link between the two halves is the process-wide QIX_RESOURCE_DIR
 * variable.
 */
#include "tests/viewer/support/CpuViewTestSupport.h"

#include "tests/common/TestData.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/ShellSystemInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace qixvtest {

fs::path FreshTestFolder(const std::string& prefix)
{
  // gtest gives a null test info outside a running test, so call this from a test body or its
  // fixture's SetUp.
  const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path folder = qixtest::TempDir((prefix + name).c_str());
  // remove_all deletes symbolic links without following them, so links left by an earlier run go
  // and the program's own folders stay.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void LinkResources(const fs::path& folder)
{
  const fs::path source(QIX_TEST_SOURCE_DIR);
  // Throws if the link already exists, hence the need for a fresh folder.
  fs::create_directory_symlink(source / "gui", folder / "gui");
  fs::create_directory_symlink(source / "languages", folder / "languages");
  ::setenv("QIX_RESOURCE_DIR", folder.c_str(), 1);
}

fs::path ResourcesWithPlainWindows(const std::string& prefix, const std::string& test,
                                   std::initializer_list<const char*> windows)
{
  const fs::path root = qixtest::TempDir((prefix + test).c_str());
  fs::create_directories(root / "gui");
  const fs::path source(QIX_TEST_SOURCE_DIR);
  // Linking file by file keeps "gui" a real folder, in which single entries can be replaced.
  for (const auto& entry : fs::directory_iterator(source / "gui"))
    fs::create_symlink(entry.path(), root / "gui" / entry.path().filename());
  fs::create_directory_symlink(source / "languages", root / "languages");
  for (const char* name : windows) {
    const fs::path document = root / "gui" / (std::string(name) + ".rml");
    fs::remove(document);
    std::ofstream(document) << qixvguitest::FrameDocument("", "");
  }
  return root;
}

void StartApp(platform::window::FakeWindowSystem& system, std::unique_ptr<qixvApp>& app)
{
  system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
  app = std::make_unique<qixvApp>(system, nullptr, nullptr);
  qixvAppServices& services = app->GetServices();
  const char* resources = std::getenv("QIX_RESOURCE_DIR");
  // A failed ASSERT returns from this function only, with app already set; callers need
  // ASSERT_NO_FATAL_FAILURE to stop too.
  ASSERT_TRUE(services.uiSystem) << "no language files in " << (resources != nullptr ? resources : "(unset)");
  services.uiStarted = SetUiScripts(services.uiSystem.get(), 1.0f);
  ASSERT_TRUE(services.uiStarted);
}

qixvImageDocument* RunUntilImageOpen(qixvCommandRunner& runner, qixvView& view)
{
  qixvImageDocument* document = nullptr;
  // With no document yet, at least one step and one frame run even when the queue is empty.
  for (int i = 0; i < 3000 && (!runner.IsEmpty() || document == nullptr); ++i) {
    runner.Step(*view.GetCommandTarget());
    view.Render();
    // Looked up anew each frame, so the result falls back to null if the active document stops
    // being an image.
    document = dynamic_cast<qixvImageDocument*>(view.GetActiveDocument());
  }
  return document;
}

}  // namespace qixvtest
