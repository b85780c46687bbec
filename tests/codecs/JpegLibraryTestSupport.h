#pragma once
// Decoding through the JPEG library's record interface for the tests, and
// the external tools (cjpeg, djpeg, ImageMagick) that some tests compare
// against.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/jpeg/JpegLibrary.h"
#include "tests/codecs/JpegTestCodec.h"

namespace qixtest::jpeg {

struct LibraryDecode {
  int status = 0;
  int width = 0;  // of the decoded image (reduced, or the region)
  int height = 0;
  int channels = 0;
  int jpegWidth = 0;  // of the frame
  int jpegHeight = 0;
  int jpegChannels = 0;
  int jpegColor = 0;
  int sampling = 0;
  std::vector<std::uint8_t> pixels;  // rows of width x channels bytes
};

struct DecodeRequest {
  int divisor = 1;  // 1, 2, 4, 8
  int imageColor = vjl::kColorRgb;
  int imageChannels = 3;
  vjl::Rect roi;  // output pixels; all zero: the whole image
  int padBytes = 0;
};

// Parameter read, then the read of the request into a buffer sized from
// the parameters (the region's size when a region is given), from memory.
LibraryDecode DecodeWithLibrary(const std::vector<std::uint8_t>& jpeg, const DecodeRequest& req = {});

struct EncodeRequest {
  int imageColor = vjl::kColorRgb;
  int jpegColor = vjl::kColorYcc;  // kColorGrey writes one component
  int sampling = 0;                // library sampling code
  int quality = 75;
  int restartInterval = 0;  // MCUs
  bool jfif = true;
  int padBytes = 0;  // after every image row
  int capacity = 0;  // memory buffer bytes; 0: plenty
  std::filesystem::path file;  // written there (type 8) when not empty
};

struct LibraryEncode {
  int status = 0;
  int jpegSize = 0;  // as the record reports it
  std::vector<std::uint8_t> bytes;  // the stream (the whole buffer after a failed memory write)
};

// Encodes the image (its channels decide the image side: 1 grey, 3 RGB or
// BGR by imageColor) through vjlWrite.
LibraryEncode EncodeWithLibrary(const Image& image, const EncodeRequest& req = {});

// The header state that the JPEG image classes keep after reading a
// stream's header once (frame header, first scan, tables, MCU-row table),
// put into a fresh record for every later decode. Decode may run on many
// threads at once: they share the frame's component array and the row
// table, as the image classes share them.
class CachedHeader final {
 public:
  CachedHeader() = default;
  CachedHeader(const CachedHeader&) = delete;
  CachedHeader& operator=(const CachedHeader&) = delete;
  ~CachedHeader();

  // Parameter read and the position pass (a 1x1 region) of a memory
  // stream; the status of the first failing read, or the position pass's.
  int Read(const std::vector<std::uint8_t>& stream);
  LibraryDecode Decode(const std::vector<std::uint8_t>& stream, const DecodeRequest& req) const;
  const vjl::RowOffsetTable* Rows() const { return rows_; }

 private:
  vjl::FrameHeader frame_;
  bool haveScan_ = false;
  vjl::ScanState scan_;
  int scanSlots_[4][4] = {};  // frame index, DC, AC and quantisation slot per scan component
  int counts_[5] = {};
  vjl::QuantTable quant_[4];
  vjl::HuffmanSlot dc_[4];
  vjl::HuffmanSlot ac_[4];
  vjl::HuffmanCoding dcCoding_[4] = {};
  vjl::HuffmanCoding acCoding_[4] = {};
  vjl::RowOffsetTable* rows_ = nullptr;
  int jpegColor_ = 0;
  int jpegChannels_ = 0;
};

// The read type of a scale for memory (or file) streams.
int ReadType(int divisor, bool file);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);

// Tools: the path of an installed program, or empty.
std::string FindTool(const char* name);
bool HaveJpegTools();
// Runs a shell command line; true when it exits with 0.
bool RunTool(const std::string& command);
// Runs a command and returns its standard output and error.
std::string Capture(const std::string& command);

// Test images: smooth gradients and shapes with a little noise; sizes that
// are not MCU multiples.
Image TestImage(int width, int height, int channels, bool smooth = false);

// Largest absolute difference of two images of the same shape (1000 when
// the shapes differ).
int MaxDiff(const Image& a, const Image& b);
int MaxDiff(const LibraryDecode& a, const Image& b);
// The crop of a decoded image.
std::vector<std::uint8_t> Crop(const LibraryDecode& d, vjl::Rect r);

// A progressive grey stream of side x side pixels with `scans` scans: one
// DC scan whose data codes every difference as 0, then AC scans of bands 1
// to 63 without any data (the next marker follows the scan header), as a
// small file flooding a decoder with scans is made.
std::vector<std::uint8_t> EmptyScanFlood(int side, int scans);

}  // namespace qixtest::jpeg
