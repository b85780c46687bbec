// The application object and its load and unload hooks, inside one
// process: the module it starts and ends, and what it passes on.
#include "tests/shellex/ShellExTestSupport.h"

#include "platform/com/ComModule.h"
#include "shellex/qixExtractor.h"
#include "shellex/qixShellExApp.h"

#include <gtest/gtest.h>

namespace {

using Events = std::vector<std::string>;

TEST(ShellExApp, IsTheUnnamedCurrentApplicationWithTheBaseBehaviour)
{
  {
    // The inner block limits the object's life: construction makes it the current application, and
    // leaving the block must clear that pointer again.
    qixShellExApp app;
    EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, &app);
    EXPECT_EQ(app.GetAppName(), nullptr);
    EXPECT_STREQ(app.GetRuntimeClassName(), "CWinApp");
    const qixMessageMap* map = app.GetMessageMap();
    EXPECT_EQ(map, qixShellExApp::GetThisMessageMap());
    EXPECT_EQ(map->entryCount, 0u) << "no handler of its own";
    EXPECT_EQ(map->base, CWinApp::GetThisMessageMap()) << "chained to the base's map";
    CExtractImageApp& base = app;
    // The qualified names bypass virtual dispatch, so this compares the two base versions with
    // each other, whatever the application overrides.
    EXPECT_EQ(base.CExtractImageApp::ExitInstance(), app.CWinApp::ExitInstance());
  }
  EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, nullptr);
  // The event list outlives a test, so it is emptied here to keep these events out of later
  // checks.
  shellextest::TakeModuleEvents();
}

TEST(ShellExApp, HooksStartAndEndTheModuleInOrder)
{
  shellextest::TakeModuleEvents();
  {
    // The application is declared before the module and so destroyed after it, which gives the
    // order of the last two events.
    qixShellExApp app;
    platform::com::Module module;
    // The address of a local serves as the instance handle; the test looks only at whether the
    // same pointer comes back.
    int instance = 0;
    ASSERT_TRUE(qixLibraryAttach(&instance));
    EXPECT_EQ(shellextest::TakeModuleEvents(), (Events{"InitInstance", "module init", "class hook 1"}));
    EXPECT_EQ(module.GetInstance(), &instance);
    EXPECT_EQ(module.GetObjectMap(), qixShellExObjectMap());
    ASSERT_NE(module.GetTypeLibId(), nullptr);
    EXPECT_TRUE(*module.GetTypeLibId() == LIBID_QIXSHELLEXLib);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_TRUE(module.IsEnded());
    // Taking the events empties the list, so only those since the last check appear. The class
    // hook gets 0 before the module ends, the reverse of the start.
    EXPECT_EQ(shellextest::TakeModuleEvents(), (Events{"ExitInstance", "class hook 0", "module end"}));
  }
  // The module has already ended, so its destructor adds no second "module end".
  EXPECT_EQ(shellextest::TakeModuleEvents(), (Events{"module destroyed", "application destroyed"}));
}

}  // namespace
