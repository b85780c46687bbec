/*
 * Sorts the frames of a DICOM data set by optical path and focal plane, and reads what the data
 * set says about one path. PlaceFrames loads the data set, takes its attribute lock, checks the
 * grid and frame size, then hands over to the full or the sparse placement. Full placement works
 * out path and plane from the frame's position alone, and either makes the images or records runs
 * that MakeDicomFrame turns into images later. Sparse placement reads each frame's own position
 * and makes the images in both modes. Several data sets may be placed into one map, whose paths
 * and sources then grow together.
 */
#include "formats/dicom/qixDicomFrames.h"

#include "formats/dicom/qixDicomDcmtk.h"
#include "formats/dicom/qixDicomFrameImage.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// Rounds to the nearest whole number and throws 1037 when the result does not fit 32 bits.
// Infinity and NaN are caught by the same test, before the cast, whose result would be undefined
// for them.
std::int32_t Rounded(double value, const qixDicomDataSet& set)
{
  const double r = std::round(value);
  if (!std::isfinite(r) || r > std::numeric_limits<std::int32_t>::max() ||
      r < std::numeric_limits<std::int32_t>::min())
    throw qixImageException(1037, "Frame geometry out of range in " + set.GetFilename());
  return static_cast<std::int32_t>(r);
}

// An optional count attribute (US/UL/IS), at least 1.
std::int64_t CountOf(const qixDicomDataSet& set, const qixDicomTag& tag)
{
  const qixVariant value = set.ReadValue(tag, false, false, true);
  std::int64_t count = 1;
  if (value.GetType() == qixVariant::TypeInteger)
    count = value.GetInt64();
  else if (value.GetType() == qixVariant::TypeString && !ParseDicomInteger(value.GetString(false), count))
    count = 1;
  // Zero, negative and unreadable counts all end as 1, so the placement can divide by the number
  // of focal planes without a further check.
  return count < 1 ? 1 : count;
}

// With nested set, the search also goes down into the item's own sequences, which is needed for
// functional groups, where the identifier sits a level deeper. A null item or a missing identifier
// gives an empty string.
qixString IdentifierOf(DcmItem* item, bool nested)
{
  OFString text;
  if (item != nullptr && item->findAndGetOFString(DcmTagKey(0x0048, 0x0106), text, 0, nested).good())
    return qixString(text.c_str());
  return qixString();
}

// The identifier of the optical path at an index of the Optical Path
// Sequence; the index as text when the sequence does not name it.
qixString PathIdentifier(DcmDataset& dataset, std::int64_t index, std::int64_t paths)
{
  DcmItem* item = nullptr;
  if (dataset.findAndGetSequenceItem(DcmTagKey(0x0048, 0x0105), item, static_cast<signed long>(index)).good()) {
    qixString id = IdentifierOf(item, false);
    if (!id.empty())
      return id;
  }
  // The number given counts from 1: index 0 of three unnamed paths becomes "1". A single unnamed
  // path stays empty.
  return paths > 1 ? FormatString("%lld", static_cast<long long>(index + 1)) : qixString();
}

// record: the frames go to the paths' recorded planes, with one new source.
void CreateTiledFull(qixDicomDataSet& set, const qixSize& grid, const qixSize& frameSize, const qixRect& bounds,
                     qixDicomFrameMap& frames, bool record)
{
  set.ReadValue({0x0028, 0x0008}, false, true, true);  // required here
  const std::int64_t count = set.GetNumberOfFrames();
  const qixVariant offsetValue = set.ReadValue({0x0020, 0x9228}, false, false, true);
  std::int64_t offset = 0;
  if (offsetValue.GetType() == qixVariant::TypeInteger)
    offset = offsetValue.GetInt64();
  if (offset < 0 || offset > std::numeric_limits<std::int32_t>::max())
    throw qixImageException(1037, "Invalid Concatenation Frame Offset Number in " + set.GetFilename());
  if (count == 0)
    return;
  const std::int64_t n = static_cast<std::int64_t>(grid.width) * grid.height;
  const std::int64_t focalPlanes = CountOf(set, {0x0048, 0x0303});
  const std::int64_t paths = CountOf(set, {0x0048, 0x0302});
  DcmDataset& dataset = set.GetDatasetLocked();
  // Taken before the new source is added, so it is the index that source will have; runs refer to
  // it by this number.
  const auto source = static_cast<std::uint32_t>(frames.Sources().size());
  if (record)
    frames.Sources().push_back({&set, frameSize, bounds});
  std::int64_t lastPath = -1;
  qixDicomPathFrames* pathFrames = nullptr;
  // Plane by plane: the frames k .. k + run - 1 share one.
  for (std::int64_t k = 0, run = 0; k < count; k += run) {
    // Places count from the start of the whole concatenation. With a 4 x 3 grid (n = 12), offset 6
    // and 20 frames, the runs are 6 frames in plane 0, 12 in plane 1 and the last 2 in plane 2.
    const std::int64_t linear = offset + k;
    const std::int64_t plane = linear / n;
    run = std::min(n - linear % n, count - k);
    // Planes run fastest within a path: with 3 focal planes and 2 paths, plane 4 is path 1, key 1.
    // With a single path the key is the plane itself and is not wrapped.
    const std::int64_t path = paths > 1 ? plane / focalPlanes : 0;
    const std::int64_t key = paths > 1 ? plane % focalPlanes : plane;
    if (path != lastPath) {
      // The pointer leads into the map's vector of paths, which may move when a path is added. It
      // is fetched anew at each change of path and not used across one.
      pathFrames = &frames.Path(PathIdentifier(dataset, path, paths));
      lastPath = path;
    }
    if (record) {
      qixDicomRecordedPlane& recorded = pathFrames->recorded[static_cast<std::int32_t>(key)];
      // DICOM frame numbers start at 1 while k starts at 0, hence the + 1.
      recorded.runs.push_back({source, static_cast<std::int32_t>(k + 1), static_cast<std::size_t>(run)});
      recorded.frames += static_cast<std::size_t>(run);
      continue;
    }
    auto& list = pathFrames->planes[static_cast<std::int32_t>(key)];
    for (std::int64_t f = k; f < k + run; ++f)
      list.push_back(std::make_unique<qixDicomFrameImage>(&set, static_cast<std::int32_t>(f + 1), frameSize, 0, bounds));
  }
}

void CreateTiledSparse(qixDicomDataSet& set, const qixSize& frameSize, const qixSize& extent,
                       qixDicomFrameMap& frames)
{
  const qixDicomOrientation orientation = set.GetOrientation();
  DcmDataset& dataset = set.GetDatasetLocked();
  DcmSequenceOfItems* sequence = nullptr;
  if (dataset.findAndGetSequence(DcmTagKey(0x5200, 0x9230), sequence, false, false).bad() || sequence == nullptr)
    throw qixImageException(1037, "Tiled sparse but Per Frame Functional Groups Sequence not present");
  // The instance's own optical path, for frames that do not name theirs.
  qixString instancePath;
  // The shared functional groups hold what applies to all frames, so their identifier is tried
  // before the Optical Path Sequence.
  DcmItem* shared = nullptr;
  if (dataset.findAndGetSequenceItem(DcmTagKey(0x5200, 0x9229), shared, 0).good())
    instancePath = IdentifierOf(shared, true);
  // Asking for index 0 of one path gives the first item's identifier, or an empty string rather
  // than a made-up number.
  if (instancePath.empty())
    instancePath = PathIdentifier(dataset, 0, 1);
  // When the orientation swaps the axes, the slide's Y offset becomes the horizontal position and
  // its X offset the vertical one. The flips further down apply after this swap.
  const DcmTagKey xKey = orientation.axesSwapped ? DcmTagKey(0x0040, 0x073A) : DcmTagKey(0x0040, 0x072A);
  const DcmTagKey yKey = orientation.axesSwapped ? DcmTagKey(0x0040, 0x072A) : DcmTagKey(0x0040, 0x073A);
  const unsigned long count = sequence->card();
  for (unsigned long i = 0; i < count; ++i) {
    DcmItem* item = sequence->getItem(i);
    Float64 x = 0.0, y = 0.0, z = 0.0;
    // The search is nested because the offsets lie in a sequence inside the frame's item.
    if (item == nullptr || item->findAndGetFloat64(xKey, x, 0, true).bad())
      throw qixImageException(1037, "Could not read frame x-offset (0040,072a) from " + set.GetFilename());
    if (item->findAndGetFloat64(yKey, y, 0, true).bad())
      throw qixImageException(1037, "Could not read frame y-offset (0040,073a) from " + set.GetFilename());
    if (item->findAndGetFloat64(DcmTagKey(0x0040, 0x074A), z, 0, true).bad())
      throw qixImageException(1037, "Could not read frame z-offset (0040,074a) from " + set.GetFilename());
    // X and Y are in millimetres and become nanometres: 12.5 gives 12500000, or -12500000 when
    // flipped. Z is in micrometres, so it needs only a factor of 1000.
    const std::int32_t left = Rounded(x * 1000000.0 * (orientation.xFlipped ? -1.0 : 1.0), set);
    const std::int32_t top = Rounded(y * 1000000.0 * (orientation.yFlipped ? -1.0 : 1.0), set);
    const std::int32_t depth = Rounded(z * 1000.0, set);
    // The sum is made in double and range-checked, so a frame near the 32-bit limit throws instead
    // of wrapping round.
    const qixRect bounds{left, top, Rounded(static_cast<double>(left) + extent.width, set),
                         Rounded(static_cast<double>(top) + extent.height, set)};
    qixString path = IdentifierOf(item, true);
    if (path.empty())
      path = instancePath;
    frames.Planes(path)[depth].push_back(std::make_unique<qixDicomFrameImage>(
        &set, static_cast<std::int32_t>(i + 1), frameSize, depth, bounds));
  }
}

}  // namespace

// Searches in order of first meeting and compares identifiers exactly. The reference returned
// holds only until another path is added, since that may move the vector's elements.
qixDicomPathFrames& qixDicomFrameMap::Path(const qixString& identifier)
{
  for (qixDicomPathFrames& path : m_paths) {
    if (path.identifier == identifier)
      return path;
  }
  m_paths.push_back({identifier, {}, {}});
  return m_paths.back();
}

// Walks the runs, taking each count off the place until it falls inside one. With runs of 5 and 3
// frames that both start at frame 1, place 6 becomes place 1 of the second run, which is frame 2.
// A place past the end gives a null run; the pointer returned is into runs and ends with any
// change to them.
std::pair<const qixDicomFrameRun*, std::int32_t> qixDicomRecordedPlane::At(std::size_t place) const
{
  for (const qixDicomFrameRun& run : runs) {
    if (place < run.count)
      return {&run, run.first + static_cast<std::int32_t>(place)};
    place -= run.count;
  }
  return {nullptr, 0};
}

// The sources must be those of the map the plane was recorded in, as runs name them by index; an
// index outside the list throws from at(). A place beyond the plane's frames gives null.
std::unique_ptr<qixImage> MakeDicomFrame(const std::vector<qixDicomFrameSource>& sources,
                                         const qixDicomRecordedPlane& plane, std::size_t place)
{
  const auto [run, number] = plane.At(place);
  if (run == nullptr)
    return nullptr;
  const qixDicomFrameSource& source = sources.at(run->source);
  return std::make_unique<qixDicomFrameImage>(source.dataSet, number, source.frameSize, 0, source.bounds);
}

namespace {

void PlaceFrames(qixDicomDataSet& dataSet, const qixSize& grid, qixDicomFrameMap& frames, bool record)
{
  // Loading comes first, so the searches that follow see the complete data set.
  dataSet.EnsureFullyLoaded();
  // DCMTK's own searches below share the data set with other readers.
  qixScopedLock lock(dataSet.GetAttributeLock());
  if (grid.width < 1 || grid.height < 1 || grid.width > qixLimits::kMaxImageDimension ||
      grid.height > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, FormatString("Invalid frame grid %d x %d for %s", grid.width, grid.height,
                                               dataSet.GetFilename().c_str()));
  const qixSize frameSize = dataSet.GetFrameSize();
  if (frameSize.width < 1 || frameSize.height < 1 || frameSize.width > qixLimits::kMaxImageDimension ||
      frameSize.height > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, FormatString("Invalid frame size %d x %d in %s", frameSize.width,
                                               frameSize.height, dataSet.GetFilename().c_str()));
  const qixDicomPixelSpacing spacing = dataSet.GetPixelSpacing();
  // The physical size of a frame is its pixels times the spacing: 256 pixels at 500 give 128000.
  const qixSize extent{Rounded(frameSize.width * spacing.x, dataSet), Rounded(frameSize.height * spacing.y, dataSet)};
  // The record flag reaches only the full placement. Sparse frames each have their own bounds and
  // so cannot share one source.
  if (dataSet.IsTiledFull())
    CreateTiledFull(dataSet, grid, frameSize, {0, 0, extent.width, extent.height}, frames, record);
  else
    CreateTiledSparse(dataSet, frameSize, extent, frames);
}

// The last value of one channel of a palette, as a fraction of the
// descriptor's full scale: the end of its segmented table's last segment
// (discrete or linear; an indirect segment is not followed), else the last
// entry of its plain table; -1 when there is none or it cannot be read.
double PaletteTop(DcmItem& palette, std::uint16_t descriptor, std::uint16_t segmented, std::uint16_t plain)
{
  // The descriptor holds three values: number of entries, first mapped value and bits per entry.
  // Only the last matters here, as it sets the full scale.
  const Uint16* d = nullptr;
  unsigned long n = 0;
  if (palette.findAndGetUint16Array(DcmTagKey(0x0028, descriptor), d, &n).bad() || d == nullptr || n < 3)
    return -1.0;
  if (d[2] != 8 && d[2] != 16)
    return -1.0;
  const bool bytes = d[2] == 8;
  const double full = bytes ? 255.0 : 65535.0;
  const Uint16* v = nullptr;
  unsigned long count = 0;
  if (palette.findAndGetUint16Array(DcmTagKey(0x0028, segmented), v, &count).good() && v != nullptr && count > 0) {
    // Each segment starts with its type and length. For 0, 1, 0, 1, 255, 65535 the discrete
    // segment leaves 0 and moves on by 3 words, then the linear one leaves its end value 65535,
    // which at 16 bits gives 1.0.
    double last = -1.0;
    unsigned long i = 0;
    while (i + 1 < count) {
      const Uint16 type = v[i];
      const unsigned long length = v[i + 1];
      if (type == 0 && length > 0 && i + 2 + length <= count) {
        last = v[i + 1 + length];
        i += 2 + length;
      } else if (type == 1 && i + 2 < count) {
        last = v[i + 2];
        i += 3;
      } else {
        // An indirect segment or one cut short gives up on the channel; the plain table is not
        // tried once a segmented one is present.
        return -1.0;
      }
    }
    return last < 0.0 ? -1.0 : std::min(1.0, last / full);
  }
  if (palette.findAndGetUint16Array(DcmTagKey(0x0028, plain), v, &count).good() && v != nullptr && count > 0) {
    // 8-bit entries may come two to a word, the later one high.
    const Uint16 word = v[count - 1];
    // For 8-bit entries a last word of 0xFF00 holds 255 in its high byte and gives 1.0; a word of
    // 128 is taken as it is and gives about 0.5.
    return std::min(1.0, (bytes && word > 255 ? word >> 8 : word) / full);
  }
  return -1.0;
}

}  // namespace

void CreateDicomFrames(qixDicomDataSet& dataSet, const qixSize& grid, qixDicomFrameMap& frames)
{
  PlaceFrames(dataSet, grid, frames, false);
}

void CollectDicomFrames(qixDicomDataSet& dataSet, const qixSize& grid, qixDicomFrameMap& frames)
{
  PlaceFrames(dataSet, grid, frames, true);
}

// Fills the result from the first item that matches and then stops. Each field keeps its default
// when its attribute is missing, so a caller can tell "not stated" by an empty text or a zero
// wavelength.
qixDicomOpticalPath ReadDicomOpticalPath(qixDicomDataSet& dataSet, const qixString& identifier)
{
  qixDicomOpticalPath path;
  qixScopedLock lock(dataSet.GetAttributeLock());
  DcmDataset& dataset = dataSet.GetDatasetLocked();
  DcmSequenceOfItems* sequence = nullptr;
  if (dataset.findAndGetSequence(DcmTagKey(0x0048, 0x0105), sequence, false, false).bad() || sequence == nullptr)
    return path;
  for (unsigned long i = 0; i < sequence->card(); ++i) {
    DcmItem* item = sequence->getItem(i);
    // An empty identifier skips the comparison, so the first item present is taken.
    if (item == nullptr || (!identifier.empty() && IdentifierOf(item, false) != identifier))
      continue;
    OFString text;
    if (item->findAndGetOFStringArray(DcmTagKey(0x0048, 0x0107), text).good())
      path.description = text.c_str();
    Float32 wavelength = 0.0f;
    if (item->findAndGetFloat32(DcmTagKey(0x0022, 0x0055), wavelength).good() && wavelength > 0.0f)
      path.wavelength = wavelength;
    DcmItem* palette = nullptr;
    if (item->findAndGetSequenceItem(DcmTagKey(0x0048, 0x0120), palette, 0).good() && palette != nullptr) {
      const double red = PaletteTop(*palette, 0x1101, 0x1221, 0x1201);
      const double green = PaletteTop(*palette, 0x1102, 0x1222, 0x1202);
      const double blue = PaletteTop(*palette, 0x1103, 0x1223, 0x1203);
      // A colour needs all three channels; a single unreadable one (-1) leaves the palette
      // wavelength at 0.
      if (red >= 0.0 && green >= 0.0 && blue >= 0.0)
        path.paletteWavelength = std::round(WavelengthFromColour(static_cast<float>(red), static_cast<float>(green),
                                                                 static_cast<float>(blue)));
    }
    OFString meaning;
    if (item->findAndGetOFString(DcmTagKey(0x0008, 0x0104), meaning, 0, true).good()) {
      qixString lower(meaning.c_str());
      // Lower case makes the search below ignore case, so "Epifluorescence" matches. The cast to
      // unsigned char is needed because tolower is undefined for negative values, which bytes
      // above 127 can be.
      for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      path.fluorescence = lower.find("fluo") != qixString::npos;
    }
    break;
  }
  return path;
}
