// The slide-image panel over its real document on the CPU device: the
// no-image and no-macro texts, the turn and size of a portrait macro
// picture, resizing with a kept aspect, the flip classes of a turned view,
// when the texture is built again, and the scan frame lying on the picture
// the render interface draws at 0, 90 and 270 degrees.
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/windows/qixvSlideImage.h"

#include <gtest/gtest.h>

namespace {

using Rocket::Core::Element;

constexpr std::uint32_t kRed = 0x000000FFu;  // red in the colour's byte order

// A slide of 10 x 10 mm whose macro picture (of the size) shows 40 x 20 mm
// around it, the slide at (10, 5) mm.
std::unique_ptr<qixRawBufferImage> Slide(qixSize macroSize, bool markScan = false)
{
  auto slide = std::make_unique<qixRawBufferImage>(100, 100, qixPixelFormatDefault);
  slide->SetPhysicalBounds({10000000, 5000000, 20000000, 15000000});
  if (macroSize.width > 0) {
    auto macro = std::make_unique<qixRawBufferImage>(macroSize.width, macroSize.height, qixPixelFormatDefault);
    macro->Cls(qixColor());
    const bool portrait = macroSize.width < macroSize.height;
    macro->SetPhysicalBounds(portrait ? qixRect{0, 0, 25000000, 50000000} : qixRect{0, 0, 40000000, 20000000});
    if (markScan) {
      const qixRect b = macro->GetPhysicalBounds();
      const qixPoint a = PhysicalToPixel({10000000, 5000000}, b, macroSize);
      const qixPoint c = PhysicalToPixel({20000000, 15000000}, b, macroSize);
      macro->Cls(qixColor(kRed), {a.x, a.y, c.x, c.y});
    }
    slide->SetMetaImage(qixImageKeys::SlideImage, std::move(macro));
  }
  return slide;
}

class SlideImagePanelTest : public qixvguitest::GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    StartContext(1600, 1200);
    panel = std::make_unique<qixvSlideImage>(nullptr, settings, languages);
    panel->Load(context);
    panel->Show(qixvGuiDocument::kShow, false, false);
  }
  void TearDown() override
  {
    panel.reset();
    GuiContextTest::TearDown();
  }
  Element* Find(const char* id) { return panel->GetDocument()->GetElementById(id); }
  bool Shown(const char* id)
  {
    const Rocket::Core::Property* display = Find(id)->GetProperty("display");
    return display != nullptr && display->IsKeyword("block");
  }
  float Number(Element* element, const char* name) { return qixvGui::PropertyNumber(element, name); }
  void Drag(const char* handle)
  {
    Rocket::Core::Dictionary parameters;
    parameters.Set("mouse_x", 0);
    parameters.Set("mouse_y", 0);
    Find(handle)->DispatchEvent("dragstart", parameters, true);
  }

  std::unique_ptr<qixvSlideImage> panel;
};

TEST_F(SlideImagePanelTest, NoDocumentAndNoMacroPictureShowTheirTexts)
{
  panel->SetImage(nullptr);
  EXPECT_TRUE(Shown("noimage"));
  EXPECT_FALSE(Shown("noslideimage"));
  EXPECT_FALSE(Shown("outer"));
  EXPECT_EQ(Number(panel->GetDocument(), "min-width"), 250.0f);
  auto plain = Slide({0, 0});
  panel->SetImage(plain.get());
  EXPECT_TRUE(Shown("noslideimage"));
  EXPECT_FALSE(Shown("noimage"));
  EXPECT_FALSE(panel->IsPictureShown());
}

TEST_F(SlideImagePanelTest, APortraitMacroIsTurnedAndFittedAndResizesWithItsAspect)
{
  auto slide = Slide({1000, 3000});
  panel->SetImage(slide.get());
  ASSERT_TRUE(panel->IsPictureShown());
  EXPECT_TRUE(Shown("outer"));
  EXPECT_EQ(panel->GetRotation(), 270);
  EXPECT_EQ(panel->GetDisplaySize(), (qixSize{1024, 341}));
  slide->SetMetadata(qixImageKeys::Orientation, qixVariant(std::int64_t{270}));
  auto other = Slide({1000, 3000});
  other->SetMetadata(qixImageKeys::Orientation, qixVariant(std::int64_t{270}));
  panel->SetImage(other.get());
  EXPECT_EQ(panel->GetRotation(), 90);

  Rocket::Core::ElementDocument* document = panel->GetDocument();
  const float title = panel->GetFrameHeight();
  const float aspect = 1024.0f / 341.0f;
  // A side keeps the width.
  Drag("sizer");
  document->SetProperty("width", "600px");
  panel->LayoutPicture();
  EXPECT_NEAR(Number(document, "height") - title, 600.0f / aspect, 0.01f);
  // The bottom edge keeps the height.
  Drag("sizeb");
  document->SetProperty("height", qixvGui::Length(100.0f + title, "px"));
  panel->LayoutPicture();
  EXPECT_NEAR(Number(document, "width"), 100.0f * aspect, 0.5f);
  // Never wider than the fitted picture.
  document->SetProperty("height", qixvGui::Length(600.0f + title, "px"));
  panel->LayoutPicture();
  EXPECT_LE(Number(document, "width"), 1024.0f);
  EXPECT_NEAR(Number(document, "height") - title, 1024.0f / aspect, 0.5f);
}

TEST_F(SlideImagePanelTest, AHalfTurnFlipsThePictureAndAMirroredViewOnlyFlipsIt)
{
  auto slide = Slide({600, 300});
  panel->SetImage(slide.get());
  Element* inner = Find("inner");
  ASSERT_NE(inner, nullptr);
  panel->SetViewAngle(slide.get(), 180.0f, false);
  EXPECT_TRUE(inner->IsClassSet("slideimageinnermirroredflipped"));
  EXPECT_FALSE(inner->IsClassSet("slideimageinner"));
  panel->SetViewAngle(slide.get(), 180.0f, true);
  EXPECT_TRUE(inner->IsClassSet("slideimageinnerflipped"));
  EXPECT_FALSE(inner->IsClassSet("slideimageinnermirroredflipped"));
  panel->SetViewAngle(slide.get(), 0.0f, true);
  EXPECT_TRUE(inner->IsClassSet("slideimageinnermirrored"));
  panel->SetViewAngle(slide.get(), 0.0f, false);
  EXPECT_TRUE(inner->IsClassSet("slideimageinner"));
  // Another image's angle is not the panel's.
  auto other = Slide({600, 300});
  panel->SetViewAngle(other.get(), 180.0f, false);
  EXPECT_TRUE(inner->IsClassSet("slideimageinner"));
}

TEST_F(SlideImagePanelTest, OnlyAChangedImageOrColourProfileSettingBuildsTheTextureAgain)
{
  auto slide = Slide({600, 300});
  panel->SetImage(slide.get());
  const std::int32_t built = panel->GetTextureRequests();
  panel->SetImage(slide.get());
  EXPECT_EQ(panel->GetTextureRequests(), built);
  settings.Put("windows\\imagecontrols", "usecolorprofile", qixVariant(false));
  panel->SetImage(slide.get());
  EXPECT_EQ(panel->GetTextureRequests(), built + 1);
}

TEST_F(SlideImagePanelTest, TheScanFrameLiesOnThePictureAtEveryTurn)
{
  struct Case {
    qixSize size;
    std::int64_t orientation;
    std::int32_t rotation;
  };
  for (const Case& c : {Case{{600, 300}, 0, 0}, Case{{600, 300}, 270, 0}, Case{{300, 600}, 0, 270},
                        Case{{300, 600}, 270, 90}}) {
    auto slide = Slide(c.size, true);
    slide->SetMetadata(qixImageKeys::Orientation, qixVariant(c.orientation));
    panel->SetImage(slide.get());
    SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height << ", orientation " << c.orientation);
    const std::int32_t rotation = panel->GetRotation();
    EXPECT_EQ(rotation, c.rotation);
    qixImage* macro = slide->GetMetaImage(qixImageKeys::SlideImage);
    renderInterface->SetSlideImage(macro, rotation, false);
    Rocket::Core::TextureHandle handle = 0;
    Rocket::Core::Vector2i dimensions;
    ASSERT_TRUE(renderInterface->LoadTexture(handle, dimensions, "?slideimage"));
    const qixvTexture* texture = qixvguitest::Record(handle)->texture;
    // The picture (1024 x 512 here) lies at the bottom of the square.
    const std::int32_t offset = 1024 - panel->GetDisplaySize().height;
    const qixRect frame = panel->GetScanFrame();
    const int cx = (frame.left + frame.right) / 2, cy = (frame.top + frame.bottom) / 2 + offset;
    EXPECT_EQ(qixvguitest::Texel(texture, cx, cy), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(qixvguitest::Texel(texture, frame.left + 3, frame.top + offset + 3), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(qixvguitest::Texel(texture, frame.right - 4, frame.bottom + offset - 4), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(qixvguitest::Texel(texture, frame.left - 5, cy), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(qixvguitest::Texel(texture, frame.right + 5, cy), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(qixvguitest::Texel(texture, cx, frame.top + offset - 5), (std::array<int, 4>{0, 0, 0, 255}));
    renderInterface->ReleaseTexture(handle);
    // The panel borrows the slide: it lets go before the slide goes, as
    // the window set has it do. The next slide may be made at the same
    // address, which the panel would take for the slide it shows.
    panel->SetImage(nullptr);
  }
}

}  // namespace
