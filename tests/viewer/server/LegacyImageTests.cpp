// Slides of a legacy server against the loopback double: the item query,
// the details and focal planes, the copy-and-export permission, frames
// against djpeg, the thumbnail's background and annotations.
#include "tests/viewer/support/ServeDouble.h"

#include "annotations/qixAnnotationState.h"
#include "codecs/qixJpegBufferImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "viewer/server/qixServeImage.h"
#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeLegacyImage.h"
#include "viewer/server/qixServeLegacyRequest.h"

#include <gtest/gtest.h>

#include <fstream>

namespace servetest {
namespace {

class LegacyImage : public ServeTest {
 protected:
  std::shared_ptr<qixServeLegacyConnection> Connect(bool signIn = false)
  {
    auto connection = std::make_shared<qixServeLegacyConnection>(qixUrl(Server().Url("/legacy/")), TestSettings());
    if (signIn) {
      qixServeSignInResult result;
      connection->SignIn(result, "alice", "secret", -1, false);
    }
    return connection;
  }

  std::unique_ptr<qixServeLegacyImage> Open(const std::shared_ptr<qixServeLegacyConnection>& connection,
                                            const std::string& query = "?View?ItemID=12")
  {
    std::unique_ptr<qixImage> image = OpenServeImage(connection, qixUrl(Server().Url("/legacy/" + query)), true);
    auto* legacy = dynamic_cast<qixServeLegacyImage*>(image.get());
    EXPECT_NE(legacy, nullptr);
    image.release();
    return std::unique_ptr<qixServeLegacyImage>(legacy);
  }

  std::string Details(const std::string& name, const std::string& planes)
  {
    const std::filesystem::path path = Dir() / name;
    std::ofstream(path) << "<imagedetails><pixelwidth>4000</pixelwidth><pixelheight>3000</pixelheight>"
                           "<physicalwidth>1000000</physicalwidth><physicalheight>750000</physicalheight>"
                        << planes << "</imagedetails>";
    return path.string();
  }
};

TEST_F(LegacyImage, ItemQueriesNameTheItemInEveryCommand)
{
  struct Case {
    const char* query;
    const char* itemQuery;
  };
  const Case cases[] = {{"?PreviewItem?BaseFolderID=3&ItemPath=a", "BaseFolderID=3&ItemPath=a"},
                        {"?View?ItemID=12", "ItemID=12"},
                        {"?PreviewItem?BaseFolderID=3&ItemPath=a%26b%3Dc.svs&x=1", "BaseFolderID=3&ItemPath=a%26b%3Dc.svs"},
                        {"", "ItemID=0"}};
  Start("legacy");
  auto connection = Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto image = Open(connection, c.query);
    EXPECT_EQ(image->GetItemQuery(), c.itemQuery);
    const LoggedRequest details = Server().Requests("GetImageDetails").back();
    EXPECT_EQ(details.query.substr(details.query.find('?') + 1), c.itemQuery) << "each value encoded once";
    EXPECT_EQ(image->GetFilename().find("password"), qixString::npos);
  }
}

TEST_F(LegacyImage, DetailsFillSizeBoundsMetadataAndPlanes)
{
  Start("legacy");
  auto image = Open(Connect());
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{4000, 3000}));
  EXPECT_EQ(image->GetPhysicalBounds(), (qixRect{-500000, -375000, 500000, 375000}));
  EXPECT_EQ(image->GetDataSize(), 5000u);
  EXPECT_EQ(image->GetMetadata(qixImageKeys::Title).GetString(false), "Legacy slide");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::Name).GetString(false), "Legacy slide");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::BaseFilename).GetString(false), "Legacy slide.qixi");
  EXPECT_DOUBLE_EQ(image->GetMetadata(qixImageKeys::DefaultGamma).GetDouble(), 1.8);
  EXPECT_EQ(image->GetMetadata(qixImageKeys::Lens).GetString(false), "20");
  EXPECT_EQ(image->GetPixelFormat(), (qixPixelFormat{8, 3, 1, 0, 4}));
  EXPECT_NE(image->GetMetaImage(qixImageKeys::SlideImage), nullptr);
  EXPECT_EQ(image->LoadAnnotations().size(), 2u);

  struct Case {
    const char* planes;
    std::vector<std::int32_t> layers;
  };
  const Case cases[] = {
      {"<zmin>0</zmin><zmax>4000</zmax><zstep>1000</zstep>", {0, 1000, 2000, 3000, 4000}},
      {"<zmin>0</zmin><zmax>3500</zmax><zstep>1000</zstep>", {0, 1000, 2000, 3000}},
      {"<zmin>5</zmin><zmax>4000</zmax><zstep>0</zstep>", {5}},
      {"<zmin>5</zmin><zmax>5</zmax><zstep>1</zstep>", {5}},
      {"", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planes);
    Start("legacy,details=" + Details("d.xml", c.planes));
    EXPECT_EQ(Open(Connect())->GetLayers(), c.layers);
  }
  Start("legacy,details=" + Details("e.xml", "<zmin>0</zmin><zmax>2000000000</zmax><zstep>1</zstep>"));
  EXPECT_EQ(CatchQix([&] { Open(Connect()); }).code, 1037) << "absurd plane counts are refused";
}

TEST_F(LegacyImage, PermissionDeniesUnlessTheServerSaysYes)
{
  struct Case {
    const char* scenario;
    bool denied;
    bool asked;
  };
  const Case cases[] = {
      {"legacy", false, true},
      {"legacy,permission=No", true, true},
      {"legacy,permission=no", true, true},
      {"legacy,permission=<html>oops</html>", true, true},
      {"legacy,legacy-error:QueryPermission", true, true},
      {"legacy,legacy-version=1.0.9", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    Start(c.scenario);
    auto image = Open(Connect());
    EXPECT_EQ(image->GetMetadata(qixImageKeys::DenyCopyAndExport).GetBool(), c.denied);
    const std::vector<std::string> commands = Server().Commands();
    const auto version = std::find(commands.begin(), commands.end(), "GetServerVersion");
    const auto permission = std::find(commands.begin(), commands.end(), "QueryPermission");
    EXPECT_NE(version, commands.end()) << "an unknown version is read first";
    EXPECT_EQ(permission != commands.end(), c.asked);
    if (c.asked) {
      EXPECT_LT(version, permission);
      EXPECT_EQ(Server().Requests("QueryPermission")[0].query, "QueryPermission?ID=10");
    }
  }
}

TEST_F(LegacyImage, FramesAreRenderedAtTheDestinationsSize)
{
  Start("legacy");
  auto image = Open(Connect());
  qixRawBufferImage destination(250, 200, qixPixelFormatRGB8);
  image->ScaleFromROIToROI(destination, {1500, 1100, 2500, 1900}, {0, 0, 250, 200}, qixEmptyOptions);
  const std::vector<LoggedRequest> frames = Server().Requests("Generate");
  ASSERT_EQ(frames.size(), 1u);
  const std::pair<const char*, const char*> expected[] = {
      {"ItemID", "12"}, {"FrameWidth", "250"}, {"FrameHeight", "200"}, {"XPos", "0"},
      {"YPos", "0"},    {"ZPos", "0"},         {"Lens", "5.000000"},   {"Quality", "75"}};
  for (const auto& [name, value] : expected)
    EXPECT_EQ(frames[0].QueryValue(name), value) << name;
  const ReferencePixels reference = DecodeWithDjpeg(Server().LastServed("Generate"));
  ASSERT_EQ(reference.width, 250);
  int worst = 0;
  for (int y = 0; y < reference.height; ++y) {
    const std::uint8_t* row = destination.GetPixelAddress({0, y}, true);
    for (int i = 0; i < reference.width * 3; ++i)
      worst = std::max(worst, std::abs(int(row[i]) - int(reference.rgb[static_cast<size_t>(y * 750 + i)])));
  }
  EXPECT_LE(worst, 2);

  image->ScaleFromROIToROI(destination, {-900, -900, -100, -100}, {0, 0, 250, 200}, qixEmptyOptions);
  EXPECT_EQ(Server().Count("Generate"), 1u) << "a region outside the image requests nothing";
}

TEST_F(LegacyImage, WrongSizedFrameIsRefusedBeforeAnyPixelIsWritten)
{
  Start("legacy,wrongsize");
  auto image = Open(Connect());
  qixRawBufferImage destination(50, 40, qixPixelFormatRGB8);
  std::fill(destination.GetBuffer().GetData(), destination.GetBuffer().GetEnd(), std::uint8_t{77});
  const Caught caught =
      CatchQix([&] { image->ScaleFromROIToROI(destination, {0, 0, 500, 400}, {0, 0, 50, 40}, qixEmptyOptions); });
  EXPECT_EQ(caught.code, 1038);
  EXPECT_TRUE(std::all_of(destination.GetBuffer().GetData(), destination.GetBuffer().GetEnd(),
                          [](std::uint8_t b) { return b == 77; }));
}

TEST_F(LegacyImage, BackgroundComesFromTheThumbnailEachTime)
{
  Start("legacy");
  auto image = Open(Connect());
  const qixColor first = image->CalculateBackground(qixEmptyOptions);
  image->CalculateBackground(qixEmptyOptions);
  EXPECT_EQ(Server().Count("GetThumbnail"), 2u);
  // The thumbnail's own background, as the library finds it.
  std::ifstream file(Server().LastServed("GetThumbnail"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  qixBuffer stream;
  stream.Assign(bytes.data(), bytes.size(), "thumbnail");
  qixJpegBufferImage thumbnail(std::move(stream), qixJpegParameters());
  EXPECT_TRUE(first == thumbnail.CalculateBackground(qixEmptyOptions));
}

TEST_F(LegacyImage, AnnotationsAreSavedAndDeletedOnTheServer)
{
  Start("legacy,fail-delete=7");
  auto image = Open(Connect());
  const qixAnnotationStateList states = image->LoadAnnotations();
  ASSERT_EQ(states.size(), 2u);
  qixAnnotationState state(*states[0]);
  EXPECT_EQ(image->SaveAnnotation(state), "77");
  const LoggedRequest save = Server().Requests("SaveAnnotation").at(0);
  EXPECT_NE(save.body.find("<param name=\"ItemID\" type=\"text\">12</param>"), std::string::npos) << save.body;
  EXPECT_NE(save.body.find("name=\"annotation\" type=\"xml\""), std::string::npos) << save.body;
  EXPECT_EQ(image->LoadAnnotations().size(), 2u) << "the states of opening time";

  qixAnnotationStateList list = {std::make_shared<qixAnnotationState>(*states[1]),
                                 std::make_shared<qixAnnotationState>(*states[0]),
                                 std::make_shared<qixAnnotationState>(*states[1])};
  const Caught caught = CatchQix([&] { image->DeleteAnnotations(list); });
  EXPECT_EQ(caught.code, 14337);
  EXPECT_NE(caught.message.find("7"), qixString::npos) << caught.message;
  EXPECT_EQ(Server().Count("DeleteAnnotation"), 3u);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace servetest
