// VSI property volumes, field readers, dimension and value volumes, read
// from volumes written by the test writer into an in-memory file.
#include "formats/vsi/qixVsiDocument.h"
#include "formats/vsi/qixVsiValues.h"
#include "formats/vsi/qixVsiVolume.h"
#include "tests/formats/vsi/VsiTestSupport.h"

#include <gtest/gtest.h>

using namespace vsitest;
using tifftest::MemoryFile;
using tifftest::Thrown;

namespace {

// A file of the volume written at offset 8; the volume is read from there.
struct Written {
  // Eight zero bytes come before the volume, so a reader that took positions from the start of the
  // volume instead of the start of the file would give a wrong dataPosition. The padding adds zero
  // bytes behind the volume.
  explicit Written(const Volume& v, std::size_t padding = 0)
  {
    Bytes bytes(8, 0);
    Emit(bytes, v);
    bytes.resize(bytes.size() + padding, 0);
    file = std::make_unique<MemoryFile>(bytes);
    accessor = file->OpenRead(0, 0);
  }
  qixVsiVolume Read() { return qixVsiVolume(accessor, 8); }

  // The accessor is declared after the file it was opened on, so it is destroyed first. Keep this
  // order.
  std::unique_ptr<MemoryFile> file;
  qixFileAccessor accessor;
};

// Field i gets the tag 100 + i and the inline value i: Chain(3) holds the tags 100, 101 and 102.
Volume Chain(int fields)
{
  Volume v;
  for (int i = 0; i < fields; ++i)
    v.Inline(100 + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
  return v;
}

}  // namespace

TEST(VsiVolume, ChainLengthFollowsCountWordAndNextOffsets)
{
  struct Case {
    const char* name;
    Volume volume;
    std::size_t fields;
  };
  // Each variant changes one thing in a well-formed chain. Whichever limit comes first ends the
  // walk: a count of 5 over three fields stops at the zero next offset and gives 3, a count of 2
  // stops after the second field although a third one follows.
  Volume noFirst = Chain(3);
  noFirst.firstField = 0;
  Volume countZero = Chain(3);
  countZero.countWord = 0;
  Volume endsEarly = Chain(3);
  endsEarly.countWord = 5;
  Volume countTwo = Chain(3);
  countTwo.countWord = 2;
  Volume named = Chain(4);
  named.name = "Frame";
  const Case cases[] = {{"first offset 0", noFirst, 0},     {"count word 0", countZero, 0},
                        {"next 0 ends before count", endsEarly, 3}, {"count word 2", countTwo, 2},
                        {"named volume, chain ends at 0", named, 4}};
  for (const Case& c : cases) {
    Written w(c.volume);
    const qixVsiVolume v = w.Read();
    // A volume without fields still counts as read; an empty chain is no error.
    EXPECT_TRUE(v.IsRead()) << c.name;
    EXPECT_EQ(v.GetFields().size(), c.fields) << c.name;
  }
  Written w(named);
  EXPECT_EQ(w.Read().GetName(), "Frame");
  Written none(noFirst);
  EXPECT_EQ(none.Read().Find(100), nullptr);
}

// Two fields share the tag 2001: Find returns the first in the chain, FindAll both in the order
// written. The position checked at the end is a file offset, 8 + 24 + 20 = 52, where the 20 bytes
// of the field header include the additional word.
TEST(VsiVolume, FindKeepsChainOrderAndAdditionalWordMovesData)
{
  Volume v;
  v.Sub(2001, Volume().Inline(1, 1), 7u).Sub(2001, Volume().Inline(1, 2), 9u);
  Written w(v);
  const qixVsiVolume volume = w.Read();
  ASSERT_EQ(volume.FindAll(2001).size(), 2u);
  EXPECT_EQ(volume.Find(2001)->additional, 7u);
  EXPECT_EQ(volume.FindAll(2001)[1]->additional, 9u);
  // The first field header sits right behind the 24-byte volume header.
  EXPECT_EQ(volume.Find(2001)->dataPosition, 8u + 24u + 20u);
}

TEST(VsiVolume, TypedReaders)
{
  // The readers go by the size of the stored data, so the fields differ mainly in length: what
  // matters below is which sizes a reader accepts and what it does with the others.
  Volume v;
  v.Inline(1, 65)
      .Data(2, U32Bytes({7}))
      .Real(3, 2.5)
      .Data(4, Bytes(24, 0))
      .Data(5, Bytes{10, 20, 30})
      .Data(6, Bytes(36, 0))
      .Data(7, Bytes(30, 0))
      .Text(8, "Scan")
      .Pair(9, 1.5, -2.0);
  Written w(v);
  const qixVsiVolume volume = w.Read();
  qixFileAccessor& a = w.accessor;
  // Returns a copy of the field and dereferences Find without a check, so the tag must be one of
  // those written above.
  auto field = [&](std::uint32_t tag) { return *volume.Find(tag); };

  qixBuffer buffer;
  // An inline value reads as four little-endian bytes, 65 as 0x41 0 0 0. As text it keeps its
  // three NULs, hence the explicit length 4 in the expected string.
  field(1).GetDataAsBuffer(a, buffer);
  ASSERT_EQ(buffer.GetSize(), 4u);
  EXPECT_EQ(Bytes(buffer.GetData(), buffer.GetEnd()), (Bytes{0x41, 0, 0, 0}));
  EXPECT_EQ(field(1).GetText(a), qixString("A\0\0\0", 4));
  // GetData wants a real of 8 bytes and GetInteger an integer of 4. On the other size they return
  // the caller's fallback, which is why the fallbacks differ from the stored values.
  EXPECT_EQ(field(1).GetData(a, -1.0), -1.0);
  EXPECT_EQ(field(1).GetInteger(a, 0), 65u);
  EXPECT_EQ(field(2).GetData(a, -1.0), -1.0);
  EXPECT_EQ(field(2).GetInteger(a, 0), 7u);
  EXPECT_EQ(field(3).GetData(a, -1.0), 2.5);
  EXPECT_EQ(field(3).GetInteger(a, 99), 99u);
  EXPECT_EQ(field(4).GetRealPair(a, {3.0, 4.0}), std::make_pair(3.0, 4.0));
  EXPECT_EQ(field(9).GetRealPair(a, {3.0, 4.0}), std::make_pair(1.5, -2.0));
  // GetBytes3 has no fallback to return, so four bytes where three are expected throw.
  EXPECT_EQ(Thrown([&] {
              std::uint8_t b[3];
              field(2).GetBytes3(a, b);
            }),
            std::make_pair(1037, std::string("Unexpected data length")));
  EXPECT_EQ(field(2).GetColor(a, qixColor(1.0f, 0.0f, 0.0f)), qixColor(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(field(5).GetColor(a, qixColor()), qixColor(10, 20, 30, 8));
  std::vector<qixColor> colours(1);
  // 36 bytes make three colours of 12 bytes and replace the one element passed in. 30 is not a
  // multiple of 12, so the next call leaves the count at 3; it relies on this call having run
  // first.
  field(6).GetColorArray(a, colours);
  EXPECT_EQ(colours.size(), 3u);
  field(7).GetColorArray(a, colours);
  EXPECT_EQ(colours.size(), 3u);
  EXPECT_EQ(field(8).GetText(a), "Scan");
  EXPECT_EQ(field(2).GetTime(a).GetTime(), 0);
}

TEST(VsiVolume, HostileChainsAndSizesFailWithAClearError)
{
  // A chain whose second field points back to the first.
  Volume loop = Chain(2);
  // Next offsets count from the start of the volume, so 24, the size of the volume header, leads
  // back to the first field. The large count word keeps the walk going; a count of 2 would end it
  // before the loop is met.
  loop.fields[1].next = 24;
  loop.countWord = 0x07FFFFFFu;
  Written looped(loop);
  const auto cycle = Thrown([&] { looped.Read(); });
  EXPECT_EQ(cycle.first, 1037);
  EXPECT_NE(cycle.second.find("loops back"), std::string::npos) << cycle.second;

  // A named volume's count word of 2^27 or more is bounded by the file: a
  // chain running off the end fails in the accessor, not in an allocation.
  Volume runaway = Chain(2);
  runaway.name = "x";
  runaway.fields[1].next = 1000000;
  Written w(runaway);
  EXPECT_NE(Thrown([&] { w.Read(); }).first, -1);

  // Data sizes beyond the file are refused before anything is allocated.
  Volume huge;
  // The size is changed after the field is built, so the file holds four bytes under a header that
  // claims almost 4 GiB. Reading the volume must still succeed, because the size is checked when a
  // reader asks for the data.
  huge.Data(1, Bytes(4, 0));
  huge.fields[0].size = 0xFFFFFFF0u;
  Written big(huge);
  const qixVsiVolume volume = big.Read();
  qixBuffer buffer;
  const auto refused = Thrown([&] { volume.Find(1)->GetDataAsBuffer(big.accessor, buffer); });
  EXPECT_EQ(refused.first, 1037);
  EXPECT_NE(refused.second.find("beyond the end"), std::string::npos) << refused.second;
  EXPECT_EQ(Thrown([&] { volume.Find(1)->GetText(big.accessor); }).first, 1037);
}

TEST(VsiValues, DimensionProperties)
{
  {
    // An empty volume leaves the defaults in place: kind 5, step 1.0 and a factor of 1000.
    Written w(Volume{});
    qixVsiDimensionProperties p;
    ReadVsiDimensionProperties(p, w.accessor, 8);
    EXPECT_EQ(p.kind, 5);
    EXPECT_EQ(p.step.value, 1.0);
    EXPECT_EQ(p.origin.factor, 1000);
  }
  struct UnitCase {
    std::optional<std::string> unit;
    std::int32_t factor;
  };
  // The factor is the number of nanometres in the unit: 10^-6 m gives 1000, 10^-3 m gives 1000000.
  // Text in another form, such as "mm", is not interpreted and keeps the default 1000, as an empty
  // or absent unit does.
  for (const UnitCase& c : {UnitCase{"10^-6m^1", 1000}, UnitCase{"", 1000}, UnitCase{"mm", 1000},
                            UnitCase{"10^-3m^1", 1000000}, UnitCase{"10^-9m^1", 1}, UnitCase{{}, 1000}}) {
    Written w(DimensionProperties(1, 0.25, c.unit));
    qixVsiDimensionProperties p;
    ReadVsiDimensionProperties(p, w.accessor, 8);
    EXPECT_EQ(p.step.factor, c.factor) << c.unit.value_or("(none)");
    EXPECT_EQ(p.step.value, 0.25);
    EXPECT_EQ(p.kind, 1);
  }
  {
    // Two value fields of 8 bytes: the later wins; one of 4 bytes is ignored.
    Volume value;
    value.Real(268435458u, 1.0).Real(268435458u, 3.0).Data(268435458u, U32Bytes({5}));
    Volume v;
    v.Sub(2013, value).Data(2418, Bytes{1, 2}).Inline(2023, 4);
    Written w(v);
    qixVsiDimensionProperties p;
    // Set beforehand to a value that is not in the file, to show that the two-byte field 2418
    // leaves entryCode as it was.
    p.entryCode = 9;
    ReadVsiDimensionProperties(p, w.accessor, 8);
    EXPECT_EQ(p.step.value, 3.0);
    EXPECT_EQ(p.entryCode, 9);
    EXPECT_EQ(p.kind, 4);
  }
  {
    Volume v;
    // Unlike 2418 above, field 2023 is strict: eight bytes instead of four throw.
    v.Data(2023, Bytes(8, 0));
    Written w(v);
    qixVsiDimensionProperties p;
    EXPECT_EQ(Thrown([&] { ReadVsiDimensionProperties(p, w.accessor, 8); }),
              std::make_pair(1037, std::string("Data size mismatch")));
  }
}

TEST(VsiValues, ValueVolumes)
{
  {
    Volume v;
    // With two bytes in field 120130 the kind stays -1 and the nested integer 12 is not taken. The
    // third block stores the same field as an inline 0, and there the integer is read.
    v.Data(120130, Bytes{0, 0}).Sub(120114, Volume().Inline(100049, 12));
    Written w(v);
    qixVsiValueVolume record;
    ReadVsiValueVolume(record, w.accessor, 8);
    EXPECT_EQ(record.kind, -1);
    EXPECT_FALSE(record.integer);
    EXPECT_FALSE(record.real);
  }
  {
    Volume v;
    // No field 120130 here, yet the real is read and the kind becomes 20000. Of two reals the
    // later one wins.
    v.Sub(120114, Volume().Real(120060, 20.0).Real(120060, 40.0));
    Written w(v);
    qixVsiValueVolume record;
    ReadVsiValueVolume(record, w.accessor, 8);
    EXPECT_EQ(record.kind, 20000);
    ASSERT_TRUE(record.real);
    EXPECT_EQ(record.real->value, 40.0);
  }
  {
    Volume v;
    v.Inline(120130, 0).Sub(120114, Volume().Inline(100049, 16));
    Written w(v);
    qixVsiValueVolume record;
    ReadVsiValueVolume(record, w.accessor, 8);
    ASSERT_TRUE(record.integer);
    EXPECT_EQ(record.integer->value, 16);
  }
  {
    Written w(Volume{});
    qixVsiValueVolume record;
    ReadVsiValueVolume(record, w.accessor, 8);
    EXPECT_EQ(record.kind, -1);
  }
}

TEST(VsiValues, StackPropertiesAndValueGroups)
{
  {
    // Members of the first group count only with the type word 0x90000001;
    // a read first group wins over the second even without an integer.
    Volume first;
    // The integer 12 lies under a type word that is not accepted, so the first group is read but
    // has no integer. GetBitsPerChannel then returns 8, not the 16 of the second group.
    first.Sub(1, Volume().Inline(120130, 0).Sub(120114, Volume().Inline(100049, 12)), {}, 0x10000000u);
    Volume second;
    second.Sub(1, Volume().Inline(120130, 0).Sub(120114, Volume().Inline(100049, 16)), {}, 0x10000000u);
    Volume v;
    v.Sub(2043, first).Sub(10048, second).Inline(2031, 7).Text(2020, "10^-3m^1").Real(2005, 2.2);
    Written w(v);
    qixVsiStackProperties p;
    ReadVsiStackProperties(p, w.accessor, 8);
    EXPECT_TRUE(p.first.volume.IsRead());
    EXPECT_FALSE(p.first.hasInteger);
    EXPECT_TRUE(p.second.hasInteger);
    EXPECT_EQ(p.GetBitsPerChannel(), 8);
    EXPECT_EQ(p.value2031, 7u);
    EXPECT_EQ(p.GetUnitFactor(), 1000000);
    EXPECT_EQ(p.gamma, 2.2);
    EXPECT_EQ(p.kind, 1024u);
  }
  {
    Volume v;
    // Without a first group the second one supplies the 16 bits. The two-byte field 2031 leaves
    // value2031 at 0xFFFFFFFF.
    v.Sub(10048, ValueGroup(16, 40.0)).Data(2031, Bytes{1, 2}).Text(2020, "10^-6m");
    Written w(v);
    qixVsiStackProperties p;
    ReadVsiStackProperties(p, w.accessor, 8);
    EXPECT_EQ(p.GetBitsPerChannel(), 16);
    EXPECT_EQ(p.second.real, 40.0);
    EXPECT_EQ(p.value2031, 0xFFFFFFFFu);
    // The unit lacks the closing "^1". Reading the properties accepts it; the error comes when the
    // factor is asked for, where the dimension properties would fall back to 1000.
    EXPECT_EQ(Thrown([&] { p.GetUnitFactor(); }), std::make_pair(1028, std::string("Unsupported unit")));
  }
}
