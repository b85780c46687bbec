/*
 * Turns a directory's private tags into what the TIFF reader needs to build an image: a JPEG strip
 * with its restart-marker index, a colour profile, and metadata. CreateJpegStripImage validates
 * the index ranges, may enlarge the strip through RestoreWrappedStreamSize, and then builds the
 * index on the final region. The decision on wrapped counts is shared through m_largeStreams,
 * which is cleared once and not set again, so the order in which directories are read matters. The
 * profile options must be set before the directories that rely on them are read.
 */
#include "formats/qixi/qixQixiReader.h"

#include "codecs/qixIndexedJpegImage.h"
#include "formats/qixi/qixPrivateTags.h"
#include "foundation/qixException.h"

#include <cinttypes>

namespace {

namespace T = qixPrivateTag;

constexpr std::uint16_t kModel = 272;  // the standard TIFF Model tag
// 2^32, one more than a 32-bit count can hold; the operand is 64 bits wide so that the shift does
// not overflow.
constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;

}  // namespace

qixQixiReader::qixQixiReader(qixFile* file) : qixTiffReader(file) {}

qixQixiReader::~qixQixiReader()
{
  m_defaultProfiles[0].reset();
  m_defaultProfiles[1].reset();
}

void qixQixiReader::SetDefaultColorProfile(int kind, qixColorProfilePtr profile)
{
  // Any other kind is ignored, which keeps the index inside the two-element array.
  if (kind == 0 || kind == 1)
    m_defaultProfiles[kind] = std::move(profile);
}

void qixQixiReader::ReadPrivateTags(const qixTiffTagBlock& block, qixImage& image)
{
  ReadMakerPrivateTags(*this, block, image);
}

void qixQixiReader::GetOffsetHighWordTags(std::uint16_t& offsetsTag, std::uint16_t& countsTag) const
{
  offsetsTag = T::TileOffsetsHigh;
  countsTag = T::TileByteCountsHigh;
}

std::int64_t qixQixiReader::RestoreWrappedStreamSize(std::int64_t size, std::int64_t lastMarker,
                                                     std::int64_t streamOffset, std::int64_t fileSize)
{
  // Checked before the loop, so a damaged marker is refused instead of driving the size upwards.
  // With size 100 and marker 5000000000 the loop adds 2^32 twice: 4294967396 is still too small,
  // 8589934692 covers it.
  if (streamOffset < 0 || lastMarker > fileSize - streamOffset)
    return -1;
  // Adding 2^32 restores exactly what a 32-bit count lost.
  while (size < lastMarker)
    size += kFourGiB;
  // A marker inside the file is not enough: the grown size can still run past the end.
  if (streamOffset < 0 || size > fileSize - streamOffset)
    return -1;
  return size;
}

std::unique_ptr<qixImage> qixQixiReader::CreateJpegStripImage(const qixTiffTagBlock& block,
                                                              std::unique_ptr<qixFileRegion> region,
                                                              const qixSize& size)
{
  std::unique_ptr<qixJpegIndex> index;
  std::uint32_t highWord = 0;
  const qixTiffEntry* low = block.Find(T::RestartOffsetsLow, &highWord);
  // An index small enough to sit inside its entry covers at most two
  // intervals: the stream is then read from its start.
  if (low && low->count > 0 && !block.IsInline(*low)) {
    // Computed before the next Find, which writes to the same highWord. Both index arrays hold
    // four bytes an entry.
    const std::uint64_t lowOffset = qixTiffTagBlock::GetExtendedValue(*low, highWord);
    CheckRange(lowOffset, std::uint64_t{low->count} * 4, "restart-marker index");
    auto lowFile = std::make_unique<qixFileRegion>(GetFile(), static_cast<std::int64_t>(lowOffset),
                                                   static_cast<std::int64_t>(low->count) * 4);
    std::unique_ptr<qixFileRegion> highFile;
    const qixTiffEntry* high = block.Find(T::RestartOffsetsHigh, &highWord);
    if (high && high->count > 0 && !block.IsInline(*high)) {
      const std::uint64_t highOffset = qixTiffTagBlock::GetExtendedValue(*high, highWord);
      CheckRange(highOffset, std::uint64_t{high->count} * 4, "restart-marker index high words");
      highFile = std::make_unique<qixFileRegion>(GetFile(), static_cast<std::int64_t>(highOffset),
                                                 static_cast<std::int64_t>(high->count) * 4);
    }

    // Large-stream rule: only files of 4 GiB and more can hold wrapped
    // counts, and once a count is seen above 32 bits the writer is known to
    // store them whole.
    if (GetFileSize() < kFourGiB || region->GetSize() > kFourGiB - 1)
      m_largeStreams = false;
    if (m_largeStreams) {
      // The last entry is the furthest interval start, hence the lower bound for the stream's
      // size. A high word of 1 and a low word of 705032704 give 5000000000.
      const std::uint64_t last = low->count - 1;
      std::int64_t marker = static_cast<std::int64_t>(ReadTagIntegers(block, T::RestartOffsetsLow, last, 1).at(0));
      if (high && high->count > last)
        marker |= static_cast<std::int64_t>(ReadTagIntegers(block, T::RestartOffsetsHigh, last, 1).at(0)) << 32;
      const std::int64_t restored =
          RestoreWrappedStreamSize(region->GetSize(), marker, region->GetOffset(), GetFileSize());
      if (restored < 0)
        throw qixImageException(1037, FormatString("JPEG strip at offset %" PRId64 " with its last restart marker at %"
                                                   PRId64 " passes the end of '%s'",
                                                   region->GetOffset(), marker, GetFilenameText().c_str()));
      // Same start, longer range. This has to precede the index, which is constructed from the
      // region.
      region = std::make_unique<qixFileRegion>(GetFile(), region->GetOffset(), restored);
    }
    index = std::make_unique<qixRstMarkerIndex>(std::move(lowFile), std::move(highFile), *region, 0, false);
  }
  return std::make_unique<qixIndexedJpegImage>(std::move(region), std::move(index), size);
}

qixColorProfilePtr qixQixiReader::GetEmbeddedColorProfile(const qixTiffTagBlock& block)
{
  try {
    if (qixColorProfilePtr embedded = qixTiffReader::GetEmbeddedColorProfile(block))
      return embedded;
    // Without a lens the kind of image is unknown, so not even a default profile applies.
    if (!block.Find(T::Lens))
      return nullptr;
    const double lens = GetTagValue(block, T::Lens).GetDouble();
    int kind = -1;
    if (lens == -1.0)
      kind = 1;
    else if (lens > 0.0)
      kind = 0;
    // Lens 0 and negative lenses other than -1 end here without a profile.
    if (kind < 0)
      return nullptr;
    const qixString model = block.Find(kModel) ? GetTagValue(block, kModel).GetString(false) : qixString();
    const int illumination = block.Find(T::IlluminationMode) ? static_cast<int>(GetTagValue(block, T::IlluminationMode).GetInt64()) : 0;
    const float gamma = block.Find(T::DefaultGamma) ? GetTagValue(block, T::DefaultGamma).GetFloat() : 0.0f;
    const int serial = block.Find(T::HardwareSerial) ? static_cast<int>(GetTagValue(block, T::HardwareSerial).GetInt64()) : 0;
    if (qixColorProfilePtr chosen =
            GetDefaultColorProfile(model, kind, illumination, serial, m_useGammaProfiles, gamma))
      return chosen;
    // Null when no default was set for this kind.
    return m_defaultProfiles[kind];
  } catch (const qixException&) {
    // A tag that cannot be read costs the image its profile, not the whole open.
    return nullptr;
  }
}
