// The mosaic of positioned images: set-up (placements, channels, search
// grid), drawing, option mapping, metadata and background.
#include "image/qixSparseImage.h"

#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRawPixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Used as the prefix of the refusal texts as well as the result of GetClassName, so changing it
// also changes the exception messages.
const qixString kSparseImageClassName = "qixSparseImage";
const char* const kNoPhysicalSize = "all images in a case view must contain physical size data";
const char* const kBrightfield = "[Brightfield]";

// The most cells of the search grid; layouts that would need more (a few
// small images far apart) get proportionally larger cells.
constexpr std::int64_t kMaxGridCells = 1 << 16;

// Rectangles that only touch do not overlap: with a.right = 10 and b.left = 10 the difference is 0
// and the test fails. The subtraction is done in 64 bits because the distance between two 32-bit
// coordinates may not fit in 32.
bool Overlaps(const qixRect& a, const qixRect& b)
{
  return static_cast<std::int64_t>(std::min(a.right, b.right)) - std::max(a.left, b.left) > 0 &&
         static_cast<std::int64_t>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top) > 0;
}

// The result is 64-bit because right - left can exceed the 32-bit range, for example from
// -2000000000 to 2000000000. It is zero or negative for a rectangle without area, which
// SetPlacements uses to refuse one.
std::int64_t Width(const qixRect& r)
{
  return static_cast<std::int64_t>(r.right) - r.left;
}

std::int64_t Height(const qixRect& r)
{
  return static_cast<std::int64_t>(r.bottom) - r.top;
}

// Works on a copy, so the caller's key keeps its own SubImage attribute. AddChannel and
// GetSubImageMetadata use it to address a channel by its index inside one image.
qixMetadataKey WithSubImage(const qixMetadataKey& key, std::int32_t index)
{
  qixMetadataKey copy = key;
  copy.SetAttribute("SubImage", qixVariant(index));
  return copy;
}

// Sorts the caller's vector in place and needs at least one value, since n = 0 would index before
// the start. With an even count the two middle values are averaged and rounded down: 10 and 13
// give 11.
std::uint8_t Median(std::vector<std::uint8_t>& values)
{
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n % 2 == 1)
    return values[n / 2];
  return static_cast<std::uint8_t>((values[n / 2 - 1] + values[n / 2]) / 2);
}

// The renaming rule of one channel-numbered option: the name's prefix, the
// length after which the channel number starts, and the prefix word of the
// new name. Tested in this order.
struct NumberedOption {
  const char* word;
  // For "subimagegamma1" the tail is 13, so the text from position 13, "1", is the channel number.
  std::size_t tail;
};

// The numbered form of an option name, or null when the name is not one.
const NumberedOption* MatchNumberedOption(const qixString& name)
{
  // The rules are static because the function returns pointers to them, which must stay valid
  // after it returns.
  static const NumberedOption lutMin{"subimagelutmin", 14};
  static const NumberedOption lutMax{"subimagelutmax", 14};
  static const NumberedOption plain{"subimage", 8};
  static const NumberedOption wavelength{"subimagewavelength", 18};
  static const NumberedOption pseudo{"subimagepseudocolor", 19};
  static const NumberedOption gamma{"subimagegamma", 13};
  const auto starts = [&](const char* prefix) { return StartsWith(name, prefix, false); };
  if (!starts("subimage"))
    return nullptr;
  // Already named forms ("subimagegamma(DAPI)") pass unchanged.
  const auto named = [&](const NumberedOption& o) {
    return name.size() > o.tail && name[o.tail] == '(';
  };
  if (starts("subimagelutmin"))
    return named(lutMin) ? nullptr : &lutMin;
  if (starts("subimagelutmax"))
    return named(lutMax) ? nullptr : &lutMax;
  // The plain rule takes what the longer prefixes leave over, so "subimage2" ends here with the
  // tail "2". The more specific names have to be excluded first, as they all start with "subimage"
  // too.
  if (!starts("subimage(") && !starts("subimagew") && !starts("subimagegamma") && !starts("subimagepseudocolor"))
    return &plain;
  if (starts("subimagew"))
    return starts("subimagewavelength(") ? nullptr : &wavelength;
  if (starts("subimageps"))
    return starts("subimagepseudocolor(") ? nullptr : &pseudo;
  if (starts("subimagegamma"))
    return named(gamma) ? nullptr : &gamma;
  // Reached by "subimage(...)", which already carries a channel name and so needs no renaming.
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

qixSparseImage::qixSparseImage() = default;

qixSparseImage::qixSparseImage(Images images, const qixSize& pixelDimensions)
{
  Reset();
  SetSubImages(std::move(images), pixelDimensions);
}

// The channels hold plain pointers to images owned by the placements, so they go first and never
// point to deleted images.
qixSparseImage::~qixSparseImage()
{
  m_channels.clear();
  m_placements.clear();
}

const qixString& qixSparseImage::GetClassName() const
{
  return kSparseImageClassName;
}

void qixSparseImage::SetSubImages(Images images, const qixSize& pixelDimensions)
{
  Placements placements;
  placements.reserve(images.size());
  for (auto& image : images) {
    if (!image)
      throw qixImageException(8, kSparseImageClassName + "::SetSubImages");
    // The bounds are read into a local before the move. Inside the braces the initialisers run
    // from left to right, so the image pointer would already be empty by the time the bounds were
    // asked for.
    const qixRect bounds = image->GetPhysicalBounds();
    placements.push_back({std::move(image), bounds, 0.0, 0.0});
  }
  SetPlacements(std::move(placements), pixelDimensions);
}

// Works in two passes. The first validates every placement and computes the sizes in locals and in
// the list passed in, so a refusal leaves the members untouched. The second moves the placements
// into the object and builds the layers, channels and grid from them.
void qixSparseImage::SetPlacements(Placements placements, const qixSize& pixelDimensions)
{
  const qixString refusal = kSparseImageClassName + "::SetPlacements";
  if (placements.empty())
    throw qixImageException(8, refusal);
  // Everything that can refuse the list is checked before anything changes.
  std::vector<std::int32_t> channelCounts;
  double finestX = 2147483647.0;
  double finestY = 2147483647.0;
  // The union starts from the first rectangle and not from zeros, which would pull the origin into
  // the bounds of a mosaic that lies away from it.
  qixRect bounds = placements.front().rectangle;
  for (Placement& placement : placements) {
    if (!placement.image)
      throw qixImageException(8, refusal);
    // Both dimensions must be at least 1 because they are divisors for the pixel size below.
    const qixSize size = placement.image->GetRawPixelDimensions();
    if (size.width < 1 || size.height < 1)
      throw qixImageException(8, refusal);
    const qixRect& r = placement.rectangle;
    if (Width(r) < 1 || Height(r) < 1)
      throw qixImageException(8, kNoPhysicalSize);
    // The channel count is read in the checking pass, because the query may throw, and kept in
    // channelCounts for the second pass. A count of zero or less is accepted and simply adds no
    // channels.
    const std::int32_t channels = placement.image->GetMetadata(qixImageKeys::NoSubImages, qixEmptyOptions).GetInt();
    if (channels > kMaxChannelsPerImage)
      throw qixImageException(1037, FormatString("%s: an image reports %d channels", refusal.c_str(), channels));
    channelCounts.push_back(channels);
    // A rectangle 100000 nm wide over 400 pixels gives 250 nm per pixel. The two axes are kept
    // apart, as their pixel sizes may differ.
    placement.nmPerPixelX = static_cast<double>(Width(r)) / size.width;
    placement.nmPerPixelY = static_cast<double>(Height(r)) / size.height;
    finestX = std::min(finestX, placement.nmPerPixelX);
    finestY = std::min(finestY, placement.nmPerPixelY);
    bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
              std::max(bounds.bottom, r.bottom)};
  }
  qixSize dimensions = pixelDimensions;
  // Only {0, 0} asks for a computed size; a single zero is taken as given. With bounds 100000 nm
  // wide and a finest pixel of 250 nm the computed width is 400 pixels.
  if (pixelDimensions.width == 0 && pixelDimensions.height == 0) {
    const double width = std::round(static_cast<double>(Width(bounds)) / finestX);
    const double height = std::round(static_cast<double>(Height(bounds)) / finestY);
    // The limit is tested while the values are still doubles, since converting a double beyond the
    // 32-bit range to an integer is undefined.
    if (width > std::numeric_limits<std::int32_t>::max() || height > std::numeric_limits<std::int32_t>::max())
      throw qixImageException(1037, FormatString("%s: the mosaic is too large (%.0f x %.0f pixels)", refusal.c_str(),
                                                 width, height));
    dimensions = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  }

  // From here on the object changes. The placements below are appended to m_placements, so that
  // list has to be empty when the set-up starts.
  m_lens = 0.0f;
  m_finestX = finestX;
  m_finestY = finestY;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    m_placements.push_back(std::move(placements[i]));
    // The reference is to the image itself, not to its slot in the vector. It stays valid when
    // m_placements grows, and so do the image pointers that AddChannel stores.
    qixImage& image = *m_placements.back().image;
    m_lens = std::max(m_lens, image.GetMetadata(qixImageKeys::Lens, qixEmptyOptions).GetFloat());
    // Only sub-images that are z-stacks contribute depths; AddLayer collects them in the layer
    // list that MapSubImageOptions later indexes by "zindex".
    if (const auto* stack = dynamic_cast<const qixZStackImageBase*>(&image)) {
      for (const std::int32_t depth : stack->GetLayers())
        AddLayer(depth);
    }
    for (std::int32_t k = 0; k < channelCounts[i]; ++k)
      AddChannel(image, k);
  }
  // The bounds must be in place before BuildGrid, which lays its cells over m_physicalBounds.
  SetPhysicalBounds(bounds);
  m_pixelWidth = dimensions.width;
  m_pixelHeight = dimensions.height;
  BuildGrid();
  // Set last, so the mosaic counts as initialised only after every step above has succeeded.
  m_initialised = true;
}

// Adds one channel of a sub-image to the merged list, with three outcomes. A new filter-set name
// gets its own entry, a known name with the same bit depth adds nothing, and a known name with
// another depth gets a second entry. For "FITC" at 8 and then at 16 bits the display names become
// "FITC-8" and "FITC-16", while both keep the filter-set name "FITC".
void qixSparseImage::AddChannel(qixImage& image, std::int32_t subImage)
{
  qixString name = image.GetMetadata(WithSubImage(qixImageKeys::FilterSetName, subImage), qixEmptyOptions).GetString();
  auto found = std::find_if(m_channels.begin(), m_channels.end(),
                            [&](const Channel& channel) { return channel.filterSetName == name; });
  if (found == m_channels.end()) {
    // Entries are appended in the order they are first met. That position is the channel number
    // used by numbered options and by the SubImage attribute, so reordering the list would change
    // what those numbers mean.
    m_channels.push_back({name, name, &image, subImage});
    return;
  }
  // The depth of the known channel is read through the image and index stored with it, as its
  // position there may differ from subImage.
  const std::int32_t foundBits =
      found->image->GetMetadata(WithSubImage(qixImageKeys::BitsPerChannel, found->subImage), qixEmptyOptions).GetInt();
  const std::int32_t newBits =
      image.GetMetadata(WithSubImage(qixImageKeys::BitsPerChannel, subImage), qixEmptyOptions).GetInt();
  if (foundBits == newBits)
    return;  // the same channel
  // Without this the names told apart by depth would be just "-8" and "-16"; now they read
  // "[Brightfield]-8" and "[Brightfield]-16".
  if (name.empty()) {
    name = kBrightfield;
    found->filterSetName = kBrightfield;
  }
  // The existing entry is renamed before the push_back below, which may reallocate the vector and
  // invalidate the iterator found.
  found->displayName = FormatString("%s-%d", found->filterSetName.c_str(), foundBits);
  m_channels.push_back({FormatString("%s-%d", name.c_str(), newBits), name, &image, subImage});
}

// Lays a regular grid over the physical bounds so that drawing looks only at placements near the
// window. Cells are four times the average placement in each direction, which keeps the number of
// cells per placement low. It needs at least one placement, as the sums are divided by their
// count.
void qixSparseImage::BuildGrid()
{
  const qixRect& bounds = m_physicalBounds;
  std::int64_t widths = 0;
  std::int64_t heights = 0;
  for (const Placement& placement : m_placements) {
    widths += Width(placement.rectangle);
    heights += Height(placement.rectangle);
  }
  const auto count = static_cast<std::int64_t>(m_placements.size());
  // Widths of 1000 and 3000 average 2000 and give cells 8000 wide. SetPlacements has ensured that
  // each width is at least 1, so a cell is at least 4 wide and never a zero divisor.
  m_cellWidth = static_cast<std::int64_t>(std::round(4.0 * static_cast<double>(widths / count)));
  m_cellHeight = static_cast<std::int64_t>(std::round(4.0 * static_cast<double>(heights / count)));
  std::int64_t columns = qixRounding::CeilDiv(Width(bounds), m_cellWidth);
  std::int64_t rows = qixRounding::CeilDiv(Height(bounds), m_cellHeight);
  // Doubling both sides cuts the count to about a quarter per round: 1000 x 1000 cells become 500
  // x 500 and then 250 x 250 = 62500, which is within the limit. The product fits in 64 bits, as a
  // span below 2^32 in cells of at least 4 gives at most 2^30 per axis.
  while (columns * rows > kMaxGridCells) {
    m_cellWidth *= 2;
    m_cellHeight *= 2;
    columns = qixRounding::CeilDiv(Width(bounds), m_cellWidth);
    rows = qixRounding::CeilDiv(Height(bounds), m_cellHeight);
  }
  m_gridColumns = static_cast<std::size_t>(columns);
  m_gridRows = static_cast<std::size_t>(rows);
  m_grid.clear();
  m_grid.resize(m_gridColumns * m_gridRows);
  for (std::size_t c = 0; c < m_gridColumns; ++c) {
    for (std::size_t r = 0; r < m_gridRows; ++r) {
      // The corners are computed in 64 bits and clamped, because the last column or row can reach
      // past the bounds and out of the 32-bit range. GridRange works from the cell size, not from
      // these rectangles.
      const std::int64_t x = bounds.left + static_cast<std::int64_t>(c) * m_cellWidth;
      const std::int64_t y = bounds.top + static_cast<std::int64_t>(r) * m_cellHeight;
      m_grid[c * m_gridRows + r].rectangle = {qixRounding::ClampToInt32(x), qixRounding::ClampToInt32(y), qixRounding::ClampToInt32(x + m_cellWidth),
                                              qixRounding::ClampToInt32(y + m_cellHeight)};
    }
  }
  // Each placement goes into the cells it overlaps; visiting placements in
  // order keeps every cell's list in placement order.
  for (std::size_t i = 0; i < m_placements.size(); ++i) {
    std::size_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (!GridRange(m_placements[i].rectangle, c0, c1, r0, r1))
      continue;
    // A placement that spans several cells is listed in each of them, which is why the drawing
    // loop has to remember what it has drawn.
    for (std::size_t c = c0; c <= c1; ++c)
      for (std::size_t r = r0; r <= r1; ++r)
        m_grid[c * m_gridRows + r].placements.push_back(i);
  }
}

// Finds the cells by arithmetic instead of searching them, separately for columns and rows. The
// output indices are inclusive at both ends and may be used only when the result is true; on false
// some of them may already have been written.
bool qixSparseImage::GridRange(const qixRect& window, std::size_t& firstColumn, std::size_t& lastColumn,
                               std::size_t& firstRow, std::size_t& lastRow) const
{
  if (m_grid.empty() || qixRawPixels::IsEmpty(window))
    return false;
  const qixRect& bounds = m_physicalBounds;
  // Cell c spans [left + c w, left + (c + 1) w); it overlaps [a, b) when it
  // starts before b and ends after a.
  const auto range = [](std::int64_t origin, std::int64_t step, std::size_t cells, std::int64_t a, std::int64_t b,
                        std::size_t& first, std::size_t& last) {
    // A window that starts before the grid is cut to the first cell. For an origin of 0, a step of
    // 100 and a window [150, 300), from is 1.
    const std::int64_t from = a <= origin ? 0 : (a - origin) / step;
    if (b <= origin)
      return false;
    // The end is exclusive, hence the round up and the minus one: an end of 300 with a step of 100
    // gives cell 2, not cell 3, which only begins there. The minimum cuts windows that reach past
    // the last cell.
    const std::int64_t to = std::min<std::int64_t>(qixRounding::CeilDiv(b - origin, step) - 1, static_cast<std::int64_t>(cells) - 1);
    // Happens when the window lies entirely beyond the last cell, for example from = 7 with to cut
    // to 4.
    if (from > to)
      return false;
    first = static_cast<std::size_t>(from);
    last = static_cast<std::size_t>(to);
    return true;
  };
  return range(bounds.left, m_cellWidth, m_gridColumns, window.left, window.right, firstColumn, lastColumn) &&
         range(bounds.top, m_cellHeight, m_gridRows, window.top, window.bottom, firstRow, lastRow);
}

// ---------------------------------------------------------------------------
// Description

std::int32_t qixSparseImage::GetNoChannels() const
{
  // The condition covers the front() below, which needs a non-empty list.
  CheckOperation("GetNoChannels", !m_placements.empty());
  return m_placements.front().image->GetNoChannels();
}

std::uint64_t qixSparseImage::GetDataSize() const
{
  std::uint64_t sum = 0;
  for (const Placement& placement : m_placements)
    sum += placement.image->GetDataSize();
  return sum;
}

qixPixelFormatRanges qixSparseImage::GetCompatiblePixelFormats() const
{
  CheckOperation("GetCompatiblePixelFormats", !m_placements.empty());
  return m_placements.front().image->GetCompatiblePixelFormats();
}

qixPixelFormat qixSparseImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", !m_placements.empty());
  return m_placements.front().image->GetPixelFormat();
}

std::int32_t qixSparseImage::GetBitsPerChannel() const
{
  std::int32_t bits = 8;
  for (const Placement& placement : m_placements)
    bits = std::max(bits, placement.image->GetBitsPerChannel());
  return bits;
}

void qixSparseImage::Close()
{
  // The channels point into the images and the grid holds indices into the placements, so both are
  // emptied before the placements delete the images. The base class closes last.
  m_channels.clear();
  m_grid.clear();
  m_gridColumns = 0;
  m_gridRows = 0;
  m_placements.clear();
  qixZStackImageBase::Close();
}

// ---------------------------------------------------------------------------
// Drawing

void qixSparseImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", destination.IsInitialised());
  // ScaleFromROIToROI maps the options again. The second pass changes nothing, because "zindex" is
  // already gone and names with a channel in brackets are left alone.
  ScaleFromROIToROI(destination, {0, 0, m_pixelWidth, m_pixelHeight}, destination.GetBounds(),
                    MapSubImageOptions(options));
}

void qixSparseImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised());
  ScaleFromROIToROI(destination, {0, 0, m_pixelWidth, m_pixelHeight}, destination.GetBounds(),
                    MapSubImageOptions(options));
}

void qixSparseImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& s, const qixRect& d,
                                       const qixImageOptions& options)
{
  // The source rectangle is turned into a physical centre and size. Each sub-image then gets its
  // own source rectangle of the same physical extent around that centre, always paired with the
  // full destination rectangle, and clipping trims the two together.
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  // The physical window of the source rectangle.
  const qixPoint centre = PixelToPhysical({qixRounding::RoundToInt32((static_cast<double>(s.left) + s.right) * 0.5),
                                           qixRounding::RoundToInt32((static_cast<double>(s.top) + s.bottom) * 0.5)});
  // The window size uses the finest pixel size, since source coordinates are mosaic pixels: 400
  // pixels at 250 nm make a window of 100000 nm.
  const qixSize windowSize{qixRounding::RoundToInt32(static_cast<double>(Width(s)) * m_finestX),
                           qixRounding::RoundToInt32(static_cast<double>(Height(s)) * m_finestY)};
  const qixRect window = CentredRect(centre, windowSize);

  const qixSize targetSize = destination.GetRawPixelDimensions();
  // The conversion spans the whole destination, so d can be used in the working image without an
  // offset. The background and all sub-images are drawn into that image.
  auto conversion = destination.CreateColorConversion(destination.GetCompatiblePixelFormats(),
                                                      {0, 0, targetSize.width, targetSize.height},
                                                      destination.GetColorProfile(qixEmptyOptions), targetSize, options);
  qixRawBufferImage& working = conversion->GetImage();
  // The background fills the image's own part of the destination; where the
  // request reaches past the image the destination keeps what it held.
  if (Width(s) > 0 && Height(s) > 0) {
    // Copies are clipped because ClipRoiToRoi changes its rectangles, and s and d are needed whole
    // for each sub-image below.
    qixRect inside = s;
    qixRect painted = d;
    ClipRoiToRoi(inside, {0, 0, m_pixelWidth, m_pixelHeight}, painted, working.GetBounds());
    if (Width(inside) > 0 && Height(inside) > 0 && Width(painted) > 0 && Height(painted) > 0)
      working.Cls(qixColor(GetMetadata(qixImageKeys::BackgroundColor, qixEmptyOptions).GetDWord()), painted);
  }

  const qixImageOptions mapped = MapSubImageOptions(options);
  // One flag per placement, so that an image listed in several cells is drawn once. A repeat would
  // paint it again over neighbours drawn in the meantime.
  std::vector<bool> drawn(m_placements.size(), false);
  std::size_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  // When no cell meets the window only the background remains.
  if (GridRange(window, c0, c1, r0, r1)) {
    for (std::size_t c = c0; c <= c1; ++c) {
      for (std::size_t r = r0; r <= r1; ++r) {
        for (const std::size_t index : m_grid[c * m_gridRows + r].placements) {
          const Placement& placement = m_placements[index];
          // A shared cell only means that the placement is near, as cells are larger than a
          // typical image; the exact rectangles decide.
          if (drawn[index] || !Overlaps(placement.rectangle, window))
            continue;
          drawn[index] = true;
          qixImage& image = *placement.image;
          // Converts the source width to this image's own pixels. With a finest pixel of 250 nm
          // and 500 nm here, 400 mosaic pixels become 200 of this image, the same 100000 nm.
          const qixSize size{qixRounding::RoundToInt32(static_cast<double>(Width(s)) * (m_finestX / placement.nmPerPixelX)),
                             qixRounding::RoundToInt32((m_finestY / placement.nmPerPixelY) * static_cast<double>(Height(s)))};
          const qixPoint subCentre = PhysicalToPixel(centre, placement.rectangle, image.GetRawPixelDimensions());
          qixRect source = CentredRect(subCentre, size);
          // Starts from the full destination for every sub-image, since the clipping below shrinks
          // it to the part this image covers.
          qixRect target = d;
          if (qixRawPixels::IsEmpty(source) || qixRawPixels::IsEmpty(target))
            continue;
          ClipRoiToRoi(source, image.GetBounds(), target, working.GetBounds());
          if (!qixRawPixels::IsEmpty(source) && !qixRawPixels::IsEmpty(target))
            image.ScaleFromROIToROI(working, source, target, mapped);
        }
      }
    }
  }
  conversion->Release();
}

// ---------------------------------------------------------------------------
// Options

qixImageOptions qixSparseImage::MapSubImageOptions(const qixImageOptions& options) const
{
  // Changes are made to a copy, so the caller's options stay as they were and options without a
  // rule pass through.
  qixImageOptions result = options;
  const auto zindex = result.find("zindex");
  if (zindex != result.end()) {
    // An explicit "physicalz" wins over "zindex".
    if (result.find("physicalz") == result.end()) {
      const std::int64_t index = zindex->second.GetInt();
      const auto& layers = GetLayers();
      // With layers at -500, 0 and 500 a "zindex" of 2 becomes the depth 500. An index outside the
      // list falls back to depth 0.
      const std::int32_t depth =
          index >= 0 && index < static_cast<std::int64_t>(layers.size()) ? layers[static_cast<std::size_t>(index)] : 0;
      result["physicalz"] = qixVariant(depth);
    }
    // Removed even when "physicalz" was given. The index refers to the merged layer list, and the
    // same number could mean another layer in a sub-image.
    result.erase("zindex");
  }
  // The loop walks the original options while result is changed, so erasing and inserting cannot
  // disturb the iteration.
  for (const auto& [name, value] : options) {
    const NumberedOption* rule = MatchNumberedOption(name);
    if (rule == nullptr)
      continue;
    const qixString tail = name.size() > rule->tail ? qixString(name.substr(rule->tail)) : qixString();
    const std::int64_t channel = qixVariant(tail).GetInt();
    // A number outside the merged channels leaves the option under its old name.
    if (channel < 0 || channel >= static_cast<std::int64_t>(m_channels.size()))
      continue;
    result.erase(name);
    // The display name is used, so channels that share a filter set stay distinct:
    // "subimagelutmin0" becomes "subimagelutmin(FITC-8)" when channel 0 carries that name.
    result[FormatString("%s(%s)", rule->word, m_channels[static_cast<std::size_t>(channel)].displayName.c_str())] =
        value;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Metadata and background

qixVariant qixSparseImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  using namespace qixImageKeys;
  // The order of the tests below matters. Keys answered by the mosaic itself come first, then
  // those belonging to one channel, and the first sub-image answers whatever is left.
  CheckOperation("GetMetadata", true);
  const qixVariant subImage = key.GetAttribute("SubImage");
  const auto channelName = [&](const qixVariant& index) {
    const std::int64_t k = index.GetInt();
    if (k < 0 || k >= static_cast<std::int64_t>(m_channels.size()))
      return qixVariant();
    return qixVariant(m_channels[static_cast<std::size_t>(k)].displayName);
  };
  if (key == BackgroundColor) {
    bool known = false;
    qixColor colour;
    {
      // The lock covers only the reading and writing of the cache, not the calculation, which
      // calls into all the sub-images. Two threads may therefore both calculate the colour, and
      // the later one stores its result.
      qixScopedLock lock(m_lock);
      known = m_backgroundKnown;
      colour = m_backgroundColor;
    }
    if (!known) {
      colour = CalculateBackground(MapSubImageOptions(options));
      qixScopedLock lock(m_lock);
      m_backgroundColor = colour;
      // The cache holds a single colour whatever the options, so later calls return this one even
      // with different options.
      m_backgroundKnown = true;
    }
    return qixVariant(colour.GetPacked(false));
  }
  // A magnification of 0 means that no sub-image reported one, and the result is then unset.
  if (key == Lens)
    return m_lens == 0.0f ? qixVariant() : qixVariant(m_lens);
  // Counts the merged channels, so a filter set shared by several sub-images at the same depth
  // counts once.
  if (key == NoSubImages)
    return qixVariant(static_cast<unsigned long long>(m_channels.size()));
  // Answers with the display name, the same text that MapSubImageOptions puts into the option
  // names.
  if (key == FilterSetName && !m_channels.empty())
    return channelName(subImage);
  // Without a SubImage attribute the title is not a channel name and is left to the last rule.
  if (key == Title && subImage.IsSet() && !m_channels.empty())
    return channelName(subImage);
  if (key == ColorProfileSource || key == ColorProfileSourceDetails || key == PhysicalZ)
    return qixImage::GetMetadata(key, qixEmptyOptions);
  // Has to follow the keys above, which would otherwise be answered by the one image holding the
  // channel instead of by the merged list.
  if (subImage.IsSet() && !m_channels.empty())
    return GetSubImageMetadata(key);
  if (key == UncompressedDataSize) {
    std::int64_t sum = 0;
    for (const Placement& placement : m_placements)
      sum += placement.image->GetMetadata(key, qixEmptyOptions).GetInt64();
    return qixVariant(sum);
  }
  return m_placements.front().image->GetMetadata(key, MapSubImageOptions(options));
}

// Translates the merged channel number into an image and the index inside it. Channel 2 of the
// mosaic may be channel 0 of the second image, so the key is passed on with its SubImage attribute
// replaced.
qixVariant qixSparseImage::GetSubImageMetadata(const qixMetadataKey& key)
{
  const std::int64_t k = key.GetAttribute("SubImage").GetInt();
  if (k < 0 || k >= static_cast<std::int64_t>(m_channels.size()))
    return qixVariant();
  const Channel& channel = m_channels[static_cast<std::size_t>(k)];
  return channel.image->GetMetadata(WithSubImage(key, channel.subImage), qixEmptyOptions);
}

qixVariant qixSparseImage::JoinSubImageMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  const qixImageOptions mapped = MapSubImageOptions(options);
  std::vector<qixString> texts;
  for (const Placement& placement : m_placements) {
    const qixVariant value = placement.image->GetMetadata(key, mapped);
    // Sub-images without a value are left out, so they add no empty text to the joined list.
    if (value.IsSet())
      texts.push_back(value.GetString());
  }
  return JoinMetadataTexts(texts);
}

qixVariant qixSparseImage::GetCommonSubImageMetadata(const qixMetadataKey& key, const qixVariant& fallback,
                                                     const qixImageOptions& options)
{
  // A mosaic without placements gives an unset value, not the fallback.
  if (m_placements.empty())
    return qixVariant();
  const qixImageOptions mapped = MapSubImageOptions(options);
  const qixVariant first = m_placements.front().image->GetMetadata(key, mapped);
  for (std::size_t i = 1; i < m_placements.size(); ++i) {
    // The first difference ends the search, so the remaining sub-images are not asked. With a
    // single placement its own value is returned.
    if (m_placements[i].image->GetMetadata(key, mapped) != first)
      return fallback;
  }
  return first;
}

qixColor qixSparseImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  std::array<std::vector<std::uint8_t>, 3> channels;
  for (const Placement& placement : m_placements) {
    const std::uint32_t packed = placement.image->GetMetadata(qixImageKeys::BackgroundColor, options).GetDWord();
    // Takes the three low bytes of the packed colour, lowest first: 0x00F0E0D0 gives 0xD0, 0xE0
    // and 0xF0. The top byte is ignored.
    for (std::size_t c = 0; c < 3; ++c)
      channels[c].push_back(static_cast<std::uint8_t>(packed >> (8 * c)));
  }
  // Must come before the medians, which need at least one value.
  if (m_placements.empty())
    return qixColor();
  // A median keeps one odd image from shifting the result: 240, 241 and 20 give 240, where a mean
  // would give 167. Each channel is taken by itself, so the colour may be one that no sub-image
  // has.
  return qixColor(static_cast<int>(Median(channels[0])), static_cast<int>(Median(channels[1])),
                  static_cast<int>(Median(channels[2])), 8);
}
