#pragma once
// One huge baseline JPEG stream served region by region through an index of
// its restart intervals: a rectangle at any scale decodes only the intervals
// that it touches, and an MCU-aligned, unscaled rectangle into a whole JPEG
// buffer image is passed through as re-encoded coefficients.
//
// Thread-safety: ScaleFromROIToROI may run on many threads at once; the
// header is parsed once under the image's lock and the restart index is
// loaded once under its own lock, both read without locking afterwards.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "codecs/qixIndexedJpegDecoder.h"
#include "codecs/qixJpegHeader.h"
#include "files/qixFile.h"
#include "image/qixFileImage.h"

// The restart index that a slide reader keeps in the slide file: one
// little-endian 32-bit low word per interval, optionally one high word per
// interval in a second region.
class qixRstMarkerIndex final : public qixJpegIndex {
 public:
  // low and high (may be null) are owned and released once loaded; the
  // stream file is borrowed and must outlive the index.
  qixRstMarkerIndex(std::unique_ptr<qixFile> low, std::unique_ptr<qixFile> high, qixFile& stream,
                    std::uint32_t expectedSignature, bool verifySignature);
  // Loads on first use. Throws 1025 "invalid restart index" when offsets
  // decrease or pass the end of the stream, 1032 "invalid image signature"
  // on a signature mismatch (the index then stays unloaded).
  std::int64_t GetOffset(int interval) override;
  // The header's interval; 1025 "invalid restart interval" when it is 0.
  int GetRestartInterval(std::uint32_t headerInterval) override;
  const std::vector<std::int64_t>& GetEntries();
  std::int64_t GetLastOffset();
  // The signature of a stream with these interval offsets: four bytes of
  // the stream taken at fixed places inside chosen intervals, each combined
  // with a fixed constant (three bytes when there are fewer than 8 intervals).
  static std::uint32_t ComputeSignature(const std::vector<std::int64_t>& offsets, qixFile& stream);

 private:
  void Load();

  std::unique_ptr<qixFile> m_low;
  std::unique_ptr<qixFile> m_high;
  qixFile& m_stream;
  std::uint32_t m_expected;
  bool m_verify;
  std::vector<std::int64_t> m_entries;
  std::atomic<bool> m_loaded{false};
  std::mutex m_lock;
};

class qixIndexedJpegImage final : public qixFileImage {
 public:
  // Takes the stream file and the index (null: the whole stream is one
  // interval, found by the header read). The pixel size may be 0 x 0 (read
  // from the header) or the reader's size for SOF fields of 0.
  qixIndexedJpegImage(std::unique_ptr<qixFile> stream, std::unique_ptr<qixJpegIndex> index, const qixSize& size);
  ~qixIndexedJpegImage() override;

  std::int32_t GetNoChannels() const override { return 3; }
  const qixString& GetClassName() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override { return 8; }
  qixString GetFormatName() const override { return "JPEG"; }
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;

  // Parses the header once (its faults pass on; the next call tries again).
  void ReadHeader();
  const qixJpegHeader& GetHeader() const { return m_header; }

 private:
  bool TryPassthrough(qixWritableImage& destination, const qixRect& s, const qixRect& d,
                      const qixImageOptions& options, bool pseudo);

  std::unique_ptr<qixJpegIndex> m_index;
  std::mutex m_lock;
  std::atomic<bool> m_headerRead{false};
  qixJpegHeader m_header;
};
