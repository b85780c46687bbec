/*
 * Opens a CZI file as a stack of layer images, one per focal plane, and answers image requests
 * through them. Open checks the file header, follows the positions stored in it to the metadata
 * XML, the sub-block directory and the attachment directory, and builds the layers from the
 * results; the XML comes first because the layers need its scaling and channels. Drawing goes to
 * the layer nearest the requested focal plane, while format queries go to the first layer. Label
 * and preview attachments are opened as nested images of the same class on a region of the same
 * file. The background colour is cached in the image under its lock.
 */
#include "formats/czi/qixCziImage.h"

#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "formats/czi/qixCziBackground.h"
#include "formats/czi/qixCziDirectory.h"
#include "formats/czi/qixCziMetadata.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const qixString kCziImageClassName = "qixCziImage";
// Sizes in bytes. A segment is its 32-byte header followed by a part of fixed length; the XML, the
// directory entries or the embedded file begin behind both.
constexpr std::int64_t kSegmentHeader = 32;
constexpr std::int64_t kFileSegment = 80;
constexpr std::int64_t kMetadataPart = 256;
constexpr std::int64_t kDirectoryPart = 128;
constexpr std::int64_t kAttachmentEntry = 128;
constexpr std::int64_t kAttachmentPart = 256;

// Seeks to a segment after checking that its header and the fixed part of
// its data lie inside the file.
void SeekSegment(qixFileAccessor& accessor, std::int64_t position, std::int64_t fixedBytes, std::int64_t fileSize,
                 const char* what)
{
  // The limit is formed by subtraction because position + fixedBytes could overflow for a damaged
  // position. In a file of 1000 bytes, a directory (32 + 128 bytes) may start at 840 at the
  // latest; a file shorter than fixedBytes makes the limit negative and refuses every position.
  if (position < 0 || position > fileSize - fixedBytes)
    throw qixImageException(1037, FormatString("CZI %s segment at %lld lies outside the file (%lld bytes)", what,
                                               static_cast<long long>(position),
                                               static_cast<long long>(fileSize)));
  accessor.Seek(position);
}

// Reads a fixed number of bytes from the current position. Some callers discard the result and
// call it just to move past a header.
template <std::size_t N>
std::array<std::uint8_t, N> ReadBytes(qixFileAccessor& accessor, const char* label)
{
  std::array<std::uint8_t, N> bytes{};
  accessor.Read(bytes.data(), static_cast<std::uint32_t>(N), label);
  return bytes;
}

// The text up to the first NUL byte, at most length bytes.
qixString FixedText(const std::uint8_t* bytes, std::size_t length)
{
  const auto* text = reinterpret_cast<const char*>(bytes);
  // strnlen keeps the scan inside the field when all its bytes are used and no NUL follows.
  return qixString(text, strnlen(text, length));
}

std::int32_t ToNanometres(double metres, const char* axis)
{
  const double nanometres = std::round(metres * 1e9);
  // Written as a negated comparison so that NaN is refused too. 2.3e-7 m gives 230, whereas 4e-10
  // m rounds to 0 and throws, which keeps later divisions by the pixel size away from 0.
  if (!(nanometres >= 1.0) || nanometres > std::numeric_limits<std::int32_t>::max())
    throw qixImageException(1037, FormatString("CZI pixel size in %s of %g m is not a usable number of nanometres",
                                               axis, metres));
  return static_cast<std::int32_t>(nanometres);
}

// The layers' bounds (whole multiples of the rounded pixel size) in
// nanometres of the scaling's own pixel size, rounded to whole nanometres.
qixRect ExactBounds(const qixRect& layerBounds, const qixCziLayerImage::Settings& settings, const CziScaling& scaling)
{
  const double nmX = scaling.x * 1e9;
  const double nmY = scaling.y * 1e9;
  const auto exact = [](std::int32_t rounded, std::int32_t roundedSize, double size, const char* axis) {
    // Dividing by the rounded size recovers the pixel count, which is then scaled by the exact
    // size. At 220.4 nm per pixel, rounded to 220, an edge at 220000 is pixel 1000 and moves to
    // 220400.
    const double nanometres = std::round(static_cast<double>(rounded) / roundedSize * size);
    // The exact size can exceed the rounded one, so an edge that fitted in 32 bits may no longer
    // do so; the cast below would then be undefined.
    if (nanometres < std::numeric_limits<std::int32_t>::min() || nanometres > std::numeric_limits<std::int32_t>::max())
      throw qixImageException(1037, FormatString("CZI image lies beyond the nanometre range in %s at %g nm per pixel",
                                                 axis, size));
    return static_cast<std::int32_t>(nanometres);
  };
  return {exact(layerBounds.left, settings.pixelWidthNm, nmX, "X"),
          exact(layerBounds.top, settings.pixelHeightNm, nmY, "Y"),
          exact(layerBounds.right, settings.pixelWidthNm, nmX, "X"),
          exact(layerBounds.bottom, settings.pixelHeightNm, nmY, "Y")};
}

using Attachment = qixCziImage::Attachment;

// The metadata segment's XML, its size checked against the file.
void LoadMetadata(qixFileAccessor& accessor, std::int64_t position, std::int64_t fileSize, qixXmlDocument& document)
{
  SeekSegment(accessor, position, kSegmentHeader + kMetadataPart, fileSize, "metadata");
  ReadBytes<kSegmentHeader>(accessor, "CziMetadataSegmentHeader");
  const auto metadataStart = ReadBytes<8>(accessor, "CziMetadataSegment");
  // Eight bytes of the fixed part have been read; this skips the other 248, to where the XML
  // begins.
  accessor.Seek(accessor.Tell() + kMetadataPart - 8);
  // Read as unsigned, so a negative size field becomes a value of 2^31 or more and has to pass the
  // upper limits below like any other.
  const auto xmlSize = static_cast<std::uint32_t>(CziReadInt32(metadataStart.data()));
  const std::int64_t xmlStart = accessor.Tell();
  if (xmlSize > fileSize - xmlStart || xmlSize > qixLimits::kMaxXmlBytes)
    throw qixImageException(1037, FormatString("CZI metadata XML of %u bytes at %lld does not fit in the file "
                                               "(%lld bytes) or the XML limit",
                                               xmlSize, static_cast<long long>(xmlStart),
                                               static_cast<long long>(fileSize)));
  document.LoadFromAccessor(accessor, xmlSize);
}

// The sub-block directory's entries, grouped.
CziDirectoryIndex ReadDirectory(qixFileAccessor& accessor, std::int64_t position, std::int64_t fileSize)
{
  SeekSegment(accessor, position, kSegmentHeader + kDirectoryPart, fileSize, "sub-block directory");
  const auto header = ReadBytes<kSegmentHeader>(accessor, "CziSubBlockDirectorySegmentHeader");
  const auto data = ReadBytes<kDirectoryPart>(accessor, "CziSubBlockDirectorySegment");
  // The size at offset 24 is preferred; when it is 0, the one at offset 16 stands in.
  const std::int64_t used = CziReadInt64(header.data() + 24);
  const auto requested =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(used != 0 ? used : CziReadInt64(header.data() + 16)));
  const std::int64_t remaining = fileSize - accessor.Tell();
  const std::int32_t count = CziReadInt32(data.data());
  // No more than the entries can use, so that a damaged size or count
  // never reads (or allocates for) the rest of a large file.
  const std::int64_t largestNeed =
      static_cast<std::int64_t>(std::max(count, 0)) *
      static_cast<std::int64_t>(CziDirectoryEntry::kFixedSize +
                                CziDirectoryEntry::kDimensionSize * CziDirectoryEntry::kMaxDimensions);
  // The stored size counts only when it is positive and smaller than the rest of the file;
  // otherwise the rest of the file is taken. Either is then capped by the count: 10 entries can
  // need at most 10 x (32 + 20 x 255) = 51320 bytes.
  const std::int64_t bufferSize =
      std::min(requested > 0 && requested < remaining ? std::int64_t{requested} : remaining, largestNeed);
  const qixBuffer entries = bufferSize > 0 ? accessor.ReadBuffer("DirectoryEntryBuffer", bufferSize) : qixBuffer();
  const std::uint8_t* cursor = entries.GetData();
  const std::uint8_t* limit = cursor + entries.GetSize();
  std::vector<CziDirectoryEntry> read;
  for (std::int32_t k = 0; k < count; ++k) {
    // Entries vary in length, so each one starts where the previous call left the cursor. A buffer
    // that ends too early makes this throw, and the whole image fails to open.
    CziDirectoryEntry entry = ReadCziDirectoryEntry(cursor, limit);
    // Also refuses an entry without an "X" dimension, whose stored size reads 0. GetScale divides
    // by this value when the entry is filed.
    if (entry.GetStoredSize('X') < 1)
      throw qixImageException(1037, FormatString("CZI sub-block directory entry %d has no stored size in X", k));
    read.push_back(std::move(entry));
  }
  // Time series show their first time point, whatever the directory order:
  // the index has no time key, so other points would overwrite its tiles.
  std::int32_t firstTime = std::numeric_limits<std::int32_t>::max();
  // The smallest time has to be known before any entry is filed, hence the separate pass. An entry
  // without "T" counts as time 0; with starts 3, 5 and 3, the two entries at 3 are kept.
  for (const CziDirectoryEntry& entry : read)
    firstTime = std::min(firstTime, entry.GetStart('T'));
  CziDirectoryIndex index;
  for (CziDirectoryEntry& entry : read) {
    if (entry.GetStart('T') == firstTime)
      AddToCziDirectoryIndex(index, std::move(entry));
  }
  // At least one entry carries the smallest time, so the index is empty only when the count was 0
  // or negative. Open relies on this check when it takes the first layer.
  if (index.empty())
    throw qixImageException(1037, "No sub images present");
  return index;
}

// The attachment directory: only the whole entries that the file holds.
std::vector<Attachment> ReadAttachmentDirectory(qixFileAccessor& accessor, std::int64_t position,
                                                std::int64_t fileSize)
{
  std::vector<Attachment> attachments;
  SeekSegment(accessor, position, kSegmentHeader + kDirectoryPart, fileSize, "attachment directory");
  ReadBytes<kSegmentHeader>(accessor, "CziAttachmentSegmentHeader");
  const auto count = ReadBytes<4>(accessor, "qixCziAttachmentDirectory nEntryCount");
  accessor.Seek(accessor.Tell() + kDirectoryPart - 4);
  // Computed in 64 bits, so a large count cannot overflow the product; a negative count becomes 0.
  const std::int64_t wanted = std::max<std::int64_t>(0, CziReadInt32(count.data())) * kAttachmentEntry;
  // The division rounds down to whole entries: with 300 bytes left, 256 are usable, which is two
  // entries.
  const std::int64_t available = (fileSize - accessor.Tell()) / kAttachmentEntry * kAttachmentEntry;
  const std::int64_t bytes = std::min(wanted, available);
  if (bytes <= 0)
    return attachments;
  const qixBuffer buffer = accessor.ReadBuffer("AttachmentEntryBuffer", bytes);
  for (std::uint64_t offset = 0; offset + kAttachmentEntry <= buffer.GetSize(); offset += kAttachmentEntry) {
    const std::uint8_t* entry = buffer.GetData() + offset;
    // The name takes the last 80 bytes of the 128-byte entry and may fill them without a NUL. The
    // position is that of the attachment's segment, not of its data.
    attachments.push_back({FixedText(entry + 48, 80), CziReadInt64(entry + 12)});
  }
  return attachments;
}

// The embedded file of an attachment segment, or null for a deleted one.
std::unique_ptr<qixCziImage> OpenAttachment(qixFile* file, qixFileAccessor& accessor, std::int64_t position,
                                            std::int64_t fileSize)
{
  SeekSegment(accessor, position, kSegmentHeader + kAttachmentPart, fileSize, "attachment");
  const auto segment = ReadBytes<kSegmentHeader>(accessor, "");
  // The caller skips a null result without logging it, unlike an attachment that throws.
  if (FixedText(segment.data(), 16) == "DELETED")
    return nullptr;
  const auto sizeField = ReadBytes<8>(accessor, "qixCziAttachmentSegment nDataSize");
  accessor.Seek(accessor.Tell() + 8);
  ReadBytes<kAttachmentEntry>(accessor, "qixCziAttachmentSegment AttachmentEntry");
  // Of the 256 fixed bytes, 8 + 8 + 128 are behind the cursor, so 112 remain. The embedded file
  // therefore starts 288 bytes after the segment's position.
  accessor.Seek(accessor.Tell() + kAttachmentPart - 16 - kAttachmentEntry);
  const std::int64_t dataPosition = accessor.Tell();
  const std::int64_t dataSize = CziReadInt32(sizeField.data());
  // SeekSegment has already ensured that dataPosition is not behind the end of the file, so the
  // difference is not negative.
  if (dataSize <= 0 || dataSize > fileSize - dataPosition)
    throw qixImageException(1037, FormatString("CZI attachment of %lld bytes at %lld passes the end of the file "
                                               "(%lld bytes)",
                                               static_cast<long long>(dataSize),
                                               static_cast<long long>(dataPosition),
                                               static_cast<long long>(fileSize)));
  // The region makes the embedded CZI look like a file of its own, with positions counted from its
  // start. Passing false stops the nested image from reading attachments in turn, so nesting ends
  // after one level.
  return std::make_unique<qixCziImage>(std::make_unique<qixFileRegion>(file, dataPosition, dataSize), false);
}

}  // namespace

qixCziImage::qixCziImage(std::unique_ptr<qixFile> file, bool readAttachments)
{
  // Open fetches the file through GetFile, so the file has to be set first. An exception from Open
  // leaves the constructor, and no half-loaded image remains.
  SetFile(std::move(file));
  Open(readAttachments);
}

qixCziImage::~qixCziImage()
{
  m_layerImages.clear();
}

const qixString& qixCziImage::GetClassName() const
{
  return kCziImageClassName;
}

void qixCziImage::Open(bool readAttachments)
{
  qixFile* file = GetFile();
  // The first open serves to report a failure as exception 1029 with the file's path. The accessor
  // used for reading is then opened again without FileNoThrow.
  qixFileAccessor accessor = file->OpenRead(FileNoThrow | FileRandomAccess, 0);
  if (!accessor.IsOpen())
    throw qixImageException(1029, file->GetFilename().GetLongPathUtf8());
  accessor.Close();
  accessor = file->OpenRead(FileRandomAccess, 0);
  const std::int64_t fileSize = accessor.GetSize();
  SetDataSize(fileSize);

  // Anything else given the extension (a text file, a truncated copy) stops
  // here with what is wrong instead of a short read further on.
  if (fileSize < kSegmentHeader + kFileSegment)
    throw qixImageException(1037, FormatString("Not a CZI file: it has %lld bytes, fewer than the %lld of the CZI "
                                               "file header (CziFileSegmentHeader and CziFileSegment)",
                                               static_cast<long long>(fileSize),
                                               static_cast<long long>(kSegmentHeader + kFileSegment)));
  const auto segmentHeader = ReadBytes<kSegmentHeader>(accessor, "CziFileSegmentHeader");
  if (FixedText(segmentHeader.data(), 16) != "ZISRAWFILE")
    throw qixImageException(1037, "Not a CZI file: it does not begin with the CZI file header (segment id "
                                  "\"ZISRAWFILE\" in CziFileSegmentHeader)");
  // Three 64-bit positions are taken from these bytes: the sub-block directory at 52, the metadata
  // at 60 and the attachment directory at 72, which ends exactly at byte 80.
  const auto header = ReadBytes<kFileSegment>(accessor, "CziFileSegment");
  qixXmlDocument document;
  LoadMetadata(accessor, CziReadInt64(header.data() + 60), fileSize, document);
  const CziScaling scaling = ReadCziScaling(&document);
  qixCziLayerImage::Settings settings;
  // The layers work with whole nanometres per pixel. The unrounded scaling is kept for ExactBounds
  // further down.
  settings.pixelWidthNm = ToNanometres(scaling.x, "X");
  settings.pixelHeightNm = ToNanometres(scaling.y, "Y");
  const std::vector<CziChannelInfo> channels = ReadCziChannels(&document);
  CziDirectoryIndex index = ReadDirectory(accessor, CziReadInt64(header.data() + 52), fileSize);
  const std::vector<Attachment> attachments =
      ReadAttachmentDirectory(accessor, CziReadInt64(header.data() + 72), fileSize);
  settings.fileBits = ReadCziComponentBitCount(&document);
  // The layers take the reciprocal of the file's display gamma: 2 becomes 0.5.
  settings.defaultGamma = static_cast<float>(1.0 / ReadCziDisplayGamma(&document));

  // Layers, one per focal plane.
  std::vector<qixCziLevelImage*> levels;
  // The map yields the planes in ascending z, so m_layerImages is sorted by z and its front is the
  // lowest plane. FindNearestLayer's choice on a tie and the first-layer queries depend on that
  // order.
  for (const auto& [z, scenes] : index) {
    settings.z = z;
    auto layer = std::make_unique<qixCziLayerImage>(scenes, file, settings, channels, levels);
    // The plane is stored on the layer itself, and both AddLayer here and FindNearestLayer later
    // read it back from there.
    layer->SetMetadata(qixImageKeys::PhysicalZ, qixVariant(z));
    AddLayer(layer->GetMetadata(qixImageKeys::PhysicalZ).GetInt());
    m_layerImages.push_back(std::move(layer));
  }
  // The layers were constructed from references into this index, so a layer must not keep such a
  // reference beyond its constructor.
  index.clear();

  // The image covers the union of its layers, which may differ in extent. The loop starts from the
  // first layer's bounds, not from an empty rectangle, which would wrongly pull the origin in.
  qixRect bounds = m_layerImages.front()->GetPhysicalBounds();
  for (const auto& layer : m_layerImages) {
    layer->CheckOperation("GetPhysicalBounds", true);
    const qixRect r = layer->GetPhysicalBounds();
    bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
              std::max(bounds.bottom, r.bottom)};
  }
  // The pixel counts must come from the layers' own bounds and the rounded pixel size: 220000 /
  // 220 is 1000 pixels, but exact bounds of 220400 divided by 220 would give 1002. The difference
  // is taken in double because right - left may exceed 32 bits.
  m_pixelWidth = static_cast<std::int32_t>(
      std::round((static_cast<double>(bounds.right) - bounds.left) / settings.pixelWidthNm));
  m_pixelHeight = static_cast<std::int32_t>(
      std::round((static_cast<double>(bounds.bottom) - bounds.top) / settings.pixelHeightNm));
  // The layers lay their tiles out on a grid of whole nanometres per pixel;
  // the slide itself reports the pixel size the file gives, so that lengths
  // and areas measured on it keep the scaling's precision.
  SetPhysicalBounds(ExactBounds(bounds, settings, scaling));

  ReadCziMetadataValues(&document, *this);
  if (readAttachments)
    ReadAttachments(accessor, attachments, fileSize, settings.defaultGamma);

  // The flag is set before the background is requested, because GetMetadata leads to
  // CalculateBackground and its CheckOperation. If that or a preset fails, the flag is taken back
  // before the exception goes on.
  m_initialised = true;
  try {
    // This first request also fills the cache, so later requests for the background get this
    // colour.
    const qixColor background(GetMetadata(qixImageKeys::BackgroundColor).GetDWord());
    for (qixCziLevelImage* level : levels)
      level->PresetBackground(background);
  } catch (...) {
    m_initialised = false;
    throw;
  }
}

void qixCziImage::ReadAttachments(qixFileAccessor& accessor, const std::vector<Attachment>& attachments,
                                  std::int64_t fileSize, float defaultGamma)
{
  for (const Attachment& attachment : attachments) {
    // Other attachments are skipped by name, before anything of them is read.
    if (attachment.name != "SlidePreview" && attachment.name != "Label")
      continue;
    // A damaged label or preview costs only that picture, not the slide; exceptions of other types
    // still end the load. The next attachment is unaffected by where the accessor stopped, since
    // OpenAttachment seeks to an absolute position.
    try {
      std::unique_ptr<qixCziImage> nested = OpenAttachment(GetFile(), accessor, attachment.position, fileSize);
      if (!nested)
        continue;
      nested->SetMetadata(qixImageKeys::DefaultGamma, qixVariant(defaultGamma));
      SetMetaImage(attachment.name == "SlidePreview" ? qixImageKeys::SlideImage : qixImageKeys::LabelImage,
                   std::move(nested));
    } catch (const qixImageException&) {
      LogFormat("Attachment '%s' could not be read while loading Zeiss CZI file", attachment.name.c_str());
    }
  }
  qixImage* label = GetMetaImage(qixImageKeys::LabelImage);
  qixImage* preview = GetMetaImage(qixImageKeys::SlideImage);
  // Needs both pictures; with one alone, that one stays as it is. The composite is complete before
  // it takes the place of the preview it was drawn from, and a null composite leaves the preview
  // in place.
  if (label && preview) {
    if (std::unique_ptr<qixImage> composite = ComposeLabelWithPreview(*label, *preview))
      SetMetaImage(qixImageKeys::SlideImage, std::move(composite));
  }
}

// Returns null only when there are no layers, for instance after Close. The pointer stays owned by
// m_layerImages.
qixCziLayerImage* qixCziImage::FindNearestLayer(std::int32_t z) const
{
  qixCziLayerImage* nearest = nullptr;
  std::int64_t best = 0;
  for (const auto& layer : m_layerImages) {
    // Widened to 64 bits, since the difference of two 32-bit values may not fit in 32.
    const std::int64_t distance =
        std::llabs(static_cast<std::int64_t>(layer->GetMetadata(qixImageKeys::PhysicalZ).GetInt()) - z);
    // Strictly nearer, so a tie keeps the earlier layer: with planes 0 and 10, a request for 5
    // gets plane 0.
    if (!nearest || distance < best) {
      nearest = layer.get();
      best = distance;
    }
  }
  return nearest;
}

// For callers that cannot do without a layer: it throws where FindNearestLayer would return null.
qixCziLayerImage& qixCziImage::FirstLayer() const
{
  if (m_layerImages.empty())
    throw qixImageException(1037, "No sub images present");
  return *m_layerImages.front();
}

// One layer can answer for the image here and in the format queries below, because Open builds the
// layers with the same channels and with settings that differ only in z.
std::int32_t qixCziImage::GetNoChannels() const
{
  return FirstLayer().GetNoChannels();
}

std::uint64_t qixCziImage::GetDataSize() const
{
  return qixFileImage::GetDataSize();
}

qixPixelFormatRanges qixCziImage::GetCompatiblePixelFormats() const
{
  return FirstLayer().GetCompatiblePixelFormats();
}

qixPixelFormat qixCziImage::GetPixelFormat() const
{
  return FirstLayer().GetPixelFormat();
}

std::int32_t qixCziImage::GetBitsPerChannel() const
{
  return FirstLayer().GetBitsPerChannel();
}

void qixCziImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", destination.IsInitialised());
  const qixRect bounds = GetBounds();
  // The image is drawn into the conversion's own buffer image rather than straight into the
  // destination, so Release has to come after the drawing.
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds, GetColorProfile(options),
                                                      GetRawPixelDimensions(), options);
  qixRawBufferImage& target = conversion->GetImage();
  ScaleFromROIToROI(target, bounds, target.GetBounds(), options);
  conversion->Release();
}

void qixCziImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                    const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  const std::int32_t z = GetPhysicalZ(options);
  // Values below the limit are not focal planes but codes that ask for extended focus, so they
  // must be caught before the nearest-layer search, which would treat them as coordinates.
  if (z < qixFocusCodeLimit) {
    ScaleExtendedFocus(destination, sourceRect, destinationRect, options);
    return;
  }
  // Without any layer the destination is left as it was, and no exception is thrown.
  if (qixCziLayerImage* layer = FindNearestLayer(z))
    layer->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

void qixCziImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  // The whole image is stretched over the whole destination; the aspect ratio is not kept.
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

qixColor qixCziImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  // The plane nearest z = 0 supplies the colour for the whole image. It is asked directly, not
  // through this image's GetMetadata, which would call back into this method.
  qixCziLayerImage* layer = FindNearestLayer(0);
  if (!layer)
    throw qixImageException(1037, "No sub images present");
  return qixColor(layer->GetMetadata(qixImageKeys::BackgroundColor, options).GetDWord());
}

qixVariant qixCziImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::BackgroundColor) {
    // The options matter only for the call that computes the colour; once it is cached, calls with
    // other options get the same one. If the calculation throws, nothing is cached and the next
    // call tries again.
    return CachedCziBackground(m_lock, m_backgroundKnown, m_backgroundColor,
                               [&] { return CalculateBackground(options); });
  }
  // The first layer's value wins, and the image's own is used only where the layer has none. A
  // request for PhysicalZ therefore gives the lowest plane's.
  if (!m_layerImages.empty()) {
    qixVariant value = m_layerImages.front()->GetMetadata(key, options);
    if (!value.IsNull())
      return value;
  }
  return qixImage::GetMetadata(key, options);
}

std::vector<qixChannelIntensities> qixCziImage::GetChannelIntensities(const qixPoint& position,
                                                                      const qixImageOptions& options)
{
  return FirstLayer().GetChannelIntensities(position, options);
}

void qixCziImage::Close()
{
  // The layers were built with the raw file pointer, so they go before the base class closes the
  // file. Afterwards the queries that use FirstLayer throw.
  m_layerImages.clear();
  qixFileImage::Close();
}

// Puts the label, turned by 90 degrees and scaled to the preview's height, to the left of the
// preview. Returns null when either picture is empty, which also keeps the division by the label's
// width away from 0.
std::unique_ptr<qixImage> ComposeLabelWithPreview(qixImage& label, qixImage& preview)
{
  const qixSize l = label.GetRawPixelDimensions();
  const qixSize p = preview.GetRawPixelDimensions();
  if (l.width < 1 || l.height < 1 || p.width < 1 || p.height < 1)
    return nullptr;
  // A quarter turn swaps the sides, so the buffer is as wide as the label is high.
  qixRawBufferImage rotated(l.height, l.width, label.GetPixelFormat());
  label.Rotate(rotated, 90.0, qixEmptyOptions);
  // After the turn, the label's width is its height. For a label of 600 x 400 and a preview of
  // 1200 x 300, the scale is 0.5 and w is 200; the composite is 1400 x 300, with the preview
  // starting at x = 200.
  const float scale = static_cast<float>(p.height) / static_cast<float>(l.width);
  const auto w = static_cast<std::int32_t>(static_cast<float>(l.height) * scale);
  auto composite = std::make_unique<qixRawBufferImage>(w + p.width, p.height, qixPixelFormatDefault);
  // w is truncated and can be 0 for a very flat label; the composite then holds the preview alone.
  if (w > 0)
    rotated.ScaleFromROIToROI(*composite, {0, 0, l.height, l.width}, {0, 0, w, p.height}, qixEmptyOptions);
  preview.ScaleFromROIToROI(*composite, {0, 0, p.width, p.height}, {w, 0, w + p.width, p.height}, qixEmptyOptions);
  // Records where the label lies within the composite, in composite pixels; with w = 0 this
  // rectangle is empty.
  composite->SetMetadata(qixImageKeys::LabelLeft, qixVariant(0));
  composite->SetMetadata(qixImageKeys::LabelTop, qixVariant(0));
  composite->SetMetadata(qixImageKeys::LabelRight, qixVariant(w));
  composite->SetMetadata(qixImageKeys::LabelBottom, qixVariant(p.height));
  return composite;
}

// Never returns null: a file that cannot be opened as CZI makes the constructor throw. The options
// are not used.
std::unique_ptr<qixFileImage> CreateCziImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixCziImage>(std::move(file));
}
