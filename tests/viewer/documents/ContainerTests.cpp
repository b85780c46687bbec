/*
 * Drives a document container frame by frame with recording doubles and checks what it asks of its
 * panes' documents and what it does with their answers. The test documents and the container write
 * their calls into one shared journal, so a test can compare the order across panes. A frame
 * updates the visible documents first, then takes each pane in turn through replacement, error,
 * insets and drawing. Interface events take another path: they are sent to a pane's element, and
 * the journal shows whether they reached its document, the tab or nothing. Pane elements exist
 * only after a first Render, so routing tests draw once before they send anything.
 */
#include "viewer/documents/qixvDocumentContainer.h"

#include "PaneTestSupport.h"
#include "rocket/Core/Dictionary.h"
#include "viewer/documents/qixvPlaceholderDocument.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using panetest::TestDocument;

// The members are declared in the order they depend on each other: the container is built from the
// context, services, resources and logos above it and is destroyed before them.
class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_NE(ui.context, nullptr);
    logos.Load(device);
    ASSERT_NE(logos.GetLogo(), nullptr);
    ASSERT_NE(logos.GetWorking(), nullptr);
    container = std::make_unique<panetest::RecordingContainer>(ui.context, services, resources, logos);
  }
  void TearDown() override
  {
    // The container and its documents refer to the logos, so they go before the textures are
    // released.
    container.reset();
    logos.Release();
  }

  // The container owns the document. The returned pointer is good only until the pane gets another
  // document, by Put, by a hand-over or by an error that empties it.
  TestDocument* Put(std::int32_t pane, const std::string& name)
  {
    auto document = std::make_unique<TestDocument>(container.get(), &container->journal, name);
    TestDocument* raw = document.get();
    container->Put(pane, std::move(document));
    return raw;
  }
  // The journal entries that start with the prefix, in order.
  std::vector<std::string> Calls(const std::string& prefix) const
  {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // without scanning the whole entry.
    std::vector<std::string> out;
    for (const std::string& entry : container->journal)
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    return out;
  }

  panetest::ResourceScope resourceFolder;
  panetest::UiScope ui;
  panetest::RecordingDevice device;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  std::unique_ptr<panetest::RecordingContainer> container;
};

TEST_F(ContainerTest, NewContainerHoldsTwelveEmptyPanesAndShowsOne)
{
  EXPECT_EQ(container->GetLayout(), 11);
  for (std::int32_t i = 0; i < qixvDocumentContainer::kPaneCount; ++i) {
    ASSERT_NE(container->GetDocument(i), nullptr);
    EXPECT_TRUE(container->GetDocument(i)->IsEmpty());
    // A pane's element is made when the pane is first drawn, not with the container. After the
    // frame below, pane 0 has one and the hidden pane 1 still has none.
    EXPECT_EQ(container->GetPane(i).element, nullptr);
  }
  EXPECT_EQ(container->Render(device), 0);
  EXPECT_EQ(container->GetPaneRects().size(), 1u);
  EXPECT_NE(container->GetPane(0).element, nullptr);
  EXPECT_EQ(container->GetPane(1).element, nullptr);
  EXPECT_EQ(device.clears, 1);  // the placeholder pane brings the background
}

TEST_F(ContainerTest, FramePassAsksEachPaneInItsOrder)
{
  // Layout 21 puts two panes side by side.
  container->SetLayoutCode(21);
  Put(0, "A");
  Put(1, "B");
  container->Render(device);
  // Both updates come before the active document is settled, and only then does drawing start.
  // Replacement and error are asked before Render, so a document that is on its way out is not
  // drawn first. The pane number -1 marks the end of the whole pass.
  const std::vector<std::string> expected{
      "A:Update", "B:Update", "UpdateActiveDocument",
      "A:GetReplacementDocument", "A:GetError", "A:SetInsets", "A:Render", "A:ConsumeChanged", "AfterPane 0",
      "B:GetReplacementDocument", "B:GetError", "B:SetInsets", "B:Render", "B:ConsumeChanged", "AfterPane 1",
      "AfterPane -1"};
  EXPECT_EQ(container->journal, expected);
  // Overlays and tile requests are passes of their own, each going through the panes in the same
  // order.
  container->journal.clear();
  container->RenderOverlays(device);
  container->RequestTiles(device);
  EXPECT_EQ(container->journal,
            (std::vector<std::string>{"A:RenderOverlays", "B:RenderOverlays", "A:RequestTiles", "B:RequestTiles"}));
}

TEST_F(ContainerTest, EachPaneDrawsIntoItsOwnRectangle)
{
  container->SetLayoutCode(21);
  container->bars = {true, 40, false, 0};
  services.settings.SetSetting(11, qixVariant(false));
  TestDocument* a = Put(0, "A");
  TestDocument* b = Put(1, "B");
  container->Render(device);
  // The 800 pixels of width split at 400, and the 40 pixels of the bar come off the top of both
  // panes. Rectangles hold edges, not sizes: B runs from 400 to 800.
  EXPECT_EQ(a->lastViewport, (qixvRect{0, 40, 400, 600}));
  EXPECT_EQ(b->lastViewport, (qixvRect{400, 40, 800, 600}));
  EXPECT_EQ(device.GetViewport(), (qixvRect{0, 0, 800, 600}));  // restored
}

TEST_F(ContainerTest, BackgroundAndLogoOnlyWhileAVisiblePaneIsAPlaceholder)
{
  container->SetLayoutCode(21);
  TestDocument* a = Put(0, "A");
  TestDocument* b = Put(1, "B");
  container->Render(device);  // the slots beyond the layout hold empty documents: not seen
  EXPECT_EQ(device.clears, 0);
  // The background is loaded on first need, so a session that shows no placeholder never pays for
  // it.
  EXPECT_FALSE(logos.IsBackgroundLoaded());

  b->placeholder = true;
  // Forgetting the recorded calls makes the counts below belong to one frame.
  device.Forget();
  container->Render(device);
  EXPECT_EQ(device.clears, 1);
  ASSERT_TRUE(logos.IsBackgroundLoaded());
  qixvTexture* background = logos.GetBackground(device);
  EXPECT_EQ(device.Bound(background), 1);
  EXPECT_EQ(device.Bound(logos.GetLogo()), 1);
  // The logo strip sits 16 pixels from the right and bottom edges.
  EXPECT_EQ(qixvDocumentContainer::LogoQuadRect(800, 600), (qixvRectF{272, 542, 784, 584}));

  a->placeholder = false;
  b->placeholder = false;
  device.Forget();
  container->Render(device);
  EXPECT_EQ(device.clears, 0);
  EXPECT_EQ(device.Bound(background), 0);
}

TEST_F(ContainerTest, QuadsAreRebuiltOnceAfterAResize)
{
  container->Render(device);
  container->Render(device);
  // The second frame reuses the quads of the first. Only a change of the viewport or of the insets
  // makes them stale.
  EXPECT_EQ(container->GetQuadBuildCount(), 1);
  device.SetViewport({0, 0, 700, 500});
  container->Render(device);
  container->Render(device);
  EXPECT_EQ(container->GetQuadBuildCount(), 2);
  container->insets = {60, 40};  // the bars came up: rebuilt once more
  container->Render(device);
  container->Render(device);
  EXPECT_EQ(container->GetQuadBuildCount(), 3);
}

TEST_F(ContainerTest, RenderAnswersOneOrTwoCloseThePaneOthersNothing)
{
  container->SetLayoutCode(41);
  // All four possible answers are given in one frame, so a closing pane must not stop the panes
  // after it from being handled.
  Put(0, "A")->renderResult = 1;
  Put(1, "B")->renderResult = 2;
  Put(2, "C")->renderResult = 3;
  Put(3, "D")->renderResult = 0;
  container->Render(device);
  // Answer 1 closes with the flag true and 2 with the flag false. Answers 3 and 0 leave their
  // panes open.
  ASSERT_EQ(container->closed.size(), 2u);
  EXPECT_EQ(container->closed[0].pane, 0);
  EXPECT_TRUE(container->closed[0].flag);
  EXPECT_EQ(container->closed[1].pane, 1);
  EXPECT_FALSE(container->closed[1].flag);
}

TEST_F(ContainerTest, HandOverFrameAnswersThreeAndTheFramesBeforeZero)
{
  TestDocument* loader = Put(0, "L");
  EXPECT_EQ(container->Render(device), 0);
  // The document gives this away when the container asks for a replacement, so the hand-over
  // happens once and the next frame answers 0 again.
  loader->replacement = std::make_unique<TestDocument>(container.get(), &container->journal, "S");
  // The loader leaves the pane in this frame; its pointer must not be used from here on.
  EXPECT_EQ(container->Render(device), 3);
  EXPECT_EQ(container->GetDocument(0)->GetTitle(), "S");
  EXPECT_EQ(container->Render(device), 0);
  // A document that reports a change of its own gives the same answer 3, without any replacement.
  Put(0, "C")->changed = true;
  EXPECT_EQ(container->Render(device), 3);  // a document's own change
}

TEST_F(ContainerTest, ReplacementAndErrorInOneFrameKeepTheReplacementAndWarn)
{
  TestDocument* loader = Put(0, "L");
  loader->replacement = std::make_unique<TestDocument>(container.get(), &container->journal, "S");
  // The false says this is not a warning, and alone it would empty the pane.
  loader->error = {"[SignInCancelled]", false};
  EXPECT_EQ(container->Render(device), 3);
  EXPECT_EQ(container->GetDocument(0)->GetTitle(), "S");
  // With a replacement at hand the message is shown as a warning all the same, and the new
  // document stays.
  EXPECT_EQ(container->messages, (std::vector<qixString>{"warning:[SignInCancelled]"}));
  EXPECT_TRUE(Calls("ShowPaneError").empty());
}

TEST_F(ContainerTest, AnErrorAloneEmptiesThePaneAndAnEmptyTextNeverDoes)
{
  TestDocument* a = Put(0, "A");
  // The text decides whether there is an error. Without one the flag counts for nothing and the
  // document stays.
  a->error = {"", false};
  container->Render(device);
  EXPECT_EQ(container->GetDocument(0)->GetTitle(), "A");
  a->error = {"[CantOpen|x]", false};
  // This frame takes A out of the pane, so its pointer is not used below.
  container->Render(device);
  EXPECT_EQ(Calls("ShowPaneError"), (std::vector<std::string>{"ShowPaneError 0"}));
  EXPECT_EQ(container->messages, (std::vector<qixString>{"error:[CantOpen|x]"}));
  EXPECT_TRUE(container->GetDocument(0)->IsEmpty());
}

TEST_F(ContainerTest, PaneElementIsPlacedOverThePaneAndHasTheImageArea)
{
  container->SetLayoutCode(21);
  Put(0, "A");
  Put(1, "B");
  container->Render(device);
  Rocket::Core::ElementDocument* element = container->GetPane(1).element;
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->IsVisible());
  // Pane 1 starts at half of the 800 pixels, the same split as its drawing rectangle.
  EXPECT_EQ(element->GetLocalProperty("left")->ToString(), "400px");
  EXPECT_EQ(element->GetLocalProperty("width")->ToString(), "400px");
  EXPECT_NE(element->GetElementById("imagearea"), nullptr);
  EXPECT_NE(element->GetLocalProperty("forceclip"), nullptr);
  // 4 + 5 drag + 7 events.
  EXPECT_EQ(container->GetPane(1).bindings.size(), 16u);
}

// Adds child elements to the second pane, so that events can start at a child and rise to the
// listeners on the pane. The second pane is used because its left edge at 400 shows whether
// coordinates are made relative to the pane.
class RoutingTest : public ContainerTest {
 protected:
  void SetUp() override
  {
    ContainerTest::SetUp();
    container->SetLayoutCode(21);
    Put(0, "A");
    b = Put(1, "B");
    // Without this frame the pane has no element to send events to.
    container->Render(device);
    pane = container->GetPane(1).element;
    ASSERT_NE(pane, nullptr);
    pane->GetElementById("imagearea")->SetInnerRML(
        "<div id='tagtext'/><div id='widgetbutton'/><div class='annotationTag' id='t2'/>"
        "<div id='LabelTitleContainer3'/><div id='mapcontainer'/>");
    ui.context->Update();
    // Drops the calls of the first frame, leaving only what the events cause.
    container->journal.clear();
  }
  void Send(Rocket::Core::Element* target, const char* type, Rocket::Core::Dictionary parameters)
  {
    target->DispatchEvent(type, parameters, true);
  }
  static Rocket::Core::Dictionary Pointer(int x, int y, int button)
  {
    Rocket::Core::Dictionary d;
    d.Set("mouse_x", x);
    d.Set("mouse_y", y);
    d.Set("button", button);
    d.Set("key_modifier_state", 2);
    return d;
  }

  TestDocument* b = nullptr;
  Rocket::Core::ElementDocument* pane = nullptr;
};

TEST_F(RoutingTest, PointerEventsReachTheDocumentFromThePaneAndItsOwnTagsOnly)
{
  struct Case {
    const char* target;  // id inside the pane; "" for the pane itself
    bool delivered;
  };
  // An event rises from every child to the pane, so the pane has to look at where it started. The
  // button is refused, because a click on it would otherwise also act on the image below.
  const std::vector<Case> cases{{"", true},        {"tagtext", true},          {"widgetbutton", false},
                                {"t2", true},      {"LabelTitleContainer3", true}, {"mapcontainer", true}};
  for (const Case& c : cases) {
    container->journal.clear();
    Rocket::Core::Element* target = *c.target ? pane->GetElementById(c.target) : pane;
    ASSERT_NE(target, nullptr) << c.target;
    Send(target, "mousedown", Pointer(450, 30, 0));
    EXPECT_EQ(Calls("B:Mouse").size(), c.delivered ? 1u : 0u) << c.target;
    if (c.delivered) {
      // The mouse at 450,30 is 50,30 in a pane whose left edge is 400. The button and the modifier
      // state pass through unchanged.
      EXPECT_EQ(Calls("B:Mouse")[0], "B:Mouse 2 50,30 b0 m2") << c.target;
    }
  }
}

TEST_F(RoutingTest, MissingParametersAreZeroOrMinusOne)
{
  Send(pane, "click", Rocket::Core::Dictionary());
  Send(pane, "mousescroll", Pointer(410, 5, 0));
  Send(pane, "keydown", Rocket::Core::Dictionary());
  // A missing position counts as 0 in the window, which is -400 in this pane, and a missing button
  // is -1 because 0 is a real button. The wheel event has a position, 410 less 400, but no
  // distance, so that is 0.
  EXPECT_EQ(Calls("B:"), (std::vector<std::string>{"B:Mouse 4 -400,0 b-1 m0", "B:Wheel 10,5 d0", "B:Key 1 0"}));
  // The wheel focused the pane, which made it the active pane.
  EXPECT_EQ(container->active, 1);
}

TEST_F(RoutingTest, DragEventsGoToTheTabWithTheirPane)
{
  Send(pane, "dragover", Pointer(420, 20, 0));
  Send(pane, "dragdrop", Pointer(420, 20, 0));
  // Blur is sent to show that it reaches neither the document nor the tab.
  Send(pane, "blur", Rocket::Core::Dictionary());
  EXPECT_EQ(Calls("Drag"), (std::vector<std::string>{"Drag dragover 1", "Drag dragdrop 1"}));
  EXPECT_TRUE(Calls("B:").empty());
}

TEST_F(ContainerTest, DestroyedDocumentDropsTheToolManagersReferences)
{
  TestDocument* a = Put(0, "A");
  TestDocument* other = Put(1, "B");
  container->tools.stateDocument = a;
  // A made-up address that is only compared and never followed; any value but null would do.
  container->tools.currentState = reinterpret_cast<qixAnnotationState*>(0x10);
  container->tools.originDocument = other;
  // Destroying A clears the state along with its document, since the state belongs to it. The
  // origin is another document and has to survive.
  container->Put(0, nullptr);
  EXPECT_EQ(container->tools.stateDocument, nullptr);
  EXPECT_EQ(container->tools.currentState, nullptr);
  EXPECT_EQ(container->tools.originDocument, other);
  container->Put(1, nullptr);
  EXPECT_EQ(container->tools.originDocument, nullptr);
}

TEST_F(ContainerTest, BaseDocumentAnswersNothingByDefault)
{
  // Never put into a pane: the defaults must hold for a document that has not seen a frame.
  qixvPlaceholderDocument empty(container.get(), &services, logos);
  bool reset = false;
  EXPECT_EQ(empty.GetReplacementDocument(reset), nullptr);
  EXPECT_FALSE(reset);
  EXPECT_EQ(empty.GetPosition(), nullptr);
  EXPECT_EQ(empty.GetImage(true), nullptr);
  EXPECT_EQ(empty.GetRenderState(), nullptr);
  EXPECT_TRUE(empty.GetTooltip(nullptr).markup.empty());
  EXPECT_TRUE(empty.GetError().text.empty());
  // The default is a warning without text, and the missing text is what makes the container pass
  // over it.
  EXPECT_TRUE(empty.GetError().warning);
  EXPECT_FALSE(empty.ConsumeChanged());
  EXPECT_FALSE(empty.IsOverlayActive());
  empty.SetInsets(3, 4);
  EXPECT_EQ(empty.GetInsetLeft(), 3);
  EXPECT_EQ(empty.GetInsetTop(), 4);
}

}  // namespace
