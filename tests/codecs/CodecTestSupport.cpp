/*
 * Makes repeatable test pictures, carries them through files, raw buffers and command-line tools,
 * and measures how far two of them differ. A Picture is the common form: samples lie row by row
 * with the channels of a pixel together, in red, green, blue order for colour. ReadPnm and FromRaw
 * bring tool output and codec output into that form, so MaxDifference can compare them directly.
 * Callers ask HaveTool first and pass paths through Quote before RunTool, which hands its text to
 * a shell.
 */
#include "tests/common/TestData.h"
#include "tests/codecs/CodecTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qixtest::codecs {

// Searches the PATH folders in order for a name this process may execute, without starting it.
// Empty entries are skipped, and an unset PATH falls back to two usual folders.
bool HaveTool(const char* name)
{
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder) / name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

bool RunTool(const std::string& command)
{
  // Both output streams are discarded, so a caller learns only whether the exit status was 0.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quote(const fs::path& path)
{
  std::string quoted = "'";
  for (char c : path.string()) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
  return qixtest::ReadFileBytes(path);
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Red rises from left to right, green from top to bottom, and blue is bright inside a central
// disc. The generator is seeded explicitly, so equal arguments give equal pictures. There are
// three base values, so channels must not exceed 3.
Picture MakePicture(int width, int height, int channels, int maxval, unsigned seed)
{
  Picture p{width, height, channels, maxval, {}};
  p.samples.resize(static_cast<std::size_t>(width) * height * channels);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The radius is a whole number and the comparison strict: height 3 gives radius 1 and only
      // the centre pixel, height 2 gives radius 0 and no disc.
      const bool disc = (x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2) <
                        (height / 3) * (height / 3);
      // The max keeps a picture one pixel wide or high from dividing by zero.
      const double base[3] = {static_cast<double>(x) / std::max(1, width - 1),
                              static_cast<double>(y) / std::max(1, height - 1), disc ? 0.9 : 0.15};
      for (int c = 0; c < channels; ++c) {
        // The cast comes before the subtraction, as an unsigned 0 - 4 would wrap. The noise is at
        // most 4/255 either way, and the clamp keeps the sum within 0 to 1.
        const double noise = (static_cast<int>(rng() % 9) - 4) / 255.0;
        const double v = std::clamp(base[c] + noise, 0.0, 1.0);
        p.samples[(static_cast<std::size_t>(y) * width + x) * channels + c] =
            static_cast<std::uint16_t>(v * maxval + 0.5);
      }
    }
  }
  return p;
}

namespace {

// Returns the next header word, skipping comments, or an empty string at the end of the input. It
// consumes exactly one whitespace character after the word. ReadPnm relies on that: after the
// maximum value the stream stands on the first sample byte, even if that byte looks like a space.
std::string NextToken(std::istream& in)
{
  std::string token;
  char c = 0;
  while (in.get(c)) {
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!token.empty())
        break;
      continue;
    }
    token += c;
  }
  return token;
}

}  // namespace

Picture ReadPnm(const fs::path& path, bool littleEndian)
{
  std::ifstream in(path, std::ios::binary);
  const std::string magic = NextToken(in);
  if (magic != "P5" && magic != "P6")
    throw std::runtime_error("not a binary PNM: " + path.string());
  Picture p;
  p.width = std::stoi(NextToken(in));
  p.height = std::stoi(NextToken(in));
  p.maxval = std::stoi(NextToken(in));
  const std::vector<std::uint8_t> body = qixtest::ReadRest(in);
  // A maximum above 255 means two bytes per sample, high byte first unless littleEndian is set.
  const int bytes = p.maxval > 255 ? 2 : 1;
  const std::size_t pixels = static_cast<std::size_t>(p.width) * p.height;
  p.channels = magic == "P5" ? 1 : 3;
  // jxrlib's writer puts a P6 signature on grey pictures: trust the size.
  if (littleEndian && body.size() == pixels * bytes)
    p.channels = 1;
  p.samples.resize(pixels * p.channels);
  // Missing bytes are an error, checked before the loop indexes the body; surplus bytes are
  // ignored.
  if (body.size() < p.samples.size() * bytes)
    throw std::runtime_error("short PNM: " + path.string());
  for (std::size_t i = 0; i < p.samples.size(); ++i) {
    if (bytes == 1)
      p.samples[i] = body[i];
    else if (littleEndian)
      p.samples[i] = static_cast<std::uint16_t>(body[2 * i] | body[2 * i + 1] << 8);
    else
      p.samples[i] = static_cast<std::uint16_t>(body[2 * i] << 8 | body[2 * i + 1]);
  }
  return p;
}

void WritePnm(const fs::path& path, const Picture& p, bool littleEndian)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Exactly one newline follows the maximum value, since any further character would be read as
  // sample data.
  out << (p.channels == 1 ? "P5" : "P6") << "\n" << p.width << " " << p.height << "\n" << p.maxval << "\n";
  for (std::uint16_t v : p.samples) {
    if (p.maxval <= 255) {
      out.put(static_cast<char>(v));
    } else if (littleEndian) {
      out.put(static_cast<char>(v & 0xFF));
      out.put(static_cast<char>(v >> 8));
    } else {
      out.put(static_cast<char>(v >> 8));
      out.put(static_cast<char>(v & 0xFF));
    }
  }
}

Picture FromRaw(qixRawBufferImage& image)
{
  const qixPixelFormat& f = image.GetStoredPixelFormat();
  const qixSize size = image.GetRawPixelDimensions();
  // The maximum follows from the bit depth: 8 bits give 255, 10 bits give 1023.
  Picture p{size.width, size.height, f.channels, (1 << f.bits) - 1, {}};
  const int bytes = f.bits > 8 ? 2 : 1;
  const bool reverse = f.channels == 3 && f.colourModel == qixPixelFormat::ModelBGR;
  p.samples.reserve(static_cast<std::size_t>(size.width) * size.height * f.channels);
  for (int y = 0; y < size.height; ++y) {
    // The address is asked for anew for each row, so no assumption is made about how the rows are
    // spaced in memory.
    const std::uint8_t* row = image.GetPixelAddress({0, y}, true);
    for (int x = 0; x < size.width; ++x) {
      for (int c = 0; c < f.channels; ++c) {
        const int slot = reverse ? 2 - c : c;
        // In an 8-bit BGR row, red of pixel 1 is slot 2, at byte 1 * 3 + 2 = 5. Two-byte samples
        // are read low byte first.
        const std::uint8_t* s = row + (static_cast<std::size_t>(x) * f.channels + slot) * bytes;
        p.samples.push_back(static_cast<std::uint16_t>(bytes == 1 ? s[0] : s[0] | s[1] << 8));
      }
    }
  }
  return p;
}

// Returns the largest difference of any sample, or -1 when the shapes differ, so a test for 0 also
// fails on a wrong size or channel count. The maxval fields are not compared.
int MaxDifference(const Picture& a, const Picture& b)
{
  if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
      a.samples.size() != b.samples.size())
    return -1;
  int most = 0;
  for (std::size_t i = 0; i < a.samples.size(); ++i)
    most = std::max(most, std::abs(static_cast<int>(a.samples[i]) - static_cast<int>(b.samples[i])));
  return most;
}

}  // namespace qixtest::codecs
