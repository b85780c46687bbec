// The grid widget's settings pane (sizes and offsets typed and slid, the
// colour buttons) and the magnifier (sizes, zoom, withdrawal, copy, keeping
// clear of the widget column, the picture it keeps between frames).
#include "tests/viewer/imagedoc_gui/WidgetTestSupport.h"
#include "foundation/qixThread.h"
#include "viewer/render/qixvCachedPicture.h"
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixColor.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGridWidget.h"
#include "viewer/gui/qixvMagnifier.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/documents/qixvMap.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using namespace widgettest;

// Tests the grid's settings pane and the magnifier on a real image document, through the elements
// and settings a user would change. The pane tests open the pane from its widget and send change,
// blur and click events by hand, then compare the controls with the document's grid. The magnifier
// tests mostly build a magnifier beside the document and draw it after each document frame; one
// lets the document own it. Opening, closing and tile loading take several frames, so tests render
// a number of frames, or loop until things settle, before they read pixels or states.
class GridPaneTest : public WidgetTest {
 protected:
  // Opens the pane as a user would: the set is built, setting 3 is switched on, ten frames run and
  // the widget's root is clicked. The returned pane is reached through the set, so it must not be
  // used once the set has gone.
  qixvGridWidgetSettings& Pane()
  {
    MakeSet();
    Set(3, qixVariant(true));
    Frames(10);
    auto& grid = static_cast<qixvGridWidget&>(*set->GetWidget(qixvWidgetSet::kGrid));
    grid.GetRoot()->DispatchEvent("click", Rocket::Core::Dictionary());
    EXPECT_TRUE(grid.GetPane().IsShown());
    return grid.GetPane();
  }
  // Writes the text and sends the change event alone. Blur is left to the test, since the pane
  // treats the two differently.
  void Change(Rocket::Core::Element* input, const char* value)
  {
    SetFormControlValue(input, value);
    input->DispatchEvent("change", Rocket::Core::Dictionary());
  }
  std::string Value(Rocket::Core::Element* input) { return GetFormControlValue(input); }
};

TEST_F(GridPaneTest, SizesTypedAndAppliedOnBlur)
{
  qixvGridWidgetSettings& pane = Pane();
  EXPECT_EQ(pane.GetCurrentSize(), 1000) << "setting 4 applied at build";
  // A 0 is raised to 1 at the change event already, while a size above the limit waits for the
  // blur.
  Change(pane.GetSizeBox(), "0");
  EXPECT_EQ(pane.GetCurrentSize(), 1) << "0 becomes 1";
  Change(pane.GetSizeBox(), "7000");
  EXPECT_EQ(pane.GetCurrentSize(), 1) << "not applied while typed";
  // Leaving the box applies the typed 7000, cut to the largest size of 5000, and writes the
  // applied number back into the box.
  pane.GetSizeBox()->DispatchEvent("blur", Rocket::Core::Dictionary());
  EXPECT_EQ(pane.GetCurrentSize(), 5000);
  EXPECT_EQ(Value(pane.GetSizeBox()), "5000");
  // The grid's spacing is a thousand times the size in the pane, here 5,000,000.
  EXPECT_EQ(document->GetGrid().GetSpacing(), 5000 * 1000);

  // A stored 0 divides nothing either.
  Set(4, qixVariant(0));
  EXPECT_EQ(pane.GetCurrentSize(), 1);
  pane.SetSize("1000");
  EXPECT_EQ(pane.GetCurrentSize(), 1000);
}

TEST_F(GridPaneTest, EachRowStandsBelowTheFloatsBeforeIt)
{
  // Before, the controls' holder was inline: the headings, spacers and the
  // hide button stood beside the rows of floats above them, off the pane.
  qixvGridWidgetSettings& pane = Pane();
  Frames(2);
  Rocket::Core::Element* controls = pane.GetSizeBox()->GetParentNode();
  // The first heading stands at the pane's left edge.
  const float left = controls->GetChild(0)->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x;
  // Lowest bottom edge of the floats met so far. With a float at y 40 and 20 high, the next child
  // that doesn't float must start at 60 or below.
  float floatsBottom = 0.0f;
  for (int i = 0; i < controls->GetNumChildren(); ++i) {
    Rocket::Core::Element* e = controls->GetChild(i);
    const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    if (e->GetComputedValues().float_ != Rocket::Core::Style::Float::None) {
      floatsBottom = std::max(floatsBottom, at.y + e->GetBox().GetSize(Rocket::Core::Box::BORDER).y);
      continue;
    }
    SCOPED_TRACE(i);
    EXPECT_EQ(at.x, left);
    EXPECT_GE(at.y, floatsBottom);
  }
  // Without one float the comparisons above would hold for nothing, so the loop must have met
  // some.
  EXPECT_GT(floatsBottom, 0.0f);
}

TEST_F(GridPaneTest, OffsetsKeepTheirProportionAndLimits)
{
  qixvGridWidgetSettings& pane = Pane();
  pane.SetSize("1000");
  Change(pane.GetXBox(), "300");
  EXPECT_EQ(Value(pane.GetXSlider()), "300");
  // The offset keeps its share of the size: 300 of 1000 becomes 150 of 500, and the slider's range
  // shrinks to the new size on both sides of zero.
  pane.SetSize("500");
  EXPECT_EQ(Value(pane.GetXSlider()), "150");
  EXPECT_EQ(Value(pane.GetXBox()), "150");
  EXPECT_EQ(pane.GetXSlider()->GetAttribute<int>("min", 0), -500);
  EXPECT_EQ(pane.GetXSlider()->GetAttribute<int>("max", 0), 500);

  pane.SetSize("1000");
  Change(pane.GetYBox(), "2000");
  EXPECT_EQ(Value(pane.GetYSlider()), "1000") << "limited to the size";
  const float nmPerPixel = document->GetGrid().GetNmPerPixelY();
  // Checked first because it divides the expected centre. At 250 nm per pixel, an offset of 1000
  // would be 1,000,000 / 250 = 4000 pixels.
  ASSERT_GT(nmPerPixel, 0.0f);
  EXPECT_NEAR(document->GetGrid().GetCentre().y, 1000 * 1000 / nmPerPixel, 0.5);

  // A double click on the caption of one offset resets that offset and leaves the other alone.
  pane.GetPane()->GetElementById("gridoffsetsliderxtext")->DispatchEvent("dblclick", Rocket::Core::Dictionary());
  EXPECT_EQ(Value(pane.GetXSlider()), "0");
  EXPECT_EQ(Value(pane.GetYSlider()), "1000");
}

TEST_F(GridPaneTest, ColourButtonsTurnThisGridOnly)
{
  qixvGridWidgetSettings& pane = Pane();
  Rocket::Core::Element* red = pane.GetColourButtons()->GetElementById("red");
  ASSERT_NE(red, nullptr);
  red->DispatchEvent("click", Rocket::Core::Dictionary());
  // The top byte is forced to full on the expected side, so the comparison rests on the three
  // colour channels.
  EXPECT_EQ(document->GetGrid().GetColour(), qixColor(qixString("red")).GetPacked(false) | 0xFF000000u);
  EXPECT_NE(document->GetGrid().GetColour(), qixColor(qixString("blue")).GetPacked(false) | 0xFF000000u);
  // Counted over the whole row, so a button that was checked earlier has to lose its class when
  // red gets it.
  int checked = 0;
  for (int i = 0; i < pane.GetColourButtons()->GetNumChildren(); ++i)
    checked += pane.GetColourButtons()->GetChild(i)->IsClassSet("checked") ? 1 : 0;
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(red->IsClassSet("checked"));
  EXPECT_EQ(services.settings.GetSetting(5).GetString(false), "red") << "the stored colour stays";

  // Hiding the widget (once it has slid out) slides the pane out over
  // eight frames.
  Set(59, qixVariant(false));
  Frames(8);
  EXPECT_FALSE(pane.IsShown());
  Frames(8);
  EXPECT_EQ(pane.GetStep(), 0);
  EXPECT_EQ(Property(pane.GetPane(), "display"), "none");
}

// ---------------------------------------------------------------------------
// The magnifier

class MagnifierTest : public WidgetTest {
 protected:
  // Makes a document without a magnifier of its own and puts one beside it, which Render then
  // draws. The widget column exists only on request; without it the magnifier has nothing at the
  // right edge to keep clear of.
  qixvMagnifier& Make(qixvMagnifier::CopyRequest copy = nullptr, bool withWidgets = false)
  {
    auto parts = std::make_shared<qixvImageDocumentParts>();
    if (withWidgets)
      parts->makeWidgetSet = [this](qixvImageDocument& owner) -> std::unique_ptr<qixvDocumentWidgetColumn> {
        return std::make_unique<qixvWidgetSet>(owner, &services.settings, nullptr);
      };
    MakeDocument(false, 40.0f, parts);
    magnifier = std::make_unique<qixvMagnifier>(*document, &services.settings, std::move(copy));
    magnifier->Create(area);
    return *magnifier;
  }
  void Render(int n)
  {
    // The document goes first: the magnifier lies over the slide and takes its zoom from the
    // document's view.
    for (int i = 0; i < n; ++i) {
      document->Render(device, area);
      magnifier->Render(device, device.GetViewport());
    }
  }
  void ReleaseMenus() override
  {
    // The magnifier was built on a reference to the document, so it is released before the base
    // class lets go of the rest.
    magnifier.reset();
    WidgetTest::ReleaseMenus();
  }
  // Changes the scale and keeps the place. A smaller scale means further zoomed in, so three times
  // the zoom is a third of the scale.
  void ScaleTo(float scale)
  {
    qixPosition p = document->GetViewPosition();
    p.scale = scale;
    document->MoveTo(p, 0);
  }

  std::unique_ptr<qixvMagnifier> magnifier;
};

TEST(MagnifierSizes, QuarterOfThePaneRoundedToEvenPixels)
{
  // Size 2 is a quarter of the pane, size 1 half of that and size 3 one and a half times that. Odd
  // results go up to the next even number: 75 becomes 76 and 225 becomes 226.
  EXPECT_EQ(qixvMagnifier::BoxSize({800, 600}, 2), (qixSize{200, 150}));
  EXPECT_EQ(qixvMagnifier::BoxSize({800, 600}, 1), (qixSize{100, 76}));
  EXPECT_EQ(qixvMagnifier::BoxSize({800, 600}, 3), (qixSize{300, 226}));
  // Zoom settings are held between 2 and 4, so 1 acts as 2 and 5 as 4, while 3 passes unchanged.
  EXPECT_EQ(qixvMagnifier::ZoomOf(1), 2.0f);
  EXPECT_EQ(qixvMagnifier::ZoomOf(5), 4.0f);
  EXPECT_EQ(qixvMagnifier::ZoomOf(3), 3.0f);
}

TEST_F(MagnifierTest, OpensShowsTheZoomedViewAndWithdrawsNearTheLimit)
{
  qixvMagnifier& m = Make();
  Render(1);
  EXPECT_TRUE(m.IsOpening());
  Render(8);
  EXPECT_FALSE(m.IsOpening());
  EXPECT_EQ(m.GetFactor(), 1.0f);
  EXPECT_EQ(m.GetBox(), (qixSize{200, 150}));
  EXPECT_EQ(Property(m.GetElement(), "display"), "block");
  const float view = document->GetViewPosition().scale;
  EXPECT_NEAR(m.GetNavigator().GetPosition().scale, view / 3, view * 1e-3) << "three times the zoom";
  // The copied rectangle leaves out one pixel on each side of the box: half of 200 x 150 is 100
  // and 75, hence 99 and 74 from the centre.
  EXPECT_EQ(m.GetCopyRect(), (qixvRect{m.GetCentre().x - 99, m.GetCentre().y - 74, m.GetCentre().x + 99,
                                       m.GetCentre().y + 74}));

  // The limit works out at 0.625, so 0.6 lies just under it and closing begins with the next
  // frame.
  ScaleTo(0.6f);  // below 1.25 x 0.5
  Render(1);
  EXPECT_TRUE(m.IsClosing());
  Render(9);
  EXPECT_TRUE(m.IsClosed());
  EXPECT_EQ(Property(m.GetElement(), "display"), "none");
  ScaleTo(2.0f);
  Render(1);
  EXPECT_TRUE(m.IsOpening()) << "zooming out opens it again";
  EXPECT_EQ(Property(m.GetElement(), "display"), "block");

  Set(76, qixVariant(5));
  Render(12);
  // The view stands at 2.0, and 2.0 / 4 gives 0.5; a zoom of 5 taken as it is would give 0.4.
  EXPECT_NEAR(m.GetNavigator().GetPosition().scale, 0.5f, 1e-3) << "zoom 5 acts as 4";
}

TEST_F(MagnifierTest, ASlideOpenedUnderARestingPointerIsMagnifiedThere)
{
  // The pointer rests over the pane, but this document has no point of it
  // yet (it was opened there by a key): the place under the pointer, not
  // the corner under the box.
  qixvMagnifier& m = Make();
  const qixvRect pane = device.GetViewport();
  // A place off both middle lines, so that neither the pane's centre nor a corner could pass for
  // it. In a pane of 800 x 600 it lies 200 across and 450 down.
  const qixPoint at{pane.left + pane.Width() / 4, pane.top + pane.Height() * 3 / 4};
  area->GetContext()->ProcessMouseMove(at.x, at.y, 0);
  // Comes after the move, which may itself leave a record. The context still knows where the
  // pointer is, but the document has no point for it.
  document->Input().GetPointerRecords().Forget(document.get());
  Render(10);
  const qixvSceneView camera(document->GetViewPosition(), {pane.Width(), pane.Height()});
  // The camera counts from the pane's corner, while the pointer is given in window pixels, so the
  // corner is subtracted.
  const qixPointF expected = camera.ScreenToImage({at.x - pane.left, at.y - pane.top});
  EXPECT_NEAR(m.GetNavigator().GetPosition().x, expected.x, 1.0f);
  EXPECT_NEAR(m.GetNavigator().GetPosition().y, expected.y, 1.0f);
}

TEST_F(MagnifierTest, CopyKeepsThePictureOfTheRequestAndIsRefusedWhenDenied)
{
  std::vector<qixvRect> copies;
  qixvMagnifier& m = Make([&copies](const qixvRect& rect) { copies.push_back(rect); });
  Render(10);
  const qixPosition before = m.GetNavigator().GetPosition();
  m.OnMenuItem(&m.GetMenu(), "copy", 0, nullptr, nullptr);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], m.GetCopyRect());
  // Moves the recorded point 500 image pixels each way while the copy is pending; the next frame
  // has to ignore it.
  document->Input().GetPointerRecords().Record(document.get(), {10, 10}, {before.x + 500, before.y + 500});
  Render(1);
  EXPECT_EQ(m.GetNavigator().GetPosition().x, before.x) << "the frame after the request keeps its place";
  Render(1);
  EXPECT_NE(m.GetNavigator().GetPosition().x, before.x) << "then it follows the pointer again";

  // Set after the magnifier was made and had copied once, so the permission has to be looked up at
  // each request.
  document->GetImage(false)->SetMetadata(qixMetadataKey("qixImage", "DenyCopyAndExport"), qixVariant(true));
  m.OnMenuItem(&m.GetMenu(), "copy", 0, nullptr, nullptr);
  EXPECT_EQ(copies.size(), 1u) << "refused";
  ASSERT_FALSE(container->messages.empty());
  EXPECT_EQ(container->messages.back(), "info:[CopyExportDisabled]");
}

// The magnified picture is kept while the place under the pointer, the zoom
// and the box stay as they are (a pan with the pointer resting on the
// slide), and drawn again when one of them changes; the kept picture is
// always the one drawn anew.
class KeptMagnifierPictureTest : public MagnifierTest {
 protected:
  void TearDown() override
  {
    // The switch is static and shared by all cached pictures, so it is put back on for the tests
    // that follow.
    qixvCachedPicture::SetKeeping(true);
    MagnifierTest::TearDown();
  }
  // Renders and requests tiles until the magnifier reports its picture as kept. Tiles arrive over
  // time, so it sleeps between rounds and gives up with false after 2000 of them, at least ten
  // seconds of sleep.
  bool SettleKept()
  {
    for (int i = 0; i < 2000; ++i) {
      Render(1);
      document->RequestTiles(device);
      if (magnifier->GetPicture().IsKept()) return true;
      SleepMs(5);
    }
    return false;
  }
  std::vector<std::uint32_t> Picture()
  {
    const qixvRect r = magnifier->GetCopyRect();
    std::vector<std::uint32_t> pixels;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) pixels.push_back(device.inner.GetPixel(x, y));
    return pixels;
  }
  void ExpectSameAsDrawnAnew(const char* what)
  {
    // Read before keeping is switched off, because the fresh frame draws over the same pixels of
    // the device.
    const std::vector<std::uint32_t> kept = Picture();
    qixvCachedPicture::SetKeeping(false);
    Render(1);
    const std::vector<std::uint32_t> fresh = Picture();
    // Back on before the assertions, since a failing ASSERT returns from this method at once.
    qixvCachedPicture::SetKeeping(true);
    ASSERT_EQ(kept.size(), fresh.size()) << what;
    ASSERT_FALSE(kept.empty()) << what;
    std::size_t differ = 0;
    // Compares the three low bytes of each pixel and allows a difference of 2 per channel: 128
    // against 130 passes, 128 against 131 counts. The break counts a pixel once, however many
    // channels differ.
    for (std::size_t i = 0; i < kept.size(); ++i)
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((kept[i] >> shift) & 0xFF) - static_cast<int>((fresh[i] >> shift) & 0xFF)) > 2) {
          ++differ;
          break;
        }
    EXPECT_EQ(differ, 0u) << what;
  }
  // Records an image point relative to the present view position. The screen point stays the same,
  // so only the magnified place changes.
  void Point(float dx, float dy)
  {
    const qixPosition view = document->GetViewPosition();
    document->Input().GetPointerRecords().Record(document.get(), {10, 10}, {view.x + dx, view.y + dy});
  }
};

TEST_F(KeptMagnifierPictureTest, KeptWhileThePlaceStandsStillAndDrawnAgainWhenItMoves)
{
  qixvMagnifier& m = Make();
  Render(10);
  Point(300.0f, 200.0f);
  ASSERT_TRUE(SettleKept());
  // Taken before the comparison below, yet still expected after the pan. Neither the frame drawn
  // with keeping off nor the pan may raise this count.
  std::int64_t draws = m.GetPicture().GetDrawCount();
  ExpectSameAsDrawnAnew("still");

  // The view pans under the resting pointer: the magnified place stays.
  qixPosition p = document->GetViewPosition();
  // Only the view moves; the recorded image point stays, and with it what the magnifier shows.
  p.x += 400.0f;
  document->MoveTo(p, 0);
  Render(3);
  EXPECT_EQ(m.GetPicture().GetDrawCount(), draws) << "pan";
  EXPECT_TRUE(m.GetPicture().IsKept());
  ExpectSameAsDrawnAnew("pan");

  // Each entry changes one thing the picture depends on. They run in order on the same magnifier,
  // so every case starts from the state the one before left behind.
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"pointer", [&] { Point(-500.0f, 100.0f); }},
      {"zoom setting", [&] { Set(76, qixVariant(4)); }},
      {"view zoom", [&] { ScaleTo(document->GetViewPosition().scale * 0.5f); }},
      {"box size", [&] { Set(75, qixVariant(3)); }},
      {"image controls", [&] {
         qixvTileRenderState& state = document->GetRenderSettings();
         state.parameters.gamma = 0.6f;
         state.MarkChanged();
       }},
  };
  for (const auto& c : cases) {
    c.change();
    ASSERT_TRUE(SettleKept()) << c.what;
    // More than before rather than exactly one more, as the picture may be drawn several times
    // while tiles come in.
    EXPECT_GT(m.GetPicture().GetDrawCount(), draws) << c.what;
    ExpectSameAsDrawnAnew(c.what);
    draws = m.GetPicture().GetDrawCount();
  }
}

// Shapes under the magnifier are kept in its picture while they stay as
// they are (a pan under the resting pointer draws nothing anew), and each
// change of one (colour, geometry, a shape hidden, added or removed) draws
// it again; the kept picture is always the one drawn anew.
TEST_F(KeptMagnifierPictureTest, ShapesKeptWhileTheyStayAndDrawnAgainWhenOneChanges)
{
  qixvMagnifier& m = Make();
  Render(10);
  const qixPosition view = document->GetViewPosition();
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
  // Builds a shape of 60 x 40 whose corner lies at the given offset from the view position
  // captured above; the state's own point is its middle, at 30 and 20.
  const auto rectangle = [&](float dx, float dy, const qixColor& colour) {
    qixRectangleAnnotation shape(view.x + dx, view.y + dy, view.x + dx + 60.0f, view.y + dy + 40.0f, 0, t, 0.0f);
    shape.SetColour(colour);
    return std::make_unique<qixvState>(qixPointF{view.x + dx + 30.0f, view.y + dy + 20.0f}, 1.0f, t,
                                       WrapAnnotation(shape));
  };
  // Spans 280 to 340 across and 180 to 220 down, so it lies under the point at 300, 200 that the
  // magnifier is aimed at.
  auto first = rectangle(280.0f, 180.0f, qixColor(0.0f, 1.0f, 0.0f));
  // The plain pointer is taken before ownership moves to the document; the cases below use it to
  // change the stored shape.
  qixvState* shape = first.get();
  document->Annotations().AddStoredAnnotation(std::move(first));
  Point(300.0f, 200.0f);
  ASSERT_TRUE(SettleKept());
  std::int64_t draws = m.GetPicture().GetDrawCount();
  ExpectSameAsDrawnAnew("still");
  qixPosition p = document->GetViewPosition();
  p.x += 400.0f;
  document->MoveTo(p, 0);
  Render(3);
  EXPECT_EQ(m.GetPicture().GetDrawCount(), draws) << "pan";
  ExpectSameAsDrawnAnew("pan");

  // Filled by the "added" case and used by "removed", so those two must keep their order.
  qixvState* added = nullptr;
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"colour", [&] { shape->GetAnnotation()->SetColour(qixColor(1.0f, 0.0f, 1.0f)); }},
      {"geometry", [&] { shape->GetAnnotation()->MoveBy({-12.0f, 9.0f}); }},
      {"hidden", [&] { document->Annotations().SetAnnotationHidden(shape, true); }},
      {"shown", [&] { document->Annotations().SetAnnotationHidden(shape, false); }},
      {"added", [&] {
         auto second = rectangle(290.0f, 190.0f, qixColor(0.0f, 0.0f, 1.0f));
         added = second.get();
         document->Annotations().AddStoredAnnotation(std::move(second));
       }},
      {"removed", [&] { document->Annotations().DeleteAnnotation(added, false); }},
  };
  for (const auto& c : cases) {
    c.change();
    ASSERT_TRUE(SettleKept()) << c.what;
    EXPECT_GT(m.GetPicture().GetDrawCount(), draws) << c.what;
    ExpectSameAsDrawnAnew(c.what);
    draws = m.GetPicture().GetDrawCount();
  }
}

// The document leaves the slide out where the magnifier's and the map's
// pictures go and draws them over it: the frame is the same, pixel for
// pixel, as one that draws the whole slide under them.
TEST_F(MagnifierTest, TheSlideLeftOutUnderTheOverlaysLeavesNoHole)
{
  Set(qixvMap::kMapShown, qixVariant(true));
  Set(74, qixVariant(true));
  qixvMagnifier* made = nullptr;
  auto parts = std::make_shared<qixvImageDocumentParts>();
  // The document owns this magnifier, and made only observes it, so it is good for no longer than
  // the document.
  parts->makeMagnifier = [this, &made](qixvImageDocument& owner) -> std::unique_ptr<qixvDocumentMagnifier> {
    auto magnifier = std::make_unique<qixvMagnifier>(owner, &services.settings);
    made = magnifier.get();
    return magnifier;
  };
  MakeDocument(false, 40.0f, parts);
  // Zoomed in so that the slide fills the pane, around the boxes too.
  ScaleTo(2.0f);
  // One whole frame in its required order. Passing no area to Render makes the document draw the
  // slide under the boxes too, which gives the picture to compare with.
  const auto frame = [this](bool covering) {
    document->Render(device, covering ? area : nullptr);
    document->RenderOverlays(device, area);
    document->RequestTiles(device);
  };
  // Waits for the tiles and for the map, as the comparison needs both; it stops after 400 rounds,
  // and the map is asserted further down.
  for (int i = 0; i < 400 && !(document->IsSettled() && document->Widgets().GetMap() != nullptr); ++i) {
    frame(true);
    SleepMs(5);
  }
  frame(true);
  frame(true);
  const qixvRect pane = device.GetViewport();
  const auto pixels = [&] {
    std::vector<std::uint32_t> all;
    for (int y = pane.top; y < pane.bottom; ++y)
      for (int x = pane.left; x < pane.right; ++x) all.push_back(device.inner.GetPixel(x, y));
    return all;
  };
  frame(false);
  const std::vector<std::uint32_t> whole = pixels();
  frame(true);
  // Compared without tolerance: both frames show the same settled view, and just the covered parts
  // were drawn differently.
  EXPECT_EQ(pixels(), whole);

  // Before the overlay pass the slide is missing in both boxes (window
  // pixels): they still hold the background the pane was cleared with.
  ASSERT_NE(document->Widgets().GetMap(), nullptr);
  ASSERT_NE(made, nullptr);
  // The map's rectangle counts from the pane's corner, so the corner is added; the magnifier's
  // copy rectangle is already in window pixels.
  const qixvRect map = document->Widgets().GetMap()->GetMapRect();
  const qixvRect boxes[] = {{pane.left + map.left, pane.top + map.top, pane.left + map.right, pane.top + map.bottom},
                            made->GetCopyRect()};
  // A box only a few pixels wide would leave the sampling loop below nothing to read, and the
  // check would pass empty.
  for (const qixvRect& box : boxes) ASSERT_GT(box.Width(), 10);
  document->Render(device, area);
  const std::uint32_t background = device.inner.GetPixel(boxes[0].left + 3, boxes[0].top + 3);
  for (const qixvRect& box : boxes) {
    std::size_t other = 0;
    for (int y = box.top + 2; y < box.bottom - 2; y += 5)
      for (int x = box.left + 2; x < box.right - 2; x += 5) other += device.inner.GetPixel(x, y) != background;
    EXPECT_EQ(other, 0u) << "no slide drawn at " << box.left << "," << box.top;
  }
  // Completes the frame begun above: the overlay pass alone has to fill both holes and give back
  // the full picture.
  document->RenderOverlays(device, area);
  EXPECT_EQ(pixels(), whole);
}

TEST_F(MagnifierTest, MenuEntriesWriteTheSettings)
{
  qixvMagnifier& m = Make();
  m.OnMenuItem(&m.GetMenu(), "smallmagnifier", 0, nullptr, nullptr);
  EXPECT_EQ(services.settings.GetSetting(75).GetInt64(), 1);
  m.OnMenuItem(&m.GetMenu(), "zoom4", 0, nullptr, nullptr);
  EXPECT_EQ(services.settings.GetSetting(76).GetInt64(), 4);
  // The menu entries just write settings; the box takes its new size from them in the frames that
  // follow.
  Render(10);
  EXPECT_EQ(m.GetBox(), (qixSize{100, 76}));
  m.OnMenuItem(&m.GetMenu(), "hidemagnifier", 0, nullptr, nullptr);
  EXPECT_FALSE(services.settings.GetSetting(74).GetBool());
  Render(10);
  EXPECT_EQ(Property(m.GetElement(), "display"), "none");
}

TEST_F(MagnifierTest, SwitchingTheWidgetsOnMovesAnOverlappingMagnifierLeft)
{
  qixvMagnifier& m = Make(nullptr, true);
  // The column starts switched off, so the magnifier can first be placed where the column will
  // stand.
  Set(53, qixVariant(false));
  Render(10);
  ASSERT_NE(document->Widgets().GetWidgetColumn(), nullptr);
  const qixvRect pane = device.GetViewport();
  m.SetCentre({pane.right - 150, pane.top + 100});
  // No magnifier frame runs after this, so the move has to come from the change of the setting
  // itself.
  Set(53, qixVariant(true));
  // The column is 70 dp wide: its left edge lies 68 dp and the 4 dp margin
  // from the pane's right; the box with its 5 dp rim ends 105 right of the
  // centre. The magnifier moves by the overlap plus the margin.
  const std::int32_t x0 = pane.right - 68 - 4;
  // The box ends 45 from the pane's right and the limit lies at 72, an overlap of 27. The centre
  // moves by 31, from 150 to 181 from the right, and the box then ends 4 clear of the limit.
  const std::int32_t overlap = (pane.right - 150 + 105) - x0;
  EXPECT_EQ(m.GetCentre().x, pane.right - 150 - (overlap + 4));
}

}  // namespace
