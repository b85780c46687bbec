// Coding tables copied between JPEG library records and JpegTableSet.
#include "codecs/qixJpegTables.h"

#include <cstring>
#include <new>

#include "foundation/qixException.h"

namespace {

// An undefined slot still passes on its class and id, but coding stays null, which makes
// CopySlotIn skip it later.
void CopySlotOut(const vjl::HuffmanSlot& slot, JpegTableSet::Huffman& out)
{
  out.tableClass = slot.tableClass;
  out.id = slot.id;
  out.defined = slot.defined;
  if (!slot.defined || !slot.coding)
    return;
  // The nothrow form lets a failed allocation surface as qixException 2 instead of std::bad_alloc.
  out.coding.reset(new (std::nothrow) vjl::HuffmanCoding);
  if (!out.coding)
    throw qixException(2, "JPEG table set");
  std::memcpy(static_cast<void*>(out.coding.get()), slot.coding, sizeof(vjl::HuffmanCoding));
}

// The contents go into storage the record already has and the pointers are left alone, so record
// and set never share a coding. A skipped slot keeps whatever the record held.
void CopySlotIn(const JpegTableSet::Huffman& in, vjl::HuffmanSlot& slot)
{
  if (!in.coding || !slot.coding)
    return;
  slot.tableClass = in.tableClass;
  slot.id = in.id;
  slot.defined = in.defined;
  std::memcpy(static_cast<void*>(slot.coding), in.coding.get(), sizeof(vjl::HuffmanCoding));
}

}  // namespace

std::unique_ptr<JpegTableSet> CloneJpegTables(const JPEG_PROPERTIES& rec)
{
  auto set = std::make_unique<JpegTableSet>();
  set->quantTableCount = rec.quantTableCount;
  set->quantSlotCount = rec.quantSlotCount;
  set->acTableCount = rec.acTableCount;
  set->dcTableCount = rec.dcTableCount;
  set->huffmanSlotCount = rec.huffmanSlotCount;
  // Slot positions are kept: slot i here returns to slot i in CopyJpegTables, whatever its id.
  for (int i = 0; i < 4; ++i) {
    const vjl::QuantTable& q = rec.quantTables[i];
    if (q.defined) {
      set->quant[i].precision16 = q.precision16;
      set->quant[i].id = q.id;
      set->quant[i].defined = 1;
      std::memcpy(set->quant[i].values, q.values, sizeof q.values);
    }
    CopySlotOut(rec.acTables[i], set->ac[i]);
    CopySlotOut(rec.dcTables[i], set->dc[i]);
  }
  return set;
}

void CopyJpegTables(const JpegTableSet& set, JPEG_PROPERTIES& rec)
{
  // Without this return, the slot counts of -1 would overwrite those of the record. A set with
  // only one kind of table is not empty and is copied.
  if (set.IsEmpty())
    return;
  rec.quantTableCount = set.quantTableCount;
  rec.quantSlotCount = set.quantSlotCount;
  rec.acTableCount = set.acTableCount;
  rec.dcTableCount = set.dcTableCount;
  rec.huffmanSlotCount = set.huffmanSlotCount;
  for (int i = 0; i < 4; ++i) {
    const JpegTableSet::Quant& q = set.quant[i];
    if (q.defined) {
      rec.quantTables[i].precision16 = q.precision16;
      rec.quantTables[i].id = q.id;
      rec.quantTables[i].defined = 1;
      std::memcpy(rec.quantTables[i].values, q.values, sizeof q.values);
    }
    CopySlotIn(set.ac[i], rec.acTables[i]);
    CopySlotIn(set.dc[i], rec.dcTables[i]);
  }
}

void ClearJpegTables(JpegTableSet& set)
{
  // Assigning a fresh set destroys the old codings through their unique_ptrs and puts both slot
  // counts back to -1, which IsEmpty tests.
  set = JpegTableSet{};
}
