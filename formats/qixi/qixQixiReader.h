#pragma once
// qixQixiReader: the TIFF reader of the maker's single-file slide format.
// Each level is one JPEG strip (possibly gigabytes long) with a
// restart-marker index in private tags, so any part decodes without reading
// from the start. Differences from the plain reader:
//   - JPEG strips become qixIndexedJpegImages; tag 65426 holds the low 32
//     bits of the offsets (from the stream's start) of every restart
//     interval, the optional tag 65432 their high words;
//   - ASCII values are always read from their offset, never inline;
//   - every directory is the maker's (private tags are applied);
//   - tiled directories keep the high words of TileOffsets and
//     TileByteCounts in tags 65324 and 65325;
//   - without an embedded ICC profile, a built-in profile is chosen from the
//     scanner model (tag 272), lens (65421: -1 macro, above 0 micro),
//     illumination (65441), gamma (65500) and serial (65442), else the
//     reader's default profile of that kind.
//
// Wrapped strip sizes: StripByteCounts is 32 bits, so in files of 4 GiB and
// more a longer strip's count has wrapped. While the file is that large and
// no strip so far was already longer than 2^32 - 1 bytes, a strip shorter
// than its last restart offset grows by 2^32 until it covers it (see
// RestoreWrappedStreamSize).
//
// Ownership and threads: as qixTiffReader; the default profiles are shared.
#include "formats/tiff/qixTiffReader.h"
#include "image/qixColorProfile.h"

class qixQixiReader final : public qixTiffReader {
 public:
  explicit qixQixiReader(qixFile* file);
  ~qixQixiReader() override;

  void SetUseGammaProfiles(bool use) { m_useGammaProfiles = use; }
  // kind 0 micro images, 1 macro images.
  void SetDefaultColorProfile(int kind, qixColorProfilePtr profile);

  qixColorProfilePtr GetEmbeddedColorProfile(const qixTiffTagBlock& block) override;
  bool AllowsInlineStrings() const override { return false; }
  bool IsMakerFile(const qixTiffTagBlock&) override { return true; }
  // The maker's private tags (ReadMakerPrivateTags).
  void ReadPrivateTags(const qixTiffTagBlock& block, qixImage& image) override;
  void GetOffsetHighWordTags(std::uint16_t& offsetsTag, std::uint16_t& countsTag) const override;
  bool SupportsJpegStrips() const override { return true; }
  // An indexed JPEG image over the region, with the restart-marker index of
  // tag 65426 when the directory has one. Throws 1037 when the index tags
  // lie outside the file or a restored size would pass the end of the file.
  std::unique_ptr<qixImage> CreateJpegStripImage(const qixTiffTagBlock& block, std::unique_ptr<qixFileRegion> region,
                                                 const qixSize& size) override;

  // The stream size restored from a wrapped 32-bit count: size grows by 2^32
  // while it is below lastMarker (the offset, from the stream's start, of
  // the last restart interval). Returns -1 when the stream would then pass
  // fileSize - streamOffset.
  static std::int64_t RestoreWrappedStreamSize(std::int64_t size, std::int64_t lastMarker, std::int64_t streamOffset,
                                               std::int64_t fileSize);

 private:
  bool m_largeStreams = true;
  bool m_useGammaProfiles = false;
  qixColorProfilePtr m_defaultProfiles[2];
};

// Applies the maker's private tags of the directory (65420 .. 65535 and the
// older 5437, formats/qixi/qixPrivateTags.h) to the image built from it:
// metadata, the physical offset from the slide centre, the wavelength and
// the private sub-directory. Any reader of a maker's file may use it. Tag
// reading errors pass on.
void ReadMakerPrivateTags(qixTiffReader& reader, const qixTiffTagBlock& block, qixImage& image);
