#pragma once
// qixJxrStream: the bytes of one JPEG XR stream, over any qixFile (local,
// cacheable, remote or a region of another file) starting at a byte offset,
// as they are handed to the decoder process (qixJxrDecoderProcess.h). A
// JPEG XR tile stored inside a slide file reads as if it were a file of its
// own.
//
// Threads: one stream serves one caller at a time.
#include "files/qixFile.h"

#include <cstdint>
#include <vector>

class qixJxrStream final {
 public:
  // Opens an accessor of the file for reading; throws the file layer's
  // errors. The file must outlive the stream. The stream's size is the
  // file's size after the offset (0 when the offset lies beyond it).
  qixJxrStream(qixFile& file, std::int64_t offset);

  std::int64_t GetSize() const { return m_size; }
  // The whole stream. Throws the file layer's errors, and 1037 for a stream
  // larger than the decoder process accepts.
  std::vector<std::uint8_t> ReadAll();

 private:
  qixFileAccessor m_accessor;
  std::int64_t m_offset = 0;
  std::int64_t m_size = 0;
};
