#pragma once
// qixScnImage ("Leica SCN Image", extension "scn"): Leica slides.
//
// The file is TIFF or BigTIFF; every directory becomes an image, and the
// XML document in the first directory's ImageDescription
// (formats/scn/qixScnXmlReader.h) says which directory belongs to which
// scanned region (image element), channel (c), focal plane (z) and level.
// The region scanned with the lowest objective is the overview.
//
// What the open builds:
//   - per region and channel: the levels of each plane in a pyramid (one
//     level alone), the planes in a z-stack (one plane alone), and with two
//     or more channels each channel wrapped in a qixSingleWavelengthImage of
//     its emission wavelength;
//   - the channel images grouped by wavelength, ascending; a group of
//     several regions becomes a mosaic (qixSparseImage) placed by the
//     regions' physical bounds (their XML views, nanometres); the groups are
//     the sub-images of this multi-spectral image;
//   - the overview as SlideImage (a pyramid of its levels); when its view is
//     the whole collection it carries the label rectangle of its lower third
//     turned by 90 degrees;
//   - the label: the first directory no dimension used whose sides are both
//     below 2048, else one cut from the overview along its label rectangle;
//   - metadata: per region image its bounds, wavelength, lens, make "Leica",
//     model, software version, OCR, creation date, PhysicalZ ((z - z count
//     / 2) x spacingZ), DefaultGamma 1.8 and, for fluorescence, illumination
//     mode 1, filter set, exposure time and gains; on the slide the
//     collection number, the barcode as Reference, viewing angle and
//     orientation 90 and NoSubImages when there are two or more.
// A file with no region but an overview shows the overview.
//
// Input outside the document's own rules is skipped, never indexed: a
// dimension whose ifd is out of range or already taken, or whose c or z is
// negative; an empty channel or plane (no dimension names it) is left out.
//
// Failures (qixImageException): the TIFF reader's errors; 1028 for a
// directory of an unsupported compression; the XML error for malformed
// text; 6 "No images found in SCN file" when there is neither a region nor
// an overview (also for an empty description or one without collection);
// the variant's range errors for integers out of range.
//
// Ownership and threads: the image owns its file, sub-images and meta
// images. Filled by the thread that opens it, then only read.
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixMultiSpectralImage.h"

#include <memory>

class qixScnImage final : public qixFileImage, public qixMultiSpectralImage {
 public:
  // Takes the file and reads it (see above).
  explicit qixScnImage(std::unique_ptr<qixFile> file);
  ~qixScnImage() override;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "Leica SCN Image"; }
  // The file's size.
  std::uint64_t GetDataSize() const override;
  // The first sub-image converts.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Deletes the sub-images, then closes the file image.
  void Close() override;
  // Code 8 when the destination is not open; then the multi-spectral
  // resize.
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;

 private:
  void Open();
};

// The format registry's create function.
std::unique_ptr<qixFileImage> CreateScnImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
