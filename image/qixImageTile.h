#pragma once
// qixImageTile<T>: one strip or tile of a level of a tiled file format. A
// level holds a great many tiles, so a tile keeps only two things: a
// borrowed prototype - the full file image (of class T) of the first tile of
// the same pixel size, which answers every descriptive question for all
// tiles of its size - and the byte range of its own compressed data in the
// prototype's file. Only when pixels are asked for does the tile make a
// fresh decoder image over its own bytes (CreateImage), use it once and let
// it go.
//
// Because the description is the prototype's, SetMetadata or SetWavelength
// through one tile changes it for every tile of that prototype.
//
// Ownership: the prototype is borrowed and must outlive every tile that
// points to it (in a tiled image it is an entry of the same grid).
// Tiles are plain values that may be copied and kept in arrays.
//
// A prototype that lends its tiles a cache of decoded tiles
// (qixTileCacheUser, image/qixTileCache.h) has every region of a tile drawn
// from the tile's raw copy held there, made once by a decoder image as
// below: the same pixels, decoded once while they stay in the cache.
//
// Threads: a tile holds no mutable state; tiles of one prototype may be
// drawn from several threads at once (they only read the prototype).
#include "files/qixFileRegion.h"
#include "image/qixImage.h"
#include "image/qixTileCache.h"

#include <memory>

template <class T>
class qixImageTile : public qixLightweightImage {
 public:
  qixImageTile(T* prototype, const qixFileRange& range) : m_prototype(prototype), m_range(range) {}
  qixImageTile(const qixImageTile& other) : qixLightweightImage(), m_prototype(other.m_prototype), m_range(other.m_range)
  {
  }
  qixImageTile& operator=(const qixImageTile& other)
  {
    m_prototype = other.m_prototype;
    m_range = other.m_range;
    return *this;
  }
  ~qixImageTile() override = default;

  T* GetPrototype() const { return m_prototype; }
  const qixFileRange& GetRange() const { return m_range; }

  // A new image that decodes this tile's bytes (or a shared one from a tile
  // cache). Throws the decoder's errors.
  virtual std::shared_ptr<qixImage> CreateImage() const = 0;

  // The description: the prototype's.
  qixSize GetRawPixelDimensions() const override { return m_prototype->GetRawPixelDimensions(); }
  std::int32_t GetNoChannels() const override { return m_prototype->GetNoChannels(); }
  std::uint64_t GetDataSize() const override { return m_prototype->GetDataSize(); }
  const qixString& GetClassName() const override { return m_prototype->GetClassName(); }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return m_prototype->GetCompatiblePixelFormats(); }
  qixPixelFormat GetPixelFormat() const override { return m_prototype->GetPixelFormat(); }
  std::int32_t GetBitsPerChannel() const override { return m_prototype->GetBitsPerChannel(); }
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override
  {
    return m_prototype->GetMetadata(key, options);
  }
  void SetMetadata(const qixMetadataKey& key, const qixVariant& value) override
  {
    m_prototype->SetMetadata(key, value);
  }
  float GetWavelength(const qixImageOptions& options = qixEmptyOptions) const override
  {
    return m_prototype->GetWavelength(options);
  }
  void SetWavelength(float nanometres) override { m_prototype->SetWavelength(nanometres); }

  // A decoder image with the prototype's wavelength and colour profile
  // draws the rectangles (tile pixels), passed on unchanged.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override
  {
    const auto decoder = [this] {
      const std::shared_ptr<qixImage> image = CreateImage();
      image->SetWavelength(m_prototype->GetWavelength(qixEmptyOptions));
      image->ShareColorProfile(*m_prototype);
      return image;
    };
    if (const auto* user = dynamic_cast<const qixTileCacheUser*>(m_prototype); user && user->GetTileCache()) {
      if (DrawTileFromCache(*user->GetTileCache(), user->GetTileCacheOwner(), TileKeyOf(m_range), *m_prototype,
                            decoder, destination, sourceRect, destinationRect, options))
        return;
    }
    decoder()->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
  }
  // A decoder image with the prototype's wavelength converts itself (the
  // colour profile is not shared on this path).
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override
  {
    const std::shared_ptr<qixImage> image = CreateImage();
    image->SetWavelength(m_prototype->GetWavelength(qixEmptyOptions));
    image->ConvertTo(destination, options);
  }

 private:
  T* m_prototype;
  qixFileRange m_range;
};

// The file whose absolute byte ranges the tiles of a prototype address: the
// file under the prototype's region, or the prototype's file itself.
inline qixFile* GetRangeBaseFile(qixFile* file)
{
  if (auto* region = dynamic_cast<qixFileRegion*>(file))
    return region->GetUnderlyingFile();
  return file;
}

class qixFileImage;

// The byte range of a tile in the file under its prototype's region, as the
// file of the tile's decoder image.
std::unique_ptr<qixFileRegion> MakeTileRegion(qixFileImage& prototype, const qixFileRange& range);
