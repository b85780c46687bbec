#pragma once
// qixColorProfile: an ICC colour profile that images share through
// qixColorProfilePtr (a shared pointer to const), with the Little CMS
// transforms that take pixels from it to the output (display) profile.
//
// Where profiles come from (the source kind):
//   0  bytes embedded in an image file (readers build those);
//   1  a file <key>.icc in the colour-profile folder "icc" beside the program
//      (GetResourceFolder("icc"));
//   2  the built-in table (colourprofiles/qixBuiltInColorProfiles.h).
// The output profile is "icc/output.icc" when that file exists and opens,
// else the sRGB profile of Little CMS.
//
// The bytes, the name and the source kind never change after construction
// (LoadFromFile fills an empty profile before it is shared). The engine
// state (a Little CMS context, the input and output profiles and one cached
// transform per pair of pixel formats) is built on first use under the
// profile's own lock; transforms live as long as the profile. A const
// profile may therefore be used from any number of threads at once.
//
// Failures: qixImageException 1043 "Failed to load colour profiles" when the
// engine cannot be set up (a profile that does not open), 1044 "Failed to
// create colour transform" for a pair of formats that cannot be converted;
// Little CMS's last message is appended after " - ". Both are logged. After
// 1043 the profile stays not ready and the next use tries again.
#include "foundation/qixBuffer.h"
#include "foundation/qixColor.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "image/qixPixelFormat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class qixRawBufferImage;

// A Little CMS transform (cmsHTRANSFORM), owned by its profile.
using qixColorTransform = void*;

class qixColorProfile final {
 public:
  enum SourceKind : std::int32_t { SourceEmbedded = 0, SourceFile = 1, SourceBuiltIn = 2 };

  // Empty (no bytes, kind 0), for LoadFromFile.
  qixColorProfile();
  // A profile from bytes in memory (source kind 2): the name is the display
  // name of the built-in entry ("Gamma 2.2"; a factory profile's key), the
  // bytes are copied into a buffer labelled
  // "embedded color profile" and not parsed here. Throws qixException 2 when
  // the buffer cannot be allocated.
  qixColorProfile(const qixString& name, const std::vector<std::uint8_t>& bytes);
  // A profile embedded in an image file (kind 0, empty name): a copy of the
  // bytes. Throws qixException 2.
  explicit qixColorProfile(const qixBuffer& bytes);
  qixColorProfile(const qixColorProfile&) = delete;
  qixColorProfile& operator=(const qixColorProfile&) = delete;
  // Deletes the cached transforms, the profiles and the context.
  ~qixColorProfile();

  // Kind 2: the display name ("Gamma 2.2", "K22317_MI_00"); kind 1: the
  // file's name ("K22317_MA_00.icc"); kind 0: empty.
  const qixString& GetName() const { return m_name; }
  const qixBuffer& GetBytes() const { return m_bytes; }
  std::int32_t GetSourceKind() const { return m_sourceKind; }

  // Reads <icc folder>/<key>.icc into this empty profile: kind 1, the file's
  // name as name. A missing file, and a key that is not a plain name (see
  // IsValidColorProfileKey), leave the profile unchanged. Throws the read
  // errors of an existing file, qixImageException 1043 for a file beyond
  // qixLimits::kMaxTileBytes, and qixException 2. Not for shared profiles.
  void LoadFromFile(const qixString& key);

  // What the user is shown as the profile's source. Kind 2: the name read
  // as a scanner model code and shown as one ("Ostrel A4 (K22317)" for a
  // known code, else the name itself: "Gamma 2.2", "K22317_MI_00"); other
  // kinds: the name.
  qixString GetSourceDetails() const;

  // Converts the pixels of the rectangle of the image in place, row by row,
  // through the transform from the image's pixel format to itself. The
  // rectangle is clipped to the image. Throws 1043, 1044, and the image's
  // refusals. Thread-safe for different images.
  void ApplyToRegion(qixRawBufferImage& image, const qixRect& rect) const;

 private:
  friend qixColorTransform GetColorTransform(const qixColorProfile& profile, const qixPixelFormat& input,
                                             const qixPixelFormat& output);
  struct Engine;

  qixBuffer m_bytes;
  std::int32_t m_sourceKind = SourceEmbedded;
  qixString m_name;
  std::unique_ptr<Engine> m_engine;
};

using qixColorProfilePtr = std::shared_ptr<const qixColorProfile>;

// The profile's transform from input to output pixels, made on first request
// and cached under "%d|%d|%d|%d|%d#%d|%d|%d|%d|%d" (the five fields of each
// format). Formats: 1 channel of 8 or 16 bits (grey), or 3 channels of 1 to
// 16 bits in whole bytes per sample (blue first for colour model 2); others
// throw 1044. The handle stays valid while the profile lives and may be used
// by several threads at once (cmsDoTransform). Throws 1043, 1044.
qixColorTransform GetColorTransform(const qixColorProfile& profile, const qixPixelFormat& input,
                                    const qixPixelFormat& output);

// Converts count pixels (in may equal out) through a transform of
// GetColorTransform.
void RunColorTransform(qixColorTransform transform, const void* in, void* out, std::uint32_t count);

// The colour through the profile at 16 bits per channel (format {16, 3, 1,
// 1, 1} both ways). Throws 1043, 1044.
qixColor TransformColor(const qixColorProfile& profile, const qixColor& colour);

// ---------------------------------------------------------------------------
// Choosing a profile for a slide

// The two keys that SelectBuiltInColorProfile picks: try the primary key
// first, then the fallback key. Empty keys mean none.
struct qixColorProfileChoice {
  qixString primary;
  qixString fallback;
};

// Parts of a slide that default profiles exist for.
enum qixColorProfilePart : int { ColorProfileMain = 0, ColorProfileMacro = 1, ColorProfileLabel = 2 };

// The keys of the default profile of a slide image: the model key of the
// scanner-model table, "_", "MI"/"MA"/"LA", "_", "00" (or "01" for the macro
// image of "K22418" from serial number 158) when the gamma (0 takes the
// model's default) equals the model's default gamma; with useGammaProfiles
// and a gamma of exactly 1.0, 1.8 or 2.2 the fallback is "GAMMA_1_0",
// "GAMMA_1_8" or "GAMMA_2_2". Fluorescence modes (other than 0, 12, 16),
// unknown parts and an empty model give two empty keys. Pure.
qixColorProfileChoice SelectBuiltInColorProfile(const qixString& modelCode, int part, int illumination,
                                                int serialNumber, bool useGammaProfiles, float gamma);

// MakeColorProfile of the primary key, else of the fallback key; empty for
// fluorescence and when there is no fallback key. Throws the read errors of
// an existing profile file.
qixColorProfilePtr GetDefaultColorProfile(const qixString& modelCode, int part, int illumination, int serialNumber,
                                          bool useGammaProfiles, float gamma);

// The profile of the file <key>.icc of the profile folder, else the built-in
// profile of the key, else empty. Keys that are not plain names are looked
// up in the table only. Throws the read errors of an existing file.
qixColorProfilePtr MakeColorProfile(const qixString& key);

// The built-in profile of exactly this key (case matters), sharing the
// table's object; empty when the table has no such key. Never throws.
qixColorProfilePtr FindBuiltInColorProfile(const qixString& key);

// As FindBuiltInColorProfile, but the key matches without regard to ASCII
// case (names typed by users into options).
qixColorProfilePtr FindBuiltInColorProfileNoCase(const qixString& key);

// A key that may name a file of the profile folder: 1 to 64 ASCII letters,
// digits, "_" and "-". Keys come from slide metadata and open options, so
// nothing else (separators, dots, drive letters) ever reaches a path.
bool IsValidColorProfileKey(const qixString& key);

// The table of the profiles built into the library, keyed by profile key;
// defined by the built-in profiles (colourprofiles/qixBuiltInColorProfiles.h,
// the layer above, which describes it). Read through FindBuiltInColorProfile.
using qixBuiltInColorProfileMap = std::map<qixString, qixColorProfilePtr>;
extern const qixBuiltInColorProfileMap builtInColorProfiles;
