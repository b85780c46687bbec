// Image sets (INI files listing one image per channel), their file sets,
// and the plain file set.
#include "ImageTestSupport.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixImageSetImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using imagetest::Sample;
using imagetest::Thrown;

namespace {

qixFilename Name(const std::filesystem::path& path)
{
  return qixFilename(qixString(path.string()));
}

// Binary mode writes the given line ends byte for byte, so a text can use \r\n or \n as it needs.
// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the next call reads it, and an existing file is replaced.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

// A grey picture (equal red, green and blue) saved as PNG.
void WriteGreyPng(const std::filesystem::path& path, unsigned level, qixSize size = {6, 4})
{
  qixRawBufferImage image(size, qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelRGB});
  image.Cls(qixColor(static_cast<int>(level), static_cast<int>(level), static_cast<int>(level), 8));
  image.SavePng(path.string(), qixEmptyOptions);
}

// Returns the path of the set file, with its members beside it. The three levels differ so that a
// swapped or repeated channel shows up in the samples, and the blank before fitc.png has to be
// trimmed for that member to be found.
std::filesystem::path ThreeChannelSet(const char* folder)
{
  const auto dir = qixtest::TempDir(folder);
  WriteGreyPng(dir / "dapi.png", 200);
  WriteGreyPng(dir / "fitc.png", 100);
  WriteGreyPng(dir / "tritc.png", 50);
  // The keys may sit in any section, and keys beyond the count are not read.
  WriteText(dir / "set.qixis",
            "[Set]\r\nNoImages=3\r\n[Channels]\r\nImage0=dapi.png\r\nImage1= fitc.png\r\n[More]\r\n"
            "Image2=tritc.png\r\nImage3=missing.png\r\n");
  return dir / "set.qixis";
}

}  // namespace

TEST(ImageSet, ThreeGreyPicturesRenderInTheirChannelColours)
{
  const auto path = ThreeChannelSet("set-three");
  std::unique_ptr<qixFileImage> image = OpenImage(path.string());
  // The lines below dereference the image, so a null result has to end the test here.
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetClassName(), "qixQixisImage");
  EXPECT_EQ(image->GetFormatDescription().GetString(), "Ostrel Digital Pathology Image Set (qixis)");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::NoSubImages).GetInt(), 3);
  const std::vector<qixImage*> channels = image->GetSubImages();
  ASSERT_EQ(channels.size(), 3u);
  // The expected size is the sum over the channels alone; the bytes of the set file itself are not
  // part of it.
  std::uint64_t total = 0;
  for (qixImage* channel : channels)
    total += channel->GetDataSize();
  EXPECT_EQ(image->GetDataSize(), total);
  EXPECT_EQ(image->GetMetadata(qixImageKeys::UncompressedFileSize).GetInt64(), static_cast<std::int64_t>(total));

  // Each channel gets one pure colour, so every output sample comes from a single picture: red 200
  // from dapi.png, green 100 from fitc.png and blue 50 from tritc.png.
  qixImageOptions options;
  options["subimagepseudocolor0"] = "#FF0000";
  options["subimagepseudocolor1"] = "#00FF00";
  options["subimagepseudocolor2"] = "#0000FF";
  qixRawBufferImage out({6, 4}, qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelRGB});
  image->ScaleFromROIToROI(out, image->GetBounds(), out.GetBounds(), options);
  EXPECT_EQ(Sample(out, 2, 1, 0), 200u);
  EXPECT_EQ(Sample(out, 2, 1, 1), 100u);
  EXPECT_EQ(Sample(out, 2, 1, 2), 50u);

  // One channel alone, passed straight through.
  qixImageOptions second;
  // A weight of 0 switches a channel off. The buffer still holds the first render, so the red
  // sample of 0 also shows that the old 200 was replaced and not added to.
  second["subimage0"] = 0;
  second["subimage2"] = 0;
  second["subimagepseudocolor1"] = "#00FF00";
  image->ScaleFromROIToROI(out, image->GetBounds(), out.GetBounds(), second);
  EXPECT_EQ(Sample(out, 5, 3, 0), 0u);
  EXPECT_EQ(Sample(out, 5, 3, 1), 100u);
}

// Every text in the table has to be refused with code 1037 when the set is opened, whether the
// count, the kind of member or its location is at fault.
TEST(ImageSet, RefusesSetsThatListNothingThemselvesOrPathsOutsideTheirFolder)
{
  const auto dir = qixtest::TempDir("set-refusals");
  std::filesystem::create_directories(dir / "inner");
  WriteGreyPng(dir / "outside.png", 10);
  WriteGreyPng(dir / "inner" / "ok.png", 10);
  // This set is complete in itself, so a set that lists it is refused for the nesting and not for
  // a broken member.
  WriteText(dir / "inner" / "other.tarvis", "NoImages=1\nImage0=ok.png\n");
  // Links whose names stay in the folder but whose targets leave it.
  std::filesystem::create_symlink(dir / "outside.png", dir / "inner" / "link.png");
  // With this link, "root" followed by the absolute path of outside.png leads to that existing
  // picture, although the text has no ".." and does not start with a slash.
  std::filesystem::create_symlink("/", dir / "inner" / "root");
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"set-no-images", "NoImages=0\nImage0=ok.png\n"},
      {"set-negative", "NoImages=-2\n"},
      {"set-missing-count", "Image0=ok.png\n"},
      {"set-lists-itself", "NoImages=1\nImage0=self.qixis\n"},
      {"set-lists-itself-in-capitals", "NoImages=1\nImage0=SELF.QIXIS\n"},
      {"set-lists-another-set", "NoImages=2\nImage0=ok.png\nImage1=other.tarvis\n"},
      {"set-climbs-out", "NoImages=1\nImage0=../outside.png\n"},
      {"set-climbs-out-backslash", "NoImages=1\nImage0=sub\\..\\..\\outside.png\n"},
      {"set-absolute", "NoImages=1\nImage0=/etc/passwd\n"},
      {"set-drive", "NoImages=1\nImage0=C:outside.png\n"},
      {"set-url", "NoImages=1\nImage0=file:///etc/passwd\n"},
      {"set-missing-member", "NoImages=2\nImage0=ok.png\n"},
      {"set-link-out", "NoImages=2\nImage0=ok.png\nImage1=link.png\n"},
      {"set-link-to-root", "NoImages=2\nImage0=ok.png\nImage1=root" + (dir / "outside.png").string() + "\n"},
  };
  // The same file is rewritten for each case, because the cases that list the set itself depend on
  // the name self.qixis. A set that opens without an exception yields code -1 and so fails the
  // check under its case name.
  for (const Case& c : cases) {
    WriteText(dir / "inner" / "self.qixis", c.text);
    const auto [code, message] = Thrown([&] { OpenImage(Name(dir / "inner" / "self.qixis")); });
    EXPECT_EQ(code, 1037) << c.name << ": " << message;
  }
  // A member in a folder below the set's is inside it.
  WriteGreyPng(dir / "inner" / "deeper.png", 10);
  std::filesystem::create_directories(dir / "inner" / "sub");
  WriteGreyPng(dir / "inner" / "sub" / "low.png", 10);
  // The accepted counterpart: without it, a loader that refused every set would pass the table
  // above.
  WriteText(dir / "inner" / "self.qixis", "NoImages=2\nImage0=ok.png\nImage1=sub/low.png\n");
  EXPECT_EQ(OpenImage(Name(dir / "inner" / "self.qixis"))->GetSubImages().size(), 2u);
}

TEST(ImageSet, TheMultiplexedFormatReadsTheSameLayout)
{
  const auto path = ThreeChannelSet("set-tarvis");
  // The copy stays in the same folder because the member names are relative to the set file.
  const auto tarvis = path.parent_path() / "plex.tarvis";
  std::filesystem::copy_file(path, tarvis);
  std::unique_ptr<qixFileImage> image =
      CreateTarvisImage(std::make_unique<qixLocalFile>(qixFilename(tarvis.string())), qixEmptyOptions);
  EXPECT_EQ(image->GetClassName(), "qixTarvisImage");
  EXPECT_EQ(image->GetFormatName(), "TarvoPlex Image Set");
  EXPECT_EQ(image->GetSubImages().size(), 3u);
  // Closing drops the channels but leaves the object alive, so it can still be asked for its
  // state.
  image->Close();
  EXPECT_TRUE(image->GetSubImages().empty());
  EXPECT_FALSE(image->IsInitialised());
}

TEST(ImageSet, FileSetListsTheSetThenItsMembers)
{
  const auto path = ThreeChannelSet("set-files");
  const auto dir = path.parent_path();
  const std::unique_ptr<qixImageFileSet> files = GetImageFileSet(qixFilename(path.string()));
  // The comparison depends on order: the set file first, then its members by index. missing.png
  // lies beyond the count and must not appear.
  const std::vector<qixFilename> expected{Name(path), Name(dir / "dapi.png"), Name(dir / "fitc.png"),
                                          Name(dir / "tritc.png")};
  EXPECT_EQ(files->GetFiles(), expected);
  EXPECT_EQ(files->GetExtension(), "qixis");
  EXPECT_EQ(files->GetName(), "set.qixis");

  // Names the set would refuse are not listed (nothing outside the folder
  // can be moved with the set).
  WriteText(dir / "odd.qixis", "NoImages=4\nImage0=../x.png\nImage1=odd.qixis\nImage2=dapi.png\nImage3=dapi.png\n");
  // Unlike opening the image, listing files does not throw on refused names: the name that climbs
  // out and the set's own name are skipped. dapi.png is listed under two indexes and is kept
  // twice.
  const qixQixisFileSet odd(Name(dir / "odd.qixis"));
  EXPECT_EQ(odd.GetFurtherNames(),
            (std::vector<qixFilename>{Name(dir / "dapi.png"), Name(dir / "dapi.png")}));
  // A set file that does not exist is reported by the constructor itself, with code 3.
  EXPECT_EQ(Thrown([&] { qixQixisFileSet(Name(dir / "absent.qixis")); }).first, 3);
}

TEST(ImageFileSet, ListsExistingMainFileAndNamesFreeTargets)
{
  const auto dir = qixtest::TempDir("file-set");
  WriteText(dir / "a.jpg", "x");
  qixImageFileSet set(Name(dir / "a.jpg"));
  // This name differs from the main file only in case and is dropped as the same file. b.txt is
  // kept both times, although it was never written: added names are checked neither for existence
  // nor against each other.
  set.AddFile(Name(dir / "A.JPG"));
  set.AddFile(Name(dir / "b.txt"));
  set.AddFile(Name(dir / "b.txt"));
  EXPECT_EQ(set.GetFiles(), (std::vector<qixFilename>{Name(dir / "a.jpg"), Name(dir / "b.txt"),
                                                     Name(dir / "b.txt")}));
  // The main file, in contrast, is listed only if it exists.
  const qixImageFileSet missing(Name(dir / "gone.jpg"));
  EXPECT_TRUE(missing.GetFiles().empty());

  // A free name comes back unchanged, while a taken one gets a number before the extension.
  EXPECT_EQ(set.MakeTargetName(Name(dir / "new.jpg")), Name(dir / "new.jpg"));
  EXPECT_EQ(set.MakeTargetName(Name(dir / "a.jpg")), Name(dir / "a (2).jpg"));
  EXPECT_TRUE(set.MoveTo(Name(dir / "moved.jpg"), 1, 0));
  EXPECT_EQ(set.GetMainFile(), Name(dir / "moved.jpg"));
  // The folder "nowhere" does not exist. The failed move returns false instead of throwing, and
  // the set keeps the main file name from the last successful move.
  EXPECT_FALSE(set.MoveTo(Name(dir / "nowhere" / "x.jpg"), 1, 0));
  EXPECT_EQ(set.GetMainFile(), Name(dir / "moved.jpg"));
}
