#pragma once
// qixDicomFrameImage: one frame of a DICOM instance as a tile of a level. It
// keeps no pixels - only its data set (borrowed), its frame number, its
// pixel size and its physical rectangle - and fetches the frame's encoded
// data (qixDicomDataSet::GetFrameImage) for every pixel operation, forwards
// the operation to that decoder image and lets it go. So nothing set
// through a frame image (SetWavelength) outlives the call, and a level of
// thousands of frames costs a few words per frame.
//
// Answered without touching the file: the raw pixel size, the physical
// bounds, and metadata keys other than BackgroundColor and CompressionType
// (null). BackgroundColor is estimated on a decoded copy of the frame: the
// whole frame below 1048576 pixels, else a copy scaled to fit 1024 x 1024
// (8-bit blue-green-red); nothing is cached.
//
// Decoded frames: when the data set has the slide's cache of decoded frames
// (qixDicomDataSet::SetFrameCache), a region of the frame is drawn from the
// frame's raw copy held there (made once by a fetched decoder image, keyed
// by the frame number, the destination's working format, the data set's
// profile and the options): the same pixels, decoded once while they stay.
//
// Failures: the data set's errors (missing or unreadable pixel data,
// unsupported transfer syntax) and the decoders' pass through every
// forwarded operation unchanged. The operation check accepts everything.
//
// Threads: no mutable state of its own; frames of one data set may be drawn
// from several threads (the data set serialises what must be).
#include "formats/dicom/qixDicomDataSet.h"
#include "image/qixImage.h"

// The size of the copy a frame's background colour is estimated on: {0, 0}
// (the frame itself, converted whole) below 1048576 pixels, else the frame
// fitted into 1024 x 1024.
qixSize DicomBackgroundCopySize(const qixSize& frame);

class qixDicomFrameImage final : public qixImage {
 public:
  // The data set must outlive the frame image. Initialised at once.
  qixDicomFrameImage(qixDicomDataSet* dataSet, std::int32_t frameNumber, const qixSize& size, std::int32_t z,
                     const qixRect& physicalBounds);

  qixDicomDataSet* GetDataSet() const { return m_dataSet; }
  std::int32_t GetFrameNumber() const { return m_frameNumber; }
  std::int32_t GetZ() const { return m_z; }

  // Forwarded to the frame's decoder image.
  std::int32_t GetNoChannels() const override;
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  float GetWavelength(const qixImageOptions& options = qixEmptyOptions) const override;
  void SetWavelength(float nanometres) override;
  // BackgroundColor and CompressionType as above; every other key null.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Accepts every operation.
  void CheckOperation(const char* operation, bool condition) const override;

 private:
  std::shared_ptr<qixImage> Fetch() const;

  qixDicomDataSet* m_dataSet;
  std::int32_t m_frameNumber;
  std::int32_t m_z;
};
