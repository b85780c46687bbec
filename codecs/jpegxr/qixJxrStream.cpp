/*
 * Loads the bytes of a file from a given offset to its end into one vector; the constructor fixes
 * offset and size, and each ReadAll seeks back to the offset, so it can be repeated.
 */
#include "codecs/jpegxr/qixJxrStream.h"

#include "codecs/jpegxr/qixJxrProtocol.h"
#include "foundation/qixException.h"

#include <algorithm>

qixJxrStream::qixJxrStream(qixFile& file, std::int64_t offset)
    : m_accessor(file.OpenRead(FileRandomAccess)), m_offset(offset)
{
  m_size = std::max<std::int64_t>(0, m_accessor.GetSize() - offset);
}

std::vector<std::uint8_t> qixJxrStream::ReadAll()
{
  // Checked before the allocation below; a stream of exactly 1073741824 bytes still passes.
  if (static_cast<std::uint64_t>(m_size) > qixJxrProtocol::kMaxStreamBytes)
    throw qixImageException(1037, FormatString("a JPEG XR stream of %lld bytes exceeds the limit of %llu bytes",
                                               static_cast<long long>(m_size),
                                               static_cast<unsigned long long>(qixJxrProtocol::kMaxStreamBytes)));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_size));
  std::size_t done = 0;
  m_accessor.Seek(m_offset);
  while (done < bytes.size()) {
    // Short reads are accepted and the loop resumes at done; a read of 0 bytes is the error case.
    const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    const std::uint32_t got = m_accessor.Read(bytes.data() + done, want, "JPEG XR stream");
    if (got == 0)
      throw qixImageException(1045, FormatString("the JPEG XR stream ends after %zu of %zu bytes", done, bytes.size()));
    done += got;
  }
  return bytes;
}
