#include "files/qixHttpFile.h"

#include "files/qixInternetConnectionWin32.h"
#include "foundation/qixException.h"

#include <algorithm>
#include <cstdint>

namespace {

// Remote files neither accept invalid certificates nor offer client
// certificates; their time-out is the stall time-out.
const qixInternetConnectionSettings kRemoteFileSettings(false, qixString(), 0);

// A request for the file itself: no path of its own, and the URL's query as
// parameters. The URL's query was decoded once when it was split, so its
// values are taken as they are (decoding them again would turn "+" and
// "%xx" in them into other text).
qixInternetRequest FileRequest(const qixUrl& url, std::int32_t method)
{
  qixInternetRequest request(method);
  for (const auto& [name, value] : url.GetQueryParameters())
    request.SetParameter(name, value);
  return request;
}

}  // namespace

qixHttpFile::qixHttpFile(const qixUrl& url, const qixString& displayName, std::int64_t size)
    : m_displayName(displayName), m_url(url), m_size(size)
{
  if (m_size != 0)
    return;
  qixInternetConnectionWin32 connection(m_url, kRemoteFileSettings);
  qixBuffer body;
  qixInternetResponse response(&body);
  connection.Send(FileRequest(m_url, qixInternetRequest::MethodHead), response);
  if (response.GetHeader("Accept-Ranges").find("bytes") == qixString::npos)
    throw qixInternetException(14338, "Accept-Ranges");
  m_size = qixVariant(response.GetHeader("Content-Length")).GetInt64();
  if (m_size <= 0) {
    m_size = 0;
    throw qixInternetException(14338, "Content-Length");
  }
}

std::unique_ptr<qixFileAccessorBase> qixHttpFile::Open(int flags)
{
  if (flags & FileWrite)
    throw qixInternetException(8, "HTTP Files are read-only");
  return std::make_unique<qixHttpFileAccessor>(m_url, m_size);
}

qixFilename qixHttpFile::GetFilename() const
{
  return qixFilename(m_displayName.empty() ? m_url.GetRedactedUrl() : m_displayName, false);
}

qixHttpFileAccessor::qixHttpFileAccessor(const qixUrl& url, std::int64_t size)
    : m_connection(std::make_unique<qixInternetConnectionWin32>(url, kRemoteFileSettings)),
      m_request(std::make_unique<qixInternetRequest>(FileRequest(url, qixInternetRequest::MethodGet))),
      m_size(size)
{
}

qixHttpFileAccessor::~qixHttpFileAccessor() = default;

std::uint32_t qixHttpFileAccessor::Read(void* buffer, std::uint32_t count, const qixString&)
{
  if (count == 0 || m_position < 0 || (m_size > 0 && m_position >= m_size))
    return 0;
  if (m_size > 0)
    count = static_cast<std::uint32_t>(std::min<std::int64_t>(count, m_size - m_position));
  const std::uint32_t stored =
      m_connection->ReadRange(*m_request, static_cast<std::uint64_t>(m_position), buffer, count);
  m_position += stored;
  return stored;
}

std::uint32_t qixHttpFileAccessor::Write(const void*, std::uint32_t, const qixString&)
{
  throw qixException(13, "qixHttpFileAccessor::Write");
}

void qixHttpFileAccessor::Seek(std::int64_t offset, int origin)
{
  // No bound is checked here; a position outside the file reads nothing. A
  // sum beyond the 64-bit range stops at its limit.
  auto sum = [](std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
      return b > 0 ? INT64_MAX : INT64_MIN;
    return result;
  };
  if (origin == SeekBegin)
    m_position = offset;
  else if (origin == SeekCurrent)
    m_position = sum(m_position, offset);
  else if (origin == SeekEnd)
    m_position = sum(m_size, offset);
}

void qixHttpFileAccessor::SetEof()
{
  throw qixException(13, "qixHttpFileAccessor::SetEof");
}
