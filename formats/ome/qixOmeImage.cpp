/*
 * Builds one slide image from an OME-TIFF file, the XML document in its first image and any
 * further files that document names. Open reads the directories into an Assembly, and for every
 * OME Image AddOmeImage claims its planes, joins them into layers and channels, and files the
 * result as a named picture or as a candidate for the slide. Open then settles on the main image,
 * to which the drawing and format methods pass their calls. The images read from the own and
 * companion files, so those files must outlive them.
 */
#include "formats/ome/qixOmeImage.h"

#include "files/qixFileSystem.h"
#include "formats/common/qixLensFromPixelSize.h"
#include "formats/ome/qixOmeXmlMetadata.h"
#include "formats/qixi/qixPrivateTags.h"
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixMetadataKeys.h"
#include "image/qixMultiSpectralImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"
#include "image/qixSparseImage.h"
#include "image/qixZStackImageLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <utility>

// The directory images of one TIFF file of a set.
struct qixOmeFileDirectories {
  qixString name;             // empty for the file holding the document
  std::vector<std::unique_ptr<qixImage>> directories;      // by IFD number; null: no image or taken
  // Runs parallel to directories and tells a slot whose image has been handed out from one that
  // had no image; both hold null.
  std::vector<bool> taken;
};

namespace K = qixImageKeys;

namespace {

const qixString kOmeImageClassName = "qixOmeImage";

// What the name of an OME Image says it shows; None makes it a candidate for the slide itself.
enum class Kind { None, Macro, Label, Overview, BlobMap };

// Searched in this order: a name holding "macro" and "label" is the macro.
struct KindWord {
  const char* word;
  Kind kind;
};
constexpr KindWord kKinds[] = {
    {"macro", Kind::Macro},
    {"overview", Kind::Overview},
    {"label", Kind::Label},
    {"blobmap", Kind::BlobMap},
};

using ImageList = std::vector<std::unique_ptr<qixImage>>;

// The first word of the table found in the name wins: "label overview" is an Overview, since that
// word is tried before "label".
Kind KindOfName(const qixString& name)
{
  for (const KindWord& k : kKinds)
    if (ContainsText(name, k.word, false))
      return k.kind;
  return Kind::None;
}

// Marked noreturn so that callers can use it as the end of a branch without a return of their own.
[[noreturn]] void Refuse(const qixString& text)
{
  throw qixImageException(1037, text);
}

// Positions and sizes are computed in 64 bits and pass through here on the way to 32-bit fields,
// so an absurd value in the document is refused instead of wrapping round.
std::int32_t CheckedInt32(std::int64_t value, const char* what)
{
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    Refuse(qixString("OME ") + what + " out of range");
  return static_cast<std::int32_t>(value);
}

// The sum is formed as a double because two large coordinates could overflow 32 bits. Halves round
// away from zero: 1 and 2 give 2, -1 and -2 give -2.
std::int32_t HalfSum(std::int32_t a, std::int32_t b)
{
  return static_cast<std::int32_t>(std::llround((static_cast<double>(a) + b) / 2.0));
}

qixPoint Centre(const qixRect& r)
{
  return {HalfSum(r.left, r.right), HalfSum(r.top, r.bottom)};
}

// What one OME Image needs to place its planes.
struct PlaneGeometry {
  std::int32_t sizeX = 0, sizeY = 0;     // pixels
  std::int32_t nmX = 0, nmY = 0;         // nanometres per pixel
  std::int32_t positionX = 0, positionY = 0;
  double spacingZ = 1.0;                 // nanometres between layers
  std::int32_t layers = 1;
  // Set when the TIFF directories carry position tags; PlacePlane then keeps the centre they gave
  // and ignores positionX and positionY.
  bool placedByTags = false;
};

// Gives a plane its depth and its physical rectangle, and reports the centre it had before that.
// LoadFocusPoints later needs this older centre to move the focus points along.
void PlacePlane(qixImage& image, const PlaneGeometry& g, std::int32_t z, qixPoint& centre)
{
  // Depths lie evenly around 0: 5 layers 1000 nm apart run from -2000 to 2000. With an even count
  // the middle falls between two layers: 2 layers at 1001 nm give -501 and 500, as floor rounds
  // down.
  const double depth = std::floor((z - (g.layers - 1) * 0.5) * g.spacingZ);
  image.SetMetadata(K::PhysicalZ, qixVariant(CheckedInt32(static_cast<std::int64_t>(depth), "PhysicalZ")));
  // Must be read before SetPhysicalBounds below replaces the bounds the TIFF reader set.
  centre = Centre(image.GetPhysicalBounds());
  if (g.nmX <= 0 || g.nmY <= 0)
    return;  // no physical size: the TIFF reader's bounds stay
  const std::int64_t width = static_cast<std::int64_t>(g.sizeX) * g.nmX;
  const std::int64_t height = static_cast<std::int64_t>(g.sizeY) * g.nmY;
  std::int64_t left = g.positionX;
  std::int64_t top = g.positionY;
  // The document supplies the size and the tags the centre: a centre at 5000 with a width of 2000
  // gives 4000 .. 6000.
  if (g.placedByTags) {
    left = centre.x - std::llround(static_cast<double>(width) / 2.0);
    top = centre.y - std::llround(static_cast<double>(height) / 2.0);
  }
  image.SetPhysicalBounds({CheckedInt32(left, "position"), CheckedInt32(top, "position"),
                           CheckedInt32(left + width, "physical size"), CheckedInt32(top + height, "physical size")});
}

// A label and an overview side by side (along the overview's shorter
// side) in a new colour picture; the label rectangle is the label's part.
std::unique_ptr<qixImage> ComposeMacro(qixImage& label, qixImage& overview)
{
  // Scales the label until it matches the overview's shorter side, so that both fill the new
  // picture without a gap.
  const qixSize l = label.GetRawPixelDimensions();
  const qixSize o = overview.GetRawPixelDimensions();
  if (l.width <= 0 || l.height <= 0 || o.width <= 0 || o.height <= 0)
    Refuse("OME label or overview without pixels");
  const bool wide = o.width > o.height;
  const float ratio = wide ? static_cast<float>(o.height) / static_cast<float>(l.height)
                           : static_cast<float>(o.width) / static_cast<float>(l.width);
  // For an overview of 1000 x 400 and a label of 300 x 200 the ratio is 400 / 200 = 2 and g is
  // 600: the macro becomes 1600 x 400, with the label at 0 .. 600 and the overview at 600 .. 1600.
  const double g = std::trunc(static_cast<double>(static_cast<float>(wide ? l.width : l.height) * ratio));
  const std::int64_t width = wide ? static_cast<std::int64_t>(g) + o.width : o.width;
  const std::int64_t height = wide ? o.height : static_cast<std::int64_t>(g) + o.height;
  // Tested before g is cast and the buffer is allocated. A very thin label can shrink to less than
  // one pixel and is refused too.
  if (g < 1 || !qixLimits::ImageFits(width, height, 3))
    Refuse(FormatString("OME composed macro of %lld x %lld pixels is beyond the limits",
                        static_cast<long long>(width), static_cast<long long>(height)));
  const auto gi = static_cast<std::int32_t>(g);
  auto macro = std::make_unique<qixRawBufferImage>(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                                   qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 4, 2});
  const qixRect labelRect = wide ? qixRect{0, 0, gi, o.height} : qixRect{0, 0, o.width, gi};
  const qixRect overviewRect = wide ? qixRect{gi, 0, gi + o.width, o.height} : qixRect{0, gi, o.width, gi + o.height};
  label.ScaleFromROIToROI(*macro, {0, 0, l.width, l.height}, labelRect, qixEmptyOptions);
  overview.ScaleFromROIToROI(*macro, {0, 0, o.width, o.height}, overviewRect, qixEmptyOptions);
  macro->SetMetadata(K::LabelLeft, qixVariant(0));
  macro->SetMetadata(K::LabelTop, qixVariant(0));
  macro->SetMetadata(K::LabelRight, qixVariant(labelRect.right));
  macro->SetMetadata(K::LabelBottom, qixVariant(labelRect.bottom));
  return macro;
}

// Assumes that the label takes a third of the macro's longer side. An upright macro of 300 x 900
// has it at 600 .. 900 with angle 90 for the one vendor singled out, at 0 .. 300 with angle 270
// for the others; a macro of 900 x 300 has it in the left 300 columns with angle 0.
void SetMacroLabelRectangle(qixImage& macro, int vendor)
{
  const qixSize s = macro.GetRawPixelDimensions();
  std::int32_t top = 0, right = s.width, bottom = s.height, angle = 0;
  if (s.height > s.width) {
    const bool leica = vendor == qixOmeXmlMetadata::kVendorLeica;
    top = leica ? 2 * s.height / 3 : 0;
    bottom = leica ? s.height : s.height / 3;
    angle = leica ? 90 : 270;
  } else {
    right = s.width / 3;
  }
  macro.SetMetadata(K::LabelLeft, qixVariant(0));
  macro.SetMetadata(K::LabelTop, qixVariant(top));
  macro.SetMetadata(K::LabelRight, qixVariant(right));
  macro.SetMetadata(K::LabelBottom, qixVariant(bottom));
  macro.SetMetadata(K::LabelAngle, qixVariant(angle));
}

// The illumination mode, wavelength and exposure are set for fluorescence channels alone, the
// filter set name for every channel. An exposure time of 0 counts as not given.
void SetChannelMetadata(const qixOmeXmlMetadata& xml, qixImage& channel)
{
  if (xml.IsFluorescenceChannel()) {
    const std::int32_t wavelength = xml.GetChannelWavelength();
    channel.SetMetadata(K::IlluminationMode, qixVariant(1));
    channel.SetMetadata(K::WaveLength, qixVariant(wavelength));
    channel.SetWavelength(static_cast<float>(wavelength));
    if (const float exposure = xml.GetChannelExposureTime(); exposure != 0.0f)
      channel.SetMetadata(K::ExposureTime, qixVariant(exposure));
  }
  channel.SetMetadata(K::FilterSetName, qixVariant(xml.GetChannelName()));
}


// The images of the file's main chain, each directory in its place (null
// where a directory gives no image), so that IFD numbers index them.
// placedByTags is set when a directory carries the maker's offset tags.
qixOmeFileDirectories ReadChain(qixTiffReader& reader, bool& placedByTags)
{
  // Follows the chain of directories from the first offset. A file whose first offset is 0 gives
  // an empty list.
  qixOmeFileDirectories chain;
  bool haveImage = false;
  std::int64_t offset = reader.GetFirstIfdOffset();
  for (bool more = offset != 0; more;) {
    qixTiffTagBlock& block = reader.GetTagBlock();
    // The result says whether another directory follows and is tested at the loop's head, so the
    // last directory is still processed below.
    more = reader.ReadDirectory(offset, block, true);
    if (block.Find(qixPrivateTag::OffsetX) && block.Find(qixPrivateTag::OffsetY))
      placedByTags = true;
    // An entry is added even when no image comes back, which keeps positions equal to IFD numbers.
    // The second argument is true until a directory has given an image.
    chain.directories.push_back(reader.CreateImage(block, !haveImage));
    haveImage = haveImage || chain.directories.back();
  }
  chain.taken.assign(chain.directories.size(), false);
  return chain;
}

// The parts of the slide gathered over the OME Images.
struct Assembly {
  qixOmeFileDirectories own;
  // The other files of a multi-file set by the name the document gives,
  // read when a TiffData first names them.
  std::map<qixString, qixOmeFileDirectories> companions;
  // Set by Open to the image's own OpenCompanion, so that these free functions can have a file
  // opened without access to the class.
  std::function<qixOmeFileDirectories(const qixString&)> openCompanion;
  // Moving a unique_ptr between lists leaves the image where it is, so this pointer stays valid
  // while the owner changes.
  qixImage* main = nullptr;   // candidate slide, owned by one of the lists
  qixPoint mainCentre;
  // positioned and positionedCentres grow together: entry i of one belongs to entry i of the
  // other.
  ImageList positioned;
  std::vector<qixPoint> positionedCentres;
  ImageList others;
  std::unique_ptr<qixImage> overview;
};

// The directories of the file a TiffData names (empty: the document's own),
// the file read on its first mention.
qixOmeFileDirectories& DirectoriesOf(Assembly& a, const qixString& name)
{
  // The own directories are found under the empty name. Others are read once and kept in the map,
  // so claims made by one OME Image are still seen by the next; if opening throws, nothing is
  // stored.
  if (name.empty())
    return a.own;
  auto found = a.companions.find(name);
  if (found == a.companions.end())
    found = a.companions.emplace(name, a.openCompanion(name)).first;
  return found->second;
}

// " of <name>" for a companion file, empty for the document's own file.
qixString InFile(const qixOmeFileDirectories& file)
{
  return file.name.empty() ? qixString() : " of " + file.name;
}

// The planes of the current OME Image in a channel x layer grid.
std::vector<ImageList> FillGrid(qixOmeXmlMetadata& xml, Assembly& a, const PlaneGeometry& g,
                                std::int32_t channels, qixPoint& centre)
{
  // Indexed by channel first, then by layer. Cells that no TiffData fills stay null and are caught
  // in BuildChannels.
  std::vector<ImageList> grid(static_cast<std::size_t>(channels));
  for (ImageList& layers : grid)
    layers.resize(static_cast<std::size_t>(g.layers));
  while (xml.NextTiffData()) {
    qixOmeFileDirectories& file = DirectoriesOf(a, xml.GetTiffDataFileName());
    const auto count = static_cast<std::int64_t>(file.directories.size());
    for (const qixOmeXmlMetadata::PlaneRef& plane : xml.GetTiffDataPlanes()) {
      const std::int32_t n = plane.ifd;
      if (n < 0 || n >= count)
        Refuse(FormatString("OME TiffData IFD %d is outside the %lld directories of the file%s", n,
                            static_cast<long long>(count), InFile(file).c_str()));
      const auto slot = static_cast<std::size_t>(n);
      // Asked before the test for null: a taken slot is null as well, and would otherwise be
      // reported as a directory without image.
      if (file.taken[slot])
        Refuse(FormatString("OME TiffData IFD %d%s is taken by another TiffData", n, InFile(file).c_str()));
      if (!file.directories[slot])
        Refuse(FormatString("OME TiffData IFD %d%s names a directory without image", n, InFile(file).c_str()));
      // The claim outlasts the image: a plane dropped below as a further time point still keeps
      // its directory from being named again.
      file.taken[slot] = true;
      std::unique_ptr<qixImage> image = std::move(file.directories[slot]);
      std::unique_ptr<qixImage>& cell =
          grid[static_cast<std::size_t>(plane.channel)][static_cast<std::size_t>(plane.layer)];
      if (cell)
        continue;  // a further time point of a filled plane: the first stays
      // The centre is overwritten by each plane that is placed, so the caller receives that of the
      // last one.
      PlacePlane(*image, g, plane.layer, centre);
      cell = std::move(image);
    }
  }
  return grid;
}

// The channel images of the grid, with their Channel metadata.
ImageList BuildChannels(qixOmeXmlMetadata& xml, std::vector<ImageList>& grid, const qixString& name)
{
  // Turns each row of the grid into one image: a single layer is used as it is, several become a
  // z-stack. A hole in the grid is refused, with channel and layer counted from 0.
  ImageList channels;
  for (std::size_t c = 0; c < grid.size(); ++c) {
    ImageList& layers = grid[c];
    for (std::size_t z = 0; z < layers.size(); ++z)
      if (!layers[z])
        Refuse(FormatString("OME image '%s': channel %zu, layer %zu is in no TIFF directory", name.c_str(), c, z));
    std::unique_ptr<qixImage> channel =
        layers.size() == 1 ? std::move(layers.front()) : std::make_unique<qixZStackImage>(std::move(layers));
    // NextChannel moves on in step with the loop. When the document lists fewer channels than the
    // grid has, the remaining ones get no metadata.
    if (xml.NextChannel())
      SetChannelMetadata(xml, *channel);
    channels.push_back(std::move(channel));
  }
  return channels;
}

PlaneGeometry ReadGeometry(const qixOmeXmlMetadata& xml, bool placedByTags)
{
  PlaneGeometry g;
  xml.GetPixelSize(g.sizeX, g.sizeY);
  xml.GetPhysicalPixelSize(g.nmX, g.nmY);
  xml.GetPlanePosition(g.positionX, g.positionY);
  // A spacing of at least 1 nm keeps the layers' depths apart even if the document gives none: 3
  // layers then lie at -1, 0 and 1. The sign of the given spacing is dropped.
  g.spacingZ = xml.TimeStandsForZ() ? 1.0 : std::max(std::abs(static_cast<double>(xml.GetPhysicalSizeZ())), 1.0);
  g.layers = xml.GetLayerCount();
  g.placedByTags = placedByTags;
  return g;
}

// Handles the OME Image the parser currently stands on: checks the plane count, fills the grid,
// joins layers and channels, sets the lens, and then sorts the result by its name.
void AddOmeImage(qixOmeXmlMetadata& xml, Assembly& a, bool placedByTags, qixImage& slide)
{
  const std::int32_t layers = xml.GetLayerCount();
  const std::int32_t channels = xml.GetChannelCount();
  // Every plane needs a TiffData and a directory of its own: refuse before
  // the grid is made, so that its size stays within what the file holds.
  const std::int64_t tiffData = xml.CountTiffDataPlanes();
  const std::int64_t planes = static_cast<std::int64_t>(layers) * channels;
  // Counting the directories already reads the companion files named here, so one that cannot be
  // used is refused before any plane is claimed.
  std::size_t directories = a.own.directories.size();
  for (const qixString& name : xml.GetTiffDataFileNames())
    directories += DirectoriesOf(a, name).directories.size();
  if (planes > static_cast<std::int64_t>(directories) || planes > tiffData)
    Refuse(FormatString("OME image of %d channels x %d layers in files of %zu directories and %lld TiffData",
                        channels, layers, directories, static_cast<long long>(tiffData)));
  const PlaneGeometry g = ReadGeometry(xml, placedByTags);
  qixPoint centre;
  std::vector<ImageList> grid = FillGrid(xml, a, g, channels, centre);
  const qixString name = xml.GetImageName();
  ImageList channelImages = BuildChannels(xml, grid, name);

  std::unique_ptr<qixImage> image;
  // A single channel becomes the image itself; a multi-spectral image is made only for several,
  // and Open relies on that type when it adds up scan times.
  if (channelImages.size() == 1) {
    image = std::move(channelImages.front());
  } else {
    auto composite = std::make_unique<qixMultiSpectralImage>();
    composite->SetSubImages(std::move(channelImages));
    image = std::move(composite);
  }

  // Without both pixel sizes there is nothing to estimate the lens from.
  float lens = xml.GetMagnification();
  // Uses the mean of both directions, summed in 64 bits: 250 and 252 nm per pixel give 251.
  if (lens == 0.0f && g.nmX > 0 && g.nmY > 0)
    lens = LensFromPixelSize(
        static_cast<std::int32_t>((static_cast<std::int64_t>(g.nmX) + static_cast<std::int64_t>(g.nmY)) / 2));
  if (lens != 0.0f)
    image->SetMetadata(K::Lens, qixVariant(lens));

  // Pictures with a telling name leave here and do not compete for the main image. A second
  // overview replaces the first.
  switch (KindOfName(name)) {
    case Kind::Macro:
      slide.SetMetaImage(K::SlideImage, std::move(image));
      return;
    case Kind::Label:
      slide.SetMetaImage(K::LabelImage, std::move(image));
      return;
    case Kind::BlobMap:
      slide.SetMetaImage(K::BlobMap, std::move(image));
      return;
    case Kind::Overview:
      a.overview = std::move(image);
      return;
    case Kind::None:
      break;
  }
  const qixSize size = image->GetRawPixelDimensions();
  const qixSize mainSize = a.main ? a.main->GetRawPixelDimensions() : qixSize{};
  // The larger area wins, computed in 64 bits. Of two equally large images the earlier stays,
  // because the comparison is strict.
  if (!a.main || static_cast<std::int64_t>(size.width) * size.height >
                     static_cast<std::int64_t>(mainSize.width) * mainSize.height) {
    a.main = image.get();
    a.mainCentre = centre;
  }
  if (xml.HasPlanePositions()) {
    a.positioned.push_back(std::move(image));
    a.positionedCentres.push_back(centre);
  } else {
    a.others.push_back(std::move(image));
  }
}

}  // namespace

// Open reads through GetFile, so the file has to be set first.
qixOmeImage::qixOmeImage(std::unique_ptr<qixFile> file)
{
  SetFile(std::move(file));
  Open();
}

// The main image reads from files held by this object and must go before they do.
qixOmeImage::~qixOmeImage()
{
  m_main.reset();
}

// Runs in a fixed order: read the directories, let the document claim them, settle macro and
// label, choose the main image, and finally copy its layers, size and bounds. m_initialised is set
// last, after every step that can refuse the file.
void qixOmeImage::Open()
{
  qixTiffReader reader(GetFile());
  SetDataSize(reader.GetFileSize());

  // Every directory of the main chain keeps its place, so that the
  // document's IFD numbers index the file's directories even when one of
  // them gives no image.
  Assembly a;
  bool placedByTags = false;
  a.own = ReadChain(reader, placedByTags);
  // The OME document is the description of the first directory that holds an image, which need not
  // be directory 0.
  const auto first = std::find_if(a.own.directories.begin(), a.own.directories.end(),
                                  [](const std::unique_ptr<qixImage>& image) { return image != nullptr; });
  if (first == a.own.directories.end())
    Refuse("no directory of the OME TIFF file holds an image");
  a.openCompanion = [this, &placedByTags](const qixString& name) { return OpenCompanion(name, placedByTags); };

  qixOmeXmlMetadata xml;
  xml.Parse((*first)->GetMetadata(K::Description).GetString(false));
  while (xml.NextImage())
    AddOmeImage(xml, a, placedByTags, *this);
  // Directories that the document did not claim are freed here. The companion files stay open in
  // m_companionFiles, because claimed planes still read from them.
  a.own.directories.clear();
  a.companions.clear();

  qixImage* macro = GetMetaImage(K::SlideImage);
  qixImage* label = GetMetaImage(K::LabelImage);
  // A macro is composed when there is none but both its parts exist. With a macro and no label, a
  // label area is marked on the macro before ExtractLabelImage is called. With both present,
  // neither branch runs.
  if (label && a.overview && !macro) {
    SetMetaImage(K::SlideImage, ComposeMacro(*label, *a.overview));
  } else if (macro && !label) {
    SetMetadata(K::DefaultViewingAngle, qixVariant(90));
    SetMetadata(K::Orientation, qixVariant(90));
    SetMacroLabelRectangle(*macro, xml.GetScannerVendor());
    ExtractLabelImage(*this, nullptr);
  }
  // The overview has served its purpose once it is part of a composed macro; in the other cases it
  // is dropped unused.
  a.overview.reset();

  m_mainCentre = a.mainCentre;
  // Images with a position take precedence over larger ones without. Two or more are combined, a
  // single one is used directly, and only when there is none does the largest candidate become the
  // slide.
  if (a.positioned.size() >= 2) {
    m_main = std::make_unique<qixSparseImage>(std::move(a.positioned), qixSize{0, 0});
  } else if (a.positioned.size() == 1) {
    // The focus points move with this image's own centre, also when a
    // larger image without position had been the candidate.
    m_main = std::move(a.positioned.front());
    m_mainCentre = a.positionedCentres.front();
  } else {
    for (auto& image : a.others)
      if (image.get() == a.main)
        m_main = std::move(image);
  }
  a.others.clear();
  // Reached without a main image when the document holds nothing but pictures such as macro and
  // label.
  if (!m_main)
    Refuse("no image in OME TIFF");

  if (auto* composite = dynamic_cast<qixMultiSpectralImage*>(m_main.get())) {
    // Keyed by filter set, so channels that share one count once, with the last time found: A 100,
    // A 120 and B 50 add up to 170. Channels lacking a filter set or a scan time are left out.
    std::map<qixString, std::int64_t> scanTimes;
    for (std::size_t i = 0; i < composite->GetSubImageCount(); ++i) {
      qixImage& channel = composite->GetSubImage(i);
      const qixString filterSet = channel.GetMetadata(qixOmeImageKeys::FluoEnvFilterSetName).GetString(false);
      const qixVariant scanTime = channel.GetMetadata(K::ScanTime);
      if (!filterSet.empty() && scanTime.IsSet())
        scanTimes[filterSet] = scanTime.GetInt64();
    }
    std::int64_t sum = 0;
    for (const auto& [name, time] : scanTimes)
      sum += time;
    if (!scanTimes.empty())
      m_main->SetMetadata(K::ScanTime, qixVariant(static_cast<long long>(sum)));
  }

  if (const auto* stack = dynamic_cast<const qixZStackImageBase*>(m_main.get()))
    for (const std::int32_t z : stack->GetLayers())
      AddLayer(z);
  // An image that is no stack still reports one layer, number 0.
  if (m_layers.empty())
    AddLayer(0);
  const qixSize size = m_main->GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  SetPhysicalBounds(m_main->GetPhysicalBounds());
  m_initialised = true;
}

// Reads another file of the set for planes the document places there. The name comes from the
// document, so the tests on it run before the file is opened.
qixOmeFileDirectories qixOmeImage::OpenCompanion(const qixString& name, bool& placedByTags)
{
  const qixFilename own = GetImageFilename();
  if (name == own.GetName())
    return {};
  // Sibling names are resolved in the folder of the opened file, which calls for a local one.
  if (!HasLocalFile())
    Refuse(FormatString("OME TIFF %s names the file \"%s\" for planes: a multi-file set opens only from a local "
                        "file",
                        own.c_str(), name.c_str()));
  if (name == "." || name == ".." || name.find('/') != qixString::npos)
    Refuse(FormatString("OME TIFF %s names \"%s\" for planes, which is not a file in its folder", own.c_str(),
                        name.c_str()));
  const qixFilename path = own.GetSibling(name);
  if (!LeadsIntoFolder(path, own.GetFolder()))
    Refuse(FormatString("OME TIFF %s names the file \"%s\" for planes, which leads outside its folder", own.c_str(),
                        name.c_str()));
  if (!path.Exists())
    Refuse(FormatString("OME TIFF %s: the file %s, which holds some of its planes, is missing", own.c_str(),
                        path.c_str()));
  // Stored before it is read, since the directory images go on using the file after the reader is
  // gone. The list holds pointers, so the file object stays in place when the list grows.
  m_companionFiles.push_back(std::make_unique<qixLocalFile>(path));
  qixTiffReader reader(m_companionFiles.back().get());
  qixOmeFileDirectories chain = ReadChain(reader, placedByTags);
  // The full path, for use in messages; the map of companions is keyed by the name as the document
  // writes it.
  chain.name = path;
  return chain;
}

// Gives the forwarding methods their target, and refuses the operation when no main image is set,
// as after Close.
qixImage& qixOmeImage::Main(const char* operation) const
{
  CheckOperation(operation, m_main != nullptr);
  return *m_main;
}

const qixString& qixOmeImage::GetClassName() const
{
  return kOmeImageClassName;
}

std::int32_t qixOmeImage::GetNoChannels() const
{
  return Main("GetNoChannels").GetNoChannels();
}

qixPixelFormatRanges qixOmeImage::GetCompatiblePixelFormats() const
{
  return Main("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

qixPixelFormat qixOmeImage::GetPixelFormat() const
{
  return Main("GetPixelFormat").GetPixelFormat();
}

std::int32_t qixOmeImage::GetBitsPerChannel() const
{
  return Main("GetBitsPerChannel").GetBitsPerChannel();
}

void qixOmeImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  qixImage& main = Main("ConvertTo");
  CheckOperation("ConvertTo", destination.IsInitialised());
  main.ConvertTo(destination, options);
}

void qixOmeImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  qixImage& main = Main("Resize");
  CheckOperation("Resize", destination.IsInitialised());
  main.Resize(destination, options);
}

void qixOmeImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                    const qixRect& destinationRect, const qixImageOptions& options)
{
  qixImage& main = Main("ScaleFromROIToROI");
  const qixSize target = destination.GetRawPixelDimensions();
  qixRect s;
  qixRect d;
  // Clips against this image's own size; a request that does not meet it returns quietly and draws
  // nothing.
  if (!ClipRegionRequest(sourceRect, {0, 0, m_pixelWidth, m_pixelHeight}, destinationRect,
                         {0, 0, target.width, target.height}, s, d))
    return;
  const std::int32_t mainWidth = main.GetRawPixelDimensions().width;
  // Brings the request down to the main image's pixels should that be smaller by a whole factor:
  // widths of 40000 and 10000 give f = 4, and 400 becomes 100. Right after Open both widths are
  // equal and f is 1.
  const double f = mainWidth > 0 ? std::round(static_cast<double>(m_pixelWidth) / mainWidth) : 1.0;
  if (f > 1.0)
    s = {static_cast<std::int32_t>(s.left / f), static_cast<std::int32_t>(s.top / f),
         static_cast<std::int32_t>(s.right / f), static_cast<std::int32_t>(s.bottom / f)};
  main.ScaleFromROIToROI(destination, s, d, options);
}

// Chooses who answers: some keys go straight to the main image, the background colour is adapted,
// and for the rest a value set on this image comes before the main image's.
qixVariant qixOmeImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (!m_main)
    return qixImage::GetMetadata(key, options);
  if (key.GetAttribute("SubImage").IsSet() || key == K::UncompressedDataSize)
    return m_main->GetMetadata(key, options);
  if (key == K::FocusPoint)
    return GetFocusPoint(*m_main, key);
  if (key == K::BackgroundColor) {
    // The main image's background is multiplied by the colour of its wavelength; an unset
    // background is passed on unchanged.
    const qixVariant background = m_main->GetMetadata(key, options);
    if (!background.IsSet())
      return background;
    const qixColor tint = qixColor::FromWavelength(m_main->GetWavelength(options));
    return qixVariant(qixColor(background.GetDWord()).Multiplied(tint).GetPacked(false));
  }
  const qixVariant own = qixImage::GetMetadata(key, options);
  return own.IsSet() ? own : m_main->GetMetadata(key, options);
}

// Without a main image the answer is an empty list, not a refusal.
std::vector<qixImage*> qixOmeImage::GetSubImages()
{
  return m_main ? m_main->GetSubImages() : std::vector<qixImage*>{};
}

std::vector<qixChannelIntensities> qixOmeImage::GetChannelIntensities(const qixPoint& position,
                                                                     const qixImageOptions& options)
{
  return Main("GetChannelIntensities").GetChannelIntensities(position, options);
}

// Shifts the loaded points by the distance from the centre the TIFF reader gave to the centre of
// the final bounds: with 3000 before and 5000 now, a point at x 3100 moves to 5100. The difference
// is taken in 64 bits and the result is clamped, so it cannot wrap. Elements past the first two
// are left alone.
void qixOmeImage::LoadFocusPoints(qixImage& source)
{
  const qixPoint centre = Centre(m_physicalBounds);
  qixVeltraneTiffImage::LoadFocusPoints(source);
  const std::int64_t dx = static_cast<std::int64_t>(centre.x) - m_mainCentre.x;
  const std::int64_t dy = static_cast<std::int64_t>(centre.y) - m_mainCentre.y;
  for (FocusPoint& point : m_focusPoints) {
    point[0] = static_cast<std::int32_t>(std::clamp<std::int64_t>(point[0] + dx, INT32_MIN, INT32_MAX));
    point[1] = static_cast<std::int32_t>(std::clamp<std::int64_t>(point[1] + dy, INT32_MIN, INT32_MAX));
  }
}

// Order matters: the main image first, then the companion files it may read from, and the own file
// last through the base class.
void qixOmeImage::Close()
{
  m_main.reset();
  m_companionFiles.clear();
  m_layers.clear();
  qixFileImage::Close();
}

std::unique_ptr<qixFileImage> CreateOmeImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixOmeImage>(std::move(file));
}
