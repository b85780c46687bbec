#pragma once
// Helpers of the TIFF tests: an in-memory file (sparse, so that a file of
// more than 4 GiB costs nothing), a builder of TIFF and BigTIFF files of
// either byte order with any entries, and small expectations.
#include "tests/common/TestData.h"
#include "files/qixFile.h"
#include "formats/tiff/qixTiffTagBlock.h"
#include "foundation/qixException.h"
#include "foundation/qixString.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace tifftest {

using Bytes = std::vector<std::uint8_t>;

// Bytes at chosen offsets of a file of a given size; gaps read as zeros.
class MemoryFile final : public qixFile {
 public:
  explicit MemoryFile(Bytes bytes, const char* name = "memory.tif")
      : m_size(static_cast<std::int64_t>(bytes.size())), m_name(name)
  {
    m_segments[0] = std::move(bytes);
  }
  // Places bytes at an offset, growing the file when they end beyond it.
  void Place(std::int64_t offset, Bytes bytes)
  {
    m_size = std::max(m_size, offset + static_cast<std::int64_t>(bytes.size()));
    m_segments[offset] = std::move(bytes);
  }
  void SetSize(std::int64_t size) { m_size = size; }

  std::unique_ptr<qixFileAccessorBase> Open(int flags) override;
  qixFilename GetFilename() const override { return qixFilename(m_name); }
  std::int64_t GetSize() override { return m_size; }

  std::uint8_t ByteAt(std::int64_t offset) const
  {
    for (const auto& [start, bytes] : m_segments)
      if (offset >= start && offset < start + static_cast<std::int64_t>(bytes.size()))
        return bytes[static_cast<std::size_t>(offset - start)];
    return 0;
  }
  // count bytes from offset on, each as ByteAt gives it: the lowest
  // placed segment that holds a byte wins, so segments are copied from the
  // highest down.
  void CopyOut(std::int64_t offset, std::uint8_t* out, std::size_t count) const
  {
    std::fill(out, out + count, std::uint8_t{0});
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
      const std::int64_t start = it->first;
      const std::int64_t from = std::max(start, offset);
      const std::int64_t to = std::min(start + static_cast<std::int64_t>(it->second.size()), end);
      if (from < to)
        std::copy(it->second.begin() + (from - start), it->second.begin() + (to - start), out + (from - offset));
    }
  }
  std::int64_t Size() const { return m_size; }
  // Reads made through the file's accessors so far (from any thread).
  std::uint64_t GetReadCount() const { return m_reads.load(std::memory_order_relaxed); }
  void CountRead() const { m_reads.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::int64_t m_size;
  std::string m_name;
  std::map<std::int64_t, Bytes> m_segments;
  mutable std::atomic<std::uint64_t> m_reads{0};
};

class MemoryAccessor final : public qixFileAccessorBase {
 public:
  MemoryAccessor(const MemoryFile& file, int flags) : m_file(file), m_flags(flags) {}
  bool IsOpen() const override { return true; }
  std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label) override
  {
    m_file.CountRead();
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int64_t left = std::max<std::int64_t>(0, m_file.Size() - m_position);
    const auto done = static_cast<std::uint32_t>(std::min<std::int64_t>(count, left));
    m_file.CopyOut(m_position, out, done);
    m_position += done;
    if (done < count && !(m_flags & FileNoThrow)) {
      const qixString what = label.empty() ? qixString(m_file.GetFilename()) : qixString(m_file.GetFilename()) + "#" + label;
      throw qixException(4, FormatString("Reading %s failed with error %i", what.c_str(), 0));
    }
    return done;
  }
  std::uint32_t Write(const void*, std::uint32_t, const qixString&) override { return 0; }
  void Seek(std::int64_t offset, int origin) override
  {
    const std::int64_t base = origin == SeekBegin ? 0 : origin == SeekCurrent ? m_position : m_file.Size();
    if (base + offset >= 0)
      m_position = base + offset;
  }
  std::int64_t Tell() override { return m_position; }
  std::int64_t GetSize() override { return m_file.Size(); }
  void SetEof() override {}
  void Close() override {}

 private:
  const MemoryFile& m_file;
  int m_flags;
  std::int64_t m_position = 0;
};

inline std::unique_ptr<qixFileAccessorBase> MemoryFile::Open(int flags)
{
  return std::make_unique<MemoryAccessor>(*this, flags);
}

// Builds a TIFF file: pixel data blocks after the header, then every
// directory followed by its out-of-line values. Directory references
// (SubIFDs, next pointers) are resolved when the file is built.
class TiffBuilder {
 public:
  TiffBuilder(bool bigTiff, bool littleEndian) : m_big(bigTiff), m_le(littleEndian) {}

  // A new directory; chained ones follow each other in the main chain.
  int AddDirectory(bool chained = true)
  {
    m_dirs.push_back(Dir{});
    m_dirs.back().chained = chained;
    return static_cast<int>(m_dirs.size()) - 1;
  }
  // An entry whose elements are numbers of the type's width (a RATIONAL
  // takes two numbers per value: numerator, denominator).
  void Add(int dir, std::uint16_t tag, std::uint16_t type, const std::vector<std::uint64_t>& values)
  {
    Entry e{tag, type, 0, {}, {}};
    const bool pairs = type == TiffRational || type == TiffSRational;
    e.count = pairs ? values.size() / 2 : values.size();
    const int width = pairs ? 4 : TiffFieldWidth(type);
    for (const std::uint64_t v : values)
      Put(e.data, v, width);
    m_dirs[static_cast<std::size_t>(dir)].entries.push_back(std::move(e));
  }
  void AddAscii(int dir, std::uint16_t tag, const std::string& text)
  {
    Entry e{tag, TiffAscii, text.size() + 1, Bytes(text.begin(), text.end()), {}};
    e.data.push_back(0);
    m_dirs[static_cast<std::size_t>(dir)].entries.push_back(std::move(e));
  }
  // Raw entry: count and data exactly as given (data in file order).
  void AddRaw(int dir, std::uint16_t tag, std::uint16_t type, std::uint64_t count, Bytes data)
  {
    m_dirs[static_cast<std::size_t>(dir)].entries.push_back(Entry{tag, type, count, std::move(data), {}});
  }
  // An entry of directory offsets (SubIFDs) of the given type.
  void AddDirRefs(int dir, std::uint16_t tag, std::uint16_t type, std::vector<int> targets)
  {
    Entry e{tag, type, targets.size(), Bytes(targets.size() * static_cast<std::size_t>(TiffFieldWidth(type))), targets};
    m_dirs[static_cast<std::size_t>(dir)].entries.push_back(std::move(e));
  }
  // A next pointer to any directory (loops) or to a raw offset.
  void SetNextDir(int dir, int target) { m_dirs[static_cast<std::size_t>(dir)].nextDir = target; }
  void SetNextOffset(int dir, std::uint64_t offset) { m_dirs[static_cast<std::size_t>(dir)].nextRaw = offset; }

  // Appends a data block (pixels) and returns its offset.
  std::uint64_t AddData(const Bytes& bytes)
  {
    const std::uint64_t offset = kDataStart + m_data.size();
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    if (m_data.size() % 2)
      m_data.push_back(0);
    return offset;
  }

  std::uint64_t DirOffset(int dir) const { return m_dirs[static_cast<std::size_t>(dir)].offset; }

  Bytes Build()
  {
    // Pass 1: place directories and their values.
    std::uint64_t at = kDataStart + m_data.size();
    const std::uint64_t cap = m_big ? 8 : 4;
    for (Dir& d : m_dirs) {
      std::sort(d.entries.begin(), d.entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
      d.offset = at;
      at += (m_big ? 8 : 2) + d.entries.size() * (m_big ? 20 : 12) + (m_big ? 8 : 4);
      for (Entry& e : d.entries) {
        if (e.data.size() > cap) {
          e.offset = at;
          at += e.data.size() + (e.data.size() % 2);
        }
      }
    }
    Bytes out(at, 0);
    out[0] = out[1] = m_le ? 'I' : 'M';
    Store(out, 2, m_big ? 43 : 42, 2);
    int first = -1;
    for (std::size_t i = 0; i < m_dirs.size(); ++i)
      if (m_dirs[i].chained) {
        first = static_cast<int>(i);
        break;
      }
    const std::uint64_t firstOffset = first < 0 ? 0 : m_dirs[static_cast<std::size_t>(first)].offset;
    if (m_big) {
      Store(out, 4, 8, 2);
      Store(out, 8, firstOffset, 8);
    } else {
      Store(out, 4, firstOffset, 4);
    }
    std::copy(m_data.begin(), m_data.end(), out.begin() + kDataStart);
    // Pass 2: encode.
    for (std::size_t i = 0; i < m_dirs.size(); ++i) {
      Dir& d = m_dirs[i];
      std::uint64_t p = d.offset;
      Store(out, p, d.entries.size(), m_big ? 8 : 2);
      p += m_big ? 8 : 2;
      for (Entry& e : d.entries) {
        if (!e.refs.empty()) {
          e.data.clear();
          for (const int t : e.refs)
            Put(e.data, m_dirs[static_cast<std::size_t>(t)].offset, TiffFieldWidth(e.type));
        }
        Store(out, p, e.tag, 2);
        Store(out, p + 2, e.type, 2);
        Store(out, p + 4, e.count, m_big ? 8 : 4);
        const std::uint64_t valueAt = p + (m_big ? 12 : 8);
        if (e.data.size() > cap) {
          Store(out, valueAt, e.offset, m_big ? 8 : 4);
          std::copy(e.data.begin(), e.data.end(), out.begin() + static_cast<std::ptrdiff_t>(e.offset));
        } else {
          std::copy(e.data.begin(), e.data.end(), out.begin() + static_cast<std::ptrdiff_t>(valueAt));
        }
        p += m_big ? 20 : 12;
      }
      std::uint64_t next = 0;
      if (d.nextRaw)
        next = *d.nextRaw;
      else if (d.nextDir >= 0)
        next = m_dirs[static_cast<std::size_t>(d.nextDir)].offset;
      else if (d.chained)
        for (std::size_t j = i + 1; j < m_dirs.size(); ++j)
          if (m_dirs[j].chained) {
            next = m_dirs[j].offset;
            break;
          }
      Store(out, p, next, m_big ? 8 : 4);
    }
    return out;
  }

  // A number of width bytes in the file's order.
  void Put(Bytes& out, std::uint64_t v, int width) const
  {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (m_le ? i : width - 1 - i);
      out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  void Store(Bytes& out, std::uint64_t at, std::uint64_t v, int width) const
  {
    Bytes b;
    Put(b, v, width);
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }

  static constexpr std::uint64_t kDataStart = 16;

 private:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint64_t count;
    Bytes data;
    std::vector<int> refs;
    std::uint64_t offset = 0;
  };
  struct Dir {
    std::vector<Entry> entries;
    bool chained = true;
    int nextDir = -1;
    std::optional<std::uint64_t> nextRaw;
    std::uint64_t offset = 0;
  };

  bool m_big;
  bool m_le;
  std::vector<Dir> m_dirs;
  Bytes m_data;
};

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path)
{
  return qixtest::ReadFileBytes(path);
}

// Runs a shell command; its standard output (binary) goes to output when
// given. Returns the exit status, or -1 when it could not run.
inline int RunCommand(const std::string& command, Bytes* output = nullptr)
{
  FILE* pipe = ::popen((command + (output ? "" : " >/dev/null") + " 2>/dev/null").c_str(), "r");
  if (!pipe)
    return -1;
  std::uint8_t chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
    if (output)
      output->insert(output->end(), chunk, chunk + n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether an independent tool is installed (the oracle packages of
// scripts/setup.sh); tests that need one skip without it.
inline bool HaveTool(const std::string& name)
{
  return RunCommand("command -v " + name) == 0;
}

inline std::string Quote(const std::filesystem::path& path)
{
  return "'" + path.string() + "'";
}

// The oracle script beside these tests (tiff_oracle.py), run by the
// system's Python 3 with tifffile. Commands:
//   pixels PATH [PAGE]  the page's pixels, rows top first, samples
//                       interleaved, each sample little-endian
//   make PATH W H SAMPLES BITS [key=value...]  a file of the test pattern
inline std::string Oracle(const std::string& arguments)
{
  return std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/tiff_oracle.py " + arguments;
}

inline bool HaveTifffile()
{
  return RunCommand("/usr/bin/python3 -c 'import tifffile'") == 0;
}

// The test pattern of the oracle's "make": sample c of pixel (x, y).
inline unsigned PatternSample(int x, int y, int c, int bits)
{
  const unsigned v = static_cast<unsigned>(x * 7 + y * 13 + c * 50) & 0xFFu;
  return bits > 8 ? v * 257u ^ static_cast<unsigned>(x & 0xF) : v;
}

// The image's pixels converted to bits (8 or 16) and channels (1 grey or 3
// red-first), rows top first without padding, 16-bit samples little-endian.
inline Bytes Pixels(qixImage& image, int bits, int channels, const qixImageOptions& options = qixEmptyOptions)
{
  const qixSize size = image.GetRawPixelDimensions();
  qixRawBufferImage out(size, qixPixelFormat{bits, channels, qixPixelFormat::PackingBytes, 0,
                                             channels == 3 ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelGrey});
  image.ConvertTo(out, options);
  const std::size_t row = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(channels) * (bits / 8);
  Bytes bytes;
  bytes.reserve(row * static_cast<std::size_t>(size.height));
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* p = out.GetPixelAddress({0, y}, true);
    bytes.insert(bytes.end(), p, p + row);
  }
  return bytes;
}

// The oracle's test pattern as Pixels gives it.
inline Bytes PatternPixels(int width, int height, int channels, int bits)
{
  Bytes bytes;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const unsigned v = PatternSample(x, y, c, bits);
        bytes.push_back(static_cast<std::uint8_t>(v));
        if (bits > 8)
          bytes.push_back(static_cast<std::uint8_t>(v >> 8));
      }
  return bytes;
}

// The first byte differing by more than tolerance as "pixel (x, y) sample
// s: got a, want b", or empty when none does.
inline std::string FirstDifference(const Bytes& got, const Bytes& want, int width, int samplesPerPixel,
                                   int tolerance = 0)
{
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::abs(static_cast<int>(got[i]) - static_cast<int>(want[i])) > tolerance) {
      const std::size_t pixel = i / static_cast<std::size_t>(samplesPerPixel);
      return "pixel (" + std::to_string(pixel % static_cast<std::size_t>(width)) + ", " +
             std::to_string(pixel / static_cast<std::size_t>(width)) + ") byte " +
             std::to_string(i % static_cast<std::size_t>(samplesPerPixel)) + ": got " + std::to_string(got[i]) +
             ", want " + std::to_string(want[i]);
    }
  return std::string();
}

// The mean absolute difference of the luma (0.299 R + 0.587 G + 0.114 B)
// of two strings of 8-bit RGB pixels of one size.
inline double MeanLumaDifference(const Bytes& got, const Bytes& want)
{
  if (got.size() != want.size() || got.size() < 3)
    return 256.0;
  double sum = 0.0;
  for (std::size_t i = 0; i + 2 < got.size(); i += 3) {
    const double a = 0.299 * got[i] + 0.587 * got[i + 1] + 0.114 * got[i + 2];
    const double b = 0.299 * want[i] + 0.587 * want[i + 1] + 0.114 * want[i + 2];
    sum += std::abs(a - b);
  }
  return sum / static_cast<double>(got.size() / 3);
}

// The code and message of the qixException that fn throws; code -1 when it
// throws none.
inline std::pair<int, std::string> Thrown(const std::function<void()>& fn)
{
  try {
    fn();
  } catch (const qixException& e) {
    return {e.GetErrorCode(), e.GetMessage()};
  }
  return {-1, std::string()};
}

}  // namespace tifftest
