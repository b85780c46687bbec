// TGA files as textures: the kinds accepted, the row order, alpha, and the
// files refused (compressed, 16-bit, truncated, empty).
#include "foundation/qixException.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvSoftwareResources.h"

#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A 3 x 2 TGA whose stored pixel k (in file order) has blue k, green 10 + k,
// red 20 + k and, for 32 bits, alpha 100 + k.
std::vector<std::uint8_t> MakeTga(int type, int bits, bool topDown, int idLength = 0)
{
  // The TGA header is 18 bytes, and its width and height are little-endian 16-bit values. Only
  // their low bytes are set, so the high ones stay 0.
  std::vector<std::uint8_t> bytes(18, 0);
  bytes[0] = static_cast<std::uint8_t>(idLength);
  bytes[2] = static_cast<std::uint8_t>(type);
  bytes[12] = 3;
  bytes[14] = 2;
  bytes[16] = static_cast<std::uint8_t>(bits);
  // Bit 5 of the descriptor marks the first stored row as the top one; without it rows run from
  // the bottom up.
  bytes[17] = topDown ? 0x20 : 0x00;
  // The identifier sits between header and pixels, so a reader that does not skip it would take
  // its bytes for colours.
  bytes.insert(bytes.end(), static_cast<std::size_t>(idLength), 'i');
  // Channels are stored blue first. With 16 bits a pixel gets just two bytes, so that file has the
  // length its header implies.
  for (int k = 0; k < 6; ++k) {
    bytes.push_back(static_cast<std::uint8_t>(k));
    bytes.push_back(static_cast<std::uint8_t>(10 + k));
    if (bits >= 24) bytes.push_back(static_cast<std::uint8_t>(20 + k));
    if (bits == 32) bytes.push_back(static_cast<std::uint8_t>(100 + k));
  }
  return bytes;
}

qixBuffer ToBuffer(const std::vector<std::uint8_t>& bytes)
{
  qixBuffer buffer;
  buffer.Assign(bytes.data(), bytes.size(), "TGA buffer");
  return buffer;
}

struct TgaCase {
  const char* name;
  int bits;
  bool topDown;
  int idLength;
};

class TgaAcceptedTest : public ::testing::TestWithParam<TgaCase> {};

TEST_P(TgaAcceptedTest, RowsTopToBottomWithAlpha)
{
  const TgaCase& c = GetParam();
  qixvSoftwareRenderDevice device({4, 4});
  const auto texture = device.CreateTgaTexture(ToBuffer(MakeTga(2, c.bits, c.topDown, c.idLength)));
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetWidth(), 3);
  ASSERT_EQ(texture->GetHeight(), 2);
  EXPECT_EQ(texture->GetDevice(), &device);
  // Casting to a reference throws if the device made another kind of texture, which fails the test
  // instead of reading through a null pointer.
  const auto& own = dynamic_cast<const qixvSoftwareTexture&>(*texture);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // In a bottom-up file the top row is stored last: texel (0, 0) is then k = 3, so red 23,
      // green 13, blue 3. Files of 24 bits carry no alpha and must read as opaque, 255.
      const int storedRow = c.topDown ? y : 1 - y;
      const int k = storedRow * 3 + x;
      const std::uint8_t* t = own.Texel(x, y);  // red, green, blue, alpha
      EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3]}),
                (std::vector<int>{20 + k, 10 + k, k, c.bits == 32 ? 100 + k : 255}))
          << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TgaAcceptedTest,
                         ::testing::Values(TgaCase{"Bits24BottomUp", 24, false, 0},
                                           TgaCase{"Bits24TopDown", 24, true, 0},
                                           TgaCase{"Bits32BottomUp", 32, false, 0},
                                           TgaCase{"Bits32TopDown", 32, true, 0},
                                           TgaCase{"WithImageIdentifier", 32, true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class TgaRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TgaRefusedTest, GivesNoTexture)
{
  qixvSoftwareRenderDevice device({4, 4});
  // Bad contents give a null texture, not an exception; a file that cannot be found raises
  // instead.
  EXPECT_EQ(device.CreateTgaTexture(ToBuffer(GetParam().bytes)), nullptr);
}

// Takes the bytes by value, so the caller's file is left as it was; the index must lie inside it.
std::vector<std::uint8_t> Changed(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value)
{
  bytes[at] = value;
  return bytes;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t by)
{
  // The cut must not exceed the size, or the unsigned subtraction wraps round.
  bytes.resize(bytes.size() - by);
  return bytes;
}

// The 24-bit file has 18 + 6 x 3 = 36 bytes: cutting 1 leaves the last pixel incomplete, cutting
// 18 leaves the bare header. Byte 15 is the high byte of the height, so 0x80 there gives 0x8002,
// which is -32766 as a signed value. An identifier of 200 bytes runs past the end.
INSTANTIATE_TEST_SUITE_P(
    Files, TgaRefusedTest,
    ::testing::Values(RefusedCase{"tga-rle-type-10", MakeTga(10, 32, false)},
                      RefusedCase{"tga-16-bit", MakeTga(2, 16, false)},
                      RefusedCase{"tga-colour-mapped", MakeTga(1, 24, false)},
                      RefusedCase{"tga-truncated-pixels", Cut(MakeTga(2, 24, false), 1)},
                      RefusedCase{"tga-header-only", Cut(MakeTga(2, 24, false), 18)},
                      RefusedCase{"tga-short-header", std::vector<std::uint8_t>(10, 0)},
                      RefusedCase{"tga-zero-width", Changed(MakeTga(2, 24, false), 12, 0)},
                      RefusedCase{"tga-negative-height", Changed(MakeTga(2, 24, false), 15, 0x80)},
                      RefusedCase{"tga-identifier-beyond-end", Changed(MakeTga(2, 24, false), 0, 200)}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in parameter names, and they must
      // be unique within the suite.
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(TgaFile, ReadFromDiskAndMissingFileRaises)
{
  const std::filesystem::path folder = qixtest::TempDir("tga");
  const std::filesystem::path path = folder / "logo.tga";
  const std::vector<std::uint8_t> bytes = MakeTga(2, 32, true);
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read. Binary mode matters: the first green byte is 10, a line feed that text mode on Windows
  // would expand to two bytes.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  qixvSoftwareRenderDevice device({4, 4});
  const auto texture = device.CreateTgaTexture(qixString(path.string()));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 3);
  EXPECT_THROW(device.CreateTgaTexture(qixString((folder / "absent.tga").string())), qixException);
}

}  // namespace
