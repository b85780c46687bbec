#pragma once
// qixvImageControlsState: the image adjustments of one view of a slide -
// gamma, brightness, contrast and colour factors of the whole image, the
// sharpen and colour-profile switches, and one parameter record per
// sub-image (fluorescence channel) - with the display look-up table made
// from the whole-image values and one look-up-table texture per render
// device.
//
// The parameter records are the library's qixLutSettings: `intensity` is
// the channel's value, `low`/`high` its input window and `inputBits` its
// bit depth.
//
// Threads: the state holds no lock. Its owner guards it (the tile render
// state's lock); the main thread changes it and owns the textures, the tile
// loader's workers only read it under that lock. `revision` counts the
// changes that affect decoded tiles: whoever changes such a value adds 1.
#include "foundation/qixString.h"
#include "image/qixImage.h"
#include "image/qixLut.h"

#include "foundation/qixXmlDocument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class qixvRenderDevice;
class qixvTexture;

class qixvImageControlsState {
 public:
  // Whole-image defaults (default gamma 1.8, identity curve, window 0..255
  // at 8 bits), sharpen off, colour profile on, revision 1, no sub-images.
  qixvImageControlsState();
  // Copies the shared values (Assign); textures and `lut` are not copied.
  qixvImageControlsState(const qixvImageControlsState& other);
  qixvImageControlsState& operator=(const qixvImageControlsState&) = delete;
  // Deletes the look-up-table textures: call on the main thread, before the
  // devices that made them are gone.
  virtual ~qixvImageControlsState();

  // Copies `parameters`, `sharpen`, `useColorProfile` and the sub-images,
  // then MarkChanged and revision + 1.
  void Assign(const qixvImageControlsState& other);
  // Every texture must be rebuilt and `lut` recomputed before its next use.
  void MarkChanged();
  // How many times MarkChanged ran: pictures kept from an earlier draw
  // (the on-view widgets') are drawn again when it moved.
  std::uint32_t GetChangeCount() const { return m_changeCount; }

  // The look-up texture of the device (8-bit slides get `lut`, deeper ones
  // an identity table: their tiles are mapped while they are converted).
  // Built on first use and after MarkChanged; owned by the state. Main
  // thread. Device failures pass on.
  qixvTexture* GetLutTexture(qixvRenderDevice& device);
  // What tiles are drawn through: the device's look-up texture, or null
  // when its table is the identity (every entry of the three tables maps to
  // itself, as for deeper slides), so that the tiles go through the plain
  // texture program. Follows GetLutTexture: decided again whenever the
  // texture is rebuilt, so the first change away from the identity brings
  // the table back. Main thread.
  qixvTexture* GetTileLutTexture(qixvRenderDevice& device);
  // Recomputes `lut` from `parameters` (output depth = input depth) when
  // `lutChanged` is set, and clears it. Main thread.
  void UpdateLut();

  // Turns sharpening on or off; a change adds 1 to `revision`.
  void SetSharpen(bool on);

  // Appends a sub-image record (window 0..2^bitDepth - 1, current values at
  // the defaults) and sets `singleChannel`.
  void AddSubImage(const qixString& name, float defaultGamma, float defaultValue, float defaultWavelength,
                   std::int32_t bitDepth, bool singleChannel);
  std::int32_t GetSubImageCount() const { return static_cast<std::int32_t>(subImages.size()); }
  // A copy of the sub-image's name; the empty text for an index outside
  // the list.
  qixString GetSubImageName(std::int32_t index) const;
  // True when the sub-image's default wavelength is 0 or more.
  bool SubImageHasWavelength(std::int32_t index) const;
  // The whole-image value by name: "gamma", "brightness", "contrast",
  // "red", "green" or "blue" (exact). Any other name throws qixException
  // code 1 with the name as its message.
  float& GetValueByName(const qixString& name);

  // Back to the sub-image's defaults (gamma 1 with gammaToOne); each
  // changed value adds 1 to `revision`, resetting the window (0 ..
  // 2^bitDepth - 1) adds 1 whether or not it changed; then MarkChanged.
  // Nothing for an index outside the list.
  void ResetSubImage(std::int32_t index, bool gammaToOne, bool resetLimits);
  // ResetSubImage of every sub-image, limits included.
  void ResetAllSubImages(bool gammaToOne);

  // True when the whole-image adjustments (names and defaults aside), the
  // two switches, the sub-image count, or a sub-image's enabled flag, value
  // or wavelength differ. Floats compare exactly; a NaN differs.
  bool Differs(const qixvImageControlsState& other) const;
  // Takes what a conference shares: the whole-image gamma, brightness,
  // contrast and colour factors, sharpen and the colour profile switch;
  // with equal sub-image counts also each matching sub-image's enabled flag,
  // value, wavelength and their defaults (names equal, or a local
  // "[Brightfield]" for a received "Brightfield"). Neither `revision` nor
  // `lutChanged` changes.
  void CopySharedValues(const qixvImageControlsState& other);

  // Appends "imagecontrols" (and "customcontrols" with one "subimage%d"
  // per sub-image, when there are any) to the parent. Numbers as "%f" in
  // the user's locale, flags "1"/"0". Memory from the document given, else
  // from the parent's.
  void WriteXml(qixXmlNode* parent, qixXmlDom* document = nullptr) const;
  // Reads what WriteXml writes: true when either element was found.
  // Missing or malformed values read as 0 / false; numbers accept a point
  // or a comma. A "customcontrols" element replaces the sub-image list
  // (indexes 0 to 99, gaps at the record defaults). An index beyond the
  // 32-bit range throws qixException code 9, the list kept as far as read.
  bool ReadXml(const qixXmlNode* parent);

  // The per-sub-image drawing options ("subimage%d", "subimagegamma%d",
  // "subimagelutmin%d", "subimagelutmax%d", "subimagewavelength%d", or only
  // "wavelength" for a single-channel image described by a wavelength).
  void ToRenderProperties(qixImageOptions& properties) const;
  // The text that changes whenever decoded tiles would: per sub-image its
  // gamma, value, window and wavelength ("%f", "#" after each; zeros for a
  // disabled one unless includeDisabled), then the whole-image values when
  // the image is deeper than 8 bits or includeWholeImage is set.
  qixString GetSubImageSignature(bool includeWholeImage, bool includeDisabled) const;

  qixLutSettings parameters;
  qixLut lut;
  bool sharpen = false;
  bool useColorProfile = true;
  bool lutChanged = true;
  std::int32_t revision = 1;
  std::vector<qixLutSettings> subImages;
  bool singleChannel = false;

 private:
  struct LutTexture {
    std::unique_ptr<qixvTexture> texture;
    bool valid = false;
    bool identity = false;  // the texture's table maps every entry to itself
  };
  std::map<std::int32_t, LutTexture> m_lutTextures;  // by device serial number
  std::uint32_t m_changeCount = 0;
};
