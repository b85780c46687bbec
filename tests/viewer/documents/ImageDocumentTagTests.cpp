// The annotations' title tags as the image document shows and hides its
// annotations (setting 72): hiding them all releases every tag, showing
// them again releases only the tags of states hidden one by one (they are
// rebuilt when next drawn). A headless GUI context with a real font holds
// the tags.
#include "ImageDocumentTestSupport.h"

#include "annotations/qixCircleAnnotation.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/font/FontDatabase.h"
#include "viewer/annotations/qixvState.h"

#include <filesystem>

namespace imagedoctest {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kPage =
    "<rml><head><style>body { font-family: DejaVu Sans; font-size: 14px; width: 400px; height: 300px; }"
    ".annotationTag { position: absolute; }</style></head><body/></rml>";

class ImageDocumentTagTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    ImageDocumentTest::SetUp();
    Rocket::Core::SetSystemInterface(&system);
    ASSERT_TRUE(Rocket::Core::Initialise());
    ASSERT_TRUE(Rocket::Core::FontDatabase::LoadFontFace(kFont));
    context = Rocket::Core::CreateContext("tags", Rocket::Core::Vector2i(400, 300), &render);
    ASSERT_NE(context, nullptr);
    page = context->LoadDocumentFromMemory(kPage);
    ASSERT_NE(page, nullptr);
    page->Show();
    page->RemoveReference();
  }
  void TearDown() override
  {
    document.reset();
    if (context != nullptr) context->RemoveReference();
    context = nullptr;
    if (Rocket::Core::IsInitialised()) Rocket::Core::Shutdown();
    Rocket::Core::SetSystemInterface(nullptr);
    ImageDocumentTest::TearDown();
  }

  qixvState* AddTitled(const qixString& title)
  {
    const qixAnnotationTransform transform = document->Annotations().GetAnnotationTransform();
    auto circle = std::make_unique<qixCircleAnnotation>(transform, 0);
    circle->SetCircle({10, 10}, 5);
    auto state = std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, transform, std::move(circle));
    state->SetTitle(title);
    state->SetShowTitle(true);
    qixvState* added = state.get();
    document->Annotations().AddAnnotation(std::move(state), false, false);
    return added;
  }

  panetest::QuietSystem system;
  panetest::NullRenderInterface render;
  Rocket::Core::Context* context = nullptr;
  Rocket::Core::ElementDocument* page = nullptr;
  std::unique_ptr<qixvImageDocument> document;
};

TEST_F(ImageDocumentTagTest, ShowingAndHidingAnnotationsReleasesTheRightTags)
{
  document = Make(SmallSlide());
  qixvState* states[] = {AddTitled("a"), AddTitled("b"), AddTitled("c")};
  ASSERT_EQ(document->Annotations().GetAnnotations().size(), 3u);
  document->Annotations().SetAnnotationHidden(states[1], true);
  const auto tagsShown = [&] {
    std::vector<bool> shown;
    for (qixvState* state : states) shown.push_back(state->PeekTag() != nullptr);
    return shown;
  };
  const auto makeTags = [&] {
    for (qixvState* state : states) ASSERT_NE(state->GetTag(page), nullptr);
  };

  struct Step {
    bool shown;                // setting 72
    std::vector<bool> tagged;  // the tags kept afterwards
  };
  const Step steps[] = {
      {false, {false, false, false}},  // hidden: every tag goes
      {true, {true, false, true}},     // shown: only the individually hidden state's tag goes
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shown);
    makeTags();
    services.settings.SetSetting(qixvImageDocument::kAnnotationsShown, qixVariant(step.shown));
    EXPECT_EQ(document->Annotations().AreAnnotationsShown(), step.shown);
    EXPECT_EQ(tagsShown(), step.tagged);
  }
}

}  // namespace
}  // namespace imagedoctest
