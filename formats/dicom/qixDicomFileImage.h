#pragma once
// The DICOM whole-slide reader ("DICOM Image", extension "dcm"): a series
// of DICOM files (qixDicomSeries) opened from one of its files, from the
// list of its files (the browser hands over a whole series) or from a name
// that is no file (the main name of a series whose files carry companion
// suffixes). DCMTK reads every file by its name; the opened files the
// registry hands over are used only for their names.
//
// The slide: one optical path gives qixDicomFileImage, a pyramid of the
// levels (finest first), each a stack of focal planes, whose focal layers
// are the union of the levels'. Several optical paths give
// qixDicomChannelsImage, a multi-spectral image of one pyramid per optical
// path (FilterSetName the Optical Path Description, else its identifier;
// WaveLength the channel's colour as qixDicomChannelColours.h chooses it -
// the illumination wavelength, the palette's colour, a dye or colour name,
// else a colour no other channel shows; IlluminationMode 1 for
// fluorescence illumination).
//
// Both keep the series (its data sets stay open for the frames), hold a
// local file of the first instance (annotation side-cars sit beside it),
// take the first level's colour profile, store the overview as SlideImage
// and the label as LabelImage - without an overview, a label whose width /
// height is 1.2 or more becomes the SlideImage - write the metadata table
// (qixDicomMetadata.h) and answer GetDataSize with the size of the level
// files.
//
// Failures: the series', data sets' and level builder's exceptions, and
// qixImageException 1037 "Expected z-layer" for a level that is no z-stack.
// Threads: filled by the opening thread, then read as the pyramid or the
// multi-spectral image allows.
#include "formats/dicom/qixDicomSeries.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMultiSpectralImage.h"
#include "image/qixPyramidImage.h"

#include <memory>

// The pyramid of one optical path. The levels of a series are rarely exact
// whole-number reductions (a converter rounds each level's size down: 2220
// wide at full resolution, 277 at an eighth), so a region is mapped into a
// level's pixels by that level's own ratio on each axis, and the whole
// slide always lands on the whole level.
class qixDicomPyramidImage : public qixPyramidImage {
 public:
  explicit qixDicomPyramidImage(Levels levels) : qixPyramidImage(std::move(levels)) {}

  // As the pyramid's, the source mapped by level size / full size per axis.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;

 protected:
  qixDicomPyramidImage() = default;
};

class qixDicomFileImage final : public qixFileImage, public qixDicomPyramidImage {
 public:
  // Installs the one channel's levels and finishes (see above).
  qixDicomFileImage(std::unique_ptr<qixDicomSeries> series, qixDicomChannel channel);
  ~qixDicomFileImage() override;

  const qixDicomSeries& GetSeries() const { return *m_series; }
  // The value of the attribute (group, element) of the slide, read as the
  // metadata table reads its rows (qixDicomMetadata.h: the first instance,
  // top level; the Barcode Value from the overview or label instance); null
  // when the slide lacks it. The value reader's errors pass on.
  qixVariant GetDicomTagValue(std::uint16_t group, std::uint16_t element) const;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "DICOM Image"; }
  std::uint64_t GetDataSize() const override { return qixFileImage::GetDataSize(); }
  qixPixelFormat GetPixelFormat() const override;
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  void Close() override;

 private:
  std::unique_ptr<qixDicomSeries> m_series;
};

class qixDicomChannelsImage final : public qixFileImage, public qixMultiSpectralImage {
 public:
  // One pyramid per channel, then the finish (see above).
  qixDicomChannelsImage(std::unique_ptr<qixDicomSeries> series, std::vector<qixDicomChannel> channels);
  ~qixDicomChannelsImage() override;

  const qixDicomSeries& GetSeries() const { return *m_series; }
  // As qixDicomFileImage::GetDicomTagValue.
  qixVariant GetDicomTagValue(std::uint16_t group, std::uint16_t element) const;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "DICOM Image"; }
  std::uint64_t GetDataSize() const override { return qixFileImage::GetDataSize(); }
  void Close() override;

 private:
  std::unique_ptr<qixDicomSeries> m_series;
};

// The name of the attribute (group, element) in DCMTK's data dictionary
// ("PatientName"); DCMTK's "Unknown Tag & Data" for a tag it does not know.
// Throws qixImageException 1037 when no dictionary can be loaded.
qixString GetDicomTagName(std::uint16_t group, std::uint16_t element);

// The slide of a loaded series (whole data sets): qixDicomFileImage or
// qixDicomChannelsImage.
std::unique_ptr<qixFileImage> CreateDicomSlide(std::unique_ptr<qixDicomSeries> series);

// The registry's create functions: from one opened file, from a list of
// opened files (null entries are skipped), from a name that is no file.
std::unique_ptr<qixFileImage> CreateDicomFileImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
std::unique_ptr<qixFileImage> CreateDicomFileImageFromList(qixImageFileList files, const qixImageOptions& options);
std::unique_ptr<qixFileImage> CreateDicomFileImageFromName(const qixFilename& name, const qixImageOptions& options);
