#pragma once
// qixMrxsJpegTile: a later JPEG tile of an MRXS level, kept as its byte
// range in the data file of the level's first tile (the prototype, a
// qixJpegFileImage over a file region). Drawing it takes the tile's stream
// from the prototype's tile cache (formats/mrxs/qixJpegTileCache.h), keyed
// by this tile's address, so tiles must not move once drawn; without a
// cache a new JPEG file image is made over the range each time. Tiles
// decode with the prototype's colour code, wavelength and colour profile,
// given to a cached image once when it is read: a cached image is shared by
// every thread that draws the tile, so drawing never changes it.
//
// A tile that its level cuts into several placed pieces (the coarser
// levels) is drawn at 1:1 (source and destination rectangles of one size)
// from the whole decoded tile when the cache keeps decoded tiles, since a
// region draws its pieces one after another; the pixels are those the
// stream's own decode of the rectangle gives. A tile placed whole, and
// scaled draws, decode only what the rectangle needs from the stream (at
// a reduced scale where it can).
#include "codecs/qixJpegFileImage.h"
#include "image/qixImageTile.h"

class qixRawBufferImage;

class qixMrxsJpegTile final : public qixImageTile<qixJpegFileImage> {
 public:
  // cut: the level places the tile as several pieces.
  qixMrxsJpegTile(qixJpegFileImage* prototype, const qixFileRange& range, bool cut = false)
      : qixImageTile<qixJpegFileImage>(prototype, range), m_cut(cut)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;

 private:
  // The whole tile decoded, from the cache (which must keep decoded tiles).
  std::shared_ptr<qixRawBufferImage> Decoded() const;

  bool m_cut;
};
