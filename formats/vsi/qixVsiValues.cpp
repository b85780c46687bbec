/*
 * Reads property volumes into plain records. Each reader loads a volume's whole field chain with
 * qixVsiVolume::Read and then picks fields by tag; where a field holds a nested volume, its
 * dataPosition is the offset for the next read. Numbers that are missing or of an unexpected size
 * mostly leave what the record already holds, so the defaults in the structs are part of the
 * result.
 */
#include "formats/vsi/qixVsiValues.h"

#include "foundation/qixException.h"

namespace {

// The fallback passes through unsigned and back, so a negative one survives: -1 goes in as
// 0xFFFFFFFF and comes out as -1.
std::int32_t IntegerOr(const qixVsiDataField& field, qixFileAccessor& accessor, std::int32_t fallback)
{
  return static_cast<std::int32_t>(field.GetInteger(accessor, static_cast<std::uint32_t>(fallback)));
}

}  // namespace

void ReadVsiDimensionValue(qixVsiDimensionValue& value, qixFileAccessor& accessor, std::uint64_t offset)
{
  value.volume.Read(accessor, offset);
  for (const qixVsiDataField& field : value.volume.GetFields()) {
    if (field.tag == 268435456u) {
      const qixString unit = field.GetText(accessor);
      // A value of 2 with factor 1000000 is 2 mm, with factor 1 it is 2 nm. Text that matches
      // neither unit counts as micrometres.
      value.factor = unit == "10^-3m^1" ? 1000000 : unit == "10^-9m^1" ? 1 : 1000;
    } else if (field.tag == 268435458u) {
      value.value = field.GetData(accessor, value.value);
    }
  }
}

void ReadVsiDimensionProperties(qixVsiDimensionProperties& record, qixFileAccessor& accessor, std::uint64_t offset)
{
  record.volume.Read(accessor, offset);
  for (const qixVsiDataField& field : record.volume.GetFields()) {
    switch (field.tag) {
      case 2012:
      case 2039:
      case 2100:
      case 2453:
      case 2455:
        ReadVsiDimensionValue(record.origin, accessor, field.dataPosition);
        break;
      case 2013:
      case 2016:
      case 2040:
      case 2454:
      case 2456:
        ReadVsiDimensionValue(record.step, accessor, field.dataPosition);
        break;
      case 2417:
        ReadVsiDimensionValue(record.entryValue, accessor, field.dataPosition);
        break;
      case 2021:
        record.name = field.GetText(accessor);
        break;
      case 2419:
        record.entryName = field.GetText(accessor);
        break;
      case 2023:
        // Only the kind is strict; the other integers silently keep their value when the field has
        // another size.
        if (!field.HasInteger())
          ThrowVsiError("Data size mismatch");
        record.kind = IntegerOr(field, accessor, record.kind);
        break;
      case 2025:
      case 2026:
      case 2027:
        // The tag gives the index, so 2026 fills integers[1]. A case label added here must stay
        // within 2025 to 2027, the bounds of the array.
        record.integers[field.tag - 2025] = IntegerOr(field, accessor, record.integers[field.tag - 2025]);
        break;
      case 2418:
        record.entryCode = IntegerOr(field, accessor, record.entryCode);
        break;
      case 2473:
        record.lastInteger = IntegerOr(field, accessor, record.lastInteger);
        break;
      default:
        break;
    }
  }
}

void ReadVsiValueField(qixVsiValueField& record, qixFileAccessor& accessor, std::uint64_t offset)
{
  record.volume.Read(accessor, offset);
  for (const qixVsiDataField& field : record.volume.GetFields())
    if (field.tag == 100049)
      record.value = IntegerOr(field, accessor, record.value);
}

void ReadVsiValueVolume(qixVsiValueVolume& record, qixFileAccessor& accessor, std::uint64_t offset)
{
  record.integer.reset();
  record.real.reset();
  record.kind = -1;
  record.volume.Read(accessor, offset);
  const qixVsiDataField* kindField = record.volume.Find(120130);
  const qixVsiDataField* valueField = record.volume.Find(120114);
  if (kindField) {
    record.kind = IntegerOr(*kindField, accessor, -1);
  } else if (valueField) {
    // Without a kind field the kind follows from the tags inside the value volume; if several
    // match, the last in chain order wins.
    const qixVsiVolume sub(accessor, valueField->dataPosition);
    for (const qixVsiDataField& field : sub.GetFields()) {
      if (field.tag == 100049)
        record.kind = 0;
      else if (field.tag == 120060)
        record.kind = 20000;
      else if (field.tag == 120635)
        record.kind = 30000;
    }
  }
  // The kind may be known although there is no value to read; both pointers then stay null.
  if (!valueField)
    return;
  if (record.kind == 0) {
    // Filled locally and moved in last, so a read error leaves record.integer null.
    auto integer = std::make_unique<qixVsiValueField>();
    ReadVsiValueField(*integer, accessor, valueField->dataPosition);
    record.integer = std::move(integer);
  } else if (record.kind == 20000) {
    auto real = std::make_unique<qixVsiValueReal>();
    real->volume.Read(accessor, valueField->dataPosition);
    for (const qixVsiDataField& field : real->volume.GetFields())
      if (field.tag == 120060)
        real->value = field.GetData(accessor, real->value);
    record.real = std::move(real);
  }
}
