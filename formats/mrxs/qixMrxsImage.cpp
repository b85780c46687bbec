/*
 * Opens an MRXS slide and draws from its zoom levels. Open reads the slide description, has the
 * index build one image per level and stacks them in a pyramid, while a helper thread adds up the
 * file sizes. m_slide owns the result; m_base and m_last are plain pointers to its first and last
 * level and are valid only as long as it is. The drawing methods render m_slide into the working
 * image of a colour conversion, which is released after the last draw.
 */
#include "formats/mrxs/qixMrxsImage.h"

#include "foundation/qixException.h"
#include "foundation/qixThread.h"
#include "image/qixCompositeSlideImage.h"
#include "image/qixInterleavedMultiSpectralImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPyramidImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixWritableImage.h"

#include <cmath>
#include <exception>
#include <thread>

namespace {

namespace K = qixImageKeys;

const qixString kMrxsImageClassName = "qixMrxsImage";

// Decoded tiles kept per slide: about 170 tiles of 256 x 256 colour pixels,
// enough for the stored tiles under several screens of a coarse level.
constexpr std::uint64_t kDecodedTileBytes = 32u << 20;

// Adds up the data files' sizes on its own thread while the open goes on;
// joined by Wait or, when the open fails first, by the destructor.
class qixMrxsSizeReader final {
 public:
  explicit qixMrxsSizeReader(std::vector<qixFile*> files)
      : m_files(std::move(files)), m_thread([this] { Run(); })
  {
  }
  ~qixMrxsSizeReader()
  {
    // Wait has already joined on the normal path, and joining again would throw. A thread still
    // joinable when its std::thread is destroyed would end the process.
    if (m_thread.joinable())
      m_thread.join();
  }
  qixMrxsSizeReader(const qixMrxsSizeReader&) = delete;
  qixMrxsSizeReader& operator=(const qixMrxsSizeReader&) = delete;

  // The total; the reader's error (a data file that cannot be opened)
  // passes on.
  std::int64_t Wait()
  {
    // The join makes the thread's writes visible here, so the total and the failure need no lock.
    // Call Wait once only: a second join throws.
    m_thread.join();
    if (m_failure)
      std::rethrow_exception(m_failure);
    return m_total;
  }

 private:
  void Run()
  {
    SetThreadName("Async File Size Reader");
    // An exception that left the thread function would end the process, so it is kept for Wait to
    // rethrow on the opening thread. The partial total is then never returned.
    try {
      for (qixFile* file : m_files)
        m_total += file->GetSize();
    } catch (...) {
      m_failure = std::current_exception();
    }
  }

  // Borrowed pointers: the files must stay alive until the thread is joined.
  std::vector<qixFile*> m_files;
  std::int64_t m_total = 0;
  std::exception_ptr m_failure;
  // Declared last because members are initialised in declaration order: the thread starts in the
  // initialiser list and at once uses the three members above.
  std::thread m_thread;
};

}  // namespace

qixMrxsImage::qixMrxsImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
    : m_cache(std::make_unique<qixJpegTileCache>())
{
  m_cache->SetCapacity(100);
  m_cache->SetDecodedCapacity(kDecodedTileBytes);
  SetFile(std::move(file));
  // A constructor that throws does not run its own class's destructor, so levels built before the
  // failure are dropped here. The size reader is local to Open and has been joined by the time
  // this handler runs.
  try {
    Open();
  } catch (...) {
    Release();
    throw;
  }
}

qixMrxsImage::~qixMrxsImage()
{
  // Everything that reads the data files goes before the slide description.
  qixMrxsImage::Close();
}

const qixString& qixMrxsImage::GetClassName() const
{
  return kMrxsImageClassName;
}

// The plain pointers are cleared first, then the images go before the tiles and owned objects that
// were built with them. A second call finds nothing left to do, so the destructor may follow an
// explicit Close.
void qixMrxsImage::Release()
{
  m_base = nullptr;
  m_last = nullptr;
  m_slide.reset();
  m_levelTiles.clear();
  m_levelOwned.clear();
}

void qixMrxsImage::Close()
{
  Release();
  qixFileImage::Close();
}

void qixMrxsImage::AttachMetaImages(qixMrxsIndex& index)
{
  std::unique_ptr<qixImage> thumbnail = index.CreateMetaImage(1);
  std::unique_ptr<qixImage> barcode = index.CreateMetaImage(0);
  // Taken before the move below empties barcode; the composite gets this plain pointer, while the
  // label itself is handed to SetMetaImage.
  qixImage* label = barcode.get();
  if (barcode)
    SetMetaImage(K::LabelImage, std::move(barcode));
  if (thumbnail && label) {
    try {
      SetMetaImage(K::SlideImage, std::make_unique<qixCompositeSlideImage>(label, std::move(thumbnail)));
      return;
    } catch (const qixException&) {
      // A barcode the composite refuses: the thumbnail alone is the slide image.
    }
  }
  if (thumbnail)
    SetMetaImage(K::SlideImage, std::move(thumbnail));
}

void qixMrxsImage::Open()
{
  m_slidedat.Open(GetImageFilename());
  const qixMrxsSection* zoom = m_slidedat.GetZoomLevels();
  if (zoom == nullptr)
    throw qixImageException(1037, "Section missing (Slide zoom level)");
  qixMrxsIndex index;
  // The index gets a plain pointer; the cache stays owned by this image, because index ends with
  // Open.
  index.SetTileCache(m_cache.get());
  index.Open(m_slidedat);

  const std::int32_t fileCount = m_slidedat.GetDataFileCount();
  // Checked before the loop, so an excessive count is refused before any data file is asked for.
  if (fileCount > kMaxMrxsValues)
    throw qixImageException(1037, FormatString("Mirax FILE_COUNT out of range (%d)", fileCount));
  std::vector<qixFile*> files;
  for (std::int32_t n = 0; n < fileCount; ++n)
    files.push_back(&m_slidedat.GetDataFile(n));
  qixMrxsSizeReader sizes(std::move(files));

  AttachMetaImages(index);

  qixPyramidImage::Levels levels;
  // At least one pass is made, so a zoom section without values still yields one level, and
  // front() and back() below have an element to return.
  const std::size_t levelCount = std::max<std::size_t>(zoom->values.size(), 1);
  for (std::size_t level = 0; level < levelCount; ++level) {
    index.SetLevel(static_cast<std::int32_t>(level));
    qixMrxsLevel built = index.CreateLevelImage();
    levels.push_back(std::move(built.image));
    // Kept in members beside the slide, since both built and index are gone when Open returns.
    m_levelTiles.push_back(std::move(built.tiles));
    m_levelOwned.push_back(std::move(built.owned));
  }
  // Taken before the list is moved away; moving the owning pointers does not move the images. With
  // one level, both point to the same image.
  qixImage* base = levels.front().get();
  qixImage* last = levels.back().get();
  auto pyramid = std::make_unique<qixPyramidImage>(std::move(levels));
  // In mode 1 the pyramid becomes the source of the multi-spectral image. Either way m_slide ends
  // up holding the levels, which keeps base and last valid.
  if (base->GetMetadata(K::IlluminationMode).GetInt64() == 1) {
    auto interleaved = std::make_unique<qixInterleavedMultiSpectralImage>();
    interleaved->SetSourceImage(std::move(pyramid), index.GetChannels());
    m_slide = std::move(interleaved);
  } else {
    m_slide = std::move(pyramid);
  }
  m_base = base;
  m_last = last;
  const qixSize size = base->GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  SetPhysicalBounds(base->GetPhysicalBounds());
  SetMetadata(K::DefaultGamma, base->GetMetadata(K::DefaultGamma, qixEmptyOptions));
  SetMetadata(K::Lens, base->GetMetadata(K::Lens, qixEmptyOptions));

  // Must come before the release of m_slidedat, because the reader thread works on files obtained
  // from it. A data file that could not be sized fails the open here.
  SetDataSize(sizes.Wait());
  m_slidedat.Release();
  // Channels and depth come from the first tile: a tile that cannot give
  // them refuses the slide here, rather than every later question failing.
  m_slide->GetNoChannels();
  m_slide->GetBitsPerChannel();
  // Set last, so a failure in any step above never leaves the image marked as open.
  m_initialised = true;
}

std::int32_t qixMrxsImage::GetNoChannels() const
{
  CheckOperation("GetNoChannels", true);
  return m_slide->GetNoChannels();
}

// Asks the first level rather than m_slide, which is a different image in the multi-spectral case.
// The drawing methods pass these formats to CreateColorConversion.
qixPixelFormatRanges qixMrxsImage::GetCompatiblePixelFormats() const
{
  CheckOperation("GetCompatiblePixelFormats", true);
  return m_base->GetCompatiblePixelFormats();
}

qixPixelFormat qixMrxsImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  return m_slide->GetPixelFormat();
}

std::int32_t qixMrxsImage::GetBitsPerChannel() const
{
  CheckOperation("GetBitsPerChannel", true);
  return m_slide->GetBitsPerChannel();
}

// The first level has this image's pixel size, so the position is passed on without scaling.
std::vector<qixChannelIntensities> qixMrxsImage::GetChannelIntensities(const qixPoint& position,
                                                                       const qixImageOptions& options)
{
  CheckOperation("GetChannelIntensities", true);
  return m_base->GetChannelIntensities(position, options);
}

// GetMetadata skips this image's own values for this key, so the colour comes from m_slide.
qixColor qixMrxsImage::Background()
{
  return qixColor(static_cast<std::uint32_t>(GetMetadata(K::BackgroundColor, qixEmptyOptions).GetInt64()));
}

void qixMrxsImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", destination.IsInitialised());
  const qixRect bounds = GetBounds();
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds,
                                                      GetColorProfile(qixEmptyOptions), {m_pixelWidth, m_pixelHeight},
                                                      options);
  qixRawBufferImage& working = conversion->GetImage();
  // Fills the whole working image first, so places the slide does not draw show the background.
  working.Cls(Background());
  m_slide->ScaleFromROIToROI(working, bounds, working.GetBounds(), options);
  conversion->Release();
}

void qixMrxsImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised());
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

void qixMrxsImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& s, const qixRect& d,
                                     const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  // An empty or reversed rectangle leaves the destination untouched, and the divisions below never
  // see a zero source side.
  if (s.right - s.left < 1 || s.bottom - s.top < 1 || d.right - d.left < 1 || d.bottom - d.top < 1)
    return;
  const qixColor background = Background();
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), destination.GetBounds(),
                                                      GetColorProfile(qixEmptyOptions),
                                                      destination.GetRawPixelDimensions(), options);
  qixRawBufferImage& working = conversion->GetImage();
  // Clears only the target rectangle; the rest of the working image is left alone.
  working.Cls(background, d);
  // The larger of the two side ratios decides. Example: an image of 100000 x 80000 with a last
  // level of 400 x 320 gives smallest = 0.004. Drawing 50000 x 40000 into 100 x 80 gives scale =
  // 0.002, so a temporary of 200 x 160 is drawn and then halved. With a single level smallest is
  // 1, and any reduction first draws the source area at full size.
  const float scale = std::max(static_cast<float>(d.right - d.left) / static_cast<float>(s.right - s.left),
                               static_cast<float>(d.bottom - d.top) / static_cast<float>(s.bottom - s.top));
  const qixSize last = m_last->GetRawPixelDimensions();
  const float smallest = std::max(static_cast<float>(last.width) / static_cast<float>(m_pixelWidth),
                                  static_cast<float>(last.height) / static_cast<float>(m_pixelHeight));
  if (scale < smallest) {
    // Below the smallest level: draw at that level's scale, then resize.
    const qixSize size{std::max(1, static_cast<std::int32_t>(std::lround((s.right - s.left) * smallest))),
                       std::max(1, static_cast<std::int32_t>(std::lround((s.bottom - s.top) * smallest)))};
    qixPixelFormat format = working.GetPixelFormat();
    if (format.colourModel == qixPixelFormat::ModelRGB2)
      format.colourModel = qixPixelFormat::ModelBGR;
    qixRawBufferImage temporary(size, format);
    // The whole temporary is scaled over d, so its background must be filled in as well.
    temporary.Cls(background);
    m_slide->ScaleFromROIToROI(temporary, s, temporary.GetBounds(), options);
    temporary.ScaleFromROIToROI(working, temporary.GetBounds(), d, options);
  } else {
    m_slide->ScaleFromROIToROI(working, s, d, options);
  }
  conversion->Release();
}

// Values held by this image win only when no options are given, as for the Lens value copied in
// Open. The two keys excluded below, and calls with options, go straight to m_slide. Before Open
// has set m_slide and after Close, the base class answers alone.
qixVariant qixMrxsImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (options.empty() && key != K::BackgroundColor && key != K::UncompressedDataSize) {
    qixVariant own = qixImage::GetMetadata(key, options);
    if (own.IsSet() || !m_slide)
      return own;
  }
  if (!m_slide)
    return qixImage::GetMetadata(key, options);
  return m_slide->GetMetadata(key, options);
}

// The constructor runs Open, so the returned slide is ready to draw, and errors from opening reach
// the caller.
std::unique_ptr<qixFileImage> CreateMrxsImage(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  return std::make_unique<qixMrxsImage>(std::move(file), options);
}
