// Event dispatch: phase order, default actions, stopping, and listeners
// that change the tree while an event is under way.
#include "RocketTestSupport.h"

#include <functional>

namespace {

using namespace rockettest;

// An element whose default action records itself.
class ProbeElement final : public Element {
 public:
  explicit ProbeElement(const String& tag) : Element(tag) {}
  // Static because the factory makes the probes from markup, leaving no chance to hand each one a
  // log.
  static std::vector<String>* sink;
  // Does not call the base class, so a probe's whole default action is the line it records.
  void ProcessEvent(Event& event) override
  {
    if (sink != nullptr)
      sink->push_back(event.GetType() + ":" + GetId() + ":default");
  }
};
std::vector<String>* ProbeElement::sink = nullptr;

class EventTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    auto* probes = new ElementInstancerGeneric<ProbeElement>();
    // Has to come before Show, since the tags are turned into elements while the markup is parsed.
    Factory::RegisterElementInstancer("probe", probes);
    probes->RemoveReference();
    // Tests compare the whole log without clearing it first, so anything a probe recorded during
    // Show would make them fail.
    ProbeElement::sink = &log;
    doc = Show("<body id=\"doc\"><probe id=\"outer\"><probe id=\"inner\"/></probe></body>");
    ASSERT_NE(doc, nullptr);
    outer = doc->GetElementById("outer");
    inner = doc->GetElementById("inner");
  }
  void TearDown() override
  {
    // The static pointer would otherwise outlive `log`. Clearing it first also mutes probes that
    // receive events during the base teardown.
    ProbeElement::sink = nullptr;
    RocketTest::TearDown();
  }

  // Declared before the recorder that keeps its address, so it is built earlier and destroyed
  // later.
  std::vector<String> log;
  Recorder recorder{&log};  // outlives the elements it is registered on
  ElementDocument* doc = nullptr;
  Element* outer = nullptr;
  Element* inner = nullptr;
};

TEST_F(EventTest, PhasesRunCaptureTargetBubbleWithDefaultActions)
{
  Recorder& r = recorder;  // stays registered until the context goes
  doc->AddEventListener("ping", &r, true);
  doc->AddEventListener("ping", &r, false);
  outer->AddEventListener("ping", &r, true);
  outer->AddEventListener("ping", &r, false);
  inner->AddEventListener("ping", &r, false);  // at the target both phases hear it,
  inner->AddEventListener("ping", &r, true);   // in the order they were added
  // True means that no listener stopped the event.
  EXPECT_TRUE(inner->DispatchEvent("ping", Dictionary(), true));
  // Default actions run on the way up, after each element's own listeners, and never during
  // capture. The document shows no default entry because it is not a probe.
  EXPECT_EQ(log, (std::vector<String>{"ping:doc:capture", "ping:outer:capture",
                                      "ping:inner:target", "ping:inner:target",
                                      "ping:inner:default", "ping:outer:bubble",
                                      "ping:outer:default", "ping:doc:bubble"}));
  // Two registrations on each of three elements.
  EXPECT_EQ(r.attached, 6);
}

TEST_F(EventTest, StoppingEndsTheWalkIncludingDefaultActions)
{
  struct Case {
    // Written like a log entry. The recorder stops the event at that entry, which is still logged,
    // so it ends each expected list.
    String stop_at;
    std::vector<String> expected;
  };
  // In the third case inner's default action has already run when outer's bubble listener stops
  // the event, so only outer's own default action is missing.
  const std::vector<Case> cases = {
      {"ping:outer:capture", {"ping:outer:capture"}},
      {"ping:inner:target", {"ping:outer:capture", "ping:inner:target"}},
      {"ping:outer:bubble",
       {"ping:outer:capture", "ping:inner:target", "ping:inner:default", "ping:outer:bubble"}},
  };
  for (const Case& c : cases) {
    log.clear();
    Recorder r(&log);
    r.stop_at = c.stop_at;
    outer->AddEventListener("ping", &r, true);
    inner->AddEventListener("ping", &r);
    outer->AddEventListener("ping", &r);
    EXPECT_FALSE(inner->DispatchEvent("ping", Dictionary(), true)) << c.stop_at;
    EXPECT_EQ(log, c.expected) << c.stop_at;
    // The recorder lives for one round of the loop, so every registration must go before the next
    // round.
    outer->RemoveEventListener("ping", &r, true);
    outer->RemoveEventListener("ping", &r);
    inner->RemoveEventListener("ping", &r);
  }

  // An event that is not interruptible cannot be stopped.
  log.clear();
  Recorder r(&log);
  r.stop_at = "ping:inner:target";
  inner->AddEventListener("ping", &r);
  EXPECT_TRUE(inner->DispatchEvent("ping", Dictionary(), false));
  // Outer has no listener left, yet its default action runs: default actions do not depend on
  // listeners.
  EXPECT_EQ(log, (std::vector<String>{"ping:inner:target", "ping:inner:default",
                                      "ping:outer:default"}));
  inner->RemoveEventListener("ping", &r);
}

TEST_F(EventTest, ParametersReachListenersConverted)
{
  struct Reader final : EventListener {
    int button = 0;
    float x = 0;
    String name;
    // Starts at 0 while the fallback is -7, so the check proves that the fallback was really
    // returned.
    int missing = 0;
    void ProcessEvent(Event& event) override
    {
      button = event.GetParameter<int>("button", -1);
      x = event.GetParameter<float>("mouse_x", 0.0f);
      name = event.GetParameter<String>("name", "");
      missing = event.GetParameter<int>("nothing", -7);
    }
  } reader;
  inner->AddEventListener("x", &reader);
  Dictionary parameters;
  parameters.Set("button", 2);
  // Stored as an int and read as a float, so the read has to convert it.
  parameters.Set("mouse_x", 12);
  parameters.Set("name", "n");
  inner->DispatchEvent("x", parameters);
  EXPECT_EQ(reader.button, 2);
  EXPECT_EQ(reader.x, 12.0f);
  EXPECT_EQ(reader.name, "n");
  EXPECT_EQ(reader.missing, -7);
  inner->RemoveEventListener("x", &reader);
}

TEST_F(EventTest, RemovingAListenerDetachesEveryRegistrationOnce)
{
  Recorder r(&log);
  inner->AddEventListener("a", &r);
  inner->AddEventListener("a", &r);
  inner->AddEventListener("a", &r, true);
  inner->AddEventListener("b", &r);
  // Without the third argument only the two non-capture registrations for "a" go. The capture one
  // and the one for "b" stay.
  inner->RemoveEventListener("a", &r);
  EXPECT_EQ(r.detached, 2);
  inner->RemoveEventListener("a", &r);  // nothing left for that phase
  EXPECT_EQ(r.detached, 2);
  inner->DispatchEvent("a", Dictionary());
  // One target entry, from the capture registration that is left, which also hears events at the
  // target.
  EXPECT_EQ(log, (std::vector<String>{"a:inner:target", "a:inner:default", "a:outer:default"}));
  // Destroying the element detaches what is left.
  doc->SetInnerRML("");
  context->Update();
  // The earlier 2 plus the remaining capture "a" and "b" registrations, each detached once when
  // the element is destroyed.
  EXPECT_EQ(r.detached, 4);
}

TEST_F(EventTest, ListenersMayRemoveListenersAndElementsMidDispatch)
{
  struct Remover final : EventListener {
    Element* parent = nullptr;
    Element* child = nullptr;
    EventListener* other = nullptr;
    // Does the worst a listener can do during a dispatch: drops a listener still waiting its turn,
    // detaches the branch being walked, then runs the update that normally destroys removed
    // elements.
    void ProcessEvent(Event& event) override
    {
      event.GetCurrentElement()->RemoveEventListener("ping", other);
      parent->RemoveChild(child);
      context_update();
    }
    // A callback, because this local struct cannot reach the fixture's context itself.
    std::function<void()> context_update;
  };
  Recorder later(&log);
  Remover remover;
  remover.parent = doc;
  remover.child = outer;
  remover.other = &later;
  remover.context_update = [this] { context->Update(); };  // even releasing removed elements
  inner->AddEventListener("ping", &remover);
  inner->AddEventListener("ping", &later);
  outer->AddEventListener("ping", &later);
  inner->DispatchEvent("ping", Dictionary(), true);
  // `later` was removed from inner before its turn; outer, detached but
  // kept alive by the dispatch, still bubbles.
  EXPECT_EQ(log, (std::vector<String>{"ping:inner:default", "ping:outer:bubble",
                                      "ping:outer:default"}));
  // Confirms that outer really left the document, so the bubbling above took place on a detached
  // element.
  EXPECT_EQ(doc->GetNumChildren(), 0);
}

}  // namespace
