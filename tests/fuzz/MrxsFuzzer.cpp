// libFuzzer target of the MRXS reader: the input is a whole slide folder in
// one buffer - three parts, each a 4-byte little-endian length and that many
// bytes: Slidedat.ini, the index file "Index.dat" and the data file
// "Data0000.dat" (the last part takes the rest when its length runs past
// the end). They are written into a folder of the process beside an empty
// "fuzz.mrxs", as the reader finds them on disk, and the slide is opened
// through the registry's own open path, drawn small, its metadata and
// associated images read. Errors of the qixException family are the
// expected outcome of most inputs.
#include "files/qixFile.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/fuzz/FuzzSlide.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

const std::filesystem::path& Folder()
{
  static const std::filesystem::path folder = [] {
    const std::filesystem::path& p = qixfuzz::ProcessFolder("qix-mrxs-fuzz-");
    std::filesystem::create_directories(p / "fuzz");
    std::ofstream(p / "fuzz.mrxs", std::ios::binary | std::ios::trunc);
    return p;
  }();
  return folder;
}

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The next part of the input: its length word, then its bytes (cut at the
// end of the input).
bool NextPart(const std::uint8_t*& at, const std::uint8_t* end, const std::uint8_t*& part, std::size_t& size)
{
  if (end - at < 4)
    return false;
  std::uint32_t length = 0;
  std::memcpy(&length, at, 4);
  at += 4;
  size = std::min<std::size_t>(length, static_cast<std::size_t>(end - at));
  part = at;
  at += size;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  const std::uint8_t* at = data;
  const std::uint8_t* end = data + size;
  const char* const names[] = {"Slidedat.ini", "Index.dat", "Data0000.dat"};
  for (const char* name : names) {
    const std::uint8_t* part = nullptr;
    std::size_t length = 0;
    const std::filesystem::path path = Folder() / "fuzz" / name;
    if (NextPart(at, end, part, length)) {
      Write(path, part, length);
    } else {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  }
  qixfuzz::OpenAndReadSlide(std::make_unique<qixLocalFile>(qixFilename((Folder() / "fuzz.mrxs").string())));
  return 0;
}
