#include "formats/dicom/qixDicomChannelColours.h"

#include "foundation/qixColor.h"

#include <cctype>
#include <cmath>
#include <cstddef>

namespace {

struct NamedWavelength {
  const char* words;  // lower-case words, one blank apart
  float nanometres;
};

// Dyes first: "Texas Red" is the dye, not the colour word.
const NamedWavelength kNames[] = {
    {"dapi", 461.0f},      {"hoechst", 461.0f}, {"fitc", 519.0f},      {"gfp", 509.0f},  {"egfp", 509.0f},
    {"cy3", 570.0f},       {"tritc", 576.0f},   {"rhodamine", 576.0f}, {"texas red", 615.0f},
    {"cy5", 670.0f},       {"blue", 440.0f},    {"cyan", 490.0f},      {"green", 510.0f},
    {"yellow", 580.0f},    {"red", 645.0f},     {"magenta", 380.0f},
};

// The colours of channels that nothing colours, in the order handed out.
const float kDefaults[] = {440.0f, 510.0f, 645.0f, 580.0f, 490.0f, 380.0f};

// Two wavelengths show much the same colour when no channel of their
// colours differs by half or more.
bool SameColour(float a, float b)
{
  const qixColor x = qixColor::FromWavelength(a), y = qixColor::FromWavelength(b);
  return std::fabs(x.GetRed() - y.GetRed()) < 0.5f && std::fabs(x.GetGreen() - y.GetGreen()) < 0.5f &&
         std::fabs(x.GetBlue() - y.GetBlue()) < 0.5f;
}

}  // namespace

float DicomChannelNameWavelength(const qixString& name)
{
  // The text's words, lower-case, each between blanks.
  std::string words = " ";
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0)
      words += static_cast<char>(std::tolower(u));
    else if (words.back() != ' ')
      words += ' ';
  }
  if (words.back() != ' ')
    words += ' ';
  for (const NamedWavelength& entry : kNames)
    if (words.find(" " + std::string(entry.words) + " ") != std::string::npos)
      return entry.nanometres;
  return 0.0f;
}

std::vector<float> DicomChannelWavelengths(const std::vector<qixDicomChannelHints>& channels)
{
  std::vector<float> chosen;
  chosen.reserve(channels.size());
  for (const qixDicomChannelHints& channel : channels) {
    float nanometres = channel.wavelength > 0.0f ? channel.wavelength : channel.paletteWavelength;
    if (!(nanometres > 0.0f))
      nanometres = DicomChannelNameWavelength(channel.description);
    if (!(nanometres > 0.0f))
      nanometres = DicomChannelNameWavelength(channel.identifier);
    chosen.push_back(nanometres > 0.0f ? nanometres : 0.0f);
  }
  const auto shown = [&chosen](float nanometres) {
    for (const float w : chosen)
      if (w > 0.0f && SameColour(w, nanometres))
        return true;
    return false;
  };
  std::size_t repeated = 0;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (chosen[i] > 0.0f || channels[i].colourSamples)
      continue;
    float pick = 0.0f;
    for (const float candidate : kDefaults)
      if (!shown(candidate)) {
        pick = candidate;
        break;
      }
    if (pick == 0.0f)
      pick = kDefaults[repeated++ % std::size(kDefaults)];
    chosen[i] = pick;
  }
  return chosen;
}
