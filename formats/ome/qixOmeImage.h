#pragma once
// qixOmeImage ("OME-TIFF", extensions ome.tiff, ome.tif, ome.tf2, ome.tf8,
// ome.btf): a TIFF or BigTIFF file whose first directory carries an OME-XML
// document (formats/ome/qixOmeXmlMetadata.h) in its image description.
//
// The directories of the main chain are the planes; SubIFDs are their
// resolution levels (the TIFF reader builds each plane as a pyramid). The
// document's TiffData elements say which directory holds which channel and
// layer of which OME Image; one TiffData may name several consecutive
// directories (PlaneCount) holding consecutive planes in the Pixels'
// DimensionOrder. Per Image the open builds:
//   - each plane at PhysicalZ = floor((z - (layers - 1) / 2) x spacing),
//     spacing PhysicalSizeZ (at least 1 nm; 1 nm when the time points stand
//     for the layers). Rounded down rather than toward zero, so that the
//     layers of an even count keep distinct depths (-0.5 and 0.5 would both
//     become 0 otherwise);
//   - each plane placed by the maker's private tags (when any directory
//     carries both 65422 and 65423: the pixel size around the centre the
//     TIFF reader placed) or with its corner at the first Plane's position.
//     Without PhysicalSizeX or PhysicalSizeY the TIFF reader's bounds stay;
//   - per channel a z-stack of its layers (one layer alone), with the
//     fluorescence metadata of the Channel element (IlluminationMode,
//     WaveLength, ExposureTime) and its name as FilterSetName;
//   - two or more channels combined in a multi-spectral image;
//   - Lens from the objective, else from the pixel size (none for 0 nm).
// Images named with "macro", "overview", "label" or "blobmap" (without
// case, in that order) become the SlideImage, the overview, the LabelImage
// and the BlobMap; of the others the largest (the first on a tie) is the
// slide, and two or more with plane positions form a mosaic. A label and an
// overview without macro are composed into a macro (label first, along the
// overview's shorter side); a macro without label gets its label rectangle
// (a third of it, by orientation and scanner vendor) and the label is cut
// from it.
//
// Multi-file sets: a TiffData whose UUID element names another file
// (FileName, unless the UUID is the document's own) takes its planes from
// that file's directories. The file must be a plain name in this file's
// folder; a name with a folder part or one that leads outside the folder
// (a symbolic link) is refused, and so is a missing file, naming it (1037).
// The other files' own documents are not read.
//
// Every pixel operation goes to that one main image. Directories that give
// no image (an unsupported compression after the first) keep their place,
// so that the document's IFD numbers still index the file's directories.
// The maker's focus points are moved by the offset between this image's
// centre and the centre the TIFF reader gave the slide image (the largest
// unnamed image, or the one positioned image).
//
// Input the document does not match is refused, never indexed (qixImage
// Exception 1037, the text naming the case): a TiffData whose IFD names no
// directory image or one already taken; a channel and layer of an Image
// that no TiffData fills; an Image with more planes than the file has
// directories; a file in which no directory gives an image; "no image in
// OME TIFF" without a slide image. A TiffData for a plane already filled
// (further time points of a series with several) leaves the first in place.
// Otherwise the failures of the TIFF reader, the XML layer and
// qixOmeXmlMetadata; operations before the open completes refuse with 1029.
//
// Ownership and threads: the image owns its file, the main image and the
// meta images. Opened by one thread, then read-only apart from the lazy
// caches of the images below and the focus points.
#include "formats/qixi/qixVeltraneTiffImage.h"
#include "image/qixZStackImage.h"

#include <memory>
#include <vector>

struct qixOmeFileDirectories;

class qixOmeImage final : public virtual qixVeltraneTiffImage, public virtual qixZStackImageBase {
 public:
  // Takes the file and opens it; throws as above.
  explicit qixOmeImage(std::unique_ptr<qixFile> file);
  ~qixOmeImage() override;

  // The image chosen as the slide; null before opening and after Close.
  qixImage* GetMainImage() const { return m_main.get(); }

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "OME-TIFF"; }
  std::uint64_t GetDataSize() const override { return qixFileImage::GetDataSize(); }
  // Checked, then the main image's answers.
  std::int32_t GetNoChannels() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // Checked (8 when the destination is not open), then forwarded.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  // sourceRect in main-image pixels; clipped to both images, nothing drawn
  // for an empty region.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // "SubImage" keys, UncompressedDataSize: the main image's; FocusPoint
  // from the file; BackgroundColor the main image's tinted by its
  // wavelength; anything else the image's own value, else the main image's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  std::vector<qixImage*> GetSubImages() override;
  std::vector<qixChannelIntensities> GetChannelIntensities(const qixPoint& position,
                                                          const qixImageOptions& options) override;
  // The maker's focus points, moved with the main image's new centre.
  void LoadFocusPoints(qixImage& source) override;
  // Deletes the main image and the other files of a set, then closes the
  // file image.
  void Close() override;

 private:
  void Open();
  // The directory images of a file of a multi-file set, by the name a
  // TiffData gives (see the top); the file is kept open with the image.
  qixOmeFileDirectories OpenCompanion(const qixString& name, bool& placedByTags);
  qixImage& Main(const char* operation) const;

  // Before m_main, so that the images over them go first.
  std::vector<std::unique_ptr<qixFile>> m_companionFiles;
  std::unique_ptr<qixImage> m_main;
  qixPoint m_mainCentre;  // nanometres, as the TIFF reader had placed it
};

// The format registry's create function.
std::unique_ptr<qixFileImage> CreateOmeImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
