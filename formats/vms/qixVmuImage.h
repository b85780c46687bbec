#pragma once
// qixVmuImage ("Uncompressed Virtual Microscope Specimen", extension "vmu"):
// the maker's older multi-file format for uncompressed slides. The "vmu"
// file is an INI-style header (keys looked up in all sections) naming, in
// the header's folder:
//   ImageFile(i)  one file per focal layer, i = -h .. h with
//                 h = (NoLayers - 1) / 2 (always an odd count); layer i has
//                 z = LayerSpacing x (LayerOffset + i);
//   MapFile       a reduced copy (MapScale) of the slide, optional;
//   MacroImage    the slide overview: meta image "SlideImage", label = its
//                 left third; its profile is the scanner model's macro
//                 profile, else the "defaultcolorprofilemacro" option's;
//   BlobMapImage  meta image "BlobMap" (raw 8-bit grey of BlobMapWidth x
//                 BlobMapHeight when it is no known format).
// A file of a known format opens as that format; any other is headerless
// raw pixels of PixelWidth x PixelHeight (divided by MapScale for the map)
// in the format given by BitsPerPixel (< 17 grey, else three channels,
// PixelOrder "BGR" or red first). Every layer and the map get Lens
// (SourceLens / scale) and the physical rectangle PhysicalWidth x
// PhysicalHeight centred on the offset from the slide centre.
//
// CreationDateTime is the earlier of the header file's creation and last
// write times.
//
// Names taken from the header are checked: a value that is not a plain
// file name (a path separator, "." or "..") names no file, so every file
// read lies in the header's folder. Raw sizes are bounded by
// qixLimits::kMaxImageDimension and the header by qixLimits::kMaxXmlBytes.
//
// Failures: a layer that yields no image throws qixImageException 1037
// with the header's name; map, macro, blob map and scan information that
// cannot be read are simply absent. Operations before the open completes
// refuse with 1029.
//
// Ownership and threads: the image owns its header file, layers, map and
// meta images. Opened by one thread, then read-only.
#include "image/qixFileImage.h"
#include "image/qixZStackImage.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class qixIniFile;

// The image whose "PhysicalZ" lies nearest z (the first on a tie); null for
// an empty list. Shared by the VMU and VMS readers' plane choice.
qixImage* FindNearestPlane(const std::vector<std::unique_ptr<qixImage>>& images, std::int64_t z);

// A region of a slide of slideSize pixels drawn through the plane or map
// that choose(scale) picks: source and destination clipped in proportion,
// scale the larger of the two ratios, the source corners divided by slide
// width / chosen width (rounded half away from zero). False when a
// rectangle comes out empty and nothing was drawn. Shared by the VMU and
// VMS readers.
bool DrawSlideRegion(qixWritableImage& destination, const qixRect& source, const qixRect& target, qixSize slideSize,
                     const std::function<qixImage*(double scale)>& choose, const qixImageOptions& options);

class qixVmuImage final : public virtual qixFileImage, public virtual qixZStackImageBase {
 public:
  qixVmuImage(std::unique_ptr<qixFile> header, const qixImageOptions& options);
  ~qixVmuImage() override;

  // The map when there is one and the wanted lens (first layer's lens x
  // min(scale, 1)) is at most its lens, else the layer nearest z (the
  // first of equally near ones).
  qixImage* ChooseImage(double scale, std::int32_t z) const;
  const std::vector<std::unique_ptr<qixImage>>& GetLayerImages() const { return m_layerImages; }
  qixImage* GetMapImage() const { return m_map.get(); }

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override;
  std::int32_t GetNoChannels() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  std::uint64_t GetDataSize() const override { return qixFileImage::GetDataSize(); }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // FocusPoint (attributes "PointNo", "Axis"), UncompressedDataSize (sum
  // over the layers), else the image's own.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  void Close() override;

 private:
  // Open reads the header in steps, each a part of the header: the layers
  // and the map, the header's metadata, the slide's colour profile, the
  // focus points, the macro and blob map images, the scan information.
  void Open(const qixIniFile& ini, const qixImageOptions& options);
  void OpenLayers(const qixIniFile& ini);
  void ReadHeaderMetadata(const qixIniFile& ini);
  void ApplyMicroProfile(const qixIniFile& ini, const qixImageOptions& options);
  void ReadFocusPoints(const qixIniFile& ini);
  void OpenMacroImages(const qixIniFile& ini, const qixImageOptions& options);
  void ReadScanInfo();
  std::unique_ptr<qixImage> OpenLayerImage(const qixIniFile& ini, const qixString& key, bool map);
  qixImage& First(const char* operation) const;
  void ApplySlideProfile(qixWritableImage& destination, const qixImageOptions& options) const;

  std::vector<std::unique_ptr<qixImage>> m_layerImages;
  std::unique_ptr<qixImage> m_map;
  qixPixelFormat m_format;
  std::vector<std::array<std::int32_t, 3>> m_focusPoints;
};

// A plain file name from a header value resolved beside the header, or
// empty when the value is empty or not a plain name (separators, "." or
// "..").
qixFilename ResolveSlideMember(const qixFilename& header, const qixString& value);

std::unique_ptr<qixFileImage> CreateVmuImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
