/*
 * Opens a JPEG XR stream, learns its size and pixel format, and decodes all or part of it into raw
 * images that are then coloured and scaled into a destination. Decoding is handed to a separate
 * process: InitExisting sends an info request and Decode a decode request, both through
 * RunDecoder, which reads the whole stream anew for each. InitExisting must come first, because it
 * records the pixel format, GUID and bytes per pixel that Decode holds later replies against.
 * ConvertTo goes through the destination's conversion context, while ScaleFromROIToROI and the
 * TIFF-family tiles share DrawDecoded. Where a cache with decoded capacity exists, those two cut
 * their region from a whole decoded picture.
 */
#include "codecs/jpegxr/qixJpegXrFileImage.h"

#include "codecs/jpegxr/qixJxrDecoderProcess.h"
#include "codecs/jpegxr/qixJxrStream.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixRounding.h"
#include "image/qixJpegXrTile.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace qixJxrProtocol;

const qixString kJpegXrFileImageClassName = "qixJpegXrFileImage";

// Bytes that jxrlib's bit reader may fetch past the end of a whole stream.
constexpr std::int64_t kDecoderReadAhead = 2 * 4096;

// jxrlib's status codes used here.
constexpr long kStatusFileIo = -102;
// This status and the next are also raised by this class itself, when a reply does not suit the
// image, and not just passed on from the decoder process.
constexpr long kStatusInvalidParameter = -104;
constexpr long kStatusUnsupportedFormat = -106;

// The labels under which the steps of one operation report their status.
struct StepLabels {
  // Also stands in for steps without a label of their own, and names the operation when the stream
  // cannot be read or the process gives no reply. Its text up to the first bracket must be the
  // operation's name, since RunDecoder cuts it there.
  const char* decoder;
  const char* createConverter;
  const char* initConverter;
  const char* copy;
  const char* releaseConverter;
  const char* releaseDecoder;
};

// The initialisers follow the member order of StepLabels. An info request involves no converter
// and no copy, so those four have no text here.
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

// The label of a failed step of the decoder process.
qixString StepLabel(const StepLabels& labels, std::int32_t step)
{
  // Compares addresses, not texts: the caller has to pass kOpenLabels itself, as a copy of it
  // would be taken for a conversion's labels.
  const bool open = &labels == &kOpenLabels;
  switch (step) {
    // Size and pixel format are named steps when opening; during a conversion they count as part
    // of creating the decoder.
    case StepGetSize: return open ? "InitExisting(PKImageDecode::GetSize)" : labels.decoder;
    case StepGetPixelFormat: return open ? "InitExisting(PKImageDecode::GetPixelFormat)" : labels.decoder;
    case StepCreateConverter: return labels.createConverter;
    case StepInitConverter: return labels.initConverter;
    case StepCopy: return labels.copy;
    case StepReleaseConverter: return labels.releaseConverter;
    case StepReleaseDecoder: return labels.releaseDecoder;
    default: return labels.decoder;
  }
}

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
    // Reached by any status not listed above, positive ones included, so the message always has a
    // text.
    default: return "Unknown error";
  }
}

// Rows of whole decoded pixels (unitBytes each, colour samples first) into
// the image's rows; alpha and padding samples are left behind.
void CopyColourSamples(const std::uint8_t* decoded, std::size_t stride, std::int32_t unitBytes,
                       qixRawBufferImage& image)
{
  // The loops run over the image's size, so decoded must hold at least that many rows of stride
  // bytes. Decode compares the reply's rows and stride with the request before calling this.
  const qixSize size = image.GetRawPixelDimensions();
  const auto pixelBytes = static_cast<std::size_t>(image.GetStoredPixelFormat().GetBytesPerPixelExact());
  for (std::int32_t y = 0; y < size.height; ++y) {
    // Both row starts are worked out afresh for each row, because the decoder's stride and the
    // image's own row length may differ.
    const std::uint8_t* from = decoded + stride * y;
    std::uint8_t* to = image.GetPixelAddress({0, y}, true);
    // Without trailing samples the pixels of a row lie back to back on both sides and go over in
    // one copy, leaving out any padding at the row's end.
    if (pixelBytes == static_cast<std::size_t>(unitBytes)) {
      std::memcpy(to, from, pixelBytes * size.width);
      continue;
    }
    // The two pointers advance by different steps. For 8-bit colour with alpha, three bytes are
    // copied, then from moves on by 4 and to by 3.
    for (std::int32_t x = 0; x < size.width; ++x, from += unitBytes, to += pixelBytes)
      std::memcpy(to, from, pixelBytes);
  }
}

// The decoder process refuses a picture whose announced size is beyond
// the limits before decoding any of it: 1037 naming the file and the size.
void ThrowIfRefusedAsTooLarge(const Reply& reply, const qixString& fileName)
{
  // Replies that stopped at another step pass through, so callers can run this ahead of their
  // general status check and keep 1037 apart from 1045.
  if (reply.step != StepTooLarge)
    return;
  // The need is rounded up to whole MiB and the limit down: one byte over 1 MiB is reported as 2
  // MiB, so a small excess still shows in the message.
  const std::uint64_t needed = DecodeWorkingBytes(reply.width, reply.height, reply.channels);
  throw qixImageException(
      1037, FormatString("%s: the JPEG XR picture's announced size of %d x %d pixels exceeds the decoder's limits "
                         "(about %llu MiB to decode, at most %llu MiB)",
                         fileName.c_str(), reply.width, reply.height,
                         static_cast<unsigned long long>((needed + (1 << 20) - 1) >> 20),
                         static_cast<unsigned long long>(kMaxDecodeBytes >> 20)));
}

// Largest size with the source's proportions that fits the target. 4000 x 2000 into 128 x 128
// compares ratio 1 with 2, keeps the width of 128 and gets 128 / 2 = 64 rows. Heights must not be
// zero, as both are divisors.
qixSize FitInto(const qixSize& source, const qixSize& target)
{
  const double sourceRatio = static_cast<double>(source.width) / source.height;
  const double targetRatio = static_cast<double>(target.width) / target.height;
  // A target relatively wider than the source is bounded by its height, otherwise by its width.
  // The lower bound of 1 matters for extreme shapes: 10000 x 10 into 128 x 128 gives 0.128 rows,
  // which would round to 0.
  if (targetRatio > sourceRatio)
    return {std::max(1, qixRounding::RoundToInt32(target.height * sourceRatio)), target.height};
  return {target.width, std::max(1, qixRounding::RoundToInt32(target.width / sourceRatio))};
}

}  // namespace

qixJpegXrFileImage::qixJpegXrFileImage(std::unique_ptr<qixFile> file, const qixSize& knownSize)
{
  // The offset has to be read here, before the file is moved into InitExisting and the pointer is
  // left empty. A file that is not a region keeps the offset 0.
  if (const auto* region = dynamic_cast<const qixFileRegion*>(file.get()))
    m_streamOffset = static_cast<std::uint64_t>(region->GetOffset());
  InitExisting(std::move(file), knownSize);
}

const qixString& qixJpegXrFileImage::GetClassName() const
{
  return kJpegXrFileImageClassName;
}

qixString qixJpegXrFileImage::GetFormatName() const
{
  return "JPEG XR Image";
}

// Builds the one message form for decoder statuses. The file layer's text takes precedence over
// the memory-limit hint, which is added just for -101. Callers rely on this never returning and
// have no fallback after the call.
void qixJpegXrFileImage::ThrowJxrStatus(long status, const qixString& label, const qixString& ioError) const
{
  qixString message = kJpegXrFileImageClassName + "::" + label + " generated a '" + StatusText(status) + "' error from file '" +
                      GetFilename() + "'";
  if (!ioError.empty())
    message += " (" + ioError + ")";
  else if (status == -101)
    message += FormatString(" (the decoder process's memory limit is %llu MiB)",
                            static_cast<unsigned long long>(qixJxrDecoderProcess::kAddressSpaceBytes >> 20));
  throw qixImageException(1045, message);
}

// Returns normally whenever the process gave a well-formed reply, even one carrying an error
// status; callers must still look at reply.step and reply.status. Exceptions from here mean that
// the stream was unreadable or that no usable reply came.
qixJxrDecoderProcess::Result qixJpegXrFileImage::RunDecoder(std::uint32_t operation, const qixRect& rect,
                                                             const char* label, std::int64_t& streamSize) const
{
  qixJxrProtocol::Request request;
  request.operation = operation;
  request.left = rect.left;
  request.top = rect.top;
  request.right = rect.right;
  request.bottom = rect.bottom;
  std::vector<std::uint8_t> bytes;
  try {
    qixJxrStream stream(*GetFile(), 0);
    // Handed back so that InitExisting can record the data size without opening the stream a
    // second time.
    streamSize = stream.GetSize();
    bytes = stream.ReadAll();
  } catch (const qixException& e) {
    // Translates file-layer errors into the File IO status while keeping their text. Other
    // exception types, such as a failed allocation, pass through unchanged.
    ThrowJxrStatus(kStatusFileIo, label, e.GetMessage());
  }
  qixJxrDecoderProcess::Result result;
  qixString failure;
  // The picture's width goes along for the time limit, which counts full rows from the top down to
  // the rectangle's bottom. A rectangle ending at column 200 and row 500 of a 1000-pixel-wide
  // picture is allowed time for 500,000 pixels.
  if (!qixJxrDecoderProcess::Run(request, bytes, result, failure, m_pixelWidth))
  {
    const qixString step(label);
    // Cuts the label at its first bracket, so "ConvertTo(PKCodecFactory::...)" is reported as
    // "ConvertTo": a process that gave no reply cannot be blamed on one decoder step.
    throw qixImageException(1045, kJpegXrFileImageClassName + "::" + step.substr(0, step.find('(')) + " failed for file '" +
                                      GetFilename() + "': " + failure);
  }
  return result;
}

void qixJpegXrFileImage::InitExisting(std::unique_ptr<qixFile> file, const qixSize& knownSize)
{
  // The old state is dropped before anything can fail, and m_initialised is set again only after
  // the format and size checks have passed.
  Close();
  m_format = qixPixelFormat{};
  m_unitBytes = 0;
  SetFile(std::move(file));
  // Must be set before RunDecoder, which passes m_pixelWidth on to the time limit.
  m_pixelWidth = knownSize.width;
  m_pixelHeight = knownSize.height;

  std::int64_t streamSize = 0;
  const qixJxrDecoderProcess::Result result = RunDecoder(OperationInfo, {}, kOpenLabels.decoder, streamSize);
  const Reply& reply = result.reply;
  ThrowIfRefusedAsTooLarge(reply, GetFilename());
  // A failure in releasing the decoder is held back to the end, because size and format have
  // already arrived by then.
  if (reply.status != 0 && reply.step != StepReleaseDecoder)
    ThrowJxrStatus(reply.status, StepLabel(kOpenLabels, reply.step), qixString());
  static_assert(sizeof reply.guid == sizeof m_guid);
  // Kept so that Decode can tell whether a later reply still describes the same pixel format.
  std::memcpy(m_guid.data(), reply.guid, sizeof reply.guid);

  // Only unsigned 8- and 16-bit grey and colour can be represented; colour
  // may carry alpha or padding after its three samples.
  const int bits = reply.bits;
  const bool grey = reply.colourClass == ColourGrey && reply.channels == 1;
  const bool colour = reply.colourClass == ColourRgb && (reply.channels == 3 || reply.channels == 4) &&
                      (reply.flags & FlagOther) == 0;
  // Pixels that do not fill whole bytes are refused here because the size in bytes is found below
  // by an integer division by 8.
  if (bits == 0 || (!grey && !colour) || reply.unitBits % 8 != 0)
    ThrowJxrStatus(kStatusUnsupportedFormat, "InitExisting(PKImageDecode::GetPixelFormat)", qixString());
  // The sample order only selects the model; the samples themselves are never swapped when copied.
  const std::int32_t model = grey                          ? qixPixelFormat::ModelGrey
                             : (reply.flags & FlagBgr) != 0 ? qixPixelFormat::ModelBGR
                                                            : qixPixelFormat::ModelRGB;
  // A fourth sample is left out of the format: the image reports three channels while m_unitBytes
  // still counts all the bytes delivered.
  m_format = {bits, grey ? 1 : 3, qixPixelFormat::PackingBytes, 4, model};
  m_unitBytes = reply.unitBits / 8;
  // CopyColourSamples takes this many bytes from the start of each decoded pixel. 16-bit colour
  // needs 3 x 2 = 6: a unit of 8 passes with two bytes to skip, a unit of 4 is refused.
  if (m_unitBytes < m_format.channels * (bits / 8))
    ThrowJxrStatus(kStatusUnsupportedFormat, "InitExisting(PKImageDecode::GetPixelFormat)", qixString());

  // Tests the size announced by the stream, with any alpha or padding counted, even if the caller
  // supplied a size.
  if (!qixLimits::ImageFits(reply.width, reply.height, m_unitBytes))
    throw qixImageException(1037, FormatString("%s: %d x %d pixels exceed the image size limit",
                                               GetFilename().c_str(), reply.width, reply.height));
  // A size given by the caller stays in force; a tile thus keeps its prototype's dimensions,
  // whatever its stream announces.
  if (m_pixelWidth == 0 && m_pixelHeight == 0) {
    m_pixelWidth = reply.width;
    m_pixelHeight = reply.height;
  }
  SetDataSize(static_cast<std::uint64_t>(streamSize));
  m_initialised = true;
  // The held-back release failure is thrown once all fields are filled in. Thrown during
  // construction, it still means that no image comes into being.
  if (reply.status != 0)
    ThrowJxrStatus(reply.status, kOpenLabels.releaseDecoder, qixString());
}

// Right and bottom are exclusive: {10, 20, 30, 25} gives an image of 20 x 5 pixels.
std::unique_ptr<qixRawBufferImage> qixJpegXrFileImage::Decode(const qixRect& rect, const char* operation)
{
  // Any text other than "ConvertTo" selects the scaling labels; DecodeWhole relies on this too.
  const StepLabels& labels = qixString(operation) == "ConvertTo" ? kConvertLabels : kScaleLabels;
  const std::int32_t width = rect.right - rect.left;
  const std::int32_t height = rect.bottom - rect.top;

  std::int64_t streamSize = 0;
  const qixJxrDecoderProcess::Result result = RunDecoder(OperationDecode, rect, labels.decoder, streamSize);
  const Reply& reply = result.reply;
  ThrowIfRefusedAsTooLarge(reply, GetFilename());
  // A decode whose pixels arrived but whose clean-up failed still reports.
  if (reply.status != 0 && reply.pixelBytes == 0)
    ThrowJxrStatus(reply.status, StepLabel(labels, reply.step), qixString());
  // The stream must keep the format it was opened with (a container may
  // hand over another stream than the one it described).
  if (std::memcmp(reply.guid, m_guid.data(), m_guid.size()) != 0 || reply.unitBits != m_unitBytes * 8 ||
      reply.rows != static_cast<std::uint32_t>(height) ||
      reply.stride < static_cast<std::uint64_t>(width) * static_cast<std::uint32_t>(m_unitBytes))
    ThrowJxrStatus(kStatusInvalidParameter, labels.decoder, qixString());

  // The decoder reads ahead two packets of 4096 bytes: a complete stream
  // never makes it ask further past the end. A cut stream does, and has
  // then been decoded from the zeros that stand in for the missing bytes.
  if (reply.bytesAskedPastEnd > kDecoderReadAhead)
    ThrowJxrStatus(kStatusFileIo, labels.copy,
                   FormatString("the stream is cut short: the decoder asked for %lld bytes past its end",
                                static_cast<long long>(reply.bytesAskedPastEnd)));
  auto image = std::make_unique<qixRawBufferImage>(qixSize{width, height}, m_format);
  CopyColourSamples(result.pixels.data(), reply.stride, m_unitBytes, *image);
  // Throwing here frees the finished image, so a caller never receives pixels together with a
  // failure status.
  if (reply.status != 0)
    ThrowJxrStatus(reply.status, StepLabel(labels, reply.step), qixString());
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
  // The two ends of a range differ only in their bits, 8 and 16; channels, packing, row alignment
  // and model are fixed.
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
  // Decoded before the destination is asked for a context, so a failed decode leaves the
  // destination as it was.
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
  // The caller's options are kept out of this copy because the profile and pseudo-colour are
  // handled explicitly below.
  out.CopyFromImage(*decoded, bounds, qixEmptyOptions);
  const qixColorProfilePtr profile = GetColorProfile();
  if (profile && options.Get("usecolorprofile").GetBool())
    out.ApplyColorProfile(*profile);
  qixColor colour;
  // Pseudo-colour needs three channels to paint into; a context that settled on grey is left
  // unpainted.
  if (out.GetNoChannels() == 3 && GetPseudoColor(*this, options, colour))
    qixRawBufferImage::PaintPseudoColor(out, colour, m_wavelength, {});
  context->Release();
  destination.SetPhysicalBounds(m_physicalBounds);
  destination.SetWavelength(GetWavelength());
}

void qixJpegXrFileImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                           const qixRect& destinationRect, const qixImageOptions& options)
{
  // The second argument brings in the destination's state, so one check covers both images.
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  qixRect source;
  qixRect target;
  // Rectangles that leave nothing after clipping are not an error: the destination is simply not
  // drawn on.
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  std::unique_ptr<qixRawBufferImage> decoded;
  // A cache without capacity for decoded pictures is treated like none, since decoding the whole
  // picture would then cost more than its region.
  if (qixTileCache* cache = GetTileCache(); cache != nullptr && cache->GetDecodedCapacity() > 0) {
    const std::shared_ptr<qixRawBufferImage> whole = cache->GetDecoded(
        {GetTileCacheOwner(), kPrototypeTileKey}, [this] { return DecodeWhole(); });
    // The crop is a copy of its own, which DrawDecoded may paint and profile in place. Handing it
    // the cached picture would spoil the pixels for later requests.
    decoded = CropDecoded(*whole, source);
  } else {
    decoded = Decode(source, "ScaleFromROIToROI");
  }
  DrawDecoded(std::move(decoded), *this, destination, target, options);
}

// Called from the caches' callbacks as well, hence the check of its own. The result does not
// depend on this image staying alive.
std::shared_ptr<qixRawBufferImage> qixJpegXrFileImage::DecodeWhole()
{
  CheckOperation("ScaleFromROIToROI", true);
  return Decode(GetBounds(), "ScaleFromROIToROI");
}

std::unique_ptr<qixRawBufferImage> qixJpegXrFileImage::CropDecoded(const qixRawBufferImage& whole,
                                                                   const qixRect& source)
{
  const qixPixelFormat format = whole.GetStoredPixelFormat();
  auto part = std::make_unique<qixRawBufferImage>(qixSize{source.right - source.left, source.bottom - source.top},
                                                  format);
  // Length of one cropped row without row padding, since source and crop have different widths and
  // so may have different strides.
  const std::size_t bytes = static_cast<std::size_t>(source.right - source.left) *
                            static_cast<std::size_t>(format.GetBytesPerPixelExact());
  // The picture may be shared through the cache with other requests, so nothing may be written
  // through this reference.
  auto& from = const_cast<qixRawBufferImage&>(whole);  // read only
  for (std::int32_t y = source.top; y < source.bottom; ++y)
    std::memcpy(part->GetPixelAddress({0, y - source.top}, true), from.GetPixelAddress({source.left, y}, true), bytes);
  return part;
}

// Takes ownership of the pixels because it may change them in place. The description supplies
// wavelength, pseudo-colour and profile, so a tile is drawn with its prototype's settings.
void qixJpegXrFileImage::DrawDecoded(std::unique_ptr<qixRawBufferImage> decoded, const qixImage& description,
                                     qixWritableImage& destination, const qixRect& target,
                                     const qixImageOptions& options)
{
  // Points at whichever image is to be drawn; both owners live until the final scaling, so the
  // pointer stays valid.
  qixRawBufferImage* receiving = decoded.get();
  std::unique_ptr<qixRawBufferImage> coloured;
  qixColor colour;
  const float wavelength = description.GetWavelength(qixEmptyOptions);
  if (destination.GetNoChannels() == 3 && GetPseudoColor(description, options, colour)) {
    // A grey picture has no room for colour and is first widened to three channels; a colour
    // picture is painted directly.
    if (decoded->GetNoChannels() == 1) {
      qixPixelFormat format = destination.GetPixelFormat();
      // If the destination's reported format does not have three channels, a working format of the
      // same bit depth takes its place.
      if (format.channels != 3)
        format = WorkingFormatFor(format.bits, 3);
      coloured = std::make_unique<qixRawBufferImage>(decoded->GetRawPixelDimensions(), format);
      decoded->ConvertTo(*coloured, qixEmptyOptions);
      receiving = coloured.get();
    }
    qixRawBufferImage::PaintPseudoColor(*receiving, colour, wavelength, {});
  }
  const qixColorProfilePtr profile = description.GetColorProfile();
  const qixVariant useProfile = options.Get("usecolorprofile");
  // A missing option counts as yes: only one set to false turns the profile off. It comes after
  // the pseudo-colour and so acts on the painted pixels.
  if (profile && (useProfile.IsNull() || useProfile.GetBool()))
    receiving->ApplyColorProfile(*profile);
  // The full bounds are the right source here, as the pixels were already cut to the requested
  // region.
  receiving->ScaleFromROIToROI(destination, receiving->GetBounds(), target, options);
}

void qixJpegXrFileImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  // Checked here as well as in the call below, so that a refusal names Resize. The whole image is
  // stretched to the destination's bounds without keeping its proportions.
  CheckOperation("Resize", destination.IsInitialised());
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

qixColor qixJpegXrFileImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  // FitInto keeps the proportions, so the small copy has no empty border that would count as
  // background. The stream is still decoded at full resolution for it.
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
  // The empty size makes InitExisting take the dimensions from the stream.
  return std::make_unique<qixJpegXrFileImage>(std::move(file), qixSize{});
}

// The JPEG XR tiles of TIFF-family files (image/qixJpegXrTile.h) decode
// through this codec.
std::shared_ptr<qixImage> qixJpegXrTile::CreateImage() const
{
  // The cast to a reference throws std::bad_cast if the prototype is of another class.
  auto& prototype = dynamic_cast<qixJpegXrFileImage&>(*GetPrototype());
  // Passing the prototype's dimensions gives the tile the same bounds, which the cached path below
  // depends on when it clips against the prototype.
  return std::make_shared<qixJpegXrFileImage>(MakeTileRegion(prototype, GetRange()), prototype.GetRawPixelDimensions());
}

void qixJpegXrTile::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                      const qixRect& destinationRect, const qixImageOptions& options)
{
  auto& prototype = dynamic_cast<qixJpegXrFileImage&>(*GetPrototype());
  qixTileCache* cache = prototype.GetTileCache();
  // Without room for decoded tiles the base class does the drawing, and no whole tile is decoded
  // here.
  if (cache == nullptr || cache->GetDecodedCapacity() == 0) {
    qixImageTile<qixFileImage>::ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
    return;
  }
  // As the decoder image of the tile would draw (the prototype's
  // wavelength and profile), from the whole tile decoded once.
  prototype.CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  qixRect source;
  qixRect target;
  if (!ClipRegionRequest(sourceRect, prototype.GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  // The byte range is part of the key, so tiles of one prototype do not share an entry. The
  // decoder image exists just for the callback, while the decoded pixels outlive it through the
  // shared pointer.
  const std::shared_ptr<qixRawBufferImage> whole =
      cache->GetDecoded({prototype.GetTileCacheOwner(), TileKeyOf(GetRange())}, [this] {
        const std::shared_ptr<qixImage> image = CreateImage();
        return dynamic_cast<qixJpegXrFileImage&>(*image).DecodeWhole();
      });
  qixJpegXrFileImage::DrawDecoded(qixJpegXrFileImage::CropDecoded(*whole, source), prototype, destination, target,
                                  options);
}
