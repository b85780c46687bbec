// The rows of the information window, in window order:
//   main rows      reference ... barcodes (one guard: an error ends them)
//   DICOM rows     the 24 attributes of a DICOM slide's metadata
//   further rows   the DICOM attributes of setting 93
// Rows marked "guarded" below have a guard of their own: an error drops
// that row alone.
#include "viewer/windows/qixvInfo.h"
#include "viewer/windows/qixvInfoRows.h"

#include "formats/dicom/qixDicomFileImage.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixException.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixLogger.h"
#include "foundation/qixUnits.h"
#include "image/qixFileImage.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixZStackImage.h"

#include <cstdlib>

namespace {

// Appends to the caller's vector in call order, so the sequence of calls is the window order. It
// holds references only: the vector and the sources must outlive it. Code that holds the same
// vector may push rows of its own in between, as MakeInfoRows does, and the order still holds.
class RowList {
 public:
  RowList(std::vector<qixvInfoRow>& rows, const qixvInfoSources& sources) : m_rows(rows), m_sources(sources) {}

  // A row of a value read from the image; none for a null value.
  void Value(const char* heading, const qixVariant& value)
  {
    // Only null leaves the row out; an empty string still makes a row with an empty value.
    if (!value.IsNull()) Text(heading, value.GetString(false));
  }
  // Takes the text as final, so keys inside it must have gone through T first. The braces follow
  // the field order of qixvInfoRow: a heading to translate and no line breaks.
  void Text(const char* heading, const qixString& text) { m_rows.push_back({heading, false, text, false}); }
  // The text with its translation keys looked up.
  qixString T(const qixString& text) const { return m_sources.translate ? m_sources.translate(text) : text; }

 private:
  std::vector<qixvInfoRow>& m_rows;
  // The translate function may be empty. T tests it because calling an empty std::function throws
  // std::bad_function_call, which the qixException handlers here do not catch.
  const qixvInfoSources& m_sources;
};

qixString Length(int nm) { return FormatLength(nm, "", true); }

// A row whose own failure drops only itself.
template <class Make>
void Guarded(Make make)
{
  // Rows that make() pushed before it threw stay in the list, so the callers compose the whole
  // text first and push last. Exceptions other than qixException pass through.
  try {
    make();
  } catch (const qixException&) {
  }
}

qixMetadataKey SubImageKey(const qixMetadataKey& key, int subImage)
{
  // The key constants are shared, so the attribute goes on a copy. A negative index leaves the key
  // as it is and asks for the value of the whole image.
  qixMetadataKey copy = key;
  if (subImage >= 0) copy.SetAttribute("SubImage", qixVariant(static_cast<std::int64_t>(subImage)));
  return copy;
}

// "a", "a & b", "a, b & c".
qixString JoinList(const std::vector<qixString>& items)
{
  qixString joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // With three items, i = 1 gives ", " and i = 2, the last, gives " & ". A single item gets no
    // separator and an empty list gives an empty text.
    if (i > 0) joined += i + 1 == items.size() ? " & " : ", ";
    joined += items[i];
  }
  return joined;
}

void AddFluorescenceRows(qixImage& image, RowList& rows)
{
  // A missing sub-image count is treated as 0, which leads to the rows of the whole image.
  const std::int64_t count = image.GetMetadata(qixImageKeys::NoSubImages).IsNull()
                                 ? 0
                                 : image.GetMetadata(qixImageKeys::NoSubImages).GetInt64();
  if (count == 0) {
    rows.Value("[ImageInfoFluoFilter]", image.GetMetadata(qixImageKeys::FilterSetName));
    // The guard covers the exposure alone. A qixException from the filter name above, or from the
    // sub-image loop below, goes up to MakeInfoRows and ends the main rows.
    Guarded([&] {
      const qixString exposure = GetExposureText(image, -1);
      if (!exposure.empty()) rows.Text("[ImageInfoExposure]", exposure);
    });
    return;
  }
  std::vector<qixString> filters, exposures;
  bool anyFilter = false, anyExposure = false;
  for (std::int64_t i = 0; i < count; ++i) {
    const qixVariant name = image.GetMetadata(SubImageKey(qixImageKeys::FilterSetName, static_cast<int>(i)));
    qixString filter = name.IsNull() ? qixString() : name.GetString(false);
    qixString exposure = GetExposureText(image, static_cast<int>(i));
    // A sub-image with neither value is left out of both lists. The lists thus keep the same
    // length, and equal positions in the two rows mean the same sub-image.
    if (filter.empty() && exposure.empty()) continue;
    anyFilter = anyFilter || !filter.empty();
    anyExposure = anyExposure || !exposure.empty();
    // The placeholder holds the position of a missing value. With filters "A" and none, and
    // exposures "10 ms" and "20 ms", the rows read "A & <?>" and "10 ms & 20 ms".
    filters.push_back(filter.empty() ? qixString("<?>") : filter);
    exposures.push_back(exposure.empty() ? qixString("<?>") : exposure);
  }
  // A list made of placeholders alone says nothing, so its row is dropped.
  if (anyFilter) rows.Text("[ImageInfoFluoFilter]", JoinList(filters));
  if (anyExposure) rows.Text("[ImageInfoExposure]", JoinList(exposures));
}

// Rows 27 to 30: the three scan times and their total.
void AddTimeRows(qixImage& image, RowList& rows)
{
  std::int64_t total = 0;
  const struct {
    const char* heading;
    const qixMetadataKey& key;
  } kTimes[] = {{"[ImageInfoFocusTime]", qixImageKeys::FocusTime},
                {"[ImageInfoScanTime]", qixImageKeys::ScanTime},
                {"[ImageInfoWriteTime]", qixImageKeys::WriteTime}};
  for (const auto& time : kTimes)
    Guarded([&] {
      // Each time has its own guard, so one that fails leaves the other two and the total in
      // place.
      const qixVariant value = image.GetMetadata(time.key);
      if (value.IsNull()) return;
      const std::int64_t seconds = value.GetInt64();
      rows.Text(time.heading, qixTimeSpan(seconds).Format(false));
      // Added only after the row is made, so the total sums just the times that are shown. Times
      // of 60, 300 and 5 seconds give a total of 365.
      total += seconds;
    });
  if (total != 0) rows.Text("[ImageInfoTotalTime]", qixTimeSpan(total).Format(false));
}

void AddGeometryRows(qixImage& image, RowList& rows)
{
  const qixSize pixels = image.GetRawPixelDimensions();
  const qixRect bounds = image.GetPhysicalBounds();
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  // Without a physical extent on both axes there is no source size and no resolution; the size in
  // pixels still shows.
  const bool physical = width != 0 && height != 0;
  if (physical) rows.Text("[ImageInfoSourceSize]", Length(width) + " \u00D7 " + Length(height));
  const qixString px = rows.T("[ImageInfoPixels]");
  rows.Text("[ImageInfoImageSize]", FormatString("%d ", pixels.width) + px + " \u00D7 " +
                                        FormatString("%d ", pixels.height) + px);
  if (!physical) return;
  // Nanometres per pixel on each axis. Bounds of 20,000,000 by 10,000,000 nm over 80,000 by 40,000
  // pixels give 250 on both.
  const qixSize perPixel = DivideRounded({width, height}, pixels);
  // The sum is made in 64 bits so that two large int values cannot overflow. The mean drops any
  // half nanometre. An inch has 25,400,000 nm, so a mean of 250 gives 101600 DPI below.
  const std::int64_t mean = (static_cast<std::int64_t>(perPixel.width) + perPixel.height) / 2;
  qixString text = Length(static_cast<int>(mean)) + "/" + rows.T("[ImageInfoPixel]");
  // A resolution below one nanometre per pixel has no DPI figure.
  if (mean != 0) text += FormatString(" (%lld DPI)", static_cast<long long>(25400000 / mean));
  rows.Text("[ImageInfoResolution]", text);
}

void AddFocusRows(qixImage& image, RowList& rows)
{
  auto* stack = dynamic_cast<qixZStackImageBase*>(&image);
  if (stack != nullptr && stack->GetLayers().size() > 1) {
    // The test for more than one layer also makes front() and back() valid. The range runs from
    // the first to the last layer as stored; nothing is sorted here. A stack with a single layer
    // is shown like an image without focusing.
    const auto& layers = stack->GetLayers();
    rows.Text("[ImageInfoFocusRange]", Length(layers.front()) + " to " + Length(layers.back()));
    rows.Text("[ImageInfoNoLayers]", FormatString("%d", static_cast<int>(layers.size())));
  } else {
    rows.Text("[ImageInfoFocusingAvailable]", rows.T("[No]"));
  }
}

// The order of the statements is the window order. Reads outside Guarded have no handler here: a
// qixException from one leaves the function and the rows after it are missing, while those already
// pushed stay.
void AddMainRows(qixImage& image, RowList& rows)
{
  // Null for an image that is not a file image, which then has no file name row.
  auto* file = dynamic_cast<qixFileImage*>(&image);
  qixImage* slideImage = image.GetMetaImage(qixImageKeys::SlideImage);
  rows.Value("[ImageInfoReference]", image.GetMetadata(qixImageKeys::Reference));
  rows.Value("[ImageInfoAddress]", image.GetMetadata(qixServeImageKeys::Address));
  if (file != nullptr) rows.Text("[ImageInfoFilename]", file->GetFilename());
  // A data size of 0 counts as unknown and makes no row.
  if (const std::uint64_t size = image.GetDataSize(); size != 0) {
    const qixVariant uncompressed = image.GetMetadata(qixImageKeys::UncompressedDataSize);
    const std::uint64_t raw = uncompressed.IsNull() ? 0 : static_cast<std::uint64_t>(uncompressed.GetInt64());
    rows.Text("[ImageInfoFilesize]",
              FormatByteSize(size) + " (" + FormatByteSize(raw) + " " + rows.T("[ImageInfoUncompressed]") + ")");
  }
  AddGeometryRows(image, rows);
  rows.Value("[ImageInfoFormat]", image.GetMetadata(qixImageKeys::Format));
  Guarded([&] {
    const qixVariant type = image.GetMetadata(qixImageKeys::CompressionType);
    // Unlike the other items, a missing compression type still makes a row, with the text "None".
    if (type.IsNull()) {
      rows.Text("[ImageInfoCompression]", "None");
      return;
    }
    qixString text = type.GetString(false);
    const qixVariant quality = image.GetMetadata(qixImageKeys::JpegQuality);
    // The quality is added only when the image has one: type "JPEG" and quality 80 give "JPEG",
    // then the translated quality word and 80 in brackets.
    if (!quality.IsNull()) text += " (" + rows.T("[ImageInfoQuality]") + FormatString(" %d)", quality.GetInt());
    rows.Text("[ImageInfoCompression]", text);
  });
  // The true argument of FormatDecimal adds the "x", so a lens of 20 shows as "20x".
  if (const qixVariant lens = image.GetMetadata(qixImageKeys::Lens); !lens.IsNull())
    rows.Text("[ImageInfoSourceLens]", FormatDecimal(lens.GetFloat(), true));
  AddFocusRows(image, rows);
  rows.Value("[ImageInfoUsername]", image.GetMetadata(qixServeImageKeys::Username));
  rows.Value("[ImageInfoHostname]", image.GetMetadata(qixServeImageKeys::Hostname));
  Guarded([&] {
    const qixVariant strength = image.GetMetadata(qixServeImageKeys::EncryptionStrength);
    // Null makes no row, 0 shows "None", and 128 shows "128 bit".
    if (!strength.IsNull())
      rows.Text("[ImageInfoEncryptionStrength]", strength.GetInt64() != 0 ? strength.GetString(false) + " bit" : "None");
  });
  rows.Value("[ImageInfoCreatedIn]", image.GetMetadata(qixImageKeys::Creator));
  rows.Value("[ImageInfoHardwareMake]", image.GetMetadata(qixImageKeys::HardwareMake));
  rows.Value("[ImageInfoHardwareModel]", GetHardwareModelText(image));
  rows.Value("[ImageInfoHardwareSerial]", image.GetMetadata(qixImageKeys::HardwareSerial));
  // The model words the profile with translation keys of its own.
  if (const qixVariant profile = image.GetMetadata(qixImageKeys::ColorProfileFormatted); !profile.IsNull())
    rows.Text("[ColorProfilesColorProfile]", rows.T(profile.GetString(false)));
  // The slide image is optional, so the pointer is tested before its own profile is read.
  if (slideImage != nullptr)
    if (const qixVariant profile = slideImage->GetMetadata(qixImageKeys::ColorProfileFormatted); !profile.IsNull())
      rows.Text("[ColorProfilesSlideImageColorProfile]", rows.T(profile.GetString(false)));
  if (const qixVariant created = image.GetMetadata(qixImageKeys::CreationDateTime); !created.IsNull())
    rows.Text("[ImageInfoCreationDate]", qixDateTime::ParseDateTime(created.GetString(false)).Format(9, 2));
  AddFluorescenceRows(image, rows);
  Guarded([&] {
    const qixVariant red = image.GetMetadata(qixImageKeys::GainRed);
    const qixVariant green = image.GetMetadata(qixImageKeys::GainGreen);
    const qixVariant blue = image.GetMetadata(qixImageKeys::GainBlue);
    // The balance means something only as a triple, so one missing gain drops the whole row.
    if (red.IsNull() || green.IsNull() || blue.IsNull()) return;
    rows.Text("[ImageInfoColourBalance]", rows.T("[ColourRed]") + FormatString(": %d, ", red.GetInt()) +
                                              rows.T("[ColourGreen]") + FormatString(": %d, ", green.GetInt()) +
                                              rows.T("[ColourBlue]") + FormatString(": %d", blue.GetInt()));
  });
  AddTimeRows(image, rows);
  if (const qixVariant score = image.GetMetadata(qixImageKeys::FocusScore); !score.IsNull()) {
    const qixVariant algorithm = image.GetMetadata(qixImageKeys::FocusScoreAlgorithm);
    qixString text = FormatString("%d", score.GetInt());
    // The algorithm number only qualifies the score: it follows in brackets when set and never
    // makes a row without a score.
    if (!algorithm.IsNull())
      text += " (" + rows.T("[ImageInfoFocusScoreAlgorithm]") + FormatString(" %d)", algorithm.GetInt());
    rows.Text("[ImageInfoFocusScore]", text);
  }
}

}  // namespace

qixString GetExposureText(qixImage& image, int subImage)
{
  const qixVariant time = image.GetMetadata(SubImageKey(qixImageKeys::ExposureTime, subImage));
  const qixVariant ratio = image.GetMetadata(SubImageKey(qixImageKeys::ExposureRatio, subImage));
  // Microseconds to milliseconds: 10000 / 1000 gives "10 ms".
  const qixString timeText = time.IsNull() ? qixString() : FormatDecimal(time.GetFloat() / 1000.0f, false) + " ms";
  const qixString ratioText = ratio.IsNull() ? qixString() : FormatDecimal(ratio.GetFloat(), true);
  // The ratio goes in brackets only behind a time. Alone it is the whole text, and with neither
  // value the result is empty, which callers take as no exposure.
  if (!timeText.empty() && !ratioText.empty()) return timeText + " (" + ratioText + ")";
  return timeText.empty() ? ratioText : timeText;
}

qixVariant GetHardwareModelText(qixImage& image)
{
  const qixVariant code = image.GetMetadata(qixImageKeys::HardwareModel);
  const qixVariant name = image.GetMetadata(qixImageKeys::HardwareModelName);
  // The code may be null too; the null then reaches RowList::Value, which makes no row.
  if (name.IsNull()) return code;
  qixString text = name.GetString(false);
  if (!code.IsNull()) text += " (" + code.GetString(false) + ")";
  return qixVariant(text);
}

std::vector<qixvInfoRow> MakeDicomTagRows(qixImage& image, const qixString& items)
{
  std::vector<qixvInfoRow> rows;
  // Both forms of a DICOM slide: one optical path or several.
  auto* single = dynamic_cast<qixDicomFileImage*>(&image);
  auto* channels = dynamic_cast<qixDicomChannelsImage*>(&image);
  // Either cast is enough. Past this line at least one pointer is set, which the choice between
  // them below relies on.
  if (single == nullptr && channels == nullptr) return rows;
  // Reads four characters from "at" without a length check, so the item's size must be tested
  // first. "00a0" gives 10 * 16 + 0 = 160. The output is written only on success, and four digits
  // always fit 16 bits.
  const auto hex = [](const qixString& text, std::size_t at, std::uint16_t& value) {
    unsigned result = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char c = text[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      result = result * 16 + static_cast<unsigned>(digit);
    }
    value = static_cast<std::uint16_t>(result);
    return true;
  };
  std::size_t start = 0;
  // With "<=" a last item without ";" is still read and an empty text ends after one empty item.
  // For "(0008,0060);(0008,0070)" the items start at 0 and 12; start then becomes 24, past the
  // size of 23.
  while (start <= items.size()) {
    std::size_t end = items.find(';', start);
    if (end == qixString::npos) end = items.size();
    const qixString item = items.substr(start, end - start);
    // Must move on before the checks below, since their "continue" would otherwise repeat the same
    // item forever. Spaces are not trimmed: an item with a space after the ";" has 12 characters
    // and is skipped.
    start = end + 1;
    std::uint16_t group = 0, element = 0;
    // "(gggg,eeee)": anything else is skipped without a message.
    if (item.size() != 11 || item[0] != '(' || item[5] != ',' || item[10] != ')' || !hex(item, 1, group) ||
        !hex(item, 6, element))
      continue;
    // A value that does not read leaves its row out.
    try {
      const qixVariant value = single != nullptr ? single->GetDicomTagValue(group, element)
                                                 : channels->GetDicomTagValue(group, element);
      if (value.IsNull()) continue;
      // The attribute name is plain text, so the heading is marked literal and is not looked up as
      // a translation key.
      rows.push_back({GetDicomTagName(group, element), true, value.GetString(false), false});
    } catch (const qixException& error) {
      // Only this attribute is lost; the loop goes on with the next item.
      LogMessage(FormatString("The DICOM attribute (%04X,%04X) could not be read: ", group, element) + error.what());
    }
  }
  return rows;
}

std::vector<qixvInfoRow> MakeInfoRows(qixImage& image, const qixvInfoSources& sources)
{
  std::vector<qixvInfoRow> rows;
  // Writes into the same vector as the direct push_back calls below, so both kinds of row keep one
  // common order.
  RowList list(rows, sources);
  try {
    AddMainRows(image, list);
    if (const qixVariant custom = image.GetMetadata(qixServeImageKeys::Custom); !custom.IsNull()) {
      // A handler of its own keeps unreadable custom metadata from ending the main rows:
      // condenser, regulation and barcodes still follow. ReadCustomMetadata returns its rows only
      // when complete, so a parse error adds none.
      try {
        for (const qixvCustomMetadataRow& row : ReadCustomMetadata(custom.GetString(false)))
          rows.push_back({row.name, true, row.value, row.lines});
      } catch (const std::exception& error) {
        LogMessage(qixString("The custom metadata of the image could not be read: ") + error.what());
      }
    }
    list.Value("[ImageInfoCondenserNA]", image.GetMetadata(qixImageKeys::CondenserNA));
    list.Value("[ImageInfoMedicalRegulation]", image.GetMetadata(qixImageKeys::MedicalRegulation));
    // Looks up "Barcode1" to "Barcode8". A gap does not end the loop, and the heading keeps the
    // key's own number: with only 1 and 3 set, the rows are numbered 1 and 3.
    for (int n = 1; n <= 8; ++n) {
      const qixVariant barcode = image.GetMetadata(qixMetadataKey(qixImageKeys::kCategory, FormatString("Barcode%d", n)));
      if (!barcode.IsNull())
        rows.push_back({FormatString("[ImageInfoBarcode|%d]", n), false, barcode.GetString(false), false});
    }
  } catch (const qixException& error) {
    // The rows made so far stay in the vector, and the DICOM rows below are still added.
    if (sources.report) sources.report(error);
  }
  // The table order is the window order. Each key is looked up in the DICOM category.
  static const struct {
    const char* heading;
    const char* key;
  } kDicomRows[] = {
      {"[ImageInfoDicomAccessionNumber]", "AccessionNumber"},
      {"[ImageInfoDicomStudyDescription]", "StudyDescription"},
      {"[ImageInfoDicomStudyDate]", "StudyDate"},
      {"[ImageInfoDicomStudyTime]", "StudyTime"},
      {"[ImageInfoDicomStudyId]", "StudyId"},
      {"[ImageInfoDicomSpecimenIdentifier]", "SpecimenIdentifier"},
      {"[ImageInfoDicomSpecimenShortDescription]", "SpecimenShortDescription"},
      {"[ImageInfoDicomSpecimenDetailedDescription]", "SpecimenDetailedDescription"},
      {"[ImageInfoDicomContainerIdentifier]", "ContainerIdentifier"},
      {"[ImageInfoDicomContainerDescription]", "ContainerDescription"},
      {"[ImageInfoDicomSeriesDescription]", "SeriesDescription"},
      {"[ImageInfoDicomSeriesNumber]", "SeriesNumber"},
      {"[ImageInfoDicomOpticalPathIdentifier]", "OpticalPathIdentifier"},
      {"[ImageInfoDicomOpticalPathDescription]", "OpticalPathDescription"},
      {"[ImageInfoDicomPatientId]", "PatientId"},
      {"[ImageInfoDicomPatientName]", "PatientName"},
      {"[ImageInfoDicomPatientSex]", "PatientSex"},
      {"[ImageInfoDicomPatientBirthDate]", "PatientBirthDate"},
      {"[ImageInfoDicomReferringPhysicianName]", "ReferringPhysicianName"},
      {"[ImageInfoDicomInstitutionName]", "InstitutionName"},
      {"[ImageInfoDicomInstitutionalDepartmentName]", "InstitutionalDepartmentName"},
      {"[ImageInfoDicomInstitutionAddress]", "InstitutionAddress"},
      {"[ImageInfoDicomStationName]", "StationName"},
      {"[ImageInfoDicomSoftwareVersions]", "SoftwareVersions"},
  };
  // A null attribute makes no row, so an image without these attributes adds nothing here.
  for (const auto& row : kDicomRows)
    list.Value(row.heading, image.GetMetadata(qixMetadataKey(qixDicomImageKeys::kCategory, row.key)));
  // The returned vector lives until the loop ends, so its rows can be moved out instead of copied.
  for (qixvInfoRow& row : MakeDicomTagRows(image, sources.additionalDicomTags)) rows.push_back(std::move(row));
  return rows;
}
