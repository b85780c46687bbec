// Slides of a current-protocol server against the loopback double: opening
// in object and preview mode, the image info and its bad forms, regions and
// associated images against djpeg and lcms2, annotations, custom metadata,
// metadata queries, the initial position and which image servers may
// receive the session.
#include "tests/viewer/support/ServeDouble.h"

#include "annotations/qixAnnotationState.h"
#include "image/qixColorProfile.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeImage.h"
#include "viewer/server/qixServeRequest.h"
#include "viewer/server/qixServeStandardImage.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace servetest {
namespace {

// An object id together with an auth token, which opens a slide in object mode. Tests append
// further parameters to it, so it has to end in a state where "&name=value" can follow.
const std::string kObjectUrl = "/slides/connect/view?objectid=5&auth=tok";

// Shared helpers for the tests below. Each test calls Start with a scenario first, then Connect,
// then Open; Server() is the double started last, so a second Start changes where later calls go.
class StandardImage : public ServeTest {
 protected:
  // Makes a new core connection on every call. Without a user nobody signs in, and the slide is
  // then opened as "[Guest]".
  std::shared_ptr<qixServeCoreConnection> Connect(ServeDouble& server, const char* user = nullptr)
  {
    auto core =
        std::make_shared<qixServeCoreConnection>(&m_listener, qixUrl(server.Url("/slides/connect/view")), TestSettings());
    if (user) {
      // The comparison is with a std::string so that the characters are compared and not two
      // pointers.
      qixServeSignInResult result;
      core->SignIn(result, user, user == std::string("alice") ? "secret" : "hunter2", -1, false);
    }
    return core;
  }

  // Opens a slide and hands it back as the concrete type, so that tests can call members that
  // qixImage does not offer. Ownership moves from the qixImage pointer to the returned one;
  // release keeps the first pointer from destroying the object as well.
  std::unique_ptr<qixServeStandardImage> Open(const std::shared_ptr<qixServeCoreConnection>& core,
                                              const std::string& rest = kObjectUrl)
  {
    std::unique_ptr<qixImage> image = OpenServeImage(core, qixUrl(Server().Url(rest)), true);
    auto* standard = dynamic_cast<qixServeStandardImage*>(image.get());
    EXPECT_NE(standard, nullptr);
    image.release();
    return std::unique_ptr<qixServeStandardImage>(standard);
  }

  // A file of this test holding the text; its path for a scenario item.
  std::string File(const std::string& name, const std::string& text)
  {
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path goes into a scenario.
    const std::filesystem::path path = Dir() / name;
    std::ofstream(path) << text;
    return path.string();
  }

  // Valid image info of 4000 by 3000 pixels around the given elements, so that a case has to spell
  // out only what it is about.
  static std::string Info(const std::string& body)
  {
    return "<imageinfo><pixeldimensions><width>4000</width><height>3000</height></pixeldimensions>" + body +
           "</imageinfo>";
  }
};

std::string Metadata(qixImage& image, const qixMetadataKey& key)
{
  return image.GetMetadata(key).GetString(false);
}

// Largest difference between the destination's RGB pixels and djpeg's.
int MaxDifference(qixRawBufferImage& image, const ReferencePixels& reference)
{
  int worst = 0;
  for (int y = 0; y < reference.height; ++y) {
    // The destination is addressed row by row, while the reference is one packed block with width
    // * 3 bytes to a row. The loops run over the reference's size, so the destination must be at
    // least as large.
    const std::uint8_t* row = image.GetPixelAddress({0, y}, true);
    for (int i = 0; i < reference.width * 3; ++i)
      worst = std::max(worst, std::abs(int(row[i]) - int(reference.rgb[static_cast<size_t>(y * reference.width * 3 + i)])));
  }
  return worst;
}

TEST_F(StandardImage, ObjectModeOpensWithTheServersValues)
{
  // The info carries its own title, size and viewing angle besides the geometry, to show which of
  // them win over what the object itself says.
  Start("imageinfo=" + File("info.xml", Info(
                                            "<physicalbounds><x>0</x><y>7</y><width>5</width><height>4</height>"
                                            "</physicalbounds><metadata name=\"qixImage.Title\">Info title</metadata>"
                                            "<metadata name=\"qixImage.DataSize\">99</metadata>"
                                            "<metadata name=\"qixImage.DefaultViewingAngle\">90</metadata>"
                                            "<extension>svs</extension>"
                                            "<zstack><nolayers>3</nolayers><min>10</min><max>20</max></zstack>")));
  auto core = Connect(Server());
  // password, otp and sessionid are added here only to check below that they do not come back out
  // of the slide's address.
  auto image = Open(core, kObjectUrl + "&password=pw&otp=123456&sessionid=zz&log=1");
  // The x and y of the info are the centre. Centre 0 with width 5 gives a left edge of -2.5, taken
  // down to -3, and a right edge of -3 + 5 = 2; centre 7 with height 4 gives 5 to 9.
  EXPECT_EQ(image->GetPhysicalBounds(), (qixRect{-3, 5, 2, 9}));
  // Three layers from 10 to 20 lie (20 - 10) / (3 - 1) = 5 apart.
  EXPECT_EQ(image->GetLayers(), (std::vector<std::int32_t>{10, 15, 20}));
  EXPECT_EQ(image->GetPixelFormat(), (qixPixelFormat{8, 3, 1, 0, 4}));
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{4000, 3000}));
  // The title is not the "Info title" of the image info. The base filename is this title with the
  // info's extension added.
  EXPECT_EQ(Metadata(*image, qixImageKeys::Title), "Object title");
  EXPECT_EQ(Metadata(*image, qixImageKeys::BaseFilename), "Object title.svs");
  EXPECT_EQ(Metadata(*image, qixServeImageKeys::Username), "[Guest]");
  EXPECT_EQ(Metadata(*image, qixServeImageKeys::Hostname), "127.0.0.1");
  EXPECT_EQ(Metadata(*image, qixImageKeys::ServeID), "5");
  EXPECT_EQ(Metadata(*image, qixImageKeys::Orientation), "90.000000");
  EXPECT_FALSE(image->GetMetadata(qixImageKeys::DenyCopyAndExport).GetBool());
  EXPECT_EQ(image->GetDataSize(), 99u);
  // The filename keeps just what identifies the slide, so even the auth token is gone. The address
  // below does keep the token.
  EXPECT_EQ(image->GetFilename(), Server().Url("/slides/connect/view?objectid=5"));
  const std::string address = Metadata(*image, qixServeImageKeys::Address);
  EXPECT_NE(address.find("auth=tok"), std::string::npos) << address;
  // Names and values are both searched for, so a value left behind under another name would be
  // found too.
  for (const char* secret : {"password", "otp", "sessionid", "123456", "zz"})
    EXPECT_EQ(address.find(secret), std::string::npos) << address;

  const std::vector<LoggedRequest> objects = Server().Requests("getobject");
  // ASSERT rather than EXPECT, because the lines after it index the list.
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].QueryValue("objectid"), "5");
  EXPECT_EQ(objects[0].QueryValue("auth"), "tok");
  EXPECT_EQ(objects[0].QueryValue("log"), "1");
  const std::vector<LoggedRequest> infos = Server().Requests("getimageinfo");
  ASSERT_EQ(infos.size(), 1u);
  // The image info is asked of the image server's own path, not of the path the slide was opened
  // with.
  EXPECT_EQ(infos[0].path, "/imageserver/getimageinfo");
}

TEST_F(StandardImage, ImageInfoFormsAndBadCounts)
{
  // The expected values are those of the opened image. Counts come from two places, a metadata
  // entry that declares a number and the elements really present, and the cases make the two
  // disagree.
  struct Case {
    const char* name;
    const char* body;
    std::vector<std::int32_t> layers;
    qixPixelFormat format;
    size_t focusPoints;
    int subImages;
  };
  // Steps are whole numbers: (5 - 0) / (3 - 1) gives 2, so the layers are 0, 2, 4 and the maximum
  // 5 is not reached. Equal ends give a single layer even for a count of 2. Of a declared and a
  // real count the smaller holds, but never less than zero: 1000000000 points with two present
  // give 2, -5 sub-images with one present give 0, and 4 with one present give 1.
  const Case cases[] = {
      {"even_steps", "<zstack><nolayers>3</nolayers><min>0</min><max>5</max></zstack>", {0, 2, 4}, {8, 3, 1, 0, 4}, 0, 0},
      {"one_layer", "<zstack><nolayers>2</nolayers><min>7</min><max>7</max></zstack>"
                    "<pixelformat><bitsperchannel>16</bitsperchannel><channelorder>rgb</channelorder></pixelformat>",
       {7}, {16, 0, 1, 0, 0}, 0, 0},
      {"counts_capped",
       "<metadata name=\"qixImage.NoFocusPoints\">1000000000</metadata>"
       "<metadata name=\"qixImage.NoSubImages\">-5</metadata><subimage/>"
       "<focuspoints><point><x>1</x></point><point><x>2</x></point></focuspoints>"
       "<pixelformat><bitsperchannel>8</bitsperchannel><channelorder>BGR</channelorder></pixelformat>",
       {0}, {8, 3, 1, 0, 2}, 2, 0},
      {"negative_points", "<metadata name=\"qixImage.NoFocusPoints\">-3</metadata>"
                          "<metadata name=\"qixImage.NoSubImages\">4</metadata><subimage/>"
                          "<focuspoints><point><x>1</x></point></focuspoints>",
       {0}, {8, 3, 1, 0, 4}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts a double of its own and uses a file named after the case, so no case reads
    // the info of another.
    Start("imageinfo=" + File(std::string(c.name) + ".xml", Info(c.body)));
    auto image = Open(Connect(Server()));
    EXPECT_EQ(image->GetLayers(), c.layers);
    EXPECT_EQ(image->GetPixelFormat(), c.format);
    EXPECT_EQ(image->GetFocusPoints().size(), c.focusPoints);
    EXPECT_EQ(image->GetSubImageCount(), c.subImages);
  }
}

TEST_F(StandardImage, AbsurdOrBrokenImageInfoRefusesTheOpening)
{
  // scenario is a std::string because several cases build it at run time from the path of a file
  // they write.
  struct Case {
    const char* name;
    std::string scenario;
    int code;
  };
  // Code 1037 stands for info that is well-formed but has impossible numbers. In "bounds" each
  // number fits 32 bits, but the right edge does not: 2147483000 + 2000000 / 2 = 2148483000, above
  // 2147483647. Replies that are cut short, are not XML or carry a server error keep the codes of
  // those failures.
  const Case cases[] = {
      {"zero_width", "imageinfo=" + File("a.xml", "<imageinfo><pixeldimensions><width>0</width><height>5</height>"
                                                  "</pixeldimensions></imageinfo>"), 1037},
      {"huge_width", "imageinfo=" + File("b.xml", "<imageinfo><pixeldimensions><width>99999999999</width>"
                                                  "<height>5</height></pixeldimensions></imageinfo>"), 1037},
      {"layers", "imageinfo=" + File("c.xml", Info("<zstack><nolayers>2000000000</nolayers></zstack>")), 1037},
      {"bounds", "imageinfo=" + File("d.xml", Info("<physicalbounds><x>2147483000</x><width>2000000</width>"
                                                   "</physicalbounds>")), 1037},
      {"truncated", "short:getimageinfo", 14341},
      {"not_xml", "badxml:getimageinfo", kXmlErrorCode},
      {"server_error", "qixerror:getimageinfo", 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.scenario);
    auto core = Connect(Server());
    // The opening itself must throw; an image that opens and fails on first use would not do.
    const Caught caught = CatchQix([&] { OpenServeImage(core, qixUrl(Server().Url(kObjectUrl)), true); });
    EXPECT_EQ(caught.code, c.code) << caught.description;
  }
}

TEST_F(StandardImage, PreviewModeReadsTheImageServersAnnotationsAndRefusesParentCommands)
{
  Start("");
  auto core = Connect(Server());
  // The address has a repository but no file, which is not enough to name a slide. That is noticed
  // from the address alone, before the core is asked for an image server.
  const Caught missing =
      CatchQix([&] { OpenServeImage(core, qixUrl(Server().Url("/slides/connect/view?repositoryid=r1")), false); });
  EXPECT_EQ(missing.code, 8);
  EXPECT_EQ(missing.message, "qixServeStandardImage");
  EXPECT_EQ(Server().Count("getimageserver") + Server().Count("getimageinfo"), 0u) << "nothing is requested";

  // A repository and a file id instead of an object id make this a preview. No object stands
  // behind the slide, which is why its ServeID is empty.
  auto image = Open(core, "/slides/connect/view?repositoryid=r1&fileid=f1");
  EXPECT_TRUE(image->IsPreview());
  EXPECT_EQ(Metadata(*image, qixImageKeys::ServeID), "");
  // In preview mode the annotations come from getannotations with the repository and file ids, not
  // from getchildren with a parent id.
  const qixAnnotationStateList states = image->LoadAnnotations();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]->GetTitle(), "Preview one");
  const std::vector<LoggedRequest> annotations = Server().Requests("getannotations");
  ASSERT_EQ(annotations.size(), 1u);
  EXPECT_EQ(annotations[0].QueryValue("repositoryid"), "r1");
  EXPECT_EQ(annotations[0].QueryValue("fileid"), "f1");

  // The refusal comes while the request is being made, so nothing is sent.
  EXPECT_EQ(CatchQix([&] { image->NewRequest("addobject", true); }).code, 1036);
  // An empty identifier makes this a new annotation, which would need a parent object to be added
  // to.
  qixAnnotationState fresh(*states[0]);
  fresh.SetIdentifier("");
  const Caught refused = CatchQix([&] { image->SaveAnnotation(fresh); });
  EXPECT_EQ(refused.code, 1036);
  EXPECT_EQ(refused.message, "not available in preview mode");
  // A save that fails in object mode marks the state as local. A save refused here leaves the
  // owner as it was.
  EXPECT_EQ(fresh.GetOwner(), "") << "the state is not changed";
  EXPECT_EQ(Server().Count("addobject"), 0u);
  // Custom metadata is read from an object's children, so a preview answers null without asking
  // the server.
  EXPECT_TRUE(image->GetMetadata(qixServeImageKeys::Custom).IsNull());
  EXPECT_EQ(Server().Count("getchildren"), 0u);
}

TEST_F(StandardImage, RegionIsTheServersJpegDecodedIntoTheDestination)
{
  Start("");
  auto image = Open(Connect(Server()));
  // 1000 by 500 source pixels go into 250 by 125, a reduction by four that the server is asked to
  // do.
  qixRawBufferImage destination(250, 125, qixPixelFormatRGB8);
  image->ScaleFromROIToROI(destination, {0, 0, 1000, 500}, {0, 0, 250, 125}, qixEmptyOptions);
  const std::vector<LoggedRequest> regions = Server().Requests("getregion");
  ASSERT_EQ(regions.size(), 1u);
  // x and y are the centre of the source rectangle, 1000 / 2 = 500 and 500 / 2 = 250, and not its
  // corner. The object id and the token go along with each region request.
  const std::pair<const char*, const char*> expected[] = {{"width", "250"},      {"height", "125"},
                                                          {"x", "500"},          {"y", "250"},
                                                          {"sourcewidth", "1000"}, {"sourceheight", "500"},
                                                          {"objectid", "5"},     {"auth", "tok"}};
  for (const auto& [name, value] : expected)
    EXPECT_EQ(regions[0].QueryValue(name), value) << name;
  const ReferencePixels reference = DecodeWithDjpeg(Server().LastServed("getregion"));
  // A wrong width ends the test here, since MaxDifference takes its loop bounds from the
  // reference.
  ASSERT_EQ(reference.width, 250);
  // The same JPEG bytes went through two decoders, whose rounding may differ slightly, hence the
  // small tolerance.
  EXPECT_LE(MaxDifference(destination, reference), 2);

  // Source {1, 1, 4, 4}: centre 2 (5 / 2 truncated); options become
  // parameters, "usecolorprofile" never does.
  qixRawBufferImage small(3, 3, qixPixelFormatRGB8);
  qixImageOptions options;
  options["usecolorprofile"] = qixVariant(false);
  options["gamma"] = qixVariant(1.5);
  image->ScaleFromROIToROI(small, {1, 1, 4, 4}, {0, 0, 3, 3}, options);
  const LoggedRequest last = Server().Requests("getregion").back();
  EXPECT_EQ(last.QueryValue("x"), "2");
  // A floating-point option is written with six decimals.
  EXPECT_EQ(last.QueryValue("gamma"), "1.500000");
  EXPECT_EQ(last.QueryValue("usecolorprofile"), "<absent>");

  // Wholly outside the image: nothing is asked.
  image->ScaleFromROIToROI(small, {5000, 0, 5100, 100}, {0, 0, 3, 3}, qixEmptyOptions);
  // Still the two requests made above, so the third call added none.
  EXPECT_EQ(Server().Count("getregion"), 2u);
}

TEST_F(StandardImage, RegionWithTheImageProfileMatchesLittleCms)
{
  Start("");
  auto image = Open(Connect(Server()));
  // Without a profile the option below would have nothing to apply, and the comparison would mean
  // little.
  ASSERT_TRUE(image->GetColorProfile());
  qixRawBufferImage destination(64, 32, qixPixelFormatRGB8);
  qixImageOptions options;
  // The option is handled on this side after decoding. The reference gets the same treatment from
  // Little CMS: the bytes the server sent, decoded by djpeg and then converted to sRGB.
  options["usecolorprofile"] = qixVariant(true);
  image->ScaleFromROIToROI(destination, {0, 0, 4000, 2000}, {0, 0, 64, 32}, options);

  ReferencePixels reference = DecodeWithDjpeg(Server().LastServed("getregion"));
  cmsHPROFILE input = cmsOpenProfileFromFile("/usr/share/color/icc/sRGB.icc", "r");
  cmsHPROFILE output = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_8, output, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(transform, nullptr);
  // Converted in place, which works because input and output have the same pixel format and
  // therefore the same size.
  cmsDoTransform(transform, reference.rgb.data(), reference.rgb.data(),
                 static_cast<cmsUInt32Number>(reference.width * reference.height));
  cmsDeleteTransform(transform);
  cmsCloseProfile(input);
  cmsCloseProfile(output);
  // One step more than for a plain region, as the conversion rounds once more on top of the
  // decoders' differences.
  EXPECT_LE(MaxDifference(destination, reference), 3);

  // The same option in capitals is an ordinary parameter.
  qixImageOptions capitals;
  capitals["UseColorProfile"] = qixVariant(true);
  image->ScaleFromROIToROI(destination, {0, 0, 4000, 2000}, {0, 0, 64, 32}, capitals);
  // Option names are matched with their case. This spelling is not recognised and goes to the
  // server, a true value being written as "1".
  EXPECT_EQ(Server().Requests("getregion").back().QueryValue("UseColorProfile"), "1");
}

TEST_F(StandardImage, BadRegionRepliesLeaveTheDestinationUntouched)
{
  struct Case {
    const char* scenario;
    int code;
  };
  // A code of 0 means that the case does not fix the error code; only the destination is then
  // checked.
  const Case cases[] = {{"wrongsize", 1038}, {"nonxml:getregion", 0}, {"short:getregion", 14341},
                        {"qixerror:getregion", 5000}, {"notfound:getregion", 14337}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    Start(c.scenario);
    auto image = Open(Connect(Server()));
    qixRawBufferImage destination(40, 20, qixPixelFormatRGB8);
    destination.GetBuffer().ZeroFill();
    // The fill value is not zero, so a destination that is cleared on failure would be noticed as
    // well as one that is partly written.
    std::fill(destination.GetBuffer().GetData(), destination.GetBuffer().GetEnd(), std::uint8_t{77});
    const Caught caught =
        CatchQix([&] { image->ScaleFromROIToROI(destination, {0, 0, 400, 200}, {0, 0, 40, 20}, qixEmptyOptions); });
    if (c.code) {
      EXPECT_EQ(caught.code, c.code) << caught.description;
    }
    // Every byte must still be 77: a reply has to be complete and of the right size before any of
    // it reaches the caller's pixels.
    EXPECT_TRUE(std::all_of(destination.GetBuffer().GetData(), destination.GetBuffer().GetEnd(),
                            [](std::uint8_t b) { return b == 77; }));
  }
}

TEST_F(StandardImage, OverviewIsFetchedOnceWithItsOwnProfile)
{
  Start("");
  auto image = Open(Connect(Server()));
  // Each thread writes its own slot and both are joined before the slots are read, so the test
  // itself needs no lock.
  qixImage* results[2] = {nullptr, nullptr};
  // Two threads ask at the same time. Both must get the same image from one request, so the second
  // has to wait for or share the first one's fetch.
  std::thread first([&] { results[0] = image->GetMetaImage(qixImageKeys::SlideImage); });
  std::thread second([&] { results[1] = image->GetMetaImage(qixImageKeys::SlideImage); });
  first.join();
  second.join();
  ASSERT_NE(results[0], nullptr);
  EXPECT_EQ(results[0], results[1]);
  // A later call gives the same pointer again. The slide keeps the image, and the test never
  // deletes it.
  EXPECT_EQ(image->GetMetaImage(qixImageKeys::SlideImage), results[0]);
  EXPECT_EQ(Server().Count("getmetaimage"), 1u);
  const std::vector<LoggedRequest> meta = Server().Requests("getmetaimage");
  EXPECT_EQ(meta[0].QueryValue("class"), "qixImage");
  EXPECT_EQ(meta[0].QueryValue("type"), "SlideImage");

  qixImage& overview = *results[0];
  EXPECT_EQ(overview.GetPhysicalBounds(), (qixRect{-1000000, -500000, 1000000, 500000}));
  EXPECT_EQ(Metadata(overview, qixImageKeys::Lens), "1");
  EXPECT_EQ(Metadata(overview, qixImageKeys::DefaultGamma), "2.2") << "the slide's gamma";
  const qixColorProfilePtr profile = overview.GetColorProfile();
  ASSERT_TRUE(profile);
  std::ifstream adobe("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as the
  // declaration of a function.
  const std::string bytes((std::istreambuf_iterator<char>(adobe)), std::istreambuf_iterator<char>());
  // The sizes must agree before memcmp, which reads bytes.size() bytes from both sides.
  ASSERT_EQ(profile->GetBytes().GetSize(), bytes.size());
  EXPECT_EQ(std::memcmp(profile->GetBytes().GetData(), bytes.data(), bytes.size()), 0);

  // Applied as Little CMS applies it (perceptual, into sRGB).
  qixRawBufferImage pixels(120, 80, qixPixelFormatRGB8);
  overview.ConvertTo(pixels, qixEmptyOptions);
  std::uint8_t expected[3];
  // The pixel is saved before ApplyColorProfile, which changes the image in place. Little CMS then
  // converts the saved copy, and the two results are compared.
  std::memcpy(expected, pixels.GetPixelAddress({5, 5}, true), 3);
  pixels.ApplyColorProfile(*profile);
  cmsHPROFILE input = cmsOpenProfileFromFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", "r");
  cmsHPROFILE output = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_8, output, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  cmsDoTransform(transform, expected, expected, 1);
  cmsDeleteTransform(transform);
  cmsCloseProfile(input);
  cmsCloseProfile(output);
  const std::uint8_t* got = pixels.GetPixelAddress({5, 5}, true);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], expected[i], 1) << i;
}

// A failure is remembered like a success: the second call answers null from memory, and a slide
// without an overview costs one request, not one for each call.
TEST_F(StandardImage, FailedAssociatedImageIsAskedForOnce)
{
  Start("notfound:getmetaimage");
  auto image = Open(Connect(Server()));
  EXPECT_EQ(image->GetMetaImage(qixImageKeys::SlideImage), nullptr);
  EXPECT_EQ(image->GetMetaImage(qixImageKeys::SlideImage), nullptr);
  EXPECT_EQ(Server().Count("getmetaimage"), 1u);
}

TEST_F(StandardImage, AnnotationsCarryTheirOwnersAskedOncePerUser)
{
  // User details are kept by user id during the loading, so four annotations lead to only two
  // lookups.
  Start("");
  auto image = Open(Connect(Server()));
  const qixAnnotationStateList states = image->LoadAnnotations();
  ASSERT_EQ(states.size(), 4u) << "the object without a view state is skipped";
  EXPECT_EQ(states[0]->GetIdentifier(), "101");
  EXPECT_EQ(states[0]->GetOwner(), "u-bob");
  EXPECT_EQ(states[0]->GetOwnerName(), "bob");
  EXPECT_EQ(states[0]->GetAvatar(), "a-u-bob");
  EXPECT_EQ(states[0]->GetOwnerFriendlyName(), "Friendly u-bob");
  EXPECT_EQ(states[1]->GetOwner(), "u-carol");
  EXPECT_EQ(states[3]->GetIdentifier(), "105");
  // This annotation has no owner, so there is nobody to look up and the avatar stays empty.
  EXPECT_EQ(states[3]->GetAvatar(), "");
  EXPECT_EQ(Server().Count("getextendeduserinfo"), 2u) << "bob once, carol once, nobody for an empty owner";
  const std::vector<LoggedRequest> children = Server().Requests("getchildren");
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].QueryValue("parentid"), "5");
  EXPECT_EQ(children[0].QueryValue("type"), "annotation");
}

TEST_F(StandardImage, SavingAddsAndEditsObjects)
{
  Start("");
  // Signed in, because a saved annotation takes its owner from the user of the connection.
  auto core = Connect(Server(), "alice");
  auto image = Open(core);
  const qixAnnotationStateList states = image->LoadAnnotations();
  qixAnnotationState added(*states[0]);
  // The identifier decides the command: an empty one adds an object, a filled one edits that
  // object. The copy still carries bob as its owner, which the save has to replace with alice.
  added.SetIdentifier("");
  added.SetTitle("");
  EXPECT_EQ(image->SaveAnnotation(added), "n-2");
  EXPECT_EQ(added.GetOwner(), "u-alice");
  EXPECT_EQ(added.GetOwnerName(), "alice");
  EXPECT_EQ(added.GetAvatar(), "a-u-alice");
  EXPECT_EQ(added.GetOwnerFriendlyName(), "Friendly u-alice");
  const LoggedRequest add = Server().Requests("addobject").at(0);
  EXPECT_EQ(add.QueryValue("parentid"), "5");
  EXPECT_EQ(add.QueryValue("auth"), "tok");
  // With an empty title the object is named after the annotation's display name, in square
  // brackets.
  EXPECT_EQ(add.QueryValue("name"), "[AnnotateRuler]");
  EXPECT_EQ(add.QueryValue("type"), "annotation");
  EXPECT_EQ(add.QueryValue("inherit"), "0");
  // The whole body is compared, so the order of the elements, the indentation and the number
  // formats are all fixed here. The title is sent as an empty element and the id does not appear.
  EXPECT_EQ(add.body,
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
            "<qixserverequest>\n\t<content>\n\t\t<qixviewstate>\n\t\t\t<title/>\n"
            "\t\t\t<details/>\n\t\t\t<coordformat>nanometers</coordformat>\n\t\t\t<lens>40.000000</lens>\n"
            "\t\t\t<x>0</x>\n\t\t\t<y>0</y>\n\t\t\t<z>0</z>\n\t\t\t<showtitle>0</showtitle>\n"
            "\t\t\t<showhistogram>0</showhistogram>\n\t\t\t<showlineprofile>0</showlineprofile>\n"
            "\t\t\t<annotation type=\"linearmeasure\" displayname=\"AnnotateRuler\" color=\"#000000\">\n"
            "\t\t\t\t<x1>0</x1>\n\t\t\t\t<y1>0</y1>\n\t\t\t\t<x2>250</x2>\n\t\t\t\t<y2>0</y2>\n"
            "\t\t\t</annotation>\n\t\t</qixviewstate>\n\t</content>\n</qixserverequest>\n\n");

  qixAnnotationState edited(*states[0]);
  EXPECT_EQ(image->SaveAnnotation(edited), "101");
  const LoggedRequest edit = Server().Requests("editobject").at(0);
  EXPECT_EQ(edit.QueryValue("objectid"), "101");
  // An edit names the object itself and no parent.
  EXPECT_EQ(edit.QueryValue("parentid"), "<absent>");
  EXPECT_EQ(edit.QueryValue("name"), "First");
  // The expected body is the one just checked with only its title exchanged; 8 is the length of
  // "<title/>".
  std::string editBody = add.body;
  editBody.replace(editBody.find("<title/>"), 8, "<title>First</title>");
  EXPECT_EQ(edit.body, editBody) << "the same body with its title and without an id";
  EXPECT_EQ(Server().Count("getextendeduserinfo"), 3u) << "alice once, besides bob and carol";
}

TEST_F(StandardImage, FailedSavesMarkTheStateLocalAndDeleteNothing)
{
  // serverGone picks between the two ways to fail: the server answers with an error, or it no
  // longer answers at all.
  struct Case {
    const char* scenario;
    bool serverGone;
  };
  for (const Case& c : {Case{"qixerror:addobject", false}, Case{"", true}}) {
    SCOPED_TRACE(c.scenario);
    Start(c.scenario);
    auto image = Open(Connect(Server(), "alice"));
    // A copy, so that the changes below are made to a state of the test's own.
    qixAnnotationState state(*image->LoadAnnotations()[0]);
    state.SetIdentifier("");
    if (c.serverGone) {
      // The first save has to succeed, so that the failing one that follows is an edit of an
      // object the server already has.
      ASSERT_EQ(image->SaveAnnotation(state), "n-2");
      state.SetIdentifier("n-2");
      Server().Stop();
    }
    const Caught caught = CatchQix([&] { image->SaveAnnotation(state); });
    // Both causes come out as the same code.
    EXPECT_EQ(caught.code, 1036);
    EXPECT_FALSE(caught.message.empty());
    // The loaded owner is overwritten with the marks of a local state, and the avatar is cleared
    // with it.
    EXPECT_EQ(state.GetOwner(), "__LOCAL__");
    EXPECT_EQ(state.GetOwnerName(), "[Local]");
    EXPECT_EQ(state.GetOwnerFriendlyName(), "[Local]");
    EXPECT_EQ(state.GetAvatar(), "");
    // Requests are counted only while the double is still running.
    if (!c.serverGone) {
      EXPECT_EQ(Server().Count("deleteobject"), 0u);
    }
  }
}

TEST_F(StandardImage, FailedUserLookupAfterASaveKeepsTheServersObject)
{
  // Two scenario items joined by a comma: user lookups fail, and the annotations come from a file
  // holding a single object.
  Start("notfound:getextendeduserinfo,annotations=" +
        File("a.xml", "<objects><object><id>9</id><content><qixviewstate><title>T</title>"
                      "<coordformat>pixels</coordformat><annotation type=\"linearmeasure\"><x2>1</x2></annotation>"
                      "</qixviewstate></content></object></objects>"));
  auto image = Open(Connect(Server(), "alice"));
  qixAnnotationState state(*image->LoadAnnotations()[0]);
  state.SetIdentifier("");
  // The object is already stored when the lookup fails, so the save still returns its new id.
  // Treating this as a failed save would mark as local an annotation that the server has.
  EXPECT_EQ(image->SaveAnnotation(state), "n-2");
  // Owner and owner name are known from the sign-in. Avatar and friendly name would have come from
  // the failed lookup and stay empty.
  EXPECT_EQ(state.GetOwner(), "u-alice");
  EXPECT_EQ(state.GetOwnerName(), "alice");
  EXPECT_EQ(state.GetAvatar(), "");
  EXPECT_EQ(state.GetOwnerFriendlyName(), "");
}

TEST_F(StandardImage, DeletionsGoOnAfterHttpFailuresAndReportTheLast)
{
  // The double refuses the deletion of d1 and d3, with d2 succeeding between them, so going on
  // after a failure and failing at the end are both seen.
  Start("fail-delete=d1/d3");
  auto image = Open(Connect(Server()));
  qixAnnotationStateList list;
  for (const char* id : {"d1", "d2", "d3"}) {
    // Each entry is an object of its own; a shared one would end up with the last identifier in
    // all three places.
    auto state = std::make_shared<qixAnnotationState>(*image->LoadAnnotations()[0]);
    state->SetIdentifier(id);
    list.push_back(state);
  }
  // This copy has the identifier d1 too, so it is the local flag alone that keeps it from being
  // sent.
  auto local = std::make_shared<qixAnnotationState>(*list[0]);
  local->SetLocalIdentifier(true);
  list.push_back(local);
  const Caught caught = CatchQix([&] { image->DeleteAnnotations(list); });
  // d1 and d3 both failed, and the one exception thrown after the loop speaks of d3.
  EXPECT_EQ(caught.code, 14337);
  EXPECT_NE(caught.message.find("d3"), qixString::npos) << caught.message;
  // The list is emptied even though two of the deletions failed, so callers can't learn from it
  // what is left on the server.
  EXPECT_TRUE(list.empty());
  const std::vector<LoggedRequest> deletes = Server().Requests("deleteobject");
  ASSERT_EQ(deletes.size(), 3u) << "the locally made state is not sent";
  EXPECT_EQ(deletes[2].QueryValue("objectid"), "d3");
  EXPECT_EQ(deletes[2].QueryValue("parentid"), "5");
}

TEST_F(StandardImage, CustomMetadataIsOrderedAndSplitOnce)
{
  Start("");
  auto image = Open(Connect(Server()));
  const qixString text = Metadata(*image, qixServeImageKeys::Custom);
  // The second read must give the same text without another request, which the count below
  // confirms.
  EXPECT_EQ(Metadata(*image, qixServeImageKeys::Custom), text);
  EXPECT_EQ(Server().Requests("getchildren").size(), 2u) << "annotations, then the metadata once";
  EXPECT_EQ(Server().Requests("getchildren").back().QueryValue("type"), "metadata");
  qixXmlDocument document;
  // The value is itself an XML text. The document has to outlive the node pointers taken from it
  // below.
  ASSERT_TRUE(document.Parse(text, false)) << text;
  const qixXmlNode* root = FindXmlElement(&document, "custommetadata");
  const qixXmlNode* first = FindXmlElement(root, "entry");
  ASSERT_NE(first, nullptr) << text;
  EXPECT_EQ(GetXmlAttribute(first, "metaid").GetString(false), "2");
  EXPECT_EQ(GetXmlAttribute(first, "name").GetString(false), "Case");
  // Built from pointer and length, so the result does not depend on a terminating zero.
  EXPECT_EQ(qixString(first->value(), first->value_size()), "C-17");
  const qixXmlNode* second = FindXmlNextSibling(first, "entry");
  ASSERT_NE(second, nullptr);
  // A multilist entry is split into one value element for each choice, while the first entry holds
  // its text directly. "H&E" shows that the ampersand was escaped in the text and comes back
  // whole.
  EXPECT_EQ(GetXmlAttribute(second, "type").GetString(false), "multilist");
  const qixXmlNode* value = FindXmlElement(second, "value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(qixString(value->value(), value->value_size()), "H&E");
  const qixXmlNode* other = FindXmlNextSibling(value, "value");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(qixString(other->value(), other->value_size()), "PAS");
  // The search for a further sibling finds nothing, which fixes the number of values at two and,
  // in the next check, the number of entries at two.
  EXPECT_EQ(FindXmlNextSibling(other, "value"), nullptr);
  EXPECT_EQ(FindXmlNextSibling(second, "entry"), nullptr) << "hidden and negative ids are left out";
}

TEST_F(StandardImage, MetadataQueriesOfFocusPointsSubImagesAndSizes)
{
  Start("");
  auto image = Open(Connect(Server()));
  const auto point = [&](int number, int axis) {
    // A copy of the shared key, so that attributes set for one query don't remain for the next.
    qixMetadataKey key = qixImageKeys::FocusPoint;
    key.SetAttribute("PointNo", qixVariant(number));
    key.SetAttribute("Axis", qixVariant(axis));
    return image->GetMetadata(key);
  };
  // Points and axes both count from 0, so this is the third coordinate of the second point. Axis
  // 3, point -1 and point 2 lie just outside and give null, not an error.
  EXPECT_EQ(point(1, 2).GetInt(), 6);
  EXPECT_EQ(point(0, 0).GetInt(), 1);
  EXPECT_TRUE(point(0, 3).IsNull());
  EXPECT_TRUE(point(-1, 0).IsNull());
  EXPECT_TRUE(point(2, 0).IsNull());
  // The SubImage attribute turns a query for the slide's name into one for a part's name; with one
  // part present, index 1 is null.
  const auto sub = [&](int index) {
    qixMetadataKey key = qixImageKeys::Name;
    key.SetAttribute("SubImage", qixVariant(index));
    return image->GetMetadata(key);
  };
  EXPECT_EQ(sub(0).GetString(false), "first part");
  EXPECT_TRUE(sub(1).IsNull());
  EXPECT_EQ(image->GetMetadata(qixImageKeys::DataSize).GetInt64(), 123456);
  EXPECT_EQ(image->GetDataSize(), 123456u);
}

TEST_F(StandardImage, InitialPositionFromTheUrl)
{
  struct Case {
    const char* query;
    const char* expected;  // null: no value
  };
  // A physical position becomes pixels, 1000 giving 4, so one pixel is 250 units wide. A lens
  // becomes a scale, 4 for lens 10, as the slide's own lens of 40 divided by 10. Lens 0 gives no
  // value, as there is nothing to divide by. An absolute angle wins over a relative one, and
  // pixely is passed on as y with its digits unchanged.
  const Case cases[] = {
      {"&physicalx=1000", "x=4.000000"},
      {"&lens=10", "scale=4.000000"},
      {"&angle=30&relativeangle=5&pixely=7&mirror=1&elevation=2", "angle=30&y=7&mirror=1&elevation=2"},
      {"", nullptr},
      {"&lens=0", nullptr},
  };
  Start("");
  auto core = Connect(Server());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // One core serves all the cases, with a new slide for each, because the position belongs to
    // the address a slide was opened with.
    auto image = Open(core, kObjectUrl + c.query);
    const qixVariant position = image->GetMetadata(qixImageKeys::InitialPosition);
    if (c.expected)
      EXPECT_EQ(position.GetString(false), c.expected);
    else
      EXPECT_TRUE(position.IsNull());
  }
}

TEST_F(StandardImage, ImageServersOutsideTheCoresOriginNeedTrust)
{
  // The image server is started first, because its address goes into the scenario of the core
  // server. The reference stays in use after the later Starts, when Server() already means another
  // double.
  ServeDouble& imageServer = Start("");
  // The same double under another host name: only the name differs from the core's, which is
  // enough to make it a foreign server.
  const std::string elsewhere = imageServer.Url("/imageserver/", "localhost");
  Start("imageserver=" + imageServer.Url("/imageserver/"));
  {
    // Slide and core live in this block only and are gone before the next core server starts.
    auto image = Open(Connect(Server(), "alice"));
    EXPECT_EQ(imageServer.Count("getimageinfo"), 1u) << "another port of the same host is used";
    EXPECT_NE(imageServer.Requests("getimageinfo")[0].Header("cookie").find("qixSession="), std::string::npos);
  }

  Start("imageserver=" + elsewhere);
  // The double has already served the first part of the test, so the refusal is checked against
  // this number and not against zero.
  const size_t before = imageServer.Requests().size();
  auto core = Connect(Server(), "alice");
  const Caught refused = CatchQix([&] { OpenServeImage(core, qixUrl(Server().Url(kObjectUrl)), true); });
  EXPECT_EQ(refused.code, 14336) << refused.description;
  // The message names the host, which tells the user which server was refused.
  EXPECT_NE(refused.message.find("localhost"), qixString::npos);
  EXPECT_EQ(imageServer.Requests().size(), before) << "nothing, and no cookie, went to the untrusted server";

  // Host names are compared without regard to case. The list takes effect on the existing core, so
  // the next opening succeeds without a new connection.
  core->SetTrustedImageServers({"LOCALHOST"});
  auto image = Open(core);
  // One request from the first part and one from this opening; the refused one added none.
  EXPECT_EQ(imageServer.Count("getimageinfo"), 2u);
}

TEST_F(StandardImage, TrustNeverTurnsHttpsIntoHttpAndTlsFailuresEndTheOpening)
{
  // A trusted https image server for an http core: allowed, and its
  // certificate (self-signed here) is checked as any other.
  ServeDouble& secure = Start("", true);
  Start("imageserver=" + secure.Url("/imageserver/"));
  auto core = Connect(Server());
  EXPECT_EQ(CatchQix([&] { Open(core); }).code, 14336) << "another scheme is not the core's origin";
  // With the host on the list the origin check passes, and the code changes from 14336 to 14341:
  // the opening now gets as far as the TLS connection and ends there.
  core->SetTrustedImageServers({"127.0.0.1"});
  EXPECT_EQ(CatchQix([&] { OpenServeImage(core, qixUrl(Server().Url(kObjectUrl)), true); }).code, 14341);

  // An https core never sends its session to a plain http image server.
  ServeDouble& plain = Start("");
  Start("imageserver=" + plain.Url("/imageserver/", "localhost"), true);
  // Built here because Connect uses TestSettings() without arguments, and this core speaks https.
  auto secureCore = std::make_shared<qixServeCoreConnection>(
      &m_listener, qixUrl(Server().Url("/slides/connect/view")), TestSettings(true));
  // The host is on the list, so the refusal below can only come from the step from https down to
  // http.
  secureCore->SetTrustedImageServers({"localhost"});
  const Caught dropped = CatchQix([&] { OpenServeImage(secureCore, qixUrl(Server().Url(kObjectUrl)), true); });
  EXPECT_EQ(dropped.code, 14336) << dropped.description;
  // Not even a request without a cookie may arrive, so the check has to come before the connection
  // is used.
  EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(StandardImage, StalledImageServerEndsTheOpening)
{
  Start("stall:getimageinfo");
  // Built directly, since Connect offers no way to pass other settings.
  auto core = std::make_shared<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                       TestSettings(false, 1500));
  const Caught caught = CatchQix([&] { OpenServeImage(core, qixUrl(Server().Url(kObjectUrl)), true); });
  // A server that stops answering ends with the same code as a reply that is cut short, so callers
  // meet one kind of failure for both.
  EXPECT_EQ(caught.code, 14341);
}

}  // namespace
}  // namespace servetest
