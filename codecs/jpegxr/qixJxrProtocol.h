#pragma once
// The messages between the library and its JPEG XR decoder process
// (codecs/jpegxr/decoder). jxrlib is not robust against damaged streams: it
// crashes, asserts or allocates without bound on some of them, so it runs in
// a process of its own, and a stream that kills it costs one picture, never
// the program.
//
// Over a UNIX stream socket, in the machine's byte order (both ends are
// built together), the library sends a Request followed by streamBytes bytes
// of the JPEG XR stream; the process answers with a Reply followed by
// pixelBytes bytes of decoded rows (stride bytes each) for a decode. The
// process serves requests until its socket closes.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace qixJxrProtocol {

inline constexpr std::uint32_t kRequestMagic = 0x524A5851;  // "QXJR"
inline constexpr std::uint32_t kReplyMagic = 0x724A5851;    // "QXJr"

// Largest stream the process accepts (the library refuses larger ones
// before sending).
inline constexpr std::uint64_t kMaxStreamBytes = 1ULL << 30;

// Largest working memory the process lets jxrlib take for one picture
// (DecodeWorkingBytes). A stream of a few kilobytes can announce a picture
// millions of pixels wide, and jxrlib allocates its row buffers for the
// whole width whatever rectangle is asked for.
inline constexpr std::uint64_t kMaxDecodeBytes = 1ULL << 30;

// The exit code of a decoder process that could not hold a request's
// stream within its memory.
inline constexpr int kExitOutOfMemory = 3;

enum Operation : std::uint32_t {
  // The stream's size and pixel format.
  OperationInfo = 1,
  // The rectangle decoded in the stream's own pixel format.
  OperationDecode = 2,
};

// The step that failed, when status is not 0.
enum Step : std::int32_t {
  StepNone = 0,
  StepRequest = 1,  // the request itself was refused (size, operation)
  StepCreateDecoder = 2,
  StepGetSize = 3,
  StepGetPixelFormat = 4,
  StepRectangle = 5,  // the rectangle does not lie inside the stream
  StepCreateConverter = 6,
  StepInitConverter = 7,
  StepCopy = 8,
  StepReleaseConverter = 9,
  StepReleaseDecoder = 10,
  // The picture's announced size is beyond the image size limits or needs
  // more than kMaxDecodeBytes to decode; refused before anything of it is
  // decoded (the reply still carries its size and format).
  StepTooLarge = 11,
};

// Colour classes of the stream's pixel format.
enum ColourClass : std::int32_t {
  ColourOther = 0,
  ColourGrey = 1,  // one luminance channel
  ColourRgb = 2,   // red, green and blue (in some order), maybe more
};

// Pixel-format flags.
enum PixelFlags : std::uint32_t {
  FlagBgr = 1,
  FlagAlpha = 2,
  FlagPremultiplied = 4,
  FlagOther = 8,  // any further flag of jxrlib's
};

struct Request {
  std::uint32_t magic = kRequestMagic;
  std::uint32_t operation = 0;
  // The rectangle of a decode, in stream pixels.
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::uint64_t streamBytes = 0;
};

struct Reply {
  std::uint32_t magic = kReplyMagic;
  // jxrlib's status (0 success, negative failure) and the failed step.
  std::int32_t status = 0;
  std::int32_t step = StepNone;
  // The stream's size and pixel format (both operations).
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t guid[16] = {};
  // 8 or 16, or 0 for any other sample depth or an unknown format.
  std::int32_t bits = 0;
  std::int32_t colourClass = ColourOther;
  std::int32_t channels = 0;
  std::uint32_t flags = 0;
  // Bits of one decoded pixel, alpha and padding included.
  std::int32_t unitBits = 0;
  // How far past the stream's end the decoder asked for bytes.
  std::int64_t bytesAskedPastEnd = 0;
  // Decoded rows that follow the reply.
  std::uint32_t stride = 0;
  std::uint32_t rows = 0;
  std::uint64_t pixelBytes = 0;
};

// What jxrlib allocates to decode a picture of this size, rounded up:
// per 16-pixel macroblock column two macroblock rows of 32-bit
// coefficients for each channel (alpha included) plus the bookkeeping of
// one more; per row a few words of the row index.
constexpr std::uint64_t DecodeWorkingBytes(std::int64_t width, std::int64_t height, std::int32_t channels)
{
  const auto columns = (static_cast<std::uint64_t>(width < 0 ? 0 : width) + 15) / 16 * 16;
  const auto rows = (static_cast<std::uint64_t>(height < 0 ? 0 : height) + 15) / 16 * 16;
  const auto planes = static_cast<std::uint64_t>(channels < 1 ? 1 : channels) + 1;
  return columns * 2 * 16 * 4 * planes + rows * 8;
}

static_assert(sizeof(Request) == 32);
static_assert(sizeof(Reply) == 80);

// Sends all count bytes over the socket; false when the peer is gone (no
// SIGPIPE) or on an error.
inline bool SendAll(int fd, const void* source, std::size_t count)
{
  const auto* in = static_cast<const std::uint8_t*>(source);
  while (count > 0) {
    const ssize_t put = send(fd, in, count, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    in += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

// Receives exactly count bytes; false at the end of the stream, on an
// error, or when nothing arrives for timeoutMs (negative: no limit; then
// timedOut is set).
inline bool ReceiveAll(int fd, void* destination, std::size_t count, int timeoutMs, bool* timedOut = nullptr)
{
  auto* out = static_cast<std::uint8_t*>(destination);
  while (count > 0) {
    if (timeoutMs >= 0) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, timeoutMs);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0 && timedOut != nullptr)
        *timedOut = true;
      if (ready <= 0)
        return false;
    }
    const ssize_t got = recv(fd, out, count, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace qixJxrProtocol
