/*
 * Turns a loaded DICOM series into a slide object. The three registry functions differ only in how
 * they find the file names; each loads a qixDicomSeries and passes it to CreateDicomSlide, which
 * takes the level images from it and picks the class by the number of optical paths. Both
 * constructors take over the series, collect focal layers, install their images, take a colour
 * profile and then call Finish for associated images and metadata. That order matters, because
 * Finish asks the slide questions that its installed levels have to answer. Region requests on a
 * pyramid are clipped, matched to a level by scale and passed on to it.
 */
#include "formats/dicom/qixDicomFileImage.h"

#include "files/qixFile.h"
#include "formats/dicom/qixDicomChannelColours.h"
#include "formats/dicom/qixDicomFilename.h"
#include "formats/dicom/qixDicomDcmtk.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRegionRequest.h"

#include <algorithm>
#include <cmath>

namespace {

// Kept at namespace scope because the GetClassName methods return these strings by reference.
const qixString kDicomFileImageClassName = "qixDicomFileImage";
const qixString kChannelsClassName = "qixDicomChannelsImage";

// Every level of the pyramid must be a z-stack; its planes join the slide's
// layers.
void AddLevelLayers(qixZStackImageBase& slide, const std::vector<std::unique_ptr<qixImage>>& levels)
{
  for (const auto& level : levels) {
    // The level objects are only borrowed here, and ownership stays with the vector. One level
    // that is no z-stack stops the whole slide from being built.
    auto* stack = dynamic_cast<qixZStackImageBase*>(level.get());
    if (stack == nullptr)
      throw qixImageException(1037, "Expected z-layer");
    for (const std::int32_t z : stack->GetLayers())
      slide.AddLayer(z);
  }
}

// Steps common to both slide classes after their levels are installed.
void Finish(qixFileImage& slide, const qixDicomSeries& series)
{
  const qixDicomMetadataSources sources = series.GetMetadataSources();
  std::unique_ptr<qixImage> overview = series.GetOverviews().CreateAssociatedImage();
  std::unique_ptr<qixImage> label = series.GetLabels().CreateAssociatedImage();
  if (overview) {
    // With an overview present the label's role is settled, so its shape is not examined.
    slide.SetMetaImage(qixImageKeys::SlideImage, std::move(overview));
    if (label)
      slide.SetMetaImage(qixImageKeys::LabelImage, std::move(label));
  } else if (label) {
    // The size is read before the label is moved away. A label with a zero side is dropped, which
    // also keeps the division below from a zero height. By the 1.2 limit a 400 x 400 label (1.0)
    // stays a label, while a 600 x 400 one (1.5) is taken for the slide picture.
    const qixSize size = label->GetRawPixelDimensions();
    if (static_cast<std::int64_t>(size.width) * size.height != 0) {
      const bool portrait = static_cast<double>(size.width) / size.height < 1.2;
      slide.SetMetaImage(portrait ? qixImageKeys::LabelImage : qixImageKeys::SlideImage, std::move(label));
    }
  }
  WriteDicomMetadata(slide, sources);
  // Channels and depth come from the first frame: a frame that cannot give
  // them refuses the slide here, rather than every later question failing.
  slide.GetNoChannels();
  slide.GetBitsPerChannel();
}

std::unique_ptr<qixFile> FirstFile(const qixDicomSeries& series)
{
  return std::make_unique<qixLocalFile>(series.GetFirstInstance().GetFilename());
}

}  // namespace

// ---------------------------------------------------------------------------
// The pyramid of one optical path

void qixDicomPyramidImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                             const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  if (GetLevels().empty())
    throw qixImageException(1029, GetClassName() + "::ScaleFromROIToROI");
  qixRect source;
  qixRect target;
  // Clipping adjusts both rectangles. When it reports nothing left to draw, the destination stays
  // untouched and no error is raised.
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  // The larger of the two axis ratios decides, so the level is chosen for the axis that needs more
  // detail. A source of 4000 x 2000 drawn into 1000 x 1000 gives 0.25 across and 0.5 down, hence a
  // scale of 0.5. The divisions need a clipped source with a width and height above zero.
  const float scale =
      std::max(static_cast<float>(target.bottom - target.top) / static_cast<float>(source.bottom - source.top),
               static_cast<float>(target.right - target.left) / static_cast<float>(source.right - source.left));
  qixImage& level = *FindLevel(scale);
  // From here on the source is in the level's own pixels, while target remains in destination
  // pixels. If both side edges of a narrow source land on level column 12, the next step widens
  // the rectangle to 12..13 so that it is not empty.
  qixRect mapped = MapRectToLevel(source, GetRawPixelDimensions(), level.GetRawPixelDimensions());
  // A sliver of the slide still covers the level pixel it falls in.
  mapped.right = std::max(mapped.right, mapped.left + 1);
  mapped.bottom = std::max(mapped.bottom, mapped.top + 1);
  level.ScaleFromROIToROI(destination, mapped, target, options);
}

// ---------------------------------------------------------------------------
// One optical path

qixDicomFileImage::qixDicomFileImage(std::unique_ptr<qixDicomSeries> series, qixDicomChannel channel)
    : m_series(std::move(series))
{
  // The series parameter is empty once the initialiser has moved it, so the body goes through
  // m_series.
  SetFile(FirstFile(*m_series));
  // The layers have to be gathered first, because SetLevels takes the level vector away from the
  // channel.
  AddLevelLayers(*this, channel.levels);
  SetLevels(std::move(channel.levels), false);
  // Reads the first installed level, so it cannot come before SetLevels, and the channel must
  // bring at least one level.
  SetColorProfile(GetLevels().front()->GetColorProfile(qixEmptyOptions));
  Finish(*this, *m_series);
  SetDataSize(m_series->GetTotalFileSize());
  m_initialised = true;
}

qixDicomFileImage::~qixDicomFileImage()
{
  // The qualified name fixes which Close runs, as virtual dispatch should not be relied on during
  // destruction. The members are destroyed after this body, so the series still exists while the
  // levels are closed.
  qixDicomFileImage::Close();
}

const qixString& qixDicomFileImage::GetClassName() const
{
  return kDicomFileImageClassName;
}

qixVariant qixDicomFileImage::GetDicomTagValue(std::uint16_t group, std::uint16_t element) const
{
  return m_series->ReadAttribute({group, element}, false, false);
}

qixVariant qixDicomChannelsImage::GetDicomTagValue(std::uint16_t group, std::uint16_t element) const
{
  return m_series->ReadAttribute({group, element}, false, false);
}

qixString GetDicomTagName(std::uint16_t group, std::uint16_t element)
{
  // getTagName looks the name up in the dictionary, so the dictionary has to be loaded first.
  EnsureDicomDictionary();
  return DcmTag(DcmTagKey(group, element)).getTagName();
}

qixPixelFormat qixDicomFileImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  // The first level speaks for the whole pyramid; the other levels are not compared with it.
  return GetLevels().front()->GetPixelFormat();
}

qixVariant qixDicomFileImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // The class has two image bases; this names the pyramid's lookup as the one to use.
  return qixPyramidImage::GetMetadata(key, options);
}

void qixDicomFileImage::Close()
{
  // The pyramid part closes before the file part. m_series is not released here; it lives as long
  // as the object.
  qixPyramidImage::Close();
  qixFileImage::Close();
}

// ---------------------------------------------------------------------------
// Several optical paths

qixDicomChannelsImage::qixDicomChannelsImage(std::unique_ptr<qixDicomSeries> series,
                                             std::vector<qixDicomChannel> channels)
    : m_series(std::move(series))
{
  SetFile(FirstFile(*m_series));
  std::vector<qixDicomChannelHints> hints;
  // All hints are collected before the loop below, which moves the levels out of the channels. The
  // last field tells whether the channel's first level has more than one colour channel, and the
  // emptiness test guards front().
  for (const qixDicomChannel& channel : channels)
    hints.push_back({channel.wavelength, channel.paletteWavelength, channel.description, channel.identifier,
                     !channel.levels.empty() && channel.levels.front()->GetNoChannels() > 1});
  // The channels are judged together because a colour may have to differ from those of the others.
  // The result is read by channel index below, so hints and channels must keep the same order.
  const std::vector<float> wavelengths = DicomChannelWavelengths(hints);
  SubImages images;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    qixDicomChannel& channel = channels[i];
    AddLevelLayers(*this, channel.levels);
    auto pyramid = std::make_unique<qixDicomPyramidImage>(std::move(channel.levels));
    const qixString name = channel.description.empty() ? channel.identifier : channel.description;
    pyramid->SetMetadata(qixImageKeys::FilterSetName, qixVariant(name));
    // A value of zero or less means no wavelength: the pyramid then gets neither the metadata
    // entry nor the SetWavelength call.
    if (wavelengths[i] > 0.0f) {
      pyramid->SetMetadata(qixImageKeys::WaveLength, qixVariant(wavelengths[i]));
      pyramid->SetWavelength(wavelengths[i]);
    }
    pyramid->SetMetadata(qixImageKeys::IlluminationMode, qixVariant(channel.fluorescence ? 1 : 0));
    images.push_back(std::move(pyramid));
  }
  SetSubImages(std::move(images));
  // The first optical path supplies the profile for the whole slide, so the sub-images must
  // already be installed.
  SetColorProfile(GetSubImage(0).GetColorProfile(qixEmptyOptions));
  Finish(*this, *m_series);
  SetDataSize(m_series->GetTotalFileSize());
  m_initialised = true;
}

qixDicomChannelsImage::~qixDicomChannelsImage()
{
  qixDicomChannelsImage::Close();
}

const qixString& qixDicomChannelsImage::GetClassName() const
{
  return kChannelsClassName;
}

void qixDicomChannelsImage::Close()
{
  // The pyramids go before the file part is closed, and the series they came from outlives both
  // steps.
  ClearSubImages();
  qixFileImage::Close();
}

// ---------------------------------------------------------------------------
// Creation

std::unique_ptr<qixFileImage> CreateDicomSlide(std::unique_ptr<qixDicomSeries> series)
{
  // Both calls on the series have to come before the return statements, which move it into the
  // slide and leave this pointer empty.
  std::vector<qixDicomChannel> channels = series->GetLevelImages();
  series->ShareFrameCache();
  if (channels.size() == 1)
    return std::make_unique<qixDicomFileImage>(std::move(series), std::move(channels.front()));
  return std::make_unique<qixDicomChannelsImage>(std::move(series), std::move(channels));
}

std::unique_ptr<qixFileImage> CreateDicomFileImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  // The name is copied out before the handle is released, since the series opens the file again by
  // name. The file pointer must not be null here, unlike entries of the list variant.
  const qixFilename name = file->GetFilename();
  file.reset();
  auto series = std::make_unique<qixDicomSeries>();
  series->LoadFromFile(name, true, true);
  return CreateDicomSlide(std::move(series));
}

std::unique_ptr<qixFileImage> CreateDicomFileImageFromList(qixImageFileList files, const qixImageOptions&)
{
  std::vector<qixFilename> names;
  for (const auto& file : files) {
    if (file)
      names.push_back(file->GetFilename());
  }
  // Releases the handed-over files once their names are copied and before the series opens them
  // itself.
  files.clear();
  auto series = std::make_unique<qixDicomSeries>();
  series->Load(nullptr, names, true, true);
  return CreateDicomSlide(std::move(series));
}

std::unique_ptr<qixFileImage> CreateDicomFileImageFromName(const qixFilename& name, const qixImageOptions&)
{
  auto series = std::make_unique<qixDicomSeries>();
  // The name itself need not exist; the folder is searched for files whose names extend it.
  series->Load(nullptr, GetDicomCompanionFiles(name), true, true);
  return CreateDicomSlide(std::move(series));
}
