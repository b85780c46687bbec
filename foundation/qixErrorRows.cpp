/*
 * Supplies the English and Japanese error texts as constant arrays; sizeof derives each count, so
 * adding a row updates it.
 */
#include "foundation/qixErrorRows.h"

const qixErrorRow kEnglishErrorRows[] = {
    {0, "Success"},
    {-1, "Exception detected"},
    {3, "Failed to open a file"},
};
const std::size_t kEnglishErrorRowCount = sizeof(kEnglishErrorRows) / sizeof(kEnglishErrorRows[0]);

const qixErrorRow kJapaneseErrorRows[] = {
    {0, "成功"},
};
const std::size_t kJapaneseErrorRowCount = sizeof(kJapaneseErrorRows) / sizeof(kJapaneseErrorRows[0]);
