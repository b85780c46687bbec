#pragma once
// Count marks and the tally of one count-tracker row.
//
// A count mark is an annotation state of the image document whose viewer
// annotation is a qixvCountAnnotation. Its colour class is the icon index
// of the mark (qixBitmapAnnotation::GetIconIndex); the six classes are, in
// the order in which every list of classes is written:
//
//   class  column id      CSV name  icon name       counter tool position
//     9    "countRed"     "red"     "redcount2"     0
//    10    "countBlue"    "blue"    "bluecount2"    1
//    11    "countGreen"   "green"   "greencount2"   2
//    12    "countYellow"  "yellow"  "yellowcount2"  3
//    13    "countWhite"   "white"   "whitecount2"   4
//    14    "countBlack"   "black"   "blackcount2"   5
//
// qixvCountRow is one row of the tracker: the container state (or none for
// a grid cell and the uncategorised row), the row's name, the marks it
// holds and a count per class. Each mark is kept with the class under which
// it was counted, and leaving the row decrements that class: a mark whose
// colour changed while it was in the row never leaves a count at -1 or in
// the wrong class. Rows are copied by value (the report takes a copy of a
// container's row); the states are the image document's, the row only
// refers to them. No lock of its own: the tracker calls it under its row
// lock on the main thread.
#include "foundation/qixString.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>

class qixAnnotation;
class qixvState;

struct qixvCountClass {
  std::int32_t id;
  const char* columnId;
  const char* csvName;
  const char* iconName;
};

// The six classes in class order.
std::span<const qixvCountClass> GetCountClasses();
// The class's row of the table, or null for another id.
const qixvCountClass* FindCountClass(std::int32_t id);
// The class's CSV name; the decimal number for another id.
qixString GetCountClassCsvName(std::int32_t id);
// The class of a count mark (9 to 14); -1 when the state holds no count
// mark.
std::int32_t GetCountClassOf(const qixvState* state);
bool IsCountMarkState(const qixvState* state);

// The area of a container annotation in square millimetres: its area
// measure in square nanometres / 1e12. None when the annotation's image
// has no physical resolution (its measure would be square pixels) or the
// shape has no area.
std::optional<double> GetContainerAreaMm2(const qixAnnotation& annotation);

class qixvCountRow {
 public:
  // The container entry (non-owning); none for grid cells and the
  // uncategorised row.
  qixvState* annotation = nullptr;
  qixString name;

  // Adds a count mark not yet held and increments its class; a mark held
  // already changes nothing (false).
  bool AddMark(qixvState* mark);
  // Takes a held mark out and decrements the class it was counted under;
  // false (nothing changes) for a mark the row does not hold.
  bool RemoveMark(qixvState* mark);
  // Empties the marks and the counts.
  void ClearMarks();

  // Adds the row's classes with a count other than 0 to the set.
  void CollectClasses(std::set<std::int32_t>& classes) const;
  // The row's CSV line; empty for a row without marks. Fields: the name
  // (RFC 4180 quoted when it holds a comma, quote, CR or LF), the area (the
  // given one with givenArea; else the container's in mm²; else, or on an
  // image without resolution, empty; "%f"), then per class of the set its
  // count or an empty field when the row never had that class; "\n" ends.
  qixString FormatCsvLine(const qixString& rowName, const qixvState* container, bool givenArea, double area,
                          const std::set<std::int32_t>& classes) const;

  bool HasMark(const qixvState* mark) const { return m_marks.count(const_cast<qixvState*>(mark)) != 0; }
  bool HasMarks() const { return !m_marks.empty(); }
  // Each held mark with the class it was counted under, ordered by identity.
  const std::map<qixvState*, std::int32_t>& GetMarks() const { return m_marks; }
  // Count per class, ordered by class; an entry that fell to 0 stays.
  const std::map<std::int32_t, std::int32_t>& GetCounts() const { return m_counts; }
  // The count of a class, 0 when the row has no entry for it.
  std::int32_t GetCount(std::int32_t classId) const;

 private:
  std::map<qixvState*, std::int32_t> m_marks;
  std::map<std::int32_t, std::int32_t> m_counts;
};
