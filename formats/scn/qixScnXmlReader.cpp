/*
 * Answers questions about a slide's XML description through three cursors: collection, image and
 * dimension. Parse builds the tree and resets the cursors; the caller then steps NextImage and,
 * inside each image, NextDimension, and the getters read relative to wherever the cursors stand.
 * Barcode, OCR, name, size, device and date depend only on the collection, so they can still be
 * read after the walk has ended. View, scan settings and counts need a current image, and channel
 * and plane need a current dimension.
 */
#include "formats/scn/qixScnXmlReader.h"

#include <algorithm>

namespace {

qixString Text(const qixXmlNode* node)
{
  // A null node gives empty text, so getters can chain lookups without testing each step.
  return node ? qixString(node->value(), node->value_size()) : qixString();
}

qixXmlNode* Path(const qixXmlNode* node, const qixStringVector& path)
{
  return node ? FindXmlNode(node, path) : nullptr;
}

std::int32_t IntegerAttribute(const qixXmlNode* node, const char* name)
{
  // Because absence reads as 0, a dimension without z belongs to plane 0, one without c to channel
  // 0, and one without ifd names directory 0.
  return node ? GetXmlAttribute(node, name).GetInt() : 0;
}

}  // namespace

void qixScnXmlReader::Parse(const qixString& text)
{
  m_document.Parse(text, true);
  // The cursors point into the document's nodes, so they have to be set anew for each parsed tree.
  Reset();
}

void qixScnXmlReader::Reset()
{
  m_collection = FindXmlElement(FindXmlElement(&m_document, ""), "collection");
  m_image = nullptr;
  m_dimension = nullptr;
}

bool qixScnXmlReader::NextImage()
{
  if (!m_collection)
    return false;
  // A null cursor means "before the first", so a call made after one that returned false starts
  // again at the first image.
  m_image = m_image ? FindXmlNextSibling(m_image, "image") : FindXmlElement(m_collection, "image");
  // The old cursor belongs to the previous image; kept, it would make NextDimension carry on among
  // that image's siblings.
  m_dimension = nullptr;
  return m_image != nullptr;
}

bool qixScnXmlReader::NextDimension(std::int32_t& ifd)
{
  qixXmlNode* pixels = m_image ? FindXmlElement(m_image, "pixels") : nullptr;
  if (!pixels)
    return false;
  m_dimension = m_dimension ? FindXmlNextSibling(m_dimension, "dimension") : FindXmlElement(pixels, "dimension");
  if (!m_dimension)
    return false;
  // An ifd is handed out unchecked; the caller has to test it against its own directory count.
  ifd = IntegerAttribute(m_dimension, "ifd");
  return true;
}

qixXmlNode* qixScnXmlReader::FirstImage() const
{
  return m_collection ? FindXmlElement(m_collection, "image") : nullptr;
}

qixVariant qixScnXmlReader::GetBarcode() const
{
  if (!m_collection)
    return qixVariant();
  qixString code = Text(FindXmlElement(m_collection, "barcode"));
  if (code.empty())
    code = GetXmlAttribute(m_collection, "barcode").GetString();
  // Null rather than empty text tells the caller that there is no barcode.
  return code.empty() ? qixVariant() : qixVariant(code);
}

qixString qixScnXmlReader::GetOcr() const
{
  if (!m_collection)
    return qixString();
  qixString text = Text(FindXmlElement(m_collection, "OCR"));
  if (text.empty())
    text = GetXmlAttribute(m_collection, "OCR").GetString();
  return text;
}

qixString qixScnXmlReader::GetDeviceVersion() const
{
  // Uses the first image, not the current one, so every region reports the same device and the
  // cursors do not matter.
  const qixXmlNode* device = Path(FirstImage(), {"device"});
  return device ? GetXmlAttribute(device, "version").GetString() : qixString();
}

qixString qixScnXmlReader::GetDeviceModel() const
{
  const qixXmlNode* device = Path(FirstImage(), {"device"});
  return device ? GetXmlAttribute(device, "model").GetString() : qixString();
}

qixString qixScnXmlReader::GetCreationDate() const
{
  return Text(Path(FirstImage(), {"creationDate"}));
}

qixString qixScnXmlReader::GetCollectionNumber() const
{
  if (!m_collection)
    return qixString();
  const qixString name = GetXmlAttribute(m_collection, "name").GetString();
  const std::size_t underscore = name.find('_');
  // Only the first underscore splits: "slide_12_b" gives "12_b", and a name that ends at its first
  // underscore gives empty text.
  return underscore == qixString::npos ? name : qixString(name.substr(underscore + 1));
}

qixRect qixScnXmlReader::GetCollectionRect() const
{
  if (!m_collection)
    return {};
  return {0, 0, IntegerAttribute(m_collection, "sizeX"), IntegerAttribute(m_collection, "sizeY")};
}

qixRect qixScnXmlReader::GetViewRect() const
{
  const qixXmlNode* view = Path(m_image, {"view"});
  if (!view)
    return {};
  const std::int32_t x = IntegerAttribute(view, "offsetX");
  const std::int32_t y = IntegerAttribute(view, "offsetY");
  // Added in 64 bits: an offset and a size of 2000000000 each make 4000000000, which then raises
  // the range error instead of wrapping to a negative edge.
  const std::int64_t right = static_cast<std::int64_t>(x) + IntegerAttribute(view, "sizeX");
  const std::int64_t bottom = static_cast<std::int64_t>(y) + IntegerAttribute(view, "sizeY");
  // The sums are range-checked as the attributes are.
  return {x, y, qixVariant(static_cast<long long>(right)).GetInt(),
          qixVariant(static_cast<long long>(bottom)).GetInt()};
}

std::int32_t qixScnXmlReader::GetSpacingZ() const
{
  return IntegerAttribute(Path(m_image, {"view"}), "spacingZ");
}

float qixScnXmlReader::GetObjective() const
{
  return qixVariant(Text(Path(m_image, {"scanSettings", "objectiveSettings", "objective"}))).GetFloat();
}

qixString qixScnXmlReader::GetIlluminationSource() const
{
  return Text(Path(m_image, {"scanSettings", "illuminationSettings", "illuminationSource"}));
}

std::int32_t qixScnXmlReader::LargestAttributePlusOne(const char* name) const
{
  const qixXmlNode* pixels = Path(m_image, {"pixels"});
  if (!pixels)
    return 0;
  bool any = false;
  std::int64_t largest = 0;
  for (const qixXmlNode* d = FindXmlElement(pixels, "dimension"); d; d = FindXmlNextSibling(d, "dimension")) {
    // The first dimension seeds the maximum. Gaps count as well: z values 0 and 4 give 5, and
    // dimensions without the attribute give 1.
    largest = any ? std::max<std::int64_t>(largest, IntegerAttribute(d, name)) : IntegerAttribute(d, name);
    any = true;
  }
  // Widened before adding one, so an attribute of 2147483647 ends in the range error, not in an
  // overflow.
  return any ? qixVariant(static_cast<long long>(largest + 1)).GetInt() : 0;
}

std::int32_t qixScnXmlReader::GetChannelCount() const
{
  return LargestAttributePlusOne("c");
}

std::int32_t qixScnXmlReader::GetZCount() const
{
  return LargestAttributePlusOne("z");
}

std::int32_t qixScnXmlReader::GetChannel() const
{
  return IntegerAttribute(m_dimension, "c");
}

std::int32_t qixScnXmlReader::GetZ() const
{
  return IntegerAttribute(m_dimension, "z");
}

std::vector<qixXmlNode*> qixScnXmlReader::Channels() const
{
  std::vector<qixXmlNode*> channels;
  const qixXmlNode* settings = Path(m_image, {"scanSettings", "channelSettings"});
  for (qixXmlNode* c = settings ? FindXmlElement(settings, "channel") : nullptr; c;
       c = FindXmlNextSibling(c, "channel"))
    channels.push_back(c);
  return channels;
}

qixXmlNode* qixScnXmlReader::FindChannel(std::int32_t index, bool needCube) const
{
  // Matches the index attribute, not the position. Where several elements share an index, needCube
  // skips those without a cube, so the filter lookups may land on a different element than gain
  // and exposure.
  for (qixXmlNode* channel : Channels())
    if (IntegerAttribute(channel, "index") == index && (!needCube || FindXmlElement(channel, "fluorescenceCube")))
      return channel;
  return nullptr;
}

int qixScnXmlReader::GetChannelColorOrder() const
{
  // The count comes from the dimensions, the colours from the channel elements. With fewer than
  // three elements the missing colours stay empty and the result is 0.
  if (!Path(m_image, {"scanSettings", "channelSettings"}) || GetChannelCount() != 3)
    return 0;
  const std::vector<qixXmlNode*> channels = Channels();
  qixString colours[3];
  for (std::size_t i = 0; i < 3 && i < channels.size(); ++i)
    colours[i] = GetXmlAttribute(channels[i], "rgb").GetString();
  // Only the first and third colours are compared, by position and case: "#FF0000" does not match.
  if (colours[0] == "#ff0000" && colours[2] == "#0000ff")
    return 1;
  if (colours[0] == "#0000ff" && colours[2] == "#ff0000")
    return 2;
  return 0;
}

qixString qixScnXmlReader::GetFilterSetName(std::int32_t index) const
{
  return Text(Path(FindChannel(index, true), {"fluorescenceCube", "name"}));
}

std::int32_t qixScnXmlReader::GetCcdGain(std::int32_t index) const
{
  return qixVariant(Text(Path(FindChannel(index, false), {"ccdGain"}))).GetInt();
}

std::int64_t qixScnXmlReader::GetExposureTime(std::int32_t index) const
{
  return qixVariant(Text(Path(FindChannel(index, false), {"exposureTime"}))).GetInt64();
}

float qixScnXmlReader::GetEmissionWavelength() const
{
  // Follows the dimension cursor, so the result changes with each NextDimension.
  const qixXmlNode* channel = FindChannel(GetChannel(), true);
  if (!channel)
    return 0.0f;
  const qixString filter = Text(Path(channel, {"fluorescenceCube", "suppressionFilter"}));
  const std::size_t start = filter.find_first_of("123456789");
  if (start == qixString::npos)
    return 0.0f;
  // Searching from the number onwards ignores earlier slashes and keeps the length below from
  // going negative. In "BP 525/50" start is 3 and slash 6, so 3 characters are taken.
  const std::size_t slash = filter.find('/', start);
  // Without a slash the rest of the text is converted, and its leading number counts: "LP 590 nm"
  // gives 590.
  return qixVariant(filter.substr(start, slash == qixString::npos ? qixString::npos : slash - start)).GetFloat();
}
