/*
 * Tallies count marks by colour class for one row and turns the tally into a CSV line. A row
 * remembers each mark with the class it had when added and keeps a count per class; adding and
 * removing change both together, so the counts sum to the number of marks. The helpers read a
 * mark's class from its icon index and a container's area from its annotation.
 */
#include "viewer/tools/qixvCountRow.h"

#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixTextCodecs.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"

#include <array>

namespace {

// The order matters as well as the ids: the digits of stored ratio and density columns select
// classes by position here, so reordering entries would change what saved columns count.
constexpr std::array<qixvCountClass, 6> kClasses = {{
    {9, "countRed", "red", "redcount2"},
    {10, "countBlue", "blue", "bluecount2"},
    {11, "countGreen", "green", "greencount2"},
    {12, "countYellow", "yellow", "yellowcount2"},
    {13, "countWhite", "white", "whitecount2"},
    {14, "countBlack", "black", "blackcount2"},
}};

}  // namespace

std::span<const qixvCountClass> GetCountClasses() { return kClasses; }

const qixvCountClass* FindCountClass(std::int32_t id)
{
  for (const qixvCountClass& c : kClasses)
    if (c.id == id) return &c;
  return nullptr;
}

qixString GetCountClassCsvName(std::int32_t id)
{
  const qixvCountClass* c = FindCountClass(id);
  return c != nullptr ? qixString(c->csvName) : FormatString("%d", id);
}

std::int32_t GetCountClassOf(const qixvState* state)
{
  if (state == nullptr) return -1;
  const auto* mark = dynamic_cast<const qixvCountAnnotation*>(state->GetViewerAnnotation());
  return mark != nullptr ? mark->GetIconIndex() : -1;
}

bool IsCountMarkState(const qixvState* state)
{
  return state != nullptr && dynamic_cast<const qixvCountAnnotation*>(state->GetViewerAnnotation()) != nullptr;
}

std::optional<double> GetContainerAreaMm2(const qixAnnotation& annotation)
{
  const qixAnnotationTransform& transform = annotation.GetTransform();
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(transform.nmPerPixelX > 0.0f) || !(transform.nmPerPixelY > 0.0f)) return std::nullopt;
  bool isArea = false;
  const double area = annotation.Measure(2, isArea);
  if (!(area >= 0.0)) return std::nullopt;
  // From nm² to mm²: 1 mm is 1e6 nm, so 1 mm² is 1e12 nm².
  return area / 1e12;
}

bool qixvCountRow::AddMark(qixvState* mark)
{
  if (mark == nullptr || m_marks.count(mark) != 0) return false;
  const std::int32_t classId = GetCountClassOf(mark);
  m_marks.emplace(mark, classId);
  ++m_counts[classId];
  return true;
}

bool qixvCountRow::RemoveMark(qixvState* mark)
{
  const auto at = m_marks.find(mark);
  if (at == m_marks.end()) return false;
  // Uses the class stored by AddMark: a mark added as red (9) and since recoloured blue still
  // lowers 9. The mark itself is not read. A count that reaches 0 stays in the map, which is why
  // CollectClasses tests for it.
  --m_counts[at->second];
  m_marks.erase(at);
  return true;
}

void qixvCountRow::ClearMarks()
{
  m_marks.clear();
  m_counts.clear();
}

std::int32_t qixvCountRow::GetCount(std::int32_t classId) const
{
  const auto at = m_counts.find(classId);
  return at != m_counts.end() ? at->second : 0;
}

void qixvCountRow::CollectClasses(std::set<std::int32_t>& classes) const
{
  for (const auto& [classId, count] : m_counts)
    if (count != 0) classes.insert(classId);
}

qixString qixvCountRow::FormatCsvLine(const qixString& rowName, const qixvState* container, bool givenArea,
                                      double area, const std::set<std::int32_t>& classes) const
{
  if (m_marks.empty()) return {};
  qixString line = QuoteCsvField(rowName);
  qixString areaField;
  if (givenArea) {
    areaField = FormatString("%f", area);
  } else if (container != nullptr && container->GetAnnotation() != nullptr) {
    if (const std::optional<double> mm2 = GetContainerAreaMm2(*container->GetAnnotation()))
      areaField = FormatString("%f", *mm2);
  }
  line += "," + areaField + ",";
  for (const std::int32_t classId : classes) {
    const auto at = m_counts.find(classId);
    // A class with no entry gives an empty field, which keeps later fields in their columns: for
    // classes 9, 10, 11 with 3 red and 1 green the line ends in "3,,1".
    line += at != m_counts.end() ? FormatString("%d,", at->second) : qixString(",");
  }
  // Drops the comma after the last field.
  line.pop_back();
  line += "\n";
  return line;
}
