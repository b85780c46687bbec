/*
 * Opens an INI-headed slide whose focal layers and reduced map are separate pixel files, and draws
 * from the one that suits the requested scale and depth. The constructor parses the header and
 * runs Open, whose steps depend on their order: the layers fix pixel format and size, the header
 * metadata supplies the gamma that the profile step reads, and the macro, blob map and scan
 * information follow. Drawing calls first pass First, which demands a completed open and at least
 * one layer, and then pick their source through ChooseImage. Resize and region drawing finish by
 * applying the slide's own colour profile to the destination.
 */
#include "formats/vms/qixVmuImage.h"

#include "files/qixFileSystem.h"
#include "files/qixIniFile.h"
#include "formats/raw/qixRawFileImage.h"
#include "formats/vms/qixVmsIni.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "image/qixColorProfile.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRegionRequest.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdlib>

namespace {

namespace K = qixImageKeys;

const qixString kVmuImageClassName = "qixVmuImage";

// The scanner model's factory profile for a part of the slide (primary key,
// then fallback), else the built-in profile the open option names; applied
// to the image with its source metadata. Returns whether one was found.
bool ApplyDefaultProfile(qixImage& image, const qixColorProfileChoice& choice, const qixImageOptions& options,
                         const char* optionName)
{
  qixColorProfilePtr profile;
  qixString details;
  // The fallback key is tried only while no profile has been found, so details ends up holding the
  // key that succeeded. If neither succeeds, the option's text replaces it below, and the recorded
  // source details still name the profile in use.
  for (const qixString& key : {choice.primary, choice.fallback})
    if (!profile && !key.empty()) {
      profile = MakeColorProfile(key);
      details = key;
    }
  if (!profile) {
    details = options.Get(optionName).GetString(false);
    if (!details.empty())
      profile = FindBuiltInColorProfile(details);
  }
  if (!profile)
    return false;
  image.SetColorProfile(profile);
  image.SetMetadata(K::ColorProfileSource, profile->GetSourceKind());
  image.SetMetadata(K::ColorProfileSourceDetails, details);
  return true;
}

// Files of the slide's own formats are never opened as members: a header
// naming itself or another header would recurse.
bool IsHeaderName(const qixFilename& name)
{
  const qixString extension = name.GetExtensionLower();
  return extension == "vmu" || extension == "vms";
}

// Null stands for an empty name, a header file and a failed open alike, so callers need no handler
// of their own. OpenLayerImage and the blob map take null as the cue to try the file as raw
// pixels.
std::unique_ptr<qixImage> OpenKnown(const qixFilename& name, const qixImageOptions& options)
{
  if (name.empty() || IsHeaderName(name))
    return nullptr;
  try {
    return OpenImage(name, OpenImageQuiet, options);
  } catch (const qixException&) {
    return nullptr;
  }
}

}  // namespace

// Returns null only for an empty list: the test on best accepts the first image whatever its
// distance. The strict comparison keeps the earlier image on a tie, so with planes at 0 and 1000 a
// request for 500 gives the plane at 0. The pointer stays owned by the list.
qixImage* FindNearestPlane(const std::vector<std::unique_ptr<qixImage>>& images, std::int64_t z)
{
  qixImage* best = nullptr;
  std::int64_t bestDistance = (std::int64_t{1} << 30) - 1;
  for (const auto& image : images) {
    const std::int64_t distance = std::llabs(image->GetMetadata(qixImageKeys::PhysicalZ).GetInt64() - z);
    if (!best || distance < bestDistance) {
      best = image.get();
      bestDistance = distance;
    }
  }
  return best;
}

// Returns true only when something was drawn, which tells the caller whether a profile still has
// to be applied. The choose callback must return an image, since its result is used without a
// test; the VMU reader ensures this by calling First beforehand.
bool DrawSlideRegion(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                     qixSize slideSize, const std::function<qixImage*(double scale)>& choose,
                     const qixImageOptions& options)
{
  const qixSize target = destination.GetRawPixelDimensions();
  qixRect s;
  qixRect d;
  if (!ClipRegionRequest(sourceRect, {0, 0, slideSize.width, slideSize.height}, destinationRect,
                         {0, 0, target.width, target.height}, s, d))
    return false;
  // The larger of the two axis ratios decides, so the chosen image has enough detail for the more
  // demanding axis. A source of 4000 x 4000 drawn into 1000 x 500 asks for scale 0.25, not 0.125.
  const double scale = std::max(static_cast<double>(d.bottom - d.top) / (s.bottom - s.top),
                                static_cast<double>(d.right - d.left) / (s.right - s.left));
  qixImage* chosen = choose(scale);
  // Converts slide coordinates into those of the chosen image, using the width ratio for both
  // axes. With a slide 64000 wide and a map 2000 wide the factor is 32, so source columns 3200 to
  // 6400 become 100 to 200. Each edge is rounded by itself, so two adjoining regions still share
  // the same edge in the map.
  const double factor = static_cast<double>(slideSize.width) / chosen->GetRawPixelDimensions().width;
  auto divide = [factor](std::int32_t v) { return static_cast<std::int32_t>(std::llround(v / factor)); };
  const qixRect cs{divide(s.left), divide(s.top), divide(s.right), divide(s.bottom)};
  // A narrow source region can round to nothing in a reduced image: at factor 32, columns 0 to 10
  // both become 0. Nothing is drawn then, and the destination keeps its content.
  if (cs.right - cs.left < 1 || cs.bottom - cs.top < 1)
    return false;
  chosen->ScaleFromROIToROI(destination, cs, d, options);
  return true;
}

// Turns a file name from the header into a path beside the header, or into an empty name when it
// is refused. Separators and colons are rejected before the path is built, so "sub/a.raw" gives an
// empty name. Callers treat an empty result like an absent entry, which is an error for a layer
// but not for the map, macro or blob map.
qixFilename ResolveSlideMember(const qixFilename& header, const qixString& value)
{
  if (value.empty() || value == "." || value == ".." || value.find('/') != qixString::npos ||
      value.find('\\') != qixString::npos || value.find(':') != qixString::npos)
    return qixFilename();
  const qixFilename member = header.GetSibling(value);
  // A member is a file of the set itself, never a link to a remote slide.
  if (IsSlideLinkFile(member))
    return qixFilename();
  // A member that is a symbolic link must still lead into the set's own
  // folder: a slide must not read files from elsewhere by its name.
  if (!LeadsIntoFolder(member, header.GetFolder())) {
    LogFormat("Slide member '%s' leads outside the folder of '%s': ignored", member.c_str(), header.c_str());
    return qixFilename();
  }
  return member;
}

qixVmuImage::qixVmuImage(std::unique_ptr<qixFile> header, const qixImageOptions& options)
{
  // The size is checked before parsing, so an oversized header is never read into memory as INI
  // text.
  if (header->GetSize() > qixLimits::kMaxXmlBytes)
    throw qixImageException(1037, "VMU header too large: " + header->GetFilename());
  // Parsing has to come before SetFile, which takes ownership and leaves header null. SetFile in
  // turn comes before Open, because Open's steps resolve member names against the slide's own file
  // name.
  qixIniFile ini(false, *header);
  SetFile(std::move(header));
  Open(ini, options);
}

qixVmuImage::~qixVmuImage()
{
  m_map.reset();
  m_layerImages.clear();
}

// Opens a layer or the map, first as a known image format and otherwise as raw pixels laid out by
// m_format, which must therefore be set already. Null means the entry is absent, refused or not
// describable as raw data: OpenLayers fails the open for a layer but goes on without a map. An
// excessive size throws in both cases.
std::unique_ptr<qixImage> qixVmuImage::OpenLayerImage(const qixIniFile& ini, const qixString& key, bool map)
{
  const qixFilename name = ResolveSlideMember(GetImageFilename(), IniText(ini, key));
  if (name.empty() || IsHeaderName(name))
    return nullptr;
  const std::int64_t mapScale = IniInt(ini, "MapScale");
  const double scale = map ? static_cast<double>(mapScale) : 1.0;
  std::unique_ptr<qixImage> image = OpenKnown(name, qixEmptyOptions);
  if (!image) {
    // Raw data needs a size and a sample format from the header. Without a positive MapScale the
    // map's size cannot be derived, and zero bits means that BitsPerPixel was absent or not
    // positive.
    if (scale <= 0 || m_format.bits == 0)
      return nullptr;
    // The map's size is derived from the full image: PixelWidth 40000 with MapScale 32 gives 1250.
    // The values stay doubles until the limit below has been checked, so a huge header value
    // cannot overflow the conversion to int.
    const double width = std::round(static_cast<double>(IniInt(ini, "PixelWidth")) / scale);
    const double height = std::round(static_cast<double>(IniInt(ini, "PixelHeight")) / scale);
    if (width < 1 || height < 1)
      return nullptr;
    if (width > qixLimits::kMaxImageDimension || height > qixLimits::kMaxImageDimension)
      throw qixImageException(1037, "VMU image size too large in " + GetFilename());
    image = std::make_unique<qixRawFileImage>(std::make_unique<qixLocalFile>(name),
                                              qixSize{static_cast<int>(width), static_cast<int>(height)}, m_format);
  }
  // The map's lens is reduced by its scale, so a SourceLens of 20 with MapScale 32 gives 0.625.
  // ChooseImage compares these lens values to decide between map and layer.
  image->SetMetadata(K::Lens, ini.FindValue("SourceLens", 0).GetDouble() / scale);
  image->SetPhysicalBounds(CentredRect(IniInt(ini, "XOffsetFromSlideCentre"), IniInt(ini, "YOffsetFromSlideCentre"),
                                   IniInt(ini, "PhysicalWidth"), IniInt(ini, "PhysicalHeight")));
  return image;
}

// OpenLayers must run first, since it sets the format and size, and ReadHeaderMetadata must
// precede ApplyMicroProfile, which reads DefaultGamma and may replace it. m_initialised is set
// last, so First does not accept a slide whose open is still under way.
void qixVmuImage::Open(const qixIniFile& ini, const qixImageOptions& options)
{
  OpenLayers(ini);
  ReadHeaderMetadata(ini);
  ApplyMicroProfile(ini, options);
  ReadFocusPoints(ini);
  OpenMacroImages(ini, options);
  ReadScanInfo();
  m_initialised = true;
}

namespace {

// Clamping keeps the sample depth within 0 to 16 bits in both formats, since values from 17 up are
// divided by three channels. An absent entry gives 0.
std::int64_t VmuBitsPerPixel(const qixIniFile& ini)
{
  return std::clamp<std::int64_t>(IniInt(ini, "BitsPerPixel"), 0, 48);
}

// Bright-field scans (illumination modes 0, 12 and 16) have no filter set.
bool IsBrightField(std::int64_t mode)
{
  return mode == 0 || mode == 12 || mode == 16;
}

}  // namespace

void qixVmuImage::OpenLayers(const qixIniFile& ini)
{
  const std::int64_t bitsPerPixel = VmuBitsPerPixel(ini);
  // Up to 16 bits per pixel means one grey channel, and more means three colour channels: 16
  // becomes one 16-bit channel, 24 becomes three of 8 bits and 48 three of 16. Any PixelOrder
  // other than "BGR" is read as RGB.
  if (bitsPerPixel < 17) {
    m_format = {static_cast<std::int32_t>(bitsPerPixel), 1, qixPixelFormat::PackingBytes, 1, qixPixelFormat::ModelGrey};
  } else {
    const bool bgr = IniText(ini, "PixelOrder") == "BGR";
    m_format = {static_cast<std::int32_t>(bitsPerPixel / 3), 3, qixPixelFormat::PackingBytes, 1,
                bgr ? qixPixelFormat::ModelBGR : qixPixelFormat::ModelRGB};
  }
  std::int64_t layers = IniInt(ini, "NoLayers");
  if (layers <= 0)
    layers = 1;
  // Far more layers than any scanner writes would only allocate.
  layers = std::min<std::int64_t>(layers, 1001);
  const qixVmsLayerSpacing spacing = ReadLayerSpacing(ini, layers);
  const float wavelength = ini.FindValue("Wavelength", 0).GetFloat();
  // Layer indices run symmetrically around the middle layer, so NoLayers 5 gives h = 2 and the
  // keys ImageFile(-2) to ImageFile(2). A single layer gives h = 0 and the key ImageFile(0).
  const std::int64_t h = (layers - 1) / 2;
  // The results are dropped on purpose: this pass makes an unrepresentable depth throw before any
  // layer file is opened.
  for (std::int64_t i = -h; i <= h; ++i)
    VmsLayerDepth(spacing.spacing, spacing.offset, i, GetFilename());
  for (std::int64_t i = -h; i <= h; ++i) {
    const std::int32_t z = VmsLayerDepth(spacing.spacing, spacing.offset, i, GetFilename());
    std::unique_ptr<qixImage> layer = OpenLayerImage(ini, FormatString("ImageFile(%d)", static_cast<int>(i)), false);
    if (!layer)
      throw qixImageException(1037, GetFilename());
    layer->SetMetadata(K::PhysicalZ, z);
    layer->SetWavelength(wavelength);
    AddLayer(z);
    // The first layer opened, the one with the lowest index, provides the slide's size, bounds,
    // lens and data size. Resize and region drawing compute their scales from this size.
    if (m_layerImages.empty()) {
      const qixSize size = layer->GetRawPixelDimensions();
      m_pixelWidth = size.width;
      m_pixelHeight = size.height;
      SetPhysicalBounds(layer->GetPhysicalBounds());
      SetWavelength(wavelength);
      SetMetadata(K::Lens, layer->GetMetadata(K::Lens));
      SetDataSize(layer->GetDataSize());
    }
    m_layerImages.push_back(std::move(layer));
  }
  m_map = OpenLayerImage(ini, "MapFile", true);
  if (m_map)
    m_map->SetWavelength(wavelength);
}

void qixVmuImage::ReadHeaderMetadata(const qixIniFile& ini)
{
  for (const char* key : {"Reference", "Creator", "DefaultGamma", "HardwareModel", "HardwareSerial"})
    if (ini.FindValue(key).IsSet())
      SetMetadata(qixMetadataKey(K::kCategory, key), IniText(ini, key));
  if (ini.FindValue("DefaultViewingAngle").IsSet()) {
    SetMetadata(K::DefaultViewingAngle, IniText(ini, "DefaultViewingAngle"));
    SetMetadata(K::DefaultOrientation, IniText(ini, "DefaultViewingAngle"));
  }
  if (ini.FindValue("BitsPerPixel").IsSet()) {
    const std::int64_t bitsPerPixel = VmuBitsPerPixel(ini);
    SetMetadata(K::BitsPerChannel, bitsPerPixel < 17 ? bitsPerPixel : bitsPerPixel / 3);
  }
  if (ini.FindValue("MapScale").IsSet())
    SetMetadata(K::PyramidRatio, IniText(ini, "MapScale"));
  if (ini.FindValue("Wavelength").IsSet())
    SetMetadata(K::WaveLength, ini.FindValue("Wavelength", 0).GetFloat());
  for (const char* key : {"FocusTime", "ScanTime", "WriteTime"})
    if (ini.FindValue(key).IsSet())
      SetMetadata(qixMetadataKey(K::kCategory, key), IniText(ini, key));
  // The fallback applies only when the header gave no gamma. It has to be in place before
  // ApplyMicroProfile, which passes the value to the profile selection.
  if (qixImage::GetMetadata(K::DefaultGamma).IsNull())
    SetMetadata(K::DefaultGamma, 1.8);
  if (ini.FindValue("IlluminationMode").IsSet()) {
    SetMetadata(K::IlluminationMode, IniText(ini, "IlluminationMode"));
    if (!IsBrightField(IniInt(ini, "IlluminationMode"))) {
      const std::pair<const char*, const qixMetadataKey*> filter[] = {
          {"CubeName", &K::FilterSetName}, {"ExposureMultiplier", &K::ExposureRatio}, {"GainRed", &K::GainRed},
          {"GainGreen", &K::GainGreen},    {"GainBlue", &K::GainBlue}};
      for (const auto& [source, key] : filter)
        if (ini.FindValue(source).IsSet())
          SetMetadata(*key, IniText(ini, source));
    }
  }
}

void qixVmuImage::ApplyMicroProfile(const qixIniFile& ini, const qixImageOptions& options)
{
  // Colour profile of bright-field scans: the scanner model's built-in
  // profile, else the option's; any failure leaves the slide without one.
  if (!ini.FindValue("HardwareModel").IsSet() || !ini.FindValue("IlluminationMode").IsSet() ||
      !IsBrightField(IniInt(ini, "IlluminationMode")))
    return;
  try {
    const bool useGamma = options.Get("usegammaprofiles").GetBool();
    const qixColorProfileChoice choice =
        SelectBuiltInColorProfile(IniText(ini, "HardwareModel"), ColorProfileMain, 0,
                                  static_cast<int>(IniInt(ini, "HardwareSerial")), useGamma,
                                  qixImage::GetMetadata(K::DefaultGamma).GetFloat());
    // Gamma falls back to 1.0 only once a profile is attached; without one, the header's value or
    // 1.8 stays.
    if (ApplyDefaultProfile(*this, choice, options, "defaultcolorprofilemicro"))
      SetMetadata(K::DefaultGamma, 1.0);
  } catch (const qixException&) {
  }
}

void qixVmuImage::ReadFocusPoints(const qixIniFile& ini)
{
  // The upper bound limits the list whatever count the header claims, and a negative count becomes
  // 0. NoFocusPoints then records the clamped number, which matches the length of m_focusPoints.
  const std::int64_t points = std::clamp<std::int64_t>(IniInt(ini, "NoFocusPoints"), 0, 100000);
  if (points == 0)
    return;
  SetMetadata(K::NoFocusPoints, points);
  for (std::int64_t k = 0; k < points; ++k) {
    const int n = static_cast<int>(k);
    // Coordinates are stored in the order X, Y, Z, which GetMetadata relies on when it uses Axis 0
    // to 2 as the index. A missing coordinate becomes 0, so later points keep their numbers.
    m_focusPoints.push_back({static_cast<std::int32_t>(ini.FindValue(FormatString("FocusPoint%dX", n), 0).GetInt64()),
                             static_cast<std::int32_t>(ini.FindValue(FormatString("FocusPoint%dY", n), 0).GetInt64()),
                             static_cast<std::int32_t>(ini.FindValue(FormatString("FocusPoint%dZ", n), 0).GetInt64())});
  }
}

void qixVmuImage::OpenMacroImages(const qixIniFile& ini, const qixImageOptions& options)
{
  // The macro and the blob map share these bounds, centred on the slide, so both cover the same
  // physical area.
  const qixRect macroBounds = CentredRect(0, 0, IniInt(ini, "PhysicalMacroWidth"), IniInt(ini, "PhysicalMacroHeight"));
  if (std::unique_ptr<qixImage> macro =
          OpenKnown(ResolveSlideMember(GetImageFilename(), IniText(ini, "MacroImage")), options)) {
    try {
      // The macro camera has its own factory profile per scanner model.
      const qixColorProfileChoice choice =
          SelectBuiltInColorProfile(IniText(ini, "HardwareModel"), ColorProfileMacro, 0,
                                    static_cast<int>(IniInt(ini, "HardwareSerial")), false, 0.0f);
      // The profile must be applied before AttachSlideMacro, which takes ownership of the macro
      // and leaves the local pointer empty. An exception from either call is swallowed, since a
      // slide can be used without its macro.
      ApplyDefaultProfile(*macro, choice, options, "defaultcolorprofilemacro");
      AttachSlideMacro(*this, std::move(macro), macroBounds);
    } catch (const qixException&) {
    }
  }

  const qixFilename blobName = ResolveSlideMember(GetImageFilename(), IniText(ini, "BlobMapImage"));
  std::unique_ptr<qixImage> blob = OpenKnown(blobName, options);
  const std::int64_t blobWidth = IniInt(ini, "BlobMapWidth");
  const std::int64_t blobHeight = IniInt(ini, "BlobMapHeight");
  // A blob map that does not open as a known format is read as raw 8-bit grey, provided that the
  // header gives a name and both dimensions are between 1 and the image limit. Failure here leaves
  // the slide without a blob map.
  if (!blob && !blobName.empty() && blobWidth > 0 && blobHeight > 0 && blobWidth <= qixLimits::kMaxImageDimension &&
      blobHeight <= qixLimits::kMaxImageDimension) {
    try {
      blob = std::make_unique<qixRawFileImage>(
          std::make_unique<qixLocalFile>(blobName), qixSize{static_cast<int>(blobWidth), static_cast<int>(blobHeight)},
          qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 1, qixPixelFormat::ModelGrey});
    } catch (const qixException&) {
      blob.reset();
    }
  }
  if (blob) {
    blob->SetPhysicalBounds(macroBounds);
    SetMetaImage(K::BlobMap, std::move(blob));
  }
}

void qixVmuImage::ReadScanInfo()
{
  // Scan information beside the header, under the same temporary suffix.
  const qixFilename header = GetImageFilename();
  // The sibling is named from the final name, because a temporary suffix on the header would
  // otherwise end up inside the base name. The suffix is then put back on the result, so a slide
  // still being written finds its matching scan file.
  const qixFilename final = header.GetFinalName();
  qixFilename scanInfo = final.GetSibling(final.GetBaseName() + "_scaninfo.xml");
  if (header.IsTemporary())
    scanInfo.MakeTemporary();
  if (!scanInfo.Exists())
    return;
  try {
    qixLocalFile file(scanInfo);
    qixFileAccessor accessor = file.OpenRead(0, 0);
    const qixString text = accessor.ReadString(1, qixLimits::kMaxXmlBytes);
    if (!text.empty())
      SetMetadata(K::ScanInfo, text);
  } catch (const qixException&) {
  }
}

void qixVmuImage::ApplySlideProfile(qixWritableImage& destination, const qixImageOptions& options) const
{
  // The layers are raw pixels without profile of their own: the slide's
  // profile, chosen from the scanner model, applies to what they drew.
  const qixColorProfilePtr profile = GetColorProfile(qixEmptyOptions);
  if (profile && options.Get("usecolorprofile").GetInt64() != 0)
    destination.ApplyColorProfile(*profile);
}

// Guards the calls that need an opened slide. Its condition fails before Open has finished and
// again after Close, which empties the layer list. Some callers use only the check and ignore the
// returned layer.
qixImage& qixVmuImage::First(const char* operation) const
{
  CheckOperation(operation, m_initialised && !m_layerImages.empty());
  return *m_layerImages.front();
}

qixImage* qixVmuImage::ChooseImage(double scale, std::int32_t z) const
{
  if (m_layerImages.empty())
    return nullptr;
  // Scales above 1 count as 1, as no image holds more detail than a layer. With a SourceLens of 20
  // and a MapScale of 32 the map's lens is 0.625: scale 0.03 wants 0.6 and takes the map, while
  // 0.05 wants 1.0 and takes the layer nearest z. The map ignores z, having no depth of its own.
  const double wanted = m_layerImages.front()->GetMetadata(K::Lens).GetDouble() * std::min(scale, 1.0);
  if (m_map && wanted <= m_map->GetMetadata(K::Lens).GetDouble())
    return m_map.get();
  return FindNearestPlane(m_layerImages, z);
}

const qixString& qixVmuImage::GetClassName() const
{
  return kVmuImageClassName;
}

qixString qixVmuImage::GetFormatName() const
{
  return "Uncompressed Virtual Microscope Specimen";
}

std::int32_t qixVmuImage::GetNoChannels() const
{
  return First("GetNoChannels").GetNoChannels();
}

qixPixelFormatRanges qixVmuImage::GetCompatiblePixelFormats() const
{
  return First("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

qixPixelFormat qixVmuImage::GetPixelFormat() const
{
  // Called for its check alone; the answer is the format derived from the header.
  First("GetPixelFormat");
  return m_format;
}

std::int32_t qixVmuImage::GetBitsPerChannel() const
{
  First("GetBitsPerChannel");
  return m_format.bits;
}

void qixVmuImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  First("ConvertTo");
  ChooseImage(1.0, 0)->ConvertTo(destination, options);
}

void qixVmuImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  First("Resize");
  CheckOperation("Resize", destination.IsInitialised());
  const std::int32_t z = GetPhysicalZ(options);
  // Values below the limit are focus codes, not depths, so they must be diverted before
  // ChooseImage would treat them as a distance to a plane.
  if (z < qixFocusCodeLimit) {
    ConvertExtendedFocus(destination, options);
    return;
  }
  const qixSize target = destination.GetRawPixelDimensions();
  const double scale = std::max(static_cast<double>(target.height) / m_pixelHeight,
                                static_cast<double>(target.width) / m_pixelWidth);
  ChooseImage(scale, z)->Resize(destination, options);
  // The profile works on pixels already in the destination, so it has to follow the drawing.
  ApplySlideProfile(destination, options);
}

void qixVmuImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                    const qixRect& destinationRect, const qixImageOptions& options)
{
  First("ScaleFromROIToROI");
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  const std::int32_t z = GetPhysicalZ(options);
  if (z < qixFocusCodeLimit) {
    ScaleExtendedFocus(destination, sourceRect, destinationRect, options);
    return;
  }
  // The scale is known only after clipping, so the choice of image is passed as a callback that
  // keeps the requested z. When nothing was drawn, the profile is skipped and the destination's
  // existing pixels are not converted.
  if (DrawSlideRegion(destination, sourceRect, destinationRect, {m_pixelWidth, m_pixelHeight},
                      [&](double scale) { return ChooseImage(scale, z); }, options))
    ApplySlideProfile(destination, options);
}

qixVariant qixVmuImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // PointNo 3 with Axis 2 returns the value read from FocusPoint3Z. A missing attribute or an
  // index out of range falls through to the general lookup at the end.
  if (key == K::FocusPoint) {
    const qixVariant point = key.GetAttribute("PointNo");
    const qixVariant axis = key.GetAttribute("Axis");
    const std::int64_t n = point.GetInt64();
    const std::int64_t a = axis.GetInt64();
    if (point.IsSet() && axis.IsSet() && a >= 0 && a <= 2 && n >= 0 &&
        n < static_cast<std::int64_t>(m_focusPoints.size()))
      return qixVariant(m_focusPoints[static_cast<std::size_t>(n)][static_cast<std::size_t>(a)]);
  }
  if (key == K::CreationDateTime) {
    // The earlier of the header's creation and last-write times.
    if (auto* local = dynamic_cast<qixLocalFile*>(GetFile())) {
      const qixDateTime created = local->GetFileDate(2, FileDateNoThrow);
      if (created.IsValid() && created.GetTime() != 0)
        return qixVariant(created.Format(0, 1));
    }
  }
  // Adds up the focal layers and leaves the map out. After Close the list is empty, and the
  // general lookup answers instead.
  if (key == K::UncompressedDataSize && !m_layerImages.empty()) {
    std::int64_t sum = 0;
    for (const auto& layer : m_layerImages)
      sum += layer->GetMetadata(key, options).GetInt64();
    return qixVariant(sum);
  }
  return qixImage::GetMetadata(key, options);
}

void qixVmuImage::Close()
{
  // The member images are released before the base classes close the stack and the header file.
  m_map.reset();
  m_layerImages.clear();
  qixZStackImageBase::Close();
  qixFileImage::Close();
}

std::unique_ptr<qixFileImage> CreateVmuImage(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  return std::make_unique<qixVmuImage>(std::move(file), options);
}
