#pragma once
// A JPEG XR slide made for a test, and its decoder processes stopped (as a
// stream that makes jxrlib loop leaves them) and resumed.
#include "tests/common/DecoderProcesses.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace jxrstalltest {

namespace fs = std::filesystem;

// A 24-bit BMP of w x h pixels with a pattern, encoded into `jxr` by
// jxrlib's encoder, lossy so that the stream stays small (a request of a
// few tens of KB is taken whole even by a stopped process, whose stall then
// comes where a stream that makes jxrlib loop stalls: after the request);
// false when the encoder is missing or fails.
inline bool MakeJxr(const fs::path& folder, const fs::path& jxr, int w, int h)
{
  const int row = (w * 3 + 3) / 4 * 4;
  const int size = 54 + row * h;
  std::vector<char> b(static_cast<std::size_t>(size), 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(at + i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, static_cast<std::uint32_t>(row * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        b[static_cast<std::size_t>(54 + y * row + x * 3 + c)] = static_cast<char>(((x >> 3) * (c + 1) + (y >> 2)) & 0xFF);
  const fs::path bmp = folder / "in.bmp";
  std::ofstream(bmp, std::ios::binary).write(b.data(), size);
  const std::string command = "JxrEncApp -i '" + bmp.string() + "' -o '" + jxr.string() + "' -q 60 >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(jxr);
}

using qixtest::StopIdleDecoderProcesses;

inline void Resume(const std::vector<pid_t>& stopped) { qixtest::ResumeDecoderProcesses(stopped); }

// A stream of its own for each test (the decoder remembers failed
// streams): the made stream with the test's name after its end; empty when
// the encoder is missing.
inline fs::path MakeOwnJxr(const fs::path& folder, int w, int h)
{
  const fs::path made = folder / "made.jxr";
  if (!MakeJxr(folder, made, w, h)) return {};
  std::ifstream in(made, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  const fs::path slide = folder / "slide.jxr";
  std::ofstream(slide, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return slide;
}

}  // namespace jxrstalltest
