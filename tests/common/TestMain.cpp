#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

// LeakSanitizer reads this at start. fontconfig drops a few blocks while it
// parses its configuration files, out of reach of any cleanup of ours; so
// does the session-bus library that SDL2's video loads.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
  // The viewer adopts the user's locale at start; tests run the same way so
  // that LC_ALL selects the decimal separator under test.
  std::setlocale(LC_ALL, "");
  // Tests log beside their program, not into the user's state folder.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec)
    ::setenv("QIX_LOG_DIR", (exe.parent_path() / "testlogs").c_str(), 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
