/*
 * Holds the rules by which data cells are ordered, searched and filtered. NaturalCompare walks two
 * texts run by run, comparing digits as numbers and the rest without regard to ASCII case.
 * ContainsLowerCased searches with the case folding of LowerCaseText. CellPassesFilter tries a
 * cell against the chosen ids through IdMatches, which picks the text, date, initial or number
 * rule by the filter's kind. Number filters depend on ranges such as MakeAutoRanges builds, read
 * through RangeIndexOf. The functions work on their arguments and keep no state.
 */
#include "viewer/gui/qixvDataGridRules.h"

#include "platform/base/Utf8.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

// The end of the run that starts at `at`: digits or non-digits.
std::size_t RunEnd(const qixString& text, std::size_t at)
{
  // "at" must lie inside the text. A run therefore holds at least one character, which is what
  // moves NaturalCompare forward on each pass.
  const bool digits = IsDigit(text[at]);
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end]) == digits) ++end;
  return end;
}

// Negative, zero or positive for two runs of digits of any length.
int CompareDigitRuns(std::string_view a, std::string_view b)
{
  const auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
  };
  // Without leading zeros the longer run is the larger number, so nothing is converted and nothing
  // can overflow: "007" against "12" becomes "7" against "12" and is smaller by length. Runs of
  // zeros become empty, so "0" equals "000".
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// Two runs without regard to ASCII case, as CompareNoCase compares texts:
// bytes as signed chars, a NUL or the end of a run ending the comparison.
int CompareRunsNoCase(std::string_view a, std::string_view b)
{
  const auto lower = [](std::string_view s, std::size_t i) {
    const char c = i < s.size() ? s[i] : '\0';
    return static_cast<signed char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  };
  for (std::size_t i = 0;; ++i) {
    const signed char ca = lower(a, i);
    const signed char cb = lower(b, i);
    // Bytes from 0x80 up are negative as signed chars, so a text starting with a UTF-8 encoded
    // accented letter sorts before one starting with a digit or a plain letter.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

char32_t LowerCodePoint(char32_t c)
{
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c < 0xC0) return c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;                        // Latin-1 capitals
  // Capitals and small letters alternate, with the capital on the even code here and on the odd
  // one in the next block: 0x100 becomes 0x101, and 0x139 becomes 0x13A.
  if (c >= 0x100 && c <= 0x137) return (c % 2 == 0) ? c + 1 : c;      // Latin Extended-A
  if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return (c % 2 == 0) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;          // Greek
  if (c >= 0x400 && c <= 0x40F) return c + 80;                        // Cyrillic
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

// Decodes one UTF-8 sequence at `at`; the length read, 0 for a byte that
// starts no valid sequence.
std::size_t DecodeUtf8(const qixString& text, std::size_t at, char32_t& out)
{
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  // The leading one bits of the first byte give the length, and the remaining bits start the
  // value. For 0xC3 0xA9 the value starts as 3, and (3 << 6) | 0x29 gives 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  out = value;
  return length;
}

bool AlphaGroupMatches(const qixString& group, char16_t c)
{
  const auto within = [c](char low, char high) { return c >= low && c <= high; };
  if (group == "0-9") return within('0', '9');
  if (group == "A-H") return within('A', 'H') || within('a', 'h');
  if (group == "I-P") return within('I', 'P') || within('i', 'p');
  if (group == "Q-Z") return within('Q', 'Z') || within('q', 'z');
  // Accented and non-Latin letters belong here too, since the letter groups cover ASCII only.
  if (group == "Other") return !within('0', '9') && !within('A', 'Z') && !within('a', 'z');
  return false;
}

bool TextIdMatches(const qixvDataCell& entry, const qixString& id)
{
  const qixString key = entry.value.GetString(false);
  // Either the stored value or the shown text may match, so an id can be made from whichever of
  // them the cell has.
  return (!key.empty() && EqualsNoCase(key, id)) || EqualsNoCase(entry.text, id);
}

bool DateIdMatches(const qixvDataCell& entry, const qixString& suffix, const qixDateTime& now)
{
  if (entry.text.empty()) return false;
  const qixString valueText = entry.value.GetString(false);
  const qixDateTime date = qixDateTime::ParseDateTime(valueText.empty() ? entry.text : valueText);
  if (!date.IsValid()) return false;
  const std::int64_t age = now.GetTime() - date.GetTime();
  constexpr std::int64_t day = 86400;
  // The first four groups nest: a cell three days old (259200 seconds) misses "day" but passes
  // "week", "month" and "year". A date in the future has a negative age and passes all four.
  // "overyear" is the exact complement of "year".
  if (suffix == "day") return age < day;
  if (suffix == "week") return age < 7 * day;
  if (suffix == "month") return age < 30 * day;
  if (suffix == "year") return age < 365 * day;
  if (suffix == "overyear") return age >= 365 * day;
  return false;
}

bool IdMatches(const qixvDataCell& entry, const qixString& id, std::int32_t kind,
               const std::vector<qixvFilterValue>& ranges, const qixDateTime& now)
{
  switch (kind) {
    case kFilterText:
    case kFilterDate:
      if (EqualsNoCase(id, kFilterUnspecified)) return entry.text.empty();
      // Date groups exist only for date columns; in a text column the same id goes on to the tests
      // below.
      if (kind == kFilterDate && StartsWith(id, kFilterDatePrefix, false))
        return DateIdMatches(entry, id.substr(std::char_traits<char>::length(kFilterDatePrefix)), now);
      if (StartsWith(id, kFilterAlphaPrefix, false)) {
        const qixString valueText = entry.value.GetString(false);
        const qixString key = valueText.empty() ? entry.text : valueText;
        if (key.empty()) return false;
        return AlphaGroupMatches(id.substr(std::char_traits<char>::length(kFilterAlphaPrefix)),
                                 FirstTextUnit(key));
      }
      return TextIdMatches(entry, id);
    case kFilterInteger:
    case kFilterReal: {
      if (EqualsNoCase(id, kFilterUnspecified)) return entry.value.IsNull();
      if (entry.value.IsNull()) return false;
      // A value inside a range answers only to that range's id, no longer to its own number.
      // Values below the first range, or all values when there are no ranges, are matched by their
      // text.
      const std::int32_t range = RangeIndexOf(ranges, entry.value);
      if (range >= 0) return EqualsNoCase(id, ranges[static_cast<std::size_t>(range)].id);
      return id == entry.value.GetString(false);
    }
    default:
      return false;
  }
}

}  // namespace

int NaturalCompare(const qixString& a, const qixString& b)
{
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::size_t endA = RunEnd(a, i);
    const std::size_t endB = RunEnd(b, j);
    const std::string_view runA(a.data() + i, endA - i);
    const std::string_view runB(b.data() + j, endB - j);
    // For "file2" and "file10" the runs "file" are equal, then 2 against 10 decides, so "file2"
    // comes first. A digit run against a letter run is compared as text.
    const int order = IsDigit(runA[0]) && IsDigit(runB[0]) ? CompareDigitRuns(runA, runB) : CompareRunsNoCase(runA, runB);
    if (order != 0) return order < 0 ? -1 : 1;
    i = endA;
    j = endB;
  }
  // The runs compared so far are equal, so the length in bytes decides: "a1" comes before "a01"
  // and "a" before "a1", while "A" and "a" count as equal.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool NaturalLess(const qixString& a, const qixString& b)
{
  return NaturalCompare(a, b) < 0;
}

bool ContainsLowerCased(const qixString& text, const qixString& lowered)
{
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Only the text is folded here, so "lowered" must already have gone through LowerCaseText or
  // nothing containing a capital would be found. An empty "lowered" is found in any text.
  if (!ascii) return LowerCaseText(text).find(lowered) != qixString::npos;
  // ASCII text lower-cases byte by byte; compare in place.
  if (lowered.size() > text.size()) return false;
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t at = 0; at + lowered.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < lowered.size() && lower(text[at + k]) == lowered[k]) ++k;
    if (k == lowered.size()) return true;
  }
  return false;
}

qixString LowerCaseText(const qixString& text)
{
  qixString out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, at, c);
    if (length == 0) {
      // A byte that starts no valid sequence is copied as it is and decoding resumes at the next
      // one, so damaged text keeps its bytes and the loop still advances.
      out += text[at++];
      continue;
    }
    platform::AppendUtf8(out, LowerCodePoint(c));
    at += length;
  }
  return out;
}

char16_t FirstTextUnit(const qixString& text)
{
  if (text.empty()) return 0;
  // Four bytes hold the longest UTF-8 sequence, so the first character is complete even if a later
  // one is cut. A character beyond U+FFFF yields its high surrogate, which falls into "Other".
  const qixWideString units = Utf8ToUtf16(text.substr(0, 4));
  return units.empty() ? char16_t{0} : units[0];
}

qixString AlphaGroupOf(const qixString& key)
{
  if (key.empty()) return {};
  const char16_t c = FirstTextUnit(key);
  // Uses the same test as the filter, so a key's group is the one whose id will accept it.
  for (const char* group : {"0-9", "A-H", "I-P", "Q-Z"})
    if (AlphaGroupMatches(group, c)) return group;
  return "Other";
}

std::int32_t RangeIndexOf(const std::vector<qixvFilterValue>& ranges, const qixVariant& value)
{
  // A value belongs to the last range whose lower bound it reaches, so the
  // lowest value of a column falls into the first automatic range.
  std::int32_t found = -1;
  // The ranges must be in ascending order of lower bound, because the last match wins. With bounds
  // 0, 10 and 20, the value 10 gives index 1, 25 gives 2, and -1 reaches none and gives -1.
  for (std::size_t i = 0; i < ranges.size(); ++i)
    if (!(value < ranges[i].value)) found = static_cast<std::int32_t>(i);
  return found;
}

std::vector<qixvFilterValue> MakeAutoRanges(const std::vector<qixvDataCell>& entries)
{
  double minimum = std::numeric_limits<double>::max();
  double maximum = -std::numeric_limits<double>::max();
  std::size_t count = 0;
  for (const qixvDataCell& entry : entries) {
    if (entry.value.IsNull()) continue;
    const double v = entry.value.GetDouble();
    minimum = std::min(minimum, v);
    maximum = std::max(maximum, v);
    ++count;
  }
  const double step = (maximum - minimum) / 3.0;
  // At least six values that are not all equal are needed. With no values the limits still hold
  // their starting numbers, and the count keeps that step from being used.
  if (count <= 5 || step == 0.0) return {};
  // Values from 0 to 30 give a step of 10 and lower bounds of 0, 10 and 20. The last range is open
  // upwards, so the maximum of 30 falls into it.
  const double second = minimum + step;
  const double third = minimum + 2.0 * step;
  return {
      {"small", FormatString("[FilterNumericSmall|%f - %f]", minimum, second), qixVariant(minimum)},
      {"medium", FormatString("[FilterNumericMedium|%f - %f]", second, third), qixVariant(second)},
      {"large", FormatString("[FilterNumericLarge|> %f]", third), qixVariant(third)},
  };
}

bool CellPassesFilter(const qixvDataCell& entry, const std::vector<qixString>& ids, std::int32_t kind,
                      const std::vector<qixvFilterValue>& ranges, const qixDateTime& now)
{
  // One matching id is enough, and an empty list lets no cell pass, so a caller without a filter
  // must not ask.
  return std::any_of(ids.begin(), ids.end(),
                     [&](const qixString& id) { return IdMatches(entry, id, kind, ranges, now); });
}
