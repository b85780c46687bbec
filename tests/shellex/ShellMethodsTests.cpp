// The extractor's shell methods and its settings lookup: what Load,
// GetLocation and GetDateStamp record and answer, and which of the three
// settings stores answers each thumbnail setting.
#include "tests/shellex/ShellExTestSupport.h"

#include "foundation/qixException.h"
#include "platform/com/ComObject.h"
#include "platform/registry/Registry.h"
#include "shellex/qixExtractor.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace reg = platform::registry;
namespace fs = std::filesystem;

namespace {

using shellextest::OpenExtractor;

// Drives an extractor made on the stack through its shell calls, and checks the settings lookup
// against a temporary registry. In the method tests, Load records a path, which GetLocation then
// copies out and GetDateStamp opens, so Load has to come first. The fixture supplies the files and
// one extractor; gtest builds a new fixture per test, so no path or size carries over. The lookup
// tests write values into the current user's root, then ask an extractor for a setting by id and
// compare both type and text.
class ShellMethods : public shellextest::TempRegistry {
 protected:
  // The base set-up runs first, so the registry roots already lie in the test's own folder when
  // the body starts.
  void SetUp() override
  {
    TempRegistry::SetUp();
    m_files = qixtest::TempDir("shell-methods");
  }
  // Each byte becomes one UTF-16 unit, which is the same text only for ASCII paths, so file names
  // in these tests have to stay ASCII.
  static std::u16string Wide(const fs::path& path)
  {
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
  }
  // The stream is a temporary that closes at the end of its statement, so the bytes are written
  // before the path is returned.
  fs::path MakeFile(const char* name, const char* text = "x")
  {
    const fs::path path = m_files / name;
    std::ofstream(path) << text;
    return path;
  }

  fs::path m_files;
  OpenExtractor m_extractor;
};

TEST_F(ShellMethods, LoadKeepsNamesUpTo499UnitsAndRefusesLongerOnes)
{
  // A real file whose full path has exactly 499 units (in folders, as a
  // name may have at most 255 bytes).
  fs::path folder = m_files;
  // A pass adds 101 units (a slash and 100 letters), so a folder path that started below 379 ends
  // between 379 and 479. That leaves room for the slash, at least 15 letters and ".svs", while the
  // file name stays under 255 bytes: from 379 it has 115 letters plus 4.
  while (folder.string().size() < 499 - 120) {
    folder /= std::string(100, 'f');
    fs::create_directories(folder);
  }
  std::string name = (folder / "").string();
  name += std::string(499 - name.size() - 4, 'a') + ".svs";
  ASSERT_EQ(name.size(), 499u);
  std::ofstream(name) << "x";
  const std::u16string path(name.begin(), name.end());
  ASSERT_EQ(m_extractor.Load(path.c_str(), 0), S_OK);
  EXPECT_EQ(std::u16string(m_extractor.Path()), path);
  FILETIME stamp{};
  EXPECT_EQ(m_extractor.GetDateStamp(&stamp), S_OK) << "the stored name opens that very file";

  // One unit more, 500 in all, is refused. The refusal also clears the path stored by the earlier
  // Load, so a later call can't work on the old file.
  const std::u16string tooLong = path + u"x";
  EXPECT_EQ(m_extractor.Load(tooLong.c_str(), 0), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(m_extractor.Path()[0], u'\0');
  // Loading the good path again gives the null case something to clear; otherwise the empty path
  // would prove nothing.
  ASSERT_EQ(m_extractor.Load(path.c_str(), 0), S_OK);
  EXPECT_EQ(m_extractor.Load(nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(m_extractor.Path()[0], u'\0');
  // The mode has no influence on the answer, even with all bits set.
  for (DWORD mode : {0u, 1u, 2u, 0x12u, 0xFFFFFFFFu})
    EXPECT_EQ(m_extractor.Load(path.c_str(), mode), S_OK) << mode;
}

TEST_F(ShellMethods, MissingFileLoadsButHasNoStamp)
{
  const std::u16string path = Wide(m_files / "absent.svs");
  ASSERT_EQ(m_extractor.Load(path.c_str(), 0), S_OK);
  // The odd starting values show that a failed call leaves the caller's stamp untouched.
  FILETIME stamp{0x12345678u, 0x9ABCDEF0u};
  EXPECT_EQ(m_extractor.GetDateStamp(&stamp), E_FAIL);
  EXPECT_EQ(stamp.dwLowDateTime, 0x12345678u);
  EXPECT_EQ(stamp.dwHighDateTime, 0x9ABCDEF0u);
}

TEST_F(ShellMethods, GetLocationStoresTheSizeAndAnswersPendingForAsync)
{
  const std::u16string path = Wide(MakeFile("slide.svs"));
  ASSERT_EQ(m_extractor.Load(path.c_str(), 0), S_OK);
  struct Case {
    DWORD flags;
    SIZE size;
    HRESULT expected;
  };
  // The async flag alone decides between E_PENDING and S_OK, and the path and size are recorded
  // either way. The size {0, -5} shows that it is stored as given, without a range check.
  const Case cases[] = {
      {IEIFLAG_ASYNC | IEIFLAG_ASPECT | IEIFLAG_ORIGSIZE, {300, 200}, E_PENDING},
      {IEIFLAG_ASPECT | IEIFLAG_ORIGSIZE | IEIFLAG_QUALITY, {128, 96}, S_OK},
      {IEIFLAG_ASYNC, {0, -5}, E_PENDING},
      {0, {256, 256}, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    OLECHAR buffer[600];
    // A marker value: the call must leave the priority as it was, and the flags too.
    DWORD priority = 7;
    DWORD flags = c.flags;
    EXPECT_EQ(m_extractor.GetLocation(buffer, 600, &priority, &c.size, 32, &flags), c.expected);
    EXPECT_EQ(m_extractor.RequestedSize().cx, c.size.cx);
    EXPECT_EQ(m_extractor.RequestedSize().cy, c.size.cy);
    EXPECT_EQ(priority, 7u);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(std::u16string(buffer), path) << "the path is written into the buffer";
  }
  // A short buffer gets the path cut to its length, terminated.
  OLECHAR shortBuffer[8];
  // Eight units hold seven characters and the terminator, hence the comparison with the first
  // seven of the path.
  DWORD flags = 0;
  const SIZE size{10, 10};
  EXPECT_EQ(m_extractor.GetLocation(shortBuffer, 8, nullptr, &size, 24, &flags), S_OK);
  EXPECT_EQ(std::u16string(shortBuffer), path.substr(0, 7));
  EXPECT_EQ(m_extractor.GetLocation(nullptr, 0, nullptr, nullptr, 24, &flags), E_POINTER);
  EXPECT_EQ(m_extractor.RequestedSize().cx, 10) << "a refused call records nothing";
}

TEST_F(ShellMethods, DateStampIsTheModificationTimeAndFollowsWrites)
{
  const fs::path file = MakeFile("dated.svs");
  // The first entry is the access time and the second the modification time; they differ so that
  // reading the wrong one fails the test.
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456700}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const std::u16string path = Wide(file);
  ASSERT_EQ(m_extractor.Load(path.c_str(), 0), S_OK);
  FILETIME stamp{};
  ASSERT_EQ(m_extractor.GetDateStamp(&stamp), S_OK);
  // FILETIME counts steps of 100 ns from 1601, so the Unix time is scaled by 10000000 and shifted.
  // The 123456700 ns become 1234567 steps, and the sum is 128790414901234567.
  const std::uint64_t expected = 116444736000000000ull + 1234567890ull * 10000000ull + 1234567ull;
  EXPECT_EQ((static_cast<std::uint64_t>(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime, expected)
      << "the modification time, not the access time";

  // The append moves the modification time to now. No second Load follows, so the new stamp shows
  // that the file is asked on each call.
  std::ofstream(file, std::ios::app) << "more";
  FILETIME later{};
  ASSERT_EQ(m_extractor.GetDateStamp(&later), S_OK);
  EXPECT_NE((static_cast<std::uint64_t>(later.dwHighDateTime) << 32) | later.dwLowDateTime, expected);
}

// The three stores of the lookup, as registry keys of the current user.
constexpr const char* kOwnKey = "Software\\Veltrane\\qixShellEx\\thumbnails";
// This key and the next name the value "thumbnailtype", while the extractor's own key calls it
// "type".
constexpr const char* kViewerKey = "Software\\Veltrane\\QIX.view 2\\browser";
constexpr const char* kSecondKey = "Software\\Veltrane\\Kelvaro\\browser";

struct StoredValue {
  const char* key;
  const char* name;
  reg::Value value;
};

// An empty stored list means that the built-in default has to answer.
struct LookupCase {
  const char* name;
  std::vector<StoredValue> stored;
  int id;
  qixVariant expected;
};

class SettingsLookup : public shellextest::TempRegistry, public testing::WithParamInterface<LookupCase> {};

TEST_P(SettingsLookup, AnswersFromTheFirstStoreThatHoldsAText)
{
  const LookupCase& c = GetParam();
  // The key is created before its value is set. ASSERT ends the case if either step fails, so a
  // lookup never runs on half-written stores.
  for (const StoredValue& value : c.stored) {
    ASSERT_TRUE(reg::CreateKey(reg::Root::CurrentUser, value.key).ok());
    ASSERT_TRUE(reg::SetValue(reg::Root::CurrentUser, value.key, value.name, value.value).ok());
  }
  OpenExtractor extractor;
  const qixVariant answer = extractor.GetSetting(c.id);
  // The type is compared as well, since the number 0 and the text "0" could otherwise pass for
  // each other.
  EXPECT_EQ(answer.GetType(), c.expected.GetType());
  EXPECT_EQ(answer.GetString(), c.expected.GetString());
}

const reg::Value kText90 = reg::Value::FromString("90");

// An empty text counts as found and stops the lookup, but a DWORD is passed over, so rotation
// falls back to the number 0. Found text comes back unconverted and in its own case: "90" stays a
// string and "Macro" keeps its capital.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsLookup,
    testing::Values(
        LookupCase{"NothingStoredType", {}, 1000, qixVariant("default")},
        LookupCase{"NothingStoredRotation", {}, 1001, qixVariant(std::int64_t{0})},
        LookupCase{"OwnOverViewer",
                   {{kOwnKey, "type", reg::Value::FromString("macro")},
                    {kViewerKey, "thumbnailtype", reg::Value::FromString("label")}},
                   1000,
                   qixVariant("macro")},
        LookupCase{"ViewerOnly", {{kViewerKey, "thumbnailtype", reg::Value::FromString("label")}}, 1000,
                   qixVariant("label")},
        LookupCase{"SecondProgramOnly", {{kSecondKey, "thumbnailtype", reg::Value::FromString("macro")}}, 1000,
                   qixVariant("macro")},
        LookupCase{"OwnEmptyTextEndsTheLookup",
                   {{kOwnKey, "type", reg::Value::FromString("")},
                    {kViewerKey, "thumbnailtype", reg::Value::FromString("label")}},
                   1000,
                   qixVariant("")},
        LookupCase{"DwordRotationIsNotRead", {{kOwnKey, "rotation", reg::Value::FromDword(90)}}, 1001,
                   qixVariant(std::int64_t{0})},
        LookupCase{"RotationAsText", {{kOwnKey, "rotation", kText90}}, 1001, qixVariant("90")},
        LookupCase{"CaseKept", {{kOwnKey, "type", reg::Value::FromString("Macro")}}, 1000, qixVariant("Macro")}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST_F(ShellMethods, UnknownSettingIsRefusedBeforeAnyStoreIsRead)
{
  try {
    m_extractor.GetSetting(1002);
    // Reached only if no exception came; FAIL records the failure and leaves the test.
    FAIL() << "id 1002 was accepted";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 8);
    EXPECT_EQ(e.GetMessage(), "setting ID 1002");
  }
}

}  // namespace
