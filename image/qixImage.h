#pragma once
// The image interface shared by every picture the system handles: slides
// opened by readers, their levels and tiles, macro and label pictures,
// uncompressed buffers in memory and JPEG streams from a server.
//
//   qixLightweightImage          the root: size, format, metadata, conversion
//   qixPhysicalLightweightImage  adds the physical bounds (nanometres)
//   qixImage                     the full image: fields, metadata store, meta
//                                images, colour profile, region operations
//
// Capabilities that only some images have (qixWritableImage, qixRawImage,
// qixBufferImage, qixFileImage, ...) derive virtually from qixImage, so that a
// reader can combine several and still be one qixImage.
//
// The guard: nearly every operation begins with CheckOperation(name, ok). An
// image that is not initialised refuses with qixImageException 1029, a false
// condition with code 8; the message is GetClassName(), "::" and the name
// ("qixRawBufferImage::GetBounds"). Both are logged when thrown.
//
// Threads: an image is filled by the thread that opens it and afterwards only
// read. SetMetadata holds the image's lock; GetMetadata and the other readers
// take none. Meta images are owned by their image.
#include "foundation/qixColor.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixMap.h"
#include "foundation/qixMetadataKey.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"
#include "image/qixPixelFormat.h"

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

class qixAnnotationState;
class qixColorProfile;
class qixImage;
class qixRawBufferImage;
class qixWritableImage;

// Named parameters of image operations ("wavelength", "usecolorprofile",
// "zindex", "SubImage", "interpolation", ...); a missing option reads null.
using qixImageOptions = qixObjectMap<qixVariant>;
// The shared empty options map for callers without options.
inline const qixImageOptions qixEmptyOptions;

// Immutable ICC profiles are shared between images through these pointers.
using qixColorProfilePtr = std::shared_ptr<const qixColorProfile>;

// Annotation states handed between images and their callers; the list owns
// them (shared pointers, so that this header needs no annotation types).
using qixAnnotationStateList = std::vector<std::shared_ptr<qixAnnotationState>>;

// The view a viewer shows first, and the frame in which annotations of the
// image are stored: pixel = (nanometres - centre) / nanometres per pixel.
struct qixDefaultView {
  std::int32_t centreX = 0;  // nanometres
  std::int32_t centreY = 0;
  float nmPerPixelX = 0.0f;
  float nmPerPixelY = 0.0f;
  float magnification = 0.0f;  // the "Lens" value, 0 when absent
};

// One element of GetChannelIntensities.
struct qixChannelIntensities {
  qixString name;
  std::int32_t index = 0;
  std::vector<std::uint16_t> intensities;
};

// The result of CreateRawCopy: either a borrowed raw image (the image itself
// when its own format is acceptable) or an owned converted copy, which the
// reference deletes. Get() gives the one to use. Move-only.
class qixRawImageRef final {
 public:
  qixRawImageRef(qixRawBufferImage* borrowed, std::unique_ptr<qixRawBufferImage> owned);
  qixRawImageRef(qixRawImageRef&&) noexcept;
  qixRawImageRef& operator=(qixRawImageRef&&) noexcept;
  ~qixRawImageRef();

  qixRawBufferImage& Get() const { return m_owned ? *m_owned : *m_borrowed; }
  bool IsBorrowed() const { return !m_owned; }

 private:
  qixRawBufferImage* m_borrowed;
  std::unique_ptr<qixRawBufferImage> m_owned;
};

class qixLightweightImage {
 public:
  qixLightweightImage() = default;
  qixLightweightImage(const qixLightweightImage&) = delete;
  qixLightweightImage& operator=(const qixLightweightImage&) = delete;
  virtual ~qixLightweightImage() = default;

  // Checked with "GetPixelDimensions", then GetRawPixelDimensions.
  virtual void GetPixelDimensions(std::int32_t& width, std::int32_t& height) const;
  // The stored full-resolution size; no check.
  virtual qixSize GetRawPixelDimensions() const = 0;
  // Checked with "GetPixelWidth" / "GetPixelHeight".
  virtual std::int32_t GetPixelWidth() const;
  virtual std::int32_t GetPixelHeight() const;
  // Checked with "GetBounds"; {0, 0, width, height}.
  virtual qixRect GetBounds() const;
  virtual std::int32_t GetNoChannels() const = 0;
  // Bytes of the image's data (file size or buffer size).
  virtual std::uint64_t GetDataSize() const = 0;
  // The class's own name, for messages; no check, so it may be called on an
  // image that is not initialised.
  virtual const qixString& GetClassName() const = 0;
  virtual qixPixelFormatRanges GetCompatiblePixelFormats() const = 0;
  virtual qixPixelFormat GetPixelFormat() const = 0;
  virtual std::int32_t GetBitsPerChannel() const = 0;
  // The root has no meta images: null.
  virtual qixImage* GetMetaImage(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions);
  // The root drops (deletes) the image.
  virtual void SetMetaImage(const qixMetadataKey& key, std::unique_ptr<qixImage> image);
  // The root throws qixImageException 1036 "this type of image does not
  // support saving annotations". Returns the identifier of the stored state.
  virtual qixString SaveAnnotation(qixAnnotationState& state);
  // The root has none: an empty list.
  virtual qixAnnotationStateList LoadAnnotations();
  // The root does nothing.
  virtual void DeleteAnnotationObject(const qixAnnotationState& state);
  virtual void DeleteAnnotation(const qixString& identifier);
  // The root empties the list.
  virtual void DeleteAnnotations(qixAnnotationStateList& states);
  // Writes this image's full-resolution pixels into the destination.
  virtual void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) = 0;
  // Draws the source rectangle (this image's pixels) scaled into the
  // destination rectangle of the destination.
  virtual void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                 const qixRect& destinationRect, const qixImageOptions& options) = 0;
  // The root has no metadata: null.
  virtual qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions);
  // The root ignores it.
  virtual void SetMetadata(const qixMetadataKey& key, const qixVariant& value);
  // Nanometres; 0 means none.
  virtual float GetWavelength(const qixImageOptions& options = qixEmptyOptions) const = 0;
  virtual void SetWavelength(float nanometres) = 0;
  // The root accepts everything.
  virtual void CheckOperation(const char* operation, bool condition) const;
};

class qixPhysicalLightweightImage : public qixLightweightImage {
 protected:
  // Nanometres {left, top, right, bottom}; zero at construction.
  qixRect m_physicalBounds;
};

class qixImage : public qixPhysicalLightweightImage {
 public:
  // Not initialised; then Reset.
  qixImage();
  // Close, then releases the profile, sub-regions, meta images and metadata.
  ~qixImage() override;

  bool IsInitialised() const { return m_initialised; }

  qixSize GetRawPixelDimensions() const override { return {m_pixelWidth, m_pixelHeight}; }
  qixImage* GetMetaImage(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Stores the image under the key's full name, deleting one stored there.
  void SetMetaImage(const qixMetadataKey& key, std::unique_ptr<qixImage> image) override;
  // The stored value; when none is stored, the computed keys of category
  // "qixImage" (BackgroundColor, LutRed/Green/Blue, Format, BitsPerChannel,
  // NoChannels, DataSize, UncompressedDataSize, ColorProfileFormatted,
  // Exposure, HasScanInfo); null otherwise. Exceptions of the operations a
  // computed key calls pass on, except for UncompressedDataSize (null).
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Under the image's lock. A null value is never stored and never removes
  // a stored one. Storing "HardwareModel" also fills a missing DefaultGamma
  // and HardwareModelName from the scanner-model table.
  void SetMetadata(const qixMetadataKey& key, const qixVariant& value) override;
  // The option "wavelength" when present, else the stored wavelength.
  float GetWavelength(const qixImageOptions& options = qixEmptyOptions) const override;
  void SetWavelength(float nanometres) override { m_wavelength = nanometres; }
  // 1029 when not initialised, 8 when condition is false (see above).
  void CheckOperation(const char* operation, bool condition) const override;

  // This image's profile becomes the other's (the same shared pointer).
  virtual void ShareColorProfile(const qixImage& other);
  virtual qixString GetFilename() const { return qixString(); }
  virtual qixString GetName() const { return GetFilename(); }
  virtual qixVariant GetFormatDescription() const { return qixVariant(); }
  // Deletes the meta images, empties the metadata, releases the profile and
  // clears the initialised flag; size, bounds, wavelength, sub-regions and
  // the background cache stay. Classes with further resources release them
  // first and then call this.
  virtual void Close();
  // As SetMetaImage (the slide-server images use this entry).
  virtual void AddMetaImage(const qixMetadataKey& key, std::unique_ptr<qixImage> image);
  // Writes the image to a new local file of the format through the
  // format's writing image (which reads the options its format knows, such
  // as "restartinterval" and "jif" for JPEG). Refused with 1029 before any
  // file is made when the image is not initialised, and with
  // qixImageException 1028 when this build has no writer for the format.
  // File and encoder errors pass on; a file begun before an error stays.
  virtual void SavePng(const qixString& path, const qixImageOptions& options);
  virtual void SaveBmp(const qixString& path, const qixImageOptions& options);
  virtual void SaveJpeg(const qixString& path, const qixImageOptions& options);
  virtual void SaveTiff(const qixString& path, const qixImageOptions& options);
  // Puts a converted copy on the clipboard (the raw buffer image's form).
  virtual void CopyToClipboard(const qixImageOptions& options);

  // Region operations; the defaults decode the whole image once into a raw
  // buffer and let it do the work (readers of large slides override them).
  // Exceptions of ConvertTo and of the raw buffer pass on.
  virtual void Resize(qixWritableImage& destination, const qixImageOptions& options);
  virtual void Rotate(qixWritableImage& destination, double angleDegrees, const qixImageOptions& options);
  // Refused with code 8 when the destination is not initialised.
  virtual void CopyToROI(qixWritableImage& destination, const qixPoint& position, const qixImageOptions& options);
  virtual void CopyFromROI(qixWritableImage& destination, const qixPoint& sourcePosition,
                           const qixImageOptions& options);
  virtual void CopyROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixPoint& position,
                            const qixImageOptions& options);
  virtual void CopyImageToImagePhysicalROI(qixWritableImage& destination, const qixImageOptions& options);
  virtual double Variance(const qixImageOptions& options);
  virtual qixColor CalculateBackground(const qixImageOptions& options);
  // This image in the preferred format of the first range, as an owned copy.
  virtual qixRawImageRef CreateRawCopy(const qixPixelFormatRanges& ranges, const qixImageOptions& options);

  virtual std::vector<qixRect> GetSubRegions() const { return m_subRegions; }
  virtual qixImage* GetSubImageAt(const qixPoint& position);
  virtual std::vector<qixImage*> GetSubImages();
  virtual qixColorProfilePtr GetColorProfile(const qixImageOptions& options = qixEmptyOptions) const;
  virtual qixImage* FindSubImage(const qixString& identifier);
  virtual std::vector<qixChannelIntensities> GetChannelIntensities(const qixPoint& position,
                                                                  const qixImageOptions& options);

  // ScaleFromROIToROI default: a raw copy in the destination's format, then
  // its scaling.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;

  // Saves by the path's extension (png; bmp, dib; jpg, jpeg; tif, tiff,
  // without regard to case) through the Save operations above; any other
  // extension is refused with qixImageException 1028 and the path.
  void SaveAs(const qixString& path, const qixImageOptions& options = qixEmptyOptions);

  // Initialised false, wavelength 0, background not known, profile released.
  void Reset();
  void SetColorProfile(qixColorProfilePtr profile) { m_colorProfile = std::move(profile); }
  // Checked with "GetPhysicalBounds".
  qixRect GetPhysicalBounds() const;
  // Nanometres {left, top, right, bottom}; no check.
  void SetPhysicalBounds(const qixRect& bounds) { m_physicalBounds = bounds; }
  // Checked with "PixelToPhysical": nanometres of a pixel position, rounded
  // half away from zero.
  qixPoint PixelToPhysical(const qixPoint& pixel) const;
  // Centre of the physical bounds (rounded), nanometres per pixel and the
  // "Lens" metadata value. No check; a zero pixel size gives infinities.
  qixDefaultView GetDefaultView();
  // A, B & C: null for an empty list; texts joined with ", " and " & " before
  // the last.
  static qixVariant JoinMetadataTexts(const std::vector<qixString>& texts);
  // This image's pixels in a raw copy suited to the destination (its bits
  // and channels when it is initialised). The caller owns the copy.
  std::unique_ptr<qixRawBufferImage> MakeRawCopyFor(qixWritableImage& destination, const qixImageOptions& options);

 protected:
  bool m_initialised = false;
  std::int32_t m_pixelWidth = 0;
  std::int32_t m_pixelHeight = 0;
  float m_wavelength = 0.0f;
  std::vector<std::int32_t> m_integers;
  qixObjectMap<qixVariant> m_metadata;
  qixOwnedPtrMap<qixImage> m_metaImages;
  std::vector<qixRect> m_subRegions;
  qixColorProfilePtr m_colorProfile;
  bool m_backgroundKnown = false;
  qixColor m_backgroundColor;
  mutable qixCriticalSection m_lock;

 private:
  qixVariant ComputeMetadata(const qixMetadataKey& key, const qixImageOptions& options);
  qixVariant ComputeBackgroundColor(const qixImageOptions& options);
  qixVariant ComputeLutText(int channel, const qixImageOptions& options);
};

// ClipRoiToRoi: clips the source rectangle to its bounds and the destination
// rectangle to its bounds, moving the partner's edges in proportion (rounded
// half away from zero). The source rectangle must not be empty. Either may
// become empty (width or height below 1).
void ClipRoiToRoi(qixRect& source, const qixRect& sourceBounds, qixRect& destination,
                  const qixRect& destinationBounds);

// True when the image's "DenyCopyAndExport" says so (a served slide whose
// owner forbids copies); false for none.
bool DeniesCopyAndExport(qixImage* image);

// The pseudo-colour in which a single-channel image is shown: from the
// option "pseudocolor" ("#rrggbb", "0" for none, or a wavelength), else the
// option "wavelength", else the image's stored wavelength (0: none).
bool GetPseudoColor(const qixImage& image, const qixImageOptions& options, qixColor& colour);

// ExtractLabelImage: readers whose slide overview ("SlideImage") also shows
// the label call it after opening. Unless the image's "LabelObscured" is
// true, the rectangle LabelLeft/Top/Right/Bottom of the overview's metadata
// is copied into a new 8-bit colour raw image stored as "LabelImage" (an
// older one is deleted), with physical bounds from the overview's scale at
// its top-left corner, the overview's DefaultGamma, ColorProfileSource and
// its details, and the given profile (else the overview's). Nothing happens
// without an overview or for an empty rectangle; a rectangle beyond
// qixLimits is refused with qixImageException 1037 before allocation.
void ExtractLabelImage(qixImage& image, const qixColorProfilePtr& profile);

// One closed outline (first point repeated at the end), in pixels of the
// image counted from its centre.
using qixBlobOutline = std::vector<qixPointF>;
// The outlines of the blobs of the meta image "BlobMap", whose pixels hold a
// blob number (first byte, 1 to 255; 0 is background): for each number in
// ascending order, one outline per boundary found below a blob's lower
// edges, traced on the background pixels around the blob. Empty without a
// blob map; a map beyond qixLimits is refused with qixImageException 1037.
std::vector<qixBlobOutline> GetBlobOutlines(qixImage& image);

// A physical point (nanometres) as a pixel of an image of the given size
// whose physical bounds are given; rounded half away from zero. The bounds
// must have positive width and height.
qixPoint PhysicalToPixel(const qixPoint& physical, const qixRect& bounds, const qixSize& size);

// The same object as T; otherwise qixImageException 1031 "attempt to cast
// between <object's class name> and <T's type name>" (logged).
[[noreturn]] void ThrowImageCastError(const qixImage& image, const std::type_info& target);
template <class T>
T& ImageCast(qixImage& image)
{
  if (auto* cast = dynamic_cast<T*>(&image))
    return *cast;
  ThrowImageCastError(image, typeid(T));
}
