#pragma once
// qixJxrStream: the input stream that the JPEG XR decoder reads, over any
// qixFile (local, cacheable, remote or a region of another file) starting at
// a byte offset. The decoder insists that a stream begins at position 0, and
// jxrlib can only open a whole file by name: this adapter counts positions
// from the offset, so that a JPEG XR tile stored inside a slide file reads as
// if it were a file of its own.
//
// Reads go through one accessor of the file with a small read-ahead buffer.
// Bytes asked for past the end of the stream read as zeros (the decoder
// fetches whole packets; jxrlib's memory stream does the same). A read that
// the file layer refuses fails with jxrlib's file-I/O status, and the file
// layer's text is kept for the caller's exception. Seeks past the end are
// refused. Nothing thrown ever crosses into jxrlib.
//
// Threads: one stream serves one decoder on one thread.
#include "files/qixFile.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <memory>

struct WMPStream;

class qixJxrStream final {
 public:
  // Opens an accessor of the file for reading; throws the file layer's
  // errors. The file must outlive the stream. The stream's size is the
  // file's size after the offset (0 when the offset lies beyond it).
  qixJxrStream(qixFile& file, std::int64_t offset);
  ~qixJxrStream();
  qixJxrStream(const qixJxrStream&) = delete;
  qixJxrStream& operator=(const qixJxrStream&) = delete;

  // The stream object to hand to jxrlib; owned by this object (jxrlib must
  // not close it).
  WMPStream* Get();
  std::int64_t GetSize() const;
  // How far past the end of the stream the decoder has asked for bytes.
  std::int64_t GetBytesAskedPastEnd() const;
  // The text of the last failed read or seek; empty when none failed.
  const qixString& GetLastError() const;

  // The adapter's state, known only to its implementation file.
  struct State;

 private:
  std::unique_ptr<State> m_state;
};
