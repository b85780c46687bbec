#pragma once
// qixSvsImage ("ScanScope Virtual Slide", extension "svs"): Aperio slides.
//
// The file is TIFF or BigTIFF (formats/tiff/qixTiffReader.h). No private
// tags are read: what each directory is, and the slide's magnification
// ("AppMag"), pixel size ("MPP", micrometres), scanner ("ScanScope ID") and
// emission wavelength, come from the "|"-separated "key = value" fields of
// each directory's ImageDescription (ParseSvsDescription).
//
// Directories, first to last:
//   - the first becomes the main image (level 0); a directory without
//     description is only used when it is the file's only one;
//   - without "AppMag", a description containing "macro" makes the
//     directory the macro (SlideImage), else one containing "label" the
//     label (LabelImage, whose barcode becomes Reference); both are decoded
//     into 24-bit blue-first raw images when first asked for (the barcode
//     when Reference is), not at open;
//   - every other tiled directory is a reduced level (lens scaled by its
//     size, the main image's physical bounds); stripped directories after
//     the main image (the file's thumbnail) are not levels and are dropped;
//   - after the main image, a directory of an unsupported compression is
//     skipped; before it, the compression error ends the open.
// The main image's physical bounds are {0, 0, width x n, height x n} with n
// the first non-zero MPP in nanometres; its lens is AppMag, or the lens of
// that pixel size (LensFromPixelSize) without one. After the last
// directory: the main image's colour profile is shared with the slide and
// every level without one, DefaultGamma is 1.8, and a portrait macro gets
// the label rectangle of its top third with angle 270 (the slide's viewing
// angle and orientation 270), while a landscape macro with a label is
// replaced by the label (scaled to the macro's height) and the macro side
// by side, the label rectangle covering the label part.
//
// Region reads, resizes, conversions and the background colour go to the
// coarsest level that still meets the requested scale (SelectLevel).
// Metadata: HardwareMake is "Aperio"; UncompressedDataSize sums the levels';
// everything else is the slide's own value, else the main image's.
//
// Failures (qixImageException): the TIFF reader's errors (6 for a file that
// is not TIFF, with its name); 1028 from an unsupported compression of the
// main image; 1037 with the file's name when no directory makes a level;
// checked operations on a closed image 1029. A label whose barcode cannot
// be read is logged and the slide has no Reference; a macro or label whose
// pixels do not decode, or that claims more than 16384 pixels on a side
// (no photograph of a glass slide has that many: its size is damaged), is
// logged and left out (the other is still made).
//
// Ownership and threads: the image owns its file, its levels (which read
// regions of the file) and its meta images. Filled by the thread that
// opens it, then only read.
#include "files/qixFile.h"
#include "foundation/qixMap.h"
#include "image/qixFileImage.h"
#include "image/qixImageLevels.h"

#include <memory>
#include <mutex>
#include <vector>

// The fields of an SVS ImageDescription: the text is split at every "|";
// each field is "key = value" split at its first "=" (a field beginning
// with "=" is ignored, one without "=" is its own key and value), key and
// value trimmed of white space; a later key replaces an earlier one, keys
// compared without case. Values are texts.
qixObjectMap<qixVariant> ParseSvsDescription(const qixString& text);

// The label scaled to the macro's height beside the macro, in a new 24-bit
// blue-first raw image (label first), with the label rectangle {0, 0, label
// part's width, height}. The caller owns it.
std::unique_ptr<qixImage> CombineLabelAndSlideImage(qixImage& label, qixImage& macro);

class qixSvsImage final : public qixFileImage, public qixImageLevels {
 public:
  // Takes the file and reads it (Open). Throws as described at the top; the
  // file is destroyed with the half-built image then.
  explicit qixSvsImage(std::unique_ptr<qixFile> file);
  ~qixSvsImage() override;

  // The levels in directory order; the first is the main image.
  const std::vector<std::unique_ptr<qixImage>>& GetLevels() const { return m_levels; }
  std::vector<const qixImage*> GetLevelImages() const override;
  // The level for the scale: FindLevel (image/qixImageLevels.h) of the
  // levels - the smallest size ratio f (its larger side over the slide's)
  // with min(1, scale) <= f x 1.05; the full level for 1, the coarsest for
  // 0. Null only without levels.
  qixImage* SelectLevel(float scale) const;

  std::int32_t GetNoChannels() const override;
  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "ScanScope Virtual Slide"; }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Clips both rectangles, picks SelectLevel of the larger scale factor and
  // lets that level draw the source rectangle mapped into its pixels (each
  // corner divided by the width ratio, rounded half away from zero). Draws
  // nothing for an empty rectangle.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Deletes the levels, then closes the file image.
  void Close() override;
  // Code 8 when the destination is not open; SelectLevel of the larger
  // scale factor resizes.
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  // SlideImage and LabelImage are made from the file when first asked for
  // (or replaced); Reference is read from the label when first asked for.
  qixImage* GetMetaImage(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  void SetMetaImage(const qixMetadataKey& key, std::unique_ptr<qixImage> image) override;
  std::vector<qixChannelIntensities> GetChannelIntensities(const qixPoint& position,
                                                          const qixImageOptions& options) override;

 private:
  void Open();
  // Steps of Open: a label directory becomes the label image (and its
  // barcode the reference) when first asked for; a level joins the pyramid (the first is the main
  // image, placed by the pixel size n in nanometres and the magnification
  // mag); FinishOpen shares the colour profile and places the label.
  // On first request (under the lock): the macro and labels decoded into
  // raw images, the portrait macro's label rectangle or the combined slide
  // image; then the barcode of the label.
  void MakeAssociatedImages();
  void ReadReference();
  void AddLevel(std::unique_ptr<qixImage> level, float n, float mag, const qixString& fileName);
  void FinishOpen();
  // Checked with the operation's name; the main image.
  qixImage& Main(const char* operation) const;

  std::vector<std::unique_ptr<qixImage>> m_levels;
  qixImage* m_main = nullptr;
  // The macro and label directories until they are first asked for.
  std::mutex m_associatedMutex;
  std::unique_ptr<qixImage> m_pendingMacro;
  std::vector<std::unique_ptr<qixImage>> m_pendingLabels;
  bool m_associatedMade = false;
  bool m_referenceRead = false;
};

// The format registry's create function.
std::unique_ptr<qixFileImage> CreateSvsImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
