/*
 * Builds annotation states in memory and turns a count model's rows, notices and columns into
 * plain strings that a test can compare. The factory functions end in Wrap, which puts an
 * annotation into a state. ModelFixture owns those states and hands raw pointers to its model,
 * while a RowJournal registered as listener writes down what the model reports. A typical test
 * adds states, empties the journal with Take, makes one change, and then compares Rows and the
 * next Take. Keep alone stores a state without telling the model, for tests that later bind the
 * model to the whole list.
 */
#pragma once
// What the count tests share: states for marks and containers on a slide
// of 0.499 um per pixel (or without resolution), a model over memory
// settings, and a listener that records the model's row notices.
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixLanguageManager.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/tools/TmaTestSupport.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/tools/qixvCountModel.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace counttest {

// The TMA tests' slide: 0.499 um per pixel.
inline qixAnnotationTransform Calibrated() { return tmatest::SlideTransform(); }

// A file's bytes.
inline std::string ReadFile(const std::filesystem::path& path)
{
  // Binary mode keeps line ends and a leading byte order mark as they are on disk. A file that
  // cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pixels only: no nanometres per pixel.
inline qixAnnotationTransform Uncalibrated() { return {}; }

// Callers pass the transform the annotation was built with, so that state and annotation agree on
// the resolution.
inline std::unique_ptr<qixvState> Wrap(std::unique_ptr<qixAnnotation> annotation, const qixAnnotationTransform& t,
                                       const qixString& title = qixString())
{
  auto state = std::make_unique<qixvState>(qixPointF{0.0f, 0.0f}, 1.0f, t, std::move(annotation));
  state->SetTitle(title);
  return state;
}

// The icon decides the class the mark is counted in: "redcount2" is class 9, "blackcount2" class
// 14.
inline std::unique_ptr<qixvState> Mark(float x, float y, const char* icon = "redcount2",
                                       const qixAnnotationTransform& t = Calibrated())
{
  auto mark = std::make_unique<qixCountAnnotation>(t);
  mark->SetIcon(icon);
  mark->SetPosition({x, y});
  return Wrap(std::move(mark), t);
}

// Corners are in pixels: 1000 by 1000 on the calibrated slide is 499 um a side, or 0.249001 mm².
// With Uncalibrated() the shape has no area to report.
inline std::unique_ptr<qixvState> Rectangle(float x1, float y1, float x2, float y2, const qixString& title = "",
                                            const qixAnnotationTransform& t = Calibrated())
{
  return Wrap(std::make_unique<qixRectangleAnnotation>(x1, y1, x2, y2, 3, t, 0.0f), t, title);
}

inline std::unique_ptr<qixvState> Circle(float x, float y, float radius, const qixString& title = "",
                                         const qixAnnotationTransform& t = Calibrated())
{
  auto circle = std::make_unique<qixCircleAnnotation>(t, 3);
  circle->SetCircle({x, y}, radius);
  return Wrap(std::move(circle), t, title);
}

// With closed false this is an open line, which the model does not accept as a container.
inline std::unique_ptr<qixvState> Outline(const std::vector<qixPointF>& points, bool closed,
                                          const qixString& title = "",
                                          const qixAnnotationTransform& t = Calibrated())
{
  auto outline = std::make_unique<qixFreehandAnnotation>(t, 3, closed);
  outline->SetVertices(points);
  return Wrap(std::move(outline), t, title);
}

// Row notices as "+i", "-i", "~i", "reset".
class RowJournal final : public qixvDataSourceListener {
 public:
  // The row count of a notice is dropped, so one notice about several rows reads the same as one
  // about a single row.
  void OnRowsInserted(std::int32_t first, std::int32_t) override { lines.push_back("+" + std::to_string(first)); }
  void OnRowsRemoved(std::int32_t first, std::int32_t) override { lines.push_back("-" + std::to_string(first)); }
  void OnRowsChanged(std::int32_t first, std::int32_t) override { lines.push_back("~" + std::to_string(first)); }
  void OnRowsReset() override { lines.push_back("reset"); }
  // Kept apart from the row notices, so Take neither returns nor clears them.
  void OnColumnInserted(const qixvDataColumn& column, std::int32_t index) override
  {
    columns.push_back(std::string(column.id.c_str()) + "@" + std::to_string(index));
  }
  std::vector<std::string> Take()
  {
    std::vector<std::string> out = std::move(lines);
    // A moved-from vector has no guaranteed content; clearing it makes the next Take start from
    // nothing.
    lines.clear();
    return out;
  }
  std::vector<std::string> lines;
  std::vector<std::string> columns;
};

// A model over memory settings and an empty language table.
struct ModelFixture {
  ModelFixture() : languages("english", qixFilename()), model(settings, languages) { model.AddListener(&journal); }
  // Members are destroyed in reverse order, the journal before the model, so the listener has to
  // be removed while both still exist.
  ~ModelFixture() { model.RemoveListener(&journal); }

  // The states stay alive in the fixture's document order.
  qixvState* Keep(std::unique_ptr<qixvState> state)
  {
    // The pointer stays valid as the vector grows, because only the unique_ptr moves and not the
    // state. It ends when the entry is erased.
    states.push_back(std::move(state));
    return states.back().get();
  }
  qixvState* AddMark(std::unique_ptr<qixvState> state)
  {
    qixvState* s = Keep(std::move(state));
    model.AddCountMark(s, false);
    return s;
  }
  qixvState* AddContainer(std::unique_ptr<qixvState> state)
  {
    qixvState* s = Keep(std::move(state));
    model.AddContainer(s, false);
    return s;
  }
  // The visible rows as "name:red,blue,..." (counts of the six classes).
  std::vector<std::string> Rows()
  {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < model.GetRowCount(); ++i) {
      const qixvCountRow* row = model.GetVisibleRow(i);
      // The uncategorised row by its key, whatever the language file says.
      const bool uncategorised = row == &model.GetUncategorisedRow();
      std::string line = (uncategorised ? std::string("CountUncategorised") : std::string(row->name.c_str())) + ":";
      // Class 14 is the last of the six, so it gets no comma: one red mark in "box" gives
      // "box:1,0,0,0,0,0".
      for (const qixvCountClass& c : GetCountClasses())
        line += std::to_string(row->GetCount(c.id)) + (c.id == 14 ? "" : ",");
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> ColumnIds() const
  {
    std::vector<std::string> out;
    for (const qixvDataColumn& c : model.GetColumns()) out.emplace_back(c.id.c_str());
    return out;
  }

  // The model's constructor takes settings and languages, so both must stay declared before it.
  qixvguitest::MemorySettings settings;
  qixLanguageManager languages;
  qixvCountModel model;
  RowJournal journal;
  std::vector<std::unique_ptr<qixvState>> states;
};

}  // namespace counttest
