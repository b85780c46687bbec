/*
 * Locates the sample folder through an environment variable, hands out emptied folders under one
 * root per process, and runs a callback in a forked child that answers through its exit status.
 */
#include "tests/common/TestData.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace qixtest {

std::filesystem::path TestDataDir()
{
  const char* dir = std::getenv("QIX_TESTDATA");
  if (dir && *dir && std::filesystem::is_directory(dir))
    return dir;
  return {};
}

std::filesystem::path TempDir(const char* name)
{
  static const std::filesystem::path root = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("qixtest-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    static struct Cleanup {
      std::filesystem::path path;
      ~Cleanup() { std::error_code ec; std::filesystem::remove_all(path, ec); }
    } cleanup{p};
    return p;
  }();
  std::filesystem::path p = root / name;
  std::error_code ec;
  // Asking twice for one name deletes everything the first caller put there.
  std::filesystem::remove_all(p, ec);
  std::filesystem::create_directories(p);
  return p;
}

int RunAsNobody(const std::function<int()>& operation)
{
  const pid_t child = ::fork();
  if (child == 0) {
    // The group changes first, since setgid would be refused once the superuser's rights are gone.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(255);
    ::_exit(operation() & 0x7F);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
    return -1;
  return WEXITSTATUS(status);
}

}  // namespace qixtest
