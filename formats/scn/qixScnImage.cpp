/*
 * Turns the TIFF directories of a slide file into the sub-images, overview and label of one
 * multi-spectral image. The constructor stores the file and runs Open, which loads every directory
 * into a list and then walks the XML cursors, moving the directories they name into a channel
 * table or the overview's levels. An entry that has been moved out is null, and that is how later
 * steps tell used directories from free ones. After the walk the channel images are grouped by
 * wavelength and the remaining entries are searched for a label.
 */
#include "formats/scn/qixScnImage.h"

#include "formats/scn/qixScnXmlReader.h"
#include "formats/scn/qixSingleWavelengthImage.h"
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPyramidImage.h"
#include "image/qixSparseImage.h"
#include "image/qixZStackImageLayers.h"

#include <map>
#include <utility>
#include <vector>

namespace {

const qixString kScnImageClassName = "qixScnImage";

// Directories whose sides are both below this may be the label.
constexpr std::int32_t kLabelSideLimit = 2048;

using ImageList = std::vector<std::unique_ptr<qixImage>>;
// Per channel, per plane, the levels in dimension order.
using ChannelTable = std::vector<std::vector<ImageList>>;

[[noreturn]] void ThrowNoImages()
{
  throw qixImageException(6, "No images found in SCN file");
}

// One image, or a pyramid over several.
std::unique_ptr<qixImage> OneOrPyramid(ImageList images)
{
  // The list must not be empty: callers test that first, since an empty list would fall through to
  // the pyramid.
  if (images.size() == 1)
    return std::move(images.front());
  return std::make_unique<qixPyramidImage>(std::move(images));
}

std::int32_t PlanePosition(const qixScnXmlReader& xml)
{
  // Planes are centred on the middle one. With 5 planes and a spacing of 1000, z 0 to 4 give
  // -2000, -1000, 0, 1000 and 2000; with 4 planes the integer division puts zero at z 2, so the
  // range is -2000 to 1000.
  const std::int64_t z =
      (static_cast<std::int64_t>(xml.GetZ()) - xml.GetZCount() / 2) * static_cast<std::int64_t>(xml.GetSpacingZ());
  // The product is formed in 64 bits and narrowed through the variant, so a position beyond 32
  // bits raises the range error instead of wrapping.
  return qixVariant(static_cast<long long>(z)).GetInt();
}

// Both XML cursors must be set: view, objective and plane count come from the current image,
// channel and plane from the current dimension.
void SetRegionMetadata(const qixScnXmlReader& xml, qixImage& image)
{
  using namespace qixImageKeys;
  image.SetPhysicalBounds(xml.GetViewRect());
  image.SetWavelength(xml.GetEmissionWavelength());
  image.SetMetadata(Lens, qixVariant(xml.GetObjective()));
  image.SetMetadata(HardwareMake, qixVariant("Leica"));
  image.SetMetadata(HardwareModel, qixVariant(xml.GetDeviceModel()));
  image.SetMetadata(qixScnImageKeys::SoftwareVersion, qixVariant(xml.GetDeviceVersion()));
  image.SetMetadata(qixScnImageKeys::OCR, qixVariant(xml.GetOcr()));
  image.SetMetadata(CreationDateTime, qixVariant(xml.GetCreationDate()));
  image.SetMetadata(PhysicalZ, qixVariant(PlanePosition(xml)));
  image.SetMetadata(DefaultGamma, qixVariant(1.8f));
  // Other light sources end here, so their images carry none of the keys below.
  if (!EqualsNoCase(xml.GetIlluminationSource(), "fluorescence"))
    return;
  const std::int32_t c = xml.GetChannel();
  image.SetMetadata(IlluminationMode, qixVariant(1));
  image.SetMetadata(FilterSetName, qixVariant(xml.GetFilterSetName(c)));
  image.SetMetadata(ExposureTime, qixVariant(static_cast<long long>(xml.GetExposureTime(c))));
  const int order = xml.GetChannelColorOrder();
  // The colour order maps channels to gains: order 1 takes red, green and blue from channels 0, 1
  // and 2, order 2 from 2, 1 and 0. Order 0 stores 0 for all three.
  image.SetMetadata(GainRed, qixVariant(order == 1 ? xml.GetCcdGain(0) : order == 2 ? xml.GetCcdGain(2) : 0));
  image.SetMetadata(GainGreen, qixVariant(order == 1 || order == 2 ? xml.GetCcdGain(1) : 0));
  image.SetMetadata(GainBlue, qixVariant(order == 1 ? xml.GetCcdGain(2) : order == 2 ? xml.GetCcdGain(0) : 0));
}

// An overview directory: placed at its view; the whole slide's view shows
// the label in its lower third, turned by 90 degrees.
void SetOverviewMetadata(const qixScnXmlReader& xml, qixImage& image)
{
  using namespace qixImageKeys;
  const qixRect view = xml.GetViewRect();
  image.SetPhysicalBounds(view);
  // Equality needs a view that starts at 0, 0 and has exactly the collection's size; any other
  // overview gets bounds but no label rectangle.
  if (view != xml.GetCollectionRect())
    return;
  const qixSize size = image.GetRawPixelDimensions();
  image.SetMetadata(LabelLeft, qixVariant(0));
  // Counted in this level's own pixels, so each level has its own rectangle: a height of 1000
  // gives a top of 1000 - 333 = 667.
  image.SetMetadata(LabelTop, qixVariant(size.height - size.height / 3));
  image.SetMetadata(LabelRight, qixVariant(size.width));
  image.SetMetadata(LabelBottom, qixVariant(size.height));
  image.SetMetadata(LabelAngle, qixVariant(90));
}

// The channel images of one region: planes as pyramids, planes stacked,
// and with several channels each wrapped in its wavelength's colour. Empty
// channels and planes are left out.
void FinishChannels(ChannelTable& table, ImageList& channelImages)
{
  // Counts table slots, not filled channels: if dimensions name only c 0 and c 2, the table has 3
  // slots and both images are wrapped.
  const bool wrap = table.size() >= 2;
  for (std::vector<ImageList>& planes : table) {
    ImageList stack;
    float wavelength = 0.0f;
    for (ImageList& levels : planes) {
      if (levels.empty())
        continue;
      // Must be read before the levels are moved away below. The first plane that has levels
      // supplies the wavelength for the whole channel.
      if (stack.empty())
        wavelength = levels.front()->GetWavelength(qixEmptyOptions);
      stack.push_back(OneOrPyramid(std::move(levels)));
    }
    if (stack.empty())
      continue;
    std::unique_ptr<qixImage> channel =
        stack.size() == 1 ? std::move(stack.front()) : std::make_unique<qixZStackImage>(std::move(stack));
    if (wrap)
      channel = std::make_unique<qixSingleWavelengthImage>(std::move(channel), wavelength);
    channelImages.push_back(std::move(channel));
  }
}

// Every directory of the file as an image, in file order.
ImageList ReadDirectories(qixTiffReader& reader)
{
  ImageList directories;
  std::int64_t offset = reader.GetFirstIfdOffset();
  // The body runs at least once, and the result of ReadDirectory decides whether another directory
  // follows the one just turned into an image.
  for (bool more = true; more;) {
    qixTiffTagBlock& block = reader.GetTagBlock();
    more = reader.ReadDirectory(offset, block, true);
    directories.push_back(reader.CreateImage(block, true));
  }
  return directories;
}

// The overview is the region of the lowest objective; the reader is reset.
float OverviewObjective(qixScnXmlReader& xml)
{
  float overview = 0.0f;
  while (xml.NextImage()) {
    const float x = xml.GetObjective();
    // Zero stands for "nothing found yet", so the first region's objective is always taken.
    // Objectives of 20, 1.25 and 40 give 1.25.
    if (overview == 0.0f || x < overview)
      overview = x;
  }
  xml.Reset();
  return overview;
}

// The first directory left over that is small enough to be the label.
std::unique_ptr<qixImage> TakeLabel(ImageList& directories)
{
  for (auto& image : directories) {
    if (!image)
      continue;
    const qixSize size = image->GetRawPixelDimensions();
    // Both sides must be strictly below the limit: 2047 x 2047 qualifies, 2048 x 100 does not.
    if (size.width < kLabelSideLimit && size.height < kLabelSideLimit)
      return std::move(image);
  }
  return nullptr;
}

// Channels of one wavelength are regions of one mosaic.
ImageList MosaicsByWavelength(ImageList channelImages)
{
  // The key is compared exactly and the map iterates in ascending order, which fixes the order of
  // the sub-images. Two regions scanned at 525 and 605 give two mosaics of two images each. Images
  // without a wavelength share key 0 and so come first.
  std::map<float, ImageList> groups;
  for (auto& image : channelImages) {
    const float wavelength = image->GetWavelength(qixEmptyOptions);
    groups[wavelength].push_back(std::move(image));
  }
  ImageList subImages;
  for (auto& [wavelength, images] : groups) {
    if (images.size() == 1)
      subImages.push_back(std::move(images.front()));
    else
      subImages.push_back(std::make_unique<qixSparseImage>(std::move(images), qixSize{0, 0}));
  }
  return subImages;
}

}  // namespace

qixScnImage::qixScnImage(std::unique_ptr<qixFile> file)
{
  SetFile(std::move(file));
  Open();
}

qixScnImage::~qixScnImage()
{
  ClearSubImages();
}

void qixScnImage::Open()
{
  using namespace qixImageKeys;
  qixTiffReader reader(GetFile());
  SetDataSize(reader.GetFileSize());

  ImageList directories = ReadDirectories(reader);
  if (directories.empty())
    ThrowNoImages();

  qixScnXmlReader xml;
  // Has to happen before the walk below, which may move the first directory out of the list.
  xml.Parse(directories.front()->GetMetadata(Description).GetString());

  const float overview = OverviewObjective(xml);

  ImageList channelImages;
  ImageList macros;
  const auto count = static_cast<std::int64_t>(directories.size());
  while (xml.NextImage()) {
    // Exact comparison works because both values are converted from the same XML text. Every
    // region at the lowest objective counts as overview, so a file with a single region has no
    // channel images.
    const bool region = xml.GetObjective() != overview;
    const std::int32_t channels = xml.GetChannelCount();
    const std::int32_t planes = xml.GetZCount();
    // An overview gets an empty table, for which FinishChannels does nothing.
    ChannelTable table(region ? static_cast<std::size_t>(channels) : 0);
    std::int32_t ifd = 0;
    while (xml.NextDimension(ifd)) {
      // The null test catches a directory named by two dimensions: the first one takes it, the
      // second is skipped.
      if (ifd < 0 || ifd >= count || !directories[static_cast<std::size_t>(ifd)])
        continue;
      if (!region) {
        std::unique_ptr<qixImage> image = std::move(directories[static_cast<std::size_t>(ifd)]);
        SetOverviewMetadata(xml, *image);
        macros.push_back(std::move(image));
        continue;
      }
      const std::int32_t c = xml.GetChannel();
      const std::int32_t z = xml.GetZ();
      if (c < 0 || c >= channels || z < 0 || z >= planes)
        continue;
      std::unique_ptr<qixImage> image = std::move(directories[static_cast<std::size_t>(ifd)]);
      SetRegionMetadata(xml, *image);
      // Reads back the position SetRegionMetadata has just stored, so the two calls must stay in
      // this order.
      AddLayer(image->GetMetadata(qixImageKeys::PhysicalZ).GetInt());
      std::vector<ImageList>& channel = table[static_cast<std::size_t>(c)];
      // Planes are allocated when a channel receives its first image; a channel no dimension fills
      // stays empty and is dropped by FinishChannels.
      if (channel.size() < static_cast<std::size_t>(planes))
        channel.resize(static_cast<std::size_t>(planes));
      channel[static_cast<std::size_t>(z)].push_back(std::move(image));
    }
    FinishChannels(table, channelImages);
  }

  // Only valid after the walk: before it, small pyramid levels would still be in the list and
  // could be taken for the label.
  std::unique_ptr<qixImage> label = TakeLabel(directories);
  directories.clear();

  SubImages subImages = MosaicsByWavelength(std::move(channelImages));
  if (subImages.empty()) {
    if (macros.empty())
      ThrowNoImages();
    subImages.push_back(OneOrPyramid(std::move(macros)));
    // Leaves the moved-from list definitely empty, so the test further down does not also install
    // the overview as SlideImage. In this case a label that was found is discarded.
    macros.clear();
  }
  // Taken now because the vector is moved away on the next line.
  const std::size_t subImageCount = subImages.size();
  SetSubImages(std::move(subImages));

  SetMetadata(qixScnImageKeys::CollectionNumber, qixVariant(xml.GetCollectionNumber()));
  SetMetadata(Reference, xml.GetBarcode());
  SetMetadata(DefaultViewingAngle, qixVariant(90));
  SetMetadata(Orientation, qixVariant(90));
  if (subImageCount < 2)
    m_metadata.erase(NoSubImages.GetFullName());

  if (!macros.empty()) {
    // The overview is installed before the label step, because ExtractLabelImage works on this
    // image and its label rectangle.
    SetMetaImage(SlideImage, OneOrPyramid(std::move(macros)));
    if (label)
      SetMetaImage(LabelImage, std::move(label));
    else
      ExtractLabelImage(*this, nullptr);
  }
}

const qixString& qixScnImage::GetClassName() const
{
  return kScnImageClassName;
}

std::uint64_t qixScnImage::GetDataSize() const
{
  // Picks the file base explicitly; the value is the one Open stored with SetDataSize.
  return qixFileImage::GetDataSize();
}

void qixScnImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  // Guards the access to sub-image 0, for example after Close has cleared the list.
  CheckOperation("ConvertTo", GetSubImageCount() > 0);
  GetSubImage(0).ConvertTo(destination, options);
}

void qixScnImage::Close()
{
  ClearSubImages();
  m_layers.clear();
  qixFileImage::Close();
}

void qixScnImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  // Checked here so that a failure is reported under this operation's name before any drawing
  // starts.
  CheckOperation("Resize", destination.IsInitialised());
  qixMultiSpectralImage::Resize(destination, options);
}

std::unique_ptr<qixFileImage> CreateScnImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixScnImage>(std::move(file));
}
