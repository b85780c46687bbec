// The image-controls window's memory: values kept in "windows\imagecontrols",
// restored into new documents, reset as setting 40 says, reset all.
#include "viewer/windows/qixvImageControls.h"

#include "foundation/qixCriticalSection.h"
#include "foundation/qixSettingsManager.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Element.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/render/qixvTileRenderState.h"
#include "viewer/windows/qixvSettingSwitch.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr int kSettingResetImageControls = 40;
// The limit counts the whole key, prefix included.
constexpr std::size_t kMaximumKeyBytes = 200;
// LoadFromSettings turns a stored wavelength of this value into 0.
constexpr std::int32_t kWavelengthOff = 379;

// Set until the first window of the run has built its content.
std::atomic<bool> g_firstBuild{true};

// A ratio from the settings made fit for use: a missing or non-finite value gives the fallback,
// and 1.7 becomes 1. The finite test is needed because clamp lets a NaN through.
float Ratio(const qixVariant& value, float fallback)
{
  const float ratio = value.IsNull() ? fallback : value.GetFloat();
  return std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : fallback;
}

// At the upper end of 31 bits the result is 2147483647, just the largest value the return type
// holds.
std::int32_t MaxOf(std::int32_t bits) { return static_cast<std::int32_t>((std::int64_t{1} << std::clamp(bits, 1, 31)) - 1); }

std::int32_t Scaled(std::int32_t maximum, float ratio)
{
  // Rounding brings back the level that was saved: 100 of 255 is stored as a float near 0.392157,
  // whose product may fall just short of 100 and would become 99 if it were cut.
  return static_cast<std::int32_t>(std::lround(static_cast<double>(maximum) * ratio));
}

}  // namespace

// Makes the next FirstBuildCleanup act again.
void qixvImageControls::StartNewRun() { g_firstBuild = true; }

qixString qixvImageControls::ResetOption() const
{
  return GetSettingsManager().GetSetting(kSettingResetImageControls).GetString(false);
}

// Gives an empty string for a name that cannot be a key, and callers must then neither read nor
// write. A key that is too long is refused and not shortened, since two long names could otherwise
// end up sharing one.
qixString qixvImageControls::ChannelKey(const qixString& prefix, const qixString& channel)
{
  // A separator would make the key a path into other sections.
  if (channel.find('\\') != qixString::npos || channel.find('/') != qixString::npos) return {};
  const qixString key = prefix + channel;
  return key.size() > kMaximumKeyBytes ? qixString() : key;
}

// The depth is part of the key, as in "lutminratio(16)", so limits set at 8 and at 16 bits are
// remembered side by side.
qixString qixvImageControls::LimitKey(const char* ratio, std::int32_t bits)
{
  return FormatString("%s(%d)", ratio, static_cast<int>(bits));
}

// Decides which set of keys the common values use, so saving and loading must reach the same
// answer. CurrentIsFluorescence passes the window's own channel count, LoadFromSettings that of
// the image being loaded.
bool qixvImageControls::RemembersAsFluorescence(const qixvImageControlsState& state, std::int32_t colourChannels)
{
  if (state.subImages.size() > 1) return true;
  if (state.subImages.empty()) return false;
  // One channel: a described wavelength, or a grey image on a dark
  // background. A colour picture whose one channel says nothing of a
  // wavelength is a bright-field slide whatever its background (a served
  // slide's background is estimated from its pixels).
  return state.SubImageHasWavelength(0) || colourChannels == 1;
}

// The mark goes at the end, after any bracketed part, as in "gamma(1.000000)(fluorescence)"; other
// slides use the bare key.
qixString qixvImageControls::KindKey(const qixString& key, bool fluorescence)
{
  return fluorescence ? qixString(key + "(fluorescence)") : key;
}

bool qixvImageControls::CurrentIsFluorescence() const
{
  return m_renderState != nullptr && RemembersAsFluorescence(*m_renderState, m_colourChannels);
}

// Builds keys such as "lutminratio(16)-" followed by the channel's name. It is empty if ChannelKey
// refuses the result.
qixString qixvImageControls::ChannelLimitKey(const char* ratio, std::int32_t bits, const qixString& channel)
{
  return ChannelKey(LimitKey(ratio, bits) + "-", channel);
}

float qixvImageControls::RememberedGamma(float defaultGamma) const
{
  if (m_renderState == nullptr) return defaultGamma;
  // The default gamma belongs to the key, with six decimals as in "gamma(2.200000)", so a gamma is
  // remembered separately for each default it was set against.
  const qixVariant stored =
      GetSetting(KindKey(FormatString("gamma(%f)", static_cast<double>(defaultGamma)), CurrentIsFluorescence()),
                 qixVariant());
  return stored.IsNull() ? defaultGamma : stored.GetFloat();
}

void qixvImageControls::SaveCommonValue(const qixString& name, qixvTileRenderState& state)
{
  const float value = state.GetValueByName(name);
  if (name == "gamma") {
    // With a colour profile in use the default counts as 1. LoadFromSettings works out its key by
    // the same rule; if the two differed, a saved gamma would not be found again.
    const float defaultGamma =
        m_hasProfileSource && state.useColorProfile ? 1.0f : state.parameters.defaultGamma;
    SetSetting(KindKey(FormatString("gamma(%f)", static_cast<double>(defaultGamma)), CurrentIsFluorescence()),
               qixVariant(value));
  } else {
    SetSetting(KindKey(name, CurrentIsFluorescence()), qixVariant(value));
  }
}

// The slider's name serves twice: as the prefix of the key and to choose the field. Another name
// than the three below writes nothing.
void qixvImageControls::SaveChannelValue(const qixString& slider, std::int32_t index)
{
  if (m_renderState == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_renderState->subImages.size())
    return;
  const qixLutSettings& s = m_renderState->subImages[static_cast<std::size_t>(index)];
  const qixString key = ChannelKey(slider + "-", s.name);
  if (key.empty()) return;
  // Under "onfileclose" the defaults are stored in place of the current values. LoadFromSettings
  // does not read them in that mode, but if the option is changed later it finds defaults and not
  // old adjustments.
  const bool defaults = ResetOption() == "onfileclose";
  float value = 0.0f;
  if (slider == "subimagegamma") {
    value = defaults ? s.defaultGamma : s.gamma;
  } else if (slider == "intensity") {
    value = defaults ? s.defaultIntensity : s.intensity;
  } else if (slider == "wavelength") {
    value = defaults ? s.defaultWavelength : s.wavelength;
  } else {
    return;
  }
  SetSetting(key, qixVariant(value));
}

void qixvImageControls::ClearChannelValue(const qixString& slider, std::int32_t index)
{
  if (m_renderState == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_renderState->subImages.size())
    return;
  const qixString key = ChannelKey(slider + "-", m_renderState->subImages[static_cast<std::size_t>(index)].name);
  // The key is kept with -1, which LoadFromSettings takes as a sign to leave the document's value
  // alone. A missing key is different: there the channel's default is assigned.
  if (!key.empty()) SetSetting(key, qixVariant(-1));
}

// Stores the current category's limits as fractions of its highest level, so 64 at 8 bits is kept
// as about 0.251. It takes no lock; SetLut calls it with the render state's lock held.
void qixvImageControls::SaveRatios()
{
  if (m_renderState == nullptr) return;
  // A channel's keys carry its name (null for the whole image).
  const auto save = [&](const qixLutSettings& s, const qixString* channel) {
    const auto key = [&](const char* ratio) {
      return channel == nullptr ? KindKey(LimitKey(ratio, s.inputBits), CurrentIsFluorescence())
                                : ChannelLimitKey(ratio, s.inputBits, *channel);
    };
    const qixString low = key("lutminratio"), high = key("lutmaxratio");
    // If one key is refused, neither limit is written, so a stored pair stays complete.
    if (low.empty() || high.empty()) return;
    const auto maximum = static_cast<float>(MaxOf(s.inputBits));
    SetSettingIfChanged(low, qixVariant(static_cast<float>(s.low) / maximum));
    SetSettingIfChanged(high, qixVariant(static_cast<float>(s.high) / maximum));
  };
  if (m_currentCategory < 0) {
    save(m_renderState->parameters, nullptr);
  } else if (static_cast<std::size_t>(m_currentCategory) < m_renderState->subImages.size()) {
    const qixLutSettings& s = m_renderState->subImages[static_cast<std::size_t>(m_currentCategory)];
    save(s, &s.name);
  }
}

// Stores the common values and those of each listed channel, whichever category is selected;
// SaveRatios covers the selected one only.
void qixvImageControls::SaveAllValues(qixvTileRenderState& state)
{
  qixScopedLock lock(state.GetLock());
  for (const char* name : {"gamma", "brightness", "contrast", "red", "green", "blue"}) SaveCommonValue(name, state);
  const qixLutSettings& p = state.parameters;
  const auto maximum = static_cast<float>(MaxOf(p.inputBits));
  SetSetting(KindKey(LimitKey("lutminratio", p.inputBits), CurrentIsFluorescence()), qixVariant(static_cast<float>(p.low) / maximum));
  SetSetting(KindKey(LimitKey("lutmaxratio", p.inputBits), CurrentIsFluorescence()), qixVariant(static_cast<float>(p.high) / maximum));
  for (const auto& [id, index] : m_categoryIndices) {
    // A negative index is skipped before the id is cut, so only channel entries need the
    // three-character prefix.
    if (index < 0 || static_cast<std::size_t>(index) >= state.subImages.size()) continue;
    // The name comes from the id here, while LoadFromSettings builds its keys from the channel's
    // own name: both must be the same text for the values to be found again.
    const qixString name = id.substr(3);
    const qixLutSettings& s = state.subImages[static_cast<std::size_t>(index)];
    const auto channelMaximum = static_cast<float>(MaxOf(s.inputBits));
    const std::pair<qixString, qixVariant> values[] = {
        {ChannelKey("subimagegamma-", name), qixVariant(s.gamma)},
        {ChannelKey("intensity-", name), qixVariant(s.intensity)},
        {ChannelKey("wavelength-", name), qixVariant(s.wavelength)},
        {ChannelLimitKey("lutminratio", s.inputBits, name), qixVariant(static_cast<float>(s.low) / channelMaximum)},
        {ChannelLimitKey("lutmaxratio", s.inputBits, name), qixVariant(static_cast<float>(s.high) / channelMaximum)}};
    for (const auto& [key, value] : values)
      if (!key.empty()) SetSetting(key, value);
  }
}

void qixvImageControls::FirstBuildCleanup()
{
  // The exchange reads and clears the flag in one step, so only one caller gets past it, even if
  // two windows are built at the same time.
  if (!g_firstBuild.exchange(false)) return;
  const qixString option = ResetOption();
  if (option != "onrestart" && option != "onfileclose") return;
  // The position is read before the section is deleted and written back afterwards; everything
  // else remembered in the section is lost. A position never stored comes back as 0.
  const qixVariant top = GetSetting("top", qixVariant(0));
  const qixVariant left = GetSetting("left", qixVariant(0));
  GetSettingsManager().DeleteSection(GetSettingsSection());
  SetSetting("left", left);
  SetSetting("top", top);
}

void qixvImageControls::LoadFromSettings(qixvTileRenderState* renderState, qixvImageDocument* document)
{
  // Under "onfileclose" nothing is restored and the document keeps the values it starts with.
  if (renderState == nullptr || ResetOption() == "onfileclose") return;
  qixScopedLock lock(renderState->GetLock());
  qixLutSettings& p = renderState->parameters;
  // Limits are remembered per bit depth: a window set on a deep image
  // means nothing on an 8-bit one. The unkeyed ratios of earlier versions
  // do not say which depth they came from and are not read. A
  // fluorescence slide's common values have keys of their own.
  qixImage* image = document != nullptr ? AsDocument(*document).GetImage(false) : nullptr;
  const bool fluorescence = RemembersAsFluorescence(*renderState, image != nullptr ? image->GetNoChannels() : 0);
  const auto kind = [&](const qixString& key) { return KindKey(key, fluorescence); };
  // Missing ratios stand for 0 and 1, the full range. They are read here but applied further down,
  // and not at all in a conference.
  const float minRatio = Ratio(GetSetting(kind(LimitKey("lutminratio", p.inputBits)), qixVariant()), 0.0f);
  const float maxRatio = Ratio(GetSetting(kind(LimitKey("lutmaxratio", p.inputBits)), qixVariant()), 1.0f);
  const bool profile = GetSetting("usecolorprofile", qixVariant(renderState->useColorProfile)).GetBool();
  if (profile != renderState->useColorProfile) ++renderState->revision;
  renderState->useColorProfile = profile;

  const bool source = image != nullptr && !image->GetMetadata(qixImageKeys::ColorProfileSource).IsNull();
  const float defaultGamma = source && profile ? 1.0f : p.defaultGamma;
  const auto changed = [&] {
    if (p.inputBits != 8) ++renderState->revision;
    renderState->MarkChanged();
  };
  // Without a remembered gamma the document keeps the gamma it starts
  // with (the slide's pixels as decoded).
  const qixVariant gamma = GetSetting(kind(FormatString("gamma(%f)", static_cast<double>(defaultGamma))), qixVariant());
  if (!gamma.IsNull()) p.gamma = gamma.GetFloat();
  changed();
  for (const char* name : {"brightness", "contrast", "red", "green", "blue"}) {
    // A reference into the render state: the value is replaced in place, and without a setting it
    // is its own fallback.
    float& value = renderState->GetValueByName(name);
    value = GetSetting(kind(name), qixVariant(value)).GetFloat();
    changed();
  }
  renderState->SetSharpen(GetSetting("sharpen", qixVariant(renderState->sharpen)).GetBool());
  // In a conference this window's current document takes no limits from the settings, and its
  // channels take only their intensity.
  const bool conference = IsConference() && m_renderState == renderState;
  if (!conference) {
    const std::int32_t maximum = MaxOf(p.inputBits);
    // At 16 bits a stored ratio of 0.25 gives 65535 * 0.25 = 16383.75, rounded to 16384.
    p.low = Scaled(maximum, minRatio);
    p.high = Scaled(maximum, maxRatio);
    if (p.inputBits != 8) ++renderState->revision;
  }
  for (qixLutSettings& s : renderState->subImages) {
    const auto read = [&](const char* prefix, const qixVariant& fallback) {
      const qixString key = ChannelKey(prefix, s.name);
      return key.empty() ? fallback : GetSetting(key, fallback);
    };
    // A channel's fallback is its default and not its present value, unlike the common values
    // above, so a channel with no stored key goes back to its default.
    const float gamma = read("subimagegamma-", qixVariant(s.defaultGamma)).GetFloat();
    const float intensity = read("intensity-", qixVariant(s.defaultIntensity)).GetFloat();
    std::int32_t wavelength = read("wavelength-", qixVariant(static_cast<std::int32_t>(s.defaultWavelength))).GetInt();
    const auto ratio = [&](const char* name, float fallback) {
      const qixString key = ChannelLimitKey(name, s.inputBits, s.name);
      return key.empty() ? fallback : Ratio(GetSetting(key, qixVariant()), fallback);
    };
    const float low = ratio("lutminratio", 0.0f);
    const float high = ratio("lutmaxratio", 1.0f);
    const auto assign = [&](float& field, float value) {
      // An equal value is left alone, so a channel's gamma, intensity or wavelength raises the
      // revision only where it really differs.
      if (field != value) {
        field = value;
        ++renderState->revision;
      }
    };
    if (intensity != -1.0f) assign(s.intensity, intensity);
    if (conference) continue;
    if (gamma != -1.0f) assign(s.gamma, gamma);
    // The stored off value becomes 0 and is assigned as such, whereas -1 skips the assignment and
    // keeps the wavelength the document has.
    if (wavelength == kWavelengthOff) wavelength = 0;
    if (wavelength != -1) assign(s.wavelength, static_cast<float>(wavelength));
    const std::int32_t maximum = MaxOf(s.inputBits);
    s.low = Scaled(maximum, low);
    s.high = Scaled(maximum, high);
    ++renderState->revision;
  }
  renderState->MarkChanged();
}

void qixvImageControls::ResetAll()
{
  if (m_renderState == nullptr) return;
  {
    qixScopedLock lock(m_renderState->GetLock());
    qixLutSettings& p = m_renderState->parameters;
    // The gamma goes back to the effective default, which need not be 1, while the other common
    // values have fixed neutral ones.
    p.gamma = EffectiveDefaultGamma();
    p.brightness = 0.0f;
    p.contrast = p.red = p.green = p.blue = 1.0f;
    p.low = 0;
    p.high = MaxOf(p.inputBits);
    if (p.inputBits != 8) ++m_renderState->revision;
    m_renderState->MarkChanged();
    m_renderState->ResetAllSubImages(false);
  }
  for (const auto& [id, index] : m_categoryIndices) {
    qixvSettingSwitch* record = GetSwitchUpdater().Find(id + "_checkbox");
    // Checking the switch switches its channel on through the updater.
    if (record != nullptr && record->input != nullptr && !record->input->HasAttribute("checked"))
      record->input->SetAttribute("checked", "");
    // The channel is enabled here as well, so one without a switch on record is also switched on.
    // The revision rises only for a channel that was off.
    if (index >= 0 && static_cast<std::size_t>(index) < m_renderState->subImages.size()) {
      qixScopedLock lock(m_renderState->GetLock());
      qixLutSettings& s = m_renderState->subImages[static_cast<std::size_t>(index)];
      if (!s.enabled) ++m_renderState->revision;
      s.enabled = true;
    }
  }
  // The order counts: the sliders are refreshed once the render state has been reset, SetLut then
  // brings handles and boxes to the full range, and SaveAllValues comes last to store the result
  // for all listed channels, where SetLut stores the current category alone.
  RefreshSliders();
  const std::int32_t bits = CategoryBits();
  SetLut(0, MaxOf(bits), bits, true);
  SaveAllValues(*m_renderState);
}
