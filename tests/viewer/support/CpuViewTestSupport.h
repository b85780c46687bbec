#pragma once
// The view on the CPU device as the shell's tests set it up: a resource
// folder made of the program's own "gui" and "languages" folders, the app
// on a fake window system with one 1920 x 1080 display and its UI library
// started, and the frames that open a slide through the command runner.
//
//   LinkResources(FreshTestFolder("export-window-"));
//   ASSERT_NO_FATAL_FAILURE(StartApp(system, app));
//   view = std::make_unique<qixvView>(*app, app->GetServices());
//   ...
//   runner.Queue("-open \"" + slide.string() + "\"");
//   document = RunUntilImageOpen(runner, *view);
#include "platform/window/FakeWindow.h"
#include "viewer/app/qixvApp.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

class qixvCommandRunner;
class qixvImageDocument;
class qixvView;

namespace qixvtest {

// The folder <prefix><test's name> in the tests' temporary folder, made
// afresh (empty).
std::filesystem::path FreshTestFolder(const std::string& prefix);

// Links the program's "gui" and "languages" folders into the folder and
// makes it the run's resource folder (QIX_RESOURCE_DIR).
void LinkResources(const std::filesystem::path& folder);

// The resource folder <prefix><test> in the tests' temporary folder: a link
// to each file of the program's "gui" folder, its "languages" folder, and
// the documents of the windows named replaced by plain frames (files of
// their own: writing through a link would overwrite the program's
// document). QIX_RESOURCE_DIR is left to the caller.
std::filesystem::path ResourcesWithPlainWindows(const std::string& prefix, const std::string& test,
                                                std::initializer_list<const char*> windows);

// Starts the app on the fake window system (one 1920 x 1080 display) with
// its UI library and the GUI's scripts; a fatal failure when either does
// not start.
void StartApp(platform::window::FakeWindowSystem& system, std::unique_ptr<qixvApp>& app);

// Works off the runner's queued commands on the view, drawing a frame after
// each step, until they are done and an image document is active (3000
// frames at most): that document, or null.
qixvImageDocument* RunUntilImageOpen(qixvCommandRunner& runner, qixvView& view);

}  // namespace qixvtest
