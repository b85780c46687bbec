// Annotations drawn, edited, carried and deleted with the view's real tools
// on image documents of copies of the sample TIFF slide, then read back
// from the side-car files after the documents were closed and the slides
// opened again; the same on two slides of the loopback slide-server double,
// read back from its object store.
#include "tests/viewer/annotations/MouseToolTestSupport.h"
#include "../documents/ImageDocumentAnnotationTestSupport.h"

#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "foundation/qixXmlDocument.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotationEdit.h"
#include "viewer/annotationtools/qixvViewTools.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace annotationtest {
namespace {

using namespace tooltest::pointerkinds;
constexpr std::int32_t kShift = 2;
constexpr std::int32_t kDelete = 99;

// The view's tool manager as the image documents reach it: what they ask
// of the tools goes to the real manager.
class ManagerHost final : public qixvDocumentReferences, public qixvImageToolHost {
 public:
  explicit ManagerHost(qixvToolManager& manager_) : manager(manager_) {}
  qixvPointerRecords& GetPointerRecords() override { return records; }
  qixvImageTool* GetCurrentTool() override { return nullptr; }
  std::int32_t GetCurrentToolId() const override { return manager.GetCurrentToolId(); }
  void SetTool(std::int32_t id) override { manager.SetTool(id, nullptr, true); }
  qixvState* GetEditedState() override { return manager.GetCurrentState(); }
  void BeginAnnotationEdit(std::unique_ptr<qixvState> state, bool moves, qixvDocument& document) override
  {
    manager.BeginPlacement(std::move(state), moves, &document);
  }
  void SendMouseMove(qixvImageDocument& document, const qixPoint& pane, const qixPointF& image) override
  {
    manager.HandleMouseEvent(&document, kMove, pane, image, kNone, 0);
  }
  qixvDocument* GetCurrentImageDocument() override { return manager.GetImageDocument(true); }

  qixvToolManager& manager;
  qixvPointerRecords records;
};

struct Event {
  std::int32_t kind;
  int x;  // pane pixels
  int y;
  std::int32_t button = 0;
  std::int32_t modifiers = 0;
};

// What a shape looks like on the slide: its kind and outline.
struct Shape {
  std::string type;
  std::vector<qixPointF> points;
};

std::vector<Shape> Shapes(const std::vector<std::unique_ptr<qixvState>>& states)
{
  std::vector<Shape> shapes;
  for (const auto& state : states) {
    const qixAnnotation* a = state->GetAnnotation();
    shapes.push_back({a->GetTypeName(), a->GetPolygon().GetPoints()});
    if (const auto* icon = dynamic_cast<const qixBitmapAnnotation*>(a)) {
      shapes.back().points = {icon->GetPosition()};
    } else if (shapes.back().points.empty()) {  // rulers and arrows: their extent
      const qixRect r = a->GetBoundingRect();
      shapes.back().points = {{static_cast<float>(r.left), static_cast<float>(r.top)},
                              {static_cast<float>(r.right), static_cast<float>(r.bottom)}};
    }
  }
  return shapes;
}

std::vector<Shape> Shapes(const qixvImageDocument& document) { return Shapes(document.Annotations().GetAnnotations()); }

void ExpectSameShapes(const std::vector<Shape>& actual, const std::vector<Shape>& expected)
{
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(expected[i].type);
    EXPECT_EQ(actual[i].type, expected[i].type);
    ASSERT_EQ(actual[i].points.size(), expected[i].points.size());
    for (std::size_t k = 0; k < actual[i].points.size(); ++k) {
      EXPECT_NEAR(actual[i].points[k].x, expected[i].points[k].x, 1.0f) << k;
      EXPECT_NEAR(actual[i].points[k].y, expected[i].points[k].y, 1.0f) << k;
    }
  }
}

template <class TestBase>
class RoundTripFixture : public AnnotationDocumentFixture<TestBase> {
 protected:
  void SetUp() override
  {
    AnnotationDocumentFixture<TestBase>::SetUp();
    // The details window is not offered here: new states are stored at once.
    this->container->toolManager = &managerHost;
  }
  // Declared after a test's documents: the manager lets go of them before
  // they are destroyed.
  struct LetGo {
    qixvToolManager& manager;
    ~LetGo()
    {
      manager.SetActiveDocument(nullptr);
      manager.SetPointerDocument(nullptr);
    }
  };

  std::unique_ptr<qixvImageDocument> OpenAtScaleOne(const fs::path& slide)
  {
    return AtScaleOne(this->Open(slide));
  }
  static std::unique_ptr<qixvImageDocument> AtScaleOne(std::unique_ptr<qixvImageDocument> document)
  {
    document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
    return document;
  }
  void Point(qixvImageDocument& document)
  {
    manager.SetActiveDocument(&document);
    manager.SetPointerDocument(&document);
  }
  void Send(qixvImageDocument& document, const Event& e)
  {
    const qixPoint pane{e.x, e.y};
    managerHost.records.lastPanePoint = pane;
    manager.HandleMouseEvent(&document, e.kind, pane, qixvToolManager::PanePointToImage(document.GetNavigator(), pane),
                             e.button, e.modifiers);
  }
  void Script(qixvImageDocument& document, std::initializer_list<Event> events)
  {
    for (const Event& e : events) Send(document, e);
  }
  void Draw(const char* kind) { manager.SetTool(qixvToolAnnotationId, new qixvToolAnnotationConstructParams(kind), false); }
  qixvToolAnnotationEdit& Edit(qixvImageDocument& document, qixvState* state)
  {
    manager.SetTool(qixvToolAnnotationEditId, new qixvToolAnnotationEditConstructParams(&document, state), true);
    return *dynamic_cast<qixvToolAnnotationEdit*>(manager.GetCurrentTool());
  }
  // Two clicks: a first point and a second (circles, rectangles, rulers,
  // arrows).
  void TwoClicks(qixvImageDocument& document, const char* kind, qixPoint a, qixPoint b)
  {
    Draw(kind);
    Script(document, {{kDown, a.x, a.y}, {kUp, a.x, a.y}, {kClick, a.x, a.y}, {kMove, b.x, b.y, kNone},
                      {kDown, b.x, b.y}, {kUp, b.x, b.y}, {kClick, b.x, b.y}});
  }
  // Vertex by vertex, finished by a double click on the last.
  void Vertices(qixvImageDocument& document, const char* kind, const std::vector<qixPoint>& points)
  {
    Draw(kind);
    Send(document, {kDown, points[0].x, points[0].y});
    Send(document, {kClick, points[0].x, points[0].y});
    for (std::size_t i = 1; i < points.size(); ++i) {
      Send(document, {kMove, points[i].x, points[i].y, kNone});
      Send(document, {kClick, points[i].x, points[i].y});
    }
    Send(document, {kDouble, points.back().x, points.back().y});
  }
  void Pin(qixvImageDocument& document, qixPoint at)
  {
    Draw("pin");
    Script(document, {{kMove, at.x, at.y, kNone}, {kDown, at.x, at.y}, {kClick, at.x, at.y}});
  }
  qixvState* Find(qixvImageDocument& document, const char* type)
  {
    for (const auto& state : document.Annotations().GetAnnotations())
      if (state->GetAnnotation()->GetTypeName() == type) return state.get();
    return nullptr;
  }

  // The steps of both round trips on two open slides: a circle, a freehand
  // line and a pin placed on the first; the circle carried 30 pixels right
  // and dropped; the line carried and the carrying cancelled; the pin
  // carried to the second slide; the line deleted.
  void PlaceEditCarryAndDelete(qixvImageDocument& first, qixvImageDocument& second,
                               const std::function<void()>& afterPlacing)
  {
    const qixPointF origin = qixvToolManager::PanePointToImage(first.GetNavigator(), {200, 150});
    ASSERT_NEAR(origin.x, 0.0f, 1.0f);
    ASSERT_NEAR(origin.y, 0.0f, 1.0f);

    Point(first);
    TwoClicks(first, "circle", {150, 120}, {150, 140});
    Vertices(first, "freehandline", {{220, 100}, {260, 100}, {260, 160}});
    Pin(first, {300, 200});
    ASSERT_EQ(first.Annotations().GetAnnotations().size(), 3u);
    EXPECT_EQ(manager.GetCurrentState(), nullptr);
    afterPlacing();
    qixvState* circle = Find(first, "circle");
    qixvState* line = Find(first, "freehand");
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(line, nullptr);
    const std::string circleId = circle->GetIdentifier();
    const std::string lineId = line->GetIdentifier();
    const std::vector<Shape> lineBefore = {Shapes(first)[1]};

    // Edit and commit: the circle carried 30 pixels right and dropped.
    manager.SetTool(qixvToolPointerId, nullptr, true);
    Send(first, {kMove, 150, 120, kNone});
    first.Annotations().MoveAnnotation(circle, false);
    EXPECT_EQ(manager.GetCurrentState(), circle);
    Script(first, {{kMove, 165, 120, kNone}, {kMove, 180, 120, kNone}, {kDown, 180, 120}, {kUp, 180, 120},
                   {kClick, 180, 120}});
    EXPECT_EQ(manager.GetCurrentState(), nullptr);
    circle = Find(first, "circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetIdentifier(), circleId);
    const qixPointF moved = dynamic_cast<const qixCircleAnnotation*>(circle->GetAnnotation())->GetCentre();
    EXPECT_NEAR(moved.x, -20.0f, 1.0f);

    // Edit and cancel: the line comes back as it was.
    Send(first, {kMove, 240, 100, kNone});
    first.Annotations().MoveAnnotation(line, false);
    Script(first, {{kMove, 250, 130, kNone}, {kMove, 270, 140, kNone}});
    manager.EndAnnotationEdit();
    line = Find(first, "freehand");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetIdentifier(), lineId);
    ExpectSameShapes({Shapes(first).back()}, lineBefore);

    // The pin carried into the second slide's pane: stored there as new,
    // then its stored copy leaves the first slide (what the pointer tool's
    // drop asks of the origin).
    qixvState* pin = Find(first, "pin");
    ASSERT_NE(pin, nullptr);
    Send(first, {kMove, 300, 200, kNone});
    first.Annotations().MoveAnnotation(pin, false);
    Point(second);
    Script(second, {{kMove, 100, 100, kNone}, {kDown, 100, 100}, {kUp, 100, 100}, {kClick, 100, 100}});
    ASSERT_EQ(second.Annotations().GetAnnotations().size(), 1u);
    const qixvState* carried = second.Annotations().GetAnnotations()[0].get();
    EXPECT_FALSE(carried->GetIdentifier().empty());
    EXPECT_FALSE(carried->HasLocalIdentifier());

    // Delete the line.
    first.Annotations().DeleteAnnotation(Find(first, "freehand"), false);
    ASSERT_EQ(first.Annotations().GetAnnotations().size(), 1u);
  }

  qixvToolManager manager{qixvViewToolFactory(nullptr)};
  ManagerHost managerHost{manager};
};

using RoundTripTest = RoundTripFixture<::testing::Test>;

TEST_F(RoundTripTest, PlacedEditedCarriedAndDeletedAnnotationsComeBackFromTheSideCarFiles)
{
  if (SampleAbsent()) GTEST_SKIP() << "sample slide absent";
  const fs::path one = CopySample("roundtrip-one", "one.tiff");
  const fs::path two = CopySample("roundtrip-two", "two.tiff");
  auto first = OpenAtScaleOne(one);
  auto second = OpenAtScaleOne(two);
  LetGo letGo{manager};
  PlaceEditCarryAndDelete(*first, *second, [&] {
    EXPECT_EQ(Count(ReadText(SideCar(one)), "<qixviewstate"), 3u);
    std::vector<std::string> ids;
    for (const auto& state : first->Annotations().GetAnnotations()) ids.push_back(state->GetIdentifier());
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
  });
  if (HasFatalFailure()) return;
  EXPECT_EQ(first->Annotations().GetAnnotations()[0]->GetIdentifier(), "1");
  // Stored in the second slide's side-car as new; the drop took the stored
  // copy out of the first slide's (the reopened first slide below holds no
  // pin).
  EXPECT_EQ(second->Annotations().GetAnnotations()[0]->GetIdentifier(), "1");
  const std::vector<Shape> expectedOne = Shapes(*first);
  const std::vector<Shape> expectedTwo = Shapes(*second);

  manager.SetActiveDocument(nullptr);
  manager.SetPointerDocument(nullptr);
  first.reset();
  second.reset();
  for (const fs::path& slide : {one, two}) {
    EXPECT_TRUE(XmlLintAccepts(SideCar(slide))) << slide;
    EXPECT_EQ(Count(ReadText(SideCar(slide)), "<qixviewstate"), 1u) << slide;
  }
  auto reopenedOne = OpenAtScaleOne(one);
  auto reopenedTwo = OpenAtScaleOne(two);
  ExpectSameShapes(Shapes(*reopenedOne), expectedOne);
  ExpectSameShapes(Shapes(*reopenedTwo), expectedTwo);
  EXPECT_TRUE(container->messages.empty());
}

TEST_F(RoundTripTest, SevenKindsDrawnAndReshapedWithTheMouseComeBackWithinAPixel)
{
  if (SampleAbsent()) GTEST_SKIP() << "sample slide absent";
  const fs::path slide = CopySample("roundtrip-mouse", "slide.tiff");
  auto document = OpenAtScaleOne(slide);
  LetGo letGo{manager};
  Point(*document);

  TwoClicks(*document, "circle", {100, 100}, {130, 100});
  Draw("rectangle");  // by a drag
  Script(*document, {{kDown, 150, 60}, {kDragStart, 150, 60}, {kDrag, 170, 80}, {kDrag, 190, 90}, {kDragEnd, 190, 90}});
  TwoClicks(*document, "ruler", {60, 200}, {140, 230});
  TwoClicks(*document, "pointer", {250, 60}, {300, 90});
  Vertices(*document, "freehand", {{200, 150}, {240, 150}, {280, 150}, {280, 190}, {240, 200}, {200, 190}});
  Vertices(*document, "freehandline", {{60, 260}, {100, 270}, {140, 260}});
  Pin(*document, {330, 240});
  ASSERT_EQ(document->Annotations().GetAnnotations().size(), 7u);

  // The circle's right handle dragged 10 pixels out.
  qixvState* circle = Find(*document, "circle");
  ASSERT_NE(circle, nullptr);
  Edit(*document, circle);
  Script(*document, {{kMove, 130, 100, kNone}, {kDown, 130, 100}, {kDragStart, 130, 100}, {kDrag, 135, 100},
                     {kDrag, 140, 100}, {kDragEnd, 140, 100}, {kUp, 140, 100}});
  EXPECT_NEAR(dynamic_cast<const qixCircleAnnotation*>(circle->GetAnnotation())->GetRadius(), 40.0f, 0.5f);
  document->Annotations().SaveAnnotation(circle);

  // Three vertices of the outline moved together, one inserted, two deleted.
  qixvState* outline = nullptr;
  for (const auto& state : document->Annotations().GetAnnotations())
    if (state->GetAnnotation()->GetTypeName() == "freehand" && state->GetAnnotation()->GetPolygon().GetPoints().size() == 6)
      outline = state.get();
  ASSERT_NE(outline, nullptr);
  qixvToolAnnotationEdit& edit = Edit(*document, outline);
  for (const qixPoint p : {qixPoint{200, 150}, qixPoint{240, 150}, qixPoint{280, 150}})
    Script(*document, {{kMove, p.x, p.y, kNone}, {kClick, p.x, p.y, 0, kShift}});
  EXPECT_EQ(edit.GetSelectedVertices().size(), 3u);
  Script(*document, {{kMove, 240, 150, kNone}, {kDown, 240, 150}, {kDragStart, 240, 150}, {kDrag, 240, 145},
                     {kDrag, 240, 140}, {kDragEnd, 240, 140}, {kUp, 240, 140}});
  Script(*document, {{kMove, 250, 140, kNone}, {kClick, 250, 140}});  // clears the selection
  Script(*document, {{kMove, 280, 170, kNone}, {kDouble, 280, 170}});  // on the right edge
  EXPECT_EQ(outline->GetAnnotation()->GetPolygon().GetPoints().size(), 7u);
  Script(*document, {{kMove, 250, 140, kNone}, {kClick, 250, 140}});  // the new vertex was selected
  for (const qixPoint p : {qixPoint{240, 200}, qixPoint{200, 190}})
    Script(*document, {{kMove, p.x, p.y, kNone}, {kClick, p.x, p.y, 0, kShift}});
  edit.OnKey(1, kDelete, 0);
  const std::vector<qixPointF> reshaped = outline->GetAnnotation()->GetPolygon().GetPoints();
  ASSERT_EQ(reshaped.size(), 5u);
  EXPECT_NEAR(reshaped[0].y, -10.0f, 1.0f);  // (200, 150), the image centre, moved 10 up
  document->Annotations().SaveAnnotation(outline);
  manager.SetTool(qixvToolPointerId, nullptr, true);

  // Two count marks, left and right button.
  manager.SetTool(qixvToolCounterId, nullptr, true);
  Script(*document, {{kClick, 320, 120, 0}, {kClick, 340, 140, 1}});
  manager.SetTool(qixvToolPointerId, nullptr, true);
  ASSERT_EQ(document->Annotations().GetAnnotations().size(), 9u);
  EXPECT_TRUE(document->Annotations().HasCountMarks());

  const std::vector<Shape> expected = Shapes(*document);
  manager.SetActiveDocument(nullptr);
  manager.SetPointerDocument(nullptr);
  document.reset();
  EXPECT_TRUE(XmlLintAccepts(SideCar(slide)));
  auto reopened = OpenAtScaleOne(slide);
  ExpectSameShapes(Shapes(*reopened), expected);
  EXPECT_TRUE(container->messages.empty());
}

// The same steps on two served slides: the double's stored objects are what
// the documents showed, and what the slides show when opened again.
class ServedRoundTripTest : public RoundTripFixture<servetest::ServeTest> {
 protected:
  std::unique_ptr<qixvImageDocument> OpenServed(const std::string& objectId)
  {
    if (!core) {
      core = std::make_shared<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                      servetest::TestSettings());
      qixServeSignInResult result;
      core->SignIn(result, "alice", "secret", -1, false);
    }
    return AtScaleOne(Make(OpenServeImage(
        core, qixUrl(Server().Url("/slides/connect/view?objectid=" + objectId + "&auth=tok")), true)));
  }

  // The double's stored states of a slide, read in the document's frame,
  // and their object ids.
  std::vector<std::unique_ptr<qixvState>> Stored(const std::string& parent, const qixAnnotationTransform& transform,
                                                 std::vector<std::string>& ids)
  {
    std::vector<std::unique_ptr<qixvState>> states;
    qixXmlDocument store;
    if (!store.Parse(Server().StoredObjects(), false)) {
      ADD_FAILURE() << "the store does not parse: " << Server().StoredObjects();
      return states;
    }
    for (const qixXmlNode* list = FindXmlNode(&store, {"store", "objects"}); list != nullptr;
         list = FindXmlNextSibling(list, "objects")) {
      if (GetXmlAttribute(list, "parent").GetString(false) != parent) continue;
      for (const qixXmlNode* object = FindXmlElement(list, "object"); object != nullptr;
           object = FindXmlNextSibling(object, "object")) {
        ids.push_back(GetXmlElementValue(object, "id", qixVariant("")).GetString(false));
        states.push_back(std::make_unique<qixvState>(FindXmlNode(object, {"content", "qixviewstate"}), transform));
      }
    }
    return states;
  }

  std::shared_ptr<qixServeCoreConnection> core;
};

TEST_F(ServedRoundTripTest, PlacedEditedCarriedAndDeletedAnnotationsAreTheServersObjects)
{
  const fs::path none = Dir() / "none.xml";
  {
    std::ofstream out(none);
    out << "<objects/>";
  }
  Start("annotations=" + none.string());
  auto first = OpenServed("5");
  auto second = OpenServed("6");
  LetGo letGo{manager};
  PlaceEditCarryAndDelete(*first, *second, [&] {
    std::vector<std::string> ids;
    Stored("5", first->Annotations().GetAnnotationTransform(), ids);
    EXPECT_EQ(ids.size(), 3u);
  });
  if (HasFatalFailure()) return;
  const qixAnnotationTransform transform = first->Annotations().GetAnnotationTransform();
  const std::vector<Shape> expectedOne = Shapes(*first);
  const std::vector<Shape> expectedTwo = Shapes(*second);
  const std::string idOne = first->Annotations().GetAnnotations()[0]->GetIdentifier();
  const std::string idTwo = second->Annotations().GetAnnotations()[0]->GetIdentifier();
  EXPECT_NE(idOne, idTwo);

  manager.SetActiveDocument(nullptr);
  manager.SetPointerDocument(nullptr);
  first.reset();
  second.reset();
  for (const auto& [parent, id, expected] : {std::tuple{"5", idOne, expectedOne}, std::tuple{"6", idTwo, expectedTwo}}) {
    SCOPED_TRACE(parent);
    std::vector<std::string> ids;
    ExpectSameShapes(Shapes(Stored(parent, transform, ids)), expected);
    EXPECT_EQ(ids, std::vector<std::string>{id});
  }
  auto reopenedOne = OpenServed("5");
  auto reopenedTwo = OpenServed("6");
  ExpectSameShapes(Shapes(*reopenedOne), expectedOne);
  ExpectSameShapes(Shapes(*reopenedTwo), expectedTwo);
  EXPECT_TRUE(container->messages.empty());
}

}  // namespace
}  // namespace annotationtest
