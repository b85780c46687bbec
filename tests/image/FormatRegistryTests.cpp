#include "ImageTestSupport.h"
#include "tests/common/TestData.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using imagetest::Thrown;

namespace {

// A reader of any format: records what it was given. A file whose name
// contains "broken" makes it fail after taking the file.
class TestFileImage final : public qixFileImage {
 public:
  // The marks are searched in the full filename, folders included, so a temporary folder whose
  // name held "broken" or "empty" would make unrelated opens fail. A null file skips the checks,
  // which is how the list and name readers in TestFormats get an image without a file.
  TestFileImage(std::unique_ptr<qixFile> file, const qixString& format, const qixImageOptions& options)
      : format(format), options(options)
  {
    // The file has to be handed over before the checks: they read its name through GetFile(), and
    // a throw after this point shows what becomes of a file that the reader has already taken.
    SetFile(std::move(file));
    if (GetFile() != nullptr && GetFile()->GetFilename().find("broken") != qixString::npos)
      throw qixImageException(1037, "broken");
    // This class stands for failures the registry does not rewrite: "foreign.tif" comes out with
    // code 2048 and the bare text "foreign", without file or format in front.
    if (GetFile() != nullptr && GetFile()->GetFilename().find("foreign") != qixString::npos)
      throw qixViewException(2048, "foreign");
    if (GetFile() != nullptr && GetFile()->GetFilename().find("unreadable") != qixString::npos)
      throw qixException(4, "Reading tile 3 failed");
    // Imitates a reader that finds no header in a zero-length file. The registry replaces this
    // text with "is empty" for empty.svs, but keeps it for empty.mrxs.
    if (GetFile() != nullptr && GetFile()->GetFilename().find("empty") != qixString::npos)
      throw qixException(4, "Reading header failed with error 0");
    m_pixelWidth = 1;
    m_pixelHeight = 1;
    m_initialised = true;
  }

  qixString GetFormatName() const override { return format; }
  std::int32_t GetNoChannels() const override { return 3; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "TestFileImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override
  {
    return {qixPixelFormatRange::Single(qixPixelFormatDefault)};
  }
  qixPixelFormat GetPixelFormat() const override { return qixPixelFormatDefault; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override {}

  qixString format;
  qixImageOptions options;
  // Set by the readers in TestFormats after construction. An image made from a single file leaves
  // openedByName and listEntries empty, so a filled one tells which way the registry took.
  qixString openedByName;
  std::vector<bool> listEntries;
};

// A file that reads nothing and counts its destructions.
class CountingFile final : public qixFile {
 public:
  explicit CountingFile(const qixString& name) : m_name(name) {}
  ~CountingFile() override { ++destroyed; }
  // Refuses to give any data, so a test that opens an image on this file succeeds through the name
  // alone.
  std::unique_ptr<qixFileAccessorBase> Open(int) override { throw qixException(3, m_name); }
  qixFilename GetFilename() const override { return m_name; }
  std::int64_t GetSize() override { return size; }

  // Shared by the whole process, so a test sets it to 0 before the open it measures. Files
  // destroyed by other tests are otherwise still in the count.
  static inline int destroyed = 0;
  std::int64_t size = 0;

 private:
  qixFilename m_name;
};

// Every known format with a test reader; DICOM also opens lists and names,
// VMS has a file set of its own.
std::vector<qixImageFormat> TestFormats()
{
  std::vector<qixImageFormat> formats;
  for (const qixImageFormatEntry& entry : KnownImageFormats()) {
    const qixString description = entry.description;
    qixImageFormat::FromFileList fromList;
    qixImageFormat::FromName fromName;
    qixImageFormat::FileSet fileSet;
    if (description == "DICOM Image") {
      fromList = [description](qixImageFileList files, const qixImageOptions& options) {
        auto image = std::make_unique<TestFileImage>(nullptr, description, options);
        // Records a null entry as false instead of dropping it, so the order and number of the
        // list's lines stay visible in the result.
        for (const auto& file : files)
          image->listEntries.push_back(file != nullptr);
        return image;
      };
      fromName = [description](const qixFilename& name, const qixImageOptions& options) {
        auto image = std::make_unique<TestFileImage>(nullptr, description, options);
        image->openedByName = name;
        return image;
      };
    }
    if (description == "Virtual Microscope Specimen") {
      // Adds map.jpg from the same folder by name, without touching the disk: "/data/slide.vms"
      // gives "/data/map.jpg".
      fileSet = [](const qixFilename& name, bool) {
        auto set = std::make_unique<qixImageFileSet>(name);
        set->AddFile(name.GetSibling("map.jpg"));
        return set;
      };
    }
    // The reader captures the description by value, so an image reports which row made it even
    // after the loop has moved on. For rows without a list, name or file set function the last
    // three arguments are left as default-constructed.
    formats.emplace_back(
        description, entry.extensions, entry.flags,
        [description](std::unique_ptr<qixFile> file, const qixImageOptions& options) {
          return std::make_unique<TestFileImage>(std::move(file), description, options);
        },
        fromList, fromName, fileSet);
  }
  return formats;
}

std::vector<qixString> Descriptions(const std::vector<qixImageFormatListing>& list)
{
  std::vector<qixString> names;
  for (const auto& entry : list)
    names.push_back(entry.description);
  return names;
}

// The image must not be null, which is why callers assert that first. An image of another class
// makes the reference cast throw std::bad_cast, and the test fails instead of reading wrong
// fields.
TestFileImage& AsTest(const std::unique_ptr<qixFileImage>& image)
{
  return dynamic_cast<TestFileImage&>(*image);
}

// Binary mode keeps the "\r\n" of link files as written. The temporary stream is closed at the end
// of its statement, so the content is on disk before the path is returned.
qixString WriteFile(const std::filesystem::path& folder, const char* name, const std::string& text = "data")
{
  std::ofstream(folder / name, std::ios::binary) << text;
  return (folder / name).string();
}

}  // namespace

TEST(FormatRegistry, KnownFormatsInLookupOrder)
{
  const auto& known = KnownImageFormats();
  std::vector<qixString> descriptions;
  for (const auto& entry : known)
    descriptions.push_back(entry.description);
  EXPECT_EQ(descriptions,
            (std::vector<qixString>{"Windows Bitmap", "Zeiss", "DICOM Image", "Ostrel Digital Pathology Image Set",
                                    "TarvoPlex Image Set", "JPEG 2000 Image", "JPEG Image", "JPEG XR Image",
                                    "Mirax Image", "Ostrel Digital Pathology Image", "Ostrel Generic Raw", "OME-TIFF",
                                    "Portable Network Graphics", "Leica SCN Image", "ScanScope Virtual Slide",
                                    "Virtual Microscope Specimen", "Uncompressed Virtual Microscope Specimen",
                                    "Olympus VSI", "Tagged Image File Format"}));

  // Built from the test readers, which cover the full table; the process registry may lack rows
  // whose reader is not built.
  const qixImageFormatRegistry registry(TestFormats());
  struct Row {
    const char* extension;
    std::int32_t flags;
    std::vector<qixString> extensions;
  };
  const Row rows[] = {
      {"dib", 0x00, {"bmp", "dib"}},
      {"dcm", 0x31, {"dcm"}},
      {"tarvis", 0x11, {"tarvis"}},
      {"hdp", 0x00, {"hdp", "jxr", "wdp"}},
      {"mrxs", 0x43, {"mrxs"}},
      {"qixi", 0x21, {"qixi"}},
      {"ome.tf8", 0x13, {"ome.btf", "ome.tf2", "ome.tf8", "ome.tif", "ome.tiff"}},
      {"svs", 0x03, {"svs"}},
      {"vmu", 0x41, {"vmu"}},
      {"tiff", 0x00, {"tif", "tiff"}},
  };
  for (const Row& row : rows) {
    // Required flags of -1 are needed here because the dcm, tarvis and ome.tf8 rows carry 0x10,
    // the bit of disabled formats, and an ordinary lookup would not find them.
    const qixImageFormat* format = registry.FindImageFormat(row.extension, -1, 0, qixString(), false);
    ASSERT_NE(format, nullptr) << row.extension;
    EXPECT_EQ(format->GetFlags(), row.flags) << row.extension;
    EXPECT_EQ(format->GetExtensions(), row.extensions) << row.extension;
  }

  // The process registry holds exactly the rows whose reader is built.
  std::size_t built = 0;
  for (const auto& entry : known)
    built += entry.fromFile != nullptr ? 1 : 0;
  EXPECT_EQ(qixImageFormatRegistry::Instance().GetFormats().size(), built);
}

TEST(FormatRegistry, ListsFollowFlagsAndEnabling)
{
  qixImageFormatRegistry registry(TestFormats());
  // The first argument is the flags a format must have, the second those it must not have. qixi
  // (0x21) and vmu (0x41) pass; mrxs (0x43) fails on 0x02, and dcm (0x31) fails because it is
  // disabled.
  EXPECT_EQ(Descriptions(registry.ListImageFormats(0x01, 0x02)),
            (std::vector<qixString>{"Ostrel Digital Pathology Image Set", "Ostrel Digital Pathology Image",
                                    "Virtual Microscope Specimen", "Uncompressed Virtual Microscope Specimen"}));
  EXPECT_EQ(Descriptions(registry.ListImageFormats(0x02, 0x08)),
            (std::vector<qixString>{"Zeiss", "Mirax Image", "Leica SCN Image", "ScanScope Virtual Slide",
                                    "Olympus VSI"}));
  EXPECT_EQ(Descriptions(registry.ListImageFormats(0, 0x01)),
            (std::vector<qixString>{"Windows Bitmap", "JPEG 2000 Image", "JPEG Image", "JPEG XR Image",
                                    "Ostrel Generic Raw", "Portable Network Graphics", "Tagged Image File Format"}));
  // 19 known formats less the three disabled ones (DICOM Image, TarvoPlex Image Set and OME-TIFF)
  // leave 16, the sum of the 4, 5 and 7 names in the lists above.
  EXPECT_EQ(registry.ListImageFormats(0, 0x08).size(), 16u);
  const auto jxr = registry.ListImageFormats(0, 0x01)[3];
  EXPECT_EQ(jxr.extensions, (std::vector<qixString>{"hdp", "jxr", "wdp"}));

  EXPECT_EQ(registry.FindImageFormatByExtension("DCM", true), nullptr);
  // Enabling goes by extension and ignores case. DICOM then heads the list because results keep
  // the order of the known formats, not the order of enabling. An extension that no format has is
  // thrown as 1028.
  registry.EnableImageFormat("Dcm");
  EXPECT_EQ(Descriptions(registry.ListImageFormats(0x01, 0x02)).front(), "DICOM Image");
  EXPECT_NE(registry.FindImageFormatByExtension("dcm", true), nullptr);
  EXPECT_EQ(Thrown([&] { registry.EnableImageFormat("xyz"); }), (std::pair<int, std::string>{1028, "xyz"}));
}

TEST(FormatRegistry, LookupsByExtension)
{
  const qixImageFormatRegistry registry(TestFormats());
  EXPECT_EQ(registry.FindImageFormatByExtension("QIXI", false)->GetDescription(), "Ostrel Digital Pathology Image");
  EXPECT_EQ(registry.FindImageFormatByExtension("TIF", false)->GetDescription(), "Tagged Image File Format");
  // OME-TIFF is disabled, and its compound extension is not "tif".
  EXPECT_EQ(registry.FindImageFormatByExtension("ome.tif", true), nullptr);
  // The third argument replaces the extension as the text of the exception, so a caller can report
  // the full file name.
  EXPECT_EQ(Thrown([&] { registry.FindImageFormatByExtension("ome.tif", false, "x.ome.tif"); }),
            (std::pair<int, std::string>{1028, "x.ome.tif"}));
  EXPECT_EQ(Thrown([&] { registry.FindImageFormatByExtension("gif", false); }),
            (std::pair<int, std::string>{1028, "gif"}));
  // Required flags of -1 look past the disabled bit.
  EXPECT_EQ(registry.FindImageFormat("ome.tif", -1, 0, qixString(), false)->GetDescription(), "OME-TIFF");
  // svs has flags 0x03: it meets the required 0x01 but also has the excluded 0x02. The last
  // argument makes this a quiet null instead of an exception.
  EXPECT_EQ(registry.FindImageFormat("svs", 0x01, 0x02, qixString(), true), nullptr);
}

TEST(FormatRegistry, OpensPathsByExtension)
{
  const auto folder = qixtest::TempDir("format_registry_paths");
  const qixImageFormatRegistry registry(TestFormats());
  qixImageOptions options;
  options["zindex"] = 2;

  // The upper-case extension still finds the format, and the description shows it in lower case as
  // "(qixi)", while the base filename keeps the spelling on disk.
  const qixString slide = WriteFile(folder, "slide.QIXI");
  const auto image = registry.OpenImage(slide, 0, options);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(AsTest(image).format, "Ostrel Digital Pathology Image");
  EXPECT_EQ(AsTest(image).options.Get("zindex").GetInt(), 2);
  EXPECT_TRUE(image->HasLocalFile());
  EXPECT_EQ(image->GetFilename(), slide);
  EXPECT_EQ(image->GetFormatDescription().GetString(), "Ostrel Digital Pathology Image (qixi)");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::Title).GetString(), "slide");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::BaseFilename).GetString(), "slide.QIXI");

  const qixString ome = WriteFile(folder, "x.ome.tif");
  // The registry does not fall back from the disabled "ome.tif" to the plain "tif" format. The
  // refusal carries the full path, not just the extension.
  EXPECT_EQ(Thrown([&] { registry.OpenImage(ome, 0, qixEmptyOptions); }), (std::pair<int, std::string>{1028, ome}));
  EXPECT_EQ(registry.OpenImage(ome, OpenImageQuiet, qixEmptyOptions), nullptr);

  const qixString missing = (folder / "absent.svs").string();
  EXPECT_EQ(Thrown([&] { registry.OpenImage(missing, 0, qixEmptyOptions); }),
            (std::pair<int, std::string>{3, "'" + missing + "' does not exist"}));
  EXPECT_EQ(registry.OpenImage(missing, OpenImageQuiet, qixEmptyOptions), nullptr);
  // The format is looked up before the file: an absent .svs gives 3 for the missing file, an
  // absent .gif gives 1028 because no format knows it.
  EXPECT_EQ(Thrown([&] { registry.OpenImage((folder / "absent.gif").string(), 0, qixEmptyOptions); }).first, 1028);
  EXPECT_EQ(registry.OpenImage((folder / "absent.gif").string(), OpenImageQuiet, qixEmptyOptions), nullptr);
}

// A path of a known format that holds no readable file is refused before
// any reader looks at it, saying what is wrong with it (code 3 as the file
// layer's open); an empty file is its reader's to refuse (its code kept, the
// message saying the file is empty; the reader's own message for a format
// that spans several files, whose named file may be empty) or to open.
// Names no format knows stay "not supported", and a missing name still goes
// to a format that opens by name. Test readers refuse files named "empty".
TEST(FormatRegistry, UnopenableFilesSayWhatIsWrong)
{
  const auto folder = qixtest::TempDir("format_registry_unopenable");
  // Opens the folder to other users, since the locked row runs as one of them and has to reach the
  // file before its own permissions can refuse it.
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  qixImageFormatRegistry registry(TestFormats());
  registry.EnableImageFormat("dcm");
  WriteFile(folder, "empty.svs", "");
  WriteFile(folder, "empty.gif", "");
  WriteFile(folder, "empty.mrxs", "");
  std::filesystem::create_directory(folder / "folder.svs");
  WriteFile(folder, "locked.svs");
  // The permissions go after the content is written, because a file of mode 000 could not be
  // opened for writing by an ordinary user.
  std::filesystem::permissions(folder / "locked.svs", std::filesystem::perms::none);
  struct Case {
    const char* name;
    int code;
    const char* text;  // after the quoted path; empty: the message is the name
  };
  const Case cases[] = {
      {"empty.svs", 4, " is empty"},
      {"empty.mrxs", 4, " (Mirax Image): Reading header failed with error 0"},
      {"folder.svs", 3, " is a folder, not a file"},
      {"absent.svs", 3, " does not exist"},
      {"locked.svs", 3, " cannot be read: Permission denied"},
      {"empty.gif", 1028, ""},
      {"absent.gif", 1028, ""},
  };
  for (const Case& c : cases) {
    const qixString path = (folder / c.name).string();
    const std::string quoted = "'" + path + "'" + c.text;
    // With an empty text the expected message is the bare path, as for empty.gif; otherwise it is
    // the quoted path and the text, as in "'<folder>/folder.svs' is a folder, not a file".
    const std::pair<int, std::string> expected{c.code, *c.text ? quoted : std::string(path)};
    // Folds a quiet and a loud open into one number, since RunAsNobody hands back an int: 3 means
    // the quiet open gave an image, 2 that the loud one failed differently, 1 that both went as
    // expected.
    const auto outcome = [&] {
      if (registry.OpenImage(path, OpenImageQuiet, qixEmptyOptions) != nullptr)
        return 3;
      return Thrown([&] { registry.OpenImage(path, 0, qixEmptyOptions); }) == expected ? 1 : 2;
    };
    if (std::string(c.name) != "locked.svs") {
      EXPECT_EQ(Thrown([&] { registry.OpenImage(path, 0, qixEmptyOptions); }), expected) << c.name;
      EXPECT_EQ(outcome(), 1) << c.name << " opened quietly";
      continue;
    }
    // The superuser reads a file of mode 000: this row runs as another user.
    const int locked = qixtest::RunAsNobody(outcome);
    // A negative result is not an outcome of the lambda, and the row is then left unchecked.
    if (locked >= 0) {
      EXPECT_EQ(locked, 1) << "2: a different failure, 3: opened";
    }
  }
  // A missing DICOM name still opens by name; an empty file that its
  // reader takes opens.
  EXPECT_NE(registry.OpenImage((folder / "study.dcm").string(), 0, qixEmptyOptions), nullptr);
  // The name has no "empty" in it, so the test reader accepts the file although its size is 0. The
  // registry therefore must not refuse it on size alone.
  EXPECT_NE(registry.OpenImage(WriteFile(folder, "index.mrxs", ""), 0, qixEmptyOptions), nullptr);
}

TEST(FormatRegistry, NamesAndListsOfFormatsThatSupportThem)
{
  const auto folder = qixtest::TempDir("format_registry_lists");
  qixImageFormatRegistry registry(TestFormats());
  registry.EnableImageFormat("dcm");

  const qixString remote = (folder / "study.dcm").string();
  const auto byName = registry.OpenImage(remote, 0, qixEmptyOptions);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(AsTest(byName).openedByName, remote);

  const qixString first = WriteFile(folder, "a.dcm");
  // The first line names the extension and the following lines are the paths. The missing gone.dcm
  // reaches the reader as a null file, hence {true, false}, and does not stop the list from
  // opening.
  const auto list = registry.OpenImage("dcm\r\n" + first + "\r\n" + (folder / "gone.dcm").string(), 0,
                                       qixEmptyOptions);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(AsTest(list).listEntries, (std::vector<bool>{true, false}));

  // The file exists, so the refusal comes from the JPEG row having no list reader, not from a
  // missing path.
  const qixString jpeg = WriteFile(folder, "b.jpg");
  EXPECT_EQ(Thrown([&] { registry.OpenImage("jpg\r\n" + jpeg, 0, qixEmptyOptions); }),
            (std::pair<int, std::string>{1028, "cannot instantiate jpg file from list"}));
  EXPECT_EQ(registry.OpenImage("jpg\r\n" + jpeg, OpenImageQuiet, qixEmptyOptions), nullptr);
}

TEST(FormatRegistry, FilesHandedToOpenAreDestroyedOnFailure)
{
  const qixImageFormatRegistry registry(TestFormats());
  struct Case {
    const char* name;
    int flags;
    // Thrown gives -1 as its code when nothing was thrown, so one comparison covers both the loud
    // and the quiet rows.
    int code;  // -1: quiet null
  };
  const Case cases[] = {
      {"broken.svs", 0, 1037},
      {"broken.svs", OpenImageQuiet, -1},
      {"picture.gif", 0, 1028},
      {"picture.gif", OpenImageQuiet, -1},
  };
  for (const Case& c : cases) {
    CountingFile::destroyed = 0;
    std::unique_ptr<qixFileImage> image;
    const auto thrown = Thrown([&] {
      image = registry.OpenCacheableImageFile(std::make_unique<CountingFile>(c.name), c.flags, qixEmptyOptions);
    });
    EXPECT_EQ(thrown.first, c.code) << c.name;
    EXPECT_EQ(image, nullptr);
    // Exactly one destruction: 0 would be a leak and 2 a double delete. With broken.svs the reader
    // has already taken the file; picture.gif finds no format, so no reader gets it.
    EXPECT_EQ(CountingFile::destroyed, 1) << c.name;
  }
  // A successful open hands the file to the image, which destroys it once.
  CountingFile::destroyed = 0;
  auto image = registry.OpenCacheableImageFile(std::make_unique<CountingFile>("a.png"), 0, qixEmptyOptions);
  EXPECT_EQ(CountingFile::destroyed, 0);
  EXPECT_FALSE(image->HasLocalFile());
  // Close() gives up the file at once, and the later reset of the image must not destroy it a
  // second time. That is why the count is read again afterwards.
  image->Close();
  EXPECT_EQ(CountingFile::destroyed, 1);
  image.reset();
  EXPECT_EQ(CountingFile::destroyed, 1);
}

// A reader's failure passes on naming the file and the format, with the
// reader's class, code and message; quiet opens still give null, and
// exceptions of other classes pass unchanged.
TEST(FormatRegistry, ReaderFailuresNameTheFileAndTheFormat)
{
  const auto folder = qixtest::TempDir("format_registry_failures");
  const qixImageFormatRegistry registry(TestFormats());
  const qixString slide = WriteFile(folder, "broken.svs");
  try {
    registry.OpenImage(slide, 0, qixEmptyOptions);
    ADD_FAILURE() << "opened";
  } catch (const qixImageException& e) {
    EXPECT_EQ(e.GetErrorCode(), 1037);
    EXPECT_EQ(e.GetMessage(), "'" + slide + "' (ScanScope Virtual Slide): broken");
  }
  EXPECT_EQ(registry.OpenImage(slide, OpenImageQuiet, qixEmptyOptions), nullptr);

  const auto thrown = [&](const char* name) {
    return Thrown([&] { registry.OpenCacheableImageFile(std::make_unique<CountingFile>(name), 0, qixEmptyOptions); });
  };
  EXPECT_EQ(thrown("unreadable.qixi"),
            (std::pair<int, std::string>{4, "'unreadable.qixi' (Ostrel Digital Pathology Image): Reading tile 3 failed"}));
  try {
    registry.OpenCacheableImageFile(std::make_unique<CountingFile>("unreadable.png"), 0, qixEmptyOptions);
  } catch (const qixImageException&) {
    ADD_FAILURE() << "the class changed";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetMessage(), "'unreadable.png' (Portable Network Graphics): Reading tile 3 failed");
  }
  EXPECT_EQ(thrown("foreign.tif"), (std::pair<int, std::string>{2048, "foreign"}));
  // The registry's own refusals keep their texts.
  EXPECT_EQ(thrown("picture.gif"), (std::pair<int, std::string>{1028, "picture.gif"}));
}

namespace {

// Installs a process-wide opener for its lifetime and removes it on destruction, so later tests do
// not inherit it. The opener captures nothing, so the links it receives go into a static member,
// cleared on construction to keep tests apart.
struct RemoteOpenerFixture {
  static inline std::vector<qixSlideLink> links;

  RemoteOpenerFixture()
  {
    links.clear();
    SetRemoteFileOpener([](const qixSlideLink& link) -> std::unique_ptr<qixFile> {
      links.push_back(link);
      auto file = std::make_unique<CountingFile>(link.displayName.empty() ? link.url : link.displayName);
      file->size = link.fileSize;
      return file;
    });
  }
  ~RemoteOpenerFixture() { SetRemoteFileOpener(nullptr); }
};

}  // namespace

TEST(FormatRegistry, LinkFilesOpenTheSlideOverTheWeb)
{
  const auto folder = qixtest::TempDir("format_registry_links");
  const qixImageFormatRegistry registry(TestFormats());
  RemoteOpenerFixture remote;
  qixImageOptions options;
  options["zindex"] = 3;

  const qixString link = WriteFile(folder, "case.QIXH",
                                   "[slide]\r\nURL=https://server/slides/1.svs\r\nFilename=slide.svs\r\nFileSize=1234\r\n");
  const auto image = registry.OpenImage(link, OpenImageQuiet, options);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(RemoteOpenerFixture::links.size(), 1u);
  EXPECT_EQ(RemoteOpenerFixture::links[0].url, "https://server/slides/1.svs");
  EXPECT_EQ(RemoteOpenerFixture::links[0].fileSize, 1234);
  // The format follows the slide's display name, slide.svs, and not the link file's own extension.
  EXPECT_EQ(AsTest(image).format, "ScanScope Virtual Slide");
  EXPECT_EQ(image->GetFilename(), "slide.svs");
  // The caller's options stay with the link; the slide is not a local file
  // and so keeps no side-car files.
  EXPECT_TRUE(AsTest(image).options.empty());
  EXPECT_FALSE(image->HasLocalFile());

  struct Case {
    const char* name;
    const char* text;
    int code;
    const char* message;
  };
  // These texts have no [slide] line, yet their keys are read: the refusals depend on the URL and
  // file name they give. In the last row the folders are stripped from the display name, which
  // leaves other.QIXH.
  const Case refused[] = {
      {"nourl.qixh", "Filename=a.svs\r\n", 1037, "URL is required"},
      {"emptyurl.qixh", "URL=\r\nFilename=a.svs\r\n", 1037, "URL is required"},
      {"local.qixh", "URL=/home/user/slide.svs\r\n", 1037, "URL must be http or https: /home/user/slide.svs"},
      {"fileurl.qixh", "URL=file:///etc/passwd\r\nFilename=a.svs\r\n", 1037,
       "URL must be http or https: file:///etc/passwd"},
      {"chain.qixh", "URL=https://server/next.qixh\r\nFilename=next.qixh\r\n", 1037,
       "a slide link file names another link file: next.qixh"},
      // The display name cannot name a local folder either.
      {"chain2.qixh", "URL=https://server/a\r\nFilename=/tmp/x/../other.QIXH\r\n", 1037,
       "a slide link file names another link file: other.QIXH"},
  };
  for (const Case& c : refused) {
    RemoteOpenerFixture::links.clear();
    const qixString path = WriteFile(folder, c.name, c.text);
    // Link failures are thrown even by a quiet open.
    EXPECT_EQ(Thrown([&] { registry.OpenImage(path, OpenImageQuiet, qixEmptyOptions); }),
              (std::pair<int, std::string>{c.code, c.message}))
        << c.name;
    // A refusal may come before or after the opener is called, so 0 and 1 both pass. Two calls
    // would mean that a link had been followed to a further one.
    EXPECT_LE(RemoteOpenerFixture::links.size(), 1u);
  }

  const qixString sizes = WriteFile(folder, "sizes.qixh", "URL=https://server/a.svs\r\nFileSize=-5\r\n");
  registry.OpenImage(sizes, 0, qixEmptyOptions);
  // A negative size becomes 0 and the missing Filename stays empty instead of being filled from
  // the URL.
  EXPECT_EQ(RemoteOpenerFixture::links.back().fileSize, 0);
  EXPECT_EQ(RemoteOpenerFixture::links.back().displayName, "");

  SetRemoteFileOpener(nullptr);
  // Without an opener the same link that opened above is refused as not supported.
  EXPECT_EQ(Thrown([&] { registry.OpenImage(link, 0, qixEmptyOptions); }).first, 1028);
}

TEST(FormatRegistry, FileSetsOfImages)
{
  const qixImageFormatRegistry registry(TestFormats());
  // None of these paths has to exist, since a file set is worked out from names. The main file
  // comes back with "x/.." resolved, and an extension that no format knows gives a set of just
  // that file, not an exception.
  const auto plain = registry.GetImageFileSet("/data/x/../slide.svs");
  EXPECT_EQ(plain->GetMainFile(), "/data/slide.svs");
  EXPECT_TRUE(plain->GetFurtherNames().empty());
  const auto vms = registry.GetImageFileSet("/data/slide.vms");
  EXPECT_EQ(vms->GetFurtherNames(), std::vector<qixFilename>{"/data/map.jpg"});
  EXPECT_EQ(registry.GetImageFileSet("/data/a.unknown")->GetMainFile(), "/data/a.unknown");
}

TEST(FormatRegistry, OpensFromSeveralThreads)
{
  const auto folder = qixtest::TempDir("format_registry_threads");
  const qixImageFormatRegistry registry(TestFormats());
  const qixString path = WriteFile(folder, "shared.png");
  std::vector<std::thread> threads;
  // Atomic because the four threads add to it at once. They share one const registry and capture
  // the locals by reference, so the joins must come before the check and before the locals go
  // away. 4 threads times 20 opens make 80.
  std::atomic<int> opened{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i)
        opened += registry.OpenImage(path, OpenImageQuiet, qixEmptyOptions) != nullptr ? 1 : 0;
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(opened.load(), 80);
}
