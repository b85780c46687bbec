/*
 * Opens a slide as a pyramid of levels and answers image calls from the level that suits each one.
 * The constructor runs Open, which walks the TIFF directories and sorts each into a level, the
 * macro, a label or nothing. The first level becomes the main image, whose size is the coordinate
 * system for region requests and level selection. Macro and labels are kept undecoded until
 * MakeAssociatedImages or ReadReference needs them; both run their work once and expect
 * m_associatedMutex to be held by the caller.
 */
#include "formats/svs/qixSvsImage.h"

#include "formats/common/qixLensFromPixelSize.h"
#include "formats/svs/qixLabelBarcode.h"
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "foundation/qixStringHelpers.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const qixString kSvsImageClassName = "qixSvsImage";

// 24-bit blue-first pixels, rows padded to 4 bytes: the layout of a
// top-down 24-bit Windows device-independent bitmap.
const qixPixelFormat kColourFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};

// The longest side a macro or label picture may have. Both are photographs
// of a glass slide of a few thousand pixels at most; a directory that
// claims more is damaged (a size field hit in a copy), and decoding it,
// combining it and scanning it for a barcode would take minutes.
constexpr std::int32_t kMaxAssociatedSide = 16384;

// Rounds half away from zero. The range test is written as a negation so that NaN, for which each
// comparison is false, also ends in the exception instead of an undefined cast. A width of 40000
// pixels at 250 nm gives 10000000.
std::int32_t RoundToInt32(double value, const qixString& file)
{
  const double rounded = std::round(value);
  if (!(rounded >= INT_MIN && rounded <= INT_MAX))
    throw qixImageException(1037, FormatString("physical size out of range in SVS file '%s'", file.c_str()));
  return static_cast<std::int32_t>(rounded);
}

// The copy holds its own decoded pixels, so the file-backed source can be released afterwards.
// Decoding errors pass through to the caller.
std::unique_ptr<qixRawBufferImage> CopyToColour(qixImage& image)
{
  auto copy = std::make_unique<qixRawBufferImage>(image.GetRawPixelDimensions(), kColourFormat);
  copy->CopyFromImage(image, qixEmptyOptions);
  return copy;
}

float LargerSide(const qixImage& image)
{
  const qixSize size = image.GetRawPixelDimensions();
  return static_cast<float>(std::max(size.width, size.height));
}

}  // namespace

// Cuts the text at each bar and stores one entry per field. "Scan A|AppMag = 20|MPP = 0.25" gives
// "Scan A" under its own name, "AppMag" as "20" and "MPP" as "0.25". Only the first "=" of a field
// separates, so later ones stay in the value.
qixObjectMap<qixVariant> ParseSvsDescription(const qixString& text)
{
  qixObjectMap<qixVariant> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    const qixString field = text.substr(start, bar == qixString::npos ? qixString::npos : bar - start);
    const std::size_t equals = field.find('=');
    // Position 0 means the field has no key, and it is dropped. A field with no "=" at all has
    // npos here and is kept, an empty one included.
    if (equals != 0) {
      const qixString key = Trimmed(equals == qixString::npos ? field : qixString(field.substr(0, equals)));
      const qixString value = Trimmed(equals == qixString::npos ? field : qixString(field.substr(equals + 1)));
      fields[key] = qixVariant(value);
    }
    if (bar == qixString::npos)
      break;
    // After a trailing bar, start equals the text's length, which substr still accepts; the last
    // field is then empty.
    start = bar + 1;
  }
  return fields;
}

namespace {

// Either tag is enough to count as tiled. Open relies on this to tell reduced levels from stripped
// pictures.
bool IsTiled(const qixTiffTagBlock& block)
{
  return block.Find(qixTiffTag::TileWidth) || block.Find(qixTiffTag::TileOffsets);
}

// Whether a level of this size is the main image reduced by a factor of 2
// or more that is whole or nearly so: each side within one pixel of the
// main side divided by the rounded factor of the widths.
bool IsReducedSize(const qixSize& level, const qixSize& main)
{
  if (level.width <= 0 || level.height <= 0 || level.width >= main.width)
    return false;
  // For a main image of 1000 x 803 and a level of 333 x 267 the factor is 3.003, rounded to 3; the
  // exact sides would be 333.33 and 267.67, both within one pixel, so the level is accepted. A
  // level of 333 x 300 fails on its height.
  const double factor = std::round(static_cast<double>(main.width) / level.width);
  if (factor < 2.0)
    return false;
  const auto near = [factor](std::int32_t side, std::int32_t mainSide) {
    return std::abs(static_cast<double>(mainSide) / factor - side) <= 1.0;
  };
  return near(level.width, main.width) && near(level.height, main.height);
}

}  // namespace

std::unique_ptr<qixImage> CombineLabelAndSlideImage(qixImage& label, qixImage& macro)
{
  const qixSize labelSize = label.GetRawPixelDimensions();
  const qixSize macroSize = macro.GetRawPixelDimensions();
  // The label's width follows the factor that brings it to the macro's height. A label of 600 x
  // 800 beside a macro of 1200 x 400 has k = 0.5 and w = 300, so the result is 1500 x 400 with the
  // macro starting at column 300.
  const float k = static_cast<float>(macroSize.height) / static_cast<float>(labelSize.height);
  const double scaled = std::trunc(static_cast<double>(labelSize.width) * k);
  // The sum is made in 64 bits and checked before it is narrowed to 32 bits and before any pixels
  // are allocated.
  if (!(scaled >= 0.0) || !qixLimits::ImageFits(static_cast<std::int64_t>(scaled) + macroSize.width,
                                                macroSize.height, 3))
    throw qixImageException(1037, "combined label and slide image exceeds the image size limits");
  const auto w = static_cast<std::int32_t>(scaled);
  auto combined = std::make_unique<qixRawBufferImage>(w + macroSize.width, macroSize.height, kColourFormat);
  // A very narrow label can truncate to no columns at all; the macro then fills the whole image
  // and the label rectangle has zero width.
  if (w > 0)
    label.ScaleFromROIToROI(*combined, {0, 0, labelSize.width, labelSize.height}, {0, 0, w, macroSize.height},
                            qixEmptyOptions);
  macro.ScaleFromROIToROI(*combined, {0, 0, macroSize.width, macroSize.height},
                          {w, 0, w + macroSize.width, macroSize.height}, qixEmptyOptions);
  combined->SetMetadata(qixImageKeys::LabelLeft, qixVariant(0));
  combined->SetMetadata(qixImageKeys::LabelTop, qixVariant(0));
  combined->SetMetadata(qixImageKeys::LabelRight, qixVariant(w));
  combined->SetMetadata(qixImageKeys::LabelBottom, qixVariant(macroSize.height));
  return combined;
}

// When Open throws, the destructor below does not run, but the members and the base class are
// still destroyed, so the levels and the file are released.
qixSvsImage::qixSvsImage(std::unique_ptr<qixFile> file)
{
  SetFile(std::move(file));
  Open();
}

// The images that read from the file go first, while the base class still owns it. m_main only
// points into m_levels and is cleared before its target is deleted.
qixSvsImage::~qixSvsImage()
{
  m_pendingMacro.reset();
  m_pendingLabels.clear();
  m_main = nullptr;
  m_levels.clear();
}

// Reads each directory once, in file order. The order matters: pixel size and wavelength carry
// forward from one directory to later ones, and the tests for reduced levels and thumbnails depend
// on whether a main image has been found yet.
void qixSvsImage::Open()
{
  using namespace qixImageKeys;
  qixTiffReader reader(GetFile());
  SetDataSize(reader.GetFileSize());
  const qixString fileName = reader.GetFilenameText();
  float n = 0.0f;  // nanometres per pixel of the main image
  float wavelength = 0.0f;

  std::int64_t offset = reader.GetFirstIfdOffset();
  bool more = true;
  while (more) {
    qixTiffTagBlock& block = reader.GetTagBlock();
    more = reader.ReadDirectory(offset, block, true);
    // The second argument is true until a main image exists. From then on a directory that yields
    // no image is passed over, and the slide opens without it.
    std::unique_ptr<qixImage> m = reader.CreateImage(block, m_main == nullptr);
    if (!m)
      continue;
    const qixVariant d = m->GetMetadata(Description);
    // Converters write the description on the main image only: a tiled
    // directory without one is a reduced level when its size is the main
    // image's divided by a whole or near-whole factor.
    if (d.IsNull() && (!m_levels.empty() || more) &&
        !(m_main && IsTiled(block) && IsReducedSize(m->GetRawPixelDimensions(), {m_pixelWidth, m_pixelHeight})))
      continue;
    const qixString text = d.GetString();
    const qixObjectMap<qixVariant> map = ParseSvsDescription(text);
    float mag = map.Get("AppMag").GetFloat();
    if (map.find("Emission Wavelength") != map.end())
      wavelength = map.Get("Emission Wavelength").GetFloat();
    // The first non-zero value is kept. MPP is in micrometres, so 0.25 becomes 250 nm. AddLevel
    // uses n only for the main image, so a value first found after that one changes nothing.
    if (n == 0.0f)
      n = map.Get("MPP").GetFloat() * 1000.0f;
    if (const qixVariant serial = map.Get("ScanScope ID"); !serial.IsNull())
      m->SetMetadata(HardwareSerial, serial);

    // The macro and label stay file-backed until they are first asked for.
    if (mag == 0.0f && ContainsText(text, "macro", false)) {
      m_pendingMacro = std::move(m);
      continue;
    }
    if (mag == 0.0f && ContainsText(text, "label", false)) {
      m_pendingLabels.push_back(std::move(m));
      continue;
    }
    // Reduced levels are tiled; a stripped directory after the main image
    // is the file's thumbnail, not a level of the pyramid.
    if (m_main && !IsTiled(block))
      continue;
    // The wavelength last read also applies to later levels whose own description has none.
    if (wavelength != 0.0f)
      m->SetWavelength(wavelength);
    AddLevel(std::move(m), n, mag, fileName);
  }
  FinishOpen();
  // A file holding nothing but a macro, labels or skipped directories ends here, and the image
  // never becomes initialised.
  if (m_levels.empty())
    throw qixImageException(1037, fileName);
  m_initialised = true;
}

// Must run with m_associatedMutex held. It stores and looks up images through the qixFileImage
// versions, because this class's own GetMetaImage and SetMetaImage would lock the same
// non-recursive mutex again.
void qixSvsImage::MakeAssociatedImages()
{
  using namespace qixImageKeys;
  if (m_associatedMade)
    return;
  // Set before the work, so a picture that fails is not decoded again on each later request.
  m_associatedMade = true;
  const qixString fileName = GetFilename();
  // A macro or label whose pixels do not decode is logged and left out;
  // the slide itself stays readable.
  const auto decoded = [&](qixImage& image, const char* what) -> std::unique_ptr<qixRawBufferImage> {
    const qixSize size = image.GetRawPixelDimensions();
    if (size.width > kMaxAssociatedSide || size.height > kMaxAssociatedSide) {
      LogFormat("The %s image of '%s' claims %d x %d pixels, more than a %s picture can have, and is left out", what,
                fileName.c_str(), size.width, size.height, what);
      return nullptr;
    }
    try {
      return CopyToColour(image);
    } catch (const qixException& e) {
      LogFormat("The %s image of '%s' cannot be decoded and is left out: %s", what, fileName.c_str(),
                e.GetMessage().c_str());
      return nullptr;
    }
  };
  if (m_pendingMacro) {
    if (auto macro = decoded(*m_pendingMacro, "macro"))
      qixFileImage::SetMetaImage(SlideImage, std::move(macro));
    m_pendingMacro.reset();
  }
  // Each label that decodes is stored under the same key in file order, so a later one is set
  // after an earlier one.
  for (const auto& pending : m_pendingLabels) {
    if (auto label = decoded(*pending, "label"))
      qixFileImage::SetMetaImage(LabelImage, std::move(label));
  }
  m_pendingLabels.clear();
  if (qixImage* slide = qixFileImage::GetMetaImage(SlideImage)) {
    const qixSize size = slide->GetRawPixelDimensions();
    // In portrait the label is taken to be part of the macro itself: 600 x 1800 pixels give the
    // rectangle {0, 0, 600, 600}. A separate label image is not combined in this case.
    if (size.height > size.width) {
      slide->SetMetadata(LabelLeft, qixVariant(0));
      slide->SetMetadata(LabelTop, qixVariant(0));
      slide->SetMetadata(LabelRight, qixVariant(size.width));
      slide->SetMetadata(LabelBottom, qixVariant(size.height / 3));
      slide->SetMetadata(LabelAngle, qixVariant(270));
    } else if (qixImage* label = qixFileImage::GetMetaImage(LabelImage)) {
      try {
        // The combined image is complete before it takes the macro's place, so slide is still
        // valid while it is being read, and a failure leaves the macro alone as SlideImage. The
        // slide pointer is not used after this call.
        qixFileImage::SetMetaImage(SlideImage, CombineLabelAndSlideImage(*label, *slide));
      } catch (const qixException& e) {
        LogFormat("The label and macro of '%s' cannot be combined: %s", fileName.c_str(), e.GetMessage().c_str());
      }
    }
  }
}

// Needs m_associatedMutex held, like MakeAssociatedImages, which it runs first so that the label
// exists. It makes a single attempt per image: if the barcode library is absent at that moment, a
// later request does not scan again.
void qixSvsImage::ReadReference()
{
  using namespace qixImageKeys;
  if (m_referenceRead)
    return;
  m_referenceRead = true;
  MakeAssociatedImages();
  qixImage* label = qixFileImage::GetMetaImage(LabelImage);
  // The cast gives null both when there is no label and when a label set from outside is of
  // another type; neither is scanned.
  auto* pixels = dynamic_cast<qixRawBufferImage*>(label);
  if (pixels == nullptr)
    return;
  // An unreadable barcode costs the slide its reference, not its opening.
  try {
    const qixString code = ReadLabelBarcode(*pixels);
    if (!code.empty())
      qixFileImage::SetMetadata(Reference, qixVariant(code));
  } catch (const qixException& e) {
    LogFormat("Label barcode of '%s' not read: %s", GetFilename().c_str(), e.GetMessage().c_str());
  }
}

qixImage* qixSvsImage::GetMetaImage(const qixMetadataKey& key, const qixImageOptions& options)
{
  // Other keys skip the lock and the decoding, so asking for them does not cost the time of making
  // the macro and label.
  if (key == qixImageKeys::SlideImage || key == qixImageKeys::LabelImage) {
    std::lock_guard lock(m_associatedMutex);
    MakeAssociatedImages();
  }
  return qixFileImage::GetMetaImage(key, options);
}

void qixSvsImage::SetMetaImage(const qixMetadataKey& key, std::unique_ptr<qixImage> image)
{
  // What the file holds is made first, so that the image set here stays.
  if (key == qixImageKeys::SlideImage || key == qixImageKeys::LabelImage) {
    std::lock_guard lock(m_associatedMutex);
    MakeAssociatedImages();
  }
  qixFileImage::SetMetaImage(key, std::move(image));
}

// The first level passed in becomes the main image and fixes the slide's size, lens and physical
// bounds; later ones are placed relative to it. The caller's n and mag have no effect on those
// later levels.
void qixSvsImage::AddLevel(std::unique_ptr<qixImage> m, float n, float mag, const qixString& fileName)
{
  using namespace qixImageKeys;
  if (m_main) {
    // The lens shrinks with the larger side: with a main image of 40000 x 30000 at lens 40, a
    // level of 10000 x 7500 has ratio 0.25 and gets lens 10. The bounds stay the main image's,
    // since the level shows the same area with fewer pixels.
    const float ratio = LargerSide(*m) / LargerSide(*m_main);
    m->SetMetadata(Lens, qixVariant(m_main->GetMetadata(Lens).GetFloat() * ratio));
    m->SetPhysicalBounds(m_main->GetPhysicalBounds());
  } else {
    // The magnification is estimated only when the description gave none and a pixel size is
    // known. The cast drops the fraction, so 252.6 nm is looked up as 252. With neither value the
    // main image gets no lens here.
    if (n != 0.0f && mag == 0.0f)
      mag = LensFromPixelSize(static_cast<std::int32_t>(n));
    if (mag != 0.0f)
      m->SetMetadata(Lens, qixVariant(mag));
    const qixSize size = m->GetRawPixelDimensions();
    // Without a pixel size n is 0 and the bounds collapse to {0, 0, 0, 0}.
    m->SetPhysicalBounds({0, 0, RoundToInt32(static_cast<double>(size.width) * n, fileName),
                          RoundToInt32(static_cast<double>(size.height) * n, fileName)});
    // The pointer is taken before the move below. It stays valid as m_levels grows, because only
    // the unique_ptr moves, not the image it owns.
    m_main = m.get();
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
    SetPhysicalBounds(m_main->GetPhysicalBounds());
  }
  m_levels.push_back(std::move(m));
}

// Runs after the last directory, when the levels are complete and the macro is still pending, so
// its size can be read without decoding it.
void qixSvsImage::FinishOpen()
{
  using namespace qixImageKeys;
  if (m_main) {
    if (qixColorProfilePtr profile = m_main->GetColorProfile(qixEmptyOptions)) {
      ShareColorProfile(*m_main);
      // A level with its own profile keeps it; the main image is in this list too and is passed
      // over for that reason.
      for (const auto& level : m_levels)
        if (!level->GetColorProfile(qixEmptyOptions))
          level->ShareColorProfile(*m_main);
    }
  }
  SetMetadata(DefaultGamma, qixVariant(1.8f));
  // A portrait macro turns the slide; its size is known without its pixels
  // (a damaged one, left out when asked for, turns nothing).
  if (m_pendingMacro) {
    const qixSize size = m_pendingMacro->GetRawPixelDimensions();
    if (size.height > size.width && size.height <= kMaxAssociatedSide) {
      SetMetadata(DefaultViewingAngle, qixVariant(270));
      SetMetadata(Orientation, qixVariant(270));
    }
  }
}

// The common guard for calls answered by the main image alone: the check comes before the
// dereference, and the operation's name goes into it.
qixImage& qixSvsImage::Main(const char* operation) const
{
  CheckOperation(operation, m_main != nullptr);
  return *m_main;
}

qixImage* qixSvsImage::SelectLevel(float scale) const
{
  return FindLevel(m_levels, {m_pixelWidth, m_pixelHeight}, scale);
}

std::int32_t qixSvsImage::GetNoChannels() const
{
  return Main("GetNoChannels").GetNoChannels();
}

std::vector<const qixImage*> qixSvsImage::GetLevelImages() const
{
  return LevelPointers(m_levels);
}

const qixString& qixSvsImage::GetClassName() const
{
  return kSvsImageClassName;
}

qixPixelFormatRanges qixSvsImage::GetCompatiblePixelFormats() const
{
  return Main("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

qixPixelFormat qixSvsImage::GetPixelFormat() const
{
  return Main("GetPixelFormat").GetPixelFormat();
}

std::int32_t qixSvsImage::GetBitsPerChannel() const
{
  return Main("GetBitsPerChannel").GetBitsPerChannel();
}

void qixSvsImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  // The check must come first, because SelectLevel returns null when there are no levels. Scale 1
  // picks the full level.
  CheckOperation("ConvertTo", m_main != nullptr);
  SelectLevel(1.0f)->ConvertTo(destination, options);
}

// Rectangles arrive in main image pixels. They are clipped, a level is chosen from the resulting
// scale, and the source is converted to that level's pixels before it draws.
void qixSvsImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                    const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised() && m_main != nullptr);
  qixRect source;
  qixRect target;
  if (!ClipRegionRequest(sourceRect, {0, 0, m_pixelWidth, m_pixelHeight}, destinationRect, destination.GetBounds(),
                         source, target))
    return;
  // The larger of the two ratios decides, so that neither axis is drawn from a level too coarse
  // for it. A source of 4000 x 4000 drawn into 1000 x 500 has ratios 0.25 and 0.125 and asks for a
  // level at 0.25.
  const float scale =
      std::max(static_cast<float>(target.bottom - target.top) / static_cast<float>(source.bottom - source.top),
               static_cast<float>(target.right - target.left) / static_cast<float>(source.right - source.left));
  qixImage* level = SelectLevel(scale);
  // Each axis by its own ratio: a level's height need not be reduced by
  // exactly the factor of its width.
  const qixRect mapped = MapRectToLevel(source, {m_pixelWidth, m_pixelHeight}, level->GetRawPixelDimensions());
  level->ScaleFromROIToROI(destination, mapped, target, options);
}

// Special keys are answered first, then the slide's own value, then the main image's. The last
// step is how the serial number and lens, which Open and AddLevel store on the level, are reached
// through the slide.
qixVariant qixSvsImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  using namespace qixImageKeys;
  if (key == HardwareMake)
    return qixVariant("Aperio");
  if (key == BackgroundColor) {
    // Scale 0 selects the coarsest level, the one with the fewest pixels to examine. It is null
    // after Close, hence the test.
    qixImage* coarsest = SelectLevel(0.0f);
    return coarsest ? coarsest->GetMetadata(key, options) : qixVariant();
  }
  // This only makes sure the scan has been tried; the text it stores is picked up by the ordinary
  // lookup further down.
  if (key == Reference) {
    std::lock_guard lock(m_associatedMutex);
    ReadReference();
  }
  if (key == UncompressedDataSize) {
    std::int64_t sum = 0;
    for (const auto& level : m_levels)
      sum += level->GetMetadata(key, options).GetInt64();
    return qixVariant(static_cast<long long>(sum));
  }
  qixVariant own = qixImage::GetMetadata(key, options);
  if (!own.IsNull() || !m_main)
    return own;
  return m_main->GetMetadata(key, options);
}

void qixSvsImage::Close()
{
  {
    std::lock_guard lock(m_associatedMutex);
    m_pendingMacro.reset();
    m_pendingLabels.clear();
    // Both flags are raised so that a request after closing does not start decoding or scanning
    // again.
    m_associatedMade = true;
    m_referenceRead = true;
  }
  // Levels are released before the base class closes the file they read from.
  m_main = nullptr;
  m_levels.clear();
  qixFileImage::Close();
}

void qixSvsImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised() && m_main != nullptr);
  const qixSize size = destination.GetRawPixelDimensions();
  // As with region drawing, the more demanding axis decides: 1000 x 500 from a main image of 40000
  // x 30000 gives 0.025 by width and about 0.017 by height, so 0.025 is used.
  const float scale = std::max(static_cast<float>(size.height) / static_cast<float>(m_pixelHeight),
                               static_cast<float>(size.width) / static_cast<float>(m_pixelWidth));
  SelectLevel(scale)->Resize(destination, options);
}

std::vector<qixChannelIntensities> qixSvsImage::GetChannelIntensities(const qixPoint& position,
                                                                     const qixImageOptions& options)
{
  // The position is passed on unchanged, so it refers to the main image's pixels and not to a
  // reduced level.
  return Main("GetChannelIntensities").GetChannelIntensities(position, options);
}

std::unique_ptr<qixFileImage> CreateSvsImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixSvsImage>(std::move(file));
}
