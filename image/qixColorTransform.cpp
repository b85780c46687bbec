// The colour engine of a profile: its Little CMS context with our formatter
// plugin, the input and output profiles, and the cache of transforms keyed
// by the pair of pixel formats.
//
// Pixel types given to Little CMS: grey of 8 or 16 bits and RGB (red/blue
// swapped for colour model 2) of 8 or 16 bits use the library's own types.
// RGB of any other depth from 1 to 16 bits travels as a two-byte type with
// the depth in the type word's top byte, which Little CMS leaves alone; the
// plugin below recognises such types and reads and writes their samples,
// each in ceil(bits / 8) bytes, scaled to and from 16 bits.
#include "image/qixColorProfile.h"

#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "image/qixColorProfileEngine.h"
#include "image/qixRawBufferImage.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kDepthShift = 24;

cmsUInt32Number DepthOfType(cmsUInt32Number type)
{
  return type >> kDepthShift;
}

// v / max x 65535 and back, in single precision, halves away from zero.
cmsUInt16Number ToSixteen(unsigned v, float max)
{
  return static_cast<cmsUInt16Number>(std::lround(static_cast<float>(v) / max * 65535.0f));
}

unsigned FromSixteen(cmsUInt16Number w, float max)
{
  return static_cast<unsigned>(std::lround(static_cast<float>(w) / 65535.0f * max));
}

cmsUInt8Number* UnrollDeep(_cmstransform_struct* transform, cmsUInt16Number values[], cmsUInt8Number* buffer,
                           cmsUInt32Number)
{
  const cmsUInt32Number type = cmsGetTransformInputFormat(transform);
  const cmsUInt32Number bits = DepthOfType(type);
  const float max = static_cast<float>((1u << bits) - 1u);
  const bool swap = T_DOSWAP(type) != 0;
  for (int i = 0; i < 3; ++i) {
    unsigned v = 0;
    if (bits <= 8) {
      v = buffer[i];
    } else {
      std::uint16_t word = 0;
      std::memcpy(&word, buffer + 2 * i, 2);
      v = word;
    }
    values[swap ? 2 - i : i] = ToSixteen(std::min<unsigned>(v, static_cast<unsigned>(max)), max);
  }
  return buffer + (bits <= 8 ? 3 : 6);
}

cmsUInt8Number* PackDeep(_cmstransform_struct* transform, cmsUInt16Number values[], cmsUInt8Number* buffer,
                         cmsUInt32Number)
{
  const cmsUInt32Number type = cmsGetTransformOutputFormat(transform);
  const cmsUInt32Number bits = DepthOfType(type);
  const float max = static_cast<float>((1u << bits) - 1u);
  const bool swap = T_DOSWAP(type) != 0;
  for (int i = 0; i < 3; ++i) {
    const unsigned v = FromSixteen(values[swap ? 2 - i : i], max);
    if (bits <= 8) {
      buffer[i] = static_cast<cmsUInt8Number>(v);
    } else {
      const auto word = static_cast<std::uint16_t>(v);
      std::memcpy(buffer + 2 * i, &word, 2);
    }
  }
  return buffer + (bits <= 8 ? 3 : 6);
}

cmsFormatter DeepFormatterFactory(cmsUInt32Number type, cmsFormatterDirection direction, cmsUInt32Number flags)
{
  cmsFormatter none{};
  none.Fmt16 = nullptr;
  const cmsUInt32Number bits = DepthOfType(type);
  if ((flags & CMS_PACK_FLAGS_FLOAT) != 0 || T_COLORSPACE(type) != PT_RGB || bits == 0 || bits == 8 || bits == 16 ||
      bits > 16)
    return none;
  cmsFormatter formatter{};
  formatter.Fmt16 = direction == cmsFormatterInput ? UnrollDeep : PackDeep;
  return formatter;
}

cmsPluginFormatters kDeepFormatters = {{cmsPluginMagicNumber, 2040, cmsPluginFormattersSig, nullptr},
                                       DeepFormatterFactory};

// The Little CMS pixel type of a format, or 0 for a format that has none.
cmsUInt32Number PixelType(const qixPixelFormat& f)
{
  const bool wholeBytes = f.packing == qixPixelFormat::PackingBytes || f.bits % 8 == 0;
  if (f.channels == 1 && (f.bits == 8 || f.bits == 16) && wholeBytes)
    return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(f.bits / 8);
  // Samples of bit-packed rows do not start on bytes: no formatter reads them.
  if (f.channels != 3 || f.bits < 1 || f.bits > 16 || !wholeBytes)
    return 0;
  cmsUInt32Number type = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | DOSWAP_SH(f.colourModel == 2 ? 1 : 0);
  if (f.bits == 8 || f.bits == 16)
    return type | BYTES_SH(f.bits / 8);
  return type | BYTES_SH(2) | (static_cast<cmsUInt32Number>(f.bits) << kDepthShift);
}

qixString FormatKey(const qixPixelFormat& in, const qixPixelFormat& out)
{
  return FormatString("%d|%d|%d|%d|%d#%d|%d|%d|%d|%d", in.bits, in.channels, in.packing, in.rowAlignment,
                      in.colourModel, out.bits, out.channels, out.packing, out.rowAlignment, out.colourModel);
}

}  // namespace

qixColorProfile::Engine::~Engine()
{
  for (auto& [key, transform] : transforms)
    cmsDeleteTransform(transform);
  if (input != nullptr)
    cmsCloseProfile(input);
  if (output != nullptr)
    cmsCloseProfile(output);
  if (context != nullptr)
    cmsDeleteContext(context);
}

qixString qixColorProfile::Engine::TakeError()
{
  std::lock_guard<std::mutex> guard(errorMutex);
  qixString text = lastError.empty() ? qixString() : " - " + lastError;
  lastError.clear();
  return text;
}

void qixColorProfile::Engine::OnError(cmsContext context, cmsUInt32Number, const char* text)
{
  auto* engine = static_cast<Engine*>(cmsGetContextUserData(context));
  if (engine == nullptr || text == nullptr)
    return;
  std::lock_guard<std::mutex> guard(engine->errorMutex);
  engine->lastError = text;
}

cmsHPROFILE qixColorProfile::Engine::OpenFromBuffer(const qixBuffer& bytes) const
{
  if (bytes.GetSize() == 0)
    return nullptr;
  return cmsOpenProfileFromMemTHR(context, bytes.GetData(), bytes.GetSize());
}

cmsHPROFILE qixColorProfile::Engine::OpenOutput() const
{
  qixLocalFile file(GetResourceFolder("icc").Join("output.icc"));
  qixFileAccessor accessor = file.OpenRead(FileNoThrow);
  if (accessor.IsOpen()) {
    const qixBuffer bytes = ReadColorProfileFile(accessor, "Output colour profile", file.GetFilename());
    if (cmsHPROFILE opened = OpenFromBuffer(bytes))
      return opened;
  }
  return cmsCreate_sRGBProfileTHR(context);
}

void qixColorProfile::Engine::MakeReadyLocked(const qixBuffer& bytes)
{
  if (ready)
    return;
  if (context == nullptr) {
    context = cmsCreateContext(&kDeepFormatters, this);
    if (context != nullptr)
      cmsSetLogErrorHandlerTHR(context, &Engine::OnError);
  }
  if (context != nullptr && input == nullptr)
    input = OpenFromBuffer(bytes);
  if (context != nullptr && output == nullptr)
    output = OpenOutput();
  if (context == nullptr || input == nullptr || output == nullptr)
    throw qixImageException(1043, "Failed to load colour profiles" + TakeError());
  ready = true;
}

qixColorProfile::~qixColorProfile() = default;

qixColorTransform GetColorTransform(const qixColorProfile& profile, const qixPixelFormat& input,
                                    const qixPixelFormat& output)
{
  qixColorProfile::Engine& engine = *profile.m_engine;
  const qixString key = FormatKey(input, output);
  qixScopedLock lock(engine.lock);
  auto it = engine.transforms.find(key);
  if (it != engine.transforms.end())
    return it->second;
  engine.MakeReadyLocked(profile.m_bytes);
  const cmsUInt32Number inType = PixelType(input);
  const cmsUInt32Number outType = PixelType(output);
  cmsHTRANSFORM transform = nullptr;
  if (inType != 0 && outType != 0) {
    cmsHPROFILE profiles[2] = {engine.input, engine.output};
    // Little CMS resamples optimised 16-bit transforms into a grid, which
    // misses colours near and beyond the output gamut by up to a few percent;
    // deep samples are therefore evaluated through the whole pipeline (about
    // a tenth of the speed). 8-bit transforms keep their exact fast paths.
    const cmsUInt32Number flags = input.bits > 8 || output.bits > 8 ? cmsFLAGS_NOOPTIMIZE : 0;
    transform =
        cmsCreateMultiprofileTransformTHR(engine.context, profiles, 2, inType, outType, INTENT_PERCEPTUAL, flags);
  }
  if (transform == nullptr)
    throw qixImageException(1044, "Failed to create colour transform" + engine.TakeError());
  engine.transforms.emplace(key, transform);
  return transform;
}

void RunColorTransform(qixColorTransform transform, const void* in, void* out, std::uint32_t count)
{
  cmsDoTransform(transform, in, out, count);
}

qixColor TransformColor(const qixColorProfile& profile, const qixColor& colour)
{
  const qixPixelFormat format{16, 3, qixPixelFormat::PackingBits, 1, qixPixelFormat::ModelRGB};
  std::uint16_t pixel[3] = {0, 0, 0};
  colour.GetRGB16(pixel[0], pixel[1], pixel[2], 16);
  RunColorTransform(GetColorTransform(profile, format, format), pixel, pixel, 1);
  return qixColor(pixel[0], pixel[1], pixel[2], 16);
}

void qixColorProfile::ApplyToRegion(qixRawBufferImage& image, const qixRect& rectIn) const
{
  const qixPixelFormat format = image.GetPixelFormat();
  const qixSize size = image.GetRawPixelDimensions();
  const qixRect rect{std::max(rectIn.left, 0), std::max(rectIn.top, 0), std::min(rectIn.right, size.width),
                     std::min(rectIn.bottom, size.height)};
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return;
  const qixColorTransform transform = GetColorTransform(*this, format, format);
  const auto count = static_cast<std::uint32_t>(rect.right - rect.left);
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    std::uint8_t* row = image.GetPixelAddress({rect.left, y}, true);
    RunColorTransform(transform, row, row, count);
  }
}
