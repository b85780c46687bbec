// The image root classes: the lightweight defaults, the full image's fields,
// its guard, metadata store and meta images, and its coordinate helpers.
#include "image/qixImage.h"

#include "foundation/qixException.h"
#include "foundation/qixUnits.h"
#include "image/qixColorProfile.h"
#include "image/qixMetadataKeys.h"
#include "image/qixScannerModel.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// qixLightweightImage

void qixLightweightImage::GetPixelDimensions(std::int32_t& width, std::int32_t& height) const
{
  // CheckOperation is virtual: the root lets everything pass, qixImage may throw. It runs before
  // the outputs are written, so width and height keep their old values on a refusal.
  CheckOperation("GetPixelDimensions", true);
  const qixSize size = GetRawPixelDimensions();
  width = size.width;
  height = size.height;
}

std::int32_t qixLightweightImage::GetPixelWidth() const
{
  CheckOperation("GetPixelWidth", true);
  return GetRawPixelDimensions().width;
}

std::int32_t qixLightweightImage::GetPixelHeight() const
{
  CheckOperation("GetPixelHeight", true);
  return GetRawPixelDimensions().height;
}

qixRect qixLightweightImage::GetBounds() const
{
  CheckOperation("GetBounds", true);
  const qixSize size = GetRawPixelDimensions();
  return {0, 0, size.width, size.height};
}

qixImage* qixLightweightImage::GetMetaImage(const qixMetadataKey&, const qixImageOptions&)
{
  return nullptr;
}

void qixLightweightImage::SetMetaImage(const qixMetadataKey&, std::unique_ptr<qixImage>) {}

qixString qixLightweightImage::SaveAnnotation(qixAnnotationState&)
{
  throw qixImageException(1036, "this type of image does not support saving annotations");
}

qixAnnotationStateList qixLightweightImage::LoadAnnotations()
{
  return {};
}

void qixLightweightImage::DeleteAnnotationObject(const qixAnnotationState&) {}

void qixLightweightImage::DeleteAnnotation(const qixString&) {}

void qixLightweightImage::DeleteAnnotations(qixAnnotationStateList& states)
{
  states.clear();
}

qixVariant qixLightweightImage::GetMetadata(const qixMetadataKey&, const qixImageOptions&)
{
  return qixVariant();
}

void qixLightweightImage::SetMetadata(const qixMetadataKey&, const qixVariant&) {}

void qixLightweightImage::CheckOperation(const char*, bool) const {}

// ---------------------------------------------------------------------------
// qixImage: life cycle and guard

qixImage::qixImage()
{
  Reset();
}

qixImage::~qixImage()
{
  // The derived parts are already destroyed here, so an overriding Close cannot run; a class with
  // further resources must release them in its own destructor.
  qixImage::Close();
}

// The counterpart of Close: this forgets the wavelength and the background cache but keeps
// metadata and meta images. Neither of them touches the pixel size or the physical bounds.
void qixImage::Reset()
{
  m_initialised = false;
  m_wavelength = 0.0f;
  m_backgroundKnown = false;
  m_colorProfile.reset();
}

void qixImage::Close()
{
  // Pointers handed out earlier by GetMetaImage die here. A second call finds empty stores, so the
  // destructor may follow an explicit Close.
  m_metaImages.clear();
  m_metadata.clear();
  m_colorProfile.reset();
  m_initialised = false;
}

void qixImage::CheckOperation(const char* operation, bool condition) const
{
  // Tested first, so an image that is not initialised reports 1029 even when the condition is
  // false too. The caller has evaluated the condition by then, so that expression must be valid on
  // such an image.
  if (!m_initialised)
    throw qixImageException(1029, GetClassName() + "::" + operation);
  if (!condition)
    throw qixImageException(8, GetClassName() + "::" + operation);
}

float qixImage::GetWavelength(const qixImageOptions& options) const
{
  auto it = options.find("wavelength");
  // An option that is present but null falls through to the stored value, while a set option wins
  // even when it is 0, which ComputeLutText takes as no wavelength.
  if (it != options.end() && it->second.IsSet())
    return it->second.GetFloat();
  return m_wavelength;
}

void qixImage::ShareColorProfile(const qixImage& other)
{
  // Taken over even when null, so this image can lose its own profile. A later SetColorProfile on
  // either image leaves the other unchanged.
  m_colorProfile = other.m_colorProfile;
}

qixColorProfilePtr qixImage::GetColorProfile(const qixImageOptions&) const
{
  return m_colorProfile;
}

qixImage* qixImage::GetSubImageAt(const qixPoint&)
{
  // A plain image is its own single sub-image, whatever position or identifier is asked for. The
  // pointer is borrowed and must not be deleted.
  return this;
}

std::vector<qixImage*> qixImage::GetSubImages()
{
  return {this};
}

qixImage* qixImage::FindSubImage(const qixString&)
{
  return this;
}

// ---------------------------------------------------------------------------
// Meta images

qixImage* qixImage::GetMetaImage(const qixMetadataKey& key, const qixImageOptions&)
{
  return m_metaImages.Get(key.GetFullName());
}

void qixImage::SetMetaImage(const qixMetadataKey& key, std::unique_ptr<qixImage> image)
{
  const qixString name = key.GetFullName();
  // Erased before the new image is looked at, so passing null removes the entry. Pointers to the
  // earlier image become invalid.
  m_metaImages.erase(name);
  if (image)
    m_metaImages[name] = image.release();
}

void qixImage::AddMetaImage(const qixMetadataKey& key, std::unique_ptr<qixImage> image)
{
  SetMetaImage(key, std::move(image));
}

// ---------------------------------------------------------------------------
// Metadata

qixVariant qixImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // A stored value hides the computed one: a reader that stores BackgroundColor, for example,
  // prevents its calculation. The options matter only to computed keys.
  auto it = m_metadata.find(key.GetFullName());
  if (it != m_metadata.end())
    return it->second;
  return ComputeMetadata(key, options);
}

void qixImage::SetMetadata(const qixMetadataKey& key, const qixVariant& value)
{
  // The calls to SetMetadata below take this lock again on the same thread, so it has to be
  // re-entrant.
  qixScopedLock lock(m_lock);
  // Only missing values are filled, so what a reader stored before the model survives, and what it
  // stores afterwards replaces the default. A null model also comes through here, as an empty
  // code, which is why the null test stands below this block.
  if (key == qixImageKeys::HardwareModel) {
    const qixScannerModelCode model(value.IsNull() ? qixString() : value.GetString());
    if (GetMetadata(qixImageKeys::DefaultGamma).IsNull())
      SetMetadata(qixImageKeys::DefaultGamma, qixVariant(model.GetDefaultGamma(), true));
    if (GetMetadata(qixImageKeys::HardwareModelName).IsNull())
      SetMetadata(qixImageKeys::HardwareModelName, qixVariant(model.GetModelName(), true));
  }
  if (value.IsNull())
    return;
  m_metadata[key.GetFullName()] = value;
}

// Results are not written to the metadata store, so each request follows the image's present
// state; only the background colour has a cache of its own.
qixVariant qixImage::ComputeMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  using namespace qixImageKeys;
  if (key == BackgroundColor)
    return ComputeBackgroundColor(options);
  if (key == LutRed)
    return ComputeLutText(0, options);
  if (key == LutGreen)
    return ComputeLutText(1, options);
  if (key == LutBlue)
    return ComputeLutText(2, options);
  if (key == Format)
    return GetFormatDescription();
  if (key == BitsPerChannel)
    return qixVariant(GetBitsPerChannel());
  if (key == NoChannels)
    return qixVariant(GetNoChannels());
  if (key == DataSize)
    return qixVariant(static_cast<std::int64_t>(GetDataSize()));
  if (key == UncompressedDataSize) {
    try {
      // Widened before multiplying, since large slides exceed 32 bits: 100000 x 50000 pixels with
      // 3 channels of 8 bits give 5000000000 * 24 / 8 = 15000000000 bytes.
      const std::int64_t pixels = static_cast<std::int64_t>(m_pixelHeight) * m_pixelWidth;
      return qixVariant(static_cast<std::int64_t>(pixels * (GetNoChannels() * GetBitsPerChannel()) / 8));
    } catch (const std::exception&) {
      return qixVariant();
    }
  }
  if (key == ColorProfileFormatted) {
    const qixVariant source = GetMetadata(ColorProfileSource);
    if (source.IsNull())
      return qixVariant();
    // The stored code chooses the text: 1 shows the details as they are, 2 puts them behind the
    // bar as the argument of the translation key.
    switch (source.GetInt()) {
      case 0: return qixVariant("[ColorProfilesEmbedded]");
      case 1: return qixVariant(GetMetadata(ColorProfileSourceDetails).GetString());
      case 2: return qixVariant("[ColorProfilesDefault|" + GetMetadata(ColorProfileSourceDetails).GetString() + "]");
      default: return qixVariant("Unknown");
    }
  }
  // The time is divided by 1000 to give milliseconds, so 2500 shows as 2.5 ms. The ratio gets
  // brackets only when it follows a time; alone it stands bare.
  if (key == Exposure) {
    const qixVariant time = GetMetadata(ExposureTime);
    const qixVariant ratio = GetMetadata(ExposureRatio);
    if (time.IsNull() && ratio.IsNull())
      return qixVariant();
    const qixString partOne =
        time.IsNull() ? qixString() : FormatDecimal(static_cast<float>(time.GetDouble() / 1000.0), false) + " ms";
    qixString partTwo = ratio.IsNull() ? qixString() : FormatDecimal(ratio.GetFloat(), true);
    if (!partOne.empty() && !partTwo.empty())
      partTwo = " (" + partTwo + ")";
    return qixVariant(partOne + partTwo);
  }
  if (key == HasScanInfo)
    return qixVariant(GetMetadata(ScanInfo).IsSet());
  return qixVariant();
}

qixVariant qixImage::ComputeBackgroundColor(const qixImageOptions& options)
{
  // Tile loaders may ask at the same time: the cache is read and written
  // under the lock, and computed outside it.
  bool known = false;
  qixColor background;
  {
    qixScopedLock lock(m_lock);
    known = m_backgroundKnown;
    background = m_backgroundColor;
  }
  if (!known) {
    // The colour is cached without the profile, so one cached value serves requests with and
    // without it; a cached colour already transformed would be transformed twice.
    qixImageOptions withoutProfile = options;
    withoutProfile["usecolorprofile"] = false;
    background = CalculateBackground(withoutProfile);
    qixScopedLock lock(m_lock);
    // Both fields change under one lock, so a thread that sees the flag also sees the colour. If
    // the calculation throws, the flag stays false and the next request calculates again.
    m_backgroundColor = background;
    m_backgroundKnown = true;
  }
  const qixColorProfilePtr profile = GetColorProfile(qixEmptyOptions);
  const bool useProfile = options.Get("usecolorprofile").GetBool();
  const qixColor colour = profile && useProfile ? TransformColor(*profile, background) : background;
  return qixVariant(colour.GetPacked(false));
}

// Lists one channel of the pseudo-colour table as comma-separated decimals, one for each possible
// pixel value: 256 at 8 bits, 4096 at 12.
qixVariant qixImage::ComputeLutText(int channel, const qixImageOptions& options)
{
  const float wavelength = GetWavelength(options);
  if (wavelength == 0.0f)
    return qixVariant();
  const int bits = GetBitsPerChannel();
  const qixBuffer lut =
      MakeColorLut(qixColor::FromWavelength(wavelength), false, GetPixelFormat().GetBytesPerChannel());
  const std::int64_t entries = std::int64_t{1} << bits;
  qixString text;
  for (std::int64_t i = 0; i < entries; ++i) {
    // Each entry holds three neighbouring elements, so channel 1 of entry 10 is element 31; with
    // two-byte elements that is bytes 62 and 63.
    const std::int64_t index = 3 * i + channel;
    unsigned value = 0;
    // The element width read here must agree with the bytes per channel given to MakeColorLut.
    // Either branch stops at the end of the table, so a short table gives a shorter text.
    if (bits <= 8) {
      if (index >= lut.GetSize())
        break;
      value = lut.GetData()[index];
    } else {
      if (2 * index + 1 >= lut.GetSize())
        break;
      std::uint16_t word = 0;
      // Copied rather than read through a cast pointer, because the buffer is plain bytes; the
      // word is in the machine's byte order.
      std::memcpy(&word, lut.GetData() + 2 * index, sizeof word);
      value = word;
    }
    if (i > 0)
      text += ',';
    text += FormatString("%u", value);
  }
  return qixVariant(text);
}

// ---------------------------------------------------------------------------
// Coordinates and helpers

qixRect qixImage::GetPhysicalBounds() const
{
  CheckOperation("GetPhysicalBounds", true);
  return m_physicalBounds;
}

qixPoint qixImage::PixelToPhysical(const qixPoint& pixel) const
{
  CheckOperation("PixelToPhysical", true);
  const qixRect& b = m_physicalBounds;
  const double w = m_pixelWidth;
  const double h = m_pixelHeight;
  // The offset from the image's centre is scaled to nanometres, then added to the physical centre.
  // With bounds 0 to 1000 over 10 pixels, pixel 3 gives (3 - 5) * 1000 / 10 = -200, plus 500 is
  // 300. The pixel size is a divisor and must not be zero.
  const double x = std::round((pixel.x - w * 0.5) * (b.right - b.left) / w);
  const double y = std::round((pixel.y - h * 0.5) * (b.bottom - b.top) / h);
  // Rounded by itself, exactly as in GetDefaultView, so that both use the same whole-nanometre
  // centre. The cast to double comes before the sum, which could overflow 32 bits.
  const double cx = std::round((static_cast<double>(b.left) + b.right) * 0.5);
  const double cy = std::round((static_cast<double>(b.top) + b.bottom) * 0.5);
  return {static_cast<std::int32_t>(static_cast<std::int64_t>(x) + static_cast<std::int64_t>(cx)),
          static_cast<std::int32_t>(static_cast<std::int64_t>(y) + static_cast<std::int64_t>(cy))};
}

qixDefaultView qixImage::GetDefaultView()
{
  const qixRect& b = m_physicalBounds;
  qixDefaultView view;
  view.centreX = static_cast<std::int32_t>(std::round((static_cast<double>(b.right) + b.left) * 0.5));
  view.centreY = static_cast<std::int32_t>(std::round((static_cast<double>(b.bottom) + b.top) * 0.5));
  view.nmPerPixelX = static_cast<float>(b.right - b.left) / static_cast<float>(m_pixelWidth);
  view.nmPerPixelY = static_cast<float>(b.bottom - b.top) / static_cast<float>(m_pixelHeight);
  view.magnification = GetMetadata(qixImageKeys::Lens).GetFloat();
  return view;
}

qixVariant qixImage::JoinMetadataTexts(const std::vector<qixString>& texts)
{
  if (texts.empty())
    return qixVariant();
  qixString joined = texts.front();
  // The last text takes the ampersand, so two texts give "A & B" without a comma; a single text
  // skips the loop and is returned as it is.
  for (std::size_t i = 1; i < texts.size(); ++i)
    joined += (i + 1 == texts.size() ? " & " : ", ") + texts[i];
  return qixVariant(joined);
}

void ThrowImageCastError(const qixImage& image, const std::type_info& target)
{
  int status = 0;
  char* demangled = abi::__cxa_demangle(target.name(), nullptr, nullptr, &status);
  // Falls back to the raw type name when demangling fails. The text is copied into the string
  // before the buffer, which the caller of __cxa_demangle owns, is freed; freeing null is allowed.
  const qixString targetName = status == 0 && demangled ? demangled : target.name();
  std::free(demangled);
  throw qixImageException(1031, FormatString("attempt to cast between %s and %s", image.GetClassName().c_str(),
                                             targetName.c_str()));
}

bool DeniesCopyAndExport(qixImage* image)
{
  if (image == nullptr) return false;
  const qixVariant deny = image->GetMetadata(qixImageKeys::DenyCopyAndExport);
  // Copying is denied only by an explicit true value; an image without the entry permits it.
  return !deny.IsNull() && deny.GetBool();
}
