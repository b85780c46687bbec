/*
 * Turns the kernel's mount table into the short list of places a user browses, and lets an
 * installed backend answer in its stead. ListMounts reads the table and passes it to
 * ParseMountInfo together with the home folder and the label lookup, so the parsing itself depends
 * only on its arguments. FindMount searches a fresh listing on every call; no mounts are cached.
 * The one shared state is the backend, which is guarded by a mutex and copied out before use.
 */
#include "platform/volumes/Volumes.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

namespace platform::volumes {
namespace {

struct Store {
  std::mutex mutex;
  Backend backend;
};

Store& TheStore()
{
  static Store store;
  return store;
}

// Returns a copy, so the lock is released before any backend function runs; such a function may
// itself call SetBackend without deadlocking, and a call under way keeps the backend it started
// with.
Backend Installed()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  return s.backend;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
  return s.compare(0, prefix.size(), prefix) == 0;
}

// mountinfo writes space, tab, newline and backslash as "\ooo".
std::string DecodeOctal(const std::string& text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: "\040" gives 0 * 64 + 4 * 8 + 0 =
    // 32, a space, and "\377" gives 255. Anything else, such as a cut-off escape, is copied
    // unchanged.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7' &&
        text[i + 3] >= '0' && text[i + 3] <= '7') {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// udev writes unsafe characters of a label as "\xHH".
std::string DecodeHex(const std::string& text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "\x20" gives 2 * 16 + 0 = 32, a space; a malformed escape is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Resolves symbolic links; empty when the path cannot be resolved.
std::string RealPath(const std::string& path)
{
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string ByLabelName(const std::string& source)
{
  if (!StartsWith(source, "/dev/"))
    return {};
  const std::string device = RealPath(source);
  // Must stop here: a dangling link in the label folder also resolves to an empty path and would
  // match an empty device.
  if (device.empty())
    return {};
  const std::string folder = "/dev/disk/by-label";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return {};
  std::string label;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    // The entries are links to device nodes, and the source may be a link too, so both sides are
    // compared fully resolved.
    if (RealPath(folder + "/" + name) == device) {
      label = DecodeHex(name);
      break;
    }
  }
  ::closedir(dir);
  return label;
}

std::string FolderName(const std::string& root)
{
  const size_t slash = root.find_last_of('/');
  return slash == std::string::npos ? root : root.substr(slash + 1);
}

std::string HomeFolder()
{
  const char* home = std::getenv("HOME");
  std::string text = home ? home : "";
  // Mount points carry no trailing slash, so "/home/u/" must become "/home/u" to compare equal; a
  // lone "/" is kept.
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

bool Browsable(const std::string& root)
{
  // The slash ending each prefix keeps out the folder itself and its namesakes: "/mnt/usb" passes,
  // "/mnt" and "/mnt2" do not.
  return StartsWith(root, "/media/") || StartsWith(root, "/run/media/") || StartsWith(root, "/mnt/");
}

}  // namespace

Kind KindOf(const std::string& type, const std::string& root)
{
  // The file-system type is tested before the place, so a disc below /media is Optical and a share
  // there is Network, not Removable.
  if (type == "iso9660" || type == "udf")
    return Kind::Optical;
  if (type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" ||
      type == "fuse.sshfs")
    return Kind::Network;
  if (type == "tmpfs" || type == "ramfs")
    return Kind::RamDisk;
  if (StartsWith(root, "/media/") || StartsWith(root, "/run/media/"))
    return Kind::Removable;
  return Kind::Fixed;
}

std::vector<Mount> ParseMountInfo(const std::string& text, const std::string& home,
                                  const std::function<std::string(const std::string& source)>& labelOf)
{
  std::vector<Mount> rootAndHome;
  std::vector<Mount> others;
  // Stands in when the table has no line for "/", so the result is never empty.
  Mount root{"/", "", Kind::Fixed};
  bool homeMounted = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string field; fields >> field;)
      parts.push_back(field);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    size_t dash = 0;
    // The first six fields are fixed and a varying number of optional ones follows, so the
    // separator is searched for from index 6. In "36 35 8:1 / /mnt/x rw - ext4 /dev/sda1 rw" it is
    // at 6, the type at 7 and the source at 8. A dash of 0 means none was found.
    for (size_t i = 6; i < parts.size(); ++i)
      if (parts[i] == "-") {
        dash = i;
        break;
      }
    if (dash == 0 || dash + 2 >= parts.size())
      continue;
    // Decoded only after the line was split at white space; decoding earlier would break a path
    // with a space into two fields.
    const std::string point = DecodeOctal(parts[4]);
    const std::string type = parts[dash + 1];
    const std::string source = DecodeOctal(parts[dash + 2]);
    Mount mount{point, "", KindOf(type, point)};
    if (mount.kind != Kind::Network && point != "/" && labelOf)
      mount.label = labelOf(source);
    if (mount.label.empty() && mount.kind != Kind::Network && point != "/")
      mount.label = FolderName(point);
    if (point == "/") {
      root = mount;
      root.label.clear();
      if (root.kind != Kind::Network && labelOf)
        root.label = labelOf(source);
    } else if (!home.empty() && point == home) {
      homeMounted = true;
      rootAndHome.push_back(mount);
    } else if (Browsable(point)) {
      bool seen = false;
      for (Mount& other : others)
        if (other.root == point) {
          other = mount;  // a later mount over the same folder hides the earlier one
          seen = true;
        }
      if (!seen)
        others.push_back(mount);
    }
  }
  std::vector<Mount> result{root};
  // A home folder that lies on another mount has no line of its own, so an entry is made for it,
  // right after "/".
  if (!home.empty() && home != "/" && !homeMounted)
    result.push_back(Mount{home, FolderName(home), Kind::Fixed});
  result.insert(result.end(), rootAndHome.begin(), rootAndHome.end());
  result.insert(result.end(), others.begin(), others.end());
  return result;
}

std::vector<Mount> ListMounts()
{
  if (Backend backend = Installed(); backend.mounts)
    return backend.mounts();
  // If the file cannot be read the text is empty, and the listing still holds "/" and the home
  // folder.
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  return ParseMountInfo(text.str(), HomeFolder(), ByLabelName);
}

// Leaves `mount` untouched when it returns false.
bool FindMount(const std::string& root, Mount& mount)
{
  std::string path = root;
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  for (const Mount& m : ListMounts()) {
    if (m.root == path) {
      mount = m;
      return true;
    }
  }
  return false;
}

std::vector<std::string> ListComputers()
{
  if (Backend backend = Installed(); backend.computers)
    return backend.computers();
  return {};
}

bool ListShares(const std::string& computer, std::vector<std::string>& shares)
{
  // Emptied first, so a caller's earlier entries do not survive a failure without a backend.
  shares.clear();
  if (Backend backend = Installed(); backend.shares)
    return backend.shares(computer, shares);
  return false;
}

void SetBackend(Backend backend)
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.backend = std::move(backend);
}

}  // namespace platform::volumes
