/*
 * Runs path operations, folder listings, date parsing, version and log lookups, special folders
 * and shortcuts against real files. Each test works in a temporary folder of its own and builds
 * its expected paths from it. Lookups steered by environment variables run under scoped overrides,
 * which put the old values back when they are destroyed. Expected failures show up either as a
 * false or empty result or as an exception, whose code ErrorCodeOf extracts.
 */
#include "files/qixFile.h"
#include "files/qixFileSystem.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Returns -1 when nothing is thrown, so a comparison with an expected code fails without a
// separate check.
int ErrorCodeOf(const std::function<void()>& action)
{
  try {
    action();
  } catch (const qixException& e) {
    return e.GetErrorCode();
  }
  return -1;
}

TEST(FileSystem, PathKindsExistenceAndFolders)
{
  const fs::path dir = qixtest::TempDir("kinds");
  qixtest::WriteBytes(dir / "f.txt", "x");
  const qixFilename folder(dir.string());

  // A bare server name counts as a folder with either kind of slash, although no such path exists
  // on the local disk.
  EXPECT_EQ(qixFilename("//server").GetPathKind(), PathIsFolder);
  EXPECT_EQ(qixFilename("\\\\server\\").GetPathKind(), PathIsFolder);
  EXPECT_EQ(folder.Join("missing").GetPathKind(), PathIsMissing);
  EXPECT_EQ(folder.Join("f.txt").GetKind(), PathIsFile);
  EXPECT_EQ(folder.GetPathKind(), PathIsFolder);
  EXPECT_FALSE(qixFilename("").Exists());

  // A path far beyond 260 characters.
  qixFilename deep = folder;
  // Six names of 60 characters give more than 360 in total, while each name stays below the usual
  // limit of 255 for a single path component.
  for (int i = 0; i < 6; ++i)
    deep.Append(std::string(60, static_cast<char>('a' + i)));
  ASSERT_GT(deep.size(), 300u);
  EXPECT_TRUE(deep.CreateFolder());
  // Creating a folder that already exists counts as success here, whereas MakeFolder returns false
  // for it.
  EXPECT_TRUE(deep.CreateFolder());
  qixtest::WriteBytes(fs::path(deep.c_str()) / "x.svs", "x");
  EXPECT_TRUE(deep.Join("x.svs").Exists());

  // CreateFolder also makes the missing parents a and a/b. MakeFolder adds only the last level and
  // needs the parent to be there.
  EXPECT_TRUE(folder.Join("a/b/c").CreateFolder());
  EXPECT_EQ(folder.Join("a/b/c").GetPathKind(), PathIsFolder);
  EXPECT_FALSE(folder.Join("f.txt/sub").CreateFolder());  // an ancestor is a file
  EXPECT_FALSE(qixFilename("").CreateFolder());
  EXPECT_FALSE(folder.Join("a").MakeFolder());  // exists
  EXPECT_TRUE(folder.Join("a/new").MakeFolder());
  EXPECT_FALSE(folder.Join("x/y").MakeFolder());  // no parent
}

TEST(FileSystem, DeleteMoveAndRetry)
{
  const fs::path dir = qixtest::TempDir("move");
  const qixFilename folder(dir.string());
  qixtest::WriteBytes(dir / "a.txt", "A");
  qixtest::WriteBytes(dir / "b.txt", "B");

  EXPECT_TRUE(folder.Join("a.txt").MoveTo(folder.Join("c.txt")));
  EXPECT_EQ(qixtest::ReadBytes(dir / "c.txt"), "A");
  EXPECT_FALSE(folder.Join("a.txt").Exists());

  // An existing target is never replaced.
  qixString error;
  EXPECT_FALSE(folder.Join("c.txt").MoveTo(folder.Join("b.txt"), &error));
  // A refused move must also explain itself through the optional error text.
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(qixtest::ReadBytes(dir / "b.txt"), "B");

  // Emptied so that the text checked next can only come from RetryMove.
  error.clear();
  EXPECT_FALSE(folder.Join("missing").RetryMove(folder.Join("d.txt"), 3, 1, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(folder.Join("c.txt").RetryMove(folder.Join("d.txt"), 3, 1));

  EXPECT_TRUE(folder.Join("d.txt").Delete());
  // Deleting a file that is already gone reports false.
  EXPECT_FALSE(folder.Join("d.txt").Delete());
  EXPECT_FALSE(folder.Join("missing").Run());
}

TEST(FileSystem, DeleteFolderRemovesLinksNotTheirTargets)
{
  const fs::path dir = qixtest::TempDir("deletefolder");
  fs::create_directories(dir / "victim/sub");
  fs::create_directories(dir / "outside");
  qixtest::WriteBytes(dir / "victim/sub/x", "x");
  qixtest::WriteBytes(dir / "outside/keep", "k");
  // The link lies inside the folder to be deleted and leads out of it. A recursive delete that
  // followed it would also remove outside/keep.
  fs::create_directory_symlink(dir / "outside", dir / "victim/link");

  EXPECT_TRUE(qixFilename((dir / "victim").string()).DeleteFolder());
  EXPECT_FALSE(fs::exists(dir / "victim"));
  EXPECT_EQ(qixtest::ReadBytes(dir / "outside/keep"), "k");
  // An empty path is refused and does not fall back to some default folder.
  EXPECT_FALSE(qixFilename("").DeleteFolder());
}

TEST(FileSystem, FolderContentsAreSortedAndFiltered)
{
  const fs::path dir = qixtest::TempDir("listing");
  qixtest::WriteBytes(dir / "b.txt", "bb");
  qixtest::WriteBytes(dir / "A.txt", "a");
  qixtest::WriteBytes(dir / "link.LNK", "l");
  qixtest::WriteBytes(dir / ".hidden", "h");
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / ".hiddendir");
  // The link's target does not exist, so the entry is neither a file nor a folder, and no listing
  // below includes it.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  const qixFilename folder(dir.string());

  std::vector<qixFolderEntryInfo> details;
  const auto files = folder.GetFolderContents(0, &details);
  // Only A.txt and b.txt remain: the .LNK file, the names starting with a dot, the folder and the
  // dangling link are left out. The details are in the same order as the names, so index 0
  // describes A.txt in both.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], folder.Join("A.txt"));
  EXPECT_EQ(files[1], folder.Join("b.txt"));
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].size, 1);
  EXPECT_EQ(details[1].size, 2);
  // 1600000000 falls in September 2020. The bound catches a time that was left at zero.
  EXPECT_GT(details[1].writeTime, 1600000000);
  EXPECT_GT(details[1].creationTime, 1600000000);

  const auto folders = folder.GetFolderContents(FolderListFolders);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0], folder.Join("sub"));
  // Three entries: the two files and sub.
  EXPECT_EQ(folder.GetFolderContents(FolderListFolders | FolderListBoth).size(), 3u);

  EXPECT_EQ(ErrorCodeOf([&] { folder.Join("missing").GetFolderContents(); }), 6);
  // details still holds two entries from the first listing. A listing that fails quietly must
  // clear them, or the caller would take them for its result.
  EXPECT_TRUE(folder.Join("missing").GetFolderContents(FolderNoError, &details).empty());
  EXPECT_TRUE(details.empty());
}

TEST(FileSystem, FileDatesAndDateTexts)
{
  const fs::path dir = qixtest::TempDir("dates");
  qixtest::WriteBytes(dir / "f", "x");
  // The array holds the access time and then the modification time. A fixed moment in the past
  // makes the write time exactly predictable.
  const timeval times[2] = {{1500000000, 0}, {1500000000, 0}};
  ASSERT_EQ(::utimes((dir / "f").c_str(), times), 0);
  const qixFilename file((dir / "f").string());
  EXPECT_EQ(GetFileDate(file, FileTimeLastWrite, true).GetTime(), 1500000000);
  // The file was created just now but carries an old write time, so the earlier of the two is the
  // write time.
  EXPECT_EQ(GetFileDate(file, FileTimeEarlier, true).GetTime(), 1500000000);
  // The birth time (now) where the file system records one, else the write time.
  EXPECT_GE(GetFileDate(file, FileTimeLater, true).GetTime(), 1500000000);
  EXPECT_GE(GetFileDate(file, FileTimeCreation, true).GetTime(), 1500000000);
  // The last argument chooses between an invalid date and an exception for a missing file.
  EXPECT_FALSE(GetFileDate(file.GetSibling("missing"), 1, false).IsValid());
  try {
    GetFileDate(file.GetSibling("missing"), 1, true);
    ADD_FAILURE();
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 6);
    EXPECT_EQ(e.GetMessage(), "Error reading date from file " + file.GetSibling("missing") +
                                  " - No such file or directory");
  }
  qixLocalFile local(file);
  EXPECT_EQ(local.GetFileDate(FileTimeLastWrite, 0).GetTime(), 1500000000);
  EXPECT_FALSE(qixLocalFile(file.GetSibling("missing")).GetFileDate(1, FileDateNoThrow).IsValid());

  // File times count steps of 100 nanoseconds from 1601, and this value is the Unix epoch. For the
  // next one, the difference of 15888672300000000 steps divided by 10000000 gives 1588867230
  // seconds.
  EXPECT_EQ(FileTimeToUnixSeconds(116444736000000000ULL), 0);
  EXPECT_EQ(FileTimeToUnixSeconds(132333408300000000ULL), 1588867230);

  const qixDateTime tiff = ParseTiffDateTime("2024:02:29 13:05:09");
  EXPECT_TRUE(tiff.IsLocal());
  // The clock digits are stored without any time zone shift: 1709164800 is midnight UTC on that
  // day, and 13:05:09 adds 47109. IsLocal marks the value as local time.
  EXPECT_EQ(tiff.GetTime(), 1709211909);
  EXPECT_EQ(ParseDayFirstDateTime("29/02/2024 13-05-09").GetTime(), 1709211909);
  EXPECT_EQ(ErrorCodeOf([] { ParseTiffDateTime("2024:02:29"); }), 8);
  // This text departs from the accepted form in its colons and in its trailing blank.
  EXPECT_EQ(ErrorCodeOf([] { ParseDayFirstDateTime("29/02/2024 13:05:09 "); }), 8);

  // This is the form of the __DATE__ macro, which pads a one-digit day with a blank. An unknown
  // month name gives an invalid date instead of an exception.
  const qixDateTime build = ParseBuildDate("Jun  1 2026");
  EXPECT_TRUE(build.IsLocal());
  EXPECT_EQ(build.Format(17, 0), "2026-06-01 00:00:00");
  EXPECT_FALSE(ParseBuildDate("Foo  1 2026").IsValid());
  EXPECT_TRUE(GetBuildDate().IsValid());
  EXPECT_GT(GetBuildDate().GetTime(), 1700000000);
}

TEST(FileSystem, ModuleVersionBlockAndLogFile)
{
  const qixFilename module = GetModuleFilename();
  // The test expects its own program to be called files_tests. The product name and the log paths
  // below contain the same name.
  EXPECT_EQ(module.GetName(), "files_tests");
  EXPECT_TRUE(module.Exists());
  EXPECT_EQ(GetProgramFile("gui"), module.GetSibling("gui"));

  EXPECT_EQ(GetProductName(), "qix files_tests");
  EXPECT_EQ(GetShortCompanyName(), "Veltrane");
  EXPECT_EQ(GetProductVersion(module), qixVersion(2, 0, 0, 0));
  EXPECT_EQ(GetProductVersion(qixFilename("/usr/lib/other.so")), qixVersion(0, 0, 0, 1));
  EXPECT_EQ(GetVersionString(module, "NoSuchKey", "fallback"), "fallback");
  // An empty filename stands for the running program, so the real product name is returned and not
  // the fallback.
  EXPECT_EQ(GetVersionString(qixFilename(), "ProductName", "x"), "qix files_tests");

  const fs::path dir = qixtest::TempDir("logs");
  qixtest::ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
  // XDG_DATA_DIRS is a list separated by colons, and the log path expected below uses its first
  // entry.
  qixtest::ScopedEnv common("XDG_DATA_DIRS", (dir / "common").string().append(":/usr/share").c_str());
  EXPECT_EQ(GetLogFilename(), (dir / "tmp/files_tests.log").string());
  // The log takes the module's base name: viewer.bin becomes viewer.log, and the module's folder
  // is dropped.
  EXPECT_EQ(GetLogFilenameFor(qixFilename("/opt/viewer/bin/viewer.bin")), (dir / "tmp/viewer.log").string());

  // A certain folder name in the module's path moves the log from the temporary folder to the
  // common one, below company, product and Logs.
  const qixFilename logged = GetLogFilenameFor(qixFilename("/opt/Orbisync/bin/viewer"));
  EXPECT_EQ(logged, (dir / "common/Veltrane/qix files_tests/Logs/viewer.log").string());
  EXPECT_TRUE(logged.Exists());
  // A trigger word in the wrong case is no trigger.
  EXPECT_EQ(GetLogFilenameFor(qixFilename("/opt/orbisync/viewer")), (dir / "tmp/viewer.log").string());
  {
    // Where the common folder cannot be written, the temporary folder serves.
    qixtest::WriteBytes(dir / "blocker", "file, not folder");
    qixtest::ScopedEnv blocked("XDG_DATA_DIRS", (dir / "blocker").c_str());
    EXPECT_EQ(GetLogFilenameFor(qixFilename("/x/Brenwick IMS/viewer")), (dir / "tmp/viewer.log").string());
  }
}

TEST(FileSystem, SpecialFoldersFollowXdg)
{
  const fs::path dir = qixtest::TempDir("special");
  fs::create_directories(dir / "config");
  qixtest::WriteBytes(dir / "config/user-dirs.dirs",
                      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                      "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n");
  qixtest::ScopedEnv home("HOME", (dir / "home").c_str());
  qixtest::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  // A null value removes the variable, so the application data folder falls back to .local/share
  // below the home folder.
  qixtest::ScopedEnv data("XDG_DATA_HOME", nullptr);
  // A relative TMPDIR is ignored, which is why /tmp is expected.
  qixtest::ScopedEnv tmp("TMPDIR", "relative/ignored");

  const qixString h = (dir / "home").string();
  // $HOME inside the quoted entry is replaced by the home folder, and the trailing slash of the
  // documents entry is dropped.
  EXPECT_EQ(GetSpecialFolder(FolderDesktop), h + "/Schreibtisch");
  EXPECT_EQ(GetSpecialFolder(FolderDocuments), "/srv/docs");
  EXPECT_EQ(GetSpecialFolder(FolderTemporary), "/tmp");
  EXPECT_EQ(GetSpecialFolder(FolderAppData), h + "/.local/share");
  EXPECT_EQ(GetSpecialFolder(FolderProfile), h);
  EXPECT_EQ(GetSpecialFolder(FolderFonts), "/usr/share/fonts");
  EXPECT_EQ(GetSpecialFolder(5), "");
  // With true as the second argument, the company and product names are appended to the folder.
  EXPECT_EQ(qixFilename(FolderAppData, true), h + "/.local/share/Veltrane/qix files_tests");
  EXPECT_EQ(qixFilename(FolderAppData, false), h + "/.local/share");
  EXPECT_FALSE(fs::exists(dir / "home"));  // nothing is created

  // Without a user-dirs.dirs file the English default name is used. This override nests inside the
  // earlier one and is undone first, so the original value returns at the end.
  qixtest::ScopedEnv noConfig("XDG_CONFIG_HOME", (dir / "none").c_str());
  EXPECT_EQ(GetSpecialFolder(FolderDesktop), h + "/Desktop");
}

TEST(FileSystem, ShortcutsReservedNamesAndWideReplace)
{
  const fs::path dir = qixtest::TempDir("links");
  qixtest::WriteBytes(dir / "target.svs", "x");
  fs::create_symlink(dir / "target.svs", dir / "link");
  // The expected path is made canonical because the temporary folder may itself be reached through
  // a link.
  EXPECT_EQ(ResolveShortcut(qixFilename((dir / "link").string())), fs::canonical(dir / "target.svs").string());
  EXPECT_EQ(ResolveShortcut(qixFilename((dir / "target.svs").string())), "");
  EXPECT_EQ(ResolveShortcut(qixFilename((dir / "missing").string())), "");

  // Reserved names match whole and without regard to case, and COM and LPT need a digit from 1 to
  // 9. So COM0, a bare LPT and the longer CONSOLE are ordinary names.
  for (const char* name : {"CON", "nul", "Com1", "LPT9", "aux"})
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  for (const char* name : {"COM0", "CONSOLE", "LPT", ""})
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;

  qixWideString text = u"a-b-c";
  // The replacement contains the search text. The search has to go on behind each inserted piece,
  // or it would keep finding its own output.
  EXPECT_EQ(ReplaceAllWide(text, u"-", u"--"), 2);
  EXPECT_EQ(text, u"a--b--c");
  // An empty search text matches nothing.
  EXPECT_EQ(ReplaceAllWide(text, u"", u"x"), 0);
}

}  // namespace
