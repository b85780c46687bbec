#pragma once
// A minimal JPEG reader and writer built on the coding primitives, for the
// tests only: just enough marker handling to decode the scans of streams
// that cjpeg writes (baseline and progressive, 1 or 3 components, any
// sampling up to 2x2, restart intervals) and to write a baseline stream for
// djpeg to read.
#include <cstdint>
#include <string>
#include <vector>

namespace qixtest::jpeg {

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 3 RGB
  std::vector<std::uint8_t> pixels;
};

struct DecodeResult {
  bool ok = false;
  std::string error;
  Image image;
  // Tables as the stream holds them (zig-zag DQT values; DHT counts and
  // symbols by class * 4 + id), for comparing with the Annex K constants.
  std::vector<std::uint8_t> dqt[4];
  std::vector<std::uint8_t> dhtCounts[8];
  std::vector<std::uint8_t> dhtValues[8];
  int scans = 0;
  int restartMarkers = 0;
};

// Decodes a whole stream at full scale, with chroma upsampled by
// replication. Never throws; a corrupt stream gives ok = false.
DecodeResult Decode(const std::vector<std::uint8_t>& stream);

// Encodes an RGB image as a baseline YCbCr stream with the Annex K tables
// scaled to the quality (as common encoders scale them), the given sampling
// (1 = 4:4:4, 2 = 4:2:2, 3 = 4:2:0) and restart interval in MCUs.
std::vector<std::uint8_t> EncodeRgb(const Image& rgb, int quality, int sampling, int restartInterval);

bool WritePnm(const std::string& path, const Image& image);
bool ReadPnm(const std::string& path, Image& image);

}  // namespace qixtest::jpeg
