#pragma once
// VSI dimension and value volumes: the property volumes of one stack
// dimension (fields 2008 inside a dimension volume 2007) and the value
// volumes of a stack's value groups (members of the stack properties 2043 and
// 10048), read into records; and the dimension of a stack as the stack
// reader keeps it. Tags are decimal numbers.
//
// Failures: qixImageException 1037 "Data size mismatch" for a kind field
// 2023 that is neither inline nor 4 bytes long; the read errors of
// formats/vsi/qixVsiVolume.h.
#include "formats/vsi/qixVsiVolume.h"

#include <cstdint>
#include <memory>
#include <vector>

// One measured value and its unit (nanometres per unit).
struct qixVsiDimensionValue {
  qixVsiVolume volume;
  double value = 0.0;
  std::int32_t factor = 1000;
};

// One property volume of a dimension.
struct qixVsiDimensionProperties {
  qixVsiVolume volume;
  qixVsiDimensionValue origin;
  qixVsiDimensionValue step{qixVsiVolume(), 1.0, 1000};
  qixString name;
  std::int32_t kind = 5;
  std::int32_t integers[3] = {0, 0, 0};
  qixVsiDimensionValue entryValue;
  std::int32_t entryCode = 0;
  qixString entryName;
  std::int32_t lastInteger = 0;
};

// The integer sub-record of a value volume of kind 0.
struct qixVsiValueField {
  qixVsiVolume volume;
  std::int32_t value = 0;
};

// The real sub-record of a value volume of kind 20000.
struct qixVsiValueReal {
  qixVsiVolume volume;
  double value = 0.0;
};

// One value volume of a stack's value group.
struct qixVsiValueVolume {
  qixVsiVolume volume;
  std::int32_t kind = -1;  // -1 none, 0 integer, 20000 real, 30000 text
  std::unique_ptr<qixVsiValueField> integer;  // kind 0
  std::unique_ptr<qixVsiValueReal> real;      // kind 20000
};

// One entry of a dimension: a property volume's entry value, name and code.
struct qixVsiDimensionEntry {
  double value = 0.0;
  qixString name;
  std::int32_t code = 0;
};

// A dimension of a stack (one entry of its field 2003).
struct qixVsiDimension {
  std::int32_t kind = 0;  // 1 focal planes, 4 channels, ...
  std::int32_t size = 0;
  std::vector<qixVsiDimensionEntry> values;
};
using qixVsiDimensions = std::vector<qixVsiDimension>;

// Fills the record, which starts at its defaults, from the volume at the
// offset; a tag that repeats leaves the later field's value.
void ReadVsiDimensionProperties(qixVsiDimensionProperties& record, qixFileAccessor& accessor, std::uint64_t offset);
// Unit field 268435456 ("10^-3m^1" 1000000, "10^-9m^1" 1, else 1000) and
// value field 268435458; missing fields keep what the record holds.
void ReadVsiDimensionValue(qixVsiDimensionValue& value, qixFileAccessor& accessor, std::uint64_t offset);
// Kind from field 120130, else derived from the tags of sub-volume 120114;
// then the sub-record of kind 0 or 20000.
void ReadVsiValueVolume(qixVsiValueVolume& record, qixFileAccessor& accessor, std::uint64_t offset);
void ReadVsiValueField(qixVsiValueField& record, qixFileAccessor& accessor, std::uint64_t offset);
