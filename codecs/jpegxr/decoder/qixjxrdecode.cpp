// qixjxrdecode: the library's JPEG XR decoder process. It reads requests
// (codecs/jpegxr/qixJxrProtocol.h) from standard input, decodes each stream
// with jxrlib from memory and writes the replies to standard output, until
// its input closes. Started and ended by the library only; a stream that
// crashes jxrlib ends this process and the library starts another.
#include "codecs/jpegxr/qixJxrProtocol.h"
#include "foundation/qixLimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// jxrlib's headers define min and max as macros: they come last, and the
// macros go.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

using namespace qixJxrProtocol;

// ---- The stream in memory -------------------------------------------------

struct MemoryStream {
  WMPStream stream{};
  const std::uint8_t* data = nullptr;
  std::int64_t size = 0;
  std::int64_t position = 0;
  // The furthest byte the decoder asked for, past the end or not.
  std::int64_t furthest = 0;
};

MemoryStream& StateOf(WMPStream* stream)
{
  return *static_cast<MemoryStream*>(stream->state.pvObj);
}

ERR CloseStream(WMPStream**)
{
  return WMP_errSuccess;  // owned by the request
}

Bool AtEnd(WMPStream* stream)
{
  const MemoryStream& state = StateOf(stream);
  return state.position >= state.size;
}

// The decoder reads its bit buffers in whole packets and so asks for bytes
// past the end of a stream: those read as zeros.
ERR ReadStream(WMPStream* stream, void* destination, size_t count)
{
  MemoryStream& state = StateOf(stream);
  auto* out = static_cast<std::uint8_t*>(destination);
  state.furthest = std::max(state.furthest, state.position + static_cast<std::int64_t>(count));
  const std::int64_t left = std::max<std::int64_t>(0, state.size - state.position);
  const std::size_t inside = std::min<std::size_t>(count, static_cast<std::size_t>(left));
  if (inside > 0)
    std::memcpy(out, state.data + state.position, inside);
  std::memset(out + inside, 0, count - inside);
  state.position += static_cast<std::int64_t>(count);
  return WMP_errSuccess;
}

ERR WriteStream(WMPStream*, const void*, size_t)
{
  return WMP_errFileIO;
}

ERR SetPosition(WMPStream* stream, size_t position)
{
  MemoryStream& state = StateOf(stream);
  if (position > static_cast<std::uint64_t>(state.size))
    return WMP_errFileIO;
  state.position = static_cast<std::int64_t>(position);
  return WMP_errSuccess;
}

ERR GetPosition(WMPStream* stream, size_t* position)
{
  *position = static_cast<size_t>(StateOf(stream).position);
  return WMP_errSuccess;
}

void InitStream(MemoryStream& state, const std::vector<std::uint8_t>& bytes)
{
  state.data = bytes.data();
  state.size = static_cast<std::int64_t>(bytes.size());
  state.stream.state.pvObj = &state;
  state.stream.fMem = FALSE;
  state.stream.Close = CloseStream;
  state.stream.EOS = AtEnd;
  state.stream.Read = ReadStream;
  state.stream.Write = WriteStream;
  state.stream.SetPos = SetPosition;
  state.stream.GetPos = GetPosition;
}

// ---- Decoding ---------------------------------------------------------------

// jxrlib's decoder and format converter, released on every path that does
// not release them itself.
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

void DescribeFormat(const PKPixelFormatGUID& guid, Reply& reply)
{
  static_assert(sizeof guid == sizeof reply.guid);
  std::memcpy(reply.guid, &guid, sizeof guid);
  PKPixelInfo info;
  if (!LookUpPixelInfo(guid, info))
    return;
  reply.bits = info.bdBitDepth == BD_8 ? 8 : info.bdBitDepth == BD_16 ? 16 : 0;
  reply.colourClass = info.cfColorFormat == Y_ONLY ? ColourGrey : info.cfColorFormat == CF_RGB ? ColourRgb : ColourOther;
  reply.channels = static_cast<std::int32_t>(info.cChannel);
  const auto known = static_cast<U32>(PK_pixfmtBGR | PK_pixfmtHasAlpha | PK_pixfmtPreMul);
  reply.flags = ((info.grBit & PK_pixfmtBGR) != 0 ? FlagBgr : 0u) | ((info.grBit & PK_pixfmtHasAlpha) != 0 ? FlagAlpha : 0u) |
                ((info.grBit & PK_pixfmtPreMul) != 0 ? FlagPremultiplied : 0u) |
                ((info.grBit & ~known) != 0 ? FlagOther : 0u);
  reply.unitBits = static_cast<std::int32_t>(info.cbitUnit);
}

// The decoder's output set as the stream's own format, for the rectangle.
void ConfigureDecoder(PKImageDecode& decoder, const PKPixelInfo& info, const Request& request)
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
  decoder.WMP.wmiI.cROILeftX = static_cast<size_t>(request.left);
  decoder.WMP.wmiI.cROITopY = static_cast<size_t>(request.top);
  decoder.WMP.wmiI.cROIWidth = static_cast<size_t>(request.right - request.left);
  decoder.WMP.wmiI.cROIHeight = static_cast<size_t>(request.bottom - request.top);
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

bool Fail(Reply& reply, ERR status, Step step)
{
  reply.status = static_cast<std::int32_t>(status);
  reply.step = step;
  return false;
}

// Fills reply (and pixels for a decode); false with the status and step set
// on failure.
bool Serve(const Request& request, const std::vector<std::uint8_t>& bytes, Reply& reply,
           std::vector<std::uint8_t>& pixels)
{
  MemoryStream stream;
  InitStream(stream, bytes);
  JxrObjects jxr;
  ERR err = PKImageDecode_Create_WMP(&jxr.decoder);
  if (err == WMP_errSuccess)
    err = jxr.decoder->Initialize(jxr.decoder, &stream.stream);
  reply.bytesAskedPastEnd = std::max<std::int64_t>(0, stream.furthest - stream.size);
  if (err != WMP_errSuccess)
    return Fail(reply, err, StepCreateDecoder);
  // Pictures are decoded as stored (ConfigureDecoder), whatever turn or
  // flip the container asks for; jxrlib would report the sides of a
  // quarter turn swapped, and then loop for ever decoding that rectangle.
  jxr.decoder->WMP.wmiI.oOrientation = O_NONE;
  I32 width = 0;
  I32 height = 0;
  if ((err = jxr.decoder->GetSize(jxr.decoder, &width, &height)) != WMP_errSuccess)
    return Fail(reply, err, StepGetSize);
  reply.width = width;
  reply.height = height;
  PKPixelFormatGUID guid{};
  if ((err = jxr.decoder->GetPixelFormat(jxr.decoder, &guid)) != WMP_errSuccess)
    return Fail(reply, err, StepGetPixelFormat);
  DescribeFormat(guid, reply);
  // Reading the header allocates nothing that grows with the picture; the
  // decode does. A picture that would not fit is refused here, whatever
  // the operation, before jxrlib sets up its decoder for it.
  if (!qixLimits::ImageFits(width, height, std::max(1, reply.unitBits / 8)) ||
      DecodeWorkingBytes(width, height, reply.channels) > kMaxDecodeBytes)
    return Fail(reply, WMP_errOutOfMemory, StepTooLarge);

  if (request.operation == OperationDecode) {
    PKPixelInfo info;
    if (request.left < 0 || request.top < 0 || request.right <= request.left || request.bottom <= request.top ||
        request.right > width || request.bottom > height || !LookUpPixelInfo(guid, info) || info.cbitUnit % 8 != 0 ||
        info.cbitUnit == 0)
      return Fail(reply, WMP_errInvalidParameter, StepRectangle);
    ConfigureDecoder(*jxr.decoder, info, request);
    if ((err = PKCodecFactory_CreateFormatConverter(&jxr.converter)) != WMP_errSuccess)
      return Fail(reply, err, StepCreateConverter);
    char extension[] = ".jxr";
    if ((err = jxr.converter->Initialize(jxr.converter, jxr.decoder, extension, guid)) != WMP_errSuccess)
      return Fail(reply, err, StepInitConverter);

    // The decoder writes whole pixels; a spare band of rows keeps any
    // macroblock-row overshoot inside the buffer.
    const std::uint64_t roiWidth = static_cast<std::uint64_t>(request.right - request.left);
    const std::uint64_t roiHeight = static_cast<std::uint64_t>(request.bottom - request.top);
    const std::uint64_t stride = (roiWidth * (info.cbitUnit / 8) + 15) / 16 * 16;
    if (stride > UINT32_MAX)
      return Fail(reply, WMP_errInvalidParameter, StepRectangle);
    try {
      pixels.assign(stride * (roiHeight + 16), 0);
    } catch (const std::bad_alloc&) {
      return Fail(reply, WMP_errOutOfMemory, StepCopy);
    }
    PKRect whole{0, 0, static_cast<I32>(roiWidth), static_cast<I32>(roiHeight)};
    err = jxr.converter->Copy(jxr.converter, &whole, pixels.data(), static_cast<U32>(stride));
    reply.bytesAskedPastEnd = std::max<std::int64_t>(0, stream.furthest - stream.size);
    if (err != WMP_errSuccess) {
      ReleaseAbandonedCodecs(*jxr.decoder);
      return Fail(reply, err, StepCopy);
    }
    pixels.resize(stride * roiHeight);
    reply.stride = static_cast<std::uint32_t>(stride);
    reply.rows = static_cast<std::uint32_t>(roiHeight);
    reply.pixelBytes = pixels.size();

    PKFormatConverter* converter = jxr.converter;
    jxr.converter = nullptr;
    if ((err = converter->Release(&converter)) != WMP_errSuccess)
      return Fail(reply, err, StepReleaseConverter);
  }
  PKImageDecode* decoder = jxr.decoder;
  jxr.decoder = nullptr;
  if ((err = decoder->Release(&decoder)) != WMP_errSuccess)
    return Fail(reply, err, StepReleaseDecoder);
  return true;
}

// ---- The request loop -------------------------------------------------------

void LimitResources()
{
  // A crash inside the decoder leaves no core file behind. The library
  // starts this process under an address-space limit
  // (qixJxrDecoderProcess::kAddressSpaceBytes), so that a stream which
  // makes jxrlib allocate without end fails here.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

}  // namespace

int main()
{
  LimitResources();
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> pixels;
  for (;;) {
    Request request;
    if (!ReceiveAll(STDIN_FILENO, &request, sizeof request, -1))
      return 0;
    Reply reply;
    if (request.magic != kRequestMagic || request.streamBytes > kMaxStreamBytes ||
        (request.operation != OperationInfo && request.operation != OperationDecode)) {
      reply.status = WMP_errInvalidArgument;
      reply.step = StepRequest;
      SendAll(STDOUT_FILENO, &reply, sizeof reply);
      return 2;  // the rest of the input cannot be trusted
    }
    try {
      bytes.resize(request.streamBytes);
    } catch (const std::bad_alloc&) {
      return kExitOutOfMemory;
    }
    if (!ReceiveAll(STDIN_FILENO, bytes.data(), bytes.size(), -1))
      return 0;
    pixels.clear();
    bool served = false;
    try {
      served = Serve(request, bytes, reply, pixels);
    } catch (const std::bad_alloc&) {
      served = Fail(reply, WMP_errOutOfMemory, StepCopy);
    }
    if (!served) {
      pixels.clear();
      pixels.shrink_to_fit();
      reply.pixelBytes = 0;
    }
    if (!SendAll(STDOUT_FILENO, &reply, sizeof reply) ||
        (!pixels.empty() && !SendAll(STDOUT_FILENO, pixels.data(), pixels.size())))
      return 0;
  }
}
