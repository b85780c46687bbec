// The mount table read into browsable places: which mounts, their kinds
// and labels, escapes in mount points.
#include "platform/volumes/Volumes.h"

#include <gtest/gtest.h>

namespace volumes = platform::volumes;

TEST(Volumes, MountInfoIsReadIntoBrowsablePlaces)
{
  // The fifth field is the mount point, and the type and source follow the lone dash. \040 is the
  // octal escape for a space.
  const std::string text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:5 / /proc rw - proc proc rw\n"
      "24 22 0:20 / /run rw - tmpfs tmpfs rw\n"
      "30 22 8:17 / /media/u/MY\\040DISK rw shared:5 - vfat /dev/sdb1 rw\n"
      "31 22 11:0 / /media/u/CDROM ro - iso9660 /dev/sr0 ro\n"
      "32 22 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
      "33 22 0:41 / /mnt/ssh rw - fuse.sshfs u@h:/ rw\n"
      "34 22 8:33 / /mnt/backup rw - ext4 /dev/sdc1 rw\n"
      "35 22 0:42 / /run/media/u/stick rw - exfat /dev/sdd1 rw\n"
      "36 22 0:43 / /mnt/scratch rw - tmpfs tmpfs rw\n"
      "37 22 0:44 / /srv/data rw - ext4 /dev/sde1 rw\n"
      "broken line\n";
  std::vector<std::string> asked;
  // Stands in for the label lookup and records each source it is asked about. One device has a
  // label; the others return an empty string.
  const auto mounts = volumes::ParseMountInfo(text, "/home/u", [&](const std::string& source) {
    asked.push_back(source);
    return source == "/dev/sdb1" ? std::string("Holiday Pictures") : std::string();
  });
  struct Expected {
    const char* root;
    const char* label;
    volumes::Kind kind;
  };
  // The home folder follows the root though the table has no line for it. The proc, /run and
  // /srv/data mounts and the broken line are left out.
  const Expected expected[] = {
      {"/", "", volumes::Kind::Fixed},
      {"/home/u", "u", volumes::Kind::Fixed},
      {"/media/u/MY DISK", "Holiday Pictures", volumes::Kind::Removable},
      {"/media/u/CDROM", "CDROM", volumes::Kind::Optical},
      {"/mnt/nas", "", volumes::Kind::Network},
      {"/mnt/ssh", "", volumes::Kind::Network},
      {"/mnt/backup", "backup", volumes::Kind::Fixed},
      {"/run/media/u/stick", "stick", volumes::Kind::Removable},
      {"/mnt/scratch", "scratch", volumes::Kind::RamDisk},
  };
  // Fatal, because the loop below indexes both lists together.
  ASSERT_EQ(mounts.size(), std::size(expected));
  for (size_t i = 0; i < mounts.size(); ++i) {
    EXPECT_EQ(mounts[i].root, expected[i].root);
    // A label from the lookup wins; otherwise local mounts take the last part of their path, while
    // the root and network mounts stay empty.
    EXPECT_EQ(mounts[i].label, expected[i].label) << mounts[i].root;
    EXPECT_EQ(mounts[i].kind, expected[i].kind) << mounts[i].root;
  }
  // Network mounts are never asked for a label.
  for (const std::string& source : asked)
    EXPECT_TRUE(source != "server:/export" && source != "u@h:/") << source;
}

TEST(Volumes, KindsOfFileSystems)
{
  EXPECT_EQ(volumes::KindOf("udf", "/mnt/x"), volumes::Kind::Optical);
  // The type outranks the place: cifs below /media is still a network mount, whereas ext4 there
  // counts as removable and below /mnt as fixed.
  EXPECT_EQ(volumes::KindOf("cifs", "/media/u/x"), volumes::Kind::Network);
  EXPECT_EQ(volumes::KindOf("smb3", "/mnt/x"), volumes::Kind::Network);
  EXPECT_EQ(volumes::KindOf("ext4", "/media/u/x"), volumes::Kind::Removable);
  EXPECT_EQ(volumes::KindOf("ext4", "/mnt/x"), volumes::Kind::Fixed);
}
