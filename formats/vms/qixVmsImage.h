#pragma once
// qixVmsImage ("Virtual Microscope Specimen", extension "vms"): the maker's
// older multi-file slide format. The "vms" file is an INI-style header
// naming, in its folder, a grid of JPEG files per focal layer
// (NoJpegColumns x NoJpegRows; "ImageFile", "ImageFile(c,r)" on layer 0,
// "ImageFile(n,c,r)" on layer n), one map image per layer ("MapFile",
// "MapFile(n)"), a macro and an optimisation file with the offset of every
// MCU row of every JPEG file (40-byte records, the first 32-bit
// little-endian field the offset, in tile order).
//
// Layers come in the order n = 0, -B .. -1, 1 .. (B = (NoLayers - 1) / 2),
// z = LayerSpacing x (LayerOffset + n). Each layer is a qixTiledImage of
// its JPEG files; maps are placed on the slide centre.
//
// Authentication: "AuthCode" must equal ComputeVmsAuthCode of the layer-0
// map file (below); 0 or a mismatch fails the open with 1032.
//
// ConvertTo draws the layer chosen for scale 1 and z 0, as the VMU reader
// does. Names from the header stay inside the header's folder (see
// ResolveSlideMember). Failures: a missing or unreadable JPEG or map file
// throws 1037 with its name (or the open error of the file layer); a layer
// without tiles 1037 "No tiles present".
#include "image/qixFileImage.h"
#include "image/qixZStackImage.h"

#include <memory>
#include <vector>

class qixIniFile;

class qixVmsImage final : public virtual qixFileImage, public virtual qixZStackImageBase {
 public:
  qixVmsImage(std::unique_ptr<qixFile> header, const qixImageOptions& options);
  ~qixVmsImage() override;

  // The maps when the first map's width / the image's width is at least the
  // scale, else the layers; of those the one whose PhysicalZ is nearest z
  // (the first on a tie).
  qixImage* ChooseImage(double scale, std::int32_t z) const;
  const std::vector<std::unique_ptr<qixImage>>& GetLayerImages() const { return m_layerImages; }
  const std::vector<std::unique_ptr<qixImage>>& GetMapImages() const { return m_maps; }

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
  std::int32_t GetNoChannels() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  std::uint64_t GetDataSize() const override { return qixFileImage::GetDataSize(); }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  void Close() override;

 private:
  // Open reads the header in steps: the layers with their tiles and maps,
  // the authentication code, the header's metadata, the macro image.
  void Open(const qixIniFile& ini);
  void OpenLayers(const qixIniFile& ini, const qixRect& physical);
  void ReadHeaderMetadata(const qixIniFile& ini);
  std::unique_ptr<qixImage> OpenSiblingImage(const qixString& value);
  qixImage& First(const char* operation) const;

  std::vector<std::unique_ptr<qixImage>> m_layerImages;
  std::vector<std::unique_ptr<qixImage>> m_maps;
};

// The authentication code of a VMS slide's map file: eight bytes of the
// file - at offsets 16, 64, 256 and 1024 and at 1/5, 2/5, 3/5 and 4/5 of its
// size (offsets beyond the end wrap around the size) - folded in that order
// into 32 bits with FNV-1a (start 0x811C9DC5, prime 16777619). A file that
// cannot be read, or is empty, gives 0; a computed 0 becomes 1 so that 0
// never authenticates.
std::uint32_t ComputeVmsAuthCode(const qixFilename& mapFile);

std::unique_ptr<qixFileImage> CreateVmsImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
