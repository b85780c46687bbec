#pragma once
// qixDicomDataSet: one opened DICOM file of a whole-slide series, read
// through DCMTK's dcmdata.
//
// Loading: a data set is opened either partly (parsing stops before Pixel
// Data (7FE0,0010); folder discovery and file sets use this) or whole. Both
// leave values longer than 4096 bytes in the file, so pixel fragments are
// read only when a frame is asked for, and only that frame's bytes. A
// partly loaded data set becomes whole at the first frame placement or
// pixel read (EnsureFullyLoaded) and stays whole.
//
// Values: ReadValue turns one element into a qixVariant by its value
// representation - text (AE AS CS DA DS DT IS LO LT PN SH ST TM UI UT;
// several values joined by "\"), a double (FL FD) or a 64-bit integer (SL
// SS SV UL US) for a single number, text for several numbers - and applies
// one rule for missing values: null, or qixException 1028 "Failed to read
// <name> <(gggg,eeee)> from <file>" when the value is required. Binary
// values go through ReadBuffer. Attribute names come from DCMTK's data
// dictionary.
//
// Frames: GetFrame hands out the encoded frame of a frame number as a JPEG
// or JPEG 2000 buffer image; only JPEG baseline (1.2.840.10008.1.2.4.50)
// and JPEG 2000 (.90, .91) pixel data are accepted. A frame may be stored
// in several fragments: they are mapped to frames by the Basic Offset
// Table, else the Extended Offset Table (7FE0,0001), else by where frames
// start (a fragment beginning with a JPEG SOI or a JPEG 2000 SOC marker);
// with one fragment per frame, frame k is item k. A whole load leaves the
// items of encapsulated pixel data in the file: a usable offset table
// (offsets rising from 0, inside the file) gives each frame's first item
// and no item header is read until that frame is; without one the first
// frame read walks every item header once. A frame whose items do not end
// where the table's next frame begins throws 1037 "Offset table of <file>
// does not match its pixel items (frame <k>)".
//
// Failures: qixImageException 1037 for a file that cannot be loaded or
// lacks what is needed, 1028 for content the viewer does not read (another
// SOP class: "<file> is not a whole slide image"; another transfer syntax:
// "Unsupported transfer syntax (<its standard name>) in file (<file>)"). Counts
// and lengths read from the file are checked against the file's size
// before anything is allocated for them.
//
// Threads: the tile loaders decode frames of one data set at once. DCMTK's
// searches move a cursor inside the lists they walk, so even reads of one
// DCMTK data set must not overlap: every attribute read takes the attribute
// lock (also the upgrade to a whole load), finding the pixel sequence takes
// the pixel-element lock and then the attribute lock (once; the sequence is
// kept), and taking items of the sequence the pixel-item lock (which may
// take the attribute lock for Number of Frames). The attribute lock is
// taken last and never held while another is taken. Copying a fragment's
// bytes out of the file takes no lock.
//
// Lifetime: held by shared pointer (the series of a slide, discovery, a
// file set); frame images borrow it and must not outlive it.
#include "foundation/qixBuffer.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"
#include "image/qixImage.h"
#include "image/qixTileCache.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class DcmDataset;
class qixFileAccessor;
class DcmElement;
class DcmFileFormat;
class DcmPixelSequence;

// A DICOM attribute tag (group, element).
struct qixDicomTag {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  bool operator==(const qixDicomTag&) const = default;
};

// The slide's orientation from Image Orientation (Slide) (0048,0102).
struct qixDicomOrientation {
  bool axesSwapped = false;
  bool xFlipped = false;
  bool yFlipped = false;
  std::int32_t viewingAngle = 0;  // degrees: 0, 90, 180 or 270
  bool mirrored = false;
  bool operator==(const qixDicomOrientation&) const = default;
};

// Nanometres per pixel across (x) and down (y).
struct qixDicomPixelSpacing {
  double x = 0.0;
  double y = 0.0;
};

// The SOP class every data set must have.
inline constexpr const char* kDicomWholeSlideSopClass = "1.2.840.10008.5.1.4.1.1.77.1.6";

class qixDicomDataSet final {
 public:
  // Opens the file, partly or whole (see above), checks its SOP class and,
  // when whole, reads its ICC profile (0028,2000). Throws qixImageException
  // 1037 "Failed to load DICOM file (<file>)", 1037 "Failed to get data set
  // from <file>", 1028 "<file> is not a whole slide image", and the value
  // reader's errors for a missing SOP Class UID.
  qixDicomDataSet(const qixString& filename, bool loadWhole);
  ~qixDicomDataSet();
  qixDicomDataSet(const qixDicomDataSet&) = delete;
  qixDicomDataSet& operator=(const qixDicomDataSet&) = delete;

  const qixString& GetFilename() const { return m_filename; }
  std::uint64_t GetFileSize() const { return m_fileSize; }
  bool IsFullyLoaded() const { return m_loadedWhole.load(); }
  // Loads the whole file when it is partly loaded (under the attribute
  // lock; the profile is read then too). Throws as the constructor.
  void EnsureFullyLoaded();
  // The embedded ICC profile, or null.
  qixColorProfilePtr GetColorProfile() const;

  // ---- values (thread-safe) ----
  // nested: search into sequences too; required: a missing or empty value
  // throws; check: the value must pass DCMTK's value check with "1-n".
  qixVariant ReadValue(const qixDicomTag& tag, bool nested, bool required, bool check) const;
  // A UID that only groups files (Series or SOP Instance UID): read
  // without the value check, since writers in use exceed the 64-character
  // limit; a value that fails the check is kept and logged as a warning.
  // Missing or empty: as ReadValue.
  qixVariant ReadIdentifier(const qixDicomTag& tag, bool required) const;
  // The element of a private block reserved by the creator text (top level
  // only, not required, no value check).
  qixVariant ReadPrivateValue(const qixDicomTag& tag, const qixString& creator) const;
  // The element or null: DcmItem::findAndGetElement. Without the attribute
  // lock; callers hold it. With report, a
  // failed search throws qixImageException 1028 "Failed to read <name>
  // <tag> from <file> (<DCMTK condition>)" (not logged).
  DcmElement* FindElement(const qixDicomTag& tag, bool nested, bool report) const;
  // All values of the element as one text joined by "\". A null element
  // throws qixException 1 "Null element for <name> <tag>" when required, a
  // failed read 1028 "Failed to read string array <name> <tag> from
  // <file>"; otherwise both give null.
  qixVariant ReadStringArray(DcmElement* element, const qixDicomTag& tag, bool required) const;
  // A DICOM DT value (at least 14 characters) as the text of the library's
  // date-time pattern 0 with a numeric zone; null when missing, too short
  // or unparsable.
  qixVariant ReadDateTime(const qixDicomTag& tag) const;
  // The bytes of a binary value found anywhere in the data set, in a buffer
  // "DICOM attribute buffer"; empty when missing or empty.
  qixBuffer ReadBuffer(const qixDicomTag& tag) const;

  // ---- geometry (value check on; "required" reads throw 1028 as above) ----
  // Pixel Spacing (0028,0030), nested: x = second value, y = first value,
  // mm x 1 000 000. Not two values: 1037 "Invalid <name> <tag> in <file>".
  qixDicomPixelSpacing GetPixelSpacing() const;
  // Imaged Volume Width/Height (0048,0001)/(0048,0002) in nanometres.
  qixSize GetImagedVolumeSize() const;
  // Total Pixel Matrix Columns/Rows (0048,0006)/(0048,0007).
  qixSize GetTotalPixelMatrixSize() const;
  // Columns/Rows (0028,0011)/(0028,0010).
  qixSize GetFrameSize() const;
  // X/Y Offset in Slide Coordinate System (0040,072A)/(0040,073A), nested,
  // nanometres.
  std::int32_t GetXOffset() const;
  std::int32_t GetYOffset() const;
  // Dimension Organization Type (0020,9311) is exactly "TILED_FULL".
  bool IsTiledFull() const;
  // Image Orientation (Slide) (0048,0102), required.
  qixDicomOrientation GetOrientation() const;
  // Number of Frames (0028,0008); 1 when absent. Refused with 1037 when it
  // is negative or more frames than the file could hold.
  std::int32_t GetNumberOfFrames() const;

  // ---- pixel data (thread-safe) ----
  // The encoded frame of a frame number (1-based) as a new JPEG buffer
  // image (size read from the stream) or JPEG 2000 buffer image (the frame
  // size, compression code 33005). Throws 1037 for missing or unreadable
  // pixel data or a frame number outside the sequence ("Failed to load
  // pixel data with index %d (sequence has length %d) in %s"), 1028 for an
  // unsupported transfer syntax.
  std::shared_ptr<qixImage> GetFrame(std::int32_t index);
  // True when the pixel items are read from the file here rather than
  // through DCMTK (a whole load that stopped at encapsulated Pixel Data).
  bool ReadsPixelItemsItself() const { return m_itemsStart != 0; }
  // GetFrame, sharing the data set's colour profile.
  std::shared_ptr<qixImage> GetFrameImage(std::int32_t index);
  // The encoded bytes of a frame (its fragments joined), as GetFrame reads
  // them; the transfer syntax's DCMTK number goes to syntax when given.
  qixBuffer ReadFrameBytes(std::int32_t index, int* syntax = nullptr);

  // True when the pixel data is JPEG 2000 (1.2.840.10008.1.2.4.90, .91),
  // whose frames cost much to decode. Read from the loaded file's transfer
  // syntax (thread-safe).
  bool HasJpeg2000Frames() const;
  // The cache of decoded frames of the slide this data set is a level file
  // of: frames are entries of the data set's own owner number, dropped when
  // another cache (or none) is set and when the data set goes. Set before
  // frames are drawn from several threads; none at first.
  void SetFrameCache(std::shared_ptr<qixTileCache> cache) { m_frameCache.SetTileCache(std::move(cache)); }
  const qixTileCacheUser& GetFrameCache() const { return m_frameCache; }

  // The data set of DCMTK after EnsureFullyLoaded (for frame placement);
  // the caller holds GetAttributeLock() while it uses it.
  DcmDataset& GetDatasetLocked() const { return *m_dataset; }
  qixCriticalSection& GetAttributeLock() const { return m_attributeLock; }

 private:
  // One frame: the first pixel item and the number of items.
  struct FrameItems {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };

  // One pixel item: where its value starts in the file, and its length.
  struct ItemSpan {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
  };
  // The frames of pixel items read from the file here: from an offset
  // table, where each frame's first item tag lies (startsBase + starts[k],
  // the table's own offsets; the items are found when the frame is read);
  // else every fragment, found by one walk over the items, and each
  // frame's items.
  struct FileFrames {
    std::uint64_t startsBase = 0;
    std::vector<std::uint64_t> starts;
    std::vector<ItemSpan> items;
    std::vector<FrameItems> frames;  // first counted from 0 here
    std::size_t sequenceLength = 0;  // items with the offset table, for messages
  };

  // Loads the file (whole: see m_itemsStart). Throws as the constructor.
  std::unique_ptr<DcmFileFormat> Load(bool whole);
  // The 12 bytes before the file offset are the header of an encapsulated
  // Pixel Data element (OB, undefined length).
  bool EndsEncapsulatedPixelHeader(std::uint64_t offset) const;
  // count bytes at the offset, inside the file; else 1037 "Failed to read
  // pixel data with index <frame> in <file>".
  void ReadAt(qixFileAccessor& file, std::uint64_t offset, void* bytes, std::uint32_t count, std::int32_t frame) const;
  // The file opened for the pixel reads of one frame when first needed.
  struct PixelReader;
  // The frames of the file's own pixel items (under the pixel-item lock).
  const FileFrames& FileFramesLocked(PixelReader& reader);
  // Frame k's items (1-based) from the file; an offset table that does not
  // lead to its items throws 1037.
  std::vector<ItemSpan> FileFrameItems(std::int32_t index, PixelReader& reader);
  qixBuffer ReadFileFrame(std::int32_t index);
  void CheckSopClass() const;
  void ReadProfileLocked();
  qixString TagName(const qixDicomTag& tag) const;
  // The frame table of the pixel sequence (under the pixel-item lock).
  const std::vector<FrameItems>& FrameTableLocked(DcmPixelSequence& sequence);

  qixString m_filename;
  std::uint64_t m_fileSize = 0;
  std::unique_ptr<DcmFileFormat> m_fileFormat;
  DcmDataset* m_dataset = nullptr;
  std::atomic<bool> m_loadedWhole{false};
  qixColorProfilePtr m_profile;
  std::optional<std::vector<FrameItems>> m_frameTable;  // under the pixel-item lock
  // The file offset of the Basic Offset Table's item tag when the load
  // stopped at an encapsulated Pixel Data element and its items are read
  // from the file here; 0 when DCMTK holds the pixel data.
  std::uint64_t m_itemsStart = 0;
  std::optional<FileFrames> m_fileFrames;  // under the pixel-item lock
  DcmPixelSequence* m_sequence = nullptr;                // under the pixel-element lock
  int m_syntax = -1;
  mutable qixCriticalSection m_attributeLock;
  mutable qixCriticalSection m_pixelElementLock;
  mutable qixCriticalSection m_pixelItemLock;
  qixTileCacheUser m_frameCache;
};

using qixDicomDataSetPtr = std::shared_ptr<qixDicomDataSet>;

// Image Orientation (Slide) as six values r1 r2 r3 c1 c2 c3, each 0, -1 or
// 1. Any other count, value or combination: qixImageException 1028
// "Unsupported ImageOrientationSlide (0048,0102) (<text>)".
qixDicomOrientation ParseImageOrientationSlide(const qixString& text);

// The third value of Image Type (0008,0008): "VOLUME" 1, "LABEL" 2,
// "LOCALIZER" 3, "OVERVIEW" 4; anything else, or fewer than three values, 0.
std::int32_t GetDicomImageTypeKind(const qixString& imageType);
