#pragma once
// A file on a web server, readable through the library's file and accessor
// interfaces with one HTTP byte-range request per read, so that slide
// readers can open a slide given by URL as if it were local.
//
// Failures (written to the log when raised):
//   qixInternetException 14338 "The server that you are connected to
//     doesn't support this operation": message "Accept-Ranges" when the
//     server does not announce byte ranges, "Content-Length" when it gives
//     no size, "Range" when a read gets anything but the bytes asked for
//     (such as the whole file);
//   qixInternetException 14337 / 14341: see files/qixInternetConnection.h;
//   qixInternetException 8 "HTTP Files are read-only": Open for writing;
//   qixException 13 "qixHttpFileAccessor::Write" / "qixHttpFileAccessor::SetEof".
//
// Threads: a file may be opened from several threads; each accessor has its
// own connection and position and is used by one thread at a time.
#include "files/qixFile.h"
#include "files/qixUrl.h"

#include <memory>

class qixInternetConnectionWin32;
class qixInternetRequest;

class qixHttpFile : public virtual qixFile {
 public:
  // With size 0 the size is asked of the server at once (a HEAD request,
  // which must announce "Accept-Ranges: bytes" and a Content-Length); a
  // known size (from a slide link file, say) sends no request before the
  // first read.
  qixHttpFile(const qixUrl& url, const qixString& displayName, std::int64_t size);

  // A new qixHttpFileAccessor at position 0. Throws 8 for FileWrite.
  std::unique_ptr<qixFileAccessorBase> Open(int flags) override;
  // The display name, or the URL with its credentials removed when there
  // is none.
  qixFilename GetFilename() const override;
  std::int64_t GetSize() override { return m_size; }
  const qixUrl& GetUrl() const { return m_url; }

 private:
  qixString m_displayName;
  qixUrl m_url;
  std::int64_t m_size = 0;
};

class qixHttpFileAccessor final : public qixFileAccessorBase {
 public:
  qixHttpFileAccessor(const qixUrl& url, std::int64_t size);
  ~qixHttpFileAccessor() override;

  bool IsOpen() const override { return true; }
  // Reads from the position with a "range" request: at most count bytes,
  // fewer at the end of the file, none at or after it. Advances by the bytes
  // stored and returns them. The label is not used.
  std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label) override;
  // Throws code 13.
  std::uint32_t Write(const void* buffer, std::uint32_t count, const qixString& label) override;
  // origin 0 sets the position, 1 adds to it, 2 sets it to the size plus
  // the offset; other origins change nothing.
  void Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override { return m_position; }
  std::int64_t GetSize() override { return m_size; }
  // Throws code 13.
  void SetEof() override;
  void Close() override {}

 private:
  std::unique_ptr<qixInternetConnectionWin32> m_connection;
  std::unique_ptr<qixInternetRequest> m_request;  // the same for every read
  std::int64_t m_size;
  std::int64_t m_position = 0;
};
