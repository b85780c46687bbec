#pragma once
// Display formats of metadata values: the named formats that describe how a
// value is shown, the lookup from a format name to its number, and the two
// text forms of a described value (for display, and for storing and sorting).
// All functions are thread-safe; the name table is a constant.
#include "foundation/qixMetadataKey.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

#include <cstdint>

enum qixMetadataFormat : std::int32_t {
  qixMetadataFormatString = 0,
  qixMetadataFormatInt = 1,
  qixMetadataFormatReal = 2,
  qixMetadataFormatDate = 3,
  qixMetadataFormatTime = 4,
  qixMetadataFormatDateTime = 5,
  qixMetadataFormatTimeSpan = 6,
  qixMetadataFormatNanoTimeSpan = 7,
  qixMetadataFormatHourTimeSpan = 8,
  qixMetadataFormatLens = 9,
  qixMetadataFormatDataSize = 10,
  qixMetadataFormatPhysSize = 11,
  qixMetadataFormatIllum = 12,
  qixMetadataFormatBool = 13,
  qixMetadataFormatList = 14,
  qixMetadataFormatMultiList = 15,
  qixMetadataFormatTextArea = 16,
};

// The format of a name ("int", "real", "date", ..., compared without case);
// a name that is not in the table gives qixMetadataFormatString.
qixMetadataFormat GetMetadataFormat(const qixString& name);

// The translation key of an illumination mode: 0 "[IlluminationBrightfield]",
// 1 "[IlluminationFluo]", ... 18 "[IlluminationFluoBright16]"; any other
// number gives its decimal text.
qixString IlluminationModeText(int mode);

// One described metadata field as the viewer's metadata lists hold it.
struct qixMetadataDisplayItem {
  qixMetadataDisplayItem() = default;
  // ColumnKey is derived from the label key and the identifier: the label
  // key without "[" and "]", blanks replaced by "_", then the identifier in
  // decimal ("[MetadataLens]" with -2 gives "MetadataLens-2").
  qixMetadataDisplayItem(const qixVariant& value, const qixMetadataKey& key, int id,
                         qixMetadataFormat format, const qixString& labelKey, int extra);

  // The value as the user sees it, by Format. Conversion failures of the
  // variant (a binary value shown as a number: code 10) pass on.
  qixString FormatValue() const;

  // The value as stored and compared: integer formats (int, datasize,
  // physsize) as 16 characters with leading zeros ("%016" PRId64, a minus
  // sign first); real and lens values normalised to the user's decimal
  // point with the integer part padded to 16 characters the same way, so
  // that the texts sort like the numbers (texts that are no plain number,
  // and NaN, stay as they are); illum as FormatValue; bool "1" or "0";
  // every other format the value's text. Conversion failures pass on.
  qixString FormatRaw() const;

  int Id = 0;
  qixMetadataKey Key;
  qixMetadataFormat Format = qixMetadataFormatString;
  int Extra = 0;
  qixString LabelKey;
  qixString ColumnKey;
  qixVariant Value;
};
