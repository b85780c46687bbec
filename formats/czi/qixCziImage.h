#pragma once
// qixCziImage ("Zeiss", extension "czi"): Zeiss CZI files.
//
// A CZI file is a chain of segments, each behind a 32-byte segment header.
// The file header (offset 0) gives the positions of the metadata segment
// (an XML document, formats/czi/qixCziMetadata.h), the sub-block directory
// (one entry per stored tile, formats/czi/qixCziDirectory.h) and the
// attachment directory (named embedded files, among them "SlidePreview" and
// "Label", themselves complete CZI files).
//
// What the open builds: the directory entries grouped by focal plane, scene,
// channel, scale and mosaic index; one layer image (qixCziLayerImage) per
// focal plane, in ascending order, each a z-stack plane of this image; the
// pixel size from the union of the layers' bounds (the layers place tiles at
// the scaling rounded to whole nanometres per pixel) and the physical bounds
// as that union at the scaling's exact pixel size, so that the slide reports
// the pixel size the file gives; the metadata values; "SlidePreview" as SlideImage and
// "Label" as LabelImage (nested images over byte ranges of the same file,
// whose own attachments are not read), and with both, a SlideImage composed
// of the label turned by 90 degrees beside the preview
// (ComposeLabelWithPreview).
//
// A region is read from the layer nearest the requested depth ("zindex" /
// "physicalz"); extended-focus codes render through the z-stack base.
//
// Bound checks: every position and size read from the file is checked
// against the file's size before it is read or allocated; a segment outside
// the file, a metadata size beyond the rest of the file, or a pixel size
// that rounds to 0 nm gives qixImageException 1037 naming the part. A
// directory that yields no entry gives 1037 "No sub images present".
// Directory entry errors are code 8 (formats/czi/qixCziDirectory.h);
// metadata errors those of qixCziMetadata.h; XML syntax errors
// kXmlErrorCode; read errors those of the file. An attachment whose reading
// fails with a qixImageException is logged ("Attachment '%s' could not be
// read while loading Zeiss CZI file") and skipped.
//
// Ownership: the image owns its file, layers and meta images. Threads: filled
// by the opening thread, then read; regions may be drawn from several
// tile-loader threads.
#include "files/qixFile.h"
#include "formats/czi/qixCziLayerImage.h"
#include "image/qixFileImage.h"
#include "image/qixZStackImage.h"

#include <memory>
#include <vector>

class qixCziImage final : public qixFileImage, public virtual qixZStackImageBase {
 public:
  // An entry of the attachment directory.
  struct Attachment {
    qixString name;
    std::int64_t position = 0;  // of the attachment segment
  };

  // Takes the file and opens it (see the top). readAttachments false leaves
  // the attachments unread (the nested images of attachments).
  explicit qixCziImage(std::unique_ptr<qixFile> file, bool readAttachments = true);
  ~qixCziImage() override;

  const std::vector<std::unique_ptr<qixCziLayerImage>>& GetLayerImages() const { return m_layerImages; }
  // The layer whose PhysicalZ is nearest z (the earlier on a tie); null
  // without layers.
  qixCziLayerImage* FindNearestLayer(std::int32_t z) const;

  qixString GetFormatName() const override { return "Zeiss"; }
  const qixString& GetClassName() const override;
  std::int32_t GetNoChannels() const override;
  std::uint64_t GetDataSize() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // BackgroundColor: computed once (the nearest layer to z = 0); other keys
  // the first layer's when set, else this image's own.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Deletes the layers, then closes the file image.
  void Close() override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  qixColor CalculateBackground(const qixImageOptions& options) override;
  std::vector<qixChannelIntensities> GetChannelIntensities(const qixPoint& position,
                                                          const qixImageOptions& options) override;

 private:
  void Open(bool readAttachments);
  // The "SlidePreview" and "Label" attachments as meta images, and their
  // composite when both are there.
  void ReadAttachments(qixFileAccessor& accessor, const std::vector<Attachment>& attachments,
                       std::int64_t fileSize, float defaultGamma);
  qixCziLayerImage& FirstLayer() const;

  std::vector<std::unique_ptr<qixCziLayerImage>> m_layerImages;
};

// A new image of the label turned by 90 degrees and scaled to the preview's
// height, beside the preview (8-bit colour), with LabelLeft 0, LabelTop 0,
// LabelRight (the label part's width) and LabelBottom (the height). Null
// when either image has no pixels. Errors of the images' drawing pass on.
std::unique_ptr<qixImage> ComposeLabelWithPreview(qixImage& label, qixImage& preview);

// The format registry's create function.
std::unique_ptr<qixFileImage> CreateCziImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
