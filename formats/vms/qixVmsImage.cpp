/*
 * Opens a VMS slide and presents its many files as one image. Open builds, for each focal layer, a
 * tiled image from the JPEG grid (m_layerImages) and a small overview (m_maps), then compares the
 * header's AuthCode with the map file and reads the metadata. Drawing calls work out a scale and a
 * depth, and ChooseImage forwards them to a map or a full layer; depths that are focus codes go to
 * the extended-focus routines instead. Questions about the pixel format are answered by the first
 * layer, whose size also serves as the slide's size.
 */
#include "formats/vms/qixVmsImage.h"

#include "codecs/qixJpegImage.h"
#include "files/qixIniFile.h"
#include "formats/vms/qixVmsFileSets.h"
#include "formats/vms/qixVmsIni.h"
#include "formats/vms/qixVmuImage.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixTiledImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

namespace K = qixImageKeys;

const qixString kVmsImageClassName = "qixVmsImage";
constexpr int kRecordBytes = 40;

}  // namespace

// Folds eight sampled bytes of the map file into a 32-bit code, xor first and then multiply, with
// unsigned wrap-around. The positions, their order and both constants decide the result, so
// changing one makes existing headers fail the comparison in Open. 0 stands for "no code": an
// empty or unreadable file returns it, and a computed 0 is turned into 1.
std::uint32_t ComputeVmsAuthCode(const qixFilename& mapFile)
{
  try {
    qixLocalFile file(mapFile);
    const std::int64_t size = file.GetSize();
    if (size <= 0)
      return 0;
    const std::int64_t positions[8] = {16, 64, 256, 1024, size / 5, 2 * size / 5, 3 * size / 5, 4 * size / 5};
    qixFileAccessor accessor = file.OpenRead(0, 0);
    std::uint32_t code = 0x811C9DC5u;
    for (const std::int64_t position : positions) {
      std::uint8_t byte = 0;
      // The remainder keeps the fixed positions inside small files: in a file of 1,000 bytes,
      // position 1024 reads byte 24.
      accessor.Seek(position % size);
      accessor.Read(&byte, 1, "map file");
      code = (code ^ byte) * 16777619u;
    }
    return code == 0 ? 1 : code;
  } catch (const qixException&) {
    return 0;
  }
}

qixVmsImage::qixVmsImage(std::unique_ptr<qixFile> header, const qixImageOptions&)
{
  if (header->GetSize() > qixLimits::kMaxXmlBytes)
    throw qixImageException(1037, "VMS header too large: " + header->GetFilename());
  // Parsed before SetFile takes the file over, since header is null after the move.
  qixIniFile ini(false, *header);
  SetFile(std::move(header));
  Open(ini);
}

qixVmsImage::~qixVmsImage()
{
  m_maps.clear();
  m_layerImages.clear();
}

// Opens a file named by a header value, or throws; it never returns null. Slide headers are
// refused by extension, so a VMS file that names itself or another slide cannot start a chain of
// nested opens. The message gives the resolved name, or the header's name and the raw value when
// the value did not resolve.
std::unique_ptr<qixImage> qixVmsImage::OpenSiblingImage(const qixString& value)
{
  const qixFilename name = ResolveSlideMember(GetImageFilename(), value);
  const qixString extension = name.GetExtensionLower();
  std::unique_ptr<qixImage> image;
  if (!name.empty() && extension != "vms" && extension != "vmu")
    image = OpenImage(name, 0, qixEmptyOptions);
  if (!image)
    throw qixImageException(1037, name.empty() ? GetFilename() + ": " + value : qixString(name));
  return image;
}

namespace {

// The optimisation file beside a VMS header: per JPEG tile, one record of
// kRecordBytes per MCU row, whose first four bytes are the row's offset.
// The tiles take their records in order while the file lasts; a file that
// cannot be opened gives none.
class RowOffsetRecords {
 public:
  explicit RowOffsetRecords(const qixFilename& name)
  {
    if (name.empty() || !name.Exists())
      return;
    try {
      m_file = std::make_unique<qixLocalFile>(name);
      m_accessor = m_file->OpenRead(0, 0);
    } catch (const qixException&) {
      m_file.reset();
    }
    m_left = m_file ? m_file->GetSize() : 0;
  }

  // Hands the tile the next records of the file. Nothing in a record says which tile it belongs
  // to, so the calls must follow the order of the grid. A tile that is not a qixJpegImage takes no
  // records.
  void Apply(qixImage& tile)
  {
    auto* jpeg = dynamic_cast<qixJpegImage*>(&tile);
    if (!jpeg || !m_file)
      return;
    const std::int64_t wanted = static_cast<std::int64_t>(jpeg->GetNoMCURows()) * kRecordBytes;
    // A tile of 100 MCU rows wants 4,000 bytes. With 2,010 left it gets those, which make 50 whole
    // records; the last 10 bytes are dropped and later tiles receive an empty table.
    const std::int64_t take = std::min(wanted, m_left);
    std::vector<std::uint8_t> records(static_cast<std::size_t>(take));
    // A read error is not caught here and makes opening the slide fail, unlike a file that cannot
    // be opened.
    if (take > 0)
      m_accessor.Read(records.data(), static_cast<std::uint32_t>(take), "optimisation file");
    m_left -= take;
    const std::size_t count = records.size() / kRecordBytes;
    qixBuffer offsets;
    offsets.Allocate(count * 4, "row offsets", false);
    // Packs the first four bytes of each record together, in the byte order of the file.
    for (std::size_t k = 0; k < count; ++k)
      std::copy_n(records.data() + k * kRecordBytes, 4, offsets.GetData() + k * 4);
    jpeg->SetRowOffsets(offsets);
  }

 private:
  std::unique_ptr<qixLocalFile> m_file;
  // Declared after m_file, so it is destroyed before the file it reads from.
  qixFileAccessor m_accessor;
  std::int64_t m_left = 0;
};

}  // namespace

void qixVmsImage::Open(const qixIniFile& ini)
{
  const std::int64_t physicalWidth = IniInt(ini, "PhysicalWidth");
  const std::int64_t physicalHeight = IniInt(ini, "PhysicalHeight");
  // The centre lies at half the size, which puts the slide's corner at about the origin.
  const qixRect physical = CentredRect(physicalWidth / 2, physicalHeight / 2, physicalWidth, physicalHeight);
  OpenLayers(ini, physical);
  // Set once the layers exist: First refuses calls before this, and GetMetadata does not turn to
  // the layers.
  m_initialised = true;

  const std::int64_t authCode = IniInt(ini, "AuthCode");
  const qixFilename mapName = ResolveSlideMember(GetImageFilename(), IniText(ini, "MapFile"));
  // A stored 0 is refused outright, because ComputeVmsAuthCode also returns 0 for a map it cannot
  // read. The range tests are needed because the cast drops the upper bits: 2^32 + 5 would
  // otherwise compare equal to 5.
  if (authCode == 0 || static_cast<std::uint32_t>(authCode) != ComputeVmsAuthCode(mapName) ||
      authCode > UINT32_MAX || authCode < 0)
    throw qixImageException(1032, GetFilename());

  ReadHeaderMetadata(ini);
  // The macro image is optional: when its file or its values raise a qixException, the slide opens
  // without it.
  try {
    const qixFilename macroName = ResolveSlideMember(GetImageFilename(), IniText(ini, "MacroImage"));
    if (!macroName.empty()) {
      if (std::unique_ptr<qixImage> macro = OpenImage(macroName, 0, qixEmptyOptions))
        AttachSlideMacro(*this, std::move(macro),
                         CentredRect(0, 0, IniInt(ini, "PhysicalMacroWidth"), IniInt(ini, "PhysicalMacroHeight")));
    }
  } catch (const qixException&) {
  }
  // Set once more at the end, so the header's size stands whatever the steps above did to the
  // bounds.
  SetPhysicalBounds(physical);
}

// Builds the layers in the order of VmsLayerIndex, so layer 0 comes first and lies at the front of
// both lists. Each round adds one tiled image and one map, and a tile or map that cannot be opened
// ends the whole open with an exception.
void qixVmsImage::OpenLayers(const qixIniFile& ini, const qixRect& physical)
{
  RowOffsetRecords optimisation(ResolveSlideMember(GetImageFilename(), IniText(ini, "OptimisationFile")));
  // The same limits and the same fallback to one layer as in qixVmsFileSet, so the files opened
  // here match the files listed there.
  int layers = static_cast<int>(std::clamp<std::int64_t>(IniInt(ini, "NoLayers"), 0, kMaxVmsLayers));
  if (layers == 0)
    layers = 1;
  const qixVmsLayerSpacing spacing = ReadLayerSpacing(ini, layers);
  const int columns = static_cast<int>(std::clamp<std::int64_t>(IniInt(ini, "NoJpegColumns", 1), 0, kMaxVmsGridCells));
  const int rows = static_cast<int>(std::clamp<std::int64_t>(IniInt(ini, "NoJpegRows", 1), 0, kMaxVmsGridCells));
  if (static_cast<std::int64_t>(columns) * rows * layers > kMaxVmsGridCells)
    throw qixImageException(1037, "too many image files in " + GetFilename());
  const float wavelength = ini.FindValue("Wavelength", 0).GetFloat();
  const double lens = ini.FindValue("SourceLens", 0).GetDouble();

  for (int d = 0; d < layers; ++d) {
    const int n = VmsLayerIndex(d, layers);
    const std::int32_t z = VmsLayerDepth(spacing.spacing, spacing.offset, n, GetFilename());
    qixTiledImage::TileRows grid(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const qixString key = n != 0 ? FormatString("ImageFile(%d,%d,%d)", n, c, r)
                              : (c == 0 && r == 0) ? qixString("ImageFile")
                                                   : FormatString("ImageFile(%d,%d)", c, r);
        std::unique_ptr<qixImage> tile = OpenSiblingImage(IniText(ini, key));
        tile->SetMetadata(K::PhysicalZ, z);
        tile->SetWavelength(wavelength);
        // Has to stay in this loop, rows outside and columns inside, because the records are
        // handed out in sequence.
        optimisation.Apply(*tile);
        grid[static_cast<std::size_t>(r)].push_back(std::move(tile));
      }
    auto layer = std::make_unique<qixTiledImage>();
    layer->SetTiles(std::move(grid), qixSize{0, 0});
    layer->SetMetadata(K::Lens, lens);
    layer->SetMetadata(K::PhysicalZ, z);
    layer->SetPhysicalBounds(physical);
    AddLayer(z);
    // True only for layer 0. Its pixel size becomes the reference for the scales in Resize,
    // ScaleFromROIToROI and ChooseImage.
    if (m_layerImages.empty()) {
      const qixSize size = layer->GetRawPixelDimensions();
      m_pixelWidth = size.width;
      m_pixelHeight = size.height;
      SetPhysicalBounds(physical);
      SetWavelength(wavelength);
      SetMetadata(K::Lens, lens);
    }
    m_layerImages.push_back(std::move(layer));

    std::unique_ptr<qixImage> map = OpenSiblingImage(IniText(ini, n == 0 ? qixString("MapFile") : FormatString("MapFile(%d)", n)));
    // The map's centre is the slide's centre minus the header's offset: on a slide from 0 to
    // 20,000,000, an offset of 1,000,000 puts it at 9,000,000. Dividing by 2.0 keeps the half of
    // an odd sum for the rounding.
    const std::int64_t cx = std::llround((physical.left + physical.right) / 2.0) - IniInt(ini, "XOffsetFromSlideCentre");
    const std::int64_t cy = std::llround((physical.top + physical.bottom) / 2.0) - IniInt(ini, "YOffsetFromSlideCentre");
    map->SetPhysicalBounds(CentredRect(cx, cy, IniInt(ini, "MapPhysicalWidth"), IniInt(ini, "MapPhysicalHeight")));
    map->SetWavelength(wavelength);
    map->SetMetadata(K::PhysicalZ, z);
    m_maps.push_back(std::move(map));
  }
}

void qixVmsImage::ReadHeaderMetadata(const qixIniFile& ini)
{
  const std::pair<const char*, const qixMetadataKey*> texts[] = {
      {"SourceLens", &K::Lens},          {"Reference", &K::Reference},
      {"Creator", &K::Creator},          {"ExposureMultiplier", &K::ExposureRatio},
      {"GainRed", &K::GainRed},          {"GainGreen", &K::GainGreen},
      {"GainBlue", &K::GainBlue},        {"IlluminationMode", &K::IlluminationMode},
      {"CubeName", &K::FilterSetName},   {"HardwareModel", &K::HardwareModel},
      {"HardwareSerial", &K::HardwareSerial}, {"DefaultViewingAngle", &K::DefaultViewingAngle},
  };
  // Keys absent from the header are skipped, so they do not store empty texts as metadata.
  for (const auto& [source, key] : texts)
    if (ini.FindValue(source).IsSet())
      SetMetadata(*key, IniText(ini, source));
  if (ini.FindValue("DefaultViewingAngle").IsSet())
    SetMetadata(K::DefaultOrientation, IniText(ini, "DefaultViewingAngle"));
  // The ratio of layer 0 to its map, averaged over both sides: 40,000 x 30,000 over 1,250 x 938
  // gives 32 and 32, so 32. The average is an integer division, so 32 and 33 also give 32.
  if (!m_maps.empty()) {
    const qixSize mapSize = m_maps.front()->GetRawPixelDimensions();
    if (mapSize.width > 0 && mapSize.height > 0) {
      const std::int64_t qx = std::llround(static_cast<double>(m_pixelWidth) / mapSize.width);
      const std::int64_t qy = std::llround(static_cast<double>(m_pixelHeight) / mapSize.height);
      SetMetadata(K::PyramidRatio, (qx + qy) / 2);
    }
  }
  // Asks the base class directly. The override would fall through to a layer image, and a gamma
  // found there would keep the slide's default from being set.
  if (qixImage::GetMetadata(K::DefaultGamma).IsNull())
    SetMetadata(K::DefaultGamma, 1.8);
}

// Doubles as the state check: the drawing methods call it for that alone and ignore the image. The
// operation's name is passed on to CheckOperation.
qixImage& qixVmsImage::First(const char* operation) const
{
  CheckOperation(operation, m_initialised && !m_layerImages.empty());
  return *m_layerImages.front();
}

// Takes the maps when the first map still has enough pixels for the scale, otherwise the full
// layers, then the plane nearest to z. With a layer 40,000 wide and a map 1,250 wide the border is
// 0.03125: scale 0.02 uses a map, 0.05 a layer. Returns null without layers, which is why callers
// check first.
qixImage* qixVmsImage::ChooseImage(double scale, std::int32_t z) const
{
  if (m_layerImages.empty())
    return nullptr;
  const auto* candidates = &m_layerImages;
  // The width test comes before the division, so a layer of width 0 goes to the full layers.
  if (!m_maps.empty() && m_pixelWidth > 0 &&
      static_cast<double>(m_maps.front()->GetRawPixelDimensions().width) / m_pixelWidth >= scale)
    candidates = &m_maps;
  return FindNearestPlane(*candidates, z);
}

const qixString& qixVmsImage::GetClassName() const
{
  return kVmsImageClassName;
}

qixString qixVmsImage::GetFormatName() const
{
  return "Virtual Microscope Specimen";
}

std::int32_t qixVmsImage::GetNoChannels() const
{
  return First("GetNoChannels").GetNoChannels();
}

qixPixelFormat qixVmsImage::GetPixelFormat() const
{
  return First("GetPixelFormat").GetPixelFormat();
}

std::int32_t qixVmsImage::GetBitsPerChannel() const
{
  return First("GetBitsPerChannel").GetBitsPerChannel();
}

qixPixelFormatRanges qixVmsImage::GetCompatiblePixelFormats() const
{
  return First("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

void qixVmsImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  First("ConvertTo");
  ChooseImage(1.0, 0)->ConvertTo(destination, options);
}

void qixVmsImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  First("Resize");
  CheckOperation("Resize", destination.IsInitialised());
  const std::int32_t z = GetPhysicalZ(options);
  // Values below the limit are codes rather than depths, so they must be handled before
  // ChooseImage would look for a plane near them.
  if (z < qixFocusCodeLimit) {
    ConvertExtendedFocus(destination, options);
    return;
  }
  const qixSize target = destination.GetRawPixelDimensions();
  // The larger ratio decides, so the chosen image has enough pixels on the more demanding side:
  // 40,000 x 30,000 drawn into 1,000 x 1,500 gives 0.025 and 0.05, so 0.05.
  const double scale = std::max(static_cast<double>(target.height) / m_pixelHeight,
                                static_cast<double>(target.width) / m_pixelWidth);
  ChooseImage(scale, z)->Resize(destination, options);
}

void qixVmsImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                    const qixRect& destinationRect, const qixImageOptions& options)
{
  First("ScaleFromROIToROI");
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  const std::int32_t z = GetPhysicalZ(options);
  if (z < qixFocusCodeLimit) {
    ScaleExtendedFocus(destination, sourceRect, destinationRect, options);
    return;
  }
  // The regions refer to the full layer's pixel size even when a map is drawn. The callback picks
  // the image for the scale it is given, at the depth fixed above.
  DrawSlideRegion(destination, sourceRect, destinationRect, {m_pixelWidth, m_pixelHeight},
                  [&](double scale) { return ChooseImage(scale, z); }, options);
}

qixVariant qixVmsImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // The slide's size is the sum over its focal layers; the maps are not counted.
  if (key == K::UncompressedDataSize && !m_layerImages.empty()) {
    std::int64_t sum = 0;
    for (const auto& layer : m_layerImages)
      sum += layer->GetMetadata(key, options).GetInt64();
    return qixVariant(sum);
  }
  qixVariant own = qixImage::GetMetadata(key, options);
  // The slide's own value wins. Only an unset one is looked up in the full-scale image at depth 0,
  // and not before the layers are open.
  if (own.IsSet() || !m_initialised || m_layerImages.empty())
    return own;
  return ChooseImage(1.0, 0)->GetMetadata(key, options);
}

void qixVmsImage::Close()
{
  // The images go before the base classes close. With the layer list empty, First refuses later
  // calls although m_initialised is not reset here.
  m_maps.clear();
  m_layerImages.clear();
  qixZStackImageBase::Close();
  qixFileImage::Close();
}

std::unique_ptr<qixFileImage> CreateVmsImage(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  return std::make_unique<qixVmsImage>(std::move(file), options);
}
