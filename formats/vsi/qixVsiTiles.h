#pragma once
// The tile images of VSI chunks. The first chunk of a plane's pyramid (and
// any chunk whose range cannot be packed) becomes a full decoder image, the
// plane's template; every other chunk is a light tile (image/qixImageTile.h)
// that keeps a pointer to the template and its packed byte range and makes
// a decoder image over its own bytes for each draw.
//
// Ownership: templates are held by shared pointers - the template slot, the
// grid entry that shows the template's own chunk (qixVsiTemplateTile) and
// every level whose light tiles point at it (qixVsiTiledImage keeps them) -
// so dropping one level neither frees a template that other levels use nor
// keeps one alive that no level uses. The ETS file object is shared by the
// frame file record and every level.
//
// Threads: tiles hold no mutable state; they may be drawn from several
// threads at once.
#include "codecs/bmp/qixBmpFileImage.h"
#include "codecs/png/qixPngImage.h"
#include "codecs/qixJpegFileImage.h"
#include "formats/raw/qixRawFileImage.h"
#include "formats/vsi/qixVsiFrameFile.h"
#include "image/qixFileImage.h"
#include "image/qixImageTile.h"

#include <memory>

// The grid entry of a template's own chunk: forwards every operation to
// the shared template.
class qixVsiTemplateTile final : public qixLightweightImage {
 public:
  explicit qixVsiTemplateTile(std::shared_ptr<qixFileImage> image) : m_image(std::move(image)) {}

  qixFileImage& GetImage() const { return *m_image; }
  const std::shared_ptr<qixFileImage>& GetShared() const { return m_image; }

  qixSize GetRawPixelDimensions() const override { return m_image->GetRawPixelDimensions(); }
  std::int32_t GetNoChannels() const override { return m_image->GetNoChannels(); }
  std::uint64_t GetDataSize() const override { return m_image->GetDataSize(); }
  const qixString& GetClassName() const override { return m_image->GetClassName(); }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return m_image->GetCompatiblePixelFormats(); }
  qixPixelFormat GetPixelFormat() const override { return m_image->GetPixelFormat(); }
  std::int32_t GetBitsPerChannel() const override { return m_image->GetBitsPerChannel(); }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override
  {
    m_image->ConvertTo(destination, options);
  }
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override
  {
    m_image->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
  }
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override
  {
    return m_image->GetMetadata(key, options);
  }
  void SetMetadata(const qixMetadataKey& key, const qixVariant& value) override { m_image->SetMetadata(key, value); }
  float GetWavelength(const qixImageOptions& options = qixEmptyOptions) const override
  {
    return m_image->GetWavelength(options);
  }
  void SetWavelength(float nanometres) override { m_image->SetWavelength(nanometres); }

 private:
  std::shared_ptr<qixFileImage> m_image;
};

// The ETS file under a template's file: a decoder image may hold its chunk
// as a region of a region (the bitmap image keeps its pixel rows so), and
// chunk ranges are offsets of the ETS file itself.
qixFile* GetVsiChunkBaseFile(const qixFileImage& image);

// An uncompressed chunk: a raw file image of the template's size and format
// over its own bytes.
class qixRawTile final : public qixImageTile<qixRawFileImage> {
 public:
  qixRawTile(qixRawFileImage* prototype, const qixFileRange& range) : qixImageTile<qixRawFileImage>(prototype, range)
  {
  }
  std::shared_ptr<qixImage> CreateImage() const override;
};

// A chunk that describes itself (JPEG, PNG, bitmap): a reading image of
// class T over its own bytes.
template <class T>
class qixSimpleImageTile final : public qixImageTile<T> {
 public:
  qixSimpleImageTile(T* prototype, const qixFileRange& range) : qixImageTile<T>(prototype, range) {}
  std::shared_ptr<qixImage> CreateImage() const override
  {
    auto region = std::make_unique<qixFileRegion>(GetVsiChunkBaseFile(*this->GetPrototype()), this->GetRange());
    return std::make_shared<T>(std::move(region), true);
  }
};

// The tile of one chunk (see the top). The template slot holds the plane's
// current template; it is filled by the call that makes a full decoder
// image. bits: the bits per channel of raw and JPEG 2000 chunks. A template
// that keeps decoded tiles (JPEG 2000) is given cache, the slide's cache of
// decoded tiles, when there is one: its own chunk and its light tiles are
// then drawn from their raw copies held there. Throws
// qixImageException 1028 "Unexpected compression format in chunk (%d)" and
// the decoder's errors.
std::unique_ptr<qixLightweightImage> CreateVsiChunkTile(const qixVsiChunk& chunk, const qixVsiEtsHeader& ets,
                                                        const std::shared_ptr<qixFile>& file, std::int32_t bits,
                                                        const qixSize& tileSize,
                                                        std::shared_ptr<qixFileImage>& templateSlot,
                                                        const std::shared_ptr<qixTileCache>& cache = nullptr);
