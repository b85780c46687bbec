// Image files for textures and screenshots: TGA and PNG decoded to RGBA,
// written PNG read back, and damaged files refused with a reason (named
// cases: one row per defect).
#include "rocket/gl/ImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

using namespace Rocket;
using Core::String;

// A 2 x 2 32-bit TGA: red, green / blue, white with alpha 128, stored with
// its rows in the given order.
std::vector<std::uint8_t> Tga(bool top_down, int bits = 32)
{
  // The TGA header is 18 bytes. What stays zero means no ID text and no colour map; type 2 is
  // uncompressed true colour, and the sizes are stored low byte first, so one byte each is enough
  // for 2 x 2.
  std::vector<std::uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = 2;
  bytes[14] = 2;
  bytes[16] = static_cast<std::uint8_t>(bits);
  // Bit 0x20 says that the first stored row is the top one; the low four bits give 8 bits of
  // alpha.
  bytes[17] = top_down ? 0x28 : 0x08;
  // TGA stores a pixel as blue, green, red, alpha, so 0, 0, 255, 255 is opaque red.
  const std::uint8_t rows[2][8] = {{0, 0, 255, 255, 0, 255, 0, 255}, {255, 0, 0, 255, 255, 255, 255, 128}};
  for (int r = 0; r < 2; ++r) {
    // The bottom-up file gets its second row first, so the data agrees with the flag in the header
    // and both variants describe the same picture.
    const auto& row = rows[top_down ? r : 1 - r];
    bytes.insert(bytes.end(), row, row + 8);
  }
  return bytes;
}

const std::vector<std::uint8_t> kExpected = {255, 0, 0, 255, 0, 255, 0, 255,
                                             0, 0, 255, 255, 255, 255, 255, 128};

TEST(ImageFile, TgaRowsComeOutTopFirstInEitherOrder)
{
  for (bool top_down : {true, false}) {
    // A fresh image for each order keeps the second pass from succeeding on pixels left by the
    // first.
    GL::Image image;
    String error;
    ASSERT_TRUE(GL::DecodeImage(Tga(top_down), image, &error)) << error;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.rgba, kExpected);
  }
}

TEST(ImageFile, WrittenPngReadsBackTheSame)
{
  GL::Image image;
  // The picture's last pixel is white with alpha 128, so the round trip also shows that colours
  // are not multiplied by alpha: that would give 128 in place of 255.
  ASSERT_TRUE(GL::DecodeImage(Tga(true), image));
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "rocket_gl_image.png";
  String error;
  ASSERT_TRUE(GL::WritePng(path.string(), image, &error)) << error;
  GL::Image back;
  ASSERT_TRUE(GL::ReadImageFile(path.string(), back, &error)) << error;
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.rgba, kExpected);
  // Removing the file tidies up and also sets up the next check, where the path that was just
  // readable must fail with a reason.
  std::filesystem::remove(path);
  EXPECT_FALSE(GL::ReadImageFile(path.string(), back, &error));
  EXPECT_NE(error.find("cannot open"), String::npos) << error;
}

using Bytes = std::vector<std::uint8_t>;

// Each case starts from a good top-down file, and damage edits its bytes in place.
struct DamagedCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  const char* reason;  // part of the error
};

// The undamaged file is 18 header bytes and 16 bytes of pixels. Dropping the last byte leaves 15,
// an ID length of 200 runs past the end, and the bytes 0x20, 0x4E read low byte first give a width
// of 20000.
const DamagedCase kDamaged[] = {
    {"tga-header-cut", [](Bytes& b) { b.erase(b.begin() + 10, b.end()); }, "header is cut short"},
    {"tga-run-length", [](Bytes& b) { b[2] = 10; }, "type 10"},
    {"tga-colour-mapped", [](Bytes& b) { b[1] = 1; }, "true-colour"},
    {"tga-16-bits", [](Bytes& b) { b[16] = 16; }, "got 16"},
    {"tga-zero-width", [](Bytes& b) { b[12] = 0; }, "bad size 0x2"},
    {"tga-huge", [](Bytes& b) { b[12] = 0x20; b[13] = 0x4E; }, "bad size 20000x2"},
    {"tga-pixels-cut", [](Bytes& b) { b.pop_back(); }, "expected 16 bytes of pixels, got 15"},
    {"tga-id-past-end", [](Bytes& b) { b[0] = 200; }, "bytes of pixels"},
    {"png-body-garbage",
     [](Bytes& b) {
       // The eight signature bytes are right, so the data is taken for a PNG and has to fail on
       // what follows them.
       b.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4});
     },
     "PNG"},
};

class DamagedImageTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedImageTest, IsRefusedWithAReason)
{
  std::vector<std::uint8_t> bytes = Tga(true);
  GetParam().damage(bytes);
  GL::Image image;
  String error;
  EXPECT_FALSE(GL::DecodeImage(bytes, image, &error));
  // The reason is looked up as a part of the error, so the wording around it can change without
  // breaking the case.
  EXPECT_NE(error.find(GetParam().reason), String::npos) << error;
  EXPECT_TRUE(image.rgba.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedImageTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the dashes have to go.
                           String name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
