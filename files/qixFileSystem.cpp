// The small name helpers of files/qixFileSystem.h.
#include "files/qixFileSystem.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

std::int64_t FileTimeToUnixSeconds(std::uint64_t fileTime)
{
  // The division drops fractions of a second before the epoch shift, so 116444736000000000 gives 0
  // and earlier times come out negative.
  return static_cast<std::int64_t>(fileTime / 10000000ULL) - 11644473600LL;
}

qixFilename ResolveShortcut(const qixFilename& link)
{
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and never report a link.
  if (link.empty() || ::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    return qixFilename();
  char* target = ::realpath(link.c_str(), nullptr);
  if (!target)
    return qixFilename();
  qixFilename out(target, true);
  std::free(target);
  return out;
}

bool LeadsIntoFolder(const qixFilename& path, const qixFilename& folder)
{
  char resolved[PATH_MAX];
  char inside[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr)
    return true;
  if (::realpath(folder.c_str(), inside) == nullptr)
    return false;
  // The closing slash keeps /data/ab from matching folder /data/a, and the folder itself does not
  // count as inside. Root already ends in one.
  const std::string prefix = std::strcmp(inside, "/") == 0 ? std::string("/") : std::string(inside) + "/";
  return std::strncmp(resolved, prefix.c_str(), prefix.size()) == 0;
}

int ReplaceAllWide(qixWideString& text, const qixWideString& from, const qixWideString& to)
{
  if (from.empty())
    return 0;
  int count = 0;
  // The search resumes after the inserted text, so replacing "a" by "aa" ends.
  for (size_t at = text.find(from); at != qixWideString::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    ++count;
  }
  return count;
}
