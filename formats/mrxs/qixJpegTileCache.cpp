/*
 * Turns a tile's byte range into a shared JPEG image, with the lookup and storage left to
 * GetStream.
 */
#include "formats/mrxs/qixJpegTileCache.h"

#include "codecs/qixJpegBufferImage.h"

std::shared_ptr<qixJpegBufferImage> qixJpegTileCache::GetTile(qixFile& region, std::uint64_t key, int colorCode,
                                                              const std::function<void(qixJpegBufferImage&)>& prepare)
{
  // On a hit the loader does not run, so colorCode and prepare have no effect: the image keeps the
  // settings of its first caller.
  const std::shared_ptr<qixImage> stream = GetStream(key, [&]() -> std::shared_ptr<qixImage> {
    qixFileAccessor accessor = region.OpenRead(0, 0);
    qixBuffer bytes = accessor.ReadBuffer("cached JPEG tile");
    accessor.Close();
    qixJpegParameters parameters;
    parameters.colorCode = colorCode;
    auto image = std::make_shared<qixJpegBufferImage>(std::move(bytes), parameters);
    if (prepare)
      prepare(*image);
    return image;
  });
  return std::dynamic_pointer_cast<qixJpegBufferImage>(stream);
}
