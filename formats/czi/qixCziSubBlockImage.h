#pragma once
// qixCziSubBlockImage: one stored tile (sub-block) of a CZI file, created for
// every directory entry when the file opens. It knows its pixel format,
// stored size, physical rectangle and channel without reading the file;
// every pixel operation reads the sub-block's segment header, makes a
// decoder over the pixel data, forwards the operation and frees it again.
//
// Pixel types: 0 Gray8, 1 Gray16, 3 Bgr24, 4 Bgr48; any other is refused at
// construction (1028 "Pixel type %d not supported"). The bits per channel
// are the channel's component bit count when given, else the file-wide
// count when given, never more than the pixel type stores.
//
// Compressions: 0 uncompressed (qixRawFileImage), 1 JPEG (qixJpegFileImage,
// announced at the stored size), 4 JPEG XR (qixJpegXrFileImage at the stored
// size). 2 (LZW) and unknown codes are refused at the first pixel operation
// with 1028 "LZW compression not supported" / "unknown compression scheme".
//
// A segment whose id reads "DELETED" has no pixels: drawing it draws
// nothing, GetDataSize and GetCompatiblePixelFormats refuse with 1024; the
// file is not read again once that is known.
//
// Bound checks: the segment header and the pixel data must lie inside the
// file (qixImageException 1037 naming the sub-block's position otherwise).
//
// Threads: every operation opens its own accessor and decoder; the deleted
// flag and the background cache are written whole, so tile-loader threads
// may draw one tile at once.
#include "files/qixFile.h"
#include "formats/czi/qixCziDirectory.h"
#include "formats/czi/qixCziMetadata.h"
#include "image/qixImage.h"

#include <atomic>
#include <memory>

class qixCziSubBlockImage final : public qixImage {
 public:
  // file and channel are borrowed and must outlive the image; rectangle is
  // the tile's physical rectangle in nanometres.
  qixCziSubBlockImage(qixFile* file, const CziDirectoryEntry& entry, const CziChannelInfo* channel,
                      std::int32_t fileBits, const qixRect& rectangle);
  ~qixCziSubBlockImage() override;

  const CziDirectoryEntry& GetEntry() const { return m_entry; }
  bool IsDeleted() const { return m_deleted.load(); }

  std::int32_t GetNoChannels() const override { return m_format.channels; }
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override { return m_format; }
  std::int32_t GetBitsPerChannel() const override { return m_format.bits; }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Adds "wavelength" (this tile's WaveLength) to the options unless given.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // BitsPerChannel, FilterSetName, IlluminationMode and WaveLength from the
  // channel; BackgroundColor computed once from the decoded tile (black for
  // a deleted one); other keys the image base's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  qixColor CalculateBackground(const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;

  // The decoder of the tile's pixels, or null for a deleted segment. The
  // caller owns it. Throws the refusals above and the file's read errors.
  std::unique_ptr<qixImage> LoadImage() const;

 private:
  qixFile* m_file;
  CziDirectoryEntry m_entry;
  const CziChannelInfo* m_channel;
  qixPixelFormat m_format;
  mutable std::atomic<bool> m_deleted{false};
};
