/*
 * Decodes and encodes PNG pictures with libpng, working on a complete copy of the compressed
 * stream in memory. For a decode, ConvertTo chooses a receiving buffer, fetches the stream with
 * ReadPngData and has libpng fill the buffer. For an encode, CopyFromImage takes a raw copy of the
 * source, EncodePng compresses it and WriteFileBytes stores the result. Between two PNG file
 * images the compressed bytes are copied without decoding. An image opened for reading keeps the
 * size from the header and reads the file again for each decode; one made for writing stays closed
 * until a copy has succeeded.
 */
#include "codecs/png/qixPngImage.h"

#include "codecs/qixWriterConversion.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorConversion.h"
#include "image/qixRawBufferImage.h"

#include <png.h>

#include <climits>

namespace {

const qixString kPngBaseClassName = "qixPngImage";
const qixString kPngFileClassName = "qixPngFileImage";

// Transparent pixels are composited onto this colour: without one, libpng
// composites onto whatever the receiving buffer held before.
constexpr png_color kBackground{255, 255, 255};

// Owns a png_image so that libpng's state is freed on every path.
struct PngImage {
  // libpng refuses an image whose version is not set or whose opaque pointer is not null, hence
  // the zeroed struct and the constructor.
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  // A copy would share libpng's opaque state, and both destructors would free it.
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// libpng's message (taken before the state is freed) in our exception.
[[noreturn]] void ThrowPngError(const char* what, PngImage& png)
{
  // The caller's PngImage is destroyed as the exception unwinds, after the explicit free below;
  // that is harmless, because png_image_free clears the pointer it has freed.
  const qixString detail = png.image.message;
  png_image_free(&png.image);
  qixString message = what;
  if (!detail.empty())
    message += " (" + detail + ")";
  throw qixImageException(1046, message);
}

// For failures found by this code's own checks, where libpng has no message to add.
[[noreturn]] void ThrowPngText(const char* what, const qixString& detail)
{
  throw qixImageException(1046, qixString(what) + " (" + detail + ")");
}

// libpng reads from the buffer without copying it, so bytes must stay alive and unchanged until
// png_image_finish_read has returned.
void BeginRead(PngImage& png, const qixBuffer& bytes, const char* what)
{
  if (!png_image_begin_read_from_memory(&png.image, bytes.GetData(), bytes.GetSize()))
    ThrowPngError(what, png);
}

bool FitsLimits(const png_image& image)
{
  // Three channels are counted because decoding yields three, whatever the PNG itself stores.
  return qixLimits::ImageFits(image.width, image.height, 3);
}

}  // namespace

// ---------------------------------------------------------------------------
// qixPngImage

const qixString& qixPngImage::GetClassName() const
{
  return kPngBaseClassName;
}

qixPixelFormatRanges qixPngImage::GetCompatiblePixelFormats() const
{
  // Builds the span from row alignment 0 to INT_MAX for one colour model. A model added here also
  // needs a case in ConvertTo, which treats all but BGR as RGB, and in EncodePng, which treats all
  // but RGB as BGR.
  const auto range = [](std::int32_t model) {
    return qixPixelFormatRange{{8, 3, qixPixelFormat::PackingBytes, 0, model},
                               {8, 3, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  return {range(qixPixelFormat::ModelRGB), range(qixPixelFormat::ModelBGR)};
}

void qixPngImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixSize size = GetRawPixelDimensions();
  std::unique_ptr<qixRawBufferImage> temporary;
  std::unique_ptr<qixColorConversion> context;
  qixRawBufferImage* target = nullptr;
  // A destination that is not open is not asked for a conversion context: the picture is decoded
  // into a temporary RGB image, which then converts itself into the destination. An open one
  // supplies the buffer through its context, in a format from GetCompatiblePixelFormats. Either
  // way target is only borrowed, from temporary or from context.
  if (!destination.IsInitialised()) {
    temporary = std::make_unique<qixRawBufferImage>(size, GetPixelFormat());
    target = temporary.get();
  } else {
    context = destination.CreateColorConversion(GetCompatiblePixelFormats(), {0, 0, size.width, size.height},
                                                GetColorProfile(), size, options);
    target = &context->GetImage();
  }

  // Declared before png, so that the buffer outlives the libpng state that points into it.
  const qixBuffer bytes = ReadPngData();
  PngImage png;
  BeginRead(png, bytes, "reading header data");
  // The file may have changed since the image was opened: never let libpng
  // write another size into the receiving buffer.
  if (png.image.width != static_cast<png_uint_32>(size.width) ||
      png.image.height != static_cast<png_uint_32>(size.height) || target->GetRawPixelDimensions() != size)
    ThrowPngText("reading header data", FormatString("the picture is %u x %u pixels, expected %d x %d",
                                                     png.image.width, png.image.height, size.width, size.height));
  // Reading the header set this field to the PNG's own format. Overwriting it before the finish
  // call is what requests the conversion: a 16-bit picture with alpha, for instance, arrives as 3
  // bytes per pixel.
  png.image.format =
      target->GetStoredPixelFormat().colourModel == qixPixelFormat::ModelBGR ? PNG_FORMAT_BGR : PNG_FORMAT_RGB;
  if (!png_image_finish_read(&png.image, &kBackground, target->GetBuffer().GetData(), target->GetRowStep(), nullptr))
    ThrowPngError("reading image data", png);

  // The temporary knows just its size and format, so bounds, wavelength and profile are set on the
  // destination after this conversion, which might otherwise replace them.
  if (temporary)
    temporary->ConvertTo(destination, options);
  destination.SetPhysicalBounds(m_physicalBounds);
  destination.SetWavelength(GetWavelength());
  destination.ShareColorProfile(*this);
  // Reached only on success; when something above throws, the context is destroyed without this
  // call.
  if (context)
    context->Release();
}

// The options are not used either: the raw copy is made with empty ones. Size, bounds, wavelength
// and the open flag change only after EncodePng has returned, so a failed encode leaves them as
// they were.
void qixPngImage::CopyFromImage(qixImage& source, const qixRect&, const qixImageOptions&)
{
  qixRawImageRef copy = source.CreateRawCopy(GetCompatiblePixelFormats(), qixEmptyOptions);
  qixRawBufferImage& raw = copy.Get();
  const qixRect physicalBounds = source.GetPhysicalBounds();
  const float wavelength = source.GetWavelength();
  EncodePng(raw);
  m_pixelWidth = raw.GetRawPixelDimensions().width;
  m_pixelHeight = raw.GetRawPixelDimensions().height;
  m_physicalBounds = physicalBounds;
  m_wavelength = wavelength;
  ShareColorProfile(source);
  m_initialised = true;
}

std::unique_ptr<qixColorConversion> qixPngImage::CreateColorConversion(const qixPixelFormatRanges& ranges,
                                                                       const qixRect& rect,
                                                                       const qixColorProfilePtr& profile,
                                                                       const qixSize& size,
                                                                       const qixImageOptions& options)
{
  if (IsInitialised())
    return qixWritableImage::CreateColorConversion(ranges, rect, profile, size, options);
  return OpenWriterConversion(*this, ranges, rect, profile, size, options);
}

// ---------------------------------------------------------------------------
// qixPngFileImage

qixPngFileImage::qixPngFileImage(std::unique_ptr<qixFile> file, bool forReading)
{
  // Must come first, because ReadPngData obtains the file through GetFile.
  SetFile(std::move(file));
  if (!forReading)
    return;
  // The whole stream is read although only its header is parsed here; damage in the pixel data
  // therefore shows up at the first decode, not on opening.
  const qixBuffer bytes = ReadPngData();
  SetDataSize(bytes.GetSize());
  PngImage png;
  // BeginRead is not used because it would throw 1046, whereas a file that is not a PNG has to be
  // reported as exception 3 with its name.
  if (!png_image_begin_read_from_memory(&png.image, bytes.GetData(), bytes.GetSize()))
    throw qixException(3, GetFilename());
  if (!FitsLimits(png.image))
    throw qixImageException(1037, FormatString("%s: %u x %u pixels exceed the image size limit",
                                               GetFilename().c_str(), png.image.width, png.image.height));
  m_pixelWidth = static_cast<std::int32_t>(png.image.width);
  m_pixelHeight = static_cast<std::int32_t>(png.image.height);
  m_initialised = true;
}

qixPngFileImage::~qixPngFileImage() = default;

const qixString& qixPngFileImage::GetClassName() const
{
  return kPngFileClassName;
}

qixString qixPngFileImage::GetFormatName() const
{
  return "Portable Network Graphics";
}

void qixPngFileImage::DecodePng(qixWritableImage& destination)
{
  ConvertTo(destination, qixEmptyOptions);
}

void qixPngFileImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  // Handing a PNG destination to its own CopyFromImage lets the file be copied byte for byte, with
  // no decoding and recompression.
  auto* png = dynamic_cast<qixPngFileImage*>(&destination);
  if (png == nullptr) {
    qixPngImage::ConvertTo(destination, options);
    return;
  }
  png->CopyFromImage(*this, options);
  png->SetPhysicalBounds(m_physicalBounds);
  png->SetWavelength(GetWavelength());
  png->ShareColorProfile(*this);
}

// For a PNG source both the rectangle and the options are ignored. The copied stream keeps its
// depth and alpha: a 16-bit PNG stays 16-bit in the new file, though decoding it still gives 8
// bits per channel.
void qixPngFileImage::CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options)
{
  auto* png = dynamic_cast<qixPngFileImage*>(&source);
  if (png == nullptr) {
    qixPngImage::CopyFromImage(source, rect, options);
    return;
  }
  // Makes a closed source fail before its file is touched.
  png->CheckOperation("ReadPngData", true);
  qixBuffer bytes = png->ReadPngData();
  bytes.SetName("Read PNG File Buffer");
  // Check the bytes before they replace this file, so that it only ever
  // holds a PNG stream.
  PngImage check;
  BeginRead(check, bytes, "converting PNG files");
  if (!FitsLimits(check.image))
    ThrowPngText("converting PNG files", FormatString("%u x %u pixels exceed the image size limit",
                                                      check.image.width, check.image.height));
  // The source's properties are gathered before the write, and this image's members are assigned
  // after it, so an exception from the write leaves the members unchanged.
  const qixRect physicalBounds = png->m_physicalBounds;
  const float wavelength = png->GetWavelength();
  const qixColorProfilePtr profile = png->GetColorProfile();
  WriteFileBytes(bytes, "Write PNG File Buffer");
  m_pixelWidth = static_cast<std::int32_t>(check.image.width);
  m_pixelHeight = static_cast<std::int32_t>(check.image.height);
  m_physicalBounds = physicalBounds;
  m_wavelength = wavelength;
  SetColorProfile(profile);
  m_initialised = true;
}

void qixPngFileImage::EncodePng(qixRawBufferImage& raw)
{
  const qixSize size = raw.GetRawPixelDimensions();
  PngImage png;
  png.image.width = static_cast<png_uint_32>(size.width);
  png.image.height = static_cast<png_uint_32>(size.height);
  png.image.format =
      raw.GetStoredPixelFormat().colourModel == qixPixelFormat::ModelRGB ? PNG_FORMAT_RGB : PNG_FORMAT_BGR;
  // Keeps libpng from labelling the samples as sRGB. The colour profile is not passed to libpng;
  // CopyFromImage shares it between the image objects only.
  png.image.flags = PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB;
  const void* pixels = raw.GetBuffer().GetData();
  // libpng counts the stride in components, which are single bytes here; a 101-pixel row needs at
  // least 303, and padding beyond that is skipped.
  const png_int_32 stride = raw.GetRowStep();
  png_alloc_size_t bytes = 0;
  // With a null buffer libpng does the whole compression just to learn the size, so each picture
  // is compressed twice: once to measure, once into the buffer allocated from that result.
  if (!png_image_write_to_memory(&png.image, nullptr, &bytes, 0, pixels, stride, nullptr))
    ThrowPngError("encoding PNG", png);
  qixBuffer encoded(bytes, "encoded PNG");
  if (!png_image_write_to_memory(&png.image, encoded.GetData(), &bytes, 0, pixels, stride, nullptr))
    ThrowPngError("encoding PNG", png);
  // The second call set bytes to the length it really wrote; the buffer must match, since
  // WriteFileBytes stores all of it.
  encoded.Resize(bytes);
  WriteFileBytes(encoded, "encoded PNG");
}

qixBuffer qixPngFileImage::ReadPngData()
{
  qixFile* file = GetFile();
  if (file == nullptr)
    throw qixImageException(1029, GetClassName() + "::ReadPngData");
  // Each call opens an accessor of its own, so concurrent decodes share no read position.
  return file->OpenRead().ReadBuffer("PNG file");
}

void qixPngFileImage::WriteFileBytes(const qixBuffer& bytes, const qixString& label)
{
  qixFile* file = GetFile();
  if (file == nullptr)
    throw qixImageException(1029, GetClassName() + "::ConvertFrom");
  qixFileAccessor accessor = file->OpenWrite();
  accessor.WriteBuffer(bytes, label);
  // SetEof takes no length, so it has to follow the write; it keeps the tail of longer earlier
  // content from remaining behind the new stream.
  accessor.SetEof();
  SetDataSize(bytes.GetSize());
}

void qixPngFileImage::Close()
{
  qixFileImage::Close();
  Reset();
}

// The options are ignored; the file is read in full before this returns.
std::unique_ptr<qixFileImage> CreatePngFileImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixPngFileImage>(std::move(file), true);
}

// The constructor returns before any read or write in this mode, so the file stays untouched until
// CopyFromImage.
std::unique_ptr<qixWritableImage> CreatePngWriter(std::unique_ptr<qixFile> file)
{
  return std::make_unique<qixPngFileImage>(std::move(file), false);
}
