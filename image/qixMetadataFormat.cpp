/*
 * Turns a metadata value into text in two ways, both chosen by the same format number: FormatValue
 * for showing it, FormatRaw for storing and comparing it. A format name is looked up once in a
 * constant table, and a display item is then built with the resulting number. Both forms read real
 * numbers through LocalNumericText, and the raw form also pads them by way of SortableReal and
 * PadIntegerPart. Formats without a case of their own fall back to the value's plain text.
 */
#include "image/qixMetadataFormat.h"

#include "foundation/qixDateTime.h"
#include "foundation/qixMap.h"
#include "foundation/qixUnits.h"

#include <cinttypes>
#include <cmath>

namespace {

// The table is built on the first call, and C++ makes that initialisation thread-safe, so no lock
// is needed. It holds one name for each of the 17 enumerators. A new format needs an entry here,
// and a case in the two switches below if plain text does not suit it.
const qixPodMap<qixMetadataFormat>& FormatNames()
{
  static const qixPodMap<qixMetadataFormat> names{
      {"int", qixMetadataFormatInt},
      {"real", qixMetadataFormatReal},
      {"date", qixMetadataFormatDate},
      {"time", qixMetadataFormatTime},
      {"datetime", qixMetadataFormatDateTime},
      {"timespan", qixMetadataFormatTimeSpan},
      {"nanotimespan", qixMetadataFormatNanoTimeSpan},
      {"hourtimespan", qixMetadataFormatHourTimeSpan},
      {"lens", qixMetadataFormatLens},
      {"datasize", qixMetadataFormatDataSize},
      {"physsize", qixMetadataFormatPhysSize},
      {"illum", qixMetadataFormatIllum},
      {"string", qixMetadataFormatString},
      {"bool", qixMetadataFormatBool},
      {"list", qixMetadataFormatList},
      {"multilist", qixMetadataFormatMultiList},
      {"textarea", qixMetadataFormatTextArea},
  };
  return names;
}

// The position in this array is the mode number, so the order is fixed: index 8 is
// "[IlluminationDarkfield]" and index 16 is "[IlluminationBrightfield14]". An entry inserted in
// the middle would renumber all that follow.
const char* const kIlluminationKeys[] = {
    "[IlluminationBrightfield]",  "[IlluminationFluo]",        "[IlluminationFluoBright]",
    "[IlluminationPloidy]",       "[IlluminationFluo36]",      "[IlluminationFluoBright36]",
    "[IlluminationFluo12]",       "[IlluminationFluoBright12]", "[IlluminationDarkfield]",
    "[IlluminationFluoLaser]",    "[IlluminationFluoLaser36]", "[IlluminationFluoLaser12]",
    "[IlluminationBrightLaser]",  "[IlluminationFluo14]",      "[IlluminationFluoBright14]",
    "[IlluminationFluoLaser14]",  "[IlluminationBrightfield14]", "[IlluminationFluo16]",
    "[IlluminationFluoBright16]",
};

// The value's text with the user's decimal point, whatever the variant holds.
qixString LocalNumericText(const qixVariant& value)
{
  if (value.GetType() == qixVariant::TypeString)
    return value.GetNumericText();
  // Other types become text first and are wrapped in a new variant, so both paths end in the same
  // GetNumericText normalisation.
  return qixVariant(value.GetString()).GetNumericText();
}

// Pads the integer part of a plain decimal number (optional sign, digits, at
// most one decimal point; leading zeros already removed) to 16 characters
// including the sign, as "%016" does for integers. Other texts are returned
// unchanged.
qixString PadIntegerPart(const qixString& text, char decimalPoint)
{
  std::size_t pos = 0;
  qixString sign;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    sign = text.substr(0, 1);
    pos = 1;
  }
  std::size_t digitsEnd = pos;
  while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9')
    ++digitsEnd;
  qixString rest = text.substr(digitsEnd);
  if (!rest.empty()) {
    // Rejects texts that are not plain decimals: "1e5" fails here on its "e", "1.5e3" fails in the
    // loop below.
    if (rest[0] != decimalPoint)
      return text;
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] < '0' || rest[i] > '9')
        return text;
    }
  }
  qixString digits = text.substr(pos, digitsEnd - pos);
  // The sign uses one of the 16 places: "-12.5" leaves 15 for the digits and becomes
  // "-000000000000012.5". The fraction is not counted.
  const std::size_t width = 16 - sign.size();
  // The sizes are unsigned, so without this test a longer number would make the subtraction wrap.
  // Such numbers keep all their digits.
  if (digits.size() < width)
    digits.insert(0, width - digits.size(), '0');
  return sign + digits + rest;
}

qixString SortableReal(const qixVariant& value)
{
  const qixString text = LocalNumericText(value);
  // NaN has no digits to pad, so it leaves before the sign and zeros are stripped.
  if (std::isnan(value.GetDouble()))
    return value.GetString();
  // The decimal point that the normalised text uses.
  const char point = qixVariant("1.5").GetNumericText().find(',') != qixString::npos ? ',' : '.';
  qixString body = text;
  qixString sign;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    sign = body.substr(0, 1);
    body.erase(0, 1);
  }
  const std::size_t firstNonZero = body.find_first_not_of('0');
  // "007.50" becomes "7.50" and "0.5" becomes ".5". A plain "0" has no other character, so the
  // body ends up empty and the padding turns it into sixteen zeros.
  body.erase(0, firstNonZero == qixString::npos ? body.size() : firstNonZero);
  return PadIntegerPart(sign + body, point);
}

}  // namespace

qixMetadataFormat GetMetadataFormat(const qixString& name)
{
  return FormatNames().Get(name);
}

qixString IlluminationModeText(int mode)
{
  // The lower bound is tested first and the array size is cast to int, so a negative mode is never
  // compared as unsigned or used as an index. Mode 19 gives "19" and -1 gives "-1".
  if (mode >= 0 && mode < static_cast<int>(std::size(kIlluminationKeys)))
    return kIlluminationKeys[mode];
  return FormatString("%d", mode);
}

qixMetadataDisplayItem::qixMetadataDisplayItem(const qixVariant& value, const qixMetadataKey& key, int id,
                                               qixMetadataFormat format, const qixString& labelKey, int extra)
    : Id(id), Key(key), Format(format), Extra(extra), LabelKey(labelKey), Value(value)
{
  for (char c : labelKey) {
    if (c == '[' || c == ']')
      continue;
    ColumnKey.push_back(c == ' ' ? '_' : c);
  }
  // Items that share a label key still get different column keys as long as their identifiers
  // differ.
  ColumnKey += FormatString("%d", id);
}

qixString qixMetadataDisplayItem::FormatValue() const
{
  // Int, string, list, multilist and textarea have no case here and take the default.
  switch (Format) {
    case qixMetadataFormatReal: return LocalNumericText(Value);
    case qixMetadataFormatDate: return qixDateTime::ParseDateTime(Value.GetString()).Format(12, 2);
    case qixMetadataFormatTime: return qixDateTime::ParseDateTime(Value.GetString()).Format(14, 2);
    case qixMetadataFormatDateTime: return qixDateTime::ParseDateTime(Value.GetString()).Format(9, 2);
    case qixMetadataFormatTimeSpan: return qixTimeSpan(Value.GetInt64()).Format(false);
    case qixMetadataFormatHourTimeSpan: return qixTimeSpan::FromHours(Value.GetInt()).Format(false);
    case qixMetadataFormatNanoTimeSpan:
      // The division is done in double and only the result is narrowed to float: a stored 2500
      // reaches FormatDecimal as 2.5.
      return FormatDecimal(static_cast<float>(Value.GetDouble() / 1000.0), false) + " ms";
    case qixMetadataFormatLens: return FormatDecimal(Value.GetFloat(), true);
    case qixMetadataFormatDataSize: return FormatByteSize(static_cast<std::uint64_t>(Value.GetInt64()));
    case qixMetadataFormatPhysSize: return FormatLength(Value.GetInt(), qixString(), true, 0);
    // This gives the bracketed key for a known mode, so translating it is left to the caller.
    case qixMetadataFormatIllum: return IlluminationModeText(Value.GetInt());
    case qixMetadataFormatBool: return Value.GetBool() ? "Yes" : "No";
    default: return Value.GetString();
  }
}

qixString qixMetadataDisplayItem::FormatRaw() const
{
  switch (Format) {
    case qixMetadataFormatInt:
    case qixMetadataFormatDataSize:
    // 42 gives "0000000000000042" and -42 gives "-000000000000042", since the width of 16 includes
    // the sign.
    case qixMetadataFormatPhysSize: return FormatString("%016" PRId64, Value.GetInt64());
    case qixMetadataFormatReal:
    case qixMetadataFormatLens: return SortableReal(Value);
    case qixMetadataFormatIllum: return IlluminationModeText(Value.GetInt());
    case qixMetadataFormatBool: return Value.GetBool() ? "1" : "0";
    // Dates, times and time spans end up here unparsed, so they compare by their stored text and
    // not by the form FormatValue shows.
    default: return Value.GetString();
  }
}
