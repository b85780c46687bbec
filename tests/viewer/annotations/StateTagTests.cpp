// Viewer states and their title tags in a headless GUI context with a real
// font: when tags appear, change and go, what the tag element holds and
// where it is placed, and the state lists.
#include "AnnotationTestSupport.h"
#include "tests/viewer/support/RocketTestSupport.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/font/FontDatabase.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixvSceneView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using annottest::CalibratedTransform;

constexpr const char* kDocument =
    "<rml><head><style>body { font-family: DejaVu Sans; font-size: 14px; width: 600px; height: 400px; }"
    ".annotationTag { position: absolute; }</style></head><body/></rml>";

class TagContext : public ::testing::Test {
 protected:
  void SetUp() override
  {
    if (!std::filesystem::exists(annottest::kTagFont))
      GTEST_SKIP() << "fonts-dejavu-core is not installed";
    Rocket::Core::SetSystemInterface(&system);
    ASSERT_TRUE(Rocket::Core::Initialise());
    ASSERT_TRUE(Rocket::Core::FontDatabase::LoadFontFace(annottest::kTagFont));
    context = Rocket::Core::CreateContext("annotations", Rocket::Core::Vector2i(600, 400), &render);
    ASSERT_NE(context, nullptr);
    first = Load();
    second = Load();
  }

  void TearDown() override
  {
    states.clear();
    if (context != nullptr)
      context->RemoveReference();
    context = nullptr;
    if (Rocket::Core::IsInitialised())
      Rocket::Core::Shutdown();
    Rocket::Core::SetSystemInterface(nullptr);
  }

  Rocket::Core::ElementDocument* Load()
  {
    Rocket::Core::ElementDocument* document = context->LoadDocumentFromMemory(kDocument);
    EXPECT_NE(document, nullptr);
    document->Show();
    document->RemoveReference();
    return document;
  }

  static int CountTags(Rocket::Core::Element* document)
  {
    int n = 0;
    for (int i = 0; i < document->GetNumChildren(); ++i)
      n += document->GetChild(i)->IsClassSet("annotationTag") ? 1 : 0;
    return n;
  }

  // A titled circle state (measure type 0: no measurement text).
  qixvState& AddCircleState(const qixString& title, bool showTitle)
  {
    qixCircleAnnotation circle(CalibratedTransform(), 0);
    circle.SetCircle({10, 10}, 5);
    auto state = std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, CalibratedTransform(),
                                             std::make_unique<qixCircleAnnotation>(circle));
    state->SetTitle(title);
    state->SetShowTitle(showTitle);
    states.push_back(std::move(state));
    return *states.back();
  }

  annottest::QuietSystem system;
  annottest::NullRender render;
  Rocket::Core::Context* context = nullptr;
  Rocket::Core::ElementDocument* first = nullptr;
  Rocket::Core::ElementDocument* second = nullptr;
  qixvStateList states;
};

TEST_F(TagContext, TagTextIsShownLiterallyAndSizedToIt)
{
  qixvAnnotationTag tag(first, "a <b>bold</b> & more");
  tag.Create();
  Rocket::Core::Element* element = first->GetElementById(tag.GetId());
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->IsClassSet("annotationTag"));
  Rocket::Core::Element* text = element->GetElementById("tagtext");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->GetNumChildren(), 1);
  EXPECT_EQ(text->GetChild(0)->GetTagName(), "#text");
  const Rocket::Core::Property* width = element->GetProperty("width");
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(width->number, static_cast<float>(static_cast<int>(text->GetOffsetWidth()) + 1));
  EXPECT_GT(width->number, 20.0f);

  // Further tags of the same document are sized to their own texts, not to
  // the first tag's ("tagtext" is in every tag).
  for (const char* further : {"x", "a far longer text than the first tag holds"}) {
    SCOPED_TRACE(further);
    qixvAnnotationTag next(first, further);
    next.Create();
    Rocket::Core::Element* nextElement = first->GetElementById(next.GetId());
    ASSERT_NE(nextElement, nullptr);
    Rocket::Core::Element* nextText = nextElement->GetFirstChild();
    ASSERT_NE(nextText, nullptr);
    ASSERT_EQ(nextText->GetId(), "tagtext");
    EXPECT_EQ(nextElement->GetProperty("width")->number,
              static_cast<float>(static_cast<int>(nextText->GetOffsetWidth()) + 1));
  }
}

struct PlaceCase {
  int side;
  int left;
  int top;
};

class TagPlacement : public TagContext, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(TagPlacement, SitsOnTheSideAskedFor)
{
  qixvAnnotationTag tag(first, "tag");
  tag.Create();
  Rocket::Core::Element* element = first->GetElementById(tag.GetId());
  ASSERT_NE(element, nullptr);
  element->SetProperty("width", "40px");
  element->SetProperty("height", "20px");
  context->Update();
  ASSERT_EQ(element->GetOffsetWidth(), 40.0f);
  tag.Place(100, 50, GetParam().side);
  EXPECT_EQ(element->GetProperty("left")->number, static_cast<float>(GetParam().left));
  EXPECT_EQ(element->GetProperty("top")->number, static_cast<float>(GetParam().top));
}

INSTANTIATE_TEST_SUITE_P(Sides, TagPlacement,
                         ::testing::Values(PlaceCase{0, 102, 52}, PlaceCase{1, 61, 52}, PlaceCase{2, 102, 31},
                                           PlaceCase{3, 61, 31}));

// The tags in the pane's own page (the view's "imagearea.rml" with its
// style sheet), placed as the scene renderer places them each frame: they
// stand beside their shapes, in pane pixels, and move with every pan, zoom
// and turn of the view. The page reaches beyond the camera's 600 x 400 to
// the right and below, so that no tag meets the pane's edge (where it would
// turn inwards).
TEST_F(TagContext, PaneTagsStandBesideTheirShapesThroughPanZoomAndTurn)
{
  ASSERT_TRUE(Rocket::Core::FontDatabase::LoadFontFace(annottest::kTagFont, "Latin"));
  Rocket::Core::ElementDocument* page =
      context->LoadDocument((std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui" / "imagearea.rml").string());
  ASSERT_NE(page, nullptr);
  page->Show();
  page->RemoveReference();
  page->SetProperty("left", "0px");
  page->SetProperty("top", "0px");
  page->SetProperty("width", "1000px");
  page->SetProperty("height", "700px");
  Rocket::Core::Element* area = page->GetElementById("imagearea");
  ASSERT_NE(area, nullptr);

  // A measured circle and a ruler; their tags hold the measurements.
  const qixPointF centre{50.0f, -20.0f};
  const float radius = 60.0f;
  qixCircleAnnotation circle(CalibratedTransform(), 3);
  circle.SetCircle(centre, radius);
  qixvState circleState({0, 0}, 1.0f, CalibratedTransform(), std::make_unique<qixCircleAnnotation>(circle));
  const qixPointF rulerFrom{-200.0f, 100.0f}, rulerTo{100.0f, 160.0f};
  qixRulerAnnotation ruler(CalibratedTransform(), 1);
  ruler.SetEnds(rulerFrom, rulerTo);
  qixvState rulerState({0, 0}, 1.0f, CalibratedTransform(), std::make_unique<qixRulerAnnotation>(ruler));
  circleState.WrapStateAnnotation();
  rulerState.WrapStateAnnotation();

  struct View {
    const char* what;
    qixPosition position;
  };
  const View views[] = {
      {"start", {0.0f, 0.0f, 1.0f, 0.0f}},
      {"panned by 300 pixels", {300.0f, 0.0f, 1.0f, 0.0f}},
      {"zoomed in", {0.0f, 0.0f, 0.5f, 0.0f}},
      {"turned by 90 degrees", {0.0f, 0.0f, 1.0f, 90.0f}},
      {"panned, zoomed out and turned", {-40.0f, 60.0f, 1.5f, 30.0f}},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.what);
    const qixvSceneView camera(v.position, {600, 400}, {0, 0, 600, 400});
    circleState.UpdateSceneTag(area, camera);
    rulerState.UpdateSceneTag(area, camera);
    context->Update();
    const Rocket::Core::Vector2f origin = area->GetAbsoluteOffset(Rocket::Core::Box::BORDER);

    qixvAnnotationTag* circleTag = circleState.GetTag(area);
    ASSERT_NE(circleTag, nullptr);
    Rocket::Core::Element* element = area->GetElementById(circleTag->GetId());
    ASSERT_NE(element, nullptr);
    EXPECT_FALSE(circleTag->GetText().empty());
    // Absolutely placed: the laid-out corner is where the renderer put it.
    const Rocket::Core::Vector2f corner = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER) - origin;
    EXPECT_EQ(corner.x, element->GetProperty("left")->number);
    EXPECT_EQ(corner.y, element->GetProperty("top")->number);
    // The circle's tag starts just below and right of the outline's point
    // at 45 degrees on the screen, whatever the view's angle.
    const qixPoint middle = camera.ImageToScreen(centre);
    const float onScreen = radius / v.position.scale;
    EXPECT_NEAR(corner.x, middle.x + onScreen * std::sqrt(0.5f) + 2.0f, 1.5f);
    EXPECT_NEAR(corner.y, middle.y + onScreen * std::sqrt(0.5f) + 2.0f, 1.5f);

    // The ruler's tag has a corner at the middle of its line on the screen.
    qixvAnnotationTag* rulerTag = rulerState.GetTag(area);
    ASSERT_NE(rulerTag, nullptr);
    Rocket::Core::Element* rulerElement = area->GetElementById(rulerTag->GetId());
    ASSERT_NE(rulerElement, nullptr);
    const Rocket::Core::Vector2f r = rulerElement->GetAbsoluteOffset(Rocket::Core::Box::BORDER) - origin;
    const float w = rulerElement->GetOffsetWidth(), h = rulerElement->GetOffsetHeight();
    EXPECT_GT(w, 20.0f);
    const qixPoint a = camera.ImageToScreen(rulerFrom), b = camera.ImageToScreen(rulerTo);
    const qixPointF mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    float nearest = 1e9f;
    for (const qixPointF c : {qixPointF{r.x, r.y}, qixPointF{r.x + w, r.y}, qixPointF{r.x, r.y + h},
                              qixPointF{r.x + w, r.y + h}})
      nearest = std::min(nearest, std::hypot(c.x - mid.x, c.y - mid.y));
    EXPECT_LT(nearest, 4.0f);
  }

  // Readable on a white slide: a dark plate under white text.
  qixvAnnotationTag* tag = circleState.GetTag(area);
  Rocket::Core::Element* element = area->GetElementById(tag->GetId());
  const Rocket::Core::Colourb plate = element->GetProperty("background-color")->colour;
  const Rocket::Core::Colourb text = element->GetProperty("color")->colour;
  EXPECT_GE(plate.alpha, 200);
  EXPECT_LT(plate.red + plate.green + plate.blue, 150);
  EXPECT_EQ(text.red + text.green + text.blue, 3 * 255);
  circleState.ReleaseTag();
  rulerState.ReleaseTag();
}

// Tags in the pane's own page near each edge of a 600 x 400 pane: the box
// the engine lays out is as wide as the text with the plate's padding and
// border (not wider), and it lies wholly inside the pane, turned to the
// other side of its anchor or pushed inwards where the side asked for
// would cross an edge.
TEST_F(TagContext, PaneTagsFitTheirTextAndStayInsideThePane)
{
  ASSERT_TRUE(Rocket::Core::FontDatabase::LoadFontFace(annottest::kTagFont, "Latin"));
  Rocket::Core::ElementDocument* page =
      context->LoadDocument((std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui" / "imagearea.rml").string());
  ASSERT_NE(page, nullptr);
  page->Show();
  page->RemoveReference();
  page->SetProperty("left", "0px");
  page->SetProperty("top", "0px");
  page->SetProperty("width", "600px");
  page->SetProperty("height", "400px");
  Rocket::Core::Element* area = page->GetElementById("imagearea");
  ASSERT_NE(area, nullptr);
  context->Update();

  struct Case {
    const char* what;
    int x, y, side;
    int left, top;  // where the box's corner is to stand; -1: anywhere inside
  };
  const Case cases[] = {
      {"in the middle", 300, 200, 0, 302, 202},
      {"at the right edge, asked to the right", 590, 200, 0, -1, 202},
      {"at the right edge, asked to the right and above", 598, 200, 2, -1, -1},
      {"a few pixels from the right edge", 595, 100, 0, -1, 102},
      {"at the left edge, asked to the left", 5, 200, 1, 7, 202},
      {"at the bottom, asked below", 300, 395, 0, 302, -1},
      {"at the top, asked above", 300, 3, 2, 302, 5},
      {"in the bottom right corner", 599, 399, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qixvAnnotationTag tag(area, "Region of interest 12.5 mm");
    tag.Create();
    tag.Place(c.x, c.y, c.side);
    context->Update();
    Rocket::Core::Element* element = area->GetElementById(tag.GetId());
    ASSERT_NE(element, nullptr);
    Rocket::Core::Element* text = element->GetFirstChild();
    ASSERT_NE(text, nullptr);
    const Rocket::Core::Box& box = element->GetBox();
    // The plate: the text's own width, plus at most the one pixel that
    // keeps it from wrapping (and the text's rounding).
    const float textWidth = text->GetOffsetWidth();
    EXPECT_GT(textWidth, 100.0f);
    EXPECT_GE(box.GetSize(Rocket::Core::Box::CONTENT).x, textWidth);
    EXPECT_LE(box.GetSize(Rocket::Core::Box::CONTENT).x, textWidth + 2.0f);
    // One line of text.
    EXPECT_LT(element->GetOffsetHeight(), 30.0f);
    const Rocket::Core::Vector2f corner =
        element->GetAbsoluteOffset(Rocket::Core::Box::BORDER) - area->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    EXPECT_GE(corner.x, 0.0f);
    EXPECT_GE(corner.y, 0.0f);
    EXPECT_LE(corner.x + element->GetOffsetWidth(), 600.0f);
    EXPECT_LE(corner.y + element->GetOffsetHeight(), 400.0f);
    // Turned to the anchor's other side, it still touches the anchor.
    EXPECT_LE(corner.x, static_cast<float>(c.x) + 2.0f);
    EXPECT_GE(corner.x + element->GetOffsetWidth(), static_cast<float>(c.x) - 2.0f);
    if (c.left >= 0) {
      EXPECT_EQ(corner.x, static_cast<float>(c.left));
    }
    if (c.top >= 0) {
      EXPECT_EQ(corner.y, static_cast<float>(c.top));
    }
  }

  // The tag of a shape beyond the pane's edge stays beside it, beyond the
  // edge too, rather than waiting at the edge.
  qixvAnnotationTag away(area, "Away");
  away.Create();
  away.Place(700, 100, 1);
  away.Place(-50, 100, 0);
  context->Update();
  EXPECT_EQ(area->GetElementById(away.GetId())->GetProperty("left")->number, -48.0f);
}

TEST_F(TagContext, EqualTextsMakeDistinctElementsAndARemovedOneComesBack)
{
  qixvAnnotationTag a(first, "same");
  qixvAnnotationTag b(first, "same");
  a.Create();
  b.Create();
  EXPECT_NE(a.GetId(), b.GetId());
  EXPECT_EQ(CountTags(first), 2);
  first->RemoveChild(first->GetElementById(a.GetId()));
  a.Place(10, 10, 0);
  EXPECT_NE(first->GetElementById(a.GetId()), nullptr);
  a.SetVisible(false);
  EXPECT_TRUE(first->GetElementById(a.GetId())->GetProperty("display")->IsKeyword("none"));
}

TEST_F(TagContext, TagFollowsTitleAndShowFlag)
{
  qixvState& state = AddCircleState("", true);
  EXPECT_EQ(state.GetTag(first), nullptr);
  state.SetTitle("First");
  qixvAnnotationTag* tag = state.GetTag(first);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetText(), "First");
  EXPECT_EQ(state.GetTag(first), tag);
  state.SetTitle("Second");
  tag = state.GetTag(first);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetText(), "Second");
  EXPECT_EQ(CountTags(first), 1);
  state.SetShowTitle(false);
  EXPECT_EQ(state.GetTag(first), nullptr);
  EXPECT_EQ(CountTags(first), 0);
}

TEST_F(TagContext, RulerWithoutTitleShowsItsLength)
{
  qixRulerAnnotation ruler(CalibratedTransform(), 1);
  ruler.SetEnds({0, 0}, {400, 0});
  qixvState state({0, 0}, 1.0f, CalibratedTransform(), std::make_unique<qixRulerAnnotation>(ruler));
  qixvAnnotationTag* tag = state.GetTag(first);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetText(), ruler.GetMeasurementText());
  EXPECT_FALSE(tag->GetText().empty());
}

TEST_F(TagContext, AnotherDocumentGetsANewTagAndTheFirstKeepsItsElement)
{
  qixvState& state = AddCircleState("Moved", true);
  ASSERT_NE(state.GetTag(first), nullptr);
  qixvAnnotationTag* tag = state.GetTag(second);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetParent(), second);
  EXPECT_EQ(CountTags(first), 1);
  EXPECT_EQ(CountTags(second), 1);
}

TEST_F(TagContext, ReleaseStateTagsAllOrOnlyThoseInTheSet)
{
  for (const char* title : {"one", "two", "three"})
    ASSERT_NE(AddCircleState(title, true).GetTag(first), nullptr);
  ReleaseStateTags(states, true, {states[1].get()});
  EXPECT_NE(states[0]->PeekTag(), nullptr);
  EXPECT_EQ(states[1]->PeekTag(), nullptr);
  EXPECT_NE(states[2]->PeekTag(), nullptr);
  EXPECT_EQ(CountTags(first), 2);
  ReleaseStateTags(states, false, {});
  for (const auto& state : states)
    EXPECT_EQ(state->PeekTag(), nullptr);
  EXPECT_EQ(CountTags(first), 0);
}

class TagCountingWatcher final : public qixvStateWatcher {
 public:
  void OnStateDestroyed(qixvState* state) override
  {
    ++told;
    lastHadAnnotation = state->GetAnnotation() != nullptr;
  }
  int told = 0;
  bool lastHadAnnotation = false;
};

TEST(StateLists, CopyTakesTheAnnotationsOverAsViewerObjects)
{
  qixAnnotationStateList models;
  for (float radius : {1.0f, 2.0f, 3.0f}) {
    qixCircleAnnotation circle(CalibratedTransform(), 0);
    circle.SetCircle({0, 0}, radius);
    models.push_back(std::make_shared<qixAnnotationState>(CalibratedTransform(), qixPointF{1, 2}, 0.5f,
                                                          std::make_unique<qixCircleAnnotation>(circle)));
    models.back()->SetIdentifier("id" + std::to_string(static_cast<int>(radius)));
  }
  qixvStateList copies = CopyStateList(models);
  ASSERT_EQ(copies.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    auto* circle = dynamic_cast<qixvCircleAnnotation*>(copies[i]->GetViewerAnnotation());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetRadius(), static_cast<float>(i + 1));
    EXPECT_EQ(copies[i]->GetIdentifier(), models[i]->GetIdentifier());
    EXPECT_EQ(copies[i]->GetScale(), 0.5f);
    EXPECT_EQ(models[i]->GetAnnotation(), nullptr);
  }
  TagCountingWatcher watcher;
  copies[0]->AddWatcher(&watcher);
  ClearStateList(copies);
  EXPECT_TRUE(copies.empty());
  EXPECT_EQ(watcher.told, 1);
  EXPECT_TRUE(watcher.lastHadAnnotation);
}

TEST(StateLists, StateReadFromXmlHoldsAViewerObject)
{
  qixPinAnnotation pin(CalibratedTransform());
  pin.SetPosition({5, 6});
  const qixAnnotationState model(CalibratedTransform(), {0, 0}, 1.0f, std::make_unique<qixPinAnnotation>(pin));
  qixXmlDocument document("root");
  const qixXmlNode* element = model.WriteXml(document.first_node(), &document, true, 0.0f);
  const qixvState state(element, CalibratedTransform());
  auto* viewer = dynamic_cast<qixvPinAnnotation*>(state.GetViewerAnnotation());
  ASSERT_NE(viewer, nullptr);
  EXPECT_FLOAT_EQ(viewer->GetPosition().x, 5.0f);
  EXPECT_EQ(GetViewerAnnotation(&state), viewer);
}

}  // namespace
