// qixDicomDataSet: loading, the value reader and the geometry readers. The
// pixel data (frames and fragments) is in qixDicomPixelData.cpp.
#include "formats/dicom/qixDicomDataSet.h"

#include "files/qixFile.h"
#include "formats/dicom/qixDicomDcmtk.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "image/qixColorProfile.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

// These classes decide which C++ type ReadValue hands out: text, double, 64-bit integer, or
// nothing for Other.
enum class ValueClass { Text, Float, Integer, Other };

// A value representation not listed here lands in Other, which ReadValue treats as unsupported: an
// exception when the value is required, else null. Binary values have to be fetched with
// ReadBuffer instead.
ValueClass ClassOf(DcmEVR vr)
{
  switch (vr) {
    case EVR_AE: case EVR_AS: case EVR_CS: case EVR_DA: case EVR_DS: case EVR_DT: case EVR_IS: case EVR_LO:
    case EVR_LT: case EVR_PN: case EVR_SH: case EVR_ST: case EVR_TM: case EVR_UI: case EVR_UT:
      return ValueClass::Text;
    case EVR_FL: case EVR_FD:
      return ValueClass::Float;
    case EVR_SL: case EVR_SS: case EVR_SV: case EVR_UL: case EVR_US:
      return ValueClass::Integer;
    default:
      return ValueClass::Other;
  }
}

// Text of the first value of a numeric geometry attribute (or the number).
double NumberOf(const qixVariant& value, bool& ok)
{
  // The caller must look at ok before using the result: a null variant or text that does not parse
  // clears it, and the number returned then means nothing.
  ok = true;
  if (value.GetType() == qixVariant::TypeInteger)
    return static_cast<double>(value.GetInt64());
  if (value.GetType() == qixVariant::TypeDouble)
    return value.GetDouble();
  double d = 0.0;
  ok = value.GetType() == qixVariant::TypeString && ParseDicomNumber(value.GetString(false), d);
  return d;
}

// The fraction is dropped, not rounded: 12.3456789 mm is 12345678.9 nm and gives 12345678. An
// int32 holds about 2147 mm in nanometres; anything beyond that, or not finite, gives 0.
std::int32_t TruncatedNanometres(double millimetres)
{
  const double nm = millimetres * 1000000.0;
  // Converting a double outside the range of int32 is undefined behaviour, so the test must come
  // before the cast. NaN passes both limit comparisons, hence the separate isfinite test.
  if (!std::isfinite(nm) || nm > std::numeric_limits<std::int32_t>::max() ||
      nm < std::numeric_limits<std::int32_t>::min())
    return 0;
  return static_cast<std::int32_t>(nm);
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading

qixDicomDataSet::qixDicomDataSet(const qixString& filename, bool loadWhole) : m_filename(filename)
{
  // With an error_code the filesystem calls below report failure through it instead of throwing,
  // so a missing file still reaches Load and gets its 1037 message.
  std::error_code error;
  const std::filesystem::path path(static_cast<const std::string&>(filename));
  // The decoder reads the name itself: a FIFO or a device would hold it for
  // ever, so such names go no further (missing names and folders fail in
  // the decoder, as any file it cannot read).
  const std::filesystem::file_type type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::character ||
      type == std::filesystem::file_type::block || type == std::filesystem::file_type::socket) {
    LogFileMessage(FormatString("Failed to open file %s (not a regular file)", filename.c_str()));
    throw qixException(3, filename, false);
  }
  const auto size = std::filesystem::file_size(path, error);
  // The size must be set before the first ReadValue, which treats an element longer than
  // m_fileSize as missing; left at 0 it would hide each value that has a length. When the size
  // cannot be read, the maximum turns that limit off.
  m_fileSize = error ? std::numeric_limits<std::uint64_t>::max() : size;
  m_fileFormat = Load(loadWhole);
  // A borrowed pointer into the tree that m_fileFormat owns. The two must be replaced together, as
  // EnsureFullyLoaded does.
  m_dataset = m_fileFormat->getDataset();
  m_loadedWhole = loadWhole;
  CheckSopClass();
  // A partly loaded set keeps a null profile until EnsureFullyLoaded reads it.
  if (loadWhole)
    ReadProfileLocked();
}

// Defined here because the header only forward-declares DcmFileFormat, and unique_ptr needs the
// complete type to delete it.
qixDicomDataSet::~qixDicomDataSet() = default;

// A whole load first tries to stop at Pixel Data and keeps that result only when the data is
// encapsulated. Otherwise it starts again with a fresh object and lets DCMTK parse the full file.
// A partial load goes straight to the second way, with Pixel Data as the stop tag.
std::unique_ptr<DcmFileFormat> qixDicomDataSet::Load(bool whole)
{
  EnsureDicomDictionary();
  auto format = std::make_unique<DcmFileFormat>();
  // Cleared first so that each path other than the early return leaves 0, which
  // ReadsPixelItemsItself takes to mean that DCMTK holds the pixel data.
  m_itemsStart = 0;
  if (whole) {
    // Everything before Pixel Data, then the pixel items are read from the
    // file here when the data is encapsulated (DCMTK would read every
    // item's header at load). The stream has just read the element's
    // header when parsing stops.
    DcmInputFileStream stream(OFFilename(m_filename.c_str()));
    if (stream.status().good()) {
      // DCMTK needs transferInit before a read and transferEnd after it when read functions are
      // called directly; loadFileUntilTag further down does both itself.
      format->transferInit();
      const OFCondition status = format->readUntilTag(stream, EXS_Unknown, EGL_noChange, 4096, DCM_PixelData);
      format->transferEnd();
      const offile_off_t at = stream.tell();
      if (status.good() && format->getDataset() != nullptr && at > 0 && EndsEncapsulatedPixelHeader(at)) {
        // The position just after the 12-byte element header, so it is where the first item tag,
        // that of the Basic Offset Table, begins.
        m_itemsStart = static_cast<std::uint64_t>(at);
        m_syntax = static_cast<int>(format->getDataset()->getOriginalXfer());
        return format;
      }
    }
    // The first attempt has already filled its object with the attributes before Pixel Data, so
    // the second parse starts from an empty one.
    format = std::make_unique<DcmFileFormat>();
  }
  // The tag (FFFF,FFFF) matches no real element, so a whole load runs to the end of the file.
  const DcmTagKey stop = whole ? DcmTagKey(0xFFFF, 0xFFFF) : DCM_PixelData;
  const OFCondition status =
      format->loadFileUntilTag(OFFilename(m_filename.c_str()), EXS_Unknown, EGL_noChange, 4096, ERM_autoDetect, stop);
  if (status.bad())
    throw qixImageException(1037, FormatString("Failed to load DICOM file (%s): %s", m_filename.c_str(), status.text()));
  if (format->getDataset() == nullptr)
    throw qixImageException(1037, "Failed to get data set from " + m_filename);
  return format;
}

// Needs m_dataset and m_fileSize to be set. A missing SOP Class UID throws from ReadValue, with a
// different message from the one for another class.
void qixDicomDataSet::CheckSopClass() const
{
  const qixVariant sopClass = ReadValue({0x0008, 0x0016}, false, true, true);
  if (sopClass.GetString(false) != kDicomWholeSlideSopClass)
    throw qixImageException(1028, m_filename + " is not a whole slide image");
}

// ReadBuffer takes the attribute lock itself, and EnsureFullyLoaded already holds it here, so that
// lock must let the same thread enter twice. Without profile bytes m_profile stays null.
void qixDicomDataSet::ReadProfileLocked()
{
  qixBuffer bytes = ReadBuffer({0x0028, 0x2000});
  if (bytes.GetSize() > 0)
    m_profile = std::make_shared<const qixColorProfile>(bytes);
}

// The flag is tested without the lock for the common case, then again under it, so that of several
// threads arriving together only one loads the file.
void qixDicomDataSet::EnsureFullyLoaded()
{
  if (m_loadedWhole.load())
    return;
  qixScopedLock lock(m_attributeLock);
  if (m_loadedWhole.load())
    return;
  // Loaded into a local first: if Load throws, the old data set stays in place and usable.
  std::unique_ptr<DcmFileFormat> format = Load(true);
  // This destroys the earlier DCMTK tree, so a DcmElement pointer obtained before it dangles. Such
  // pointers must not be kept after the attribute lock is released.
  m_fileFormat = std::move(format);
  m_dataset = m_fileFormat->getDataset();
  ReadProfileLocked();
  // Set last, because a thread that sees true skips the lock and expects the new data set and
  // profile to be in place.
  m_loadedWhole = true;
}

// The lock matters because EnsureFullyLoaded may be assigning m_profile on another thread while
// the shared pointer is copied.
qixColorProfilePtr qixDicomDataSet::GetColorProfile() const
{
  qixScopedLock lock(m_attributeLock);
  return m_profile;
}

// ---------------------------------------------------------------------------
// The value reader

qixString qixDicomDataSet::TagName(const qixDicomTag& tag) const
{
  return DcmTag(DcmTagKey(tag.group, tag.element)).getTagName();
}

DcmElement* qixDicomDataSet::FindElement(const qixDicomTag& tag, bool nested, bool report) const
{
  DcmElement* element = nullptr;
  const DcmTagKey key(tag.group, tag.element);
  // The last argument asks for no copy, so the element still belongs to the data set and the
  // caller must not delete it.
  const OFCondition status = m_dataset->findAndGetElement(key, element, nested, false);
  if (status.bad()) {
    if (report)
      throw qixImageException(1028,
                              FormatString("Failed to read %s %s from %s (%s)", TagName(tag).c_str(),
                                           key.toString().c_str(), m_filename.c_str(), status.text()),
                              false);
    return nullptr;
  }
  return element;
}

// Takes an element already found, so it does no search and takes no lock; ReadValue calls it while
// holding the attribute lock.
qixVariant qixDicomDataSet::ReadStringArray(DcmElement* element, const qixDicomTag& tag, bool required) const
{
  const DcmTagKey key(tag.group, tag.element);
  if (element == nullptr) {
    if (required)
      throw qixException(1, FormatString("Null element for %s %s", TagName(tag).c_str(), key.toString().c_str()));
    return qixVariant();
  }
  OFString text;
  if (element->getOFStringArray(text, true).bad()) {
    if (required)
      throw qixException(1028, FormatString("Failed to read string array %s %s from %s", TagName(tag).c_str(),
                                            key.toString().c_str(), m_filename.c_str()));
    return qixVariant();
  }
  return qixVariant(qixString(text.c_str(), text.length()));
}

// Finds the element, rules out empty or impossible values, then converts by value representation.
// The lock is held to the end because the element points into the shared data set and DCMTK may
// still load its value from the file.
qixVariant qixDicomDataSet::ReadValue(const qixDicomTag& tag, bool nested, bool required, bool check) const
{
  qixScopedLock lock(m_attributeLock);
  // Passing required on makes an absent element throw here, with DCMTK's own reason in the text.
  // An element that exists but is empty or fails the check throws below instead.
  DcmElement* element = FindElement(tag, nested, required);
  const DcmTagKey key(tag.group, tag.element);
  const auto fail = [&](const char* format) {
    return qixException(1028, FormatString(format, TagName(tag).c_str(), key.toString().c_str(), m_filename.c_str()));
  };
  // A value longer than the file cannot be real: DCMTK would try to load it.
  const bool missing = element == nullptr || element->getLengthField() > m_fileSize || element->isEmpty(true) ||
                       (check && element->checkValue("1-n").bad());
  if (missing) {
    if (required)
      throw fail("Failed to read %s %s from %s");
    return qixVariant();
  }
  switch (ClassOf(element->ident())) {
    case ValueClass::Text:
      return ReadStringArray(element, tag, required);
    case ValueClass::Float: {
      // Two or more numbers come back as one text, such as "0.5\0.25", so a caller that expects a
      // double must also handle a string, as NumberOf does.
      if (element->getVM() != 1)
        return ReadStringArray(element, tag, required);
      OFString text;
      double value = 0.0;
      // The number goes through its decimal text, so FL and FD share one path and one parser.
      if (element->getOFString(text, 0, true).good() && ParseDicomNumber(qixString(text.c_str()), value))
        return qixVariant(value);
      if (required)
        throw fail("Failed to read float %s %s from %s");
      return qixVariant();
    }
    case ValueClass::Integer: {
      if (element->getVM() != 1)
        return ReadStringArray(element, tag, required);
      OFString text;
      std::int64_t value = 0;
      if (element->getOFString(text, 0, true).good() && ParseDicomInteger(qixString(text.c_str()), value))
        return qixVariant(static_cast<long long>(value));
      if (required)
        throw fail("Failed to read int %s %s from %s");
      return qixVariant();
    }
    case ValueClass::Other:
      break;
  }
  if (required)
    throw qixException(1028, FormatString("Unsupported value representation (%d) when reading %s %s from %s",
                                          static_cast<int>(element->ident()), TagName(tag).c_str(),
                                          key.toString().c_str(), m_filename.c_str()));
  return qixVariant();
}

// Numbers come back as text too, since the value representation is not looked at. No failure
// throws; each gives null.
qixVariant qixDicomDataSet::ReadPrivateValue(const qixDicomTag& tag, const qixString& creator) const
{
  qixScopedLock lock(m_attributeLock);
  DcmElement* element = nullptr;
  const DcmTag key(tag.group, tag.element, creator.c_str());
  if (m_dataset->findAndGetElement(key, element, false, false).bad() || element == nullptr ||
      element->getLengthField() > m_fileSize || element->isEmpty(true))
    return qixVariant();
  OFString text;
  if (element->getOFStringArray(text, true).bad())
    return qixVariant();
  return qixVariant(qixString(text.c_str(), text.length()));
}

qixVariant qixDicomDataSet::ReadDateTime(const qixDicomTag& tag) const
{
  const qixVariant value = ReadValue(tag, false, false, true);
  if (value.GetType() != qixVariant::TypeString)
    return qixVariant();
  const qixString text = value.GetString(false);
  // Fourteen characters are needed for YYYYMMDDHHMMSS, so a date alone, such as "20240131", gives
  // null.
  if (text.size() <= 13)
    return qixVariant();
  // Puts a T between date and time: "20240131120000" becomes "20240131T120000". Whatever follows
  // the seconds, such as a fraction or a zone, is passed on to the parser.
  const qixDateTime time = qixDateTime::ParseDateTime(text.substr(0, 8) + "T" + text.substr(8));
  if (!time.IsValid())
    return qixVariant();
  return qixVariant(time.Format(0, qixDateTime::FlagNumericZone));
}

// The search goes into sequences, so a profile stored inside an item is found as well as one at
// the top level. A missing, oversized or unreadable value gives an empty buffer, never an
// exception.
qixBuffer qixDicomDataSet::ReadBuffer(const qixDicomTag& tag) const
{
  qixScopedLock lock(m_attributeLock);
  qixBuffer buffer;
  DcmElement* element = FindElement(tag, true, false);
  if (element == nullptr || element->getLengthField() > m_fileSize || element->isEmpty(true) ||
      element->checkValue("1-n").bad())
    return buffer;
  Uint8* bytes = nullptr;
  if (element->getUint8Array(bytes).bad() || bytes == nullptr)
    return buffer;
  buffer.Assign(bytes, element->getLength(), "DICOM attribute buffer");
  return buffer;
}

// ---------------------------------------------------------------------------
// Geometry

qixDicomPixelSpacing qixDicomDataSet::GetPixelSpacing() const
{
  const qixDicomTag tag{0x0028, 0x0030};
  const qixVariant value = ReadValue(tag, true, true, true);
  const std::vector<qixString> parts = qixString::Split(value.GetString(false), "\\", true);
  double row = 0.0;
  double column = 0.0;
  if (parts.size() != 2 || !ParseDicomNumber(parts[0], row) || !ParseDicomNumber(parts[1], column))
    throw qixImageException(1037, FormatString("Invalid %s %s in %s", TagName(tag).c_str(),
                                               DcmTagKey(tag.group, tag.element).toString().c_str(),
                                               m_filename.c_str()));
  // DICOM stores the spacing between rows first, which is the vertical step, so the order is
  // swapped here: "0.0005\0.00025" gives x = 250 and y = 500 nanometres.
  return {column * 1000000.0, row * 1000000.0};
}

namespace {

// Two required values as ints; 1037 "Invalid ..." when not numbers.
qixSize ReadSize(const qixDicomDataSet& set, const qixDicomTag& first, const qixDicomTag& second, bool millimetres)
{
  qixSize size;
  // The first tag fills the width and the second the height, so the order of the callers'
  // arguments matters.
  std::int32_t* out[2] = {&size.width, &size.height};
  const qixDicomTag tags[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    bool ok = false;
    const double number = NumberOf(set.ReadValue(tags[i], false, true, true), ok);
    // With millimetres set, 15.5 becomes 15500000. Unlike the slide offsets, a result that does
    // not fit an int32 throws here instead of becoming 0.
    const double scaled = millimetres ? number * 1000000.0 : number;
    if (!ok || !std::isfinite(scaled) || scaled > std::numeric_limits<std::int32_t>::max() ||
        scaled < std::numeric_limits<std::int32_t>::min())
      throw qixImageException(1037, FormatString("Invalid (%04x,%04x) in %s", tags[i].group, tags[i].element,
                                                 set.GetFilename().c_str()));
    *out[i] = static_cast<std::int32_t>(scaled);
  }
  return size;
}

}  // namespace

qixSize qixDicomDataSet::GetImagedVolumeSize() const
{
  return ReadSize(*this, {0x0048, 0x0001}, {0x0048, 0x0002}, true);
}

qixSize qixDicomDataSet::GetTotalPixelMatrixSize() const
{
  return ReadSize(*this, {0x0048, 0x0006}, {0x0048, 0x0007}, false);
}

qixSize qixDicomDataSet::GetFrameSize() const
{
  // Columns has the higher element number but is the width, so it comes first.
  return ReadSize(*this, {0x0028, 0x0011}, {0x0028, 0x0010}, false);
}

// The search is nested because the standard keeps this offset inside a sequence item. A missing
// value throws, while text that is no number, or one out of range, gives 0. GetYOffset follows the
// same rules.
std::int32_t qixDicomDataSet::GetXOffset() const
{
  bool ok = false;
  const double mm = NumberOf(ReadValue({0x0040, 0x072A}, true, true, true), ok);
  return ok ? TruncatedNanometres(mm) : 0;
}

std::int32_t qixDicomDataSet::GetYOffset() const
{
  bool ok = false;
  const double mm = NumberOf(ReadValue({0x0040, 0x073A}, true, true, true), ok);
  return ok ? TruncatedNanometres(mm) : 0;
}

bool qixDicomDataSet::IsTiledFull() const
{
  const qixVariant value = ReadValue({0x0020, 0x9311}, false, false, true);
  return value.GetType() == qixVariant::TypeString && value.GetString(false) == "TILED_FULL";
}

qixDicomOrientation qixDicomDataSet::GetOrientation() const
{
  return ParseImageOrientationSlide(ReadValue({0x0048, 0x0102}, false, true, true).GetString(false));
}

std::int32_t qixDicomDataSet::GetNumberOfFrames() const
{
  const qixVariant value = ReadValue({0x0028, 0x0008}, false, false, true);
  // Null covers an element that is empty or fails the value check as well as an absent one; each
  // counts as a single frame.
  if (value.IsNull())
    return 1;
  std::int64_t frames = 0;
  // Every encapsulated frame needs at least an item header of 8 bytes.
  if (!ParseDicomInteger(value.GetString(false), frames) || frames < 0 ||
      static_cast<std::uint64_t>(frames) > m_fileSize / 8)
    throw qixImageException(1037, FormatString("Invalid Number of Frames (%s) in %s", value.GetString(false).c_str(),
                                               m_filename.c_str()));
  return static_cast<std::int32_t>(frames);
}

// ---------------------------------------------------------------------------
// Free helpers

qixDicomOrientation ParseImageOrientationSlide(const qixString& text)
{
  const auto unsupported = [&text] {
    return qixImageException(1028, FormatString("Unsupported ImageOrientationSlide (0048,0102) (%s)", text.c_str()));
  };
  const std::vector<qixString> parts = qixString::Split(text, "\\", true);
  if (parts.size() != 6)
    throw unsupported();
  int v[6];
  for (int i = 0; i < 6; ++i) {
    double d = 0.0;
    if (!ParseDicomNumber(parts[static_cast<std::size_t>(i)], d))
      throw unsupported();
    // Narrowing to float absorbs tiny writing errors: 1.00000001 becomes exactly 1. A slightly
    // tilted value such as 0.9999 is still refused.
    const float f = static_cast<float>(d);
    if (f != 0.0f && f != 1.0f && f != -1.0f)
      throw unsupported();
    v[i] = static_cast<int>(f);
  }
  const int r1 = v[0], r2 = v[1], c1 = v[3], c2 = v[4];
  qixDicomOrientation o;
  // When r1 is 0 the image rows run along the slide's y axis. The x flip then comes from the
  // column vector (c1) and the y flip from the row vector (r2); otherwise r1 and c2 decide.
  o.axesSwapped = r1 == 0;
  o.xFlipped = r1 != 0 ? r1 == -1 : c1 == -1;
  o.yFlipped = r1 != 0 ? c2 == -1 : r2 == -1;
  struct Row {
    int r1, r2, c1, c2, angle;
    bool mirrored;
  };
  // Each angle appears once plain and once mirrored. In the mirrored rows r1*c2 - r2*c1 is 1, in
  // the others -1; a changed row must keep to that.
  static const Row rows[] = {
      {0, -1, -1, 0, 0, false}, {-1, 0, 0, 1, 90, false}, {0, 1, 1, 0, 180, false}, {1, 0, 0, -1, 270, false},
      {0, 1, -1, 0, 0, true},   {-1, 0, 0, -1, 90, true}, {0, -1, 1, 0, 180, true}, {1, 0, 0, 1, 270, true},
  };
  // The flips above are set for any input, but they are returned only with a matching row. Vectors
  // that are not perpendicular, such as 1,0 with 1,0, match none and end in the exception.
  for (const Row& row : rows) {
    if (row.r1 == r1 && row.r2 == r2 && row.c1 == c1 && row.c2 == c2) {
      o.viewingAngle = row.angle;
      o.mirrored = row.mirrored;
      return o;
    }
  }
  throw unsupported();
}

// In "DERIVED\PRIMARY\VOLUME\NONE" the third value is VOLUME, giving 1. The comparison is exact,
// so lower case gives 0.
std::int32_t GetDicomImageTypeKind(const qixString& imageType)
{
  const std::vector<qixString> values = qixString::Split(imageType, "\\", true);
  if (values.size() < 3)
    return 0;
  const qixString& kind = values[2];
  if (kind == "VOLUME")
    return 1;
  if (kind == "LABEL")
    return 2;
  if (kind == "LOCALIZER")
    return 3;
  if (kind == "OVERVIEW")
    return 4;
  return 0;
}

qixVariant qixDicomDataSet::ReadIdentifier(const qixDicomTag& tag, bool required) const
{
  // The strict read never throws for a missing value. Only when it gives null does the second read
  // run, without the check, and that one applies required. A value found only there failed the
  // check, which is why it is logged.
  qixVariant checked = ReadValue(tag, false, false, true);
  if (!checked.IsNull())
    return checked;
  qixVariant value = ReadValue(tag, false, required, false);
  if (!value.IsNull())
    LogFormat("%s (%04x,%04x) in %s is not a valid UID (\"%s\"); it is used as it stands", TagName(tag).c_str(),
              tag.group, tag.element, m_filename.c_str(), value.GetString(false).c_str());
  return value;
}
