// The VMU reader on slides written here: an INI header beside raw layer
// files, a raw map, a TIFF macro and a raw blob map.
#include "formats/vms/qixVmuImage.h"
#include "image/qixColorProfile.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffImageFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

using namespace tifftest;
namespace fs = std::filesystem;

namespace {

namespace K = qixImageKeys;

// A raw layer: pattern samples (offset by seed) of channels x bytes.
Bytes RawLayer(int width, int height, int channels, int bits, int seed)
{
  // Rows follow each other without padding. Samples above 8 bits take two bytes, low byte first,
  // so 4 x 3 pixels of three 16-bit channels give 72 bytes. The seed shifts the pattern sideways,
  // which tells layers apart.
  Bytes bytes;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const unsigned v = PatternSample(x + seed, y, c, bits);
        bytes.push_back(static_cast<std::uint8_t>(v));
        if (bits > 8)
          bytes.push_back(static_cast<std::uint8_t>(v >> 8));
      }
  return bytes;
}

struct VmuSlide {
  fs::path dir;
  fs::path header;
};

// The header is always called slide.vmu, so a file passed in as slide_scaninfo.xml matches its
// base name. The text and the files are not checked against each other; tests use this to write
// slides that do not fit together.
VmuSlide WriteSlide(const char* name, const std::string& ini, const std::vector<std::pair<std::string, Bytes>>& files)
{
  VmuSlide s;
  s.dir = qixtest::TempDir(name);
  s.header = s.dir / "slide.vmu";
  std::ofstream(s.header) << ini;
  for (const auto& [file, bytes] : files)
    WriteFile(s.dir / file, bytes);
  return s;
}

// The options given here act at opening time, such as the default profiles; drawing calls take
// their own.
std::unique_ptr<qixVmuImage> OpenVmu(const VmuSlide& s, const qixImageOptions& options = qixEmptyOptions)
{
  return std::make_unique<qixVmuImage>(std::make_unique<qixLocalFile>(qixFilename(s.header.string())), options);
}

// The numbers have to agree with the files of FiveLayerSlide: 16 x 8 pixels at 24 bits per layer,
// a map of 16 / 4 by 8 / 4 pixels, and a blob map of 6 * 4 bytes. The second focus point has only
// its X, which the metadata test relies on.
const char* kFiveLayers =
    "[Uncompressed Virtual Microscope Specimen]\n"
    "NoLayers=5\nLayerSpacing=3\nLayerOffset=-1\nBitsPerPixel=24\n"
    "ImageFile(-2)=l-2.raw\nImageFile(-1)=l-1.raw\nImageFile(0)=l0.raw\nImageFile(1)=l1.raw\nImageFile(2)=l2.raw\n"
    "MapFile=map.raw\nMapScale=4\nPixelWidth=16\nPixelHeight=8\nSourceLens=20\n"
    "PhysicalWidth=1600\nPhysicalHeight=800\nXOffsetFromSlideCentre=100\nYOffsetFromSlideCentre=-51\n"
    "MacroImage=macro.tif\nPhysicalMacroWidth=7500\nPhysicalMacroHeight=2500\n"
    "BlobMapImage=blob.bin\nBlobMapWidth=6\nBlobMapHeight=4\n"
    "Reference=REF 7\nIlluminationMode=3\nCubeName=DAPI\nGainRed=2\n"
    "NoFocusPoints=2\nFocusPoint0X=10\nFocusPoint0Y=20\nFocusPoint0Z=30\nFocusPoint1X=-5\n";

VmuSlide FiveLayerSlide()
{
  std::vector<std::pair<std::string, Bytes>> files;
  // The layers get the seeds 8 to 12 and the map 99, so each raw file is meant to be told from the
  // others by its pixels.
  for (int i = -2; i <= 2; ++i)
    files.emplace_back("l" + std::to_string(i) + ".raw", RawLayer(16, 8, 3, 8, i + 10));
  files.emplace_back("map.raw", RawLayer(4, 2, 3, 8, 99));
  ImageSpec macro;
  macro.width = 30;
  macro.height = 10;
  files.emplace_back("macro.tif", MakeImageFile(macro));
  // One byte for each of the 6 * 4 cells.
  files.emplace_back("blob.bin", Bytes(24, 7));
  return WriteSlide("vmu-five", kFiveLayers, files);
}

}  // namespace

TEST(VmuImage, OpensLayersMapMacroAndBlobMap)
{
  const VmuSlide s = FiveLayerSlide();
  auto image = OpenVmu(s);
  // z is (index + offset) * spacing: (-2 - 1) * 3 = -9 for the lowest layer and (2 - 1) * 3 = 3
  // for the highest.
  EXPECT_EQ(image->GetLayers(), (std::vector<std::int32_t>{-9, -6, -3, 0, 3}));
  ASSERT_EQ(image->GetLayerImages().size(), 5u);
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{16, 8}));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    qixImage& layer = *image->GetLayerImages()[static_cast<std::size_t>(i)];
    // i counts from 0 in the list, so i - 2 is the layer's index in the header.
    EXPECT_EQ(layer.GetMetadata(K::PhysicalZ).GetInt64(), 3 * (i - 2 - 1));
    // Raw samples pass through without loss, so the bytes must be equal, unlike the JPEG tiles of
    // the VMS tests.
    EXPECT_EQ(Pixels(layer, 8, 3), RawLayer(16, 8, 3, 8, i - 2 + 10));
  }
  // Centred on (100, -51): halves rounded half away from zero.
  EXPECT_EQ(image->GetPhysicalBounds(), (qixRect{-700, -451, 900, 349}));
  ASSERT_NE(image->GetMapImage(), nullptr);
  EXPECT_EQ(image->GetMapImage()->GetRawPixelDimensions(), (qixSize{4, 2}));
  // The map's lens is the slide's divided by the map scale, 20 / 4. The choice between map and
  // layer is made with it.
  EXPECT_DOUBLE_EQ(image->GetMapImage()->GetMetadata(K::Lens).GetDouble(), 5.0);
  // The map shows the same area with fewer pixels, so its physical bounds are the slide's.
  EXPECT_EQ(image->GetMapImage()->GetPhysicalBounds(), image->GetPhysicalBounds());

  qixImage* macro = image->GetMetaImage(K::SlideImage);
  ASSERT_NE(macro, nullptr);
  // The label takes a third of the 30-pixel macro.
  EXPECT_EQ(macro->GetMetadata(K::LabelRight).GetInt64(), 10);
  // The macro is centred on the origin, 7500 / 2 = 3750 to either side; the slide's offset from
  // the centre does not move it.
  EXPECT_EQ(macro->GetPhysicalBounds(), (qixRect{-3750, -1250, 3750, 1250}));
  EXPECT_NE(image->GetMetaImage(K::LabelImage), nullptr);
  qixImage* blob = image->GetMetaImage(K::BlobMap);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(Pixels(*blob, 8, 1), Bytes(24, 7));
}

TEST(VmuImage, MetadataAndFocusPoints)
{
  auto image = OpenVmu(FiveLayerSlide());
  EXPECT_EQ(image->GetMetadata(K::Reference).GetString(false), "REF 7");
  EXPECT_DOUBLE_EQ(image->GetMetadata(K::DefaultGamma).GetDouble(), 1.8);
  // 24 bits per pixel shared by three channels.
  EXPECT_EQ(image->GetMetadata(K::BitsPerChannel).GetInt64(), 8);
  EXPECT_EQ(image->GetMetadata(K::FilterSetName).GetString(false), "DAPI");  // mode 3 is fluorescence
  EXPECT_EQ(image->GetMetadata(K::GainRed).GetInt64(), 2);
  EXPECT_EQ(image->GetMetadata(K::NoFocusPoints).GetInt64(), 2);
  // A value of nullopt stands for metadata that is not set, as distinct from a zero.
  struct Case {
    int point;
    int axis;
    std::optional<std::int64_t> value;
  };
  // A coordinate left out of the header for a counted point reads as 0, as with point 1, axis 1.
  // An axis beyond 2 or a point beyond the count gives no value at all.
  for (const Case& c : {Case{0, 0, 10}, Case{0, 2, 30}, Case{1, 0, -5}, Case{1, 1, 0}, Case{0, 3, std::nullopt},
                        Case{2, 0, std::nullopt}}) {
    // The attributes are set on a copy, so the shared key stays unchanged for the next case.
    qixMetadataKey key = K::FocusPoint;
    key.SetAttribute("PointNo", c.point);
    key.SetAttribute("Axis", c.axis);
    const qixVariant v = image->GetMetadata(key);
    // The number is taken only from a variant that is set, so an absent value can be compared as
    // nullopt.
    EXPECT_EQ(v.IsSet() ? std::optional<std::int64_t>(v.GetInt64()) : std::nullopt, c.value);
  }
}

TEST(VmuImage, ChoosesMapOrNearestLayer)
{
  auto image = OpenVmu(FiveLayerSlide());
  const auto& layers = image->GetLayerImages();
  EXPECT_EQ(image->ChooseImage(0.25, 0), image->GetMapImage());  // wanted lens 5 = map lens
  // 0.3 * 20 asks for lens 6, more than the map's 5, so a layer is needed; the one at z 0 is
  // fourth in the list.
  EXPECT_EQ(image->ChooseImage(0.3, 0), layers[3].get());
  // -7 lies 1 from the layer at -6 and 2 from the one at -9.
  EXPECT_EQ(image->ChooseImage(1.0, -7), layers[1].get());
  EXPECT_EQ(image->ChooseImage(1.0, -100), layers[0].get());
  EXPECT_EQ(image->ChooseImage(1.0, 2), layers[4].get());  // 3 is nearer than 0
  // A quarter-size request is drawn from the map.
  qixRawBufferImage out({4, 2}, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  // The target has exactly the map's size, so the map's samples arrive unscaled and can be
  // compared byte by byte.
  image->ScaleFromROIToROI(out, {0, 0, 16, 8}, {0, 0, 4, 2}, qixEmptyOptions);
  const Bytes map = RawLayer(4, 2, 3, 8, 99);
  // 12 bytes are the first row, 4 pixels of three channels.
  EXPECT_EQ(0, std::memcmp(out.GetPixelAddress({0, 0}, true), map.data(), 12));
}

TEST(VmuImage, PixelFormats)
{
  struct Case {
    const char* bits;
    const char* order;
    qixPixelFormat format;
  };
  // BitsPerPixel counts all channels together: 48 means three of 16 bits, while 16 means one grey
  // channel and not several small ones.
  const Case cases[] = {
      {"16", "", {16, 1, qixPixelFormat::PackingBytes, 1, qixPixelFormat::ModelGrey}},
      {"24", "", {8, 3, qixPixelFormat::PackingBytes, 1, qixPixelFormat::ModelRGB}},
      {"48", "BGR", {16, 3, qixPixelFormat::PackingBytes, 1, qixPixelFormat::ModelBGR}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int bits = std::atoi(c.bits);
    // Repeats the rule for the test data, so that the raw file has the size the header promises:
    // 48 / 3 = 16 bits a sample, two bytes each.
    const int channels = bits < 17 ? 1 : 3;
    const VmuSlide s = WriteSlide("vmu-format",
                                  std::string("[S]\nBitsPerPixel=") + c.bits + "\nPixelOrder=" + c.order +
                                      "\nImageFile(0)=l.raw\nPixelWidth=4\nPixelHeight=3\n",
                                  {{"l.raw", RawLayer(4, 3, channels, bits / channels, 0)}});
    auto image = OpenVmu(s);
    EXPECT_EQ(image->GetPixelFormat(), c.format);
    EXPECT_EQ(image->GetMapImage(), nullptr);  // no map without MapScale
  }
}

TEST(VmuImage, HostileHeadersGiveErrors)
{
  const fs::path outside = qixtest::TempDir("vmu-outside") / "secret.raw";
  // The outside file exists and has the right size for the header. A refusal is therefore due to
  // where it lies and not to a failed open or a short read.
  WriteFile(outside, RawLayer(4, 3, 3, 8, 0));
  struct Case {
    const char* name;
    std::string ini;
  };
  // A header complete but for its layer file; most cases add one bad name to it.
  const std::string common = "[S]\nBitsPerPixel=24\nPixelWidth=4\nPixelHeight=3\n";
  const Case cases[] = {
      {"missing layer file key", common},
      {"layer outside the folder", common + "ImageFile(0)=../vmu-outside/secret.raw\n"},
      {"absolute layer path", common + "ImageFile(0)=" + outside.string() + "\n"},
      {"header names itself", common + "ImageFile(0)=slide.vmu\n"},
      {"zero size", "[S]\nBitsPerPixel=24\nImageFile(0)=l.raw\n"},
      {"zero bits", "[S]\nPixelWidth=4\nPixelHeight=3\nImageFile(0)=l.raw\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fitting l.raw lies in the folder each time, so the error must come from the header. The
    // first case also shows that the file is not picked up unless a key names it.
    const VmuSlide s = WriteSlide("vmu-bad", c.ini, {{"l.raw", RawLayer(4, 3, 3, 8, 0)}});
    EXPECT_EQ(Thrown([&] { OpenVmu(s); }).first, 1037);
  }
  // Absurd sizes are refused before anything is allocated.
  const VmuSlide huge = WriteSlide("vmu-huge", "[S]\nBitsPerPixel=24\nPixelWidth=99999999999\nPixelHeight=3\nImageFile(0)=l.raw\n",
                                   {{"l.raw", Bytes(4, 0)}});
  // The width does not fit in 32 bits; cut down to that size it could pass for a plausible number,
  // so the full value must be checked.
  EXPECT_EQ(Thrown([&] { OpenVmu(huge); }).first, 1037);
  // A layer file shorter than its size fails when read, not when opened.
  const VmuSlide shortLayer = WriteSlide("vmu-short", common + "ImageFile(0)=l.raw\n", {{"l.raw", Bytes(5, 0)}});
  // The layer needs 4 * 3 * 3 = 36 bytes and has 5, yet opening succeeds.
  auto image = OpenVmu(shortLayer);
  // Thrown gives -1 when nothing was thrown, so any error code will do here.
  EXPECT_NE(Thrown([&] { Pixels(*image, 8, 3); }).first, -1);
}

// Physical macro sizes at the ends of the 32-bit range: the label's bounds
// are worked out in 64 bits; the slide opens, or is refused when they do
// not fit.
TEST(VmuImage, MacroSizesAtTheLimitsDoNotOverflowTheLabel)
{
  const VmuSlide s = FiveLayerSlide();
  for (const char* size : {"PhysicalMacroHeight=4294967295", "PhysicalMacroWidth=4294967295",
                           "PhysicalMacroHeight=-2147483648"}) {
    SCOPED_TRACE(size);
    // Each round starts again from the full header text, so one size at a time is at its limit and
    // the others stay ordinary.
    std::string ini = kFiveLayers;
    const std::string key = std::string(size).substr(0, std::string(size).find('='));
    const std::size_t at = ini.find(key + "=");
    // Replaces the key and its value up to the line end; the line break itself stays, and with it
    // the key that follows.
    ini.replace(at, ini.find('\n', at) - at, size);
    std::ofstream(s.header, std::ios::trunc) << ini;
    // The label is requested inside the call as well, so an error raised only when it is made is
    // caught and judged like one from opening.
    const int code = Thrown([&] {
                       auto image = OpenVmu(s);
                       image->GetMetaImage(K::LabelImage);
                     }).first;
    // -1 means the slide opened and 1037 that it was refused; any other error fails.
    EXPECT_TRUE(code == -1 || code == 1037) << code;
  }
}

TEST(VmuImage, RegisteredByExtension)
{
  // Checks the table entry itself, with the function compared by address; no slide is opened.
  bool found = false;
  for (const qixImageFormatEntry& entry : KnownImageFormats())
    if (qixString(entry.extensions) == "vmu")
      found = entry.fromFile == &CreateVmuImage && entry.flags == 0x41;
  EXPECT_TRUE(found);
}

TEST(VmuImage, ScanInformationAndProfileChoice)
{
  // The scan information lies beside the header under the slide's base name, and no key in the
  // header mentions it.
  const VmuSlide s = WriteSlide("vmu-scaninfo",
                                "[S]\nBitsPerPixel=24\nPixelWidth=4\nPixelHeight=3\nImageFile(0)=l.raw\n"
                                "HardwareModel=no-such-model\nIlluminationMode=12\nCubeName=X\n",
                                {{"l.raw", RawLayer(4, 3, 3, 8, 0)}, {"slide_scaninfo.xml", Bytes{'<', 's', '/', '>'}}});
  auto image = OpenVmu(s);
  // The file's content is handed out as it is, unparsed.
  EXPECT_EQ(image->GetMetadata(K::ScanInfo).GetString(false), "<s/>");
  // Bright-field mode 12: no filter metadata; an unknown model finds no
  // profile and the slide opens without one.
  EXPECT_FALSE(image->GetMetadata(K::FilterSetName).IsSet());
  // No default profile option was given either, so nothing is left to fall back on.
  EXPECT_EQ(image->GetColorProfile(), nullptr);
}

TEST(VmuImage, ScannerModelProfilesForSlideAndMacro)
{
  ImageSpec macro;
  macro.width = 12;
  macro.height = 6;
  const VmuSlide s = WriteSlide("vmu-model",
                                "[S]\nBitsPerPixel=24\nPixelWidth=4\nPixelHeight=3\nImageFile(0)=l.raw\n"
                                "HardwareModel=K22317-01\nIlluminationMode=0\nMacroImage=macro.tif\n"
                                "PhysicalMacroWidth=1200\nPhysicalMacroHeight=600\n",
                                {{"l.raw", RawLayer(4, 3, 3, 8, 0)}, {"macro.tif", MakeImageFile(macro)}});
  // Slide and macro have separate fallback options. They are given different profiles here, so
  // that a mix-up of the two would be noticed.
  qixImageOptions open;
  open["defaultcolorprofilemicro"] = "GAMMA_2_2";
  open["defaultcolorprofilemacro"] = "GAMMA_1_8";
  auto image = OpenVmu(s, open);
  // The model's factory profile wins over the option; the model fills its
  // display name.
  EXPECT_EQ(image->GetColorProfile(), FindBuiltInColorProfile("K22317_MI_00"));
  // The metadata names the profile really in use, which lets a caller tell the factory profile
  // from the fallback.
  EXPECT_EQ(image->GetMetadata(K::ColorProfileSourceDetails).GetString(false), "K22317_MI_00");
  EXPECT_EQ(image->GetMetadata(K::HardwareModelName).GetString(false), "Ostrel A4");
  // No factory profile for this model's macro camera: the option's.
  qixImage* slideImage = image->GetMetaImage(K::SlideImage);
  // Asserted because the next lines read through the pointer.
  ASSERT_NE(slideImage, nullptr);
  EXPECT_EQ(slideImage->GetColorProfile(), FindBuiltInColorProfile("GAMMA_1_8"));
  EXPECT_EQ(slideImage->GetMetadata(K::ColorProfileSourceDetails).GetString(false), "GAMMA_1_8");

  // The background colour goes through the slide's profile only when asked.
  const std::uint32_t plain = static_cast<std::uint32_t>(image->GetMetadata(K::BackgroundColor).GetInt64());
  // The wish for the profile goes with the single request and not with opening, so one image can
  // answer both ways.
  qixImageOptions use;
  use["usecolorprofile"] = 1;
  const std::uint32_t profiled = static_cast<std::uint32_t>(image->GetMetadata(K::BackgroundColor, use).GetInt64());
  // The expected colour is worked out by hand from the unprofiled one, with the same profile the
  // image reports.
  EXPECT_EQ(profiled, TransformColor(*image->GetColorProfile(), qixColor(plain)).GetPacked(false));
  // Makes sure the profile changes this colour at all; otherwise the check above would pass even
  // if the option were ignored.
  EXPECT_NE(profiled, plain);
}

TEST(VmuImage, CreationTimeFromTheHeaderFile)
{
  const VmuSlide s = WriteSlide("vmu-date", "[S]\nBitsPerPixel=8\nPixelWidth=4\nPixelHeight=3\nImageFile(0)=l.raw\n",
                                {{"l.raw", RawLayer(4, 3, 1, 8, 0)}});
  // 2021-03-04 05:06:07 UTC as the last write (creation times are not
  // settable here; the earlier of the two is this one).
  const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_days{std::chrono::year{2021} / 3 / 4} +
                                                      std::chrono::hours{5} + std::chrono::minutes{6} +
                                                      std::chrono::seconds{7});
  // Must come after the header is written, since writing sets a new time, and before the slide is
  // opened.
  fs::last_write_time(s.header, when);
  auto image = OpenVmu(s);
  // The same moment in seconds since 1970: 18690 days of 86400 seconds, plus 18367 seconds for
  // 05:06:07.
  const qixDateTime expected(1614834367);
  EXPECT_EQ(image->GetMetadata(K::CreationDateTime).GetString(false), expected.Format(0, 1));
}

TEST(VmuImage, ExtendedFocusCombinesTheLayers)
{
  // The three layers differ only in their seeds, 0, 3 and 7, and there is no map that could be
  // drawn instead.
  const VmuSlide s = WriteSlide("vmu-focus",
                                "[S]\nNoLayers=3\nLayerSpacing=2\nBitsPerPixel=8\nPixelWidth=6\nPixelHeight=4\n"
                                "ImageFile(-1)=a.raw\nImageFile(0)=b.raw\nImageFile(1)=c.raw\n",
                                {{"a.raw", RawLayer(6, 4, 1, 8, 0)},
                                 {"b.raw", RawLayer(6, 4, 1, 8, 3)},
                                 {"c.raw", RawLayer(6, 4, 1, 8, 7)}});
  auto image = OpenVmu(s);
  // Starts from the first layer and takes in the other two, so each sample ends as the largest of
  // the three at its position.
  Bytes expected = RawLayer(6, 4, 1, 8, 0);
  for (const int seed : {3, 7}) {
    const Bytes layer = RawLayer(6, 4, 1, 8, seed);
    for (std::size_t i = 0; i < expected.size(); ++i)
      expected[i] = std::max(expected[i], layer[i]);
  }
  // If the first layer were already the maximum everywhere, drawing that layer alone would pass;
  // this rules it out.
  ASSERT_NE(expected, RawLayer(6, 4, 1, 8, 0));
  qixImageOptions options;
  // The option asks for a combination of the layers in place of a single plane.
  options["zindex"] = qixFocusMaxProjection;
  const qixPixelFormat grey{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
  qixRawBufferImage region({6, 4}, grey);
  image->ScaleFromROIToROI(region, {0, 0, 6, 4}, {0, 0, 6, 4}, options);
  qixRawBufferImage resized({6, 4}, grey);
  // Both ways of drawing must honour the option. The target has the slide's own size, so no
  // scaling alters the maxima.
  image->Resize(resized, options);
  // The expected bytes are packed at 6 a row, while the images are asked for each row's address,
  // so their spacing does not matter.
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(0, std::memcmp(region.GetPixelAddress({0, y}, true), expected.data() + y * 6, 6)) << y;
    EXPECT_EQ(0, std::memcmp(resized.GetPixelAddress({0, y}, true), expected.data() + y * 6, 6)) << y;
  }
}

TEST(VmuImage, OptionProfileAppliesWhenAsked)
{
  // An unknown model brings no factory profile, which leaves the option given at opening as the
  // source.
  const VmuSlide s = WriteSlide("vmu-profile",
                                "[S]\nBitsPerPixel=24\nPixelWidth=4\nPixelHeight=3\nImageFile(0)=l.raw\n"
                                "HardwareModel=no-such-model\nIlluminationMode=0\n",
                                {{"l.raw", RawLayer(4, 3, 3, 8, 0)}});
  qixImageOptions open;
  open["defaultcolorprofilemicro"] = "GAMMA_2_2";
  auto image = OpenVmu(s, open);
  // Asserted because the profile is dereferenced further down.
  ASSERT_NE(image->GetColorProfile(), nullptr);
  EXPECT_EQ(image->GetMetadata(K::ColorProfileSourceDetails).GetString(false), "GAMMA_2_2");
  // With this profile attached the gamma is 1.0; the five-layer slide, opened without options,
  // reports 1.8.
  EXPECT_DOUBLE_EQ(image->GetMetadata(K::DefaultGamma).GetDouble(), 1.0);

  const qixPixelFormat rgb{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB};
  qixRawBufferImage plain({4, 3}, rgb);
  image->ScaleFromROIToROI(plain, {0, 0, 4, 3}, {0, 0, 4, 3}, qixEmptyOptions);
  // The reference is the unprofiled drawing with the profile applied afterwards; the reader must
  // reach the same bytes when it is asked to do both in one call.
  qixRawBufferImage expected({4, 3}, rgb);
  image->ScaleFromROIToROI(expected, {0, 0, 4, 3}, {0, 0, 4, 3}, qixEmptyOptions);
  expected.ApplyColorProfile(*image->GetColorProfile());
  qixImageOptions use;
  use["usecolorprofile"] = 1;
  qixRawBufferImage got({4, 3}, rgb);
  image->ScaleFromROIToROI(got, {0, 0, 4, 3}, {0, 0, 4, 3}, use);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(0, std::memcmp(got.GetPixelAddress({0, y}, true), expected.GetPixelAddress({0, y}, true), 12)) << y;
    // Without the option the pixels stay exactly as in the file, although the image has a profile;
    // having one is not enough to apply it.
    EXPECT_EQ(0, std::memcmp(plain.GetPixelAddress({0, y}, true), RawLayer(4, 3, 3, 8, 0).data() + y * 12, 12)) << y;
  }
}
