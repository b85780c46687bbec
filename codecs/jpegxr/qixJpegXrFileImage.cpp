#include "codecs/jpegxr/qixJpegXrFileImage.h"

#include "codecs/jpegxr/qixJxrStream.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixJpegXrTile.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

// jxrlib's headers define min and max as macros: they come last, and the
// macros go.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

const qixString kClassName = "qixJpegXrFileImage";

// Bytes that jxrlib's bit reader may fetch past the end of a whole stream.
constexpr std::int64_t kDecoderReadAhead = 2 * 4096;

// The labels under which the steps of one operation report their status.
struct StepLabels {
  const char* decoder;
  const char* createConverter;
  const char* initConverter;
  const char* copy;
  const char* releaseConverter;
  const char* releaseDecoder;
};

const StepLabels kOpenLabels{"InitExisting(PKCodecFactory::CreateDecoderFromFileWithOffset)", "", "", "", "",
                             "InitExisting(PKImageDecode::Release)"};
const StepLabels kConvertLabels{"ConvertTo(PKCodecFactory::CreateDecoderFromFileWithOffset)",
                                "ConvertTo(PKCodecFactory::CreateFormatConverter)",
                                "ConvertTo(PKFormatConverter::Initialize)",
                                "ConvertTo(PKFormatConverter::Copy)",
                                "ConvertTo(PKFormatConverter::Release)",
                                "ConvertTo(PKImageDecode::Release"};
const StepLabels kScaleLabels{"ScaleFromROIToROI(PKCodecFactory::CreateDecoderFromFileWithOffset)",
                              "ScaleFromROIToROI(PKCodecFactory::CreateFormatConverter)",
                              "ScaleFromROIToROI(PKFormatConverter::Initialize)",
                              "ScaleFromROIToROI(PKFormatConverter::Copy)",
                              "ScaleFromROIToROI(PKFormatConverter)",
                              "ScaleFromROIToROI(PKImageDecode)"};

const char* StatusText(long status)
{
  switch (status) {
    case -1: return "Fail";
    case -2: return "Not yet implemented";
    case -3: return "Abstract method";
    case -101: return "Out of memory";
    case -102: return "File IO";
    case -103: return "Buffer overflow";
    case -104: return "Invalid parameter";
    case -105: return "Invalid argument";
    case -106: return "Unsupported format";
    case -107: return "Incorrect codec version";
    case -108: return "Index not found";
    case -109: return "Out of sequence";
    case -110: return "Not initialised";
    case -111: return "Must be multiple of 16 lines until last call";
    case -112: return "Planar alpha banded enc requires temp file";
    case -113: return "Alpha mode cannot be transcoded";
    case -114: return "Incorrect codec sub version";
    default: return "Unknown error";
  }
}

// jxrlib's decoder and format converter, released (unchecked) on every path
// that does not release them itself.
struct JxrObjects {
  PKImageDecode* decoder = nullptr;
  PKFormatConverter* converter = nullptr;
  JxrObjects() = default;
  JxrObjects(const JxrObjects&) = delete;
  JxrObjects& operator=(const JxrObjects&) = delete;
  ~JxrObjects()
  {
    if (converter != nullptr)
      converter->Release(&converter);
    if (decoder != nullptr)
      decoder->Release(&decoder);
  }
};

bool LookUpPixelInfo(const PKPixelFormatGUID& guid, PKPixelInfo& info)
{
  info = PKPixelInfo{};
  info.pGUIDPixFmt = &guid;
  return PixelFormatLookup(&info, LOOKUP_FORWARD) == WMP_errSuccess;
}

// The decoder's output set as the stream's own format, for the rectangle.
void ConfigureDecoder(PKImageDecode& decoder, const PKPixelInfo& info, const qixRect& rect)
{
  decoder.WMP.wmiSCP.uAlphaMode = (info.grBit & PK_pixfmtHasAlpha) != 0 ? 2 : 0;
  decoder.WMP.wmiSCP.sbSubband = SB_ALL;
  decoder.WMP.wmiSCP.bfBitstreamFormat = SPATIAL;
  decoder.WMP.wmiSCP.bVerbose = FALSE;
  decoder.WMP.bIgnoreOverlap = FALSE;
  decoder.WMP.wmiI.cfColorFormat = info.cfColorFormat;
  decoder.WMP.wmiI.bdBitDepth = info.bdBitDepth;
  decoder.WMP.wmiI.cBitsPerUnit = info.cbitUnit;
  decoder.WMP.wmiI.cThumbnailWidth = decoder.WMP.wmiI.cWidth;
  decoder.WMP.wmiI.cThumbnailHeight = decoder.WMP.wmiI.cHeight;
  decoder.WMP.wmiI.bSkipFlexbits = FALSE;
  decoder.WMP.wmiI.cROILeftX = static_cast<size_t>(rect.left);
  decoder.WMP.wmiI.cROITopY = static_cast<size_t>(rect.top);
  decoder.WMP.wmiI.cROIWidth = static_cast<size_t>(rect.right - rect.left);
  decoder.WMP.wmiI.cROIHeight = static_cast<size_t>(rect.bottom - rect.top);
  decoder.WMP.wmiI.oOrientation = O_NONE;
  decoder.WMP.wmiI.cPostProcStrength = 0;
}

// A decode that fails part-way leaves jxrlib's codec state of the stage
// that failed allocated (its clean-up runs only after the last row). Stages
// that finished have released theirs and recorded their row count.
void ReleaseAbandonedCodecs(PKImageDecode& decoder)
{
  if (decoder.WMP.ctxSC != nullptr && decoder.WMP.DecoderCurrMBRow == 0)
    ImageStrDecTerm(decoder.WMP.ctxSC);
  decoder.WMP.ctxSC = nullptr;
  if (decoder.WMP.ctxSC_Alpha != nullptr && decoder.WMP.DecoderCurrAlphaMBRow == 0)
    ImageStrDecTerm(decoder.WMP.ctxSC_Alpha);
  decoder.WMP.ctxSC_Alpha = nullptr;
}

// Rows of whole decoded pixels (unitBytes each, colour samples first) into
// the image's rows; alpha and padding samples are left behind.
void CopyColourSamples(const std::uint8_t* decoded, std::size_t stride, std::int32_t unitBytes,
                       qixRawBufferImage& image)
{
  const qixSize size = image.GetRawPixelDimensions();
  const auto pixelBytes = static_cast<std::size_t>(image.GetStoredPixelFormat().GetBytesPerPixelExact());
  for (std::int32_t y = 0; y < size.height; ++y) {
    const std::uint8_t* from = decoded + stride * y;
    std::uint8_t* to = image.GetPixelAddress({0, y}, true);
    if (pixelBytes == static_cast<std::size_t>(unitBytes)) {
      std::memcpy(to, from, pixelBytes * size.width);
      continue;
    }
    for (std::int32_t x = 0; x < size.width; ++x, from += unitBytes, to += pixelBytes)
      std::memcpy(to, from, pixelBytes);
  }
}

std::int32_t RoundHalfAway(double v)
{
  return static_cast<std::int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

qixSize FitInto(const qixSize& source, const qixSize& target)
{
  const double sourceRatio = static_cast<double>(source.width) / source.height;
  const double targetRatio = static_cast<double>(target.width) / target.height;
  if (targetRatio > sourceRatio)
    return {std::max(1, RoundHalfAway(target.height * sourceRatio)), target.height};
  return {target.width, std::max(1, RoundHalfAway(target.width / sourceRatio))};
}

}  // namespace

qixJpegXrFileImage::qixJpegXrFileImage(std::unique_ptr<qixFile> file, const qixSize& knownSize)
{
  if (const auto* region = dynamic_cast<const qixFileRegion*>(file.get()))
    m_streamOffset = static_cast<std::uint64_t>(region->GetOffset());
  InitExisting(std::move(file), knownSize);
}

const qixString& qixJpegXrFileImage::GetClassName() const
{
  return kClassName;
}

qixString qixJpegXrFileImage::GetFormatName() const
{
  return "JPEG XR Image";
}

void qixJpegXrFileImage::ThrowJxrStatus(long status, const qixString& label, const qixString& ioError) const
{
  qixString message = kClassName + "::" + label + " generated a '" + StatusText(status) + "' error from file '" +
                      GetFilename() + "'";
  if (!ioError.empty())
    message += " (" + ioError + ")";
  throw qixImageException(1045, message);
}

void qixJpegXrFileImage::InitExisting(std::unique_ptr<qixFile> file, const qixSize& knownSize)
{
  Close();
  m_format = qixPixelFormat{};
  m_unitBytes = 0;
  SetFile(std::move(file));
  m_pixelWidth = knownSize.width;
  m_pixelHeight = knownSize.height;

  qixJxrStream stream(*GetFile(), 0);
  JxrObjects jxr;
  ERR err = PKImageDecode_Create_WMP(&jxr.decoder);
  if (err == WMP_errSuccess)
    err = jxr.decoder->Initialize(jxr.decoder, stream.Get());
  if (err != WMP_errSuccess)
    ThrowJxrStatus(err, kOpenLabels.decoder, stream.GetLastError());
  I32 width = 0;
  I32 height = 0;
  if ((err = jxr.decoder->GetSize(jxr.decoder, &width, &height)) != WMP_errSuccess)
    ThrowJxrStatus(err, "InitExisting(PKImageDecode::GetSize)", stream.GetLastError());
  PKPixelFormatGUID guid{};
  if ((err = jxr.decoder->GetPixelFormat(jxr.decoder, &guid)) != WMP_errSuccess)
    ThrowJxrStatus(err, "InitExisting(PKImageDecode::GetPixelFormat)", stream.GetLastError());
  static_assert(sizeof guid == sizeof m_guid);
  std::memcpy(m_guid.data(), &guid, sizeof guid);

  // Only unsigned 8- and 16-bit grey and colour can be represented; colour
  // may carry alpha or padding after its three samples.
  PKPixelInfo info;
  const bool known = LookUpPixelInfo(guid, info);
  const int bits = !known ? 0 : info.bdBitDepth == BD_8 ? 8 : info.bdBitDepth == BD_16 ? 16 : 0;
  const bool grey = known && info.cfColorFormat == Y_ONLY && info.cChannel == 1;
  const bool colour = known && info.cfColorFormat == CF_RGB && (info.cChannel == 3 || info.cChannel == 4) &&
                      (info.grBit & ~(PK_pixfmtBGR | PK_pixfmtHasAlpha | PK_pixfmtPreMul)) == 0;
  if (bits == 0 || (!grey && !colour) || info.cbitUnit % 8 != 0)
    ThrowJxrStatus(WMP_errUnsupportedFormat, "InitExisting(PKImageDecode::GetPixelFormat)", qixString());
  const std::int32_t model = grey ? qixPixelFormat::ModelGrey
                             : (info.grBit & PK_pixfmtBGR) != 0 ? qixPixelFormat::ModelBGR
                                                                : qixPixelFormat::ModelRGB;
  m_format = {bits, grey ? 1 : 3, qixPixelFormat::PackingBytes, 4, model};
  m_unitBytes = static_cast<std::int32_t>(info.cbitUnit / 8);
  if (m_unitBytes < m_format.channels * (bits / 8))
    ThrowJxrStatus(WMP_errUnsupportedFormat, "InitExisting(PKImageDecode::GetPixelFormat)", qixString());

  if (!qixLimits::ImageFits(width, height, m_unitBytes))
    throw qixImageException(1037, FormatString("%s: %d x %d pixels exceed the image size limit",
                                               GetFilename().c_str(), width, height));
  if (m_pixelWidth == 0 && m_pixelHeight == 0) {
    m_pixelWidth = width;
    m_pixelHeight = height;
  }
  SetDataSize(static_cast<std::uint64_t>(stream.GetSize()));
  m_initialised = true;
  PKImageDecode* decoder = jxr.decoder;
  jxr.decoder = nullptr;
  if ((err = decoder->Release(&decoder)) != WMP_errSuccess)
    ThrowJxrStatus(err, kOpenLabels.releaseDecoder, qixString());
}

std::unique_ptr<qixRawBufferImage> qixJpegXrFileImage::Decode(const qixRect& rect, const char* operation)
{
  const StepLabels& labels = qixString(operation) == "ConvertTo" ? kConvertLabels : kScaleLabels;
  const std::int32_t width = rect.right - rect.left;
  const std::int32_t height = rect.bottom - rect.top;

  qixJxrStream stream(*GetFile(), 0);
  JxrObjects jxr;
  ERR err = PKImageDecode_Create_WMP(&jxr.decoder);
  if (err == WMP_errSuccess)
    err = jxr.decoder->Initialize(jxr.decoder, stream.Get());
  if (err != WMP_errSuccess)
    ThrowJxrStatus(err, labels.decoder, stream.GetLastError());
  // The stream must hold the whole rectangle (its size may differ from the
  // size a container promised).
  I32 streamWidth = 0;
  I32 streamHeight = 0;
  jxr.decoder->GetSize(jxr.decoder, &streamWidth, &streamHeight);
  PKPixelFormatGUID guid{};
  std::memcpy(&guid, m_guid.data(), sizeof guid);
  PKPixelInfo info;
  if (rect.left < 0 || rect.top < 0 || rect.right > streamWidth || rect.bottom > streamHeight ||
      !LookUpPixelInfo(guid, info))
    ThrowJxrStatus(WMP_errInvalidParameter, labels.decoder, qixString());
  ConfigureDecoder(*jxr.decoder, info, rect);

  if ((err = PKCodecFactory_CreateFormatConverter(&jxr.converter)) != WMP_errSuccess)
    ThrowJxrStatus(err, labels.createConverter, qixString());
  char extension[] = ".jxr";
  if ((err = jxr.converter->Initialize(jxr.converter, jxr.decoder, extension, guid)) != WMP_errSuccess)
    ThrowJxrStatus(err, labels.initConverter, stream.GetLastError());

  // The decoder writes whole pixels of m_unitBytes; a spare band of rows
  // keeps any macroblock-row overshoot inside our own buffer.
  const std::size_t stride = (static_cast<std::size_t>(width) * m_unitBytes + 15) / 16 * 16;
  std::vector<std::uint8_t> decoded(stride * (static_cast<std::size_t>(height) + 16));
  PKRect whole{0, 0, width, height};
  if ((err = jxr.converter->Copy(jxr.converter, &whole, decoded.data(), static_cast<U32>(stride))) !=
      WMP_errSuccess) {
    ReleaseAbandonedCodecs(*jxr.decoder);
    ThrowJxrStatus(err, labels.copy, stream.GetLastError());
  }

  // The decoder reads ahead two packets of 4096 bytes: a complete stream
  // never makes it ask further past the end. A cut stream does, and has
  // then been decoded from the zeros that stand in for the missing bytes.
  if (stream.GetBytesAskedPastEnd() > kDecoderReadAhead)
    ThrowJxrStatus(WMP_errFileIO, labels.copy,
                   FormatString("the stream is cut short: the decoder asked for %lld bytes past its end",
                                static_cast<long long>(stream.GetBytesAskedPastEnd())));
  auto image = std::make_unique<qixRawBufferImage>(qixSize{width, height}, m_format);
  CopyColourSamples(decoded.data(), stride, m_unitBytes, *image);

  PKFormatConverter* converter = jxr.converter;
  jxr.converter = nullptr;
  if ((err = converter->Release(&converter)) != WMP_errSuccess)
    ThrowJxrStatus(err, labels.releaseConverter, qixString());
  PKImageDecode* decoder = jxr.decoder;
  jxr.decoder = nullptr;
  if ((err = decoder->Release(&decoder)) != WMP_errSuccess)
    ThrowJxrStatus(err, labels.releaseDecoder, qixString());
  return image;
}

qixPixelFormat qixJpegXrFileImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  return m_format;
}

std::int32_t qixJpegXrFileImage::GetBitsPerChannel() const
{
  CheckOperation("GetBitsPerChannel", true);
  return m_format.bits;
}

qixPixelFormatRanges qixJpegXrFileImage::GetCompatiblePixelFormats() const
{
  const auto range = [](std::int32_t channels, std::int32_t model) {
    return qixPixelFormatRange{{8, channels, qixPixelFormat::PackingBytes, 4, model},
                               {16, channels, qixPixelFormat::PackingBytes, 4, model}};
  };
  return {range(3, qixPixelFormat::ModelBGR), range(3, qixPixelFormat::ModelRGB),
          range(1, qixPixelFormat::ModelGrey)};
}

void qixJpegXrFileImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixSize size = GetRawPixelDimensions();
  const qixRect bounds{0, 0, size.width, size.height};
  const std::unique_ptr<qixRawBufferImage> decoded = Decode(bounds, "ConvertTo");

  // The decoded pixels reach the destination through a conversion context
  // in one of this image's compatible formats; the profile and then the
  // pseudo-colour are applied to the context's image.
  // This image's own format leads, so that an empty destination takes it.
  qixPixelFormatRanges ranges{qixPixelFormatRange::Single(m_format)};
  for (const qixPixelFormatRange& range : GetCompatiblePixelFormats())
    ranges.push_back(range);
  auto context = destination.CreateColorConversion(ranges, bounds, nullptr, size, options);
  qixRawBufferImage& out = context->GetImage();
  out.CopyFromImage(*decoded, bounds, qixEmptyOptions);
  const qixColorProfilePtr profile = GetColorProfile();
  if (profile && options.Get("usecolorprofile").GetBool())
    out.ApplyColorProfile(*profile);
  qixColor colour;
  if (out.GetNoChannels() == 3 && GetPseudoColor(*this, options, colour))
    qixRawBufferImage::PaintPseudoColor(out, colour, m_wavelength, {});
  context->Release();
  destination.SetPhysicalBounds(m_physicalBounds);
  destination.SetWavelength(GetWavelength());
}

void qixJpegXrFileImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                           const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  qixRect source;
  qixRect target;
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  std::unique_ptr<qixRawBufferImage> decoded = Decode(source, "ScaleFromROIToROI");
  qixRawBufferImage* receiving = decoded.get();

  std::unique_ptr<qixRawBufferImage> coloured;
  qixColor colour;
  if (destination.GetNoChannels() == 3 && GetPseudoColor(*this, options, colour)) {
    if (decoded->GetNoChannels() == 1) {
      qixPixelFormat format = destination.GetPixelFormat();
      if (format.channels != 3)
        format = WorkingFormatFor(format.bits, 3);
      coloured = std::make_unique<qixRawBufferImage>(decoded->GetRawPixelDimensions(), format);
      decoded->ConvertTo(*coloured, qixEmptyOptions);
      receiving = coloured.get();
    }
    qixRawBufferImage::PaintPseudoColor(*receiving, colour, m_wavelength, {});
  }
  const qixColorProfilePtr profile = GetColorProfile();
  const qixVariant useProfile = options.Get("usecolorprofile");
  if (profile && (useProfile.IsNull() || useProfile.GetBool()))
    receiving->ApplyColorProfile(*profile);
  receiving->ScaleFromROIToROI(destination, receiving->GetBounds(), target, options);
}

void qixJpegXrFileImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised());
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

qixColor qixJpegXrFileImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  qixRawBufferImage small(FitInto(GetRawPixelDimensions(), {128, 128}), qixPixelFormatDefault);
  Resize(small, options);
  return small.CalculateBackground();
}

qixVariant qixJpegXrFileImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType)
    return qixVariant("JPEG XR");
  return qixImage::GetMetadata(key, options);
}

std::unique_ptr<qixFileImage> CreateJpegXrFileImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixJpegXrFileImage>(std::move(file), qixSize{});
}

// The JPEG XR tiles of TIFF-family files (image/qixJpegXrTile.h) decode
// through this codec.
std::shared_ptr<qixImage> qixJpegXrTile::CreateImage() const
{
  auto& prototype = dynamic_cast<qixJpegXrFileImage&>(*GetPrototype());
  return std::make_shared<qixJpegXrFileImage>(MakeTileRegion(prototype, GetRange()), prototype.GetRawPixelDimensions());
}
