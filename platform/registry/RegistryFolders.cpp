// Where the registry's files live: the user's folder, the system folder,
// and the overrides of tests and installations.
#include "platform/registry/RegistryStore.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace platform::registry {
namespace {

std::mutex& FolderMutex()
{
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path& FolderOverride()
{
  static std::filesystem::path folder;
  return folder;
}

std::atomic<NoteSink> g_noteSink{nullptr};
std::atomic<bool> g_fallbackNoted{false};

std::filesystem::path HomeFolder()
{
  if (const char* home = std::getenv("HOME"); home && *home)
    return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return {};
}

// The folder given by the test or by QIX_CONFIG_DIR, if any.
std::filesystem::path MovedFolder()
{
  {
    std::lock_guard lock(FolderMutex());
    if (!FolderOverride().empty())
      return FolderOverride();
  }
  if (const char* dir = std::getenv("QIX_CONFIG_DIR"); dir && *dir)
    return std::filesystem::path(dir) / "registry";
  return {};
}

std::filesystem::path UserFolder()
{
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
    base = xdg;
  else if (std::filesystem::path home = HomeFolder(); !home.empty())
    base = home / ".config";
  else
    return {};
  return base / "qix" / "registry";
}

// True when this process may keep files in the folder: it exists and is
// writable, or its nearest existing parent lets it be created.
bool MayWriteInto(const std::filesystem::path& folder)
{
  std::error_code ec;
  for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
    if (std::filesystem::exists(p, ec))
      return std::filesystem::is_directory(p, ec) && ::access(p.c_str(), W_OK | X_OK) == 0;
    if (p == p.parent_path())
      break;
  }
  return false;
}

void Note(const std::string& text)
{
  if (NoteSink sink = g_noteSink.load())
    sink(text);
}

// A refusal goes to the note sink once per text (the same store is asked
// again and again), then fails the call with it.
[[noreturn]] void Refuse(const std::string& text)
{
  static std::mutex mutex;
  static std::set<std::string> noted;
  bool first = false;
  {
    std::lock_guard lock(mutex);
    if (noted.size() >= 256)
      noted.clear();
    first = noted.insert(text).second;
  }
  if (first)
    Note("registry: " + text);
  detail::Fail(Code::StoreError, text);
}

// Whether the owner may keep settings that this user trusts: this user, or
// root (the system folder and its files).
bool TrustedOwner(uid_t owner)
{
  return owner == ::geteuid() || owner == 0;
}

// Whether users other than the owner may write the entry. Group write counts
// unless the group is the user's private group (named as the user, the
// default under a umask of 002), whose only member is the user.
bool WritableByOthers(const struct stat& info)
{
  if ((info.st_mode & S_IWOTH) != 0)
    return true;
  if ((info.st_mode & S_IWGRP) == 0)
    return false;
  const struct passwd* user = ::getpwuid(info.st_uid);
  const struct group* group = ::getgrgid(info.st_gid);
  if (user == nullptr || group == nullptr || std::strcmp(user->pw_name, group->gr_name) != 0)
    return true;
  for (char** member = group->gr_mem; *member != nullptr; ++member)
    if (std::strcmp(*member, user->pw_name) != 0)
      return true;
  return false;
}

}  // namespace

std::filesystem::path StoreFolder(Root root)
{
  if (std::filesystem::path moved = MovedFolder(); !moved.empty())
    return moved;
  if (root == Root::CurrentUser)
    return UserFolder();
  // The machine's settings and the class registrations belong to every user
  // of the machine; a process that may not write there (an ordinary user on
  // a machine where no installer made the folder) keeps its own copies
  // rather than failing every write.
  if (MayWriteInto(kSystemFolder))
    return kSystemFolder;
  std::filesystem::path user = UserFolder();
  if (!g_fallbackNoted.exchange(true))
    Note(std::string("registry: ") + kSystemFolder +
         " is not writable; the machine-wide registry roots are kept in " +
         (user.empty() ? std::string("no folder (no home folder is known)") : user.string()));
  return user;
}

void SetStoreFolder(const std::filesystem::path& folder)
{
  std::lock_guard lock(FolderMutex());
  FolderOverride() = folder;
}

std::filesystem::path StoreFile(Root root)
{
  const std::filesystem::path folder = StoreFolder(root);
  if (folder.empty())
    return {};
  switch (root) {
  case Root::CurrentUser:
    return folder / "current_user.db";
  case Root::LocalMachine:
    return folder / "local_machine.db";
  case Root::ClassesRoot:
    return folder / "classes_root.db";
  }
  return {};
}

Status PrepareStoreFolder(Root root)
{
  return detail::Guard([&] { detail::EnsureFolder(detail::RequireFile(root).parent_path()); });
}

void SetNoteSink(NoteSink sink)
{
  g_noteSink.store(sink);
}

namespace detail {

std::filesystem::path RequireFile(Root root)
{
  std::filesystem::path file = StoreFile(root);
  if (file.empty())
    Fail(Code::StoreError, "no home folder to keep the registry in");
  return file;
}

void CheckStoreFolder(const std::filesystem::path& folder)
{
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    Fail(Code::StoreError, folder.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode))
    Refuse(folder.string() + " is not a folder: refused");
  if (!TrustedOwner(info.st_uid))
    Refuse(folder.string() + " belongs to another user: refused");
  if (WritableByOthers(info))
    Refuse(folder.string() + " may be written by other users: refused");
}

bool CheckStoreFile(const std::filesystem::path& file)
{
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT)
      return false;
    Fail(Code::StoreError, file.string() + ": " + std::strerror(errno));
  }
  if (S_ISLNK(info.st_mode))
    Refuse(file.string() + " is a symbolic link: refused");
  if (!S_ISREG(info.st_mode))
    Refuse(file.string() + " is not a regular file: refused");
  if (!TrustedOwner(info.st_uid))
    Refuse(file.string() + " belongs to another user: refused");
  if (WritableByOthers(info))
    Refuse(file.string() + " may be written by other users: refused");
  return true;
}

void EnsureFolder(const std::filesystem::path& folder)
{
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) {
    CheckStoreFolder(folder);
    return;
  }
  std::filesystem::create_directories(folder, ec);
  if (ec)
    Fail(Code::StoreError, "cannot create " + folder.string() + ": " + ec.message());
  // The user's settings are the user's own: keep other users out. The
  // system folder is read by every user (and written by its owner only).
  using std::filesystem::perms;
  const perms mode = folder == kSystemFolder
                         ? perms::owner_all | perms::group_read | perms::group_exec |
                               perms::others_read | perms::others_exec
                         : perms::owner_all;
  std::filesystem::permissions(folder, mode, std::filesystem::perm_options::replace, ec);
  CheckStoreFolder(folder);
}

}  // namespace detail
}  // namespace platform::registry
