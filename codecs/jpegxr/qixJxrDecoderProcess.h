#pragma once
// qixJxrDecoderProcess: runs requests of the JPEG XR protocol
// (qixJxrProtocol.h) in the decoder process "qixjxrdecode", so that a stream
// which crashes or exhausts jxrlib costs one picture and never the program.
//
// Processes are started on demand, one per request running at a time, and
// kept idle for the next request; a process that dies, answers nonsense or
// stays silent past its request's time limit (ReplyTimeoutMs) is killed
// and forgotten, and the next request starts a new one. Each process runs
// under an address-space limit (kAddressSpaceBytes) and writes no core
// file. A stream whose process died, stalled or answered nonsense is
// remembered (the last kRememberedFailures of them): a later request of the
// same bytes fails at once with the same reason, without a process, so
// that every draw of a damaged tile does not wait or crash again.
//
// The program is looked for beside the running executable, then in the
// library's installed libexec folder, then where the build put it.
//
// Threads: Run may be called from any number of threads at once.
#include "codecs/jpegxr/qixJxrProtocol.h"
#include "foundation/qixString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qixJxrDecoderProcess {

// A request's time limit: kStallSeconds, and more for large work, at a
// pace far below jxrlib's (about 50 million pixels a second on one busy
// core): one second per kPixelsPerSecond of the picture's rows down to the
// rectangle's bottom edge (jxrlib decodes whole rows from the top) and per
// kBytesPerSecond of the stream. A tile gets a few seconds; a stream that
// makes jxrlib loop is given up after them. pictureWidth: the stream's
// width when known, else 0 (the rectangle's right edge stands in).
inline constexpr int kStallSeconds = 5;
inline constexpr std::int64_t kPixelsPerSecond = 4 << 20;
inline constexpr std::int64_t kBytesPerSecond = 1 << 20;
inline constexpr std::size_t kRememberedFailures = 256;
std::int64_t ReplyTimeoutMs(const qixJxrProtocol::Request& request, std::uint64_t streamBytes,
                            std::int64_t pictureWidth);

// The address space a decoder process may take, set in the child before
// the program starts: ample for a real tile or picture (a 4096 x 4096 tile
// of 16-bit colour is 128 MiB decoded), while a stream that announces far
// more, or makes jxrlib allocate without end, fails its request with
// "Out of memory" (or ends its process) instead of taking the machine's
// memory.
inline constexpr std::uint64_t kAddressSpaceBytes = 512ULL << 20;

struct Result {
  qixJxrProtocol::Reply reply;
  std::vector<std::uint8_t> pixels;
};

// Sends the request with the stream and waits for the reply. False when no
// reply came: the reason (the program not found or not started, the process
// ended by a signal or exit code, a time-out, a malformed reply) is in
// failure. A reply with a failed status is still true.
bool Run(const qixJxrProtocol::Request& request, const std::vector<std::uint8_t>& stream, Result& result,
         qixString& failure, std::int64_t pictureWidth = 0);

// The path of the decoder program that Run starts; empty when none exists.
qixString FindProgram();

// The number of processes started, and of requests sent to them, so far
// (for tests).
std::int64_t GetStartCount();
std::int64_t GetRequestCount();

}  // namespace qixJxrDecoderProcess
