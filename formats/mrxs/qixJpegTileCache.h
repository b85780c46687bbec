#pragma once
// qixJpegTileCache: the tile cache (image/qixTileCache.h) of an MRXS slide,
// which reads its JPEG streams itself. A level holds thousands of small JPEG
// tiles that are drawn again and again by several tile-loader threads, and
// at the coarser levels every stored tile is cut into many placed pieces
// that one region draws one after another: the streams are kept as shared
// qixJpegBufferImage objects (100 unless set otherwise), and whole decoded
// tiles under the byte cap so that the pieces of one stored tile decode it
// once. A tile is known by the identity (address) of the tile object that
// asks for it.
#include "files/qixFile.h"
#include "image/qixTileCache.h"

#include <functional>
#include <memory>

class qixJpegBufferImage;

class qixJpegTileCache final : public qixTileCache {
 public:
  // The tile's stream: the cached one, else one read from the region (a
  // file spanning exactly the tile's JPEG bytes, read whole into a buffer
  // "cached JPEG tile") and stored under the key. The image reads its size
  // from the stream; colorCode is the library colour code it decodes with
  // (255: from the stream). prepare, when given, is called on a newly read
  // image before any other thread can see it (images handed out are shared
  // and must not be changed afterwards).
  std::shared_ptr<qixJpegBufferImage> GetTile(qixFile& region, std::uint64_t key, int colorCode = 255,
                                              const std::function<void(qixJpegBufferImage&)>& prepare = {});
};
