/*
 * Presents a file with many directories as one image. Opening turns each directory into an image
 * of its own, sorts it by its lens value into a level or a meta image, and picks a main level that
 * supplies size, bounds and colour profile. Later calls pass through a check that opening has
 * finished, choose the level that suits the requested scale and focal plane, and hand the work to
 * it. The list of levels owns the images and the main pointer refers into that list, so the two
 * must be changed together.
 */
#include "formats/qixi/qixQixiImage.h"

#include "formats/qixi/qixQixiReader.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorProfile.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRegionRequest.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

namespace K = qixImageKeys;

const qixString kQixiImageClassName = "qixQixiImage";

// The lens value serves as the magnification by which levels are compared. Open keeps only images
// that have one and where it is not negative.
double LensOf(qixImage& image)
{
  return image.GetMetadata(K::Lens).GetDouble();
}

// Open stores 0 on a level without this key, so each level has a plane to compare.
std::int32_t PlaneOf(qixImage& image)
{
  return static_cast<std::int32_t>(image.GetMetadata(K::PhysicalZ).GetInt64());
}

// Widened before subtracting: the ends of the 32-bit range are 4294967295 apart, which would
// overflow in 32 bits.
std::int64_t Distance(std::int32_t a, std::int32_t b)
{
  return std::llabs(static_cast<std::int64_t>(a) - b);
}

// The built-in profile named by an option, or none without the option.
qixColorProfilePtr OptionProfile(const qixImageOptions& options, const char* name)
{
  const auto it = options.find(name);
  if (it == options.end())
    return nullptr;
  const qixString key = it->second.GetString(false);
  // An unknown name ends the open with code 8 rather than falling back silently; a null result
  // therefore means that the option was not given.
  qixColorProfilePtr profile = FindBuiltInColorProfile(key);
  if (!profile)
    throw qixImageException(8, "color profile: " + key);
  return profile;
}

// Rounds half away from zero: 1002 / 4 = 250.5 gives 251, 1001 / 4 = 250.25 gives 250. The divisor
// must not be zero.
std::int32_t RoundDiv(std::int64_t value, double divisor)
{
  return static_cast<std::int32_t>(std::llround(static_cast<double>(value) / divisor));
}

}  // namespace

qixQixiImage::qixQixiImage(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  // The file has to be set first, because Open builds its reader on GetFile().
  SetFile(std::move(file));
  Open(options);
}

qixQixiImage::~qixQixiImage()
{
  // The pointer refers into m_levels and is dropped before its target is destroyed.
  m_main = nullptr;
  m_levels.clear();
}

// Reads the directories in one pass, choosing the main level as it goes, and derives the values of
// the whole image afterwards, when all levels are known.
void qixQixiImage::Open(const qixImageOptions& options)
{
  qixQixiReader reader(GetFile());
  reader.SetDefaultColorProfile(0, OptionProfile(options, "defaultcolorprofilemicro"));
  reader.SetDefaultColorProfile(1, OptionProfile(options, "defaultcolorprofilemacro"));
  if (const auto it = options.find("usegammaprofiles"); it != options.end())
    reader.SetUseGammaProfiles(it->second.GetBool());
  SetDataSize(static_cast<std::uint64_t>(reader.GetFileSize()));

  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock& block = reader.GetTagBlock();
  bool more = offset != 0;
  while (more) {
    // The result tells whether another directory follows; the one just read is still handled
    // below. Since it is set before any continue, skipping an image cannot stall the loop or lose
    // the last directory.
    more = reader.ReadDirectory(offset, block, true);
    std::unique_ptr<qixImage> image = reader.CreateImage(block, true);
    // An image without a lens value is neither level nor meta image and is discarded.
    const qixVariant lensValue = image->GetMetadata(K::Lens);
    if (lensValue.IsNull())
      continue;
    const double lens = lensValue.GetDouble();
    if (lens < 0) {
      // Negative lens values are markers, not magnifications. The cast cuts towards zero, so -1.9
      // counts as -1, while -0.5 becomes 0 and matches neither case. Unmatched images are dropped.
      const std::int64_t kind = static_cast<std::int64_t>(lens);
      if (kind == -1) {
        const qixSize size = image->GetRawPixelDimensions();
        image->SetMetadata(K::LabelLeft, 0);
        image->SetMetadata(K::LabelTop, 0);
        // The label area starts as the left third at full height: a width of 1000 gives a right
        // edge of 333. It is set before the image is moved away.
        image->SetMetadata(K::LabelRight, size.width / 3);
        image->SetMetadata(K::LabelBottom, size.height);
        SetMetaImage(K::SlideImage, std::move(image));
      } else if (kind == -2) {
        SetMetaImage(K::BlobMap, std::move(image));
      }
      continue;
    }
    if (image->GetMetadata(K::PhysicalZ).IsNull())
      image->SetMetadata(K::PhysicalZ, 0);
    const std::int32_t z = PlaneOf(*image);
    AddLayer(z);
    // Taken before the move; the image stays at its address even when the vector grows.
    qixImage* level = image.get();
    m_levels.push_back(std::move(image));
    if (!m_main) {
      m_main = level;
    } else {
      const double mainLens = LensOf(*m_main);
      // The highest lens wins, and among equals the plane nearest 0. With (20, z 0), (40, z
      // -1000), (40, z 300) the third becomes main. At equal distance the earlier one stays.
      if (lens > mainLens || (lens == mainLens && Distance(z, 0) < Distance(PlaneOf(*m_main), 0)))
        m_main = level;
    }
  }
  if (!m_main)
    throw qixImageException(1037, GetFilename());

  const qixSize size = m_main->GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  SetPhysicalBounds(m_main->GetPhysicalBounds());
  ShareColorProfile(*m_main);

  const double mainLens = LensOf(*m_main);
  double below = 0;
  for (const auto& level : m_levels) {
    const double lens = LensOf(*level);
    // Finds the next lens below the main one: for 40, 10 and 2.5 it is 10, so the ratio is 4. A
    // lens of 0 is left out because it would be a divisor; without a lower lens no ratio is
    // stored.
    if (lens < mainLens && lens > 0 && lens > below)
      below = lens;
  }
  if (below > 0)
    SetMetadata(K::PyramidRatio, mainLens / below);

  qixColorProfilePtr labelProfile;
  // Unlike the two profiles above, an unknown name does not throw here.
  if (const auto it = options.find("defaultcolorprofilelabel"); it != options.end())
    labelProfile = FindBuiltInColorProfileNoCase(it->second.GetString(false));
  if (GetMetaImage(K::SlideImage))
    ExtractLabelImage(*this, labelProfile);
  // Set last, so that calls guarded by Main are refused until the image is complete.
  m_initialised = true;
}

qixImage& qixQixiImage::Main(const char* operation) const
{
  CheckOperation(operation, m_initialised && m_main != nullptr);
  return *m_main;
}

// Takes the lowest lens that still reaches the wanted one, then the plane nearest z among levels
// of that lens. With lenses 40, 10 and 2.5, scale 0.2 wants 8 and gets 10. Scales above 1 count as
// 1, and 0 gives the lowest lens. Lens goes before plane: a closer plane at another lens is not
// considered. Null comes back only without a main level, since the main level itself always
// qualifies.
qixImage* qixQixiImage::ChooseImage(double scale, std::int32_t z) const
{
  if (!m_main)
    return nullptr;
  const double wanted = LensOf(*m_main) * std::min(1.0, scale);
  qixImage* best = nullptr;
  double bestLens = 0;
  for (const auto& level : m_levels) {
    const double lens = LensOf(*level);
    if (lens < wanted)
      continue;
    if (!best || lens < bestLens) {
      best = level.get();
      bestLens = lens;
    } else if (lens == bestLens && Distance(PlaneOf(*level), z) < Distance(PlaneOf(*best), z)) {
      best = level.get();
    }
  }
  return best;
}

std::vector<const qixImage*> qixQixiImage::GetLevelImages() const
{
  return LevelPointers(m_levels);
}

const qixString& qixQixiImage::GetClassName() const
{
  return kQixiImageClassName;
}

qixString qixQixiImage::GetFormatName() const
{
  return "Ostrel Digital Pathology Image";
}

std::int32_t qixQixiImage::GetNoChannels() const
{
  return Main("GetNoChannels").GetNoChannels();
}

qixPixelFormat qixQixiImage::GetPixelFormat() const
{
  return Main("GetPixelFormat").GetPixelFormat();
}

qixPixelFormatRanges qixQixiImage::GetCompatiblePixelFormats() const
{
  return Main("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

std::int32_t qixQixiImage::GetBitsPerChannel() const
{
  Main("GetBitsPerChannel");
  // The deepest level decides, and the answer is at least 8.
  std::int32_t bits = 8;
  for (const auto& level : m_levels)
    bits = std::max(bits, level->GetBitsPerChannel());
  return bits;
}

void qixQixiImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  Main("ConvertTo");
  const std::int32_t z = GetPhysicalZ(options);
  // Values below the limit are codes for extended focus, not planes, and must not reach
  // ChooseImage as a distance.
  if (z < qixFocusCodeLimit) {
    ConvertExtendedFocus(destination, options);
    return;
  }
  qixImage* level = ChooseImage(1.0, z);
  CheckOperation("ConvertTo", level != nullptr);
  level->ConvertTo(destination, options);
}

void qixQixiImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  qixImage& main = Main("Resize");
  CheckOperation("Resize", destination.IsInitialised());
  const std::int32_t z = GetPhysicalZ(options);
  if (z < qixFocusCodeLimit) {
    ConvertExtendedFocus(destination, options);
    return;
  }
  const qixSize target = destination.GetRawPixelDimensions();
  const qixSize size = main.GetRawPixelDimensions();
  // The larger ratio is used so that the level has enough detail in both directions: 40000 x 20000
  // into 1000 x 1000 gives max(0.05, 0.025) = 0.05, which wants lens 2 when the main lens is 40.
  const double scale = std::max(static_cast<double>(target.height) / size.height,
                                static_cast<double>(target.width) / size.width);
  qixImage* level = ChooseImage(scale, z);
  CheckOperation("Resize", level != nullptr);
  level->Resize(destination, options);
}

// The source rectangle is in pixels of the main level. It is clipped, scaled to the chosen level,
// shifted by the difference in placement and clipped again before the level draws it.
void qixQixiImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                     const qixRect& destinationRect, const qixImageOptions& options)
{
  qixImage& main = Main("ScaleFromROIToROI");
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  const std::int32_t z = GetPhysicalZ(options);
  if (z < qixFocusCodeLimit) {
    ScaleExtendedFocus(destination, sourceRect, destinationRect, options);
    return;
  }
  const qixSize mainSize = main.GetRawPixelDimensions();
  const qixSize targetSize = destination.GetRawPixelDimensions();
  qixRect s;
  qixRect d;
  if (!ClipRegionRequest(sourceRect, {0, 0, mainSize.width, mainSize.height}, destinationRect,
                         {0, 0, targetSize.width, targetSize.height}, s, d))
    return;
  const double scale = std::max(static_cast<double>(d.bottom - d.top) / (s.bottom - s.top),
                                static_cast<double>(d.right - d.left) / (s.right - s.left));
  qixImage* level = ChooseImage(scale, z);
  CheckOperation("ScaleFromROIToROI", level != nullptr);
  const qixSize levelSize = level->GetRawPixelDimensions();
  // Taken from the widths and used for both axes. With widths 40000 and 10000 it is 4.
  const double factor = static_cast<double>(mainSize.width) / levelSize.width;
  // Edges are rounded, not sizes, so neighbouring requests that share an edge still share it on
  // the level.
  qixRect ls{RoundDiv(s.left, factor), RoundDiv(s.top, factor), RoundDiv(s.right, factor),
             RoundDiv(s.bottom, factor)};
  // Levels of the maker's files may be placed differently on the slide:
  // move the rectangle by the offset between the physical centres, in the
  // level's pixels.
  const qixRect mainBounds = GetPhysicalBounds();
  const qixRect levelBounds = level->GetPhysicalBounds();
  // In 64 bits: bounds from the file's placement tags may lie anywhere in
  // the 32-bit range, where their sums and spans do not fit 32 bits.
  const auto span = [](std::int32_t a, std::int32_t b) { return static_cast<double>(std::int64_t{b} - a); };
  const auto centre = [](std::int32_t a, std::int32_t b) {
    return std::llround((static_cast<double>(a) + static_cast<double>(b)) / 2.0);
  };
  const double nmPerPixelX = span(levelBounds.left, levelBounds.right) / levelSize.width;
  const double nmPerPixelY = span(levelBounds.top, levelBounds.bottom) / levelSize.height;
  // Bounds without extent give no pixel size; the rectangle then stays unshifted, which also
  // avoids dividing by zero.
  if (nmPerPixelX > 0 && nmPerPixelY > 0) {
    // Positive when the main centre lies further right: a difference of 50000 nm at 500 nm per
    // pixel moves the rectangle 100 pixels to the right.
    const std::int64_t dxNm = centre(mainBounds.left, mainBounds.right) - centre(levelBounds.left, levelBounds.right);
    const std::int64_t dyNm = centre(mainBounds.top, mainBounds.bottom) - centre(levelBounds.top, levelBounds.bottom);
    // A shift beyond any level's size moves the request off the level.
    const auto pixels = [](double v) {
      // Limited before the cast, because converting a double outside the 64-bit range is
      // undefined.
      return static_cast<std::int64_t>(std::clamp(std::round(v), -4.0 * qixLimits::kMaxImageDimension,
                                                  4.0 * qixLimits::kMaxImageDimension));
    };
    const std::int64_t dx = pixels(static_cast<double>(dxNm) / nmPerPixelX);
    const std::int64_t dy = pixels(static_cast<double>(dyNm) / nmPerPixelY);
    const auto moved = [](std::int32_t v, std::int64_t by) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(v + by, INT32_MIN, INT32_MAX));
    };
    ls = {moved(ls.left, dx), moved(ls.top, dy), moved(ls.right, dx), moved(ls.bottom, dy)};
  }
  if (ls.right - ls.left < 1 || ls.bottom - ls.top < 1)
    return;
  // Copies are kept because the clipping changes both rectangles; comparing afterwards shows
  // whether anything was cut off.
  const qixRect unclippedSource = ls;
  const qixRect unclippedDestination = d;
  ClipRoiToRoi(ls, {0, 0, levelSize.width, levelSize.height}, d, {0, 0, targetSize.width, targetSize.height});
  // Part of the request lies beyond the level: that part shows background.
  if (ls != unclippedSource || d != unclippedDestination) {
    const auto packed = static_cast<std::uint32_t>(GetMetadata(K::BackgroundColor, options).GetInt64());
    // Fills the whole destination rectangle, so it must come before the level is drawn over it.
    destination.Cls(qixColor(packed), unclippedDestination);
  }
  // A request entirely off the level ends here, with its background already painted.
  if (ls.right - ls.left < 1 || ls.bottom - ls.top < 1 || d.right - d.left < 1 || d.bottom - d.top < 1)
    return;
  level->ScaleFromROIToROI(destination, ls, d, options);
}

// Keys that concern the whole file are answered first; the rest come from values set on this
// image, then from the main level.
qixVariant qixQixiImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == K::FocusPoint)
    return GetFocusPoint(Main("GetMetadata"), key);
  if (key == K::BackgroundColor) {
    // Scale 0 selects the level with the lowest lens, at the plane nearest 0.
    qixImage* level = ChooseImage(0, 0);
    return level ? level->GetMetadata(key, options) : qixVariant();
  }
  if (key == K::UncompressedDataSize) {
    // Adds up the levels alone; meta images are not counted.
    std::int64_t sum = 0;
    for (const auto& level : m_levels)
      sum += level->GetMetadata(key, options).GetInt64();
    return qixVariant(sum);
  }
  // These must not fall through to the main level, whose answer would describe one directory
  // instead of the file. The last condition covers an image that is closed or still has no level.
  if (key == K::PyramidRatio || key == K::DataSize || !m_main)
    return qixImage::GetMetadata(key, options);
  const auto own = m_metadata.find(key.GetFullName());
  if (own != m_metadata.end())
    return own->second;
  return m_main->GetMetadata(key, options);
}

void qixQixiImage::Close()
{
  // Same order as in the destructor; the levels are released before the base classes close. Main
  // refuses calls afterwards because the pointer is null.
  m_main = nullptr;
  m_levels.clear();
  qixZStackImageBase::Close();
  qixFileImage::Close();
}

std::unique_ptr<qixFileImage> CreateQixiImage(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  return std::make_unique<qixQixiImage>(std::move(file), options);
}
