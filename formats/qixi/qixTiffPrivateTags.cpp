// The maker's private TIFF tags (65420 .. 65535 and the older 5437) turned
// into metadata of the image built from a directory. Tags are applied in a
// fixed order; a missing tag is skipped.
#include "files/qixFile.h"
#include "formats/qixi/qixPrivateTags.h"
#include "formats/qixi/qixQixiReader.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixMetadataKeys.h"

#include <utility>

namespace {

namespace K = qixImageKeys;
namespace T = qixPrivateTag;

// Tags whose value is stored unchanged, in the order they are applied.
const std::pair<std::uint16_t, const qixMetadataKey*> kPlainTags[] = {
    {T::PhysicalZ, &K::PhysicalZ},
    {T::FileVersion, &qixQixiImageKeys::FileVersion},
    {T::TissueIndex, &qixQixiImageKeys::TissueIndex},
    {T::Lens, &K::Lens},
    {T::Reference, &K::Reference},
    {T::AlwaysShowCopyright, &K::AlwaysShowCopyright},
    {T::ViewingAngle, &K::DefaultViewingAngle},
    {T::ViewingAngle, &K::DefaultOrientation},
    {T::FocalPlaneTolerance, &K::FocalPlaneTolerance},
    {T::FilterSetName, &K::FilterSetName},
    {T::GainRed, &K::GainRed},
    {T::GainGreen, &K::GainGreen},
    {T::GainBlue, &K::GainBlue},
    {T::IlluminationMode, &K::IlluminationMode},
    {T::HardwareSerial, &K::HardwareSerial},
    {T::MergedPixels, &K::MergedPixels},
    {T::JpegQuality, &K::JpegQuality},
    {T::RefocusInterval, &K::RefocusInterval},
    {T::FocusOffset, &K::FocusOffset},
    {T::FirmwareVersion, &K::FirmwareVersion},
    {T::CalibrationInfo, &K::CalibrationInfo},
    {T::LabelObscured, &K::LabelObscured},
    {T::Wavelength, &K::WaveLength},
    {T::LampAge, &K::LampAge},
    {T::ExposureTime, &K::ExposureTime},
    {T::FocusTime, &K::FocusTime},
    {T::ScanTime, &K::ScanTime},
    {T::WriteTime, &K::WriteTime},
    {T::FullyAutomaticFocus, &K::FullyAutomaticFocus},
    {T::FocusScore, &K::FocusScore},
    {T::CondenserNA, &K::CondenserNA},
    {T::FocusScoreAlgorithm, &K::FocusScoreAlgorithm},
    {T::MedicalRegulation, &K::MedicalRegulation},
    {T::ScanInfo, &K::ScanInfo},
    {T::Barcode1, &K::Barcode1},
    {T::Barcode2, &K::Barcode2},
    {T::Barcode3, &K::Barcode3},
    {T::Barcode4, &K::Barcode4},
    {T::Barcode5, &K::Barcode5},
    {T::Barcode6, &K::Barcode6},
    {T::Barcode7, &K::Barcode7},
    {T::Barcode8, &K::Barcode8},
    {T::DefaultGamma, &K::DefaultGamma},
};


// Fluorescence set-up: the whole XML when a top-level element is named
// "FluorescenceScanningEnvironment", and the name and intensity of its first
// filter set. Text that does not parse is ignored.
void ApplyFluorescenceXml(const qixString& text, qixImage& image)
{
  // Returns early at each missing piece, so whatever was stored before that point stays.
  if (text.empty())
    return;
  qixXmlDocument document;
  if (!document.Parse(text, false))
    return;
  const qixXmlNode* environment = FindXmlChildElement(&document, "FluorescenceScanningEnvironment");
  if (!environment)
    return;
  // Stored before the filter set is looked up, so the XML is kept even when the environment has
  // none.
  image.SetMetadata(qixOmeImageKeys::FluoEnv, text);
  const qixXmlNode* filterSet = FindXmlChildElement(environment, "FilterSet");
  if (!filterSet)
    return;
  // A missing or empty name leaves the key unset.
  const qixVariant name = GetXmlAttribute(filterSet, "Name");
  if (!name.GetString(false).empty())
    image.SetMetadata(qixOmeImageKeys::FluoEnvFilterSetName, name.GetString(false));
  // Tested for presence, so that a missing attribute does not show up as an intensity of its own.
  const qixVariant intensity = GetXmlAttribute(filterSet, "ExcitationIntensity");
  if (intensity.IsSet())
    image.SetMetadata(K::LedPower, static_cast<std::int64_t>(intensity.GetInt64()));
}

}  // namespace

// Works directly on the finished image: the first tag that fails to read throws, and the values
// set until then remain. Later steps rely on nothing from earlier ones except that the green gain,
// wavelength and exposure rules complement the plain table.
void ReadMakerPrivateTags(qixTiffReader& reader, const qixTiffTagBlock& block, qixImage& image)
{
  // Both offsets are required; one alone moves nothing. Opposite edges shift by the same amount,
  // so the size is kept: left -500 and right 500 with dx 2000 become 1500 and 2500. The shift is
  // added to the current bounds, so applying the tags twice to one image would move it twice.
  if (block.Find(T::OffsetX) && block.Find(T::OffsetY)) {
    const std::int64_t dx = reader.GetTagValue(block, T::OffsetX).GetInt64();
    const std::int64_t dy = reader.GetTagValue(block, T::OffsetY).GetInt64();
    qixRect bounds = image.GetPhysicalBounds();
    bounds.left = static_cast<std::int32_t>(bounds.left + dx);
    bounds.right = static_cast<std::int32_t>(bounds.right + dx);
    bounds.top = static_cast<std::int32_t>(bounds.top + dy);
    bounds.bottom = static_cast<std::int32_t>(bounds.bottom + dy);
    image.SetPhysicalBounds(bounds);
  }
  // One tag may feed several keys: ViewingAngle is listed twice and sets both the viewing angle
  // and the orientation.
  for (const auto& [tag, key] : kPlainTags)
    if (block.Find(tag))
      image.SetMetadata(*key, reader.GetTagValue(block, tag));

  // Kept out of the plain table because the value is filtered: 0, negative numbers, 1000000 and
  // above, and NaN, which fails both comparisons, are dropped. What gets stored is the value as
  // read, not its float copy.
  if (block.Find(T::ExposureRatio)) {
    const qixVariant ratio = reader.GetTagValue(block, T::ExposureRatio);
    const float value = ratio.GetFloat();
    if (value > 0.0f && value < 1000000.0f)
      image.SetMetadata(K::ExposureRatio, ratio);
  }
  // An older number of the green gain, used only without the current one.
  if (block.Find(T::OldGainGreen) && !block.Find(T::GainGreen))
    image.SetMetadata(K::GainGreen, reader.GetTagValue(block, T::OldGainGreen));
  // The table has already stored this tag as metadata; here the image's own wavelength is set as
  // well.
  if (block.Find(T::Wavelength))
    image.SetWavelength(reader.GetTagValue(block, T::Wavelength).GetFloat());

  std::uint32_t highWord = 0;
  const qixTiffEntry* tiles = block.Find(T::FocusScoreTiles, &highWord);
  if (tiles && block.Find(T::FocusScoreMap)) {
    // Two 16-bit counts share one value, X in the upper half and Y in the lower: 0x00200010 means
    // 32 by 16 tiles. The masks discard anything above bit 31.
    const std::uint64_t counts = qixTiffTagBlock::GetExtendedValue(*tiles, highWord);
    image.SetMetadata(K::FocusScoreMapTileCountX, static_cast<std::int64_t>((counts >> 16) & 0xFFFF));
    image.SetMetadata(K::FocusScoreMapTileCountY, static_cast<std::int64_t>(counts & 0xFFFF));
    // The raw bytes of the map are stored as Base64 text, so a consumer has to decode them before
    // applying the tile counts.
    image.SetMetadata(K::FocusScoreMap, EncodeBase64(reader.ReadTagData(block, T::FocusScoreMap, false)));
  }
  // The points themselves are not read here. Their position and number are recorded, and
  // qixVeltraneTiffImage::LoadFocusPoints fetches them from the file when they are first asked
  // for.
  const qixTiffEntry* points = block.Find(T::FocusPoints, &highWord);
  if (points) {
    image.SetMetadata(qixQixiImageKeys::FocusPointsOffset,
                      static_cast<std::int64_t>(qixTiffTagBlock::GetExtendedValue(*points, highWord)));
    // The entry counts single coordinates, three to a point: 30 values are 10 points, and an
    // incomplete last point is dropped by the division.
    image.SetMetadata(K::NoFocusPoints, static_cast<std::int64_t>(points->count / 3));
  }

  if (block.Find(T::PrivateDirectory)) {
    const std::int64_t offset = reader.GetTagValue(block, T::PrivateDirectory).GetInt64();
    // The offset comes from the file, so it is checked before anything is opened there. A negative
    // one becomes a huge unsigned number and falls outside the range.
    reader.CheckRange(static_cast<std::uint64_t>(offset), 2, "private directory");
    qixTiffTagBlock privateBlock;
    qixFileAccessor accessor = reader.GetFile()->OpenRead(0, offset);
    // The private directory shares the byte order and the classic or BigTIFF layout of the
    // enclosing file.
    privateBlock.Read(accessor, reader.IsLittleEndian(), reader.IsBigTiff(), offset, reader.GetFileSize());
    // Tags 2, 3 and 4 are numbered within this private directory and are looked up in
    // privateBlock, not in the main one.
    if (privateBlock.Find(2))
      ApplyFluorescenceXml(reader.GetTagValue(privateBlock, 2).GetString(false), image);
    if (privateBlock.Find(3))
      image.SetMetadata(qixOmeImageKeys::LibraryInfo, reader.GetTagValue(privateBlock, 3));
    if (privateBlock.Find(4))
      image.SetMetadata(K::ProcessedImage, reader.GetTagValue(privateBlock, 4));
  }
}

namespace {

// Plain TIFF files of the maker read through the generic reader get the same
// tags.
[[maybe_unused]] const bool kMakerTagReaderInstalled =
    (qixTiffReader::SetMakerTagReader(&ReadMakerPrivateTags), true);

}  // namespace
