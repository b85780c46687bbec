#pragma once
// A small image for the pixel-operation tests: samples given row by row, rows
// padded with a sentinel byte so that tests see any write past a row's end.
#include "platform/pixelops/PixelOps.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pixelopstest {

inline constexpr std::uint8_t kPadByte = 0xA5;

class TestImage {
 public:
  // `pad` bytes after every row (even for 16-bit images).
  TestImage(int width, int height, int channels, int depth, const std::vector<int>& samples, int pad = 0)
      : width_(width), height_(height), channels_(channels), depth_(depth),
        stride_(static_cast<std::ptrdiff_t>(width) * channels * (depth / 8) + pad),
        words_((stride_ * height + 1) / 2 + 1)
  {
    std::memset(words_.data(), kPadByte, words_.size() * 2);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c) {
          const std::size_t i = (static_cast<std::size_t>(y) * width + x) * channels + c;
          Set(x, y, c, i < samples.size() ? samples[i] : 0);
        }
  }

  // An image of one repeated value.
  static TestImage Filled(int width, int height, int channels, int depth, int value, int pad = 0)
  {
    return TestImage(width, height, channels, depth,
                     std::vector<int>(static_cast<std::size_t>(width) * height * channels, value), pad);
  }

  platform::pixelops::ImageView View() { return {Bytes(), width_, height_, stride_, channels_, depth_}; }

  int At(int x, int y, int c = 0) const
  {
    const std::uint8_t* p = Bytes() + y * stride_ + (static_cast<std::ptrdiff_t>(x) * channels_ + c) * (depth_ / 8);
    if (depth_ == 8)
      return *p;
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }

  void Set(int x, int y, int c, int value)
  {
    std::uint8_t* p = Bytes() + y * stride_ + (static_cast<std::ptrdiff_t>(x) * channels_ + c) * (depth_ / 8);
    if (depth_ == 8) {
      *p = static_cast<std::uint8_t>(value);
    } else {
      const auto v = static_cast<std::uint16_t>(value);
      std::memcpy(p, &v, 2);
    }
  }

  // Every sample, row by row, without the padding.
  std::vector<int> Samples() const
  {
    std::vector<int> out;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        for (int c = 0; c < channels_; ++c)
          out.push_back(At(x, y, c));
    return out;
  }

  // True when no padding byte (nor the byte after the last row) changed.
  bool PaddingIntact() const
  {
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width_) * channels_ * (depth_ / 8);
    const std::uint8_t* bytes = Bytes();
    for (int y = 0; y < height_; ++y)
      for (std::ptrdiff_t i = rowBytes; i < stride_; ++i)
        if (bytes[y * stride_ + i] != kPadByte)
          return false;
    const std::size_t used = static_cast<std::size_t>(stride_ * (height_ - 1) + rowBytes);
    for (std::size_t i = used; i < words_.size() * 2; ++i)
      if (bytes[i] != kPadByte)
        return false;
    return true;
  }

 private:
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(words_.data()); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(words_.data()); }

  int width_;
  int height_;
  int channels_;
  int depth_;
  std::ptrdiff_t stride_;
  std::vector<std::uint16_t> words_;  // 16-bit storage keeps 16-bit samples aligned
};

}  // namespace pixelopstest
