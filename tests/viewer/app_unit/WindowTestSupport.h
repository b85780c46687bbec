#pragma once
// Shared pieces of the window and layout tests: a settings store in a
// fresh registry folder per test.
#include "foundation/qixSettingsManagerWin32.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace qixvtest {

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override
  {
    const auto folder = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    ::setenv("QIX_CONFIG_DIR", folder.c_str(), 1);
    settings = std::make_unique<qixSettingsManagerWin32>("QIX.view 2", qixSettingsManagerWin32::CurrentUser);
  }
  void TearDown() override
  {
    settings.reset();
    ::unsetenv("QIX_CONFIG_DIR");
  }

  std::unique_ptr<qixSettingsManagerWin32> settings;
};

}  // namespace qixvtest
