#include "foundation/qixUnits.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

const char* const qixUnitPixels = "px";
const char* const qixUnitMillimetres = "mm";
const char* const qixUnitMicrometres = "µm";
const char* const qixUnitNanometres = "nm";
const char* const qixUnitSquareMillimetres = "mm²";
const char* const qixUnitSquareMicrometres = "µm²";
const char* const qixUnitSquareNanometres = "nm²";

namespace {

// Strips trailing '0', then '.', then ',' characters when the text has a
// decimal separator ("1.50" -> "1.5", "2,00" -> "2"); whole numbers keep
// their zeros.
void StripTrailingZeros(qixString& text)
{
  if (text.find_first_of(".,") == qixString::npos)
    return;
  TrimTrailingChar(text, '0');
  TrimTrailingChar(text, '.');
  TrimTrailingChar(text, ',');
}

// Decimals for a number shown without a fixed count: fewer for larger
// magnitudes. Returns -1 when the number is too small to show (below 0.001).
int AutomaticDecimals(double value)
{
  static const double kLimits[] = {100.0, 10.0, 1.0, 0.1, 0.01, 0.001};
  const double magnitude = std::fabs(value);
  int decimals = 0;
  for (double limit : kLimits) {
    if (!(magnitude < limit))
      return decimals;
    ++decimals;
  }
  return -1;
}

}  // namespace

qixString GetLengthUnit(int lengthNm)
{
  const long long magnitude = std::llabs(static_cast<long long>(lengthNm));
  if (magnitude >= 1000000)
    return qixUnitMillimetres;
  if (magnitude >= 1000)
    return qixUnitMicrometres;
  return qixUnitNanometres;
}

qixString FormatNumberWithUnit(double value, const qixString& unit, int decimals)
{
  if (decimals <= 0) {
    decimals = AutomaticDecimals(value);
    if (decimals < 0)
      return "0";
  }
  qixString text = FormatString("%.*f", decimals, value);
  StripTrailingZeros(text);
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

qixString FormatLength(int lengthNm, const qixString& unit, bool withUnit, int decimals)
{
  const qixString chosen = unit.empty() ? GetLengthUnit(lengthNm) : unit;
  if (chosen == qixUnitPixels)
    return withUnit ? FormatString("%d px", lengthNm) : FormatString("%d", lengthNm);

  double value = lengthNm;
  const char* shown = qixUnitNanometres;
  if (chosen == qixUnitMillimetres) {
    value /= 1000000.0;
    shown = qixUnitMillimetres;
  } else if (chosen == qixUnitMicrometres) {
    value /= 1000.0;
    shown = qixUnitMicrometres;
  }
  return FormatNumberWithUnit(value, withUnit ? qixString(shown) : qixString(), decimals);
}

qixString FormatArea(double areaNm2)
{
  if (areaNm2 > 1e10)
    return FormatNumberWithUnit(areaNm2 / 1e12, qixUnitSquareMillimetres, 0);
  if (areaNm2 > 1e4)
    return FormatNumberWithUnit(areaNm2 / 1e6, qixUnitSquareMicrometres, 0);
  return FormatNumberWithUnit(areaNm2, qixUnitSquareNanometres, 0);
}

qixString FormatDecimal(float value, bool withX)
{
  qixString text = FormatString("%.2f", static_cast<double>(value));
  StripTrailingZeros(text);
  if (withX)
    text += 'x';
  return text;
}

qixString FormatByteSize(std::uint64_t bytes)
{
  if (bytes < 1024)
    return FormatString("%u bytes", static_cast<unsigned>(bytes));

  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  // Hundredths of the unit, truncated; 128 bits keep bytes * 100 exact.
  __extension__ using Wide = unsigned __int128;
  int unit = 0;
  std::uint64_t hundredths = 0;
  for (;; ++unit) {
    hundredths = static_cast<std::uint64_t>(Wide(bytes) * 100 >> (10 * (unit + 1)));
    if (hundredths < 100000 || unit == 5)
      break;
  }
  if (hundredths < 1000)
    return FormatString("%.2f %s", static_cast<double>(hundredths) / 100.0, kUnits[unit]);
  if (hundredths < 10000)
    return FormatString("%.1f %s", static_cast<double>(hundredths / 10) / 10.0, kUnits[unit]);
  return FormatString("%u %s", static_cast<unsigned>(hundredths / 100), kUnits[unit]);
}
