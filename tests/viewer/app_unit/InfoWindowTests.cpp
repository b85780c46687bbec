// The information window: its rows for images of chosen metadata (the
// texts as composed, keys left untranslated), the row markup and custom
// metadata, the window over its real document with the English texts (no
// image, the same image, values that look like markup or translation keys,
// the copy on double click, the size), and the rows of real slides against
// OpenSlide's properties and pydicom's reading of DICOM attributes.
#include "foundation/qixClipboard.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixUnits.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataFormat.h"
#include "image/qixMetadataKeys.h"
#include "image/qixZStackImage.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/windows/qixvInfo.h"
#include "viewer/windows/qixvInfoRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace {

using Rocket::Core::Element;

// An image of chosen size, physical bounds, focal layers and metadata.
class InfoImage final : public qixZStackImageBase {
 public:
  // Sizes are in pixels, while bounds and layer positions are in nanometres: the tests read a
  // width of 25000000 as 25 mm and a layer at -2000 as -2 µm. With the default empty layer list no
  // layer is added.
  InfoImage(qixSize pixels, qixRect physical, std::vector<std::int32_t> layers = {})
  {
    for (std::int32_t z : layers) AddLayer(z);
    m_pixelWidth = pixels.width;
    m_pixelHeight = pixels.height;
    m_initialised = true;
    SetPhysicalBounds(physical);
  }
  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return dataSize; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "InfoImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return {qixPixelFormatRange::Single(qixPixelFormatDefault)}; }
  qixPixelFormat GetPixelFormat() const override { return qixPixelFormatDefault; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  // There are no pixels to hand out; the rows have to come from metadata, sizes and layers alone,
  // and a row that asked for pixels would run into this exception.
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override { throw qixException(8, "no pixels"); }
  void Set(const qixMetadataKey& key, const qixVariant& value) { SetMetadata(key, value); }
  // Values of one sub-image (the key's attribute "SubImage").
  void SetSub(const qixMetadataKey& key, int subImage, const qixVariant& value)
  {
    // The sub-image number becomes part of the map key, as the key's full name followed by "#2"
    // for sub-image 2, so one metadata key can hold a different value for each sub-image.
    subImages[key.GetFullName() + FormatString("#%d", subImage)] = value;
  }
  // A key without the "SubImage" attribute goes to the base class, where Set stored its value. A
  // key with it is looked up in subImages only: a sub-image without a value gives a null variant
  // and does not fall back to the value of the whole image.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override
  {
    const qixVariant sub = key.GetAttribute("SubImage");
    if (sub.IsNull()) return qixZStackImageBase::GetMetadata(key, options);
    const auto it = subImages.find(key.GetFullName() + FormatString("#%d", sub.GetInt()));
    return it == subImages.end() ? qixVariant() : it->second;
  }

  std::map<qixString, qixVariant> subImages;

  std::uint64_t dataSize = 0;
};

// Heading -> value of the rows; the order separately.
struct Rows {
  std::vector<qixvInfoRow> list;
  std::vector<qixException> reported;
  bool Has(const qixString& heading) const { return Index(heading) >= 0; }
  // Gives the position of the first row with this heading, or -1. Headings are compared as
  // composed, so a translation key has to be given with its brackets.
  int Index(const qixString& heading) const
  {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].heading == heading) return static_cast<int>(i);
    return -1;
  }
  // A missing row reads as "<no row>", which keeps it apart from a row whose value is empty and
  // makes a failed comparison readable.
  qixString operator[](const qixString& heading) const
  {
    const int i = Index(heading);
    return i < 0 ? qixString("<no row>") : list[i].value;
  }
};

Rows RowsOf(qixImage& image, const qixString& dicomTags = "")
{
  Rows rows;
  qixvInfoSources sources;
  sources.additionalDicomTags = dicomTags;
  // Errors are collected instead of ending the test, so a test can check both how many were
  // reported and which rows were still made. The callback refers to the local rows, which is
  // enough because it is handed over only for the MakeInfoRows call below.
  sources.report = [&](const qixException& error) { rows.reported.push_back(error); };
  rows.list = MakeInfoRows(image, sources);
  return rows;
}

// In nanometres: 25 mm wide and 75 mm high.
constexpr qixRect kSlide{0, 0, 25000000, 75000000};

TEST(InfoRows, GeometryOfA25By75SlideAt230Nanometres)
{
  InfoImage image({108696, 326087}, kSlide);
  const Rows rows = RowsOf(image);
  EXPECT_EQ(rows["[ImageInfoSourceSize]"], "25 mm \u00D7 75 mm");
  EXPECT_EQ(rows["[ImageInfoImageSize]"], "108696 [ImageInfoPixels] \u00D7 326087 [ImageInfoPixels]");
  // 25000000 nm over 108696 pixels is 229.999, shown as 230. One inch is 25400000 nm, and 25400000
  // / 230 = 110434.8, cut to 110434.
  EXPECT_EQ(rows["[ImageInfoResolution]"], "230 nm/[ImageInfoPixel] (110434 DPI)");
  // The order of the rows matters here too: the resolution stands directly below the image size.
  EXPECT_EQ(rows.Index("[ImageInfoResolution]"), rows.Index("[ImageInfoImageSize]") + 1);
  EXPECT_EQ(rows["[ImageInfoFocusingAvailable]"], "[No]");
  EXPECT_TRUE(rows.reported.empty());
}

TEST(InfoRows, NoPhysicalSizeOrAResolutionBelowOneNanometreGiveNoDpi)
{
  // A width of zero is enough to count as no physical size, although the height is 500. The size
  // in pixels does not depend on it and keeps its row.
  InfoImage flat({100, 100}, {0, 0, 0, 500});
  const Rows none = RowsOf(flat);
  EXPECT_FALSE(none.Has("[ImageInfoSourceSize]"));
  EXPECT_FALSE(none.Has("[ImageInfoResolution]"));
  EXPECT_TRUE(none.Has("[ImageInfoImageSize]"));
  // 100 nm over 1000 pixels: no division by a zero resolution.
  InfoImage fine({1000, 1000}, {0, 0, 100, 100});
  const Rows rows = RowsOf(fine);
  // Only the DPI part is ruled out. The check leaves open whether there is a resolution row, since
  // "<no row>" contains no "DPI" either.
  EXPECT_EQ(rows["[ImageInfoResolution]"].find("DPI"), qixString::npos) << rows["[ImageInfoResolution]"];
  EXPECT_TRUE(rows.reported.empty());
}

TEST(InfoRows, FocusLayersCompressionEncryptionAndModel)
{
  // Five layers from -2000 nm to 2000 nm: the range row shows the lowest and the highest in
  // micrometres, and the range and layer count take the place of the "Focusing available" row.
  InfoImage stack({100, 100}, {0, 0, 1000, 1000}, {-2000, -1000, 0, 1000, 2000});
  stack.Set(qixImageKeys::CompressionType, "JPEG");
  stack.Set(qixImageKeys::JpegQuality, qixVariant(std::int64_t{80}));
  // A strength of 0 is a value of its own and is shown as "None"; the second image below has 256,
  // shown with its unit.
  stack.Set(qixServeImageKeys::EncryptionStrength, qixVariant(std::int64_t{0}));
  stack.Set(qixImageKeys::HardwareModelName, "Scanner One");
  // With both a model name and a model, the model follows in parentheses; the second image has the
  // model only, which then stands alone.
  stack.Set(qixImageKeys::HardwareModel, "S1");
  // Barcode 3 is set without 1 and 2. Its heading carries its own number, not its position among
  // the barcodes found, and the missing ones leave no empty row.
  stack.Set(qixImageKeys::Barcode3, "B-3");
  Rows rows = RowsOf(stack);
  EXPECT_EQ(rows["[ImageInfoFocusRange]"], "-2 \u00B5m to 2 \u00B5m");
  EXPECT_EQ(rows["[ImageInfoNoLayers]"], "5");
  EXPECT_FALSE(rows.Has("[ImageInfoFocusingAvailable]"));
  EXPECT_EQ(rows["[ImageInfoCompression]"], "JPEG ([ImageInfoQuality] 80)");
  EXPECT_EQ(rows["[ImageInfoEncryptionStrength]"], "None");
  EXPECT_EQ(rows["[ImageInfoHardwareModel]"], "Scanner One (S1)");
  EXPECT_EQ(rows["[ImageInfoBarcode|3]"], "B-3");
  EXPECT_FALSE(rows.Has("[ImageInfoBarcode|1]"));

  // One layer leaves nothing to focus through, so the image is described like one without layers.
  // It also has no compression type, which reads as "None".
  InfoImage single({100, 100}, {0, 0, 1000, 1000}, {0});
  single.Set(qixServeImageKeys::EncryptionStrength, qixVariant(std::int64_t{256}));
  single.Set(qixImageKeys::HardwareModel, "S1");
  rows = RowsOf(single);
  EXPECT_EQ(rows["[ImageInfoFocusingAvailable]"], "[No]");
  EXPECT_EQ(rows["[ImageInfoCompression]"], "None");
  EXPECT_EQ(rows["[ImageInfoEncryptionStrength]"], "256 bit");
  EXPECT_EQ(rows["[ImageInfoHardwareModel]"], "S1");
}

TEST(InfoRows, ScanTimesAndTheirTotal)
{
  InfoImage image({10, 10}, {0, 0, 100, 100});
  // Times are in seconds: 90 is shown as "1 m 30 s". The total is 90 + 30 = 120, shown as "2 m"
  // because a part of zero seconds is left out. The write time is not set, so it has no row and
  // does not prevent the total.
  image.Set(qixImageKeys::FocusTime, qixVariant(std::int64_t{90}));
  image.Set(qixImageKeys::ScanTime, qixVariant(std::int64_t{30}));
  Rows rows = RowsOf(image);
  EXPECT_EQ(rows["[ImageInfoFocusTime]"], "1 m 30 s");
  EXPECT_EQ(rows["[ImageInfoScanTime]"], "30 s");
  EXPECT_FALSE(rows.Has("[ImageInfoWriteTime]"));
  EXPECT_EQ(rows["[ImageInfoTotalTime]"], "2 m");

  // A time of zero that was set differs from one that was not: it gets a row with "0 s". A total
  // of zero, however, gets no row.
  InfoImage zero({10, 10}, {0, 0, 100, 100});
  for (const auto* key : {&qixImageKeys::FocusTime, &qixImageKeys::ScanTime, &qixImageKeys::WriteTime})
    zero.Set(*key, qixVariant(std::int64_t{0}));
  rows = RowsOf(zero);
  EXPECT_EQ(rows["[ImageInfoWriteTime]"], "0 s");
  EXPECT_FALSE(rows.Has("[ImageInfoTotalTime]"));
}

TEST(InfoRows, FluorescenceFiltersAndExposuresJoin)
{
  InfoImage image({10, 10}, {0, 0, 100, 100});
  // Sub-images are counted from 0. Number 1 has neither filter nor exposure and must leave no gap
  // or stray " & " in the joined texts.
  image.Set(qixImageKeys::NoSubImages, qixVariant(std::int64_t{3}));
  image.SetSub(qixImageKeys::FilterSetName, 0, "DAPI");
  image.SetSub(qixImageKeys::FilterSetName, 2, "Cy5");
  // Exposure times are in microseconds, so 10000 is shown as "10 ms". The ratio is added as "(2x)"
  // only for the sub-image that has one.
  image.SetSub(qixImageKeys::ExposureTime, 0, qixVariant(10000.0));
  image.SetSub(qixImageKeys::ExposureTime, 2, qixVariant(20000.0));
  image.SetSub(qixImageKeys::ExposureRatio, 2, qixVariant(2.0));
  Rows rows = RowsOf(image);
  EXPECT_EQ(rows["[ImageInfoFluoFilter]"], "DAPI & Cy5");
  EXPECT_EQ(rows["[ImageInfoExposure]"], "10 ms & 20 ms (2x)");

  // Filters without any exposure time still make the filter row, but no exposure row with empty
  // parts.
  InfoImage noExposure({10, 10}, {0, 0, 100, 100});
  noExposure.Set(qixImageKeys::NoSubImages, qixVariant(std::int64_t{2}));
  noExposure.SetSub(qixImageKeys::FilterSetName, 0, "DAPI");
  noExposure.SetSub(qixImageKeys::FilterSetName, 1, "FITC");
  rows = RowsOf(noExposure);
  EXPECT_EQ(rows["[ImageInfoFluoFilter]"], "DAPI & FITC");
  EXPECT_FALSE(rows.Has("[ImageInfoExposure]"));
}

TEST(InfoRows, AFailingMainRowIsReportedOnceAndTheDicomRowsStillFollow)
{
  InfoImage image({10, 10}, {0, 0, 100, 100});
  image.Set(qixImageKeys::Reference, "R1");
  // A byte block does not read as a number.
  image.Set(qixImageKeys::FocusScore, qixVariant(qixBuffer(4, "score")));
  // This row would come after the focus score, so the failure drops it, while the reference made
  // before it stays. The order is that of MakeInfoRows, not that of the Set calls here.
  image.Set(qixImageKeys::CondenserNA, "0.9");
  // The DICOM rows are made apart from the main rows, so an error there does not take them away.
  image.Set(qixMetadataKey(qixDicomImageKeys::kCategory, "StudyId"), "S-7");
  const Rows rows = RowsOf(image);
  ASSERT_EQ(rows.reported.size(), 1u);
  EXPECT_EQ(rows["[ImageInfoReference]"], "R1");
  EXPECT_FALSE(rows.Has("[ImageInfoCondenserNA]"));
  EXPECT_EQ(rows["[ImageInfoDicomStudyId]"], "S-7");
}

TEST(InfoRows, CustomMetadataRowsAndAMalformedText)
{
  InfoImage image({10, 10}, {0, 0, 100, 100});
  // The entities are decoded once when the XML is read, giving "[No] & <b>" as the row's value.
  // Escaping for display belongs to the markup step, MakeInfoRow.
  image.Set(qixServeImageKeys::Custom,
            "<custommetadata><entry name='Stain' type='string'>[No] &amp; &lt;b&gt;</entry>"
            "<entry name='Checked' type='bool'>yes</entry></custommetadata>");
  Rows rows = RowsOf(image);
  ASSERT_TRUE(rows.Has("Stain"));
  // The heading is a name from the metadata, not a translation key, and the flag tells the two
  // apart.
  EXPECT_TRUE(rows.list[rows.Index("Stain")].literalHeading);
  EXPECT_EQ(rows["Stain"], "[No] & <b>");
  EXPECT_EQ(rows["Checked"], "Yes");

  InfoImage broken({10, 10}, {0, 0, 100, 100});
  // Neither element is closed. Such a text gives no custom rows and no report, and the main rows
  // after it, here the condenser NA, are still made.
  broken.Set(qixServeImageKeys::Custom, "<custommetadata><entry name='a'>");
  broken.Set(qixImageKeys::CondenserNA, "0.9");
  rows = RowsOf(broken);
  EXPECT_TRUE(rows.reported.empty());
  EXPECT_EQ(rows["[ImageInfoCondenserNA]"], "0.9");
}

TEST(InfoRows, RowMarkup)
{
  // A null value means no row at all, whereas the empty text in the next check gives a full row
  // with an empty value cell.
  EXPECT_EQ(MakeInfoRow("H", qixVariant(), true), "");
  EXPECT_EQ(MakeInfoRow("A & B", qixVariant(""), true),
            "<div class='settingsEntry'><div class='infoheading'>A &amp; B</div><div class='infovalue' "
            "tooltip='[ImageInfoCopyToClipboard]'></div><div class='clear'></div></div>");
  EXPECT_NE(MakeInfoRow("H", qixVariant("<b>"), true).find(">&lt;b&gt;<"), qixString::npos);
  EXPECT_NE(MakeInfoRow("H", qixVariant(std::int64_t{42}), true).find(">42<"), qixString::npos);
}

TEST(InfoRows, CustomMetadataTable)
{
  // Wraps one entry in the root element and cuts the content of the first value cell out of the
  // markup. The result is still escaped, which is why the table below expects "&amp;" and "<br/>"
  // in the shown texts.
  const auto value = [](const char* entry) {
    const qixString rows = MakeCustomMetadataRows(qixString("<custommetadata>") + entry + "</custommetadata>");
    const std::size_t from = rows.find("tooltip='[ImageInfoCopyToClipboard]'>");
    if (from == qixString::npos) return qixString("<no row>");
    // 37 is the length of the text searched for above, so the two have to change together.
    const std::size_t start = from + 37;
    return qixString(rows.substr(start, rows.find("</div>", start) - start));
  };
  // The cases cover each entry type and its edges. 3725 seconds are 3600 + 2 * 60 + 5, "1 h 2 m 5
  // s"; a timespan that is no number counts as 0. Type names are case-sensitive: "Bool" is not
  // "bool", so its "yes" stays as written, like the text of the unlisted type "int".
  const struct {
    const char* entry;
    const char* shown;
  } kCases[] = {
      {"<entry name='n' type='multilist'><value>x</value><value>y</value><value>z</value></entry>", "x|y|z"},
      {"<entry name='n' type='multilist'></entry>", ""},
      {"<entry name='n' type='textarea'>one\ntwo &amp; three</entry>", "one<br/>two &amp; three"},
      {"<entry name='n' type='bool'>yes</entry>", "Yes"},
      {"<entry name='n' type='bool'>0</entry>", "No"},
      {"<entry name='n' type='timespan'>3725</entry>", "1 h 2 m 5 s"},
      {"<entry name='n' type='timespan'>60</entry>", "1 m"},
      {"<entry name='n' type='timespan'>soon</entry>", "0 s"},
      {"<entry name='n' type='Bool'>yes</entry>", "yes"},
      {"<entry name='n' type='int'>A &amp; B</entry>", "A &amp; B"},
  };
  for (const auto& c : kCases) EXPECT_EQ(value(c.entry), c.shown) << c.entry;
  EXPECT_NE(MakeCustomMetadataRows("<custommetadata><entry name='A &amp; B' type='string'>v</entry></custommetadata>")
                .find("<div class='infoheading'>A &amp; B</div>"),
            qixString::npos);
  // An entry without a name keeps its row, with an empty heading.
  EXPECT_NE(MakeCustomMetadataRows("<custommetadata><entry type='string'>v</entry></custommetadata>")
                .find("<div class='infoheading'></div>"),
            qixString::npos);
  // Entries count only below the expected root element; another root gives an empty text, not an
  // error.
  EXPECT_EQ(MakeCustomMetadataRows("<other><entry name='a'>v</entry></other>"), "");
  // The column key is made from the heading: the brackets go, the space becomes an underscore and
  // the number 7 is appended.
  EXPECT_EQ(qixMetadataDisplayItem(qixVariant(), qixMetadataKey("c", "k"), 7, qixMetadataFormatString, "[Metadata Lens]", 0)
                .ColumnKey,
            "Metadata_Lens7");
}

// ---------------------------------------------------------------------------
// The window

// Translates instanced text as the viewer's GUI does.
class TranslatingSystem final : public Rocket::Core::SystemInterface {
 public:
  // Only a reference is kept, so the language manager has to outlive this object.
  explicit TranslatingSystem(qixLanguageManager& languages) : m_languages(languages) {}
  float GetElapsedTime() override { return 0; }
  int TranslateString(Rocket::Core::String& translated, const Rocket::Core::String& input) override
  {
    int keys = 0;
    translated = m_languages.TranslateText(input, keys, qixString(), qixString());
    // When no key was found in a text with markup, the input is passed on untouched instead of the
    // translator's result.
    if (keys == 0 && input.find('<') != Rocket::Core::String::npos) translated = input;
    return keys;
  }

 private:
  qixLanguageManager& m_languages;
};

class InfoWindowTest : public qixvguitest::GuiContextTest {
 protected:
  // The system interface refers to the language manager, so "english" has to stay declared before
  // "system": members are built in the order of their declaration.
  InfoWindowTest() : english("english", qixFilename(qixString(QIX_TEST_SOURCE_DIR))), system(english) {}
  void SetUp() override
  {
    GuiContextTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    // Set before the context starts and the window loads, so that the texts of the document
    // already pass through the translation.
    Rocket::Core::SetSystemInterface(&system);
    StartContext(1600, 1000);
    window = std::make_unique<qixvInfo>(nullptr, settings, english);
    window->Load(context);
  }
  void TearDown() override
  {
    // The window goes first, while the context it was loaded into by SetUp still exists.
    window.reset();
    GuiContextTest::TearDown();
  }
  std::vector<Element*> Cells(const char* cls)
  {
    Rocket::Core::ElementList found;
    window->GetDocument()->GetElementsByClassName(found, cls);
    return found;
  }
  // Joins the text runs directly below the cell. Other children are skipped, so a line break
  // between two runs leaves no trace: "line one<br/>line two" reads "line oneline two".
  static qixString Text(Element* cell)
  {
    qixString text;
    for (int i = 0; i < cell->GetNumChildren(); ++i)
      if (auto* run = dynamic_cast<Rocket::Core::ElementText*>(cell->GetChild(i)))
        text += Rocket::Core::StringUtilities::ToUTF8(run->GetText());
    return text;
  }
  // Headings and values are paired by position, which holds because each row's markup has exactly
  // one of each. A heading matches by its shown text or by its inner markup.
  qixString ValueOf(const qixString& heading)
  {
    const auto headings = Cells("infoheading");
    const auto values = Cells("infovalue");
    for (std::size_t i = 0; i < headings.size() && i < values.size(); ++i)
      if (Text(headings[i]) == heading || headings[i]->GetInnerRML() == heading) return Text(values[i]);
    return "<no row>";
  }
  // Sends the event straight to the element, with no mouse position; it then bubbles up to the
  // elements around it.
  void DoubleClick(Element* element)
  {
    Rocket::Core::Dictionary parameters;
    element->DispatchEvent("dblclick", parameters, true);
  }

  qixLanguageManager english;
  TranslatingSystem system;
  std::unique_ptr<qixvInfo> window;
};

TEST_F(InfoWindowTest, NoImageThenRowsThenTheSameImageKeepsThem)
{
  Element* content = window->GetContent();
  window->Fill(nullptr);
  ASSERT_NE(window->GetDocument()->GetElementById("noimage"), nullptr);
  EXPECT_EQ(window->GetShownImage(), nullptr);
  Element* noImage = content->GetChild(0);
  window->Fill(nullptr);
  // Comparing the element's address shows that the content was not rebuilt; an equal text alone
  // would not.
  EXPECT_EQ(content->GetChild(0), noImage) << "a second call without image changes nothing";

  InfoImage image({108696, 326087}, kSlide);
  image.Set(qixImageKeys::Reference, "first");
  window->Fill(&image);
  EXPECT_EQ(window->GetDocument()->GetElementById("noimage"), nullptr);
  EXPECT_EQ(ValueOf("Reference"), "first");
  EXPECT_EQ(ValueOf("Resolution"), "230 nm/pixel (110434 DPI)");
  // The metadata changes but the image object is the same, so Fill keeps the rows it has and the
  // old value stays visible.
  image.Set(qixImageKeys::Reference, "second");
  window->Fill(&image);
  EXPECT_EQ(ValueOf("Reference"), "first");
}

TEST_F(InfoWindowTest, ValuesShowAsTypedAndADoubleClickCopiesAValueNotAHeading)
{
  InfoImage image({100, 100}, {0, 0, 1000, 1000});
  // The value holds what looks like a translation key, a key with an argument, an element and an
  // entity start. All of it has to appear literally.
  image.Set(qixImageKeys::Reference, "[No] [Key|x] <b>bold</b> A & B");
  image.Set(qixImageKeys::Creator, "   padded   ");
  image.Set(qixServeImageKeys::Custom,
            "<custommetadata><entry name='[Yes] &lt;i&gt;' type='textarea'>line one\nline two</entry></custommetadata>");
  window->Fill(&image);
  EXPECT_EQ(ValueOf("Reference"), "[No] [Key|x] <b>bold</b> A & B");
  EXPECT_EQ(ValueOf("Focusing available"), "No") << "the keys of our own values are translated";
  EXPECT_EQ(ValueOf("[Yes] <i>"), "line oneline two");
  // If the value had been parsed as markup, there would now be a "b" element in the document.
  Rocket::Core::ElementList bold;
  window->GetDocument()->GetElementsByTagName(bold, "b");
  EXPECT_TRUE(bold.empty());

  // A known text on the clipboard shows that the double click on a heading copies nothing.
  SetClipboardText("before");
  DoubleClick(Cells("infoheading").front());
  EXPECT_EQ(GetClipboardText(), "before");
  DoubleClick(Cells("infovalue").front());
  EXPECT_EQ(GetClipboardText(), "[No] [Key|x] <b>bold</b> A & B");
  for (Element* cell : Cells("infovalue"))
    if (Text(cell) == "   padded   ") {
      // The text run inside the value is hit as well as the cell.
      DoubleClick(cell->GetChild(0));
      // The cell shows the spaces around the value, but the copy is trimmed.
      EXPECT_EQ(GetClipboardText(), "padded");
    }
  for (Element* cell : Cells("infovalue"))
    if (Text(cell) == "line oneline two") {
      DoubleClick(cell);
      // The copy brings back the line feed that the cell displays as a line break.
      EXPECT_EQ(GetClipboardText(), "line one\nline two");
    }
}

TEST_F(InfoWindowTest, TheWindowFitsItsWidestValue)
{
  InfoImage image({100, 100}, {0, 0, 1000, 1000});
  // Sixty wide letters make this the widest value, well beyond what the other rows need.
  image.Set(qixImageKeys::Reference, qixString(60, 'W'));
  window->Fill(&image);
  Rocket::Core::ElementDocument* document = window->GetDocument();
  // Line widths and box sizes are only current after the layout has run.
  document->UpdateLayout();
  float widest = 0;
  for (Element* cell : Cells("infovalue"))
    for (int i = 0; i < cell->GetNumChildren(); ++i)
      if (auto* run = dynamic_cast<Rocket::Core::ElementText*>(cell->GetChild(i)))
        widest = std::max(widest, static_cast<float>(run->GetMaxLineWidth()));
  ASSERT_GT(widest, 200);
  const float width = document->GetBox().GetSize(Rocket::Core::Box::BORDER).x;
  // The width is the widest value plus 204 and 50, at most 800. A value of 300 gives 554; from 546
  // on the limit applies.
  EXPECT_NEAR(width, std::min(204.0f + widest + 50.0f, 800.0f), 2.0f);
  EXPECT_LE(document->GetBox().GetSize(Rocket::Core::Box::BORDER).y,
            qixvGui::PropertyNumber(document, "max-height") + 1.0f);
}

// ---------------------------------------------------------------------------
// Real slides

std::map<std::string, std::string> RunOracle(const std::string& script)
{
  std::map<std::string, std::string> values;
  // The script stands in single quotes for the shell, so it must not contain any itself; the
  // callers use double quotes in their Python code. Error output is dropped, and a failing script
  // shows only by missing values.
  const std::string command = "/usr/bin/python3 -c '" + script + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return values;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Each line is a key and a value split at the first tab, so further tabs stay in the value.
    // Lines without a tab are ignored, and a repeated key keeps its last value.
    const std::size_t tab = text.find('\t');
    if (tab != std::string::npos) values[text.substr(0, tab)] = text.substr(tab + 1);
  }
  ::pclose(pipe);
  return values;
}

TEST(InfoSlides, SvsSizeResolutionAndObjectiveAsOpenSlideReadsThem)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  auto oracle = RunOracle(
      "import openslide\n"
      "s=openslide.OpenSlide(\"" + testdata_path.string() + "\")\n"
      "p=s.properties\n"
      "print(\"w\\t%d\" % s.dimensions[0]); print(\"h\\t%d\" % s.dimensions[1])\n"
      "print(\"mpp\\t%s\" % p[\"openslide.mpp-x\"]); print(\"lens\\t%s\" % p[\"openslide.objective-power\"])\n");
  // The script prints four keys. Fewer mean that it did not run to its end, and there is nothing
  // to compare with.
  if (oracle.size() < 4) GTEST_SKIP() << "python3-openslide absent";
  std::unique_ptr<qixFileImage> slide = OpenImage(testdata_path.string());
  const Rows rows = RowsOf(*slide);
  EXPECT_EQ(rows["[ImageInfoImageSize]"],
            oracle["w"] + " [ImageInfoPixels] \u00D7 " + oracle["h"] + " [ImageInfoPixels]");
  // OpenSlide gives micrometres per pixel. A value of 0.499, for example, becomes 499 nm, and the
  // whole-number division 25400000 / 499 gives 50901 DPI.
  const int nm = static_cast<int>(std::lround(std::stod(oracle["mpp"]) * 1000));
  EXPECT_EQ(rows["[ImageInfoResolution]"], FormatString("%d nm/[ImageInfoPixel] (%d DPI)", nm, 25400000 / nm));
  EXPECT_EQ(rows["[ImageInfoSourceLens]"], FormatDecimal(std::stof(oracle["lens"]), true));
  EXPECT_TRUE(rows.Has("[ImageInfoFilename]"));
  EXPECT_TRUE(rows.reported.empty());
}

TEST(InfoSlides, DicomRowsAndFurtherTagsAsPydicomReadsThem)
{
  // Four of the six items are valid. The second lacks its parentheses and the fourth has "zz"
  // where hexadecimal digits belong; both have to be passed over without disturbing the others.
  const std::string tags = "(0010,0010);0010,0010;(0008,0050);(zz10,0010);(0008,103E);(0008,0060)";
  int samples = 0;
  // The DICOM row of the registry is off until the viewer turns it on.
  EnableImageFormat("dcm");
  for (const char* rel : {"dicom/gcp-wsi2dcm-cmu1-small-region/level-0-frames-0-30.dcm", "dicom/wg26-BPAEC/10_0.dcm"}) {
    SCOPED_TRACE(rel);
    const std::filesystem::path path = qixtest::TestDataDir() / rel;
    if (qixtest::TestDataDir().empty() || !std::filesystem::exists(path)) continue;
    // Keyword, then the value; in the setting's order for the tags.
    auto oracle = RunOracle(
        "import pydicom\n"
        "d=pydicom.dcmread(\"" + path.string() + "\", stop_before_pixels=True)\n"
        "for i,t in enumerate([(0x10,0x10),(0x8,0x50),(0x8,0x103e),(0x8,0x60),(0x8,0x1030),(0x20,0x10)]):\n"
        "  e=d.get(t)\n"
        "  n=pydicom.datadict.keyword_for_tag(pydicom.tag.Tag(t))\n"
        "  print(\"%d\\t%s\" % (i, n)); print(\"%s\\t%s\" % (n, \"\" if e is None or e.value is None else str(e.value)))\n");
    // Two lines for each of six tags make twelve keys. An absent attribute still prints its
    // keyword with an empty value, so a lower count points to the script, not to the slide.
    if (oracle.size() < 12) GTEST_SKIP() << "python3-pydicom absent";
    ++samples;
    std::unique_ptr<qixFileImage> slide = OpenImage(path.string());
    const Rows rows = RowsOf(*slide, tags);
    // The DICOM rows: those pydicom finds, with its values.
    const struct {
      const char* heading;
      const char* keyword;
    } kDicomRows[] = {{"[ImageInfoDicomStudyDescription]", "StudyDescription"},
                      {"[ImageInfoDicomSeriesDescription]", "SeriesDescription"},
                      {"[ImageInfoDicomAccessionNumber]", "AccessionNumber"}};
    for (const auto& row : kDicomRows) {
      if (!oracle[row.keyword].empty()) {
        EXPECT_EQ(rows[row.heading], oracle[row.keyword]) << row.heading;
      }
    }
    // The further rows, headed by the dictionary's names, in the setting's
    // order; items that are not "(gggg,eeee)" skipped, absent attributes
    // without a row.
    std::vector<qixString> expected, further;
    // Only the first four tags of the script belong to the setting, in the same order as its valid
    // items; the other two are read in addition.
    for (int i = 0; i < 4; ++i) {
      const std::string keyword = oracle[std::to_string(i)];
      if (!oracle[keyword].empty()) expected.push_back(keyword);
    }
    // A literal heading marks the rows named by the dictionary, as the fixed DICOM rows are headed
    // by translation keys. Rows with an empty value are left out, matching the expected list.
    for (const qixvInfoRow& row : rows.list)
      if (row.literalHeading && !row.value.empty()) further.push_back(row.heading);
    EXPECT_EQ(further, expected);
    for (const qixString& keyword : expected) EXPECT_EQ(rows[keyword], oracle[keyword]) << keyword;
  }
  // One sample is enough for the test to count; it is skipped only when neither file was found.
  if (samples == 0) GTEST_SKIP() << "DICOM samples absent";

  // Other formats ignore the setting.
  InfoImage other({10, 10}, {0, 0, 100, 100});
  // This image is not a DICOM file, so a valid tag in the setting must add no row with a literal
  // heading.
  for (const qixvInfoRow& row : RowsOf(other, "(0010,0010)").list) EXPECT_FALSE(row.literalHeading);
}

}  // namespace
