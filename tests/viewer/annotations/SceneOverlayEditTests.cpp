// What the tool manager hands the scene renderer of the edit tool: the
// edited state, the shown selection, the hovered vertex and the selection
// box, only while the edit tool is current.
#include "MouseToolTestSupport.h"

#include "annotations/qixFreehandAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotationEdit.h"

#include <gtest/gtest.h>

namespace {

class SceneEditTest : public tooltest::ViewToolTest {
 protected:
  SceneEditTest() : ViewToolTest(1.0f) {}
};

TEST_F(SceneEditTest, TheEditToolsStateSelectionHoverAndBoxReachTheRenderer)
{
  qixFreehandAnnotation line(document.transform, 1, false);
  line.SetVertices({{0, 0}, {100, 0}, {200, 0}});
  document.states.push_back(
      std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, document.transform, WrapAnnotation(line)));
  qixvState* state = document.states.back().get();
  EXPECT_EQ(manager->GetSceneEdit(document).state, nullptr) << "no edit tool, nothing to draw";

  manager->SetTool(qixvToolAnnotationEditId, new qixvToolAnnotationEditConstructParams(&document, state), true);
  Script({{qixvMouseMove, 100, 0, -1}, {qixvMouseClick, 100, 0, 0, 0}, {qixvMouseMove, 200, 0, -1}});
  qixvImageToolHost::SceneEdit edit = manager->GetSceneEdit(document);
  EXPECT_EQ(edit.state, state);
  EXPECT_EQ(edit.handles, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(edit.highlighted, 2);
  EXPECT_TRUE(edit.frame.empty());

  // A selection box being dragged gives its four corners.
  Script({{qixvMouseMove, 50, 50, -1},
          {qixvMouseDown, 50, 50, 0, 2},
          {qixvMouseDragStart, 50, 50, 0, 2},
          {qixvMouseDrag, 150, 100, 0, 2}});
  edit = manager->GetSceneEdit(document);
  EXPECT_EQ(edit.frame.size(), 4u);

  manager->SetTool(qixvToolPointerId, nullptr, true);
  EXPECT_EQ(manager->GetSceneEdit(document).state, nullptr);
}

}  // namespace
