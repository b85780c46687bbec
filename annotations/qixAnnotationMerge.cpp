/*
 * Reads and allots the integer identifiers of side-car annotations and merges three versions of a
 * side-car document. The merge copies theirs, indexes the versions by identifier, then edits the
 * copy in two passes: over their elements to replace or delete, and over ours to append. Clashing
 * additions are set aside and appended last, because their new identifiers must differ from those
 * already in the tree. The input documents stay unchanged, as nodes taken from ours are cloned
 * into the result.
 */
#include "annotations/qixAnnotationMerge.h"

#include "foundation/qixException.h"
#include "foundation/qixVariant.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr std::int32_t kLargestId = std::numeric_limits<std::int32_t>::max();
const char* const kMergeNoRootMessage = "Invalid annotation XML (no annotations base tag found)";

// The first element of each identifier, in document order, with its text.
struct IndexedElement {
  std::int32_t id;
  qixXmlNode* node;
  qixString printed;
};

// The map holds positions rather than pointers because the vector may move its contents while it
// grows. A pointer returned by Find is good only until the next element is added.
struct ElementIndex {
  std::vector<IndexedElement> ordered;
  std::map<std::int32_t, std::size_t> byId;

  const IndexedElement* Find(std::int32_t id) const
  {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &ordered[it->second];
  }
};

// The texts are printed here, before the merge edits the result tree, so later comparisons use the
// elements as they were read. The merge passes a null root when there is no base, which stands for
// no elements.
ElementIndex IndexElements(const qixXmlNode* root)
{
  ElementIndex index;
  for (qixXmlNode* child = FindXmlElement(root, "qixviewstate"); child;
       child = FindXmlNextSibling(child, "qixviewstate")) {
    const std::optional<std::int32_t> id = GetAnnotationElementId(child);
    if (!id || index.byId.count(*id))
      continue;
    index.byId[*id] = index.ordered.size();
    index.ordered.push_back({*id, child, PrintXmlNode(child)});
  }
  return index;
}

qixXmlNode* RequireRoot(const qixXmlDocument& document)
{
  qixXmlNode* root = GetAnnotationRoot(&document);
  if (!root)
    throw qixException(1, kMergeNoRootMessage);
  return root;
}

}  // namespace

std::optional<std::int32_t> ParseAnnotationId(const qixString& text)
{
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  if (i == text.size())
    return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The bound is 2147483648, one above the largest identifier, so that "-2147483648" gets
    // through to be negated. It also stops a long run of digits before the 64-bit value can
    // overflow. An unsigned "2147483648" passes here and is refused by the range check below.
    if (value > static_cast<std::int64_t>(kLargestId) + 1)
      return std::nullopt;
  }
  if (negative)
    value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > kLargestId)
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> GetAnnotationElementId(const qixXmlNode* element)
{
  const qixXmlAttribute* id = FindXmlAttribute(element, "id");
  if (!id)
    return std::nullopt;
  return ParseAnnotationId(qixString(id->value(), id->value_size()));
}

qixXmlNode* FindAnnotationElement(const qixXmlNode* root, std::int32_t id)
{
  for (qixXmlNode* child = FindXmlElement(root, "qixviewstate"); child;
       child = FindXmlNextSibling(child, "qixviewstate"))
    if (GetAnnotationElementId(child) == id)
      return child;
  return nullptr;
}

std::int32_t GetNextAnnotationId(const qixXmlNode* root)
{
  std::int64_t largest = 0;
  std::set<std::int64_t> used;
  for (qixXmlNode* child = FindXmlElement(root, "qixviewstate"); child;
       child = FindXmlNextSibling(child, "qixviewstate")) {
    const qixXmlAttribute* id = FindXmlAttribute(child, "id");
    if (!id)
      continue;
    const std::int64_t value = qixVariant(qixString(id->value(), id->value_size())).GetInt64();
    if (value < 0 || value > kLargestId)
      continue;
    largest = std::max(largest, value);
    used.insert(value);
  }
  if (largest < kLargestId)
    return static_cast<std::int32_t>(largest + 1);
  // The set is sorted, so the first gap ends the search: with 1, 2, 4 and 2147483647 in use, the
  // candidate rises to 3 and the value 4 breaks the loop.
  std::int64_t candidate = 1;
  for (std::int64_t value : used) {
    if (value > candidate)
      break;
    if (value == candidate)
      ++candidate;
  }
  return static_cast<std::int32_t>(candidate);
}

qixXmlNode* GetAnnotationRoot(const qixXmlNode* document)
{
  return FindXmlElement(document, "annotations");
}

qixXmlDocument MergeAnnotationDocuments(const qixXmlDocument* base, const qixXmlDocument& ours,
                                        const qixXmlDocument& theirs)
{
  const qixXmlNode* ourRoot = RequireRoot(ours);
  RequireRoot(theirs);
  qixXmlDocument result(theirs);
  qixXmlNode* root = RequireRoot(result);

  const ElementIndex baseIndex = IndexElements(base ? GetAnnotationRoot(base) : nullptr);
  const ElementIndex ourIndex = IndexElements(ourRoot);
  const ElementIndex theirIndex = IndexElements(root);

  std::vector<const IndexedElement*> ourAdditionsToRenumber;
  for (const IndexedElement& their : theirIndex.ordered) {
    const IndexedElement* was = baseIndex.Find(their.id);
    const IndexedElement* our = ourIndex.Find(their.id);
    if (was) {
      // The clone goes in before their element and only then is that element removed, so ours
      // takes over its place in the order.
      if (our && our->printed != was->printed) {
        root->insert_node(their.node, CloneXmlNode(root, our->node, &result));
        root->remove_node(their.node);
      } else if (!our && their.printed == was->printed) {
        root->remove_node(their.node);
      }
    } else if (our && our->printed != their.printed) {
      ourAdditionsToRenumber.push_back(our);
    }
  }
  // Only identifiers absent from the disk are left. If the base text was A, our A is dropped as
  // deleted on disk, while our B counts as a change and is put back.
  for (const IndexedElement& our : ourIndex.ordered) {
    if (theirIndex.Find(our.id))
      continue;
    const IndexedElement* was = baseIndex.Find(our.id);
    if (!was || our.printed != was->printed)
      root->append_node(CloneXmlNode(root, our.node, &result));
  }
  // This must follow the appends above, so that a new identifier cannot collide with one of ours.
  // Appending each copy before the next is numbered keeps them distinct: with 6 as the largest,
  // two clashes become 7 and 8.
  for (const IndexedElement* our : ourAdditionsToRenumber) {
    qixXmlNode* copy = CloneXmlNode(root, our->node, &result);
    SetXmlAttribute(copy, "id", qixVariant(GetNextAnnotationId(root)), &result);
    root->append_node(copy);
  }
  return result;
}
