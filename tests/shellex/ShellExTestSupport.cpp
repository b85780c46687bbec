/*
 * Gives each test a registry store, configuration folder and data folder of its own and turns the
 * classes root into sorted text lines that tests can compare whole. It also collects module events
 * in a list shared by the process and guarded by a mutex, and reads back the log files.
 * TempRegistry::SetUp must run before a test touches the registry, and TearDown undoes its
 * settings.
 */
#include "tests/shellex/ShellExTestSupport.h"

#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace reg = platform::registry;

namespace {

// Never destroyed: a loaded library may report its end after this
// program's static objects are gone.
std::mutex& g_eventsLock = *new std::mutex;
std::vector<std::string>& g_events = *new std::vector<std::string>;

// The log goes to a folder of the test program's own, set before anything
// logs.
[[maybe_unused]] const bool g_logFolderSet = [] {
  // Runs during static initialization, ahead of main, and replaces any QIX_LOG_DIR set from
  // outside. ReadProcessLog later finds the folder through the same variable.
  const std::filesystem::path folder = qixtest::TempDir("shellex-log");
  setenv("QIX_LOG_DIR", folder.c_str(), 1);
  return true;
}();

// Walks the tree depth first. The root has the empty path and gets no line of its own, but its
// values and subkeys are still listed.
void DumpKey(const std::string& path, std::vector<std::string>& lines)
{
  if (!path.empty())
    lines.push_back(path);
  std::vector<reg::NamedValue> values;
  if (reg::ListValues(reg::Root::ClassesRoot, path, values).ok()) {
    for (const reg::NamedValue& value : values)
      lines.push_back(path + "|" + value.name + "=" + value.value.AsString().value_or("<not a string>"));
  }
  std::vector<std::string> names;
  if (reg::ListSubkeys(reg::Root::ClassesRoot, path, names).ok()) {
    for (const std::string& name : names)
      DumpKey(path.empty() ? name : path + "\\" + name, lines);
  }
}

}  // namespace

// The observer that platform/com (here and in a loaded library) calls.
extern "C" __attribute__((visibility("default"))) void qixComModuleEvent(const char* event);

void qixComModuleEvent(const char* event)
{
  // Events may arrive from several threads. The text is copied into the list, so the caller's
  // pointer need not outlive the call.
  std::lock_guard<std::mutex> lock(g_eventsLock);
  g_events.emplace_back(event);
}

namespace shellextest {

void TempRegistry::SetUp()
{
  const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  m_folder = qixtest::TempDir(("registry-" + name).c_str());
  m_dataHome = qixtest::TempDir(("data-" + name).c_str());
  reg::SetStoreFolder(m_folder / "registry");
  setenv("QIX_CONFIG_DIR", m_folder.c_str(), 1);
  setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
  // Drops events left over from earlier tests, so a test sees its own alone.
  TakeModuleEvents();
}

void TempRegistry::TearDown()
{
  reg::SetStoreFolder({});
  unsetenv("QIX_CONFIG_DIR");
  unsetenv("XDG_DATA_HOME");
}

std::vector<std::string> DumpClassesRoot()
{
  return DumpClassesRoot("");
}

std::vector<std::string> DumpClassesRoot(const std::string& below)
{
  std::vector<std::string> lines;
  // A missing key gives an empty dump, whereas an existing key without content gives one line, its
  // path.
  if (below.empty() || reg::KeyExists(reg::Root::ClassesRoot, below).ok())
    DumpKey(below, lines);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::size_t CountKeys(const std::vector<std::string>& dump)
{
  // Value lines contain a "|" and key lines do not, so a key with that character in its name would
  // not be counted.
  return static_cast<std::size_t>(
      std::count_if(dump.begin(), dump.end(), [](const std::string& line) { return line.find('|') == std::string::npos; }));
}

std::vector<std::string> TakeModuleEvents()
{
  std::lock_guard<std::mutex> lock(g_eventsLock);
  // Hands over the list and empties it in one step under the lock, so no event is lost or reported
  // twice.
  return std::exchange(g_events, {});
}

std::string ReadProcessLog()
{
  std::string text;
  const char* folder = std::getenv("QIX_LOG_DIR");
  if (folder == nullptr)
    return text;
  // Files are joined in the order the directory yields them, which is unspecified, so callers
  // should search the text and not rely on its order.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() != ".log")
      continue;
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    text += buffer.str();
  }
  return text;
}

}  // namespace shellextest
