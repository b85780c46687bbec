// Context input: keys and text to the focus, mouse hover, clicks, double
// clicks, drags, wheel, focus moves, modal documents and Tab navigation.
#include "RocketTestSupport.h"

namespace {

using namespace rockettest;

// Records "type>target" (and the parameters asked for) of every event
// heard at the root in the capture phase.
class Spy final : public EventListener {
 public:
  std::vector<String> events;
  std::vector<Dictionary> parameters;
  void ProcessEvent(Event& event) override
  {
    events.push_back(event.GetType() + ">" + event.GetTargetElement()->GetId());
    parameters.push_back(*event.GetParameters());
  }
  // The entries of one type, in order.
  std::vector<String> Of(const String& type) const
  {
    std::vector<String> out;
    for (const String& e : events)
      if (e.compare(0, type.size() + 1, type + ">") == 0) out.push_back(e);
    return out;
  }
  void Clear()
  {
    events.clear();
    parameters.clear();
  }
};

class ContextInputTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    doc = Show(
        "<body id=\"doc\" style=\"width: 400px; height: 300px\"><button id=\"a\"><span id=\"s\"/></button><button id=\"b\"/>"
        "<div id=\"group\"><input id=\"c\"/><input id=\"d\"/></div><button id=\"e\"/></body>");
    ASSERT_NE(doc, nullptr);
    a = doc->GetElementById("a");
    s = doc->GetElementById("s");
    b = doc->GetElementById("b");
    c = doc->GetElementById("c");
    d = doc->GetElementById("d");
    Place(doc, 0, 0, 400, 300);
    Place(a, 10, 10, 100, 50);
    Place(s, 10, 10, 20, 20);  // at 20..40 in context pixels
    Place(b, 200, 10, 100, 50);
    Place(doc->GetElementById("group"), 0, 100, 400, 100);
    Place(c, 10, 10, 50, 20);
    Place(d, 100, 10, 50, 20);
    for (const char* type : {"mousemove", "mouseover", "mouseout", "mousedown", "mouseup",
                             "click", "dblclick", "mousescroll", "keydown", "keyup", "textinput",
                             "focus", "blur", "dragstart", "drag", "dragend", "dragover",
                             "dragout", "dragdrop", "show", "hide"})
      context->AddEventListener(type, &spy, true);
  }

  void SetTabStop(Element* e)
  {
    ComputedValues values = e->GetComputedValues();
    values.tab_index = Style::TabIndex::Auto;
    e->SetComputedValues(values);
  }

  void Press(int x, int y, int button = 0)
  {
    context->ProcessMouseMove(x, y, 0);
    context->ProcessMouseButtonDown(button, 0);
  }

  Spy spy;
  ElementDocument* doc = nullptr;
  Element *a = nullptr, *s = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

TEST_F(ContextInputTest, ModifierParametersCarryEachBitAndTheMask)
{
  const struct {
    int mask;
    int ctrl, shift, alt, meta, caps, num, scroll;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {Input::KM_CTRL | Input::KM_SHIFT, 1, 1, 0, 0, 0, 0, 0},
      {Input::KM_ALT | Input::KM_NUMLOCK, 0, 0, 1, 0, 0, 1, 0},
      {127, 1, 1, 1, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    Dictionary p;
    Context::GenerateKeyModifierEventParameters(p, c.mask);
    EXPECT_EQ(p.Get<int>("key_modifier_state", -1), c.mask);
    EXPECT_EQ(p.Get<int>("ctrl_key", -1), c.ctrl);
    EXPECT_EQ(p.Get<int>("shift_key", -1), c.shift);
    EXPECT_EQ(p.Get<int>("alt_key", -1), c.alt);
    EXPECT_EQ(p.Get<int>("meta_key", -1), c.meta);
    EXPECT_EQ(p.Get<int>("caps_lock_key", -1), c.caps);
    EXPECT_EQ(p.Get<int>("num_lock_key", -1), c.num);
    EXPECT_EQ(p.Get<int>("scroll_lock_key", -1), c.scroll);
  }
}

TEST_F(ContextInputTest, KeysAndTextGoToTheFocusOrTheRoot)
{
  // Showing without focus flags leaves the focus where it was (nowhere).
  EXPECT_EQ(context->GetFocusElement(), nullptr);
  EXPECT_TRUE(context->ProcessKeyDown(Input::KI_Z, Input::KM_CTRL | Input::KM_SHIFT));
  ASSERT_EQ(spy.Of("keydown"), (std::vector<String>{"keydown>test"}));
  EXPECT_EQ(spy.parameters.back().Get<int>("key_identifier", 0), 37);
  EXPECT_EQ(spy.parameters.back().Get<int>("key_modifier_state", 0), 3);

  ASSERT_TRUE(c->Focus());
  spy.Clear();
  context->ProcessKeyUp(Input::KI_RETURN, 0);
  context->ProcessTextInput(u'x');
  context->ProcessTextInput("\xC3\xA9\xF0\x9F\x98\x80");  // é and an emoji: one event each
  // A pair typed as two units is one event; lone halves are dropped.
  context->ProcessTextInput(u'\xD83D');
  context->ProcessTextInput(u'\xDE00');
  context->ProcessTextInput(u'\xDE00');
  context->ProcessTextInput(u'\xD83D');
  context->ProcessTextInput(u'y');
  EXPECT_EQ(spy.events, (std::vector<String>{"keyup>c", "textinput>c", "textinput>c", "textinput>c",
                                             "textinput>c", "textinput>c"}));
  EXPECT_EQ(spy.parameters[0].Get<int>("key_identifier", 0), Input::KI_RETURN);
  EXPECT_EQ(spy.parameters[1].Get<word>("data", 0), u'x');
  EXPECT_EQ(spy.parameters[2].Get<word>("data", 0), u'\u00E9');
  EXPECT_EQ(spy.parameters[3].Get<int>("data", 0), 0x1F600);
  EXPECT_EQ(spy.parameters[4].Get<int>("data", 0), 0x1F600);
  EXPECT_EQ(spy.parameters[5].Get<word>("data", 0), u'y');
}

TEST_F(ContextInputTest, MouseMovesUpdateTheHoverChain)
{
  EXPECT_TRUE(context->ProcessMouseMove(25, 25, Input::KM_ALT));
  EXPECT_EQ(context->GetHoverElement(), s);
  EXPECT_EQ(spy.Of("mouseover"), (std::vector<String>{"mouseover>test", "mouseover>doc",
                                                      "mouseover>a", "mouseover>s"}));
  EXPECT_EQ(spy.Of("mousemove"), (std::vector<String>{"mousemove>s"}));
  EXPECT_EQ(spy.parameters.back().Get<int>("mouse_x", 0), 25);
  EXPECT_EQ(spy.parameters.back().Get<int>("alt_key", 0), 1);
  EXPECT_FALSE(spy.parameters.back().Contains("button"));
  EXPECT_TRUE(a->IsPseudoClassSet("hover"));

  spy.Clear();
  EXPECT_TRUE(context->ProcessMouseMove(150, 25, 0));  // over the document only
  EXPECT_EQ(spy.events, (std::vector<String>{"mouseout>s", "mouseout>a", "mousemove>doc"}));
  EXPECT_FALSE(a->IsPseudoClassSet("hover"));
  EXPECT_TRUE(doc->IsPseudoClassSet("hover"));

  spy.Clear();
  EXPECT_FALSE(context->ProcessMouseMove(150, 25, 0));  // same place: no mousemove
  EXPECT_TRUE(spy.events.empty());

  // Outside every document the root itself is under the mouse.
  context->ProcessMouseMove(700, 500, 0);
  EXPECT_EQ(context->GetHoverElement(), context->GetRootElement());
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(25, 25), a), doc);  // a's subtree ignored
}

TEST_F(ContextInputTest, ClicksNeedPressAndReleaseOnTheSameElement)
{
  Press(20, 50);  // on a, outside s
  EXPECT_EQ(context->GetFocusElement(), a);
  EXPECT_TRUE(a->IsPseudoClassSet("focus"));
  EXPECT_TRUE(a->IsPseudoClassSet("active"));
  EXPECT_TRUE(doc->IsPseudoClassSet("active"));
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FALSE(a->IsPseudoClassSet("active"));
  EXPECT_EQ(spy.Of("click"), (std::vector<String>{"click>a"}));
  EXPECT_EQ(spy.parameters.back().Get<int>("button", -1), 0);
  EXPECT_EQ(spy.Of("focus"), (std::vector<String>{"focus>a"}));

  spy.Clear();
  Press(20, 50);
  context->ProcessMouseMove(250, 30, 0);  // released over b
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_TRUE(spy.Of("click").empty());
  EXPECT_EQ(spy.Of("mouseup"), (std::vector<String>{"mouseup>b"}));

  // Other buttons click too, without moving the focus.
  spy.Clear();
  Press(250, 30, 1);
  context->ProcessMouseButtonUp(1, 0);
  EXPECT_EQ(spy.Of("click"), (std::vector<String>{"click>b"}));
  EXPECT_EQ(spy.parameters.back().Get<int>("button", -1), 1);
  EXPECT_EQ(context->GetFocusElement(), a);
  EXPECT_FALSE(b->IsPseudoClassSet("active"));

  // Element::Click sends a primary-button click directly.
  spy.Clear();
  b->Click();
  EXPECT_EQ(spy.events, (std::vector<String>{"click>b"}));
}

TEST_F(ContextInputTest, DoubleClicksAreTwoPressesWithinHalfASecond)
{
  auto click_at = [&](float time, int x, int y) {
    system.time = time;
    Press(x, y);
    context->ProcessMouseButtonUp(0, 0);
  };
  click_at(10.0f, 20, 50);
  click_at(10.3f, 20, 50);
  EXPECT_EQ(spy.Of("dblclick"), (std::vector<String>{"dblclick>a"}));
  click_at(10.4f, 20, 50);  // a third press starts over
  click_at(11.5f, 20, 50);  // too late
  EXPECT_EQ(spy.Of("dblclick").size(), 1u);
  click_at(11.6f, 250, 30);  // quick, but on another element
  EXPECT_EQ(spy.Of("dblclick").size(), 1u);
  click_at(13.0f, 20, 50);
  click_at(13.2f, 30, 50);  // quick on the same element, but 10 px away
  EXPECT_EQ(spy.Of("dblclick").size(), 1u);
  click_at(13.3f, 32, 53);  // within 4 px of the press before
  EXPECT_EQ(spy.Of("dblclick").size(), 2u);
  EXPECT_EQ(spy.Of("click").size(), 8u);
}

TEST_F(ContextInputTest, FocusMovesSendBlurAndFocus)
{
  ASSERT_TRUE(c->Focus());
  ASSERT_TRUE(d->Focus());
  EXPECT_EQ(spy.events, (std::vector<String>{"focus>c", "blur>c", "focus>d"}));
  EXPECT_FALSE(c->IsPseudoClassSet("focus"));

  // Removing the focused element hands the focus to its former parent.
  spy.Clear();
  Element* group = d->GetParentNode();
  group->RemoveChild(d);
  EXPECT_EQ(context->GetFocusElement(), group);
  EXPECT_EQ(spy.events, (std::vector<String>{"blur>d", "focus>group"}));

  // An element that takes no focus cannot have it.
  ComputedValues values = b->GetComputedValues();
  values.focus = Style::Focus::None;
  b->SetComputedValues(values);
  EXPECT_FALSE(b->Focus());
  // Blur gives the focus to the parent.
  c->Focus();
  c->Blur();
  EXPECT_EQ(context->GetFocusElement(), group);
}

TEST_F(ContextInputTest, AModalDocumentKeepsFocusAndMouse)
{
  ASSERT_TRUE(a->Focus());
  ElementDocument* dialog = Show("<body id=\"dialog\"><button id=\"ok\"/></body>",
                                 ElementDocument::MODAL);
  ASSERT_NE(dialog, nullptr);
  Place(dialog, 300, 200, 100, 100);
  Place(dialog->GetElementById("ok"), 10, 10, 30, 30);
  EXPECT_EQ(context->GetFocusElement(), dialog);  // no Tab stop: the document itself
  EXPECT_TRUE(dialog->IsModal());

  EXPECT_FALSE(a->Focus());
  Press(20, 50);  // over a, outside the dialog: nothing is under the mouse
  EXPECT_EQ(context->GetHoverElement(), nullptr);
  EXPECT_EQ(context->GetFocusElement(), dialog);
  context->ProcessMouseButtonUp(0, 0);
  Press(315, 215);
  EXPECT_EQ(context->GetHoverElement()->GetId(), "ok");
  context->ProcessMouseButtonUp(0, 0);

  // Hiding hands the focus back to the document focused before.
  ASSERT_TRUE(dialog->GetElementById("ok")->Focus());
  dialog->Hide();
  EXPECT_EQ(context->GetFocusElement(), a);
  EXPECT_TRUE(b->Focus());
  context->ProcessMouseMove(20, 50, 0);
  EXPECT_EQ(context->GetHoverElement(), a);
}

TEST_F(ContextInputTest, TabMovesBetweenTabStopsAndWraps)
{
  Element* e = doc->GetElementById("e");
  for (Element* stop : {a, b, c, d, e}) SetTabStop(stop);
  d->SetPseudoClass("disabled", true);
  doc->Show(ElementDocument::FOCUS);
  EXPECT_EQ(context->GetFocusElement(), a);  // the first Tab stop

  auto tab = [&](int modifiers) {
    context->ProcessKeyDown(Input::KI_TAB, modifiers);
    return context->GetFocusElement()->GetId();
  };
  EXPECT_EQ(tab(0), "b");
  EXPECT_EQ(tab(0), "c");
  EXPECT_EQ(tab(0), "e");  // out of the group past the disabled d
  EXPECT_EQ(tab(0), "a");  // wraps at the document
  EXPECT_EQ(tab(Input::KM_SHIFT), "e");
  EXPECT_EQ(tab(Input::KM_SHIFT), "c");
  // With the document itself focused, Shift+Tab takes the last stop.
  ASSERT_TRUE(doc->Focus());
  EXPECT_EQ(tab(Input::KM_SHIFT), "e");
  ASSERT_TRUE(c->Focus());

  // Return clicks the focused Tab stop.
  spy.Clear();
  context->ProcessKeyDown(Input::KI_RETURN, 0);
  EXPECT_EQ(spy.Of("click"), (std::vector<String>{"click>c"}));
}

TEST_F(ContextInputTest, ADragRunsFromPressToRelease)
{
  ComputedValues values = a->GetComputedValues();
  values.drag = Style::Drag::DragDrop;
  a->SetComputedValues(values);

  Press(25, 25);  // on s: the drag starts at its ancestor a
  EXPECT_EQ(context->GetDragElement(), a);
  spy.Clear();
  context->ProcessMouseMove(30, 28, 0);
  context->ProcessMouseMove(250, 30, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(spy.Of("dragstart"), (std::vector<String>{"dragstart>a"}));
  EXPECT_EQ(spy.Of("drag"), (std::vector<String>{"drag>a", "drag>a"}));
  // What lies under the dragged element (its own subtree is ignored).
  EXPECT_EQ(spy.Of("dragover"),
            (std::vector<String>{"dragover>test", "dragover>doc", "dragover>b"}));
  EXPECT_EQ(spy.Of("dragdrop"), (std::vector<String>{"dragdrop>b"}));
  EXPECT_EQ(spy.Of("dragout"), (std::vector<String>{"dragout>b"}));
  EXPECT_EQ(spy.Of("dragend"), (std::vector<String>{"dragend>a"}));
  EXPECT_EQ(context->GetDragElement(), nullptr);
  // dragstart reports where the drag began and which element it drags.
  for (size_t i = 0; i < spy.events.size(); ++i) {
    if (spy.events[i] != "dragstart>a") continue;
    EXPECT_EQ(spy.parameters[i].Get<int>("mouse_x", 0), 25);
    EXPECT_EQ(spy.parameters[i].Get<void*>("drag_element", nullptr), static_cast<void*>(a));
  }

  // "drag: block" on the way up stops the search.
  values.drag = Style::Drag::Block;
  s->SetComputedValues(values);
  Press(25, 25);
  EXPECT_EQ(context->GetDragElement(), nullptr);
  context->ProcessMouseButtonUp(0, 0);
}

TEST_F(ContextInputTest, WheelGoesToTheHoverElement)
{
  context->ProcessMouseMove(250, 30, 0);
  spy.Clear();
  EXPECT_TRUE(context->ProcessMouseWheel(-120, Input::KM_CTRL));
  EXPECT_EQ(spy.events, (std::vector<String>{"mousescroll>b"}));
  EXPECT_EQ(spy.parameters[0].Get<int>("wheel_delta", 0), -120);
  EXPECT_EQ(spy.parameters[0].Get<int>("key_modifier_state", 0), 1);
}

TEST_F(ContextInputTest, CursorFollowsTheHoverElementsStyle)
{
  ComputedValues values = a->GetComputedValues();
  values.cursor = "text";
  a->SetComputedValues(values);
  values.cursor = "main";
  doc->SetComputedValues(values);
  context->ProcessMouseMove(20, 50, 0);
  context->ProcessMouseMove(22, 50, 0);
  context->ProcessMouseMove(150, 50, 0);
  context->ProcessMouseMove(25, 25, 0);  // s has no cursor of its own here
  EXPECT_EQ(render.cursors, (std::vector<String>{"text", "main"}));
}

TEST_F(ContextInputTest, ListenersMayRemoveWhatTheMouseIsOver)
{
  struct Remover final : EventListener {
    Element* victim = nullptr;
    void ProcessEvent(Event&) override
    {
      if (victim != nullptr && victim->GetParentNode() != nullptr)
        victim->GetParentNode()->RemoveChild(victim);
    }
  } remover;
  remover.victim = a;
  s->AddEventListener("mouseover", &remover);
  context->ProcessMouseMove(25, 25, 0);
  EXPECT_EQ(a->GetParentNode(), nullptr);
  EXPECT_EQ(context->GetHoverElement(), nullptr);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  context->Update();  // a and s are released here
  context->ProcessMouseMove(26, 26, 0);
  EXPECT_EQ(context->GetHoverElement(), doc);
}

TEST_F(ContextInputTest, DocumentsStackInOrderAndComeForwardOnFocus)
{
  ElementDocument* top = Show("<body id=\"top\"><div id=\"t\"/></body>");
  Place(top, 0, 0, 400, 300);
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(20, 50)), top);
  top->PushToBack();
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(20, 50)), a);
  top->Focus();  // focusing brings it forward again
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(20, 50)), top);
  EXPECT_EQ(context->GetDocument(context->GetNumDocuments() - 1), top);
  // A document with a lower z-index stays below whatever its order.
  ComputedValues values = top->GetComputedValues();
  values.z_index_auto = false;
  values.z_index = -1;
  top->SetComputedValues(values);
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(20, 50)), a);
  top->Hide();
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(20, 50)), a);
}

TEST_F(ContextInputTest, UnloadingTheFocusedDocumentMovesFocusAndHover)
{
  ElementDocument* other = Show("<body id=\"other\"/>", ElementDocument::FOCUS);
  Place(other, 0, 0, 800, 600);
  context->ProcessMouseMove(5, 5, 0);
  EXPECT_EQ(context->GetHoverElement(), other);
  ASSERT_TRUE(a->Focus());
  ASSERT_TRUE(other->Focus());
  spy.Clear();
  context->UnloadDocument(other);
  EXPECT_EQ(context->GetFocusElement(), a);  // the focus leaf of the document before
  EXPECT_EQ(context->GetHoverElement(), doc);
  EXPECT_EQ(spy.Of("mouseover"), (std::vector<String>{"mouseover>doc"}));
}

TEST_F(ContextInputTest, HidingTheDocumentUnderThePointerMovesTheHoverWithoutAMove)
{
  ElementDocument* other = Show("<body id=\"other\"><div id=\"row\"/></body>");
  Place(other, 0, 0, 800, 600);
  Place(other->GetElementById("row"), 0, 0, 800, 20);
  context->ProcessMouseMove(5, 5, 0);
  ASSERT_EQ(context->GetHoverElement(), other->GetElementById("row"));
  spy.Clear();
  // A window closed by a key while the pointer rests on one of its rows:
  // the row hears its mouseout now and the document below takes the hover.
  other->Hide();
  EXPECT_EQ(context->GetHoverElement(), doc);
  EXPECT_EQ(spy.Of("mouseout"), (std::vector<String>{"mouseout>row", "mouseout>other"}));
  EXPECT_EQ(spy.Of("mouseover"), (std::vector<String>{"mouseover>doc"}));
  EXPECT_FALSE(other->GetElementById("row")->IsPseudoClassSet("hover"));
  // Hiding a document the pointer is not over leaves the hover alone.
  spy.Clear();
  other->Show();
  context->ProcessMouseMove(250, 20, 0);
  const Element* hovered = context->GetHoverElement();
  spy.Clear();
  ElementDocument* third = Show("<body id=\"third\"/>");
  Place(third, 500, 400, 100, 100);
  third->Hide();
  EXPECT_EQ(context->GetHoverElement(), hovered);
  EXPECT_TRUE(spy.Of("mouseout").empty());
}

TEST_F(ContextInputTest, AListenerMayDestroyTheContextMidInput)
{
  struct Destroyer final : EventListener {
    Context** context = nullptr;
    void ProcessEvent(Event&) override
    {
      if (*context == nullptr) return;
      Context* doomed = *context;
      *context = nullptr;
      doomed->RemoveReference();
    }
  } destroyer;
  destroyer.context = &context;
  b->AddEventListener("mousedown", &destroyer);
  Context* input = context;
  input->ProcessMouseMove(250, 30, 0);
  input->ProcessMouseButtonDown(0, 0);  // the context goes once this returns
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(GetContext("test"), nullptr);
}

TEST_F(ContextInputTest, OddButtonNumbersAreSafe)
{
  context->ProcessMouseMove(250, 30, 0);
  for (int button : {-1, 7, 8, 1000}) {
    spy.Clear();
    context->ProcessMouseButtonDown(button, 0);
    context->ProcessMouseButtonUp(button, 0);
    EXPECT_EQ(spy.Of("mousedown").size(), 1u) << button;
    EXPECT_EQ(spy.Of("click").size(), button == 7 ? 1u : 0u) << button;
  }
}

}  // namespace
