// Randomly damaged copies of a synthetic slide (fixed seeds): bytes of the
// index and of the data file's header changed, numbers of Slidedat.ini
// replaced by hostile ones. Every copy either opens and draws, or fails
// with a qixException; none crashes (the sanitizers watch the rest).
#include "foundation/qixException.h"
#include "tests/formats/mrxs/MrxsTestSupport.h"

#include <random>
#include <regex>

namespace {

using namespace mrxstest;

// A copy counts as opened as soon as OpenSlide returns, so one that opens and then throws while
// drawing still adds to the count. A qixException is an accepted outcome and is dropped; any other
// standard exception fails the test, but the caller's loop goes on.
void OpenAndDraw(const std::filesystem::path& path, int& opened)
{
  try {
    auto slide = OpenSlide(path);
    ++opened;
    auto canvas = Canvas(64, 64);
    // The two draws differ in scale: the first shrinks the whole slide into 64 x 64, the second
    // takes its top left corner 1:1.
    slide->ScaleFromROIToROI(*canvas, slide->GetBounds(), canvas->GetBounds(), qixEmptyOptions);
    slide->ScaleFromROIToROI(*canvas, {0, 0, 64, 64}, canvas->GetBounds(), qixEmptyOptions);
  } catch (const qixException&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a qixException: " << e.what();
  }
}

TEST(MrxsMutation, DamagedIndexBytesFailCleanly)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-mutate-index", R"({"nx": 4, "ny": 4, "levels": 3})");
  ASSERT_FALSE(path.empty());
  const auto indexPath = DataFolder(path) / "Index.dat";
  const auto dataPath = DataFolder(path) / "Data0000.dat";
  const Bytes index = ReadFile(indexPath);
  const Bytes data = ReadFile(dataPath);
  std::mt19937 random(20261217);
  int opened = 0;
  for (int round = 0; round < 200; ++round) {
    Bytes damaged = index;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random() % damaged.size();
      switch (random() % 4) {
        case 0:
          damaged[at] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          damaged[at] ^= 0x80;
          break;
        case 2:
          // Rounding down to a multiple of four can only lower the offset, so the bound tested on
          // the unrounded one still holds: in 100 bytes, 97 is skipped and 95 writes 92 to 95. A
          // skipped write still uses up one of the round's changes.
          if (at + 4 <= damaged.size())
            SetWord(damaged, at & ~std::size_t{3}, static_cast<std::int32_t>(random()));
          break;
        default:
          damaged.resize(at);
          break;
      }
      // Truncation can cut at offset 0, and a further change would then take a remainder by zero.
      if (damaged.empty())
        break;
    }
    WriteFile(indexPath, damaged);
    // Starting from the intact bytes and writing them every round undoes the previous damage. Only
    // rounds 0, 5, 10 and so on alter one of the first 37 bytes.
    Bytes header = data;
    if (round % 5 == 0)
      header[random() % 37] = static_cast<std::uint8_t>(random());
    WriteFile(dataPath, header);
    OpenAndDraw(path, opened);
  }
  WriteFile(indexPath, index);
  WriteFile(dataPath, data);
  // Guards against a loop in which every copy is refused at open and the drawing code is never
  // reached.
  EXPECT_GT(opened, 0);
}

TEST(MrxsMutation, HostileSlidedatNumbersFailCleanly)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-mutate-ini", R"({"nx": 4, "ny": 4, "levels": 3})");
  ASSERT_FALSE(path.empty());
  const auto iniPath = DataFolder(path) / "Slidedat.ini";
  const Bytes original = ReadFile(iniPath);
  const std::string text(original.begin(), original.end());
  // Offsets into the undamaged text where each value starting with a digit, dot or minus sign
  // begins.
  std::vector<std::size_t> numbers;
  const std::regex number("= (-?[0-9.]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    numbers.push_back(static_cast<std::size_t>(it->position(1)));
  ASSERT_FALSE(numbers.empty());
  const char* const hostile[] = {"0", "-1", "1", "2147483647", "-2147483648", "99999999999", "65535", "3", "abc", ""};
  std::mt19937 random(4242);
  int opened = 0;
  for (int round = 0; round < 120; ++round) {
    std::string damaged = text;
    const int changes = 1 + static_cast<int>(random() % 2);
    std::vector<std::size_t> chosen;
    for (int i = 0; i < changes; ++i)
      chosen.push_back(numbers[random() % numbers.size()]);
    // Replacing from the back keeps the smaller offsets valid although lengths change. If one
    // offset is drawn twice, the second replacement overwrites the first.
    std::sort(chosen.rbegin(), chosen.rend());
    for (const std::size_t at : chosen) {
      std::size_t end = damaged.find_first_of("\r\n", at);
      damaged.replace(at, end - at, hostile[random() % std::size(hostile)]);
    }
    WriteFile(iniPath, Bytes(damaged.begin(), damaged.end()));
    OpenAndDraw(path, opened);
  }
  WriteFile(iniPath, original);
  EXPECT_GT(opened, 0);
}

// Pixel sizes that are no number, or beyond any slide, are refused at open
// rather than overflowing the physical bounds.
TEST(MrxsMutation, AbsurdPixelSizesAreRefused)
{
  MRXS_REQUIRE_WRITER();
  const auto path = WriteSlide("mrxs-mutate-mpp", R"({"nx": 2, "ny": 2, "levels": 1})");
  ASSERT_FALSE(path.empty());
  const auto iniPath = DataFolder(path) / "Slidedat.ini";
  const Bytes original = ReadFile(iniPath);
  const std::string text(original.begin(), original.end());
  for (const char* key : {"MICROMETER_PER_PIXEL_X", "MICROMETER_PER_PIXEL_Y"}) {
    for (const char* value : {"1e309", "-1e309", "nan", "1e30", "-3"}) {
      SCOPED_TRACE(std::string(key) + " = " + value);
      const std::string damaged =
          std::regex_replace(text, std::regex(std::string(key) + " = [^\r\n]*"), std::string(key) + " = " + value);
      // A key missing from the file would leave the text unchanged, and the intact slide would be
      // tested instead.
      ASSERT_NE(damaged, text);
      WriteFile(iniPath, Bytes(damaged.begin(), damaged.end()));
      // Stays -1 when the slide opens, which fails the comparison below.
      int code = -1;
      try {
        OpenSlide(path);
      } catch (const qixException& e) {
        code = e.GetErrorCode();
      }
      EXPECT_EQ(code, 1037);
    }
  }
  WriteFile(iniPath, original);
}

}  // namespace
