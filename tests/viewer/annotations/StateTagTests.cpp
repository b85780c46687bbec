// Viewer states and their title tags in a headless GUI context with a real
// font: when tags appear, change and go, what the tag element holds and
// where it is placed, and the state lists.
#include "AnnotationTestSupport.h"
#include "RocketTestSupport.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/font/FontDatabase.h"
#include "viewer/annotations/qixvState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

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

class CountingWatcher final : public qixvStateWatcher {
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
  CountingWatcher watcher;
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
