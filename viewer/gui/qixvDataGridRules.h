#pragma once
// The rules a grid (qixvDataView) and its column filter menu
// (qixvFilterMenu) share: the text ordering of sorting, the filter groups
// of a cell, the automatic value ranges and the case folding of search
// texts. Pure functions of their arguments (DateFilterPasses also reads the
// given clock value); main thread or any.
#include "foundation/qixDateTime.h"
#include "viewer/gui/qixvDataSource.h"

#include <cstdint>
#include <vector>

// Built-in ids of the column filter menu.
inline constexpr const char* kFilterUnspecified = "builtin_unspecified";
inline constexpr const char* kFilterAlphaPrefix = "builtin_alpha";
inline constexpr const char* kFilterDatePrefix = "builtin_date";

// Filter kinds of a column (qixvDataColumn::filterKind).
enum qixvFilterKind : std::int32_t {
  kFilterNone = 0,
  kFilterText = 1,
  kFilterInteger = 2,
  kFilterReal = 3,
  kFilterDate = 4,
};

// The text ordering of sorting: both texts in runs of ASCII digits and of
// other bytes; digit runs compare as numbers (leading zeros skipped, then
// the longer run is larger, then digit by digit, so runs of any length
// compare without overflow), other runs without regard to ASCII case. When
// either text runs out, the shorter text sorts first.
bool NaturalLess(const qixString& a, const qixString& b);
// -1, 0 or 1 as a orders before, equal to or after b under NaturalLess
// (NaturalLess(a, b) exactly when the result is -1, NaturalLess(b, a) when
// it is 1). Allocates nothing.
int NaturalCompare(const qixString& a, const qixString& b);

// The text lower-cased character by character: ASCII and the Latin-1,
// Latin Extended-A, Greek and Cyrillic capitals take their small letters;
// other characters and bytes that are no valid UTF-8 stay as they are.
qixString LowerCaseText(const qixString& text);
// Whether LowerCaseText(text) contains `lowered` (an already lower-cased
// search text); ASCII texts are searched in place without a copy.
bool ContainsLowerCased(const qixString& text, const qixString& lowered);

// The first UTF-16 unit of the text's first character (0 for an empty
// text).
char16_t FirstTextUnit(const qixString& text);

// The first-letter group of a key: "0-9", "A-H", "I-P", "Q-Z" or "Other";
// empty for an empty key.
qixString AlphaGroupOf(const qixString& key);

// The index of the last range whose lower bound the value exceeds (variant
// ordering), or -1 when it exceeds none.
std::int32_t RangeIndexOf(const std::vector<qixvFilterValue>& ranges, const qixVariant& value);

// Three ranges "small", "medium" and "large" over the entries' values read
// as double, when more than five entries have a value and their spread is
// not 0; else none. Captions are the keys with "%f" arguments.
std::vector<qixvFilterValue> MakeAutoRanges(const std::vector<qixvDataCell>& entries);

// Whether a cell passes one column's filter ids (any id matching passes).
// The entry's text is the cell's text content, its value the key read by
// the column's kind; `now` is the clock of the date groups.
bool CellPassesFilter(const qixvDataCell& entry, const std::vector<qixString>& ids, std::int32_t kind,
                      const std::vector<qixvFilterValue>& ranges, const qixDateTime& now);
