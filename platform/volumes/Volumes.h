#pragma once
// The places of the machine that a user browses, in place of the
// platform's drive letters (GetLogicalDrives, GetDriveType,
// GetVolumeInformation) and network neighbourhood (MPR's enumeration of
// computers, NETAPI32's shares).
//
// Mounts come from /proc/self/mountinfo: "/", the user's home folder and
// whatever is mounted below /media, /run/media and /mnt, in that order (the
// mount table's order within the last three). Each has a kind, from the
// file-system type: "iso9660" and "udf" are optical; "nfs", "nfs4", "cifs",
// "smb3", "smbfs" and "fuse.sshfs" network; "tmpfs" and "ramfs" RAM disks;
// other mounts below /media and /run/media removable; the rest fixed. The
// label is the disk's by-label name (/dev/disk/by-label, escapes decoded),
// else the mount folder's name; network mounts are never asked for one (a
// stalled server must not stall the listing); "/" has no folder name.
//
// A plain Linux machine has no network neighbourhood: ListComputers gives
// none and ListShares fails. A backend installed with SetBackend (tests)
// supplies mounts, computers and shares instead.
//
// Texts are UTF-8. Thread-safe; backend calls run outside the layer's lock.
#include <functional>
#include <string>
#include <vector>

namespace platform::volumes {

enum class Kind { Unknown, Fixed, Removable, Optical, Network, RamDisk };

struct Mount {
  std::string root;    // the mount folder ("/", "/media/u/DATA")
  std::string label;   // empty when none
  Kind kind = Kind::Unknown;
};

// The browsable mounts (see the file comment).
std::vector<Mount> ListMounts();
// The mount whose root equals the path (after removing trailing "/"); false
// when none.
bool FindMount(const std::string& root, Mount& mount);
// The computers of the network neighbourhood, as "//name".
std::vector<std::string> ListComputers();
// The shares of a computer (its name without slashes); false when they
// cannot be listed.
bool ListShares(const std::string& computer, std::vector<std::string>& shares);

// The mount table text of /proc/self/mountinfo read into browsable mounts
// (labels from labelOf, called for non-network mounts with the mount's
// source device; home: the user's home folder or empty).
std::vector<Mount> ParseMountInfo(const std::string& text, const std::string& home,
                                  const std::function<std::string(const std::string& source)>& labelOf);
// The kind of a file-system type mounted at the root.
Kind KindOf(const std::string& fileSystemType, const std::string& root);

// Replaces the production calls; an empty function keeps the production
// call for that operation. Installing an empty Backend restores them all.
struct Backend {
  std::function<std::vector<Mount>()> mounts;
  std::function<std::vector<std::string>()> computers;
  std::function<bool(const std::string& computer, std::vector<std::string>& shares)> shares;
};
void SetBackend(Backend backend);

}  // namespace platform::volumes
