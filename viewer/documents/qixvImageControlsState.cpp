/*
 * Holds the adjustments of an image and its sub-images and gives them out as render properties, a
 * signature text and one lookup texture per device. MarkChanged makes the table and all textures
 * stale, and GetLutTexture rebuilds them on demand. Nothing here takes a lock: qixvImageDocument
 * holds it while it adds sub-images or reads a source for Assign.
 */
#include "viewer/documents/qixvImageControlsState.h"

#include "viewer/render/qixvRenderDevice.h"

qixvImageControlsState::qixvImageControlsState()
{
  parameters.defaultGamma = 1.8f;
}

qixvImageControlsState::qixvImageControlsState(const qixvImageControlsState& other) : qixvImageControlsState()
{
  Assign(other);
}

qixvImageControlsState::~qixvImageControlsState() = default;

// Leaves singleChannel as it is; the document's clone constructor copies that itself. Textures
// stay with their owner and are rebuilt from the new values.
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
  // Only flagged here: each old texture lives until GetLutTexture runs for its device.
  for (auto& entry : m_lutTextures)
    entry.second.valid = false;
  lutChanged = true;
}

qixvTexture* qixvImageControlsState::GetLutTexture(qixvRenderDevice& device)
{
  LutTexture& entry = m_lutTextures[device.GetDeviceNumber()];
  if (entry.valid)
    return entry.texture.get();
  entry.texture.reset();
  // Other depths get a default table, so the adjustments are not in their texture and lutChanged
  // stays set.
  if (parameters.inputBits == 8) {
    UpdateLut();
    entry.texture = device.CreateLutTexture(lut);
  } else {
    entry.texture = device.CreateLutTexture(qixLut());
  }
  // Set last, so that a creation that throws is tried again by the next call.
  entry.valid = true;
  return entry.texture.get();
}

void qixvImageControlsState::UpdateLut()
{
  if (!lutChanged)
    return;
  lut.Update(parameters, parameters.inputBits);
  lutChanged = false;
}

void qixvImageControlsState::SetSharpen(bool on)
{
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
  // The full range: 8 bits give 255, 16 give 65535. The 64-bit shift keeps 31 bits from
  // overflowing.
  record.high = static_cast<std::int32_t>((std::int64_t{1} << bitDepth) - 1);
  record.inputBits = bitDepth;
  subImages.push_back(record);
  singleChannel = single;
}

void qixvImageControlsState::ToRenderProperties(qixImageOptions& properties) const
{
  if (singleChannel && !subImages.empty()) {
    // A negative default means no wavelength, and then nothing is written.
    if (subImages.front().defaultWavelength >= 0.0f)
      properties["wavelength"] = subImages.front().wavelength;
    return;
  }
  for (std::size_t i = 0; i < subImages.size(); ++i) {
    const qixLutSettings& s = subImages[i];
    const int n = static_cast<int>(i);
    const std::int32_t top = static_cast<std::int32_t>((std::int64_t{1} << s.inputBits) - 1);
    // A disabled sub-image still writes neutral values: gamma 1, intensity 0 and, at 8 bits, the
    // range 0 to 255.
    properties[FormatString("subimagegamma%d", n)] = s.enabled ? s.gamma : 1.0f;
    properties[FormatString("subimage%d", n)] = s.enabled ? s.intensity : 0.0f;
    properties[FormatString("subimagelutmin%d", n)] = s.enabled ? s.low : 0;
    properties[FormatString("subimagelutmax%d", n)] = s.enabled ? s.high : top;
    if (s.enabled && s.defaultWavelength >= 0.0f) {
      // With a negative intensity the key has no index, so a later such sub-image overwrites an
      // earlier one.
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
    // Zeros keep a disabled sub-image's place while edits to it leave the signature unchanged.
    if (s.enabled || includeDisabled)
      signature += FormatString("%f#%f#%d#%d#%f#", s.gamma, s.intensity, s.low, s.high, s.wavelength);
    else
      signature += FormatString("%f#%f#%d#%d#%f#", 0.0, 0.0, 0, 0, 0.0);
  }
  if (parameters.inputBits > 8 || includeWholeImage) {
    const qixLutSettings& p = parameters;
    signature += FormatString("%f#%f#%f#%f#%f#%f#%d#%d#", p.gamma, p.brightness, p.contrast, p.red, p.green, p.blue,
                              p.low, p.high);
  }
  return signature;
}
