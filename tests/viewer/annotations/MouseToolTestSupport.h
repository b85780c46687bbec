#pragma once
// The view's tools over a document double, with the two settings they use
// and scripted pointer events.
#include "ToolTestSupport.h"

#include "foundation/qixSettingsManager.h"
#include "tests/common/MemorySettings.h"
#include "viewer/annotationtools/qixvViewTools.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace tooltest {

class ToolSettings final : public qixtest::MemorySettings {
 public:
  ToolSettings() : MemorySettings(ViewerTable{}) {}
};

// The pointer event kinds by short names, and the button of a move with
// no button held.
namespace pointerkinds {
constexpr std::int32_t kMove = qixvMouseMove;
constexpr std::int32_t kDown = qixvMouseDown;
constexpr std::int32_t kUp = qixvMouseUp;
constexpr std::int32_t kClick = qixvMouseClick;
constexpr std::int32_t kDouble = qixvMouseDoubleClick;
constexpr std::int32_t kDragStart = qixvMouseDragStart;
constexpr std::int32_t kDrag = qixvMouseDrag;
constexpr std::int32_t kDragEnd = qixvMouseDragEnd;
constexpr std::int32_t kNone = -1;
}  // namespace pointerkinds

// One scripted pointer event; the pane point equals the image point.
struct PointerEvent {
  std::int32_t kind;
  float x;
  float y;
  std::int32_t button = 0;
  std::int32_t modifiers = 0;
};

class ViewToolTest : public ::testing::Test {
 protected:
  explicit ViewToolTest(float scale = 4.0f) : document(qixAnnotationTransform{})
  {
    manager = std::make_unique<qixvToolManager>(qixvViewToolFactory(&settings));
    document.navigator.SetViewRect({0, 0, 800, 600});
    document.navigator.SetPosition({0.0f, 0.0f}, scale, 0.0f, 0.0f, false);
    manager->SetActiveDocument(&document);
    manager->SetPointerDocument(&document);
  }

  void Send(const PointerEvent& e)
  {
    manager->HandleMouseEvent(&document, e.kind, {static_cast<int>(e.x), static_cast<int>(e.y)}, {e.x, e.y},
                              e.button, e.modifiers);
  }
  // An event at a pane point, with the image point under it.
  void SendPane(std::int32_t kind, const qixPoint& pane, std::int32_t button = 0, std::int32_t modifiers = 0)
  {
    manager->HandleMouseEvent(&document, kind, pane, qixvToolManager::PanePointToImage(document.navigator, pane),
                              button, modifiers);
  }
  qixPointF ImageAt(const qixPoint& pane) const
  {
    return qixvToolManager::PanePointToImage(document.navigator, pane);
  }
  void Script(std::initializer_list<PointerEvent> events)
  {
    for (const PointerEvent& e : events) Send(e);
  }

  ToolSettings settings;
  ImageDocumentDouble document;
  std::unique_ptr<qixvToolManager> manager;
};

}  // namespace tooltest
