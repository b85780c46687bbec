// The tool manager as the image documents' tool host: one set of pointer
// records that documents write and the manager reads, destroyed documents
// forgotten through the references base, and what the document's
// annotation operations ask of the tools (tool id and switch, the edited
// and carried state, the pointer's points, the drawing tool's next pin
// while a commit runs).
#include "MouseToolTestSupport.h"

#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tooltest::ImageDocumentDouble;
using tooltest::RecordingTool;
using Journal = std::vector<std::string>;

std::unique_ptr<qixvState> Circle(const ImageDocumentDouble& document, const qixString& identifier)
{
  qixCircleAnnotation circle(document.transform, 3);
  circle.SetCircle({5, 5}, 3);
  auto state = std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, document.transform,
                                           std::make_unique<qixCircleAnnotation>(circle));
  state->SetIdentifier(identifier);
  return state;
}

class ToolHostTest : public ::testing::Test {
 protected:
  ToolHostTest() : first(qixAnnotationTransform{}), second(qixAnnotationTransform{})
  {
    manager = std::make_unique<qixvToolManager>(
        [this](qixvToolManager& owner, std::int32_t id) -> std::unique_ptr<qixvTool> {
          return std::make_unique<RecordingTool>(owner, id, journal);
        });
    // The way an image document finds its host.
    qixvDocumentReferences* references = manager.get();
    host = dynamic_cast<qixvImageToolHost*>(references);
    journal.clear();
  }

  Journal journal;
  ImageDocumentDouble first;
  ImageDocumentDouble second;
  std::unique_ptr<qixvToolManager> manager;
  qixvImageToolHost* host = nullptr;
};

TEST_F(ToolHostTest, DocumentsAndTheManagerShareOneSetOfPointerRecords)
{
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetCurrentTool(), manager->GetCurrentTool());
  qixPoint pane;
  qixPointF image;
  EXPECT_FALSE(host->GetPointerPoints(pane, image));

  // Written as an image document writes them ...
  host->GetPointerRecords().Record(&first, {10, 20}, {100, 200});
  host->GetPointerRecords().Record(&first, {12, 25}, {103, 196});
  // ... and as the manager writes them for other documents.
  manager->HandleMouseEvent(&second, qixvMouseMove, {7, 8}, {-50, -60}, -1, 0);
  EXPECT_EQ(manager->GetPointerDelta(&first), (qixPointF{3, -4}));
  EXPECT_EQ(manager->GetPointerDelta(&second), (qixPointF{0, 0}));
  EXPECT_EQ(host->GetPointerRecords().underPointer, &second);
  EXPECT_EQ(host->GetCurrentImageDocument(), &second);
  ASSERT_TRUE(host->GetPointerPoints(pane, image));
  EXPECT_EQ(pane, (qixPoint{7, 8}));
  EXPECT_EQ(image, (qixPointF{-50, -60}));

  host->GetPointerRecords().Record(&first, {1, 1}, {110, 190});
  EXPECT_EQ(manager->GetPointerDocument(), &first);
  EXPECT_EQ(manager->GetPointerImagePoint(false, false), (qixPointF{110, 190}));
  EXPECT_EQ(manager->GetPointerDelta(&first), (qixPointF{7, -6}));
}

TEST_F(ToolHostTest, ADestroyedDocumentIsForgottenWhereverTheManagerKeptIt)
{
  struct Case {
    const char* name;
    bool active;    // the forgotten document is the active one
    bool panTool;   // the pan tool is current when it goes
  };
  for (const Case c : {Case{"active, pan tool", true, true}, Case{"active, pointer tool", true, false},
                       Case{"another document", false, true}}) {
    SCOPED_TRACE(c.name);
    manager->SetActiveDocument(c.active ? &first : &second);
    manager->SetTool(c.panTool ? qixvToolPanId : qixvToolPointerId, nullptr, true);
    manager->HandleMouseEvent(&second, qixvMouseMove, {0, 0}, {1, 1}, -1, 0);
    manager->HandleMouseEvent(&first, qixvMouseMove, {0, 0}, {2, 2}, -1, 0);
    manager->BeginPlacement(Circle(first, "7"), false, &first);

    // The document's destructor reaches the manager through its base.
    qixvDocumentReferences& references = *manager;
    references.Forget(&first);

    EXPECT_EQ(manager->GetCurrentState(), nullptr);
    EXPECT_EQ(manager->GetPointerDocument(), nullptr);
    EXPECT_EQ(host->GetPointerRecords().last.count(&first), 0u);
    EXPECT_EQ(host->GetPointerRecords().previous.count(&first), 0u);
    EXPECT_EQ(host->GetPointerRecords().last.count(&second), 1u);
    EXPECT_EQ(manager->GetActiveDocument(), c.active ? nullptr : &second);
    const bool panGaveWay = c.active && c.panTool;
    EXPECT_EQ(manager->GetCurrentToolId(), c.panTool && !panGaveWay ? qixvToolPanId : qixvToolPointerId);
    manager->SetTool(qixvToolPointerId, nullptr, true);
  }
}

TEST_F(ToolHostTest, TheAnnotationOperationsReachTheToolsAndTheEditedState)
{
  host->SetTool(qixvToolCounterId);
  EXPECT_EQ(host->GetCurrentToolId(), qixvToolCounterId);
  EXPECT_TRUE(manager->GetCurrentTool()->sticky);

  auto owned = Circle(first, "3");
  qixvState* state = owned.get();
  host->BeginAnnotationEdit(std::move(owned), true, first);
  EXPECT_EQ(host->GetEditedState(), state);
  EXPECT_TRUE(manager->MovesWithPointer());
  EXPECT_EQ(manager->GetOriginDocument(), &first);
  EXPECT_EQ(host->GetPointerToolState(), nullptr) << "only the pointer tool carries";
  host->SetTool(qixvToolPointerId);
  EXPECT_EQ(host->GetPointerToolState(), state);


  // Outside a commit the drawing tool is not asked for another shape.
  host->OnAnnotationComplete();
  EXPECT_EQ(host->GetEditedState(), state);
}

class DrawingHostTest : public tooltest::ViewToolTest {
 protected:
  DrawingHostTest() : ViewToolTest(1.0f) {}
};

TEST_F(DrawingHostTest, ACompletedPinLeavesExactlyOneFollowerOnlyWhenSticky)
{
  for (const bool sticky : {true, false}) {
    SCOPED_TRACE(sticky ? "sticky" : "once");
    document.states.clear();
    manager->SetTool(qixvToolAnnotationId, new qixvToolAnnotationConstructParams("pin"), sticky);
    // The document tells its host once it stored the new annotation.
    document.afterAdd = [this] { manager->OnAnnotationComplete(); };
    manager->HandleMouseEvent(&document, qixvMouseMove, {40, 50}, {40, 50}, -1, 0);
    manager->HandleMouseEvent(&document, qixvMouseClick, {40, 50}, {40, 50}, 0, 0);
    document.afterAdd = nullptr;
    ASSERT_EQ(document.states.size(), 1u);
    const auto* placed = dynamic_cast<const qixBitmapAnnotation*>(document.states[0]->GetAnnotation());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetPosition(), (qixPointF{40, 50}));
    if (sticky) {
      qixvState* follower = manager->GetCurrentState();
      ASSERT_NE(follower, nullptr);
      EXPECT_NE(dynamic_cast<const qixBitmapAnnotation*>(follower->GetAnnotation()), nullptr);
      EXPECT_EQ(manager->GetCurrentToolId(), qixvToolAnnotationId);
    } else {
      EXPECT_EQ(manager->GetCurrentState(), nullptr);
      EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
    }
    manager->SetTool(qixvToolPointerId, nullptr, true);
  }
}

}  // namespace
