/*
 * Saves an image as an uncompressed RGB TIFF in one forward pass. WriteTiffFile fills the tag
 * block while it writes the data: an entry that points at data takes the accessor's position just
 * before those data go out, so each such AddEntry must stay directly ahead of its writes. The
 * directory's own offset is known only at the end, so the header carries 0 there until the last
 * write fills it in.
 */
#include "formats/tiff/qixTiffWriter.h"

#include "formats/tiff/qixTiffTagBlock.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kTiffHeaderBytes = 12;

void WriteWords(qixFileAccessor& accessor, std::initializer_list<std::uint32_t> words)
{
  for (const std::uint32_t w : words)
    accessor.Write(&w, 4);
}

}  // namespace

std::uint32_t TiffPixelsPerCentimetre(std::int64_t pixels, std::int64_t nanometres)
{
  // 20,000 pixels over 5,000,000 nm (0.5 cm) give 40,000. A length of 0 divides to infinity, which
  // the upper limit catches, or to NaN when the pixels are 0 too.
  const double perCentimetre = static_cast<double>(pixels) / (static_cast<double>(nanometres) / 10000000.0);
  // Negated because NaN fails the comparison and must also give 0.
  if (!(perCentimetre >= 0.0))
    return 0;
  if (perCentimetre >= 4294967295.0)
    return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(perCentimetre);
}

qixSize WriteTiffFile(qixFileAccessor& accessor, qixImage& source, const qixImageOptions& options)
{
  const qixRect bounds = source.GetPhysicalBounds();
  const std::int64_t boundsWidth = std::int64_t{bounds.right} - bounds.left;
  const std::int64_t boundsHeight = std::int64_t{bounds.bottom} - bounds.top;
  const bool physical = boundsWidth > 0 && boundsHeight > 0;

  const qixRawImageRef copy = source.CreateRawCopy({qixPixelFormatRange::Single(qixPixelFormatRGB8)}, options);
  qixRawBufferImage& raw = copy.Get();
  const qixSize size = raw.GetRawPixelDimensions();
  const std::uint64_t rowBytes = std::uint64_t{static_cast<std::uint32_t>(size.width)} * 3;
  const std::uint64_t pixelBytes = rowBytes * static_cast<std::uint32_t>(size.height);
  const std::uint64_t ifdBytes = 2 + 13 * 12 + 4;
  // The two resolution pairs (16 bytes) and 13 entries are counted even when a missing physical
  // size leaves some out, so the sum is an upper bound. Once it passes, the 32-bit offsets and
  // byte counts below cannot overflow.
  if (kTiffHeaderBytes + 24 + 16 + pixelBytes + ifdBytes > 0xFFFFFFFFull) {
    const qixFile* file = accessor.GetFile();
    throw qixImageException(7, file ? qixString(file->GetFilename()) : qixString());
  }

  accessor.Seek(0);
  const std::uint8_t header[kTiffHeaderBytes] = {'I', 'I', 42, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  accessor.Write(header, kTiffHeaderBytes);

  qixTiffTagBlock block;
  block.Reset(20);
  block.AddEntry(qixTiffTag::SamplesPerPixel, TiffShort, 1, 3);
  block.AddEntry(qixTiffTag::BitsPerSample, TiffShort, 1, 8);
  block.AddEntry(qixTiffTag::Compression, TiffShort, 1, 1);
  block.AddEntry(qixTiffTag::Photometric, TiffShort, 1, 2);
  // Six LONGs do not fit inline, so the value is the offset of the words written next.
  block.AddEntry(qixTiffTag::ReferenceBlackWhite, TiffLong, 6, accessor.TellU32());
  WriteWords(accessor, {0, 255, 0, 255, 0, 255});
  block.AddEntry(qixTiffTag::ImageWidth, TiffLong, 1, static_cast<std::uint32_t>(size.width));
  block.AddEntry(qixTiffTag::ImageLength, TiffLong, 1, static_cast<std::uint32_t>(size.height));
  block.AddEntry(qixTiffTag::RowsPerStrip, TiffLong, 1, static_cast<std::uint32_t>(size.height));

  if (physical) {
    block.AddEntry(qixTiffTag::XResolution, TiffRational, 1, accessor.TellU32());
    WriteWords(accessor, {TiffPixelsPerCentimetre(size.width, boundsWidth), 1});
    block.AddEntry(qixTiffTag::YResolution, TiffRational, 1, accessor.TellU32());
    WriteWords(accessor, {TiffPixelsPerCentimetre(size.height, boundsHeight), 1});
    block.AddEntry(qixTiffTag::ResolutionUnit, TiffShort, 1, 3);
  }

  block.AddEntry(qixTiffTag::StripOffsets, TiffLong, 1, accessor.TellU32());
  block.AddEntry(qixTiffTag::StripByteCounts, TiffLong, 1, static_cast<std::uint32_t>(pixelBytes));
  for (std::int32_t y = 0; y < size.height; ++y)
    accessor.Write(raw.GetPixelAddress({0, y}, true), static_cast<std::uint32_t>(rowBytes), "BitmapData");

  const std::uint32_t ifdOffset = accessor.TellU32();
  block.Write(accessor);
  // Must come before the seek, while the position is still behind the directory.
  accessor.SetEof();
  accessor.Seek(4);
  accessor.Write(&ifdOffset, 4);
  return size;
}
