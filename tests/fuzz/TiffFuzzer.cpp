// libFuzzer target of the TIFF family: the input is a TIFF file held in
// memory. It is opened as a TIFF image and drawn small, and its directory
// chain is walked with every directory made into an image. Errors of the
// qixException family are the expected outcome of most inputs; anything
// else (a crash, a sanitizer report, another exception) is a finding.
#include "formats/tiff/qixTiffImage.h"
#include "formats/tiff/qixTiffLayout.h"
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;
// Strips and tiles are decoded whole; larger ones are not drawn.
constexpr std::int64_t kMaxDrawnTileBytes = 4 << 20;

class FuzzFile final : public qixFile {
 public:
  FuzzFile(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(static_cast<std::int64_t>(size)) {}
  std::unique_ptr<qixFileAccessorBase> Open(int flags) override;
  qixFilename GetFilename() const override { return qixFilename("fuzz.tif"); }
  std::int64_t GetSize() override { return m_size; }

  const std::uint8_t* m_data;
  std::int64_t m_size;
};

class FuzzAccessor final : public qixFileAccessorBase {
 public:
  FuzzAccessor(const FuzzFile& file, int flags) : m_file(file), m_flags(flags) {}
  bool IsOpen() const override { return true; }
  std::uint32_t Read(void* buffer, std::uint32_t count, const qixString& label) override
  {
    const std::int64_t available = std::max<std::int64_t>(0, m_file.m_size - m_position);
    const auto done = static_cast<std::uint32_t>(std::min<std::int64_t>(count, available));
    if (done > 0)
      std::memcpy(buffer, m_file.m_data + m_position, done);
    m_position += done;
    if (done < count && !(m_flags & FileNoThrow))
      throw qixException(4, "Reading fuzz.tif#" + label + " failed", false);
    return done;
  }
  std::uint32_t Write(const void*, std::uint32_t, const qixString&) override { return 0; }
  void Seek(std::int64_t offset, int origin) override
  {
    const std::int64_t base = origin == SeekBegin ? 0 : origin == SeekCurrent ? m_position : m_file.m_size;
    if (base + offset >= 0)
      m_position = base + offset;
  }
  std::int64_t Tell() override { return m_position; }
  std::int64_t GetSize() override { return m_file.m_size; }
  void SetEof() override {}
  void Close() override {}

 private:
  const FuzzFile& m_file;
  int m_flags;
  std::int64_t m_position = 0;
};

std::unique_ptr<qixFileAccessorBase> FuzzFile::Open(int flags)
{
  return std::make_unique<FuzzAccessor>(*this, flags);
}

bool SmallEnough(qixTiffReader& reader, const qixTiffTagBlock& block)
{
  const std::optional<qixTiffLayout> layout = ReadTiffLayout(reader, block, false);
  return layout && std::int64_t{layout->tileSize.width} * layout->tileSize.height * 6 <= kMaxDrawnTileBytes;
}

void Draw(qixImage& image)
{
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  try {
    FuzzFile file(data, size);
    qixTiffReader reader(&file);
    std::int64_t offset = reader.GetFirstIfdOffset();
    bool more = true;
    for (int page = 0; more && page < 64; ++page) {
      qixTiffTagBlock block;
      more = reader.ReadDirectory(offset, block);
      if (!SmallEnough(reader, block))
        continue;
      if (std::unique_ptr<qixImage> image = reader.CreateImage(block, false))
        Draw(*image);
    }
  } catch (const qixException&) {
  }
  try {
    auto file = std::make_unique<FuzzFile>(data, size);
    {
      qixTiffReader probe(file.get());
      std::int64_t offset = probe.GetFirstIfdOffset();
      qixTiffTagBlock block;
      probe.ReadDirectory(offset, block);
      if (!SmallEnough(probe, block))
        return 0;
    }
    qixTiffImage image(std::move(file), true);
    Draw(image);
  } catch (const qixException&) {
  }
  return 0;
}
