#pragma once
// Helpers of the image-codec tests: outside tools (ImageMagick, pngcheck,
// jxrlib's and OpenJPEG's command-line programs) that make inputs and decode
// them independently, pictures in PNM files, and the samples of raw images.
#include "image/qixRawBufferImage.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qixtest::codecs {

// True when an executable of that name is on the PATH.
bool HaveTool(const char* name);
// Runs a shell command with its output discarded; true on exit status 0.
bool RunTool(const std::string& command);
// A path quoted for the shell.
std::string Quote(const std::filesystem::path& path);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Interleaved samples, red first for colour.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  int maxval = 255;
  std::vector<std::uint16_t> samples;

  std::uint16_t At(int x, int y, int c) const
  {
    return samples[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
};

// Gradients with a disc and noise; samples below maxval + 1.
Picture MakePicture(int width, int height, int channels, int maxval, unsigned seed = 7);

// Binary PGM / PPM (P5 / P6), 16-bit samples big-endian as the format says;
// jxrlib's tools write native little-endian words instead (littleEndian).
Picture ReadPnm(const std::filesystem::path& path, bool littleEndian = false);
void WritePnm(const std::filesystem::path& path, const Picture& picture, bool littleEndian = false);

// The samples of a raw image (8- or 16-bit, grey or colour in either
// order), red first.
Picture FromRaw(qixRawBufferImage& image);

// Largest difference of corresponding samples; -1 when the sizes or channel
// counts differ.
int MaxDifference(const Picture& a, const Picture& b);

}  // namespace qixtest::codecs
