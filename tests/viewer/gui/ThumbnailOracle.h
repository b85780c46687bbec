#pragma once
// The reference for slide thumbnails: thumbnail_oracle.py beside this file
// draws what a thumbnail should show with OpenSlide (or tifffile) and PIL.
#include "foundation/qixString.h"
#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qixthumbnailtest {

// The gamma that a slide declares for the picture of the type (none under
// a colour profile), which its thumbnail shows corrected.
inline float DeclaredGamma(const std::filesystem::path& slide, char type)
{
  auto image = OpenImage(qixString(slide.string()));
  qixImage* picture = image.get();
  if (type == 'm' || type == 'l')
    if (qixImage* meta = image->GetMetaImage(type == 'm' ? qixImageKeys::SlideImage : qixImageKeys::LabelImage))
      picture = meta;
  const qixVariant gamma = picture->GetMetadata(qixImageKeys::DefaultGamma);
  return picture->GetColorProfile() || gamma.IsNull() ? 1.0f : gamma.GetFloat();
}

// The reference picture of the slide's thumbnail of the type at the size,
// as red, green, blue rows; empty when the reference readers cannot run.
inline std::vector<std::uint8_t> Oracle(const std::filesystem::path& slide, char type, const qixSize& size,
                                        const std::filesystem::path& folder)
{
  const std::filesystem::path script = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "tests/viewer/gui/thumbnail_oracle.py";
  const std::filesystem::path output = folder / FormatString("oracle-%c-%dx%d.ppm", type, size.width, size.height);
  const std::string command =
      FormatString("/usr/bin/python3 '%s' '%s' %c %d %d %g '%s'", script.c_str(), slide.c_str(), type, size.width,
                   size.height, DeclaredGamma(slide, type), output.c_str());
  if (std::system(command.c_str()) != 0)
    return {};
  std::ifstream in(output, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (magic != "P6" || width != size.width || height != size.height || !in)
    return {};
  return rgb;
}

// Mean absolute difference per channel of a picture (pixel gives red,
// green, blue) from reference rows of the same size.
inline double MeanDifference(const qixSize& size, const std::function<std::array<int, 3>(int x, int y)>& pixel,
                             const std::vector<std::uint8_t>& rgb)
{
  double sum = 0;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const std::array<int, 3> got = pixel(x, y);
      const std::uint8_t* ref = rgb.data() + (static_cast<std::size_t>(y) * size.width + x) * 3;
      for (int c = 0; c < 3; ++c)
        sum += std::abs(got[c] - ref[c]);
    }
  return sum / (static_cast<double>(size.width) * size.height * 3);
}

}  // namespace qixthumbnailtest
