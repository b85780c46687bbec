// The factory: custom element instancers, event attributes, and text that
// translation turns into markup.
#include "RocketTestSupport.h"

namespace {

using namespace rockettest;

// Listeners made from "on..." attributes; each deletes itself when detached.
class ScriptListener final : public EventListener {
 public:
  // The sink is borrowed, not owned, so it has to outlive every event that reaches the listener.
  ScriptListener(String code, std::vector<String>* sink) : script(std::move(code)), out(sink) {}
  // Nothing is executed here: the script text is only recorded next to the event type, so a click
  // on onclick="go()" adds "click=go()".
  void ProcessEvent(Event& event) override { out->push_back(event.GetType() + "=" + script); }
  // This needs the listener to come from new, as ScriptInstancer makes it, and nothing may touch
  // the listener after this call.
  void OnDetach(Element*) override { delete this; }

 private:
  String script;
  std::vector<String>* out;
};

class ScriptInstancer final : public EventListenerInstancer {
 public:
  explicit ScriptInstancer(std::vector<String>* sink) : out(sink) {}
  // The new listener has no owner here; it lives until OnDetach deletes it. The value "none" gives
  // null, which stands for an attribute that yields no listener.
  EventListener* InstanceEventListener(const String& value, Element*) override
  {
    return value == "none" ? nullptr : new ScriptListener(value, out);
  }
  // Works only for an instancer made with new. The test drops its own reference right after
  // registering, and the reference held by the factory then keeps the object alive.
  void Release() override { delete this; }

 private:
  std::vector<String>* out;
};

// A custom element class, as the GUI registers for its own tags.
class Gauge final : public Element {
 public:
  // The tag is handed in instead of fixed, because the same class can be created under another
  // name, such as "meter" below.
  explicit Gauge(const String& tag) : Element(tag) {}
  int value = 0;

 protected:
  void OnAttributeChange(const AttributeNameList& changed) override
  {
    // The override replaces the base method, so the base is called first to keep its own handling
    // of changed attributes.
    Element::OnAttributeChange(changed);
    // Acts only when "value" is among the changed names, so a change to another attribute leaves
    // the number alone. The 0 is the fallback if the attribute can't be read.
    if (changed.count("value")) value = GetAttribute<int>("value", 0);
  }
};

using FactoryTest = RocketTest;

TEST_F(FactoryTest, CustomInstancersMakeTheirTagsAndDefaultCoversTheRest)
{
  auto* gauges = new ElementInstancerGeneric<Gauge>();
  EXPECT_EQ(Factory::RegisterElementInstancer("gauge", gauges), gauges);
  // Gives up the creator's reference. The tags parsed below still find the instancer, because
  // registration took a reference of its own.
  gauges->RemoveReference();

  // The caller holds a reference to the new document, which is why the test ends by removing it.
  Element* root = context->CreateDocument();
  root->SetInnerRML("<gauge id=\"g\" value=\"42\"/><unknowntag id=\"u\"/>");
  auto* gauge = dynamic_cast<Gauge*>(root->GetElementById("g"));
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->value, 42);  // attributes arrive through OnAttributeChange
  // A change from code takes the same path as parsing: SetAttribute leads to OnAttributeChange,
  // and the field goes from 42 to 7.
  gauge->SetAttribute("value", 7);
  EXPECT_EQ(gauge->value, 7);
  Element* unknown = root->GetElementById("u");
  EXPECT_EQ(unknown->GetTagName(), "unknowntag");
  // A tag without an instancer of its own is made by the one registered as "*", yet it keeps the
  // name that was written.
  EXPECT_EQ(unknown->GetInstancer(), Factory::GetElementInstancer("*"));

  // Code names the instancer and the tag separately.
  Element* made = Factory::InstanceElement(root, "gauge", "meter", XMLAttributes());
  ASSERT_NE(dynamic_cast<Gauge*>(made), nullptr);
  EXPECT_EQ(made->GetTagName(), "meter");
  // The element was never appended to a parent, so the test holds the reference that has to be
  // given back.
  made->RemoveReference();

  // A text node comes from "#text"; a document from "body".
  ElementText* text = root->GetOwnerDocument()->CreateTextNode("hi");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), u"hi");
  text->RemoveReference();
  root->RemoveReference();
}

TEST_F(FactoryTest, EventAttributesBecomeListeners)
{
  std::vector<String> heard;
  auto* scripts = new ScriptInstancer(&heard);
  Factory::RegisterEventListenerInstancer(scripts);
  scripts->RemoveReference();

  ElementDocument* doc =
      Show("<body id=\"d\" onshow=\"shown\"><button id=\"b\" onclick=\"go()\" "
           "onmouseover=\"none\"/></body>");
  ASSERT_NE(doc, nullptr);
  // The attributes were turned into listeners while the document was parsed, so dispatching an
  // event is enough to reach them.
  doc->GetElementById("b")->Click();
  doc->GetElementById("b")->DispatchEvent("mouseover", Dictionary());
  // Exact equality checks order and absence together: showing the document comes before the click,
  // and the mouseover adds no entry because "none" made no listener.
  EXPECT_EQ(heard, (std::vector<String>{"show=shown", "click=go()"}));
  // The listeners end with their elements (the sanitizer checks none leaks).
}

TEST_F(FactoryTest, TranslatedTextBecomesMarkupOrText)
{
  system.terms["[Bold]"] = "<b>strong</b>";
  system.terms["[Plain]"] = "plain";
  // The translation is markup that holds its own key, so each round of translating would put one
  // more i element inside the last.
  system.terms["[Loop]"] = "<i>[Loop]</i>";
  // No markup here, but the result holds the key again: "x[Spin]" would become "xx[Spin]", then
  // "xxx[Spin]", without end.
  system.terms["[Spin]"] = "x[Spin]";
  Element* root = context->CreateDocument();

  root->SetInnerRML("[Bold] and [Plain]");
  EXPECT_EQ(root->GetInnerRML(), "<b>strong</b> and plain");
  root->SetInnerRML("[Unknown]");
  EXPECT_EQ(root->GetInnerRML(), "[Unknown]");
  // A key without a term is not an error: it stays as one text node. The count is asserted first
  // because the next line reads child 0.
  ASSERT_EQ(root->GetNumChildren(), 1);
  EXPECT_NE(dynamic_cast<ElementText*>(root->GetChild(0)), nullptr);

  // Terms that keep producing markup or keys are cut off, not followed forever.
  root->SetInnerRML("[Loop]");
  EXPECT_TRUE(system.Logged("Translated markup nests more than"));
  // Without clearing, the message left by the first term would satisfy the check for the second.
  system.log.clear();
  root->SetInnerRML("[Spin]");
  EXPECT_TRUE(system.Logged("Translated markup nests more than"));
  root->RemoveReference();
}

TEST_F(FactoryTest, TextOfScriptElementsIsKeptAsWritten)
{
  system.terms["[Key]"] = "translated";
  Element* root = context->CreateDocument();
  root->SetInnerRML("<j>\xE6\xBC\xA2</j><span>[Key]</span>");
  Element* j = root->GetChild(0);
  ASSERT_EQ(j->GetNumChildren(), 1);
  // The three UTF-8 bytes in the markup arrive as one UTF-16 unit.
  EXPECT_EQ(dynamic_cast<ElementText*>(j->GetChild(0))->GetText(), u"\u6F22");
  // The span is the contrast: the same kind of text in an ordinary element is translated.
  EXPECT_EQ(root->GetChild(1)->GetInnerRML(), "translated");
  Element* c = root->GetOwnerDocument()->CreateElement("c");
  root->AppendChild(c);
  // The parent holds its own reference after AppendChild, so the pointer stays usable below.
  c->RemoveReference();
  // Neither step that ordinary text goes through happens here: the key is not looked up and the
  // entities are not decoded.
  c->SetInnerRML("[Key] &lt;b&gt;");
  ASSERT_EQ(c->GetNumChildren(), 1);
  EXPECT_EQ(dynamic_cast<ElementText*>(c->GetChild(0))->GetText(), u"[Key] &lt;b&gt;");
  // Text of nothing but white space makes no text node, even in an element that keeps its text as
  // written.
  c->SetInnerRML(" \n ");
  EXPECT_EQ(c->GetNumChildren(), 0);
  root->RemoveReference();
}

TEST_F(FactoryTest, ShutdownStopsInstancingUntilInitialisedAgain)
{
  // The context is released while the engine still runs, and the pointer is cleared so that
  // nothing uses it afterwards.
  context->RemoveReference();
  context = nullptr;
  Shutdown();
  // Even "*", the instancer that covers all other tags, is gone after Shutdown, so the call
  // returns null.
  EXPECT_EQ(Factory::InstanceElement(nullptr, "*", "div", XMLAttributes()), nullptr);
  EXPECT_EQ(CreateContext("late", Vector2i(1, 1), &render), nullptr);
  // Start again so that TearDown finds a running engine.
  SetSystemInterface(&system);
  ASSERT_TRUE(Initialise());
  EXPECT_EQ(CreateContext("", Vector2i(1, 1)), nullptr);  // no render interface anywhere
}

TEST_F(FactoryTest, ContextsAreUniqueByNameAndReleasedByReference)
{
  // The fixture's context already holds this name, so a second one is refused with a log entry and
  // the first stays as it is.
  EXPECT_EQ(CreateContext("test", Vector2i(10, 10), &render), nullptr);
  EXPECT_TRUE(system.Logged("exists already"));
  Context* second = CreateContext("second", Vector2i(10, 10), &render);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetContext("second"), second);
  EXPECT_EQ(GetNumContexts(), 2);
  // Each context holds one reference to its render interface: two contexts make 2, and the count
  // falls to 1 when the second goes.
  EXPECT_EQ(render.GetReferenceCount(), 2);
  ElementDocument* kept = second->LoadDocumentFromMemory("<body id=\"k\"><p/></body>");
  // This is the last reference, so the context ends here and its name is no longer found.
  second->RemoveReference();
  EXPECT_EQ(GetContext("second"), nullptr);
  EXPECT_EQ(render.GetReferenceCount(), 1);
  // A document the caller still holds survives its context, detached.
  EXPECT_EQ(kept->GetContext(), nullptr);
  EXPECT_EQ(kept->GetInnerRML(), "<p/>");
  kept->RemoveReference();
}

TEST_F(FactoryTest, UiScaleConvertsDensityIndependentUnits)
{
  EXPECT_EQ(render.GetUiScale(), 1.0f);
  SetUiScale(1.5f);
  EXPECT_EQ(render.DpToPixels(10.0f), 15);
  // 10.1 times 1.5 is 15.15, which becomes 16, while the exact 15 above stays 15.
  EXPECT_EQ(render.DpToPixels(10.1f), 16);  // rounded up
  EXPECT_FLOAT_EQ(render.PixelsToDp(16.0f), 16.0f / 1.5f);
  SetUiScale(0.0f);  // ignored
  EXPECT_EQ(GetUiScale(), 1.5f);
  // Back at scale 1, an inch is 96 pixels.
  SetUiScale(1.0f);
  EXPECT_EQ(render.GetPixelsPerInch(), 96.0f);
}

}  // namespace
