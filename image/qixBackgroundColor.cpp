/*
 * Finds the strongest bin of each channel and keeps those positions when they lie close together.
 * When they spread too far, it picks one common centre and searches each channel again near it, so
 * a stain that dominates one channel does not tint the result. The bin positions then become the
 * colour's channel values at the format's bit depth.
 */
#include "image/qixBackgroundColor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct Peak {
  std::int64_t position = 0;
  std::uint32_t count = 0;
};

// The last bin of greatest count in [begin, end).
Peak FindPeak(const std::uint8_t* counts, std::int64_t begin, std::int64_t end)
{
  Peak peak;
  for (std::int64_t i = begin; i < end; ++i) {
    std::uint32_t c = 0;
    std::memcpy(&c, counts + 4 * i, sizeof c);
    // The >= lets a later bin win a tie: counts 5, 9, 9 give position 2. A range holding only zero
    // counts gives its last bin.
    if (c >= peak.count) {
      peak.count = c;
      peak.position = i;
    }
  }
  return peak;
}

}  // namespace

qixColor EstimateBackgroundColor(const qixBuffer& histograms, const qixPixelFormat& format, float wavelength)
{
  qixColor colour;
  if (format.bits < 1 || format.bits > 16)
    return colour;
  const std::int64_t n = std::int64_t{1} << format.bits;
  // A tenth of the value range, 25 at 8 bits, serves both as the spread allowed between the peaks
  // and as half the width of the second search.
  const std::int64_t tol = n / 10;
  if (histograms.GetSize() < static_cast<std::uint64_t>(3 * n * 4))
    return colour;
  const std::uint8_t* arrays[3] = {histograms.GetData(), histograms.GetData() + 4 * n,
                                   histograms.GetData() + 8 * n};
  Peak peaks[3];
  for (int c = 0; c < 3; ++c)
    peaks[c] = FindPeak(arrays[c], 0, n);
  const std::int64_t lo = std::min({peaks[0].position, peaks[1].position, peaks[2].position});
  const std::int64_t hi = std::max({peaks[0].position, peaks[1].position, peaks[2].position});
  const std::int64_t mid = peaks[0].position + peaks[1].position + peaks[2].position - lo - hi;
  std::int64_t values[3] = {peaks[0].position, peaks[1].position, peaks[2].position};
  if (hi - lo > tol) {
    std::int64_t centre = 0;
    if (mid - lo < tol || hi - mid < tol) {
      // The centre lies between the two closer peaks. At 8 bits, peaks 200, 210 and 240 spread by
      // 40; the lower pair is closer, so the centre is 205 and the search covers bins 180 to 229.
      if (mid - lo == hi - mid)
        centre = mid;
      else
        centre = mid - lo < hi - mid ? (mid + lo) / 2 : (mid + hi) / 2;
    } else if (peaks[0].count >= peaks[1].count && peaks[0].count >= peaks[2].count) {
      centre = peaks[0].position;
    } else if (peaks[1].count >= peaks[0].count && peaks[1].count >= peaks[2].count) {
      centre = peaks[1].position;
    } else {
      centre = peaks[2].position;
    }
    const std::int64_t begin = std::max<std::int64_t>(centre - tol, 0);
    const std::int64_t end = std::min(n, centre + tol);
    for (int c = 0; c < 3; ++c)
      values[c] = begin < end ? FindPeak(arrays[c], begin, end).position : 0;
  }
  if (format.colourModel == qixPixelFormat::ModelBGR)
    std::swap(values[0], values[2]);
  colour.SetColor(static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]), format.bits);
  if (wavelength != 0.0f)
    colour.MultiplyByWavelength(wavelength);
  return colour;
}
