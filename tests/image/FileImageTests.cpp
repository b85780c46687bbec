/*
 * Exercises images that are backed by a file: the metadata taken from the file name, the lifetime
 * of the file object, the choice of a save format and the annotation files kept beside local
 * slides. Three doubles replace decoders and disks, so the name and lifetime tests need no real
 * file. The side-car tests attach a file through OpenSlide, save states built by MakeRulerState
 * and compare the identifiers that come back. Tests that write to disk do so in a temporary folder
 * of their own.
 */
#include "ImageTestSupport.h"
#include "annotations/qixAnnotationState.h"
#include "annotations/qixRulerAnnotation.h"
#include "files/qixCacheableFile.h"
#include "image/qixFileImage.h"
#include "image/qixImageWriters.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using imagetest::Thrown;

namespace {

// Has no pixels, as ConvertTo does nothing. It serves for names, sizes and annotations, not for
// drawing.
class TiffLikeImage final : public qixFileImage {
 public:
  qixString GetFormatName() const override { return "Tagged Image File Format"; }
  std::int32_t GetNoChannels() const override { return 3; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "TiffLikeImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override
  {
    return {qixPixelFormatRange::Single(qixPixelFormatDefault)};
  }
  qixPixelFormat GetPixelFormat() const override { return qixPixelFormatDefault; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override {}
  void Open()
  {
    // Sets the size and the open flag without reading the file, so paths such as /d/a.tif need not
    // exist.
    m_pixelWidth = 100;
    m_pixelHeight = 100;
    m_initialised = true;
  }
  using qixFileImage::SetDataSize;
};

// Reports its own destruction and does not derive from qixLocalFile, so it also plays the remote
// file. The counter is borrowed and written in the destructor, so the file must be released while
// the counter is still in scope.
class CountingFile final : public qixFile {
 public:
  explicit CountingFile(const qixString& name, int* destroyed) : m_name(name), m_destroyed(destroyed) {}
  ~CountingFile() override { ++*m_destroyed; }
  // Throws on any attempt to open, so a test that passes with this file did not depend on its
  // contents.
  std::unique_ptr<qixFileAccessorBase> Open(int) override { throw qixException(3, m_name); }
  qixFilename GetFilename() const override { return m_name; }

 private:
  qixFilename m_name;
  int* m_destroyed;
};

// Records which save entry SaveAs chose.
class RecordingImage final : public qixImage {
 public:
  RecordingImage() { m_initialised = true; }
  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "RecordingImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return {}; }
  qixPixelFormat GetPixelFormat() const override { return qixPixelFormatDefault; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override {}
  void SavePng(const qixString&, const qixImageOptions&) override { chosen = "png"; }
  void SaveBmp(const qixString&, const qixImageOptions&) override { chosen = "bmp"; }
  void SaveJpeg(const qixString&, const qixImageOptions&) override { chosen = "jpeg"; }
  void SaveTiff(const qixString&, const qixImageOptions&) override { chosen = "tiff"; }
  qixString chosen;
};

}  // namespace

TEST(FileImage, FileNamesReachTheMetadata)
{
  struct Case {
    const char* path;
    const char* title;
    const char* base;
  };
  // The title loses both parts of ".ome.tiff", while the base file name keeps them. A name without
  // a dot serves as its own title.
  const Case cases[] = {
      {"/d/s/case.qixi", "case", "case.qixi"},
      {"/d/s/README", "README", "README"},
      {"/d/s/x.ome.tiff", "x", "x.ome.tiff"},
  };
  for (const Case& c : cases) {
    TiffLikeImage image;
    image.SetFile(std::make_unique<qixLocalFile>(qixFilename(c.path)));
    EXPECT_EQ(image.GetMetadata(qixImageKeys::Title).GetString(), c.title) << c.path;
    EXPECT_EQ(image.GetMetadata(qixImageKeys::BaseFilename).GetString(), c.base) << c.path;
    EXPECT_EQ(image.GetFilename(), c.path);
  }

  int destroyed = 0;
  TiffLikeImage image;
  image.SetFile(std::make_unique<CountingFile>("/d/first.tif", &destroyed));
  // The image owns its file, so setting another one destroys the first at once.
  image.SetFile(std::make_unique<CountingFile>("/d/second.tif", &destroyed));
  EXPECT_EQ(destroyed, 1);
  image.SetFile(nullptr);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(image.GetFilename(), "");
  // Taking the file away empties the file name but leaves the title from the last file in the
  // metadata.
  EXPECT_EQ(image.GetMetadata(qixImageKeys::Title).GetString(), "second");
}

TEST(FileImage, FormatDescriptionDataSizeAndClose)
{
  TiffLikeImage image;
  EXPECT_EQ(image.GetFormatDescription().GetString(), "Tagged Image File Format");
  int destroyed = 0;
  image.SetFile(std::make_unique<CountingFile>("/d/SLIDE.TIFF", &destroyed));
  image.SetDataSize(4096);
  image.Open();
  // The extension is added in lower case, so SLIDE.TIFF gives "(tiff)". Without a file the format
  // name stands alone, as checked above.
  EXPECT_EQ(image.GetFormatDescription().GetString(), "Tagged Image File Format (tiff)");
  EXPECT_EQ(image.GetMetadata(qixImageKeys::Format).GetString(), "Tagged Image File Format (tiff)");
  EXPECT_EQ(image.GetDataSize(), 4096u);
  EXPECT_FALSE(image.HasLocalFile());
  // Close releases the file as well as clearing the open flag. The counter was declared after the
  // image and goes out of scope first, so the file must be gone by then.
  image.Close();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(image.IsInitialised());
  EXPECT_EQ(image.GetFile(), nullptr);
}

TEST(FileImage, OnlyLocalFilesAreLocal)
{
  TiffLikeImage image;
  image.SetFile(std::make_unique<qixLocalFile>(qixFilename("/d/a.tif")));
  EXPECT_TRUE(image.HasLocalFile());
  // A cacheable wrapper around a local file still counts as local.
  image.SetFile(std::make_unique<qixCacheableFile>(std::make_unique<qixLocalFile>(qixFilename("/d/a.tif"))));
  EXPECT_TRUE(image.HasLocalFile());
  int destroyed = 0;
  image.SetFile(std::make_unique<CountingFile>("/d/a.tif", &destroyed));
  EXPECT_FALSE(image.HasLocalFile());
  // Besides checking the case without a file, this destroys the CountingFile while its counter
  // still exists, because the image outlives the counter.
  image.SetFile(nullptr);
  EXPECT_FALSE(image.HasLocalFile());
}

TEST(ImageSave, RefusalsComeBeforeAnyFileIsMade)
{
  const auto folder = qixtest::TempDir("image_save");
  using Save = void (qixImage::*)(const qixString&, const qixImageOptions&);
  // The save entry is a member pointer, so one loop can drive the four of them. The writer field
  // is an index into KnownImageWriters(), so these numbers must follow the order of that table.
  struct Case {
    const char* name;
    Save save;
    std::size_t writer;
  };
  const Case cases[] = {
      {"SavePng", &qixImage::SavePng, 0},
      {"SaveBmp", &qixImage::SaveBmp, 1},
      {"SaveJpeg", &qixImage::SaveJpeg, 2},
      {"SaveTiff", &qixImage::SaveTiff, 3},
  };
  for (const Case& c : cases) {
    // The extension fits none of the formats, so the format has to come from the save entry that
    // is called.
    const std::filesystem::path path = folder / (std::string(c.name) + ".out");
    // Default-constructed and therefore not open. The refusal carries the class and method name
    // and must come before the path is created.
    qixRawBufferImage closed;
    EXPECT_EQ(Thrown([&] { (closed.*c.save)(path.string(), qixEmptyOptions); }),
              (std::pair<int, std::string>{1029, std::string("qixRawBufferImage::") + c.name}));
    EXPECT_FALSE(std::filesystem::exists(path));

    qixRawBufferImage region(8, 4, qixPixelFormatDefault);
    region.Cls(qixColor(10, 20, 30, 8));
    // A null create means that this format has no writer. Saving is then refused with 1028 and
    // leaves no file behind; with a writer the file must have content.
    if (KnownImageWriters()[c.writer].create == nullptr) {
      EXPECT_EQ(Thrown([&] { (region.*c.save)(path.string(), qixEmptyOptions); }).first, 1028) << c.name;
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      (region.*c.save)(path.string(), qixEmptyOptions);
      EXPECT_GT(std::filesystem::file_size(path), 0u) << c.name;
    }
  }
}

TEST(ImageSave, SaveAsChoosesTheFormatByExtension)
{
  struct Case {
    const char* path;
    const char* chosen;
  };
  // Upper and lower case count the same, and both dib and bmp lead to SaveBmp.
  const Case cases[] = {
      {"/out/a.PNG", "png"}, {"/out/b.dib", "bmp"}, {"/out/c.bmp", "bmp"},     {"/out/d.jpeg", "jpeg"},
      {"/out/e.JPG", "jpeg"}, {"/out/f.TIF", "tiff"}, {"/out/g.tiff", "tiff"},
  };
  for (const Case& c : cases) {
    RecordingImage image;
    image.SaveAs(c.path);
    EXPECT_EQ(image.chosen, c.chosen) << c.path;
  }
  RecordingImage image;
  // The error for an unknown extension carries the whole path as its text. A path with no
  // extension gets the same code.
  EXPECT_EQ(Thrown([&] { image.SaveAs("/out/h.gif"); }), (std::pair<int, std::string>{1028, "/out/h.gif"}));
  EXPECT_EQ(Thrown([&] { image.SaveAs("/out/noextension"); }).first, 1028);
  // Neither refusal reached a save entry.
  EXPECT_EQ(image.chosen, "");
}

namespace {

// A file image of 100 x 100 pixels over 10000 x 10000 nm at 20x.
std::unique_ptr<TiffLikeImage> OpenSlide(std::unique_ptr<qixFile> file)
{
  // 10000 nm over 100 pixels is 100 nm a pixel, the scale that MakeRulerState uses too. Changing
  // one without the other would upset the transform checks on reloaded states.
  auto image = std::make_unique<TiffLikeImage>();
  image->SetFile(std::move(file));
  image->SetPhysicalBounds({0, 0, 10000, 10000});
  image->SetMetadata(qixImageKeys::Lens, 20.0);
  image->Open();
  return image;
}

qixAnnotationState MakeRulerState(float length, const qixString& identifier = qixString())
{
  // The origin is the middle of the 10000 nm slide, and the scale and the 20 match what OpenSlide
  // sets. A ruler of length 10 therefore spans 10 x 100 = 1000 nm.
  const qixAnnotationTransform transform{5000, 5000, 100.0f, 100.0f, 20.0f};
  auto ruler = std::make_unique<qixRulerAnnotation>(transform, 1);
  ruler->SetEnds({0.0f, 0.0f}, {length, 0.0f});
  qixAnnotationState state(transform, {0.0f, 0.0f}, 1.0f, std::move(ruler));
  // An empty identifier makes the save hand out a new number, while a stored one makes it replace
  // that state.
  state.SetIdentifier(identifier);
  return state;
}

// Keeps the order of the list, so comparing the result checks the order of the states as well as
// their names.
std::vector<qixString> Identifiers(const qixAnnotationStateList& states)
{
  std::vector<qixString> ids;
  for (const auto& state : states)
    ids.push_back(state->GetIdentifier());
  return ids;
}

}  // namespace

TEST(FileImage, SidecarFileBesideTheImageWithNumberedStates)
{
  const auto folder = qixtest::TempDir("file_image_sidecar");
  const qixFilename slide((folder / "slide.qixi").string());
  auto image = OpenSlide(std::make_unique<qixLocalFile>(slide));

  // Loading without a side-car file gives an empty list and must not create the file.
  EXPECT_TRUE(image->LoadAnnotations().empty());
  EXPECT_FALSE(std::filesystem::exists((folder / "slide.qixi.qixa")));
  qixAnnotationState first = MakeRulerState(10.0f);
  EXPECT_EQ(image->SaveAnnotation(first), "1");
  qixAnnotationState second = MakeRulerState(20.0f);
  EXPECT_EQ(image->SaveAnnotation(second), "2");
  EXPECT_TRUE(std::filesystem::exists((folder / "slide.qixi.qixa")));
  // A state that names a stored one replaces it in its place.
  qixAnnotationState replacement = MakeRulerState(30.0f, "1");
  EXPECT_EQ(image->SaveAnnotation(replacement), "1");

  // A second image of the same file reads what the first wrote, in the
  // image's own default view.
  auto reopened = OpenSlide(std::make_unique<qixLocalFile>(slide));
  const auto states = reopened->LoadAnnotations();
  // State 1 still comes before state 2 although it was saved last, so the replacement did not move
  // to the end.
  EXPECT_EQ(Identifiers(states), (std::vector<qixString>{"1", "2"}));
  const auto* ruler = dynamic_cast<const qixRulerAnnotation*>(states[0]->GetAnnotation());
  ASSERT_NE(ruler, nullptr);
  // 30 is the length of the replacement; the first version had 10.
  EXPECT_NEAR(ruler->GetSecondEnd().x, 30.0f, 1e-3f);
  EXPECT_EQ(states[0]->GetTransform().originX, 5000);
  EXPECT_FLOAT_EQ(states[0]->GetTransform().nmPerPixelX, 100.0f);

  image->DeleteAnnotation("2");
  EXPECT_EQ(Identifiers(image->LoadAnnotations()), std::vector<qixString>{"1"});
  // Holds state 1, the last one left. DeleteAnnotations empties the list it is given, and once no
  // state remains the side-car file goes too.
  qixAnnotationStateList last = image->LoadAnnotations();
  image->DeleteAnnotations(last);
  EXPECT_TRUE(last.empty());
  EXPECT_FALSE(std::filesystem::exists((folder / "slide.qixi.qixa")));
}

TEST(FileImage, FallbackSidecarIsReadButNeverWritten)
{
  const auto folder = qixtest::TempDir("file_image_tarva");
  {
    // The inner scope ends the writer's life before its side-car file is renamed.
    auto writer = OpenSlide(std::make_unique<qixLocalFile>(qixFilename((folder / "old.qixi").string())));
    qixAnnotationState state = MakeRulerState(12.0f);
    writer->SaveAnnotation(state);
  }
  // Gives real side-car content the fallback name of another slide, so slide.qixi starts with a
  // .tarva file and no .qixa file.
  std::filesystem::rename(folder / "old.qixi.qixa", folder / "slide.qixi.tarva");
  const std::string tarva = [&] {
    std::ifstream in(folder / "slide.qixi.tarva", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  // The wrapped file also shows that the side-car path is found through a cacheable file.
  auto image = OpenSlide(std::make_unique<qixCacheableFile>(
      std::make_unique<qixLocalFile>(qixFilename((folder / "slide.qixi").string()))));
  EXPECT_EQ(Identifiers(image->LoadAnnotations()), std::vector<qixString>{"1"});
  qixAnnotationState added = MakeRulerState(40.0f);
  // Numbering goes on after the state read from the fallback, so the new one is 2 and not a second
  // 1. The save goes to a new .qixa file.
  EXPECT_EQ(image->SaveAnnotation(added), "2");
  EXPECT_TRUE(std::filesystem::exists(folder / "slide.qixi.qixa"));
  std::ifstream in(folder / "slide.qixi.tarva", std::ios::binary);
  // Compares the bytes with those read before the save, so any rewrite that altered the fallback
  // would show.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), tarva);
}

TEST(FileImage, RemoteSlidesKeepNoSidecarFiles)
{
  const auto folder = qixtest::TempDir("file_image_remote");
  // Even a remote file whose name looks like a local absolute path gets no
  // side-car file there.
  const qixString name = (folder / "remote.svs").string();
  // Declared before the image, so it still exists when the image destroys its file at the end of
  // the test.
  int destroyed = 0;
  auto image = OpenSlide(std::make_unique<CountingFile>(name, &destroyed));
  // Loading just finds nothing, whereas saving and deleting are refused with 1036, so the caller
  // learns that the change was not kept.
  EXPECT_TRUE(image->LoadAnnotations().empty());
  qixAnnotationState state = MakeRulerState(10.0f);
  EXPECT_EQ(Thrown([&] { image->SaveAnnotation(state); }).first, 1036);
  EXPECT_EQ(Thrown([&] { image->DeleteAnnotation("1"); }).first, 1036);
  EXPECT_FALSE(std::filesystem::exists(folder / "remote.svs.qixa"));
}
