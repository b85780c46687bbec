// The CSV writer: the three encodings byte for byte ("local" under the
// locales the environment names), the replacement of an earlier file
// (shorter text, failed write, text the encoding cannot hold), and the
// encoding menu's items.
#include "foundation/qixException.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/export/qixvCsvExportMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// LC_ALL set to the locale while the object lives (the earlier value back
// afterwards); Installed tells whether the system has that locale.
class ScopedLocaleEnvironment {
 public:
  explicit ScopedLocaleEnvironment(const char* locale)
  {
    if (const char* old = std::getenv("LC_ALL")) m_previous = old;
    ::setenv("LC_ALL", locale, 1);
    locale_t probe = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    m_installed = probe != static_cast<locale_t>(nullptr);
    if (m_installed) ::freelocale(probe);
  }
  ~ScopedLocaleEnvironment()
  {
    if (m_previous) ::setenv("LC_ALL", m_previous->c_str(), 1);
    else ::unsetenv("LC_ALL");
  }
  ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
  ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;
  bool Installed() const { return m_installed; }

 private:
  std::optional<std::string> m_previous;
  bool m_installed = false;
};

std::string ReadCsvBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CsvWriterTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    folder = fs::temp_directory_path() / ("qix-csv-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST(CsvExportMenu, SetEncodingTakesOnlyTheThreeExactWords)
{
  qixvCsvExportMenu menu(nullptr);
  EXPECT_EQ(menu.GetEncoding(), "local");
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {{"utf8", "utf8"}, {"utf8bom", "utf8bom"}, {"UTF8", "local"}, {"", "local"},
               {"utf8 ", "local"}, {"local", "local"}, {"Utf8Bom", "local"}};
  for (const auto& c : cases) {
    menu.SetEncoding("utf8");
    menu.SetEncoding(c.given);
    EXPECT_EQ(menu.GetEncoding(), c.stored) << '"' << c.given << '"';
  }
}

TEST_F(CsvWriterTest, EncodingsGiveTheirBytes)
{
  const struct {
    const char* encoding;
    const char* text;
    std::string bytes;
  } cases[] = {
      {"utf8bom", "", std::string("\xEF\xBB\xBF")},
      {"utf8", "", std::string()},
      {"utf8", "5 \xC2\xB5m", std::string("5 \xC2\xB5m")},
      {"utf8bom", "a,b\r\n1,2", std::string("\xEF\xBB\xBF" "a,b\r\n1,2")},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path file = folder / ("out" + std::to_string(n++) + ".csv");
    WriteCsvFile(c.text, qixFilename(file.string()), c.encoding);
    EXPECT_EQ(ReadCsvBytes(file), c.bytes) << c.encoding << " '" << c.text << "'";
  }
  qixvCsvExportMenu menu(nullptr);
  menu.SetEncoding("utf8bom");
  menu.WriteFile("", qixFilename((folder / "menu.csv").string()));
  EXPECT_EQ(ReadCsvBytes(folder / "menu.csv"), "\xEF\xBB\xBF");
}

TEST_F(CsvWriterTest, LocalIsTheLocalesEncodingAndRefusesWhatItCannotHold)
{
  const std::string text = "5 \xC2\xB5m \xE2\x82\xAC";  // micro sign, euro sign
  const std::string han = "\xE4\xB8\xAD\xE6\x96\x87 B";
  // UTF-8 locales and the C locale (which names no encoding): UTF-8 as it
  // is, without a byte-order mark.
  for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
    ScopedLocaleEnvironment environment(locale);
    EXPECT_EQ(LocalCsvEncodingName(), "UTF-8") << locale;
    const fs::path file = folder / "utf8.csv";
    WriteCsvFile(text + han, qixFilename(file.string()), "local");
    EXPECT_EQ(ReadCsvBytes(file), text + han) << locale;
  }
  ScopedLocaleEnvironment latin9("de_DE@euro");
  if (!latin9.Installed()) GTEST_SKIP() << "de_DE@euro is not installed";
  EXPECT_EQ(LocalCsvEncodingName(), "ISO-8859-15");
  const fs::path file = folder / "latin9.csv";
  WriteCsvFile(text, qixFilename(file.string()), "local");
  EXPECT_EQ(ReadCsvBytes(file), "5 \xB5m \xA4");
  // Han characters: refused before writing, naming the first one and the
  // encoding; the earlier file stays.
  try {
    WriteCsvFile(han, qixFilename(file.string()), "local");
    FAIL() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 5);
    EXPECT_NE(e.GetMessage().find("2 characters"), std::string::npos) << e.GetMessage();
    EXPECT_NE(e.GetMessage().find("\"\xE4\xB8\xAD\""), std::string::npos) << e.GetMessage();
    EXPECT_NE(e.GetMessage().find("ISO-8859-15"), std::string::npos) << e.GetMessage();
  }
  EXPECT_EQ(ReadCsvBytes(file), "5 \xB5m \xA4");
  qixCsvEncodingLoss loss;
  EXPECT_EQ(EncodeCsvText(han, "local", &loss), "?? B");
  EXPECT_EQ(loss.count, 2u);
  // The other two choices are not the locale's.
  WriteCsvFile(han, qixFilename(file.string()), "utf8");
  EXPECT_EQ(ReadCsvBytes(file), han);
}

TEST_F(CsvWriterTest, ShortTextReplacesLongerFileAndFailuresKeepIt)
{
  const fs::path file = folder / "table.csv";
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(5000, 'x');
  }
  WriteCsvFile("a,b", qixFilename(file.string()), "utf8");
  EXPECT_EQ(ReadCsvBytes(file), "a,b");

  // A folder that does not exist: code 3 naming the file, nothing created.
  const fs::path missing = folder / "no" / "such.csv";
  try {
    WriteCsvFile("x", qixFilename(missing.string()), "utf8");
    FAIL() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 3);
    EXPECT_NE(e.GetMessage().find("such.csv"), std::string::npos) << e.GetMessage();
  }

  // A folder the writer may not add to: the earlier file stays as it was and
  // no temporary file is left behind.
  if (::geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteCsvFile("replacement", qixFilename(file.string()), "utf8"), qixException);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(ReadCsvBytes(file), "a,b");
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1);
}

class CsvMenuTest : public qixvguitest::MenuContextTest {
 protected:
  void ReleaseMenus() override { menu.reset(); }
  qixvguitest::RecordingMenuListener listener;
  std::unique_ptr<qixvCsvExportMenu> menu;
};

TEST_F(CsvMenuTest, ItemsAreBuiltOnceInTheirOrder)
{
  StartContext(800, 600);
  menu = std::make_unique<qixvCsvExportMenu>(&listener);
  menu->CreateAsRoot(context);
  menu->Show(10, 10, 0);
  menu->Refresh();
  menu->BuildItems();
  ASSERT_EQ(menu->GetItems().size(), 3u);
  EXPECT_EQ(menu->GetItems()[0].id, "local");
  EXPECT_EQ(menu->GetItems()[1].id, "utf8bom");
  EXPECT_EQ(menu->GetItems()[2].id, "utf8");
  EXPECT_NE(menu->GetItems()[1].markup.find("[ExportAnnotationsUTF8BOM]"), std::string::npos);
  // The local choice names the encoding it stands for.
  EXPECT_NE(menu->GetItems()[0].markup.find("[ExportAnnotationsEncodingLocal|" + LocalCsvEncodingName() + "]"),
            std::string::npos)
      << menu->GetItems()[0].markup;
}

}  // namespace
