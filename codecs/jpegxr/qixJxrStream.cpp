#include "codecs/jpegxr/qixJxrStream.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

// jxrlib's headers define min and max as macros: they come last, and the
// macros go.
#include <JXRGlue.h>
#undef min
#undef max

struct qixJxrStream::State {
  WMPStream stream{};
  qixFileAccessor accessor;
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::int64_t position = 0;
  // Read-ahead: bytes [cacheStart, cacheStart + cache.size()) of the stream.
  std::vector<std::uint8_t> cache;
  std::int64_t cacheStart = 0;
  // The furthest byte the decoder asked for, past the end or not.
  std::int64_t furthest = 0;
  qixString lastError;
};

namespace {

constexpr std::size_t kReadAhead = 64 * 1024;

qixJxrStream::State& StateOf(WMPStream* stream);

ERR CloseStream(WMPStream**)
{
  // The stream belongs to qixJxrStream, which outlives every decoder.
  return WMP_errSuccess;
}

Bool AtEnd(WMPStream* stream)
{
  const auto& state = StateOf(stream);
  return state.position >= state.size;
}

// Fills the read-ahead buffer at the current position. Never throws.
bool Refill(qixJxrStream::State& state)
{
  try {
    const std::int64_t want = std::min<std::int64_t>(kReadAhead, state.size - state.position);
    state.cache.resize(static_cast<std::size_t>(want));
    state.accessor.Seek(state.offset + state.position);
    const std::uint32_t got = state.accessor.Read(state.cache.data(), static_cast<std::uint32_t>(want), "JPEG XR stream");
    state.cache.resize(got);
    state.cacheStart = state.position;
    return got > 0;
  } catch (const qixException& e) {
    state.lastError = e.GetMessage();
  } catch (const std::exception& e) {
    state.lastError = e.what();
  }
  state.cache.clear();
  return false;
}

ERR ReadStream(WMPStream* stream, void* destination, size_t count)
{
  auto& state = StateOf(stream);
  auto* out = static_cast<std::uint8_t*>(destination);
  // The decoder reads its bit buffers in whole packets and so asks for
  // bytes past the end of a stream: those read as zeros, as from jxrlib's
  // own memory stream.
  state.furthest = std::max(state.furthest, state.position + static_cast<std::int64_t>(count));
  const std::int64_t left = std::max<std::int64_t>(0, state.size - state.position);
  const std::size_t beyond = count > static_cast<std::uint64_t>(left) ? count - static_cast<std::size_t>(left) : 0;
  std::memset(out + (count - beyond), 0, beyond);
  count -= beyond;
  while (count > 0) {
    const std::int64_t inCache = state.cacheStart + static_cast<std::int64_t>(state.cache.size()) - state.position;
    if (state.position < state.cacheStart || inCache <= 0) {
      if (!Refill(state))
        return WMP_errFileIO;
      continue;
    }
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(inCache));
    std::memcpy(out, state.cache.data() + (state.position - state.cacheStart), n);
    out += n;
    count -= n;
    state.position += static_cast<std::int64_t>(n);
  }
  state.position += static_cast<std::int64_t>(beyond);
  return WMP_errSuccess;
}

ERR WriteStream(WMPStream*, const void*, size_t)
{
  return WMP_errFileIO;
}

ERR SetPosition(WMPStream* stream, size_t position)
{
  auto& state = StateOf(stream);
  if (position > static_cast<std::uint64_t>(state.size)) {
    state.lastError = FormatString("seek to %zu passes the end of the stream (%lld bytes)", position,
                                   static_cast<long long>(state.size));
    return WMP_errFileIO;
  }
  state.position = static_cast<std::int64_t>(position);
  return WMP_errSuccess;
}

ERR GetPosition(WMPStream* stream, size_t* position)
{
  *position = static_cast<size_t>(StateOf(stream).position);
  return WMP_errSuccess;
}

qixJxrStream::State& StateOf(WMPStream* stream)
{
  return *static_cast<qixJxrStream::State*>(stream->state.pvObj);
}

}  // namespace

qixJxrStream::qixJxrStream(qixFile& file, std::int64_t offset) : m_state(std::make_unique<State>())
{
  State& state = *m_state;
  state.accessor = file.OpenRead(FileRandomAccess);
  state.offset = offset;
  state.size = std::max<std::int64_t>(0, state.accessor.GetSize() - offset);
  state.stream.state.pvObj = &state;
  state.stream.fMem = FALSE;
  state.stream.Close = CloseStream;
  state.stream.EOS = AtEnd;
  state.stream.Read = ReadStream;
  state.stream.Write = WriteStream;
  state.stream.SetPos = SetPosition;
  state.stream.GetPos = GetPosition;
}

qixJxrStream::~qixJxrStream() = default;

WMPStream* qixJxrStream::Get()
{
  return &m_state->stream;
}

std::int64_t qixJxrStream::GetSize() const
{
  return m_state->size;
}

std::int64_t qixJxrStream::GetBytesAskedPastEnd() const
{
  return std::max<std::int64_t>(0, m_state->furthest - m_state->size);
}

const qixString& qixJxrStream::GetLastError() const
{
  return m_state->lastError;
}
