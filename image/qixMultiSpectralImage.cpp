/*
 * Draws a set of channel images as one picture and answers metadata, profile and meta-image
 * queries for the set. SetSubImages has to run first, because size, physical bounds and every
 * first-channel fallback come from what it stores. PlanChannels turns the caller's options into
 * one plan per channel, at the same index as the channel, and ScaleFromROIToROI, Resize and
 * BlendBackgroundColours walk these plans and skip channels of weight 0. Metadata queries either
 * go to one channel by index or merge the channels' answers, and drawing uses the merged
 * background colour for its working image.
 */
#include "image/qixMultiSpectralImage.h"

#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "image/qixCache.h"
#include "image/qixIllumination.h"
#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRawPixels.h"
#include "image/qixRegionRequest.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const qixString kMultiSpectralImageClassName = "qixMultiSpectralImage";
const char* const kSubImageAttribute = "SubImage";

// Adding in double keeps the sum of two large 32-bit ends from overflowing, and the result is a
// whole number.
std::int64_t Centre(std::int32_t low, std::int32_t high)
{
  return qixRounding::RoundToInt64((static_cast<double>(low) + high) * 0.5);
}

// A value of one depth expressed at another, truncated.
std::int32_t RescaleLevel(std::int32_t value, int fromBits, int toBits)
{
  // Levels scale by the ratio of the top levels, so full scale maps to full scale: 255 at 8 bits
  // becomes 65535 at 16 bits, and 128 becomes 128 / 255 * 4095 = 2055 at 12 bits. fromBits must be
  // above 0, or the divisor is zero.
  const double fromTop = std::ldexp(1.0, fromBits) - 1.0;
  const double toTop = std::ldexp(1.0, toBits) - 1.0;
  // The clamp comes before the cast because converting a double outside the 32-bit range to an
  // integer is undefined.
  return static_cast<std::int32_t>(std::clamp(static_cast<double>(value) / fromTop * toTop, -2147483648.0,
                                              2147483647.0));
}

std::int32_t TopLevel(int bits)
{
  // The shift is done in 64 bits so that 31 bits still works: 8 gives 255, and 31 or more gives
  // 2147483647, the largest 32-bit value.
  return static_cast<std::int32_t>((std::int64_t{1} << std::clamp(bits, 0, 31)) - 1);
}

qixColor ColourOf(const qixVariant& packed)
{
  // The mask keeps the low 32 bits, so a packed colour that was stored as a negative integer keeps
  // its bit pattern.
  return qixColor(static_cast<std::uint32_t>(packed.GetInt64() & 0xFFFFFFFF));
}

qixMetadataKey WithoutSubImage(const qixMetadataKey& key)
{
  // The attribute is removed from a copy so that a channel which is itself a composite does not
  // apply the same index to its own channels.
  qixMetadataKey copy = key;
  copy.RemoveAttribute(kSubImageAttribute);
  return copy;
}

// 0 .. 1 per component.
struct Rgb {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
};

float OverlayComponent(float a, float b)
{
  // Below 0.5 b darkens a, from there on it lightens it, and at 0.5 both branches return a, so
  // there is no jump: a = 0.8 gives 0.4 for b = 0.25 and 0.8 for b = 0.5.
  if (b < 0.5f)
    return std::min(1.0f, 2.0f * a * b);
  return std::clamp(2.0f * (a + b - a * b) - 1.0f, 0.0f, 1.0f);
}

}  // namespace

// Everything about one channel that a rendering needs, read once.
struct qixMultiSpectralImage::ChannelPlan {
  float weight = 1.0f;
  float gamma = 1.0f;
  // Both ends of the window are levels in the channel's own depth; MakeLut converts them when the
  // target has another depth.
  std::int32_t low = 0;
  std::int32_t high = 255;
  // Gives the default upper end of the window and the full range that IsPassthrough tests against,
  // while bits below is the depth from which MakeLut rescales.
  std::int32_t formatBits = 8;  // of the channel's pixel format
  std::int32_t bits = 8;        // GetBitsPerChannel
  bool brightfield = false;

  // The comparison is exact, so any weight other than zero, however small, still has the channel
  // rendered.
  bool IsActive() const { return weight != 0.0f; }

  // The table for images of targetBits bits; false when it would change
  // nothing.
  bool MakeLut(int targetBits, qixLutSettings& settings) const
  {
    // The settings are filled in completely whatever the return value is, and Resize relies on
    // this because it ignores the result.
    settings = qixLutSettings();
    settings.gamma = gamma;
    settings.intensity = weight;
    settings.low = low;
    settings.high = high;
    settings.inputBits = bits;
    // The window has to be in the depth of the pixels the table is applied to: 0 .. 255 of an
    // 8-bit channel becomes 0 .. 65535 for a 16-bit target.
    if (bits != targetBits) {
      settings.low = RescaleLevel(low, bits, targetBits);
      settings.high = RescaleLevel(high, bits, targetBits);
      settings.inputBits = targetBits;
    }
    // The window is tested in the channel's own depth, before rescaling. Differing depths always
    // count as a change, even with a full window, gamma 1 and weight 1.
    return !(gamma == 1.0f && weight == 1.0f && low == 0 && high == TopLevel(bits) && bits == targetBits);
  }
};

qixMultiSpectralImage::~qixMultiSpectralImage()
{
  ClearSubImages();
}

void qixMultiSpectralImage::SetSubImages(SubImages images)
{
  SubImages kept;
  for (auto& image : images) {
    if (image)
      kept.push_back(std::move(image));
  }
  // A list of null entries leaves no channel to take the size from: refused
  // like an empty list.
  if (kept.empty())
    throw qixImageException(8, "sub images is empty");
  // Read before the current channels are cleared, so that if this call throws the composite still
  // has its previous channels.
  const qixRect bounds = kept.front()->GetPhysicalBounds();
  ClearSubImages();
  m_subImages = std::move(kept);
  for (const auto& image : m_subImages) {
    // Channels that are not z-stacks add no layers. A nested composite does count, because this
    // class derives from the same z-stack base.
    if (const auto* stack = dynamic_cast<const qixZStackImageBase*>(image.get())) {
      for (std::int32_t z : stack->GetLayers())
        AddLayer(z);
    }
  }
  const qixSize size = m_subImages.front()->GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  m_physicalBounds = bounds;
  SetMetadata(qixImageKeys::NoSubImages, qixVariant(static_cast<std::int32_t>(m_subImages.size())));
  // Set last, so a throw from one of the steps above does not mark the composite as open.
  m_initialised = true;
}

void qixMultiSpectralImage::ClearSubImages()
{
  // Destroys the images, so raw pointers from GetSubImages and references from GetSubImage are
  // dangling afterwards.
  m_subImages.clear();
}

void qixMultiSpectralImage::Close()
{
  ClearSubImages();
}

std::uint64_t qixMultiSpectralImage::GetDataSize() const
{
  std::uint64_t total = 0;
  for (const auto& image : m_subImages)
    total += image->GetDataSize();
  return total;
}

const qixString& qixMultiSpectralImage::GetClassName() const
{
  return kMultiSpectralImageClassName;
}

qixPixelFormatRanges qixMultiSpectralImage::GetCompatiblePixelFormats() const
{
  // The check has to come before front(), which is undefined on an empty vector; the same holds
  // for the other methods that check for channels.
  CheckOperation("GetCompatiblePixelFormats", !m_subImages.empty());
  return m_subImages.front()->GetCompatiblePixelFormats();
}

std::int32_t qixMultiSpectralImage::GetBitsPerChannel() const
{
  CheckOperation("GetBitsPerChannel", true);
  // Starting at 8 sets the minimum: channels of 8 and 12 bits give 12, and a set without channels
  // gives 8.
  std::int32_t bits = 8;
  for (const auto& image : m_subImages)
    bits = std::max(bits, image->GetBitsPerChannel());
  return bits;
}

qixPixelFormat qixMultiSpectralImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", !m_subImages.empty());
  // Only depth, channel count and colour model are replaced below; the remaining fields stay those
  // of the first channel.
  qixPixelFormat format = m_subImages.front()->GetPixelFormat();
  format.bits = GetBitsPerChannel();
  format.channels = 3;
  format.colourModel = qixPixelFormat::ModelBGR;
  return format;
}

std::vector<qixImage*> qixMultiSpectralImage::GetSubImages()
{
  std::vector<qixImage*> images;
  images.reserve(m_subImages.size());
  for (const auto& image : m_subImages)
    images.push_back(image.get());
  return images;
}

void qixMultiSpectralImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", !m_subImages.empty());
  m_subImages.front()->ConvertTo(destination, options);
}

// ---------------------------------------------------------------------------
// Channel options

namespace {

// The three names under which a channel's option may be given.
std::vector<qixString> ChannelOptionNames(qixImage& image, std::size_t channel, const char* name)
{
  // For name "subimage", channel 2, filter set "DAPI" and bits "8" the names are "subimage2",
  // "subimage(DAPI)" and "subimage(DAPI-8)". With an empty filter set the last two are
  // "subimage()" and "subimage([Brightfield]-8)". The bits text comes from the channel's metadata,
  // not from GetBitsPerChannel.
  const qixString filterSet = image.GetMetadata(qixImageKeys::FilterSetName, qixEmptyOptions).GetString();
  const qixString bits = image.GetMetadata(qixImageKeys::BitsPerChannel, qixEmptyOptions).GetString();
  return {FormatString("%s%d", name, static_cast<int>(channel)), FormatString("%s(%s)", name, filterSet.c_str()),
          FormatString("%s(%s-%s)", name, filterSet.empty() ? "[Brightfield]" : filterSet.c_str(), bits.c_str())};
}

const qixVariant* FindOption(const std::vector<qixString>& names, const qixImageOptions& options)
{
  // The order of the names is their precedence, so the numbered form wins over the filter-set
  // forms. An entry that exists but holds no value is passed over and the next name is tried. The
  // returned pointer refers into options and is valid only as long as that entry exists.
  for (const qixString& name : names) {
    const auto it = options.find(name);
    if (it != options.end() && it->second.IsSet())
      return &it->second;
  }
  return nullptr;
}

}  // namespace

// value is written in both cases, and the return value tells a given option from the fallback. A
// channel index beyond the list throws std::out_of_range from GetSubImage. The overload is chosen
// by the types of fallback and value.
bool qixMultiSpectralImage::FindChannelOption(std::size_t channel, const char* name, const qixString& fallback,
                                              const qixImageOptions& options, qixString& value) const
{
  const qixVariant* found = FindOption(ChannelOptionNames(GetSubImage(channel), channel, name), options);
  value = found ? found->GetString() : fallback;
  return found != nullptr;
}

bool qixMultiSpectralImage::FindChannelOption(std::size_t channel, const char* name, float fallback,
                                              const qixImageOptions& options, float& value) const
{
  const qixVariant* found = FindOption(ChannelOptionNames(GetSubImage(channel), channel, name), options);
  value = found ? found->GetFloat() : fallback;
  return found != nullptr;
}

bool qixMultiSpectralImage::FindChannelOption(std::size_t channel, const char* name, std::int32_t fallback,
                                              const qixImageOptions& options, std::int32_t& value) const
{
  const qixVariant* found = FindOption(ChannelOptionNames(GetSubImage(channel), channel, name), options);
  value = found ? found->GetInt() : fallback;
  return found != nullptr;
}

void qixMultiSpectralImage::SetChannelRenderOptions(std::size_t channel, const qixImageOptions& options,
                                                    qixImageOptions& channelOptions) const
{
  // Missing options are erased, not left alone, because ScaleFromROIToROI reuses one
  // channelOptions for all channels: without this, one channel's colour would carry over to the
  // next. It also removes a plain "pseudocolor" or "wavelength" that came with the caller's own
  // options.
  qixString pseudoColour;
  if (FindChannelOption(channel, "subimagepseudocolor", qixString(), options, pseudoColour))
    channelOptions["pseudocolor"] = qixVariant(pseudoColour);
  else
    channelOptions.erase("pseudocolor");
  float wavelength = 0.0f;
  if (FindChannelOption(channel, "subimagewavelength", 0.0f, options, wavelength))
    channelOptions["wavelength"] = qixVariant(static_cast<double>(wavelength));
  else
    channelOptions.erase("wavelength");
}

std::vector<qixMultiSpectralImage::ChannelPlan> qixMultiSpectralImage::PlanChannels(const qixImageOptions& options,
                                                                                    bool* anyBrightfield,
                                                                                    bool* anyFluorescence) const
{
  // Both flag pointers must be valid, as they are written unconditionally.
  std::vector<ChannelPlan> plans(m_subImages.size());
  *anyBrightfield = *anyFluorescence = false;
  for (std::size_t i = 0; i < m_subImages.size(); ++i) {
    qixImage& image = *m_subImages[i];
    ChannelPlan& plan = plans[i];
    plan.formatBits = image.GetPixelFormat().bits;
    plan.bits = image.GetBitsPerChannel();
    FindChannelOption(i, "subimage", 1.0f, options, plan.weight);
    FindChannelOption(i, "subimagegamma", 1.0f, options, plan.gamma);
    FindChannelOption(i, "subimagelutmin", 0, options, plan.low);
    // Needs plan.formatBits from above, since the default upper end is the top level of that
    // depth, such as 4095 for 12 bits.
    FindChannelOption(i, "subimagelutmax", TopLevel(plan.formatBits), options, plan.high);
    plan.brightfield =
        IsBrightfieldIllumination(image.GetMetadata(qixImageKeys::IlluminationMode, qixEmptyOptions).GetInt());
    // Inactive channels do not count, so switching off the brightfield channel makes the
    // fluorescence channels draw as the base picture instead of as an overlay.
    if (plan.IsActive())
      (plan.brightfield ? *anyBrightfield : *anyFluorescence) = true;
  }
  return plans;
}

bool qixMultiSpectralImage::IsPassthrough(const std::vector<ChannelPlan>& plans) const
{
  // True for exactly one active channel with weight 1, gamma 1 and the full window, the state a
  // channel has when none of its table options are given. No active channel, or a second one,
  // gives false.
  bool found = false;
  for (const ChannelPlan& plan : plans) {
    if (plan.weight == 0.0f)
      continue;
    if (plan.weight != 1.0f || found)
      return false;
    if (plan.gamma != 1.0f || plan.low != 0 || plan.high != TopLevel(plan.formatBits))
      return false;
    found = true;
  }
  return found;
}

// ---------------------------------------------------------------------------
// Rendering

void qixMultiSpectralImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                              const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  qixRect source;
  qixRect target;
  // A request that leaves nothing after clipping returns here, with the destination untouched.
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  const qixSize size{target.right - target.left, target.bottom - target.top};

  bool anyBrightfield = false;
  bool anyFluorescence = false;
  const std::vector<ChannelPlan> plans = PlanChannels(options, &anyBrightfield, &anyFluorescence);
  const bool passthrough = IsPassthrough(plans);
  // A lone unmodified channel is rendered in the destination's own channel count, so a grey
  // destination gets a grey working image; combining channels or applying tables uses three.
  const std::int32_t channels = passthrough ? destination.GetNoChannels() : 3;
  const qixPixelFormat workingFormat{destination.GetBitsPerChannel(), channels, qixPixelFormat::PackingBytes, 4,
                                     channels == 1 ? qixPixelFormat::ModelGrey : qixPixelFormat::ModelBGR};

  // The output is the destination itself when it is drawn whole and can
  // take the channels directly; otherwise a working image of the region.
  std::unique_ptr<qixRawBufferImage> ownedOutput;
  qixWritableImage* output = &destination;
  // For example, a 100 x 100 target in a 400 x 400 destination is composed in a 100 x 100 image
  // and copied to the target's corner at the end, so pixels outside the target are not touched.
  if (target != destination.GetBounds() ||
      (dynamic_cast<qixRawBufferImage*>(&destination) == nullptr && !passthrough)) {
    ownedOutput = std::make_unique<qixRawBufferImage>(size, workingFormat);
    ownedOutput->Cls(ColourOf(GetMetadata(qixImageKeys::BackgroundColor, options)));
    output = ownedOutput.get();
  }
  // With every channel switched off the result is black, which also replaces the background colour
  // a working image was just filled with.
  if (!anyBrightfield && !anyFluorescence)
    output->Cls(qixColor(0.0f, 0.0f, 0.0f));

  const qixRect physical = m_physicalBounds;
  // Guards the divisions by the physical width and height below. Without a physical extent all
  // channels use the same window, unshifted.
  const bool hasPhysical = physical.right - physical.left > 0 && physical.bottom - physical.top > 0;
  std::unique_ptr<qixRawBufferImage> working;
  std::unique_ptr<qixRawBufferImage> overlay;
  bool additiveDrawn = false;
  // Copied once; SetChannelRenderOptions adjusts the two colour entries for each channel in turn.
  qixImageOptions channelOptions = options;
  for (std::size_t i = 0; i < m_subImages.size(); ++i) {
    const ChannelPlan& plan = plans[i];
    if (!plan.IsActive())
      continue;
    qixImage& image = *m_subImages[i];

    // Where this channel's window lies in its own pixels.
    qixRect channelSource = source;
    if (hasPhysical) {
      const qixRect own = image.GetPhysicalBounds();
      // The distance between the two physical centres, converted to pixels of the composite. With
      // 1000 pixels over 0 .. 2000 and a channel at 200 .. 2200, dx = 1000 * (1000 - 1200) / 2000
      // = -100, so composite pixel 100 reads the channel's pixel 0. The shift is added without
      // scaling, so it presumes that the channel's pixels have the composite's size.
      const double dx = static_cast<double>(m_pixelWidth) * static_cast<double>(Centre(physical.left, physical.right) -
                                                                               Centre(own.left, own.right)) /
                        (static_cast<double>(physical.right) - physical.left);
      const double dy = static_cast<double>(Centre(physical.top, physical.bottom) - Centre(own.top, own.bottom)) *
                        m_pixelHeight / (static_cast<double>(physical.bottom) - physical.top);
      // Limiting the shift to half the integer range leaves room for adding the window's
      // coordinates below without overflow, as long as these stay within the other half.
      const auto ox = static_cast<std::int32_t>(std::clamp<std::int64_t>(qixRounding::RoundToInt64(dx), INT_MIN / 2, INT_MAX / 2));
      const auto oy = static_cast<std::int32_t>(std::clamp<std::int64_t>(qixRounding::RoundToInt64(dy), INT_MIN / 2, INT_MAX / 2));
      channelSource = {source.left + ox, source.top + oy, source.right + ox, source.bottom + oy};
    }

    // Additive channels (brightfield, or fluorescence without brightfield)
    // combine into the output, fluorescence of a mixed set into an overlay;
    // the first of each draws there directly, later ones through the
    // working image and a maximum.
    const bool additive = plan.brightfield || !anyBrightfield;
    qixWritableImage* draw = nullptr;
    qixWritableImage* combineInto = nullptr;
    if ((additive && !additiveDrawn) || (!additive && !overlay)) {
      if (additive) {
        draw = output;
        additiveDrawn = true;
      } else {
        overlay = std::make_unique<qixRawBufferImage>(size, qixPixelFormat{workingFormat.bits, 3,
                                                                             qixPixelFormat::PackingBytes, 4,
                                                                             qixPixelFormat::ModelBGR});
        draw = overlay.get();
      }
    } else {
      // One working image serves all later channels, so it still holds the previous channel's
      // pixels when the next one is drawn.
      if (!working)
        working = std::make_unique<qixRawBufferImage>(size, workingFormat);
      draw = working.get();
      combineInto = additive ? output : overlay.get();
    }

    // Parts of the window that the channel does not cover show its
    // background.
    const qixRect drawRect = draw->GetBounds();
    // The clipping works on copies and only finds out whether the channel fills the whole area.
    // The unclipped window is what gets rendered, which keeps the scale and position right.
    qixRect coveredSource = channelSource;
    qixRect covered = drawRect;
    ClipRoiToRoi(coveredSource, image.GetBounds(), covered, drawRect);
    // Without this fill, uncovered parts would keep old pixels and feed them into the maximum. It
    // comes before the table, so the background is mapped like the channel's own pixels.
    if (qixRawPixels::IsEmpty(coveredSource) || covered != drawRect)
      draw->Cls(ColourOf(image.GetMetadata(qixImageKeys::BackgroundColor, options)), drawRect);

    SetChannelRenderOptions(i, options, channelOptions);
    image.ScaleFromROIToROI(*draw, channelSource, drawRect, channelOptions);

    if (!passthrough) {
      qixLutSettings settings;
      // The table is made for the depth of the image just drawn, which may differ from the
      // channel's, and is skipped when it would be an identity.
      if (plan.MakeLut(draw->GetBitsPerChannel(), settings))
        draw->ApplyLuts(*GetCachedLut(settings));
    }
    // Has to follow the table, so that the maximum compares values to which weight, gamma and
    // window have been applied.
    if (combineInto != nullptr)
      combineInto->Max(*draw, qixEmptyOptions);
  }

  // Waits until the loop is done because the overlay blend is no maximum: it needs the finished
  // combination of all brightfield channels beneath it. An overlay exists only if a brightfield
  // channel is active, so the output has been drawn by now.
  if (overlay)
    output->Overlay(*overlay, qixEmptyOptions);
  // Frees the overlay's memory before the copy, as it is no longer needed.
  overlay.reset();
  if (ownedOutput)
    ownedOutput->CopyToROI(destination, {target.left, target.top}, qixEmptyOptions);
}

void qixMultiSpectralImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised());
  const qixSize size = destination.GetRawPixelDimensions();
  const std::int32_t bits = destination.GetBitsPerChannel();
  bool anyBrightfield = false;
  bool anyFluorescence = false;
  const std::vector<ChannelPlan> plans = PlanChannels(options, &anyBrightfield, &anyFluorescence);

  std::unique_ptr<qixRawBufferImage> working;
  std::unique_ptr<qixRawBufferImage> overlay;
  bool additiveDrawn = false;
  for (std::size_t i = 0; i < m_subImages.size(); ++i) {
    const ChannelPlan& plan = plans[i];
    if (!plan.IsActive())
      continue;
    qixLutSettings settings;
    // The return value is ignored: here every active channel gets its table, even one that changes
    // nothing.
    plan.MakeLut(bits, settings);
    qixLut lut(settings);
    lut.SetBitDepths(bits, bits);

    // The choice of drawing target follows the scheme of ScaleFromROIToROI, but the first additive
    // channel always draws straight into the destination, with no intermediate output image.
    const bool additive = plan.brightfield || !anyBrightfield;
    qixWritableImage* draw = nullptr;
    qixWritableImage* combineInto = nullptr;
    if (additive && !additiveDrawn) {
      draw = &destination;
      additiveDrawn = true;
    } else if (!additive && !overlay) {
      overlay = std::make_unique<qixRawBufferImage>(size, qixPixelFormatDefault);
      draw = overlay.get();
    } else {
      if (!working)
        working = std::make_unique<qixRawBufferImage>(size, destination.GetPixelFormat());
      draw = working.get();
      combineInto = additive ? static_cast<qixWritableImage*>(&destination) : overlay.get();
    }
    // The caller's options go to each channel unchanged, so "subimagepseudocolor" and
    // "subimagewavelength" are not translated here.
    m_subImages[i]->Resize(*draw, options);
    draw->ApplyLuts(lut);
    if (combineInto != nullptr)
      combineInto->Max(*draw, qixEmptyOptions);
  }
  if (overlay)
    destination.Overlay(*overlay, qixEmptyOptions);
}

// ---------------------------------------------------------------------------
// Metadata, meta images, profiles

qixVariant qixMultiSpectralImage::BlendBackgroundColours(const qixImageOptions& options)
{
  bool anyBrightfield = false;
  bool anyFluorescence = false;
  const std::vector<ChannelPlan> plans = PlanChannels(options, &anyBrightfield, &anyFluorescence);
  Rgb brightfield;
  Rgb fluorescence;
  for (std::size_t i = 0; i < m_subImages.size(); ++i) {
    const ChannelPlan& plan = plans[i];
    if (!plan.IsActive())
      continue;
    const qixColor colour = ColourOf(m_subImages[i]->GetMetadata(qixImageKeys::BackgroundColor, qixEmptyOptions));
    // Each group keeps its largest weighted component, matching the maximum used in drawing: 0.2
    // at weight 1 and 0.6 at weight 0.5 give max(0.2, 0.3) = 0.3. Gamma and window play no part.
    Rgb& into = plan.brightfield ? brightfield : fluorescence;
    into.red = std::max(into.red, std::clamp(colour.GetRed() * plan.weight, 0.0f, 1.0f));
    into.green = std::max(into.green, std::clamp(colour.GetGreen() * plan.weight, 0.0f, 1.0f));
    into.blue = std::max(into.blue, std::clamp(colour.GetBlue() * plan.weight, 0.0f, 1.0f));
  }
  // Stays as it is for brightfield alone, and is black when no channel is active.
  Rgb result = brightfield;
  if (anyFluorescence && !anyBrightfield) {
    result = fluorescence;
  } else if (anyFluorescence) {
    result = {OverlayComponent(brightfield.red, fluorescence.red),
              OverlayComponent(brightfield.green, fluorescence.green),
              OverlayComponent(brightfield.blue, fluorescence.blue)};
  }
  return qixVariant(qixColor(result.red, result.green, result.blue).GetPacked(false));
}

qixVariant qixMultiSpectralImage::JoinChannelTexts(const qixMetadataKey& key)
{
  std::vector<qixString> pieces;
  for (const auto& image : m_subImages) {
    const qixVariant value = image->GetMetadata(key, qixEmptyOptions);
    if (value.IsNull())
      continue;
    qixString text = value.GetString();
    // Turning "&" into a comma takes apart a text that is already joined, so "A & B" from one
    // channel and "C" from another give three pieces and not a nested list. Empty pieces are
    // dropped; repeated ones are kept.
    ReplaceAllInPlace(text, "&", ",");
    for (qixString piece : qixString::Split(text, ",", false)) {
      TrimLeft(TrimRight(piece));
      if (!piece.empty())
        pieces.push_back(piece);
    }
  }
  return JoinMetadataTexts(pieces);
}

qixVariant qixMultiSpectralImage::SumOrCommonTime(const qixMetadataKey& key, const qixImageOptions& options)
{
  const bool scanTime = key == qixImageKeys::ScanTime;
  std::vector<std::int32_t> values;
  for (const auto& image : m_subImages) {
    const qixVariant value = image->GetMetadata(key, options);
    if (value.IsSet())
      values.push_back(value.GetInt());
  }
  // With no value from any channel, a scan time is reported as 0 and the other keys as null.
  if (values.empty())
    return scanTime ? qixVariant(std::int32_t{0}) : qixVariant();
  // Two channels with 40 each give 40 for a write time but 80 for the scan time; 40 and 50 give 90
  // for both.
  const bool allEqual = std::all_of(values.begin(), values.end(), [&](std::int32_t v) { return v == values.front(); });
  if (allEqual && !scanTime)
    return qixVariant(values.front());
  // Summed in 64 bits and then limited, so that large times end at the 32-bit maximum instead of
  // wrapping round.
  std::int64_t sum = 0;
  for (std::int32_t v : values)
    sum += v;
  return qixVariant(static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX)));
}

qixVariant qixMultiSpectralImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  using namespace qixImageKeys;
  // Returns before any of the front() calls below can meet an empty list.
  if (m_subImages.empty())
    return qixVariant();
  const qixVariant subImage = key.GetAttribute(kSubImageAttribute);
  if (subImage.IsSet()) {
    // An index outside the channels gives null here, whereas GetColorProfile throws for it. The
    // caller's options are not handed on to the addressed channel.
    const std::int64_t index = subImage.GetInt();
    if (index < 0 || index >= static_cast<std::int64_t>(m_subImages.size()))
      return qixVariant();
    return m_subImages[static_cast<std::size_t>(index)]->GetMetadata(WithoutSubImage(key), qixEmptyOptions);
  }
  if (key == ScanInfo) {
    const qixVariant first = m_subImages.front()->GetMetadata(key, options);
    for (std::size_t i = 1; i < m_subImages.size(); ++i) {
      if (!(m_subImages[i]->GetMetadata(key, options) == first))
        return qixVariant();
    }
    return first;
  }
  if (key == CreationDateTime) {
    qixVariant earliest;
    for (const auto& image : m_subImages) {
      const qixVariant value = image->GetMetadata(key, qixEmptyOptions);
      // The values are compared as text, so the smallest string wins; this is the earliest time
      // for formats that sort by time, such as year first.
      if (value.IsSet() && (earliest.IsNull() || value.GetString() < earliest.GetString()))
        earliest = value;
    }
    return earliest;
  }
  if (key == BackgroundColor)
    return BlendBackgroundColours(options);
  if (key == FilterSetName || key == Exposure || key == GainRed || key == GainGreen || key == GainBlue)
    return JoinChannelTexts(key);
  if (key == UncompressedDataSize) {
    std::int64_t total = 0;
    for (const auto& image : m_subImages)
      total += image->GetMetadata(key, qixEmptyOptions).GetInt64();
    return qixVariant(total);
  }
  // The merged keys above are answered before this lookup, so a value stored on the composite
  // cannot hide them. For the time keys below it is the other way round: a value of the
  // composite's own wins over the sum.
  const qixVariant own = qixImage::GetMetadata(key, options);
  if (own.IsSet())
    return own;
  if (key == LutRed || key == LutGreen || key == LutBlue || key == FocusTime || key == ScanTime || key == WriteTime)
    return SumOrCommonTime(key, options);
  return m_subImages.front()->GetMetadata(key, options);
}

qixImage* qixMultiSpectralImage::GetMetaImage(const qixMetadataKey& key, const qixImageOptions& options)
{
  const qixVariant subImage = key.GetAttribute(kSubImageAttribute);
  if (subImage.IsSet()) {
    const std::int64_t index = subImage.GetInt();
    if (index < 0 || index >= static_cast<std::int64_t>(m_subImages.size()))
      return nullptr;
    return m_subImages[static_cast<std::size_t>(index)]->GetMetaImage(WithoutSubImage(key), options);
  }
  if (qixImage* own = qixImage::GetMetaImage(key, options))
    return own;
  return m_subImages.empty() ? nullptr : m_subImages.front()->GetMetaImage(key, options);
}

qixColorProfilePtr qixMultiSpectralImage::GetColorProfile(const qixImageOptions& options) const
{
  const qixVariant subImage = options.Get(kSubImageAttribute);
  if (subImage.IsSet()) {
    const std::int64_t index = subImage.GetInt();
    if (index < 0 || index >= static_cast<std::int64_t>(m_subImages.size()))
      throw qixImageException(8, "subimage index out of range");
    // The entry is erased from a copy, so a nested composite does not take the index as meant for
    // its own channels.
    qixImageOptions without = options;
    without.erase(kSubImageAttribute);
    return m_subImages[static_cast<std::size_t>(index)]->GetColorProfile(without);
  }
  if (m_colorProfile)
    return m_colorProfile;
  return m_subImages.empty() ? nullptr : m_subImages.front()->GetColorProfile(options);
}

std::vector<qixChannelIntensities> qixMultiSpectralImage::GetChannelIntensities(const qixPoint& position,
                                                                               const qixImageOptions& options)
{
  std::vector<qixChannelIntensities> result;
  for (std::size_t i = 0; i < m_subImages.size(); ++i) {
    std::int32_t selected = 0;
    // The fallback is 0, unlike the 1 used for drawing, so a channel whose option is not given is
    // drawn but reports no intensities.
    FindChannelOption(i, "subimage", 0, options, selected);
    if (selected == 0)
      continue;
    qixImage& image = *m_subImages[i];
    const qixString name = image.GetMetadata(qixImageKeys::FilterSetName, qixEmptyOptions).GetString();
    // Each entry is taken by value so that its name and index can be replaced; a channel that
    // returns several entries gives them all the same name and index.
    for (qixChannelIntensities entry : image.GetChannelIntensities(position, options)) {
      entry.name = name;
      entry.index = static_cast<std::int32_t>(i);
      result.push_back(std::move(entry));
    }
  }
  return result;
}
