// The maker's private TIFF tags (65420 .. 65535 and the older 5437) turned
// into metadata of the image built from a directory. Tags are applied in a
// fixed order; a missing tag is skipped.
#include "files/qixFile.h"
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixMetadataKeys.h"

#include <utility>

namespace {

namespace K = qixImageKeys;

// Tags whose value is stored unchanged, in the order they are applied.
const std::pair<std::uint16_t, const qixMetadataKey*> kPlainTags[] = {
    {65424, &K::PhysicalZ},
    {65420, &qixQixiImageKeys::FileVersion},
    {65425, &qixQixiImageKeys::TissueIndex},
    {65421, &K::Lens},
    {65427, &K::Reference},
    {65431, &K::AlwaysShowCopyright},
    {65430, &K::DefaultViewingAngle},
    {65430, &K::DefaultOrientation},
    {65433, &K::FocalPlaneTolerance},
    {65434, &K::FilterSetName},
    {65436, &K::GainRed},
    {65437, &K::GainGreen},
    {65438, &K::GainBlue},
    {65441, &K::IlluminationMode},
    {65442, &K::HardwareSerial},
    {65443, &K::MergedPixels},
    {65444, &K::JpegQuality},
    {65445, &K::RefocusInterval},
    {65446, &K::FocusOffset},
    {65448, &K::FirmwareVersion},
    {65449, &K::CalibrationInfo},
    {65450, &K::LabelObscured},
    {65451, &K::WaveLength},
    {65453, &K::LampAge},
    {65454, &K::ExposureTime},
    {65455, &K::FocusTime},
    {65456, &K::ScanTime},
    {65457, &K::WriteTime},
    {65458, &K::FullyAutomaticFocus},
    {65460, &K::FocusScore},
    {65465, &K::CondenserNA},
    {65463, &K::FocusScoreAlgorithm},
    {65476, &K::MedicalRegulation},
    {65477, &K::ScanInfo},
    {65468, &K::Barcode1},
    {65469, &K::Barcode2},
    {65470, &K::Barcode3},
    {65471, &K::Barcode4},
    {65472, &K::Barcode5},
    {65473, &K::Barcode6},
    {65474, &K::Barcode7},
    {65475, &K::Barcode8},
    {65500, &K::DefaultGamma},
};

constexpr std::uint16_t kOffsetX = 65422;
constexpr std::uint16_t kOffsetY = 65423;
constexpr std::uint16_t kExposureRatio = 65435;
constexpr std::uint16_t kOldGainGreen = 5437;
constexpr std::uint16_t kNewGainGreen = 65437;
constexpr std::uint16_t kWavelength = 65451;
constexpr std::uint16_t kFocusScoreTiles = 65461;
constexpr std::uint16_t kFocusScoreMap = 65462;
constexpr std::uint16_t kFocusPoints = 65439;
constexpr std::uint16_t kPrivateDirectory = 65535;

// Fluorescence set-up: the whole XML when a top-level element is named
// "FluorescenceScanningEnvironment", and the name and intensity of its first
// filter set. Text that does not parse is ignored.
void ApplyFluorescenceXml(const qixString& text, qixImage& image)
{
  if (text.empty())
    return;
  qixXmlDocument document;
  if (!document.Parse(text, false))
    return;
  const qixXmlNode* environment = FindXmlChildElement(&document, "FluorescenceScanningEnvironment");
  if (!environment)
    return;
  image.SetMetadata(qixOmeImageKeys::FluoEnv, text);
  const qixXmlNode* filterSet = FindXmlChildElement(environment, "FilterSet");
  if (!filterSet)
    return;
  const qixVariant name = GetXmlAttribute(filterSet, "Name");
  if (!name.GetString(false).empty())
    image.SetMetadata(qixOmeImageKeys::FluoEnvFilterSetName, name.GetString(false));
  const qixVariant intensity = GetXmlAttribute(filterSet, "ExcitationIntensity");
  if (intensity.IsSet())
    image.SetMetadata(K::LedPower, static_cast<std::int64_t>(intensity.GetInt64()));
}

}  // namespace

void qixTiffReader::ReadPrivateTags(const qixTiffTagBlock& block, qixImage& image)
{
  if (block.Find(kOffsetX) && block.Find(kOffsetY)) {
    const std::int64_t dx = GetTagValue(block, kOffsetX).GetInt64();
    const std::int64_t dy = GetTagValue(block, kOffsetY).GetInt64();
    qixRect bounds = image.GetPhysicalBounds();
    bounds.left = static_cast<std::int32_t>(bounds.left + dx);
    bounds.right = static_cast<std::int32_t>(bounds.right + dx);
    bounds.top = static_cast<std::int32_t>(bounds.top + dy);
    bounds.bottom = static_cast<std::int32_t>(bounds.bottom + dy);
    image.SetPhysicalBounds(bounds);
  }
  for (const auto& [tag, key] : kPlainTags)
    if (block.Find(tag))
      image.SetMetadata(*key, GetTagValue(block, tag));

  if (block.Find(kExposureRatio)) {
    const qixVariant ratio = GetTagValue(block, kExposureRatio);
    const float value = ratio.GetFloat();
    if (value > 0.0f && value < 1000000.0f)
      image.SetMetadata(K::ExposureRatio, ratio);
  }
  // An older number of the green gain, used only without the current one.
  if (block.Find(kOldGainGreen) && !block.Find(kNewGainGreen))
    image.SetMetadata(K::GainGreen, GetTagValue(block, kOldGainGreen));
  if (block.Find(kWavelength))
    image.SetWavelength(GetTagValue(block, kWavelength).GetFloat());

  std::uint32_t highWord = 0;
  const qixTiffEntry* tiles = block.Find(kFocusScoreTiles, &highWord);
  if (tiles && block.Find(kFocusScoreMap)) {
    const std::uint64_t counts = qixTiffTagBlock::GetExtendedValue(*tiles, highWord);
    image.SetMetadata(K::FocusScoreMapTileCountX, static_cast<std::int64_t>((counts >> 16) & 0xFFFF));
    image.SetMetadata(K::FocusScoreMapTileCountY, static_cast<std::int64_t>(counts & 0xFFFF));
    image.SetMetadata(K::FocusScoreMap, EncodeBase64(ReadTagData(block, kFocusScoreMap, false)));
  }
  const qixTiffEntry* points = block.Find(kFocusPoints, &highWord);
  if (points) {
    image.SetMetadata(qixQixiImageKeys::FocusPointsOffset,
                      static_cast<std::int64_t>(qixTiffTagBlock::GetExtendedValue(*points, highWord)));
    image.SetMetadata(K::NoFocusPoints, static_cast<std::int64_t>(points->count / 3));
  }

  if (block.Find(kPrivateDirectory)) {
    const std::int64_t offset = GetTagValue(block, kPrivateDirectory).GetInt64();
    CheckRange(static_cast<std::uint64_t>(offset), 2, "private directory");
    qixTiffTagBlock privateBlock;
    qixFileAccessor accessor = GetFile()->OpenRead(0, offset);
    privateBlock.Read(accessor, IsLittleEndian(), IsBigTiff(), offset, GetFileSize());
    if (privateBlock.Find(2))
      ApplyFluorescenceXml(GetTagValue(privateBlock, 2).GetString(false), image);
    if (privateBlock.Find(3))
      image.SetMetadata(qixOmeImageKeys::LibraryInfo, GetTagValue(privateBlock, 3));
    if (privateBlock.Find(4))
      image.SetMetadata(K::ProcessedImage, GetTagValue(privateBlock, 4));
  }
}
