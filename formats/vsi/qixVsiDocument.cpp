/*
 * Turns the image collection volume of a .vsi file into the records of a qixVsiDocument.
 * ReadVsiImageCollection drives the whole read: display flow, stacks, property set, version. Each
 * reader finds numbered fields in a volume and follows a field's data position to the nested
 * volume or value. Within a stack the order is fixed, because the dimension sizes create the
 * entries that the dimension volumes describe, and the frame file needs those kinds to interpret
 * its tile table. A missing mandatory part throws, while an absent optional part leaves the
 * record's default values.
 */
#include "formats/vsi/qixVsiDocument.h"

#include "foundation/qixException.h"

namespace {

// Kept apart from ThrowVsiError so that content which is well formed but cannot be shown reports
// 1028, not the code for malformed files. Being noreturn, it can also end a function that has to
// return a value, as in GetUnitFactor.
[[noreturn]] void ThrowUnsupported(const qixString& message)
{
  throw qixImageException(1028, message);
}

// Each member is itself a value volume, whose kind decides the slot it fills: kind 0 the integer,
// kind 20000 the real. Other kinds are passed over, and a later member of the same kind replaces
// an earlier one. With typedOnly set, only members of the one field type tested below are read at
// all. A group without a matching member keeps integer 8 and real 0, with both flags false.
void ReadValueGroup(qixVsiValueGroup& group, qixFileAccessor& accessor, std::uint64_t offset, bool typedOnly)
{
  group.volume.Read(accessor, offset);
  for (const qixVsiDataField& member : group.volume.GetFields()) {
    if (typedOnly && member.type != 0x90000001u)
      continue;
    qixVsiValueVolume value;
    ReadVsiValueVolume(value, accessor, member.dataPosition);
    if (value.kind == 0 && value.integer) {
      group.integer = value.integer->value;
      group.hasInteger = true;
    } else if (value.kind == 20000 && value.real) {
      group.real = value.real->value;
      group.hasReal = true;
    }
  }
}

// The field is an array of 32-bit sizes, one per dimension, and its length alone sets the number
// of dimensions: 12 bytes give three. A length that is not a multiple of 4 gives none, and
// ReadStackDimensions then finds no entry to describe.
void ReadStackSizes(qixVsiStack& stack, qixFileAccessor& accessor)
{
  const qixVsiDataField* field = stack.volume.Find(2003);
  if (!field)
    ThrowVsiError("Stack size not present");
  qixBuffer buffer;
  field->GetDataAsBuffer(accessor, buffer);
  const std::size_t n = buffer.GetSize() % 4 == 0 ? buffer.GetSize() / 4 : 0;
  stack.dimensions.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    stack.dimensions[i].size = static_cast<std::int32_t>(LoadVsiU32(buffer.GetData() + i * 4));
}

// Runs only for dimensions with more than one element, so a slide holding a single time point or
// wavelength still opens. Kinds 1 and 4, which the chunk table maps to plane and channel, pass
// through the default case, as does any kind not listed.
void CheckDimensionKind(std::int32_t kind)
{
  switch (kind) {
    case 2:
      ThrowUnsupported("Time-stack images are not supported");
    case 3:
      ThrowUnsupported("Wavelength images are not supported");
    case 9:
      ThrowUnsupported("Phase images are not supported");
    case 5:
    case -1:
      ThrowVsiError(FormatString("Unexpected dimension (%d)", kind));
    default:
      break;
  }
}

void ReadStackDimensions(qixVsiStack& stack, qixFileAccessor& accessor)
{
  const std::vector<const qixVsiDataField*> fields = stack.volume.FindAll(2007);
  if (fields.empty())
    ThrowVsiError("Dimension properties not present");
  for (const qixVsiDataField* field : fields) {
    const qixVsiVolume volume(accessor, field->dataPosition);
    std::vector<qixVsiDimensionProperties> properties;
    for (const qixVsiDataField* member : volume.FindAll(2008)) {
      properties.emplace_back();
      ReadVsiDimensionProperties(properties.back(), accessor, member->dataPosition);
    }
    // The field's additional word is the index of the dimension it describes. A volume for an
    // index that has no size entry is ignored, not treated as an error.
    if (field->additional >= stack.dimensions.size())
      continue;
    qixVsiDimension& dimension = stack.dimensions[field->additional];
    // A dimension volume without property volumes leaves the dimension
    // undescribed (kind 0, no values).
    if (properties.empty())
      continue;
    // The first property volume speaks for the whole dimension in kind and step; the others
    // contribute only their entry value, name and code.
    const qixVsiDimensionProperties& first = properties.front();
    if (dimension.size > 1) {
      CheckDimensionKind(first.kind);
      if (first.kind == 1) {
        const double step = first.step.value * first.step.factor;
        // The range test comes before the cast because converting a double outside the int32 range
        // is undefined. A NaN fails both comparisons and so also gives 0. The fraction is cut off:
        // 1.5 times a factor of 1000 gives 1500, and 1500.7 would give 1500 too. Without a kind-1
        // dimension of several elements zStep keeps its initial 1.
        stack.zStep = step >= -2147483648.0 && step < 2147483648.0 ? static_cast<std::int32_t>(step) : 0;
      }
    }
    // Cleared so that a second volume for the same dimension replaces the values of the first
    // instead of adding to them.
    dimension.values.clear();
    for (const qixVsiDimensionProperties& p : properties)
      dimension.values.push_back({p.entryValue.value, p.entryName, p.entryCode});
    dimension.kind = first.kind;
  }
}

void ReadFrameVolume(qixVsiFrameVolume& frames, qixFileAccessor& accessor, std::uint64_t offset,
                     std::uint32_t stackIndex, const qixVsiDimensions& dimensions)
{
  frames.volume.Read(accessor, offset);
  const qixVsiDataField* properties = frames.volume.Find(2018);
  const qixVsiDataField* positions = frames.volume.Find(2016);
  // The two fields exclude each other: a frame volume is described either by frame properties or
  // by the 2016 field, and one that carries both is rejected.
  if (properties && positions)
    ThrowVsiError("Invalid data organisation");
  if (const qixVsiDataField* attributes = frames.volume.Find(2006)) {
    frames.attributes.Read(accessor, attributes->dataPosition);
    // The order must match the slots of attributeValues, since the index of the matching tag is
    // the index of the value.
    static constexpr std::uint32_t kTags[5] = {2014, 2017, 2041, 20069, 20070};
    for (const qixVsiDataField& field : frames.attributes.GetFields()) {
      for (int i = 0; i < 5; ++i)
        if (field.tag == kTags[i])
          frames.attributeValues[i] = field.GetData(accessor, 0.0);
      if (field.tag == 21000)
        frames.attributes21000.Read(accessor, field.dataPosition);
    }
  }
  if (properties)
    ReadVsiFrameProperties(frames.properties, accessor, properties->dataPosition);
  if (positions)
    frames.position2016 = static_cast<std::int64_t>(positions->dataPosition);
  if (const qixVsiDataField* field = frames.volume.Find(2019))
    frames.position2019 = static_cast<std::int64_t>(field->dataPosition);
  // The tile file is opened only when frame properties were read, as their rectangle limits the
  // tile columns and rows. The dimensions must already have their kinds at this point.
  if (frames.properties.volume.IsRead())
    frames.frameFile.Open(accessor.GetFile()->GetFilename(), stackIndex, dimensions, frames.properties.frame);
}

}  // namespace

// ---- stacks ----

std::int32_t qixVsiStackProperties::GetUnitFactor() const
{
  // Multiplying a stored length by this factor gives nanometres: a pixel size of 0.25 with an
  // empty unit becomes 250.
  if (unit.empty() || unit == "10^-6m^1")
    return 1000;
  if (unit == "10^-3m^1")
    return 1000000;
  if (unit == "10^-9m^1")
    return 1;
  ThrowUnsupported("Unsupported unit");
}

std::int32_t qixVsiStackProperties::GetBitsPerChannel() const
{
  // The first group decides as soon as its volume was read, even if no integer member turned up;
  // its integer is then the initial 8 and the second group is not consulted.
  if (first.volume.IsRead())
    return first.integer;
  if (second.volume.IsRead() && second.hasInteger)
    return second.integer;
  return 8;
}

qixVsiStack::qixVsiStack()
    : mask(std::make_shared<qixVsiTransparencyMask>()), frames(std::make_unique<qixVsiFrameVolume>(mask))
{
}

// Tags have meaning only within their own volume: 2005 is the gamma here, but in the stack volume
// it leads to these properties. Unknown tags are skipped, and fields that do not occur keep the
// defaults set in the record.
void ReadVsiStackProperties(qixVsiStackProperties& p, qixFileAccessor& accessor, std::uint64_t offset)
{
  p.volume.Read(accessor, offset);
  for (const qixVsiDataField& field : p.volume.GetFields()) {
    switch (field.tag) {
      case 2003:
        p.range = field.GetRealPair(accessor, p.range);
        break;
      case 2004:
        field.GetColorArray(accessor, p.colours);
        break;
      case 2005:
        p.gamma = field.GetData(accessor, p.gamma);
        break;
      case 2006:
        p.pair2006 = field.GetRealPair(accessor, p.pair2006);
        break;
      case 2007:
        p.pair2007 = field.GetRealPair(accessor, p.pair2007);
        break;
      case 2008:
        p.colour = field.GetColor(accessor, p.colour);
        break;
      case 2015:
        p.time = field.GetTime(accessor);
        break;
      case 2018:
        p.origin = field.GetRealPair(accessor, p.origin);
        break;
      case 2019:
        p.pixelSize = field.GetRealPair(accessor, p.pixelSize);
        break;
      case 2020:
        p.unit = field.GetText(accessor);
        break;
      case 2030:
        p.text2030 = field.GetText(accessor);
        break;
      case 2031:
        p.value2031 = field.GetInteger(accessor, p.value2031);
        break;
      case 2043:
        // Starting from a fresh group keeps a repeated field from inheriting the values and flags
        // of the one before.
        p.first = qixVsiValueGroup();
        ReadValueGroup(p.first, accessor, field.dataPosition, true);
        break;
      case 2074:
        p.kind = field.GetInteger(accessor, p.kind);
        break;
      case 10047: {
        qixBuffer buffer;
        field.GetDataAsBuffer(accessor, buffer);
        // Only a field of exactly 16 bytes is taken as the pair; with any other length the pair
        // stays at 1.0 and 1.0.
        if (buffer.GetSize() == 16)
          p.pair10047 = field.GetRealPair(accessor, p.pair10047);
        break;
      }
      case 10048:
        p.second = qixVsiValueGroup();
        ReadValueGroup(p.second, accessor, field.dataPosition, false);
        break;
      case 21000:
        p.volume21000.Read(accessor, field.dataPosition);
        break;
      default:
        break;
    }
  }
}

void ReadVsiStack(qixVsiStack& stack, qixFileAccessor& accessor)
{
  const qixVsiDataField* properties = stack.volume.Find(2005);
  if (!properties)
    ThrowVsiError("Stack properties not present");
  ReadVsiStackProperties(stack.properties, accessor, properties->dataPosition);
  // Sizes come first because ReadStackDimensions indexes into the entries made here.
  ReadStackSizes(stack, accessor);
  ReadStackDimensions(stack, accessor);
  // The mask is optional and is filled in place, not replaced, because the frame file has held the
  // same shared object since the stack was constructed.
  if (const qixVsiDataField* mask = stack.volume.Find(2023))
    stack.mask->Read(accessor, mask->dataPosition);
  const qixVsiDataField* frames = stack.volume.Find(2002);
  if (!frames)
    ThrowVsiError("No frames present");
  ReadFrameVolume(*stack.frames, accessor, frames->dataPosition, stack.index, stack.dimensions);
}

void ReadVsiStacks(qixVsiDocument& document, qixFileAccessor& accessor)
{
  const std::vector<const qixVsiDataField*> fields = document.collection.FindAll(2001);
  if (fields.empty())
    ThrowVsiError("No stacks present");
  // The stacks' tiles that cost much to decode share one cache of decoded
  // tiles for the slide.
  if (!document.tileCache)
    document.tileCache = MakeSlideTileCache();
  for (const qixVsiDataField* field : fields) {
    auto stack = std::make_unique<qixVsiStack>();
    stack->volume.Read(accessor, field->dataPosition);
    stack->index = field->additional;
    // The stack is read in full before its kind is looked at, so an error in a stack that would be
    // dropped below still ends the open.
    ReadVsiStack(*stack, accessor);
    stack->frames->frameFile.SetTileCache(document.tileCache);
    // Counts the frame file of every stack read, including those whose kind is then discarded.
    document.frameTotal += stack->frames->frameFile.GetFileSize();
    switch (stack->properties.kind) {
      case 0:
      case 32:
      case 64:
      case 1024:
        // A stack without field 2074 also arrives here, since its kind stays at the default 1024.
        document.stacks.push_back(std::move(stack));
        break;
      case 256:
        // There is one slot only, so a later stack of this kind replaces an earlier one. It does
        // not count as usable: a slide with nothing else is refused below.
        document.slideStack = std::move(stack);
        break;
      default:
        break;
    }
  }
  if (document.stacks.empty())
    ThrowUnsupported("No usable stacks");
}

// ---- document ----

qixVsiDocument::qixVsiDocument() = default;
qixVsiDocument::~qixVsiDocument() = default;

// The build number is the second word read by ReadVersion and stays 0 without that field, which
// drops the suffix. Creator "Abc", version "2.1" and build 57 give "Abc 2.1 (Build 57)".
qixString qixVsiDocument::GetVersionText() const
{
  if (!properties.volume.IsRead())
    return qixString();
  qixString build;
  if (version[1] != 0)
    build = FormatString(" (Build %u)", static_cast<unsigned>(version[1]));
  qixString name;
  const qixVsiDocumentProperties& doc = properties.document;
  if (doc.volume.IsRead() && !doc.creatorName.empty())
    name = doc.creatorName + " " + doc.creatorVersion;
  return name + build;
}

qixString qixVsiDocument::GetReferenceText() const
{
  if (collection.IsRead() && properties.reference.IsRead())
    return properties.referenceText;
  return qixString();
}

namespace {

void ReadDisplayFlow(qixVsiDocument& document, qixFileAccessor& accessor, std::uint64_t offset)
{
  document.displayFlow.Read(accessor, offset);
  for (const qixVsiDataField* layerField : document.displayFlow.FindAll(2012)) {
    qixVsiDisplayLayer layer;
    layer.volume.Read(accessor, layerField->dataPosition);
    for (const qixVsiDataField* entry : layer.volume.FindAll(2013))
      layer.entries.emplace_back(accessor, entry->dataPosition);
    document.displayLayers.push_back(std::move(layer));
  }
}

// Runs of neighbouring tags share an array, indexed by the distance from the first tag of the run:
// tag 12 goes to texts11to13[1] and tag 21 to group18to21[3].
void ReadDocumentProperties(qixVsiDocumentProperties& d, qixFileAccessor& accessor, std::uint64_t offset)
{
  d.volume.Read(accessor, offset);
  for (const qixVsiDataField& field : d.volume.GetFields()) {
    const std::uint32_t tag = field.tag;
    if (tag >= 11 && tag <= 13)
      d.texts11to13[tag - 11] = field.GetText(accessor);
    else if (tag == 14)
      d.creationTime = field.GetTime(accessor);
    else if (tag >= 15 && tag <= 17)
      d.texts15to17[tag - 15] = field.GetText(accessor);
    else if (tag >= 18 && tag <= 21)
      d.group18to21[tag - 18] = field.GetInteger(accessor, 0);
    else if (tag == 22)
      d.value22 = field.GetInteger(accessor, 0);
    else if (tag == 23)
      d.time23 = field.GetTime(accessor);
    else if (tag == 33)
      d.text33 = field.GetText(accessor);
    else if (tag == 34)
      d.creatorName = field.GetText(accessor);
    else if (tag == 35)
      d.creatorVersion = field.GetText(accessor);
    else if (tag == 37)
      d.value37 = field.GetInteger(accessor, d.value37);
    else if (tag == 38) {
      qixBuffer discarded;
      field.GetDataAsBuffer(accessor, discarded);
    }
  }
}

void ReadCollectionProperties(qixVsiCollectionProperties& p, qixFileAccessor& accessor, std::uint64_t offset)
{
  p.volume.Read(accessor, offset);
  const qixVsiDataField* document = p.volume.Find(2109);
  if (!document)
    ThrowVsiError("Document properties not present");
  ReadDocumentProperties(p.document, accessor, document->dataPosition);
  const qixVsiDataField* reference = p.volume.Find(2062);
  // Unlike the document properties, the reference volume may be missing; its text then stays
  // empty.
  if (!reference)
    return;
  p.reference.Read(accessor, reference->dataPosition);
  for (const qixVsiDataField& field : p.reference.GetFields())
    if (field.tag == 120635)
      p.referenceText = field.GetText(accessor);
}

void ReadVersion(qixVsiDocument& document, qixFileAccessor& accessor)
{
  const qixVsiDataField* field = document.collection.Find(2035);
  if (!field)
    return;
  qixBuffer buffer;
  field->GetDataAsBuffer(accessor, buffer);
  // The version is a pair of 32-bit words. A field of another length is ignored and leaves both at
  // 0, since the version is not needed to show the slide.
  if (buffer.GetSize() != 8)
    return;
  document.version[0] = static_cast<std::int32_t>(LoadVsiU32(buffer.GetData()));
  document.version[1] = static_cast<std::int32_t>(LoadVsiU32(buffer.GetData() + 4));
}

}  // namespace

// Expects a new document: layers, stacks and the frame total are added to what is there, without
// clearing. A throw undoes nothing, so the document then holds the parts read up to that point.
// The version comes last and is optional.
void ReadVsiImageCollection(qixVsiDocument& document, qixFileAccessor& accessor, std::uint64_t offset)
{
  document.collection.Read(accessor, offset);
  const qixVsiDataField* flow = document.collection.Find(2011);
  if (!flow)
    ThrowVsiError("Display process flow not present");
  ReadDisplayFlow(document, accessor, flow->dataPosition);
  ReadVsiStacks(document, accessor);
  const qixVsiDataField* properties = document.collection.Find(2004);
  if (!properties)
    ThrowVsiError("Image collection property set not present");
  ReadCollectionProperties(document.properties, accessor, properties->dataPosition);
  ReadVersion(document, accessor);
}
