// The six widgets one by one: the view widget's ring, angle text and typed
// angle; the lens widget's texts, bands and menu; the focus texts and
// arrows; the history buttons' forms; the joystick's pull.
#include "rocket/Core/Input.h"
#include "tests/viewer/imagedoc_gui/WidgetTestSupport.h"
#include "viewer/gui/qixvFocusWidget.h"
#include "viewer/gui/qixvHistoryWidget.h"
#include "viewer/gui/qixvJoystickWidget.h"
#include "viewer/gui/qixvLensWidget.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvViewWidget.h"

#include <cmath>
#include <numbers>

namespace {

using namespace widgettest;

// Checks each widget by sending events to its elements and reading back the text, the style and
// the navigator's state. Two clocks matter: Frames updates the widgets, which take their texts
// from the document, and Tick moves the navigator, which carries out turns and zooms over several
// steps. A check made before the right clock has run sees the old value. The lens tests need no
// document, as they work on a navigator and two plain elements of their own, and the pure
// calculations are called directly as static functions.
std::string Content(Rocket::Core::Element* element) { return element->GetInnerRML(); }

// Advances the navigator without rendering or updating a widget. Callers pass enough ticks for an
// animated move to end, since a position read earlier lies somewhere on the way.
void Tick(qixvNavigator& navigator, int frames)
{
  for (int i = 0; i < frames; ++i) navigator.Tick(false);
}

class ViewWidgetTest : public WidgetTest {
 protected:
  // Ten frames are run first because a widget needs eight to slide in; only then do its elements
  // stand at their final offsets, from which the mouse positions below are computed.
  qixvViewWidget& Widget()
  {
    MakeSet();
    Frames(10);
    return static_cast<qixvViewWidget&>(*set->GetWidget(qixvWidgetSet::kView));
  }
  // Presses the ring where the pointer angle is k degrees (0 straight up).
  void PressRing(qixvViewWidget& widget, double k)
  {
    const Rocket::Core::Vector2f at = widget.GetRing()->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    // Screen y grows downwards, so 270 degrees points up. With k = 0 the press lands 16 above the
    // centre, and with k = 90 it lands 16 to the left: k grows counterclockwise.
    const double d = (270.0 - k) * std::numbers::pi / 180.0;
    Rocket::Core::Dictionary press;
    press.Set("button", 0);
    press.Set("mouse_x", static_cast<int>(std::lround(at.x + 20 + 16 * std::cos(d))));
    press.Set("mouse_y", static_cast<int>(std::lround(at.y + 20 + 16 * std::sin(d))));
    widget.GetRing()->DispatchEvent("mousedown", press);
    // The release comes at the same point as the press, so this is a click without any drag, and
    // the widget has to let go of the ring.
    widget.GetRing()->DispatchEvent("mouseup", press);
  }
  void Key(qixvViewWidget& widget, const char* type, int key)
  {
    Rocket::Core::Dictionary parameters;
    parameters.Set("key_identifier", key);
    widget.GetText()->DispatchEvent(type, parameters);
  }
  void Type(qixvViewWidget& widget, const std::vector<int>& keys)
  {
    const Rocket::Core::Vector2f at = widget.GetRing()->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    Rocket::Core::Dictionary centre;
    centre.Set("mouse_x", static_cast<int>(at.x + 20));
    centre.Set("mouse_y", static_cast<int>(at.y + 20));
    // A double click in the centre of the ring starts the typing; the keys then go to the text
    // element. Without it they would not be taken as an angle.
    widget.GetRing()->DispatchEvent("dblclick", centre);
    for (int key : keys) {
      Key(widget, "keydown", key);
      Key(widget, "keyup", key);
    }
  }
};

TEST_F(ViewWidgetTest, PressesOnTheRingSnapToQuarterTurnsWithinThirtyDegrees)
{
  qixvViewWidget& widget = Widget();
  qixvNavigator& navigator = document->GetNavigator();
  const struct {
    double pointer;
    float angle;
  } cases[] = {{20, 0}, {45, 45}, {65, 90}, {200, 180}, {331, 0}};
  // The turns run one after the other on the same navigator, each from the angle the last one
  // reached. 65 is 25 degrees from 90 and snaps, 200 is 20 from 180 and snaps, but 45 is too far
  // from both 0 and 90 and stays.
  for (const auto& c : cases) {
    PressRing(widget, c.pointer);
    EXPECT_FALSE(widget.IsDragging()) << "released";
    Tick(navigator, 25);
    EXPECT_NEAR(navigator.GetPosition().angle, c.angle, 0.01) << c.pointer;
  }
  // The limit of 30 degrees is included. The target is 360 and not 0, so the view turns by 30
  // degrees instead of 330; the case of 331 above shows that the navigator reports the end as 0.
  EXPECT_FLOAT_EQ(qixvViewWidget::SnapTarget(330.0f), 360.0f) << "reached by the shorter way";
  EXPECT_FLOAT_EQ(qixvViewWidget::SnapTarget(44.6f), 44.6f);
}

TEST_F(ViewWidgetTest, TheTextShowsTheUserAngle)
{
  EXPECT_EQ(qixvViewWidget::AngleText(qixvViewWidget::UserAngle(0.0f, false)), "0°");
  // Unmirrored, the user angle is 360 minus the view's angle, rounded and kept above -180 and up
  // to 180. So 180.4 becomes 180, while 180.6 becomes 181 and wraps to -179. Mirrored, the angle
  // is taken as it is.
  EXPECT_EQ(qixvViewWidget::UserAngle(360.0f - 180.4f, false), 180);
  EXPECT_EQ(qixvViewWidget::UserAngle(360.0f - 180.6f, false), -179);
  EXPECT_EQ(qixvViewWidget::UserAngle(90.0f, true), 90);
  EXPECT_EQ(qixvViewWidget::AngleText(-90), "-90");

  qixvViewWidget& widget = Widget();
  EXPECT_EQ(Content(widget.GetText()), "0°");
  EXPECT_EQ(Property(widget.GetMarker(), "left"), "15dp");
  EXPECT_EQ(Property(widget.GetMarker(), "top"), "0dp") << "the marker at the top of the ring";
}

TEST_F(ViewWidgetTest, ATypedAngleTurnsTheViewMirroredOrNot)
{
  qixvViewWidget& widget = Widget();
  qixvNavigator& navigator = document->GetNavigator();
  const std::vector<int> minus90 = {Rocket::Core::Input::KI_OEM_MINUS, Rocket::Core::Input::KI_9,
                                    Rocket::Core::Input::KI_0, Rocket::Core::Input::KI_RETURN};
  // The same keys must give the same text both ways, although the view's angle behind it differs:
  // 90 unmirrored, 270 mirrored.
  for (bool mirrored : {false, true}) {
    navigator.SetMirror(mirrored);
    // The widget learns of the new mirror state in its Update, so a frame has to pass before the
    // typing starts.
    Frames(1);
    Type(widget, minus90);
    Frames(1);
    EXPECT_FALSE(widget.IsTyping());
    EXPECT_EQ(Content(widget.GetText()), "-90") << mirrored;
  }

  // Twelve nines lie beyond 32 bits: nothing changes, nothing is thrown.
  const float before = navigator.GetPosition().angle;
  std::vector<int> nines(12, Rocket::Core::Input::KI_9);
  nines.push_back(Rocket::Core::Input::KI_RETURN);
  Type(widget, nines);
  Frames(1);
  EXPECT_EQ(navigator.GetPosition().angle, before);
  EXPECT_EQ(Content(widget.GetText()), "-90");
  // No value means the text is refused and the view stays. That differs from 0, which is a real
  // angle and is what a lone minus sign gives.
  EXPECT_FALSE(qixvViewWidget::ReadTypedAngle("999999999999").has_value());
  EXPECT_EQ(qixvViewWidget::ReadTypedAngle("-"), 0);

  // Losing the focus drops what was typed.
  Type(widget, {Rocket::Core::Input::KI_4, Rocket::Core::Input::KI_5});
  // The digits appear as they are typed, without a frame in between. As no Return follows, the
  // navigator still has its old angle.
  EXPECT_EQ(Content(widget.GetText()), "45");
  widget.GetText()->DispatchEvent("blur", Rocket::Core::Dictionary());
  Frames(1);
  EXPECT_EQ(Content(widget.GetText()), "-90");
  EXPECT_EQ(navigator.GetPosition().angle, before);
}

TEST_F(ViewWidgetTest, BirdsEyeAndMirrorButtons)
{
  qixvViewWidget& widget = Widget();
  qixvNavigator& navigator = document->GetNavigator();
  Rocket::Core::Dictionary left;
  left.Set("button", 0);
  widget.GetBirdsEye()->DispatchEvent("mousedown", left);
  Tick(navigator, 20);
  EXPECT_NEAR(navigator.GetPosition().elevation, -60.0f, 0.01) << "down to the navigator's lowest elevation";
  // The same button works as a toggle: from the lowest elevation the second press leads back to 0.
  widget.GetBirdsEye()->DispatchEvent("mousedown", left);
  Tick(navigator, 20);
  EXPECT_NEAR(navigator.GetPosition().elevation, 0.0f, 0.01);
  widget.GetMirror()->DispatchEvent("mousedown", left);
  // No Tick is needed here: unlike the elevation, the mirror state changes at once.
  EXPECT_TRUE(navigator.GetPosition().mirror);
}

// ---------------------------------------------------------------------------
// Lens

class LensTest : public WidgetTest {
 protected:
  void SetUp() override
  {
    WidgetTest::SetUp();
    text = CreateChild("text");
    band = CreateChild("band");
    navigator.SetViewRect({0, 0, 800, 600});
    // The image is 100 times the view in both directions, so it fits at scale 100. The menu test
    // relies on this for its lowest rows.
    navigator.SetImageExtent({80000, 60000});
    // Low enough for the scale of 0.125 that the entry for 800% asks for.
    navigator.SetMinimumScale(0.1f);
  }
  Rocket::Core::Element* CreateChild(const char* id)
  {
    Rocket::Core::Element* element = CreateChildElement(area, id, "", "div");
    return element;
  }
  // Sets lens and scale before the update, since the text depends on both.
  void At(float lens, float scale)
  {
    navigator.SetLensMagnification(lens);
    navigator.SetPosition({0.0f, 0.0f}, scale, 0.0f, 0.0f, false);
    base.UpdateLensText(text, band, &navigator);
  }
  bool Band(const char* name) const { return band->IsClassSet(name); }

  qixvNavigator navigator;
  qixvLensWidgetBase base{nullptr};
  Rocket::Core::Element* text = nullptr;
  Rocket::Core::Element* band = nullptr;
};

TEST_F(LensTest, TextsAndBandsFollowTheMagnification)
{
  // The text is the lens divided by the scale, as in 40 / 2 = 20x or 20 / 16 = 1.25x. With lens 0
  // it is a percentage, 100 / 4 = 25%. Scales below 1 count as digital zoom. Values between the
  // usual lenses take a neighbour's band: 15 is green like 20, 25 is light blue like 50.
  const struct {
    float lens, scale;
    const char* text;
    const char* band;
    bool digital;
  } cases[] = {
      {0, 1, "100%", "lensbandhidden", false},  {0, 4, "25%", "lensbandhidden", false},
      {0, 0.5f, "200%", "lensbandhidden", true}, {40, 2, "20x", "lensbandgreen", false},
      {40, 0.5f, "80x", "lensbandcobaltblue", true}, {50, 1, "50x", "lensbandlightblue", false},
      {90, 1, "90x", "lensbandcobaltblue", false}, {25, 1, "25x", "lensbandlightblue", false},
      {15, 1, "15x", "lensbandgreen", false},     {20, 16, "1.25x", "lensbandblack", false},
      {40, 0.25f, "160x", "lensbandwhite", true},
  };
  for (const auto& c : cases) {
    At(c.lens, c.scale);
    EXPECT_EQ(Content(text), c.text) << c.text;
    EXPECT_TRUE(Band(c.band)) << c.text;
    // All cases share one band element, so counting the classes proves that the band of the case
    // before was taken off.
    int bands = 0;
    for (const char* name : {"lensbandhidden", "lensbandblack", "lensbandorange", "lensbandred", "lensbandyellow",
                             "lensbandgreen", "lensbandlightblue", "lensbandcobaltblue", "lensbandwhite"})
      bands += Band(name) ? 1 : 0;
    EXPECT_EQ(bands, 1) << c.text;
    EXPECT_EQ(text->IsClassSet("lenstextcolordigitalzoom"), c.digital) << c.text;
    EXPECT_EQ(text->IsClassSet("lenstextcolornormal"), !c.digital) << c.text;
  }
  // Unchanged magnification and scale touch no element.
  text->SetInnerRML("untouched");
  // This repeats the last case's values, so the planted text has to survive.
  At(40, 0.25f);
  EXPECT_EQ(Content(text), "untouched");
}

TEST_F(LensTest, TheMenuOffersWhatTheSlideReaches)
{
  qixvguitest::TestMenu menu(nullptr, qixvLensWidgetBase::MakeLensMenuItems("Overview"));
  menu.CreateAsRoot(context);
  menu.BuildItems();
  // The full list always has 22 items; an update only changes which of them are visible.
  EXPECT_EQ(menu.GetItems().size(), 22u);
  auto shown = [&menu] {
    std::vector<std::string> ids;
    for (const qixvMenuItem& item : menu.GetItems())
      if (item.visible) ids.push_back(item.id);
    return ids;
  };
  navigator.SetMinimumScale(0.25f);
  At(63, 1);
  base.UpdateLensMenu(menu, &navigator);
  // Fit scale 100: from 0.63x; at most 252x.
  EXPECT_EQ(shown(), (std::vector<std::string>{"lensoverview", "lens125", "lens25", "lens5", "lens10", "lens20",
                                               "lens40", "lens63", "lens126", "lens252"}));
  // From 40 / 100 = 0.4x up to 40 / 0.25 = 160x. The rows made for a 63x lens go away, and 80 and
  // 160 take their place.
  At(40, 1);
  base.UpdateLensMenu(menu, &navigator);
  EXPECT_EQ(shown(), (std::vector<std::string>{"lensoverview", "lens125", "lens25", "lens5", "lens10", "lens20",
                                               "lens40", "lens80", "lens160"}));
  // Without a lens the percentage rows are shown, from 100 / 100 = 1% to 100 / 0.25 = 400%. The
  // first row within that is 3.125%.
  At(0, 2);
  base.UpdateLensMenu(menu, &navigator);
  EXPECT_EQ(shown(), (std::vector<std::string>{"lensoverview", "perc3125", "perc625", "perc125", "perc25", "perc50",
                                               "perc100", "perc200", "perc400"}));
  Rocket::Core::Element* icon = qixvGui::FindDescendantById(menu.GetMenuElement()->GetElementById("perc50"),
                                                            "menuitemicon");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->IsClassSet("checked0")) << "50% at scale 2";
}

TEST_F(LensTest, ChoosingAnEntryZooms)
{
  navigator.SetLensMagnification(0);
  navigator.SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
  qixvLensWidgetBase::ZoomToLensItem("perc800", &navigator);
  Tick(navigator, 35);
  // 100 / 800 gives the scale 0.125.
  EXPECT_NEAR(navigator.GetPosition().scale, 0.125f, 1e-4);
  qixvLensWidgetBase::ZoomToLensItem("lensoverview", &navigator);
  Tick(navigator, 35);
  EXPECT_NEAR(navigator.GetPosition().scale, navigator.ImageFitScale(), 1e-2);

  // The digit keys' list of a 40x slide: key 2 is 2.5x.
  const std::vector<float> forty = qixvLensWidgetBase::GetLensMagnifications(40);
  // The list holds 40 halved down to 1.25 and doubled up to 320, so key 2 takes the entry at index
  // 1.
  EXPECT_EQ(forty, (std::vector<float>{1.25f, 2.5f, 5, 10, 20, 40, 80, 160, 320}));
  // For 63x the steps up to 40 are kept and the slide's own lens follows as the seventh entry, in
  // line with the menu rows above.
  EXPECT_EQ(qixvLensWidgetBase::GetLensMagnifications(63)[6], 63.0f);
  EXPECT_EQ(qixvLensWidgetBase::GetLensMagnifications(0).front(), 0.03125f);
}

// ---------------------------------------------------------------------------
// Focus, history, joystick

TEST_F(WidgetTest, FocusTextsAndArrows)
{
  // Planes are given in nanometres. From 1000 on they are shown in micrometres, smaller distances
  // stay in nanometres, and zero is written in micrometres.
  EXPECT_EQ(qixvFocusWidgetBase::PlaneText(0), "0 µm");
  EXPECT_EQ(qixvFocusWidgetBase::PlaneText(1500), "1.5 µm");
  EXPECT_EQ(qixvFocusWidgetBase::PlaneText(-500), "-500 nm");

  MakeSet();
  Frames(10);
  auto& focus = static_cast<qixvFocusWidget&>(*set->GetWidget(qixvWidgetSet::kFocus));
  EXPECT_EQ(Content(focus.GetText()), "0 µm");
  focus.GetUpArrow()->DispatchEvent("click", Rocket::Core::Dictionary());
  // The click changes the plane in the render settings; the text follows with the next Update.
  Frames(1);
  EXPECT_EQ(document->GetRenderSettings().GetZIndex(), 1);
  EXPECT_EQ(Content(focus.GetText()), "1 µm");
  // The handler goes by the id alone: this entry works although the menu below keeps it hidden.
  focus.OnMenuItem(&focus.GetMenu(), "maxproj", 0, nullptr, nullptr);
  Frames(1);
  EXPECT_EQ(Content(focus.GetText()), "Flat") << "the translation of [FlattenWidget]";
  focus.GetDownArrow()->DispatchEvent("click", Rocket::Core::Dictionary());
  EXPECT_EQ(document->GetRenderSettings().GetZIndex(), 0) << "a flattened view steps to plane 0";

  focus.ShowMenu();
  // The entries are hidden, not removed, so FindItem has to return an item for each id.
  for (const char* id : {"sobel3x3", "sobel5x5", "maxproj", "customdivider"})
    EXPECT_FALSE(focus.GetMenu().FindItem(id)->visible) << id;
  focus.GetMenu().Close();
}

TEST_F(WidgetTest, HistoryButtonsShowTheirForms)
{
  MakeSet();
  Frames(2);
  auto& history = static_cast<qixvHistoryWidget&>(*set->GetWidget(qixvWidgetSet::kHistory));
  // One character for each button: back and disabled back, then forward and disabled forward.
  // "x--x" therefore means that only stepping back is possible.
  auto shown = [&history] {
    std::string forms;
    for (int i = 0; i < 4; ++i) forms += Property(history.GetButton(i), "display") == "none" ? '-' : 'x';
    return forms;
  };
  qixvNavigator& navigator = document->GetNavigator();
  if (navigator.GetHistory().IsEmpty()) {
    EXPECT_EQ(shown(), "-x-x") << "an empty history: both disabled";
  }
  qixPosition p = navigator.GetPosition();
  p.x += 100;
  navigator.JumpTo(p, true);
  p.x += 100;
  navigator.JumpTo(p, true);
  Frames(1);
  EXPECT_EQ(shown(), "x--x") << "at the newest entry";
  navigator.HistoryBackToMark();
  Frames(1);
  // How many entries lie before the two jumps is left open, so one step back may or may not reach
  // the first one.
  EXPECT_EQ(shown(), navigator.GetHistory().IsCursorFirst() ? "-xx-" : "x-x-");

  // A right press opens the menu and steps nothing.
  const std::int32_t back = navigator.GetBackStep();
  Rocket::Core::Dictionary right;
  right.Set("button", 1);
  history.GetButton(0)->DispatchEvent("mousedown", right);
  EXPECT_EQ(navigator.GetBackStep(), back);
  // A left press starts stepping; the release keeps stepping to a stop.
  Rocket::Core::Dictionary left;
  left.Set("button", 0);
  history.GetButton(2)->DispatchEvent("mousedown", left);
  EXPECT_EQ(navigator.GetForwardStep(), 0);
  history.GetButton(2)->DispatchEvent("mouseup", left);
  EXPECT_EQ(navigator.GetForwardStep(), -1);
}

TEST(JoystickWidget, ThePullGivesThePanSpeed)
{
  // The knob follows the pointer up to 26 from the centre. A pull of 100 is cut to 26, while (3,
  // -4) has length 5 and stays.
  EXPECT_EQ(qixvJoystickWidget::KnobOffset(100, 0), (qixPoint{26, 0}));
  EXPECT_EQ(qixvJoystickWidget::KnobOffset(3, -4), (qixPoint{3, -4}));
  const struct {
    qixPoint knob;
    bool inverted;
    float angle;
    bool mirrored;
    qixPointF speed;
  } cases[] = {
      {{26, 0}, false, 0, false, {39, 0}},  {{1, -1}, false, 0, false, {2, -2}},
      {{26, 0}, true, 0, false, {-39, 0}},  {{26, 0}, false, 90, false, {0, 39}},
      {{26, 0}, false, 0, true, {-39, 0}},
  };
  // A pull of 26 gives a speed of 39, one and a half times as much, but a pull of 1 gives 2 and
  // not 1.5. Inverting flips the sign, a view angle of 90 turns a pull to the right into one along
  // y, and mirroring flips x.
  for (const auto& c : cases) {
    const qixPointF v = qixvJoystickWidget::PanVelocity(c.knob, c.inverted, c.angle, c.mirrored);
    EXPECT_NEAR(v.x, c.speed.x, 1e-4) << c.knob.x << " " << c.angle;
    EXPECT_NEAR(v.y, c.speed.y, 1e-4) << c.knob.x << " " << c.angle;
  }
}

TEST_F(WidgetTest, TheJoystickPansWhileHeldAndCoastsOnRelease)
{
  MakeSet();
  Frames(10);
  auto& joystick = static_cast<qixvJoystickWidget&>(*set->GetWidget(qixvWidgetSet::kJoystick));
  qixvNavigator& navigator = document->GetNavigator();
  navigator.SetInertiaDecay(0.0f);
  const Rocket::Core::Vector2f circle = joystick.GetCircle()->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  Rocket::Core::Dictionary pull;
  pull.Set("button", 1);
  // 28 is the centre of the circle. A pull of 100 to the right goes past the limit, so the knob
  // moves by 26, from 19px to 45px, and the speed is 39.
  pull.Set("mouse_x", static_cast<int>(circle.x + 28 + 100));
  pull.Set("mouse_y", static_cast<int>(circle.y + 28));
  joystick.GetRoot()->DispatchEvent("mousedown", pull);
  EXPECT_EQ(navigator.GetPanVelocity().x, 0.0f) << "the right button does not pan";
  pull.Set("button", 0);
  joystick.GetRoot()->DispatchEvent("mousedown", pull);
  EXPECT_EQ(navigator.GetPanVelocity().x, 39.0f);
  EXPECT_EQ(Property(joystick.GetKnob(), "left"), "45px");
  joystick.GetRoot()->DispatchEvent("mouseup", pull);
  EXPECT_EQ(Property(joystick.GetKnob(), "left"), "19px");
  EXPECT_NE(navigator.GetPanVelocity().x, 0.0f) << "coasting";
}

}  // namespace
