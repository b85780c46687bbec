// Annotation states drawn by the scene renderer on the CPU device: a
// circle's outline in its colour at its radius with its shadow below and
// right, a pin at one screen size whatever the zoom; and a state's title
// tag placed at its shape and shown or hidden with the fade.
#include "tests/viewer/support/RocketTestSupport.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/font/FontDatabase.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/render/SceneOverlaySupport.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace overlaytest;

std::unique_ptr<qixvState> CircleState(const qixPointF& centre, float radius, const qixColor& colour)
{
  qixCircleAnnotation model(qixAnnotationTransform{}, 3);
  model.SetCircle(centre, radius);
  model.SetColour(colour);
  return std::make_unique<qixvState>(centre, 1.0f, qixAnnotationTransform{}, WrapAnnotation(model));
}

std::unique_ptr<qixvState> PinState(const qixPointF& point)
{
  qixPinAnnotation model{qixAnnotationTransform{}};
  model.SetPosition(point);
  return std::make_unique<qixvState>(point, 1.0f, qixAnnotationTransform{}, WrapAnnotation(model));
}

bool IsGreen(std::uint32_t p) { return Channel(p, 8) > 180 && Channel(p, 16) < 100 && Channel(p, 0) < 100; }
bool IsShadowed(std::uint32_t p) { return Channel(p, 16) < 100 && Channel(p, 8) < 100 && Channel(p, 0) < 100; }

TEST_F(OverlayFixture, CircleOutlineInItsColourWithItsShadowTwoPixelsDownRight)
{
  auto circle = CircleState({0, 0}, 60.0f, qixColor(0.0f, 1.0f, 0.0f));
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->annotations = {circle.get()};
  Draw(*renderer);
  // The view's centre is pixel (128, 96): the outline crosses the axes 60
  // pixels out.
  EXPECT_TRUE(IsGreen(At(188, 96))) << std::hex << At(188, 96);
  EXPECT_TRUE(IsGreen(At(67, 96))) << std::hex << At(67, 96);
  EXPECT_TRUE(IsGreen(At(128, 36))) << std::hex << At(128, 36);
  EXPECT_TRUE(IsGreen(At(128, 155))) << std::hex << At(128, 155);
  EXPECT_EQ(At(128, 96), kBackground);  // inside
  // The shadow shows right of and below the outline, never left or above.
  EXPECT_TRUE(IsShadowed(At(190, 96))) << std::hex << At(190, 96);
  EXPECT_TRUE(IsShadowed(At(128, 158))) << std::hex << At(128, 158);
  EXPECT_EQ(At(65, 96), kBackground);
  EXPECT_EQ(At(128, 33), kBackground);
}

TEST_F(OverlayFixture, PinKeepsItsScreenSizeAtEveryZoom)
{
  auto pin = PinState({100, 0});
  std::vector<int> covered;
  for (const float scale : {1.0f, 4.0f}) {
    auto renderer = MakeRenderer(qixPosition(0, 0, scale));
    renderer->annotations = {pin.get()};
    renderer->storeScreenPositions = true;
    Draw(*renderer);
    const int x = 128 + static_cast<int>(100 / scale);
    EXPECT_EQ(pin->GetViewerAnnotation()->screenPosition, (qixPoint{x, 96}));
    int count = 0;
    for (int dy = -20; dy <= 20; ++dy)
      for (int dx = -20; dx <= 20; ++dx)
        count += At(x + dx, 96 + dy) != kBackground;
    covered.push_back(count);
  }
  EXPECT_GT(covered[0], 150);
  EXPECT_EQ(covered[0], covered[1]);
}

// A view that reads its shapes only when the change count moves: after
// each change of a shape (and a pan by whole pixels that reads nothing),
// the next frame shows what a frame that reads every shape shows (both
// through the kept layer).
TEST_F(OverlayFixture, EachChangeOfAShapeShowsInTheNextFrame)
{
  std::vector<std::unique_ptr<qixvState>> states;
  states.push_back(CircleState({0, 0}, 60.0f, qixColor(0.0f, 1.0f, 0.0f)));
  states.push_back(CircleState({-40, 10}, 30.0f, qixColor(0.0f, 0.0f, 1.0f)));
  std::vector<qixvSceneAnnotation*> shown = {states[0].get(), states[1].get()};
  qixPosition position(0, 0, 1);
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"first", [] {}},
      {"colour", [&] { states[0]->GetAnnotation()->SetColour(qixColor(1.0f, 0.0f, 0.0f)); }},
      {"geometry", [&] { dynamic_cast<qixCircleAnnotation&>(*states[1]->GetAnnotation()).SetCircle({-40, 10}, 45.0f); }},
      {"hidden", [&] { shown = {states[0].get()}; }},
      {"shown again", [&] { shown = {states[0].get(), states[1].get()}; }},
      {"added", [&] {
         states.push_back(CircleState({50, -20}, 20.0f, qixColor(1.0f, 1.0f, 0.0f)));
         shown.push_back(states.back().get());
       }},
      {"removed", [&] {
         shown.erase(shown.begin());
         states.erase(states.begin());
       }},
      {"replaced in place", [&] {
         // A new shape where the removed one was: the list may look alike.
         states[0] = CircleState({-40, 10}, 25.0f, qixColor(0.0f, 1.0f, 1.0f));
         shown[0] = states[0].get();
       }},
  };
  const auto frame = [&](bool counted) {
    auto renderer = MakeRenderer(position);
    renderer->annotations = shown;
    renderer->keepAnnotationLayer = true;
    renderer->annotationChangeCount = counted ? qixAnnotation::GetChangeCount() : 0;
    Draw(*renderer);
    return Pixels();
  };
  std::vector<std::uint32_t> before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    const std::vector<std::uint32_t> counted = frame(true);
    EXPECT_EQ(counted, frame(false));
    EXPECT_NE(counted, before);
    before = counted;
    // Nothing changed but the place: the frame reads nothing anew.
    position.x += 3.0f;
    EXPECT_EQ(frame(true), frame(false));
  }
}

// The document's view and its magnifier draw from one set of assets, each
// with its own kept reading (its own shapes, at its own scale): frames of
// the two in turns, with a change between some, each show what a frame
// that reads every shape shows.
TEST_F(OverlayFixture, TwoViewsOfOneAssetsInTurnsEachShowTheirOwnShapes)
{
  auto a = CircleState({0, 0}, 60.0f, qixColor(0.0f, 1.0f, 0.0f));
  auto b = CircleState({-30, 10}, 25.0f, qixColor(0.0f, 0.0f, 1.0f));
  struct View {
    std::size_t slot;
    float scale;
    std::vector<qixvSceneAnnotation*> shown;
  };
  View views[] = {{0, 1.0f, {a.get(), b.get()}}, {1, 0.5f, {b.get()}}};
  const auto frame = [&](const View& view, bool counted) {
    auto renderer = MakeRenderer(qixPosition(0, 0, view.scale));
    renderer->annotations = view.shown;
    renderer->keepAnnotationLayer = view.slot == 0;
    renderer->annotationChangeCount = counted ? qixAnnotation::GetChangeCount() : 0;
    renderer->annotationWalkSlot = view.slot;
    Draw(*renderer);
    return Pixels();
  };
  const std::function<void()> changes[] = {
      [] {},
      [&] { b->GetAnnotation()->SetColour(qixColor(1.0f, 0.0f, 0.0f)); },
      [&] { views[1].shown = {a.get(), b.get()}; },
      [&] { views[0].shown = {a.get()}; },
  };
  int step = 0;
  for (const std::function<void()>& change : changes) {
    change();
    for (int round = 0; round < 2; ++round)
      for (const View& view : views) {
        SCOPED_TRACE("change " + std::to_string(step) + ", slot " + std::to_string(view.slot));
        const std::vector<std::uint32_t> counted = frame(view, true);
        EXPECT_EQ(counted, frame(view, false));
      }
    ++step;
  }
}

// A shown document that title tags go in, for the test's length.
class TagDocument {
 public:
  // False (and a reason) when it cannot be made.
  bool Open(std::string& why)
  {
    if (!std::filesystem::exists(annottest::kTagFont)) {
      why = "fonts-dejavu-core is not installed";
      return false;
    }
    Rocket::Core::SetSystemInterface(&m_system);
    m_initialised = Rocket::Core::Initialise();
    if (!m_initialised || !Rocket::Core::FontDatabase::LoadFontFace(annottest::kTagFont)) {
      why = "no font face";
      return false;
    }
    m_context = Rocket::Core::CreateContext("tags", Rocket::Core::Vector2i(600, 400), &m_render);
    if (m_context == nullptr) {
      why = "no context";
      return false;
    }
    document = m_context->LoadDocumentFromMemory(
        "<rml><head><style>body { font-family: DejaVu Sans; font-size: 14px; width: 600px; height: 400px; }"
        ".annotationTag { position: absolute; }</style></head><body/></rml>");
    if (document == nullptr) {
      why = "no document";
      return false;
    }
    document->Show();
    document->RemoveReference();
    return true;
  }
  ~TagDocument()
  {
    if (m_context != nullptr)
      m_context->RemoveReference();
    if (m_initialised)
      Rocket::Core::Shutdown();
    Rocket::Core::SetSystemInterface(nullptr);
  }

  Rocket::Core::ElementDocument* document = nullptr;

 private:
  annottest::QuietSystem m_system;
  annottest::NullRender m_render;
  Rocket::Core::Context* m_context = nullptr;
  bool m_initialised = false;
};

// A view that reads its shapes only when the change count moves: a title
// given to a shape, or changed, is its tag's text in the next frame.
TEST_F(OverlayFixture, ATitleGivenOrChangedIsTheTagsTextInTheNextFrame)
{
  std::string why;
  TagDocument tags;
  if (!tags.Open(why))
    GTEST_SKIP() << why;
  {
    auto state = CircleState({0, 0}, 50.0f, qixColor(0.0f, 1.0f, 0.0f));
    qixPosition position(0, 0, 1);
    const auto frame = [&] {
      auto renderer = MakeRenderer(position);
      renderer->annotations = {state.get()};
      renderer->keepAnnotationLayer = true;
      renderer->annotationChangeCount = qixAnnotation::GetChangeCount();
      Draw(*renderer, tags.document);
      position.x += 3.0f;
    };
    frame();
    frame();
    EXPECT_EQ(state->PeekTag(), nullptr);
    state->SetTitle("Tumour");
    state->SetShowTitle(true);
    frame();
    ASSERT_NE(state->PeekTag(), nullptr);
    EXPECT_EQ(state->PeekTag()->GetText(), "Tumour");
    frame();
    state->SetTitle("Stroma");
    frame();
    ASSERT_NE(state->PeekTag(), nullptr);
    EXPECT_EQ(state->PeekTag()->GetText(), "Stroma");
  }
}

TEST(SceneOverlayTagTest, TheTagSitsAtTheShapeAndFollowsTheFade)
{
  std::string why;
  TagDocument tags;
  if (!tags.Open(why))
    GTEST_SKIP() << why;
  Rocket::Core::ElementDocument* document = tags.document;
  {
    auto state = CircleState({0, 0}, 50.0f, qixColor(0.0f, 1.0f, 0.0f));
    state->SetTitle("Tumour");
    state->SetShowTitle(true);
    const qixvSceneView camera(qixPosition(0, 0, 1), {600, 400});
    std::int32_t side = 0;
    const qixPoint anchor = state->GetViewerAnnotation()->GetTagScreenPosition(camera, side);

    state->UpdateSceneTag(document, camera);
    ASSERT_NE(state->PeekTag(), nullptr);
    Rocket::Core::Element* element = document->GetElementById(state->PeekTag()->GetId());
    ASSERT_NE(element, nullptr);
    // Side 0 puts the tag 2 pixels right of and below its anchor.
    ASSERT_EQ(side, 0);
    EXPECT_EQ(element->GetProperty("left")->number, static_cast<float>(anchor.x + 2));
    EXPECT_EQ(element->GetProperty("top")->number, static_cast<float>(anchor.y + 2));
    const Rocket::Core::Property* display = element->GetProperty("display");
    EXPECT_TRUE(display == nullptr || !display->IsKeyword("none"));

    state->SetSceneFade(0.5f, 0.0f);
    state->UpdateSceneTag(document, camera);
    EXPECT_TRUE(element->GetProperty("display")->IsKeyword("none"));
    state->SetSceneFade(0.6f, 0.1f);
    state->UpdateSceneTag(document, camera);
    EXPECT_TRUE(element->GetProperty("display")->IsKeyword("block"));
  }
}

}  // namespace
