/*
 * Holds the image adjustments of one view and turns them into a look-up table with a texture per
 * device, into drawing options, a signature text and XML. Two kinds of change are tracked apart:
 * MarkChanged makes the table and the textures stale, and GetLutTexture rebuilds them at their
 * next use, while `revision` stands for changes to decoded tiles. The values are public, so code
 * that writes them directly has to do this marking itself.
 */
#include "viewer/render/qixvImageControlsState.h"

#include "foundation/qixException.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <string>

namespace {

// True when every entry of the three 8-bit tables maps to itself: drawing
// through such a table changes no pixel.
bool IsIdentity(const qixLut& lut)
{
  // Checked first because the loops below read 256 single bytes from each table; a table of
  // another shape counts as not identical.
  if (lut.GetEntries() != 256 || lut.GetOutputBytes() != 1)
    return false;
  const std::uint8_t* tables[3] = {lut.GetRed().GetData(), lut.GetGreen().GetData(), lut.GetBlue().GetData()};
  for (const std::uint8_t* table : tables)
    for (int i = 0; i < 256; ++i)
      if (table[i] != i)
        return false;
  return true;
}

}  // namespace

qixvImageControlsState::qixvImageControlsState()
{
  parameters.defaultGamma = 1.8f;
}

// Starts from the defaults and then assigns, so a copy does not take over the counters of its
// source: its revision is 2 (1 and the step in Assign) and its change count is 1.
qixvImageControlsState::qixvImageControlsState(const qixvImageControlsState& other) : qixvImageControlsState()
{
  Assign(other);
}

qixvImageControlsState::~qixvImageControlsState() = default;

void qixvImageControlsState::Assign(const qixvImageControlsState& other)
{
  parameters = other.parameters;
  sharpen = other.sharpen;
  useColorProfile = other.useColorProfile;
  subImages = other.subImages;
  MarkChanged();
  ++revision;
}

void qixvImageControlsState::MarkChanged()
{
  // The textures are marked but not released here. A pointer from GetLutTexture therefore stays
  // usable until the next call for that device replaces the texture.
  for (auto& entry : m_lutTextures)
    entry.second.valid = false;
  lutChanged = true;
  ++m_changeCount;
}

qixvTexture* qixvImageControlsState::GetLutTexture(qixvRenderDevice& device)
{
  // The first request of a device inserts an entry with `valid` false, which leads on to the
  // building below.
  LutTexture& entry = m_lutTextures[device.GetDeviceNumber()];
  if (entry.valid)
    return entry.texture.get();
  // The old texture goes before the new one is made, and `valid` is set last. If the device throws
  // in between, the entry is left empty and stale, and the next call tries again.
  entry.texture.reset();
  entry.identity = false;
  if (parameters.inputBits == 8) {
    UpdateLut();
    entry.texture = device.CreateLutTexture(lut);
    // Decided from the same table that the texture was made from, so flag and texture agree until
    // the next rebuild.
    entry.identity = IsIdentity(lut);
  } else {
    entry.texture = device.CreateLutTexture(qixLut());
    entry.identity = true;
  }
  entry.valid = true;
  return entry.texture.get();
}

qixvTexture* qixvImageControlsState::GetTileLutTexture(qixvRenderDevice& device)
{
  // Has to come before the flag is read, since it creates the entry and decides `identity`. The
  // texture is built even when null is returned.
  qixvTexture* texture = GetLutTexture(device);
  return m_lutTextures[device.GetDeviceNumber()].identity ? nullptr : texture;
}

void qixvImageControlsState::UpdateLut()
{
  // This flag is separate from the textures' `valid`, so the table is computed once per change and
  // not once per device: after one MarkChanged, two devices build two textures from a single
  // update. It is cleared after the update, so an update that throws is repeated.
  if (!lutChanged)
    return;
  lut.Update(parameters, parameters.inputBits);
  lutChanged = false;
}

void qixvImageControlsState::SetSharpen(bool on)
{
  // Setting the same value again must not move `revision`, which would declare decoded tiles
  // outdated for nothing. MarkChanged is not needed, as the table is made from `parameters` alone.
  if (sharpen == on)
    return;
  sharpen = on;
  ++revision;
}

void qixvImageControlsState::AddSubImage(const qixString& name, float defaultGamma, float defaultValue,
                                         float defaultWavelength, std::int32_t bitDepth, bool single)
{
  qixLutSettings record;
  record.name = name;
  record.enabled = true;
  record.defaultGamma = defaultGamma;
  record.defaultIntensity = defaultValue;
  record.defaultWavelength = defaultWavelength;
  record.gamma = defaultGamma;
  record.intensity = defaultValue;
  record.wavelength = defaultWavelength;
  record.low = 0;
  // Shifted in 64 bits so that a depth of 31 does not overflow: 8 gives 255, 12 gives 4095, 31
  // gives 2147483647.
  record.high = static_cast<std::int32_t>((std::int64_t{1} << bitDepth) - 1);
  record.inputBits = bitDepth;
  subImages.push_back(record);
  // One flag for the whole state: the sub-image added last decides it.
  singleChannel = single;
}

void qixvImageControlsState::ToRenderProperties(qixImageOptions& properties) const
{
  // A single channel gets no numbered options. A negative default wavelength means that it has
  // none, and then nothing at all is added.
  if (singleChannel && !subImages.empty()) {
    if (subImages.front().defaultWavelength >= 0.0f)
      properties["wavelength"] = subImages.front().wavelength;
    return;
  }
  for (std::size_t i = 0; i < subImages.size(); ++i) {
    const qixLutSettings& s = subImages[i];
    const int n = static_cast<int>(i);
    const std::int32_t top = static_cast<std::int32_t>((std::int64_t{1} << s.inputBits) - 1);
    // A disabled channel is written with neutral values instead of being left out: gamma 1, value
    // 0 and the full window, 0 to 4095 at 12 bits. This also overwrites numbered values already
    // present in the options.
    properties[FormatString("subimagegamma%d", n)] = s.enabled ? s.gamma : 1.0f;
    properties[FormatString("subimage%d", n)] = s.enabled ? s.intensity : 0.0f;
    properties[FormatString("subimagelutmin%d", n)] = s.enabled ? s.low : 0;
    properties[FormatString("subimagelutmax%d", n)] = s.enabled ? s.high : top;
    if (s.enabled && s.defaultWavelength >= 0.0f) {
      // The sign of the value chooses the key. With value 1 and wavelength 520, sub-image 2 sets
      // "subimagewavelength2"; with value -1 it sets the unnumbered "wavelength" to 520, where a
      // later negative channel would replace it.
      if (s.intensity >= 0.0f)
        properties[FormatString("subimagewavelength%d", n)] = s.wavelength;
      else
        properties["wavelength"] = s.wavelength;
    }
  }
}

qixString qixvImageControlsState::GetSubImageSignature(bool includeWholeImage, bool includeDisabled) const
{
  qixString signature;
  for (const qixLutSettings& s : subImages) {
    // The zeros keep a disabled channel's place in the text, while edits to its values leave the
    // signature unchanged.
    if (s.enabled || includeDisabled)
      signature += FormatString("%f#%f#%d#%d#%f#", s.gamma, s.intensity, s.low, s.high, s.wavelength);
    else
      signature += FormatString("%f#%f#%d#%d#%f#", 0.0, 0.0, 0, 0, 0.0);
  }
  // At 8 bits the look-up texture applies these values during drawing, so decoded tiles do not
  // depend on them. Deeper tiles are mapped while they are converted and do.
  if (parameters.inputBits > 8 || includeWholeImage) {
    const qixLutSettings& p = parameters;
    signature += FormatString("%f#%f#%f#%f#%f#%f#%d#%d#", p.gamma, p.brightness, p.contrast, p.red, p.green, p.blue,
                              p.low, p.high);
  }
  return signature;
}

qixString qixvImageControlsState::GetSubImageName(std::int32_t index) const
{
  if (index < 0 || index >= GetSubImageCount()) return {};
  return subImages[static_cast<std::size_t>(index)].name;
}

bool qixvImageControlsState::SubImageHasWavelength(std::int32_t index) const
{
  if (index < 0 || index >= GetSubImageCount()) return false;
  return subImages[static_cast<std::size_t>(index)].defaultWavelength >= 0.0f;
}

// The reference points into `parameters`, and writing through it marks nothing: the caller has to
// call MarkChanged before the table follows, and add to `revision` where decoded tiles are
// affected.
float& qixvImageControlsState::GetValueByName(const qixString& name)
{
  if (name == "gamma") return parameters.gamma;
  if (name == "brightness") return parameters.brightness;
  if (name == "contrast") return parameters.contrast;
  if (name == "red") return parameters.red;
  if (name == "green") return parameters.green;
  if (name == "blue") return parameters.blue;
  throw qixException(1, name);
}

namespace {

// The highest value of a bit depth, held within 32 bits: 0 or less gives 0, 8 gives 255, 31 and
// more give INT32_MAX.
std::int32_t FullWindow(std::int32_t bits)
{
  if (bits <= 0) return 0;
  if (bits >= 31) return INT32_MAX;
  return static_cast<std::int32_t>((std::int64_t{1} << bits) - 1);
}

// Sets the value and counts a change (NaN counts as one).
void Reset(float& field, float value, std::int32_t& revision)
{
  if (!(field == value)) ++revision;
  field = value;
}

}  // namespace

void qixvImageControlsState::ResetSubImage(std::int32_t index, bool gammaToOne, bool resetLimits)
{
  if (index < 0 || index >= GetSubImageCount()) return;
  qixLutSettings& s = subImages[static_cast<std::size_t>(index)];
  // Example: gamma 2.2 with default 1.8, value and wavelength at their defaults, limits included.
  // Gamma adds 1 and the window adds 1, so `revision` grows by 2.
  Reset(s.gamma, gammaToOne ? 1.0f : s.defaultGamma, revision);
  Reset(s.intensity, s.defaultIntensity, revision);
  Reset(s.wavelength, s.defaultWavelength, revision);
  if (resetLimits) {
    s.low = 0;
    s.high = FullWindow(s.inputBits);
    ++revision;
  }
  MarkChanged();
}

void qixvImageControlsState::ResetAllSubImages(bool gammaToOne)
{
  // Every round runs MarkChanged, so the change count grows by the number of sub-images; without
  // any, nothing is marked.
  for (std::int32_t i = 0; i < GetSubImageCount(); ++i)
    ResetSubImage(i, gammaToOne, true);
}

bool qixvImageControlsState::Differs(const qixvImageControlsState& other) const
{
  if (!parameters.IsSameAdjustment(other.parameters)) return true;
  if (sharpen != other.sharpen || useColorProfile != other.useColorProfile) return true;
  if (subImages.size() != other.subImages.size()) return true;
  for (std::size_t i = 0; i < subImages.size(); ++i) {
    const qixLutSettings& a = subImages[i];
    const qixLutSettings& b = other.subImages[i];
    // Compared by position, without names. Gamma and window are left out, just as CopySharedValues
    // does not take them.
    if (a.enabled != b.enabled || !(a.intensity == b.intensity) || !(a.wavelength == b.wavelength)) return true;
  }
  return false;
}

// Marks nothing: a caller that wants the table and the textures to follow the new values calls
// MarkChanged afterwards.
void qixvImageControlsState::CopySharedValues(const qixvImageControlsState& other)
{
  parameters.gamma = other.parameters.gamma;
  parameters.brightness = other.parameters.brightness;
  parameters.contrast = other.parameters.contrast;
  parameters.red = other.parameters.red;
  parameters.green = other.parameters.green;
  parameters.blue = other.parameters.blue;
  sharpen = other.sharpen;
  useColorProfile = other.useColorProfile;
  // The whole-image values are already taken at this point; unequal counts skip just the channels.
  if (subImages.empty() || subImages.size() != other.subImages.size()) return;
  for (std::size_t i = 0; i < subImages.size(); ++i) {
    qixLutSettings& mine = subImages[i];
    const qixLutSettings& theirs = other.subImages[i];
    // Names are compared at the same index and not searched for, so a channel that stands
    // elsewhere in the other list is passed over.
    const bool match = mine.name == theirs.name || (mine.name == "[Brightfield]" && theirs.name == "Brightfield");
    if (!match) continue;
    mine.enabled = theirs.enabled;
    mine.intensity = theirs.intensity;
    mine.defaultIntensity = theirs.defaultIntensity;
    mine.wavelength = theirs.wavelength;
    mine.defaultWavelength = theirs.defaultWavelength;
  }
}

namespace {

qixVariant Number(float value) { return qixVariant(static_cast<double>(value)); }
qixVariant Flag(bool value) { return qixVariant(value ? 1 : 0); }

float ReadNumber(const qixXmlNode* node, const char* name)
{
  return GetXmlChildValue(node, name).GetFloat();
}

bool ReadFlag(const qixXmlNode* node, const char* name)
{
  return GetXmlChildValue(node, name).GetBool();
}

}  // namespace

void qixvImageControlsState::WriteXml(qixXmlNode* parent, qixXmlDom* document) const
{
  qixXmlNode* controls = AppendEmptyXmlElement(parent, "imagecontrols", document);
  AppendXmlElement(controls, "gamma", Number(parameters.gamma), document);
  AppendXmlElement(controls, "brightness", Number(parameters.brightness), document);
  AppendXmlElement(controls, "contrast", Number(parameters.contrast), document);
  AppendXmlElement(controls, "red", Number(parameters.red), document);
  AppendXmlElement(controls, "green", Number(parameters.green), document);
  AppendXmlElement(controls, "blue", Number(parameters.blue), document);
  AppendXmlElement(controls, "sharpen", Flag(sharpen), document);
  AppendXmlElement(controls, "usecolorprofile", Flag(useColorProfile), document);
  // Without this element ReadXml keeps the sub-images the reading state already has, so an empty
  // list does not clear them.
  if (subImages.empty()) return;
  qixXmlNode* custom = AppendEmptyXmlElement(parent, "customcontrols", document);
  for (std::size_t i = 0; i < subImages.size(); ++i) {
    // Gamma, window and bit depth are not written; records that ReadXml builds have these at the
    // record's defaults.
    const qixLutSettings& s = subImages[i];
    qixXmlNode* node = AppendEmptyXmlElement(custom, FormatString("subimage%d", static_cast<int>(i)), document);
    AppendXmlElement(node, "name", qixVariant(s.name), document);
    AppendXmlElement(node, "enabled", Flag(s.enabled), document);
    AppendXmlElement(node, "value", Number(s.intensity), document);
    AppendXmlElement(node, "default", Number(s.defaultIntensity), document);
    AppendXmlElement(node, "wavelength", Number(s.wavelength), document);
    AppendXmlElement(node, "defaultwavelength", Number(s.defaultWavelength), document);
  }
}

bool qixvImageControlsState::ReadXml(const qixXmlNode* parent)
{
  bool found = false;
  if (const qixXmlNode* controls = FindXmlElement(parent, "imagecontrols")) {
    parameters.gamma = ReadNumber(controls, "gamma");
    parameters.brightness = ReadNumber(controls, "brightness");
    parameters.contrast = ReadNumber(controls, "contrast");
    parameters.red = ReadNumber(controls, "red");
    parameters.green = ReadNumber(controls, "green");
    parameters.blue = ReadNumber(controls, "blue");
    sharpen = ReadFlag(controls, "sharpen");
    useColorProfile = ReadFlag(controls, "usecolorprofile");
    found = true;
  }
  const qixXmlNode* custom = FindXmlElement(parent, "customcontrols");
  if (custom == nullptr) {
    // The whole-image values may just have been replaced, so the table and the textures must be
    // stale before returning.
    MarkChanged();
    return found;
  }
  // Emptied first, so that an index without an element ends at the record defaults and not at its
  // former values.
  subImages.clear();
  for (const qixXmlNode* node = FindXmlElement(custom, ""); node != nullptr; node = FindXmlNextSibling(node, "")) {
    // "subimage" is eight characters; what follows is the index.
    const std::string name(node->name(), node->name_size());
    // "subimage12" gives 12; a name of eight characters or fewer gives 0. The leading characters
    // themselves are not compared.
    const std::int32_t index = name.size() > 8 ? qixVariant(qixString(name.substr(8))).GetInt() : 0;
    // The upper bound also limits the resize below to 100 records, whatever number the text holds.
    if (index < 0 || index > 99) continue;
    // Elements may come in any order: "subimage3" first makes four records, of which 0 to 2 keep
    // their defaults until their own elements arrive. A repeated index overwrites the earlier
    // values.
    if (subImages.size() < static_cast<std::size_t>(index) + 1) subImages.resize(static_cast<std::size_t>(index) + 1);
    // Taken after the resize, which may move the records in memory.
    qixLutSettings& s = subImages[static_cast<std::size_t>(index)];
    s.name = GetXmlChildValue(node, "name").GetString(false);
    s.enabled = ReadFlag(node, "enabled");
    s.intensity = ReadNumber(node, "value");
    s.defaultIntensity = ReadNumber(node, "default");
    s.wavelength = ReadNumber(node, "wavelength");
    s.defaultWavelength = ReadNumber(node, "defaultwavelength");
  }
  ++revision;
  MarkChanged();
  return true;
}
