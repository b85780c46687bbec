#include "codecs/jpeg2000/qixJpeg2000Image.h"

#include "codecs/jpeg2000/qixJpeg2000Samples.h"
#include "codecs/jpeg2000/qixUicBuffer.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixRounding.h"
#include "image/qixJpeg2000Tile.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <openjpeg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

namespace {

const qixString kFileClassName = "qixJpeg2000FileImage";
const char* const kHeaderFailure = "Failed to read JPEG 2000 header";
const char* const kDataFailure = "Failed to read JPEG 2000 data";

// Serialises the reads of JPEG 2000 files into memory.
qixCriticalSection g_readLock;

// ---------------------------------------------------------------------------
// OpenJPEG over a qixUicBuffer

OPJ_SIZE_T ReadStream(void* destination, OPJ_SIZE_T count, void* user)
{
  auto* input = static_cast<qixUicBuffer*>(user);
  const std::size_t n = input->Read(destination, count);
  return n == 0 && count > 0 ? static_cast<OPJ_SIZE_T>(-1) : n;
}

OPJ_OFF_T SkipStream(OPJ_OFF_T count, void* user)
{
  return static_cast<qixUicBuffer*>(user)->Skip(count) ? count : -1;
}

OPJ_BOOL SeekStream(OPJ_OFF_T offset, void* user)
{
  return static_cast<qixUicBuffer*>(user)->Seek(offset, 1) ? OPJ_TRUE : OPJ_FALSE;
}

// OpenJPEG's messages of one decode (never a global: decodes run in
// parallel).
void CollectMessage(const char* text, void* user)
{
  try {
    auto* messages = static_cast<std::string*>(user);
    std::string line = text != nullptr ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.pop_back();
    if (!messages->empty())
      *messages += "; ";
    *messages += line;
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): never throw into OpenJPEG
  }
}

void IgnoreMessage(const char*, void*) {}

// One decoder with its stream and image, destroyed on every path.
struct Session {
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  opj_image_t* image = nullptr;
  std::string messages;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session()
  {
    if (image != nullptr)
      opj_image_destroy(image);
    if (stream != nullptr)
      opj_stream_destroy(stream);
    if (codec != nullptr)
      opj_destroy_codec(codec);
  }
};

[[noreturn]] void ThrowFailure(const char* what, const std::string& detail)
{
  qixString message = what;
  if (!detail.empty())
    message += " (" + qixString(detail) + ")";
  throw qixImageException(1037, message);
}

bool StartsWith(const qixUicBuffer& input, std::initializer_list<std::uint8_t> bytes)
{
  if (input.GetSize() < bytes.size())
    return false;
  return std::equal(bytes.begin(), bytes.end(), input.GetData());
}

bool IsJp2File(const qixUicBuffer& input)
{
  return StartsWith(input, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20});
}

std::uint64_t BigEndian(const std::uint8_t* p, int bytes)
{
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = (value << 8) | p[i];
  return value;
}

// One box of a JP2 file at `at` (before end): its type and body; moves at
// behind it. False when no whole box is left.
struct Jp2Box {
  std::uint32_t type = 0;
  std::uint64_t body = 0;
  std::uint64_t end = 0;
};

bool NextJp2Box(const std::uint8_t* data, std::uint64_t end, std::uint64_t& at, Jp2Box& box)
{
  if (at > end || end - at < 8)
    return false;
  std::uint64_t length = BigEndian(data + at, 4);
  std::uint64_t header = 8;
  if (length == 1) {
    if (end - at < 16)
      return false;
    length = BigEndian(data + at + 8, 8);
    header = 16;
  } else if (length == 0) {
    length = end - at;
  }
  if (length < header || length > end - at)
    return false;
  box = {static_cast<std::uint32_t>(BigEndian(data + at + 4, 4)), at + header, at + length};
  at = box.end;
  return true;
}

// The colour columns of a JP2 file's palette (the "pclr" box of its header
// box): how many, and the largest depth. OpenJPEG expands the indices
// through the palette only when it decodes, so the header read alone
// reports one component. No palette: {0, 0}.
struct Jp2Palette {
  int columns = 0;
  std::uint32_t bits = 0;
};

Jp2Palette FindJp2Palette(const qixUicBuffer& input)
{
  constexpr std::uint32_t kHeaderBox = 0x6A703268;   // "jp2h"
  constexpr std::uint32_t kPaletteBox = 0x70636C72;  // "pclr"
  const std::uint8_t* data = input.GetData();
  std::uint64_t at = 0;
  Jp2Box box;
  while (NextJp2Box(data, input.GetSize(), at, box)) {
    if (box.type != kHeaderBox)
      continue;
    std::uint64_t inner = box.body;
    Jp2Box child;
    while (NextJp2Box(data, box.end, inner, child)) {
      if (child.type != kPaletteBox || child.end - child.body < 3)
        continue;
      Jp2Palette palette;
      palette.columns = data[child.body + 2];
      if (child.end - child.body < 3u + static_cast<std::uint64_t>(palette.columns))
        return {};
      for (int k = 0; k < palette.columns; ++k)
        palette.bits = std::max(palette.bits, static_cast<std::uint32_t>((data[child.body + 3 + k] & 0x7F) + 1));
      return palette;
    }
    return {};
  }
  return {};
}

// Opens a decoder on the buffer (from its first byte) and reads the header.
void ReadHeaderInto(Session& session, qixUicBuffer& input)
{
  input.Seek(0, 1);
  OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
  if (IsJp2File(input))
    format = OPJ_CODEC_JP2;
  else if (StartsWith(input, {0xFF, 0x4F, 0xFF, 0x51}))
    format = OPJ_CODEC_J2K;
  else
    ThrowFailure(kHeaderFailure, "neither a JP2 file nor a code stream");
  session.codec = opj_create_decompress(format);
  if (session.codec == nullptr)
    ThrowFailure(kHeaderFailure, "no decoder");
  opj_set_error_handler(session.codec, CollectMessage, &session.messages);
  opj_set_warning_handler(session.codec, IgnoreMessage, nullptr);
  opj_set_info_handler(session.codec, IgnoreMessage, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(session.codec, &parameters))
    ThrowFailure(kHeaderFailure, session.messages);
  session.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (session.stream == nullptr)
    ThrowFailure(kHeaderFailure, "no stream");
  opj_stream_set_user_data(session.stream, &input, nullptr);
  opj_stream_set_user_data_length(session.stream, input.GetSize());
  opj_stream_set_read_function(session.stream, ReadStream);
  opj_stream_set_skip_function(session.stream, SkipStream);
  opj_stream_set_seek_function(session.stream, SeekStream);
  if (!opj_read_header(session.stream, session.codec, &session.image) || session.image == nullptr ||
      session.image->numcomps == 0)
    ThrowFailure(kHeaderFailure, session.messages);
}

// The components that carry colour (alpha components are left out), the
// first `channels` of them.
std::vector<const opj_image_comp_t*> ColourComponents(const opj_image_t& image, int channels)
{
  std::vector<const opj_image_comp_t*> components;
  for (OPJ_UINT32 i = 0; i < image.numcomps && static_cast<int>(components.size()) < channels; ++i) {
    if (image.comps[i].alpha == 0)
      components.push_back(&image.comps[i]);
  }
  return components;
}

// Largest working memory one decode may take (the picture's components, one
// code-stream tile's working samples and the picture as this image holds it).
constexpr std::uint64_t kMaxDecodeBytes = 1ULL << 30;

// What decoding the stream whose header the session read takes: the
// picture (width x height, channels of up to 16 bits), every component as
// 32-bit samples, a palette's columns (paletteColumns, 0 without one) at
// the index component's size, and, with more than one tile, one tile's
// working samples of every component.
std::uint64_t DecodeBytes(const Session& session, std::int64_t width, std::int64_t height, int channels,
                          std::uint32_t paletteColumns)
{
  const opj_image_t& image = *session.image;
  std::uint64_t bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)) *
                        static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0)) *
                        static_cast<std::uint64_t>(channels) * 2;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    bytes += static_cast<std::uint64_t>(image.comps[i].w) * image.comps[i].h * 4;
  bytes += static_cast<std::uint64_t>(image.comps[0].w) * image.comps[0].h * 4 * paletteColumns;
  opj_codestream_info_v2_t* info = opj_get_cstr_info(session.codec);
  if (info != nullptr) {
    if (std::uint64_t{info->tw} * info->th > 1) {
      const std::uint64_t tileWidth = std::min<std::uint64_t>(info->tdx, image.x1 - image.x0);
      const std::uint64_t tileHeight = std::min<std::uint64_t>(info->tdy, image.y1 - image.y0);
      bytes += tileWidth * tileHeight * 4 * image.numcomps;
    }
    opj_destroy_cstr_info(&info);
  }
  return bytes;
}

// For each column (or row) of component 0's grid, the index of the sample of
// component c that covers it: nearest-neighbour repetition of sub-sampled
// components.
std::vector<std::int32_t> SampleIndex(std::int32_t count, std::uint32_t origin, std::uint32_t step0,
                                      std::uint32_t step, std::uint32_t length)
{
  std::vector<std::int32_t> index(static_cast<std::size_t>(count));
  const std::int64_t first0 = qixRounding::CeilDiv(origin, step0);
  const std::int64_t first = qixRounding::CeilDiv(origin, step);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t position = (first0 + i) * step0;
    const std::int64_t sample = position / step - first;
    index[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(sample, 0, static_cast<std::int64_t>(length) - 1));
  }
  return index;
}

// Writes the decoded components into the working image (its size and
// channel count are this image's), a row at a time: each component's row
// made unsigned (through the repetition index of a sub-sampled one),
// YCbCr turned into RGB, the values moved to the working depth, and the
// rows interleaved.
void WriteComponents(const opj_image_t& image, const std::vector<const opj_image_comp_t*>& components, bool ycbcr,
                     qixRawBufferImage& working)
{
  namespace samples = qixJpeg2000Samples;
  const qixPixelFormat& format = working.GetStoredPixelFormat();
  const qixSize size = working.GetRawPixelDimensions();
  const int pixelBytes = format.GetBytesPerPixelExact();
  const auto bits = static_cast<std::uint32_t>(format.bits);
  const opj_image_comp_t& c0 = *components[0];
  const std::size_t count = components.size();
  std::vector<std::vector<std::int32_t>> columns;
  std::vector<std::vector<std::int32_t>> rows;
  std::vector<bool> straight;  // column i of the picture is sample i of the component
  for (const opj_image_comp_t* c : components) {
    columns.push_back(SampleIndex(size.width, image.x0, c0.dx, c->dx, c->w));
    rows.push_back(SampleIndex(size.height, image.y0, c0.dy, c->dy, c->h));
    const std::vector<std::int32_t>& index = columns.back();
    bool identity = true;
    for (std::int32_t i = 0; i < size.width && identity; ++i)
      identity = index[static_cast<std::size_t>(i)] == i;
    straight.push_back(identity);
  }
  std::uint32_t precision[3] = {c0.prec, count > 1 ? components[1]->prec : 0, count > 2 ? components[2]->prec : 0};
  const auto top = static_cast<std::int32_t>((std::uint32_t{1} << c0.prec) - 1);
  // Blue-first working images take the components in reverse order.
  const bool reverse = format.channels == 3 && format.colourModel == qixPixelFormat::ModelBGR;
  const auto width = static_cast<std::size_t>(size.width);
  std::vector<std::int32_t> line(width * 3);
  std::vector<std::uint32_t> packed(width);
  std::int32_t* values[3] = {line.data(), line.data() + width, line.data() + 2 * width};
  const std::int32_t* slots[3] = {values[0], values[1], values[2]};
  if (reverse)
    std::swap(slots[0], slots[2]);
  for (std::int32_t y = 0; y < size.height; ++y) {
    for (std::size_t k = 0; k < count; ++k) {
      const opj_image_comp_t& c = *components[k];
      const std::int32_t* from = c.data + static_cast<std::size_t>(rows[k][static_cast<std::size_t>(y)]) * c.w;
      samples::UnsignedRow(from, straight[k] ? nullptr : columns[k].data(), size.width, c.prec, c.sgnd != 0,
                           values[k]);
    }
    std::uint32_t depth[3] = {precision[0], precision[1], precision[2]};
    if (ycbcr) {
      samples::YccToRgbRow(values[0], values[1], values[2], size.width, precision[1], precision[2], top);
      depth[1] = depth[2] = c0.prec;
    }
    for (int k = 0; k < format.channels; ++k)
      samples::ScaleDepthRow(values[k], size.width, depth[k], bits);
    std::uint8_t* out = working.GetPixelAddress({0, y}, true);
    if (bits > 8)
      samples::Interleave16(slots, format.channels, size.width, pixelBytes, out);
    else
      samples::Interleave8(slots, format.channels, size.width, pixelBytes, out, packed.data());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// qixJpeg2000Image

std::int32_t qixJpeg2000Image::GetNoChannels() const
{
  CheckOperation("GetNoChannels", true);
  return m_format.channels;
}

qixPixelFormat qixJpeg2000Image::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  return m_format;
}

std::int32_t qixJpeg2000Image::GetBitsPerChannel() const
{
  CheckOperation("GetBitsPerChannel", true);
  return m_format.bits;
}

qixPixelFormatRanges qixJpeg2000Image::GetCompatiblePixelFormats() const
{
  const auto range = [this](std::int32_t model) {
    return qixPixelFormatRange{{m_format.bits, 1, qixPixelFormat::PackingBytes, 0, model},
                               {m_format.bits, 3, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  return {range(qixPixelFormat::ModelBGR), range(qixPixelFormat::ModelRGB), range(qixPixelFormat::ModelGrey)};
}

qixVariant qixJpeg2000Image::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType)
    return qixVariant("JPEG 2000");
  return qixImage::GetMetadata(key, options);
}

void qixJpeg2000Image::ReadHeader(qixUicBuffer& input, std::int32_t presetBits)
{
  Session session;
  ReadHeaderInto(session, input);
  const opj_image_t& image = *session.image;
  // A palette's columns are the components the decode will give.
  const Jp2Palette palette = IsJp2File(input) ? FindJp2Palette(input) : Jp2Palette{};
  m_palette = palette.columns > 0;
  // Grey or colour, each possibly followed by an alpha component.
  const std::uint32_t count = m_palette ? static_cast<std::uint32_t>(palette.columns) : image.numcomps;
  if (count > 4)
    throw qixImageException(1037, FormatString("%s (%u components)", kHeaderFailure, count));
  const int channels = count >= 3 ? 3 : 1;
  std::uint32_t precision = palette.bits;
  for (int i = 0; i < channels && !m_palette; ++i)
    precision = std::max(precision, image.comps[i].prec);
  if (precision < 1 || precision > 16 || presetBits < 0 || presetBits > 16)
    throw qixImageException(1037, FormatString("%s (%u-bit components)", kHeaderFailure, precision));
  const opj_image_comp_t& c0 = image.comps[0];
  if (m_pixelWidth == 0 && m_pixelHeight == 0) {
    m_pixelWidth = static_cast<std::int32_t>(std::min<std::uint32_t>(c0.w, INT_MAX));
    m_pixelHeight = static_cast<std::int32_t>(std::min<std::uint32_t>(c0.h, INT_MAX));
  }
  if (!qixLimits::ImageFits(m_pixelWidth, m_pixelHeight, channels * 2))
    throw qixImageException(1037, FormatString("%s (%d x %d pixels exceed the image size limit)", kHeaderFailure,
                                               m_pixelWidth, m_pixelHeight));
  // The decoder keeps every component whole as 32-bit samples beside the
  // picture it yields, and decodes one code-stream tile at a time into
  // working samples of its own (a single tile becomes the components
  // themselves): a small stream declaring a picture that cannot be decoded
  // within the decode limit is refused here, before that work and memory
  // are spent. Small tiles add little, so tiled streams are measured by
  // their picture.
  const std::uint64_t decoded = DecodeBytes(session, m_pixelWidth, m_pixelHeight, channels, m_palette ? count : 0);
  if (decoded > kMaxDecodeBytes)
    throw qixImageException(1037, FormatString("%s (%u x %u samples of %u components need about %llu MiB to decode, "
                                               "over the decode limit of %llu MiB)",
                                               kHeaderFailure, c0.w, c0.h, count,
                                               static_cast<unsigned long long>((decoded + (1 << 20) - 1) >> 20),
                                               static_cast<unsigned long long>(kMaxDecodeBytes >> 20)));
  std::int32_t model = qixPixelFormat::ModelGrey;
  if (channels == 3 && !m_palette) {
    const bool subsampled = image.comps[1].dx != c0.dx || image.comps[1].dy != c0.dy ||
                            image.comps[2].dx != c0.dx || image.comps[2].dy != c0.dy;
    const bool ycbcr = m_compression == 33003 ||
                       (m_compression == 0 && (image.color_space == OPJ_CLRSPC_SYCC || subsampled));
    model = ycbcr ? qixPixelFormat::ModelRGB2 : qixPixelFormat::ModelRGB;
  } else if (channels == 3) {
    model = qixPixelFormat::ModelRGB;
  }
  const std::int32_t bits = presetBits != 0 ? presetBits : static_cast<std::int32_t>(precision);
  m_format = {bits, channels, qixPixelFormat::PackingBytes, 0, model};
}

void qixJpeg2000Image::Decode(qixUicBuffer& input, qixWritableImage& target, const qixImageOptions& options)
{
  const qixSize size = GetRawPixelDimensions();
  const qixRect bounds{0, 0, size.width, size.height};
  const auto range = [this](std::int32_t model) {
    return qixPixelFormatRange{{m_format.bits, m_format.channels, qixPixelFormat::PackingBytes, 0, model},
                               {m_format.bits, m_format.channels, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  const qixPixelFormatRanges working = m_format.channels == 1
                                           ? qixPixelFormatRanges{range(qixPixelFormat::ModelGrey)}
                                           : qixPixelFormatRanges{range(qixPixelFormat::ModelBGR),
                                                                  range(qixPixelFormat::ModelRGB)};
  auto context = target.CreateColorConversion(working, bounds, GetColorProfile(), size, options);
  qixRawBufferImage& image = context->GetImage();
  const qixPixelFormat& out = image.GetStoredPixelFormat();
  if (out.bits != m_format.bits || out.channels != m_format.channels || image.GetRawPixelDimensions() != size)
    throw qixImageException(8, GetClassName() + "::Decode");

  Session session;
  ReadHeaderInto(session, input);
  // The stream read again may not be the one measured when it was opened.
  if (DecodeBytes(session, size.width, size.height, m_format.channels, 0) > kMaxDecodeBytes)
    ThrowFailure(kDataFailure, "the picture needs more than the decode limit");
  const OPJ_UINT32 declared = session.image->numcomps;
  if (!opj_decode(session.codec, session.stream, session.image) || !opj_end_decompress(session.codec, session.stream))
    ThrowFailure(kDataFailure, session.messages);
  // A JP2 palette turns one component into several only now; any other
  // change of the count is a stream that contradicts its header.
  if (session.image->numcomps != declared && !m_palette)
    ThrowFailure(kDataFailure, FormatString("%u components after decoding, %u declared", session.image->numcomps,
                                            declared));

  const std::vector<const opj_image_comp_t*> components = ColourComponents(*session.image, m_format.channels);
  if (static_cast<int>(components.size()) != m_format.channels)
    ThrowFailure(kDataFailure, FormatString("%u components, %d expected", session.image->numcomps, m_format.channels));
  for (const opj_image_comp_t* c : components) {
    if (c->data == nullptr || c->w == 0 || c->h == 0 || c->prec < 1 || c->prec > 16)
      ThrowFailure(kDataFailure, "a component holds no samples");
  }
  if (components[0]->w < static_cast<OPJ_UINT32>(size.width) || components[0]->h < static_cast<OPJ_UINT32>(size.height))
    ThrowFailure(kDataFailure, FormatString("the stream holds %u x %u pixels, %d x %d expected", components[0]->w,
                                            components[0]->h, size.width, size.height));
  // OpenJPEG tells a JP2 file's sYCC colour space only once it has decoded
  // (the header read leaves it unknown), so it is looked at here as well.
  const bool sycc = m_compression == 0 && session.image->color_space == OPJ_CLRSPC_SYCC;
  WriteComponents(*session.image, components, (IsYCbCr() || sycc) && m_format.channels == 3, image);
  context->Release();
}

// ---------------------------------------------------------------------------
// qixJpeg2000FileImage

qixJpeg2000FileImage::qixJpeg2000FileImage(std::unique_ptr<qixFile> file, std::int32_t compression,
                                           const qixSize& size, std::int32_t presetBits)
{
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  Open(std::move(file), compression, presetBits);
}

qixJpeg2000FileImage::qixJpeg2000FileImage(std::unique_ptr<qixFile> file, const qixJpeg2000FileImage& prototype)
{
  prototype.CheckOperation("GetPixelFormat", true);
  m_pixelWidth = prototype.m_pixelWidth;
  m_pixelHeight = prototype.m_pixelHeight;
  m_compression = prototype.m_compression;
  m_format = prototype.m_format;
  m_palette = prototype.m_palette;
  SetFile(std::move(file));
  SetDataSize(GetFile()->GetSize());
  m_initialised = true;
}

const qixString& qixJpeg2000FileImage::GetClassName() const
{
  return kFileClassName;
}

qixString qixJpeg2000FileImage::GetFormatName() const
{
  return "JPEG 2000 Image";
}

qixBuffer qixJpeg2000FileImage::ReadStream(const qixString& name)
{
  qixScopedLock lock(g_readLock);
  return GetFile()->OpenRead().ReadBuffer(name);
}

void qixJpeg2000FileImage::Open(std::unique_ptr<qixFile> file, std::int32_t compression, std::int32_t presetBits)
{
  Close();
  m_compression = compression;
  m_format = qixPixelFormat{};
  SetFile(std::move(file));
  qixUicBuffer input(ReadStream("JP2K Buffer"));
  SetDataSize(input.GetSize());
  ReadHeader(input, presetBits);
  m_initialised = true;
}

void qixJpeg2000FileImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  qixUicBuffer input(ReadStream("JPEG2000 buffer from file"));
  Decode(input, destination, options);
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength());
}

void qixJpeg2000FileImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                             const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", true);
  if (DrawPrototypeFromCache(*this, *this, destination, sourceRect, destinationRect, options))
    return;
  qixImage::ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

std::unique_ptr<qixFileImage> CreateJpeg2000FileImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixJpeg2000FileImage>(std::move(file), 0, qixSize{}, 0);
}

// The JPEG 2000 tiles of TIFF-family files (image/qixJpeg2000Tile.h) decode
// through this codec.
std::shared_ptr<qixImage> qixJpeg2000Tile::CreateImage() const
{
  auto& prototype = dynamic_cast<qixJpeg2000FileImage&>(*GetPrototype());
  return std::make_shared<qixJpeg2000FileImage>(MakeTileRegion(prototype, GetRange()), prototype);
}
