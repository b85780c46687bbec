/*
 * Helpers that run the JPEG library through its property record and hand back plain vectors, plus
 * picture, file and command-line tool helpers for the tests. A decode sets up a record, reads the
 * parameters, then lets ReadInto describe the image side and do the pixel read. CachedHeader
 * splits that path: Read keeps the parsed state of one stream, and Decode puts it into a new
 * record so that pixels are read without a parameter read. Read must therefore succeed before
 * Decode is called. Blocks passed between record and cache have one owner at a time, which the
 * null assignments before vjlFree ensure.
 */
#include "tests/common/TestData.h"
#include "tests/codecs/JpegLibraryTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace qixtest::jpeg {

// Any divisor other than 2, 4 or 8 gives the full-size read.
int ReadType(int divisor, bool file)
{
  const int memory = divisor == 2 ? vjl::kReadHalfMemory
                     : divisor == 4 ? vjl::kReadQuarterMemory
                     : divisor == 8 ? vjl::kReadEighthMemory
                                    : vjl::kReadMemory;
  // Relies on the numbering of the library's read types, where each file read comes directly
  // before its memory twin.
  return file ? memory - 1 : memory;
}

namespace {
void ReadInto(JPEG_PROPERTIES& rec, const DecodeRequest& req, LibraryDecode& out);
}  // namespace

// If the parameter read fails, its status is returned and the pixels stay empty. Otherwise the
// status is that of the pixel read.
LibraryDecode DecodeWithLibrary(const std::vector<std::uint8_t>& jpeg, const DecodeRequest& req)
{
  LibraryDecode out;
  std::vector<std::uint8_t> stream = jpeg;
  // An empty vector may have a null data pointer. The extra byte gives the library a real address,
  // while jpegSize below is taken from the caller's vector and stays 0.
  if (stream.empty())
    stream.push_back(0);
  JPEG_PROPERTIES rec;
  if ((out.status = vjlInit(&rec)) != vjl::kOk)
    return out;
  rec.jpegBytes = stream.data();
  rec.jpegSize = static_cast<int>(jpeg.size());
  out.status = vjlRead(&rec, vjl::kReadParamsMemory);
  if (out.status == vjl::kOk) {
    out.jpegWidth = rec.jpegWidth;
    out.jpegHeight = rec.jpegHeight;
    out.jpegChannels = rec.jpegChannels;
    out.jpegColor = rec.jpegColor;
    out.sampling = rec.jpegSubsampling;
    ReadInto(rec, req, out);
  }
  vjlFree(&rec);
  return out;
}

namespace {

// The image side of a request, the read, and the rows copied out.
void ReadInto(JPEG_PROPERTIES& rec, const DecodeRequest& req, LibraryDecode& out)
{
  const int d = req.divisor;
  // Rounds up, so a partly covered last pixel counts: 35 columns at divisor 2 give 18.
  out.width = (rec.jpegWidth + d - 1) / d;
  out.height = (rec.jpegHeight + d - 1) / d;
  // The rectangle sets the output size as it stands and is not divided by the divisor. A zero
  // rectangle means the whole image.
  if (!req.roi.IsZero()) {
    out.width = req.roi.right - req.roi.left;
    out.height = req.roi.bottom - req.roi.top;
  }
  out.channels = req.imageChannels;
  const int line = out.width * out.channels + req.padBytes;
  // Pixels the read does not write keep 0xEE, and they are copied out even when it fails, so check
  // the status before the pixels. The extra byte keeps the buffer from being empty.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(line) * out.height + 1, 0xEE);
  rec.imageBytes = buffer.data();
  rec.imageWidth = out.width;
  rec.imageHeight = out.height;
  rec.imagePadBytes = req.padBytes;
  rec.imageChannels = req.imageChannels;
  rec.imageColor = req.imageColor;
  rec.work.roi = req.roi;
  out.status = vjlRead(&rec, ReadType(d, false));
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * out.channels);
  for (int y = 0; y < out.height; ++y)
    std::copy_n(buffer.data() + static_cast<std::size_t>(y) * line, out.width * out.channels,
                out.pixels.data() + static_cast<std::size_t>(y) * out.width * out.channels);
}

// Turns a pointer into a record's four table slots into its index, which stays meaningful after
// the record is gone. A pointer outside the slots gives 0.
template <typename T>
int SlotIndex(const T* p, const T* slots)
{
  for (int i = 0; i < 4; ++i)
    if (p == slots + i)
      return i;
  return 0;
}

}  // namespace

LibraryEncode EncodeWithLibrary(const Image& image, const EncodeRequest& req)
{
  LibraryEncode out;
  const int line = image.width * image.channels + req.padBytes;
  // The rows are laid out again with the requested padding, filled with 0xCD, so that padding read
  // as pixels would change the result.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(line) * image.height + 1, 0xCD);
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.pixels.data() + static_cast<std::size_t>(y) * image.width * image.channels,
                image.width * image.channels, pixels.data() + static_cast<std::size_t>(y) * line);
  // Two bytes per sample, but at least 8192: a 16 x 16 RGB image needs only 1536 and gets 8192, a
  // 100 x 100 one gets 60000.
  const int capacity =
      req.capacity > 0 ? req.capacity : std::max(8192, image.width * image.height * image.channels * 2);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity));
  // The record only points at the name, so the string has to live until the write is done.
  const std::u16string name = req.file.u16string();
  JPEG_PROPERTIES rec;
  if ((out.status = vjlInit(&rec)) != vjl::kOk)
    return out;
  rec.imageBytes = pixels.data();
  rec.imageWidth = rec.jpegWidth = image.width;
  rec.imageHeight = rec.jpegHeight = image.height;
  rec.imagePadBytes = req.padBytes;
  rec.imageChannels = image.channels;
  // A one-channel image is always described as grey, whatever colour the request names.
  rec.imageColor = image.channels == 1 ? vjl::kColorGrey : req.imageColor;
  rec.jpegColor = req.jpegColor;
  rec.jpegChannels = req.jpegColor == vjl::kColorGrey ? 1 : 3;
  rec.jpegSubsampling = req.sampling;
  rec.quality = req.quality;
  rec.frame.restartInterval = req.restartInterval;
  rec.writeJfif = req.jfif ? 1 : 0;
  if (req.file.empty()) {
    rec.jpegBytes = buffer.data();
    // The size goes in as the room available and comes back as the bytes written. The buffer is
    // cut to it only on success; after an error bytes still has its full capacity.
    rec.jpegSize = capacity;
    out.status = vjlWrite(&rec, vjl::kWriteMemory);
    out.jpegSize = rec.jpegSize;
    if (out.status == vjl::kOk)
      buffer.resize(static_cast<std::size_t>(rec.jpegSize));
    out.bytes = std::move(buffer);
  } else {
    rec.jpegFile = name.c_str();
    out.status = vjlWrite(&rec, vjl::kWriteFile);
    out.jpegSize = rec.jpegSize;
    out.bytes = ReadBytes(req.file);
  }
  vjlFree(&rec);
  return out;
}

// Releases the two blocks that Read took over from its record. Tables and codings are held by
// value and need nothing.
CachedHeader::~CachedHeader()
{
  vjl::FreeBlock(frame_.components);
  vjl::FreeRowOffsetTable(rows_);
}

// Parses the parameters, then decodes a single pixel, because the scan and its tables are only
// reached by a pixel read. The resulting state is copied or taken over before the record is freed.
int CachedHeader::Read(const std::vector<std::uint8_t>& jpeg)
{
  std::vector<std::uint8_t> stream = jpeg;
  JPEG_PROPERTIES rec;
  vjlInit(&rec);
  rec.jpegBytes = stream.data();
  rec.jpegSize = static_cast<int>(stream.size());
  int st = vjlRead(&rec, vjl::kReadParamsMemory);
  if (st == vjl::kOk) {
    jpegColor_ = rec.jpegColor;
    jpegChannels_ = rec.jpegChannels;
    // Room for one pixel of up to four channels.
    std::uint8_t dummy[4] = {};
    rec.imageBytes = dummy;
    rec.imageWidth = rec.imageHeight = 1;
    rec.work.roi = vjl::Rect{0, 0, 1, 1};
    st = vjlRead(&rec, vjl::kReadMemory);
  }
  // The one-pixel region read may return a positive success code, so any non-negative status
  // counts.
  if (st >= 0) {
    frame_ = rec.frame;
    // The cache now owns the component block. Without this, vjlFree would release it under frame_.
    rec.frame.components = nullptr;
    if (rec.scan) {
      haveScan_ = true;
      scan_ = *rec.scan;
      // The component array stays with the record and is freed with it, so only slot numbers are
      // kept, and Decode builds a new array from them.
      scan_.components = nullptr;
      for (int i = 0; i < rec.scan->componentCount; ++i) {
        const vjl::ScanComponent& c = rec.scan->components[i];
        scanSlots_[i][0] = c.frameIndex;
        scanSlots_[i][1] = SlotIndex(c.dcTable, rec.dcTables);
        scanSlots_[i][2] = SlotIndex(c.acTable, rec.acTables);
        scanSlots_[i][3] = SlotIndex(c.quantTable, rec.quantTables);
      }
    }
    // The order of these five counts is fixed by position and must match the one in Decode.
    counts_[0] = rec.quantTableCount;
    counts_[1] = rec.quantSlotCount;
    counts_[2] = rec.acTableCount;
    counts_[3] = rec.dcTableCount;
    counts_[4] = rec.huffmanSlotCount;
    for (int i = 0; i < 4; ++i) {
      quant_[i] = rec.quantTables[i];
      dc_[i] = rec.dcTables[i];
      ac_[i] = rec.acTables[i];
      // The table copied above still points to the coding of this record, so the coding itself is
      // copied too.
      dcCoding_[i] = *rec.dcTables[i].coding;
      acCoding_[i] = *rec.acTables[i].coding;
    }
    rows_ = rec.rowOffsets;
    rec.rowOffsets = nullptr;
  }
  vjlFree(&rec);
  return st;
}

// Builds a record from the cached state and goes straight to the pixel read. The frame components
// and the row table are only lent to it, so the same cache can serve many calls.
LibraryDecode CachedHeader::Decode(const std::vector<std::uint8_t>& jpeg, const DecodeRequest& req) const
{
  LibraryDecode out;
  std::vector<std::uint8_t> stream = jpeg;
  JPEG_PROPERTIES rec;
  vjlInit(&rec);
  rec.quantTableCount = counts_[0];
  rec.quantSlotCount = counts_[1];
  rec.acTableCount = counts_[2];
  rec.dcTableCount = counts_[3];
  rec.huffmanSlotCount = counts_[4];
  for (int i = 0; i < 4; ++i) {
    rec.quantTables[i] = quant_[i];
    // The fields are copied one by one because assigning the whole table would replace the new
    // record's own coding pointer with the old one.
    rec.dcTables[i].tableClass = dc_[i].tableClass;
    rec.dcTables[i].id = dc_[i].id;
    rec.dcTables[i].defined = dc_[i].defined;
    *rec.dcTables[i].coding = dcCoding_[i];
    rec.acTables[i].tableClass = ac_[i].tableClass;
    rec.acTables[i].id = ac_[i].id;
    rec.acTables[i].defined = ac_[i].defined;
    *rec.acTables[i].coding = acCoding_[i];
  }
  // The block has to go before the assignment overwrites the only pointer to it.
  vjl::FreeBlock(rec.frame.components);
  rec.frame = frame_;
  rec.needFrame = 0;
  if (haveScan_) {
    // Allocated with the library's own allocator, since vjlFree releases the scan state at the
    // end.
    rec.scan = static_cast<vjl::ScanState*>(vjl::AllocateBlock(sizeof(vjl::ScanState)));
    *rec.scan = scan_;
    rec.scan->components =
        static_cast<vjl::ScanComponent*>(vjl::AllocateBlock(sizeof(vjl::ScanComponent) * scan_.componentCount));
    for (int i = 0; i < scan_.componentCount; ++i) {
      vjl::ScanComponent& c = rec.scan->components[i];
      c.frameIndex = scanSlots_[i][0];
      c.h = frame_.components[c.frameIndex].h;
      c.v = frame_.components[c.frameIndex].v;
      // The pointers must lead into this record's tables, not those of the record that was parsed,
      // which no longer exists.
      c.dcTable = &rec.dcTables[scanSlots_[i][1]];
      c.acTable = &rec.acTables[scanSlots_[i][2]];
      c.quantTable = &rec.quantTables[scanSlots_[i][3]];
    }
  }
  rec.rowOffsets = rows_;
  rec.jpegBytes = stream.data();
  rec.jpegSize = static_cast<int>(stream.size());
  rec.jpegWidth = frame_.width;
  rec.jpegHeight = frame_.height;
  rec.jpegColor = jpegColor_;
  rec.jpegChannels = jpegChannels_;
  out.jpegWidth = frame_.width;
  out.jpegHeight = frame_.height;
  ReadInto(rec, req, out);
  // Takes the lent blocks back before the release. Otherwise vjlFree would free them here and the
  // destructor a second time.
  rec.frame.components = nullptr;
  rec.rowOffsets = nullptr;
  vjlFree(&rec);
  return out;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p)
{
  return qixtest::ReadFileBytes(p);
}

void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes)
{
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Looks in three fixed folders, not in PATH, and the first match wins. An empty string means the
// tool was not found.
std::string FindTool(const char* name)
{
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string p = std::string(dir) + name;
    if (std::filesystem::exists(p))
      return p;
  }
  return {};
}

bool HaveJpegTools() { return !FindTool("cjpeg").empty() && !FindTool("djpeg").empty(); }

// True only for exit status 0. The command goes to the shell as it is, so a path with spaces must
// arrive quoted.
bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Error output is mixed into the result and the exit status is dropped. A command that could not
// be started looks the same as one that printed nothing.
std::string Capture(const std::string& command)
{
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p)
    return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
    out.append(buf.data(), n);
  pclose(p);
  return out;
}

// Draws the same picture for the same arguments, as the seed is fixed. At most three channels are
// possible, because each pixel is built from three values.
Image TestImage(int w, int h, int channels, bool smooth)
{
  Image img{w, h, channels, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels)};
  std::mt19937 rng(31);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Ramps across, down and along the diagonal: in a 64 x 48 picture, x = 32, y = 0 gives 127,
      // 0 and 183.
      int rgb[3] = {x * 255 / w, y * 255 / h, 255 - (x + y) * 255 / (w + h)};
      if (!smooth) {
        const bool disc = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < (h / 3) * (h / 3);
        // Bars 5 pixels wide repeat every 20 pixels in the lower half and cover the disc, giving
        // sharp edges inside blocks.
        const bool bar = (x / 5) % 4 == 0 && y > h / 2;
        const int noise = static_cast<int>(rng() % 21) - 10;
        rgb[2] = disc ? 230 : 40;
        if (bar)
          rgb[0] = rgb[1] = rgb[2] = 250;
        for (int& v : rgb)
          v += noise;
      }
      // The noise of up to 10 either way can take a bar's 250 to 260, so values are clamped before
      // they are narrowed to a byte.
      for (int c = 0; c < channels; ++c)
        img.pixels[(static_cast<std::size_t>(y) * w + x) * channels + c] =
            static_cast<std::uint8_t>(std::clamp(rgb[c], 0, 255));
    }
  return img;
}

// Images of different shape give 1000, more than two bytes can ever differ, so they fail any
// sensible tolerance.
int MaxDiff(const Image& a, const Image& b)
{
  if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.pixels.size() != b.pixels.size())
    return 1000;
  int m = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    m = std::max(m, std::abs(a.pixels[i] - b.pixels[i]));
  return m;
}

int MaxDiff(const LibraryDecode& a, const Image& b)
{
  return MaxDiff(Image{a.width, a.height, a.channels, a.pixels}, b);
}

// Right and bottom are exclusive and the rectangle must lie inside the decoded image, as nothing
// is clipped.
std::vector<std::uint8_t> Crop(const LibraryDecode& d, vjl::Rect r)
{
  std::vector<std::uint8_t> out;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      for (int c = 0; c < d.channels; ++c)
        out.push_back(d.pixels[(static_cast<std::size_t>(y) * d.width + x) * d.channels + c]);
  return out;
}

// Builds a progressive grey JPEG by hand: one DC scan that codes a flat picture, then scans - 1 AC
// scans without any coded data. Each of those adds just 10 bytes, so the number of scans can grow
// while the file stays small.
std::vector<std::uint8_t> EmptyScanFlood(int side, int scans)
{
  std::vector<std::uint8_t> s{0xFF, 0xD8};
  const auto segment = [&](int marker, std::initializer_list<int> body, std::size_t repeat = 0, int filler = 0) {
    // The length counts its own two bytes but not the marker: the quantisation table below has 2 +
    // 1 + 64 = 67.
    const std::size_t length = 2 + body.size() + repeat;
    s.insert(s.end(), {0xFF, static_cast<std::uint8_t>(marker), static_cast<std::uint8_t>(length >> 8),
                       static_cast<std::uint8_t>(length)});
    for (const int b : body)
      s.push_back(static_cast<std::uint8_t>(b));
    s.insert(s.end(), repeat, static_cast<std::uint8_t>(filler));
  };
  segment(0xDB, {0x00}, 64, 1);
  segment(0xC2, {8, side >> 8, side & 0xFF, side >> 8, side & 0xFF, 1, 1, 0x11, 0});
  // One code of one bit for symbol 0: a DC difference of 0, an AC end of band.
  for (const int tableClass : {0x00, 0x10})
    segment(0xC4, {tableClass, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  segment(0xDA, {1, 1, 0x00, 0, 0, 0});
  // Each block takes a single 0 bit in the DC scan, rounded up to whole bytes: side 100 gives 13 *
  // 13 = 169 blocks and 22 bytes.
  const std::size_t blocks = static_cast<std::size_t>((side + 7) / 8) * static_cast<std::size_t>((side + 7) / 8);
  s.insert(s.end(), (blocks + 7) / 8, 0x00);
  for (int i = 1; i < scans; ++i)
    segment(0xDA, {1, 1, 0x00, 1, 63, 0});
  s.insert(s.end(), {0xFF, 0xD9});
  return s;
}

}  // namespace qixtest::jpeg
