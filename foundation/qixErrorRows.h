#pragma once
// The rows of the error-text table, in the order they are inserted (the first
// row of a code wins). Defined in qixErrorRows.cpp.
#include <cstddef>

struct qixErrorRow {
  int code;
  const char* text;  // UTF-8
};

extern const qixErrorRow kEnglishErrorRows[];
extern const std::size_t kEnglishErrorRowCount;
extern const qixErrorRow kJapaneseErrorRows[];
extern const std::size_t kJapaneseErrorRowCount;
