// Documents and elements: markup in and out, tree editing, lookups,
// attributes and classes, and the lifetime rules of references.
#include "RocketTestSupport.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace rockettest;

// Counts the elements it made that are still alive.
class CountingInstancer final : public ElementInstancer {
 public:
  // Goes up in InstanceElement and down in ReleaseElement, so a drop proves an element was
  // destroyed, not merely taken out of the tree.
  int alive = 0;
  String last_tag;
  // Holds no reference and is only compared by address, so it may outlive the parent it points to.
  Element* last_parent = nullptr;
  bool released = false;

  Element* InstanceElement(Element* parent, const String& tag, const XMLAttributes&) override
  {
    ++alive;
    last_tag = tag;
    last_parent = parent;
    return new Element(tag);
  }
  // Must mirror InstanceElement: what that made with new is deleted here, once for each element.
  void ReleaseElement(Element* element) override
  {
    --alive;
    delete element;
  }
  // Only sets a flag instead of deleting the instancer, so a test can still read `released` and
  // `alive` afterwards. The test must therefore delete the object itself.
  void Release() override { released = true; }
};

using DomTest = RocketTest;

TEST_F(DomTest, InnerRmlRoundTripsMarkupAndReferences)
{
  // The returned pointer carries a reference that the test owns, which is why the tests using
  // CreateDocument end with RemoveReference on it.
  Element* root = context->CreateDocument();
  root->SetInnerRML("<div id=\"a\" class=\"x  y\" title=\"&lt;&quot;&amp;\">one &amp; <b>two</b></div><br/>");
  // Writing normalises the markup: attributes come out in the order class, id, title, and the two
  // spaces between the class names become one.
  EXPECT_EQ(root->GetInnerRML(),
            "<div class=\"x y\" id=\"a\" title=\"&lt;&quot;&amp;\">one &amp; <b>two</b></div><br/>");
  Element* div = root->GetElementById("a");
  ASSERT_NE(div, nullptr);
  // Attribute values are stored decoded and encoded again on writing, unlike the text checked
  // below.
  EXPECT_EQ(div->GetAttribute<String>("title", ""), "<\"&");
  auto* text = dynamic_cast<ElementText*>(div->GetFirstChild());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), u"one &amp; ");  // references stay encoded in text
  // A text node set by code with markup characters is written escaped.
  text->SetText(u"1 < 2");
  // SetText replaces the whole node, so the trailing space before <b> goes too, while the sibling
  // <b> is untouched.
  EXPECT_EQ(div->GetInnerRML(), "1 &lt; 2<b>two</b>");
  root->RemoveReference();
}

TEST_F(DomTest, SetInnerRmlReplacesOnlyDomChildren)
{
  Element* root = context->CreateDocument();
  Element* part = Factory::InstanceElement(root, "*", "widgetpart", {});
  // The false makes this a non-DOM child, one that plain child counts and the inner RML leave out.
  root->AppendChild(part, false);
  // Gives up the creation reference. From here only the tree keeps `part` alive, so the later
  // comparisons rely on SetInnerRML not removing it.
  part->RemoveReference();
  root->SetInnerRML("<p/><p/>");
  EXPECT_EQ(root->GetNumChildren(), 2);
  // Passing true counts the non-DOM children as well: two paragraphs plus `part` make 3.
  EXPECT_EQ(root->GetNumChildren(true), 3);
  EXPECT_EQ(root->GetChild(2), part);  // non-DOM children follow the DOM ones
  root->SetInnerRML("");
  EXPECT_EQ(root->GetNumChildren(), 0);
  // GetChild indexes across both kinds of children, so index 0 is valid here although the plain
  // count is 0. Code that wants DOM children only must bound its loop by GetNumChildren().
  EXPECT_EQ(root->GetChild(0), part);
  EXPECT_EQ(root->GetInnerRML(), "");
  root->RemoveReference();
}

TEST_F(DomTest, MalformedInnerRmlBuildsNothingAndLogs)
{
  Element* root = context->CreateDocument();
  root->SetInnerRML("<p>kept</p>");
  // The inner <span> is still open when </div> arrives, so the parse fails after some elements
  // have already been opened.
  root->SetInnerRML("<div><span>unclosed</div>");
  // Zero means that neither a partial <div> nor the earlier paragraph is left: a failed parse does
  // not restore the old content.
  EXPECT_EQ(root->GetNumChildren(), 0);
  EXPECT_TRUE(system.Logged("does not match <span>"));
  root->RemoveReference();
}

TEST_F(DomTest, WhitespaceOnlyTextMakesNoNode)
{
  Element* root = context->CreateDocument();
  root->SetInnerRML(" \n\t\r ");
  EXPECT_EQ(root->GetNumChildren(), 0);
  root->SetInnerRML("<p>  </p>\n<p> x </p>");
  // The newline between the paragraphs would make this 3 if it became a node.
  ASSERT_EQ(root->GetNumChildren(), 2);
  EXPECT_EQ(root->GetChild(0)->GetNumChildren(), 0);
  // One visible character is enough to make a text node.
  EXPECT_EQ(root->GetChild(1)->GetNumChildren(), 1);
  root->RemoveReference();
}

TEST_F(DomTest, EditingTheTree)
{
  Element* root = context->CreateDocument();
  root->SetInnerRML("<a id=\"a\"/><b id=\"b\"/><c id=\"c\"/>");
  // These pointers hold no references. They stay usable after a removal only because no
  // context->Update() runs in this test.
  Element* a = root->GetElementById("a");
  Element* b = root->GetElementById("b");
  Element* c = root->GetElementById("c");
  // Joins the ids of the DOM children in order, so a whole arrangement can be compared as one
  // short string.
  auto order = [&]() {
    String ids;
    for (int i = 0; i < root->GetNumChildren(); ++i) ids += root->GetChild(i)->GetId();
    return ids;
  };

  root->InsertBefore(c, a);  // moving within the same parent
  EXPECT_EQ(order(), "cab");
  // Appending an element that is already a child moves it to the end instead of adding it twice:
  // "cab" becomes "abc".
  root->AppendChild(c);
  EXPECT_EQ(order(), "abc");
  EXPECT_EQ(a->GetNextSibling(), b);
  EXPECT_EQ(c->GetPreviousSibling(), b);
  EXPECT_EQ(c->GetNextSibling(), nullptr);

  Element* d = root->GetOwnerDocument()->CreateElement("d");
  d->SetId("d");
  // The new child comes first and the old one second. The new one takes the old one's position, so
  // "abc" becomes "adc".
  EXPECT_TRUE(root->ReplaceChild(d, b));
  d->RemoveReference();
  EXPECT_EQ(order(), "adc");
  EXPECT_EQ(b->GetParentNode(), nullptr);

  b->AppendChild(a);  // moves a from the document into the detached b
  EXPECT_EQ(order(), "dc");
  EXPECT_EQ(a->GetParentNode(), b);
  // The owner document and context follow the tree: `a` loses both at once because its new parent
  // `b` is detached.
  EXPECT_EQ(a->GetOwnerDocument(), nullptr);
  EXPECT_EQ(a->GetContext(), nullptr);
  EXPECT_EQ(d->GetContext(), context);

  // Cycles are refused.
  root->AppendChild(b);
  // Now `b` is below root, so putting root below `b` would close a loop. The next line tries the
  // shortest loop, an element inside itself.
  b->AppendChild(root);
  b->AppendChild(b);
  // Root still has its old parent, so the refusal came before anything was detached.
  EXPECT_EQ(root->GetParentNode(), context->GetRootElement());
  EXPECT_TRUE(system.Logged("below itself"));
  // Here `a` is a grandchild, below `b`. RemoveChild takes direct children only and reports the
  // rest with false.
  EXPECT_FALSE(root->RemoveChild(a));  // not its child
  root->RemoveReference();
}

TEST_F(DomTest, RemovedChildLivesUntilTheParentUpdates)
{
  CountingInstancer* counting = new CountingInstancer();
  Factory::RegisterElementInstancer("counted", counting);
  Element* root = context->CreateDocument();
  root->SetInnerRML("<counted id=\"x\"/>");
  EXPECT_EQ(counting->alive, 1);
  EXPECT_EQ(counting->last_tag, "counted");
  EXPECT_EQ(counting->last_parent, root);
  Element* x = root->GetElementById("x");
  EXPECT_EQ(x->GetInstancer(), counting);
  // RemoveChild only detaches. The element's destruction waits for the next context update, so
  // code that is still using the pointer in this frame does not break.
  EXPECT_TRUE(root->RemoveChild(x));
  EXPECT_EQ(counting->alive, 1);
  EXPECT_EQ(x->GetTagName(), "counted");  // still safe to touch this frame
  context->Update();
  EXPECT_EQ(counting->alive, 0);

  // The instancer outlives its registration while elements it made live.
  root->SetInnerRML("<counted/>");
  counting->RemoveReference();  // the creator's reference
  auto* plain = new ElementInstancerGeneric<Element>();
  // Registering another instancer for the same tag ends the factory's hold on the first one. With
  // the creator's reference gone too, only the living element keeps it.
  Factory::RegisterElementInstancer("counted", plain);
  plain->RemoveReference();
  EXPECT_FALSE(counting->released);
  root->SetInnerRML("");
  // This update destroys the removed element and with it the last hold on the instancer, so
  // `released` turns true only now.
  context->Update();
  EXPECT_TRUE(counting->released);
  delete counting;
  root->RemoveReference();
}

// Counts its updates.
class Ticking final : public Element {
 public:
  // The request is made before the element has a parent, so attaching it has to pass the request
  // on to the tree it joins.
  explicit Ticking(const String& tag) : Element(tag) { SetWantsUpdate(true); }
  int ticks = 0;
  void Stop() { SetWantsUpdate(false); }
  void OnUpdate() override { ++ticks; }
};

TEST_F(DomTest, UpdatesReachWhatWantsThemAnywhereInTheTree)
{
  CountingInstancer* counting = new CountingInstancer();
  Factory::RegisterElementInstancer("counted", counting);
  Element* root = context->CreateDocument();
  String rows;
  // Fifty rows with one counted element each, three levels below root, so `alive` starts at 50.
  for (int i = 0; i < 50; ++i)
    rows += "<div id=\"r" + std::to_string(i) + "\"><span><counted/></span></div>";
  root->SetInnerRML(rows);
  // Lets the new tree have its first update before the ticking element joins, so the counts below
  // come from a change in a tree that was already updated.
  context->Update();

  // Made and attached deep inside one row: updated every frame.
  auto* ticking = new Ticking("tick");
  // GetChild(0) is the row's <span>, which puts the ticking element next to the counted one.
  root->GetElementById("r30")->GetChild(0)->AppendChild(ticking);
  ticking->RemoveReference();
  context->Update();
  context->Update();
  EXPECT_EQ(ticking->ticks, 2);
  // Moved to another row, it goes on; a child removed deep in a third row
  // is still released at the next update.
  root->GetElementById("r4")->AppendChild(ticking);
  // Row 12 is neither the old nor the new home of the ticking element, so its removal has to be
  // noticed by itself.
  Element* span = root->GetElementById("r12")->GetChild(0);
  EXPECT_TRUE(span->RemoveChild(span->GetChild(0)));
  EXPECT_EQ(counting->alive, 50);
  // One update serves both branches: ticks go from 2 to 3 and `alive` from 50 to 49.
  context->Update();
  EXPECT_EQ(ticking->ticks, 3);
  EXPECT_EQ(counting->alive, 49);
  // Once it stops asking, nothing runs.
  ticking->Stop();
  context->Update();
  EXPECT_EQ(ticking->ticks, 3);

  // Takes the ticking element out as well. Its only reference was the tree's, so `ticking` must
  // not be used after the next update.
  root->SetInnerRML("");
  context->Update();
  EXPECT_EQ(counting->alive, 0);
  root->RemoveReference();
  auto* plain = new ElementInstancerGeneric<Element>();
  // Replaces the registration before `counting` is deleted, as the factory would otherwise keep a
  // pointer to a dead instancer.
  Factory::RegisterElementInstancer("counted", plain);
  plain->RemoveReference();
  counting->RemoveReference();
  EXPECT_TRUE(counting->released);
  delete counting;
}

TEST_F(DomTest, LookupsByIdTagAndClass)
{
  // The id "inner" occurs twice, first nested in "outer" and later directly under the body, so
  // document order and depth give different answers.
  ElementDocument* doc = Show(
      "<rml><body id=\"doc\"><div id=\"outer\" class=\"k\"><input id=\"i1\"/>"
      "<div id=\"inner\"><input id=\"i2\" class=\"k\"/></div></div><input id=\"i3\"/>"
      "<div id=\"inner\">duplicate id</div></body></rml>");
  ASSERT_NE(doc, nullptr);
  Element* inner = doc->GetElementById("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetParentNode(), doc);  // breadth-first: the shallower of two equal ids
  Element* i2 = doc->GetElementById("i2");
  // Names starting with # are relative to the element asked, not ids to search for.
  EXPECT_EQ(i2->GetElementById("#self"), i2);
  EXPECT_EQ(i2->GetElementById("#parent"), i2->GetParentNode());
  EXPECT_EQ(i2->GetElementById("#document"), doc);
  EXPECT_EQ(i2->GetElementById("i3")->GetId(), "i3");  // searched in the whole document
  EXPECT_EQ(ElementUtilities::GetElement(inner, "i3"), nullptr);  // only below

  ElementList inputs;
  doc->GetElementsByTagName(inputs, "input");
  // The order checked below is document order. By depth, i3 would come first, so unlike the id
  // lookup this walk goes down before it goes across.
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0]->GetId(), "i1");
  EXPECT_EQ(inputs[1]->GetId(), "i2");
  EXPECT_EQ(inputs[2]->GetId(), "i3");
  ElementList marked;
  doc->GetElementsByClassName(marked, "k");
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0]->GetId(), "outer");
  EXPECT_EQ(context->GetDocument("doc"), doc);
}

TEST_F(DomTest, AttributesIdsAndClasses)
{
  Element* root = context->CreateDocument();
  Element* e = root->GetOwnerDocument()->CreateElement("div");
  root->AppendChild(e);
  e->RemoveReference();

  // The stored text stays as written. Reading it as int takes the leading number, 12, and the
  // string read further down still gives "12px".
  e->SetAttribute("maxlength", "12px");
  EXPECT_EQ(e->GetAttribute<int>("maxlength", -1), 12);
  EXPECT_EQ(e->GetAttribute<int>("missing", -1), -1);
  EXPECT_EQ(e->GetAttribute("missing", "fallback"), "fallback");
  EXPECT_EQ(e->GetAttribute("maxlength", ""), "12px");
  e->SetAttribute("ratio", 0.5f);
  EXPECT_EQ(e->GetAttribute<String>("ratio", ""), "0.5");
  EXPECT_TRUE(e->HasAttribute("ratio"));
  e->RemoveAttribute("ratio");
  EXPECT_FALSE(e->HasAttribute("ratio"));

  e->SetId("first");
  EXPECT_EQ(e->GetId(), "first");
  // The id and the "id" attribute are one value: setting either changes the other, and removing
  // the attribute leaves an empty id, not the earlier "first".
  e->SetAttribute("id", "second");
  EXPECT_EQ(e->GetId(), "second");
  e->RemoveAttribute("id");
  EXPECT_EQ(e->GetId(), "");

  // A repeated name keeps its first position, so "b a b" becomes "b a". Adding c at the end and
  // removing b then gives "a c".
  e->SetClassNames("b a b");
  EXPECT_EQ(e->GetClassNames(), "b a");
  e->SetClass("c", true);
  e->SetClass("b", false);
  EXPECT_EQ(e->GetClassNames(), "a c");
  EXPECT_TRUE(e->IsClassSet("c"));
  EXPECT_EQ(root->GetInnerRML(), "<div class=\"a c\" maxlength=\"12px\"/>");  // run-time classes are written

  e->SetPseudoClass("checked", true);
  e->SetPseudoClass("disabled", true);
  EXPECT_TRUE(e->ArePseudoClassesSet({"checked", "disabled"}));
  e->SetPseudoClass("checked", false);
  EXPECT_FALSE(e->IsPseudoClassSet("checked"));
  root->RemoveReference();
}

TEST_F(DomTest, CloneCopiesAttributesClassesAndContent)
{
  Element* root = context->CreateDocument();
  root->SetInnerRML("<div id=\"src\" data=\"7\" class=\"a\"><span>t</span></div>");
  Element* src = root->GetElementById("src");
  // Set by code, not by markup, to show that a clone takes the current classes and not just those
  // that were parsed.
  src->SetClass("runtime", true);
  // The copy has no parent and its reference belongs to the caller, who must release it as done
  // below.
  Element* copy = src->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTagName(), "div");
  EXPECT_EQ(copy->GetAttribute<int>("data", 0), 7);
  EXPECT_EQ(copy->GetClassNames(), "a runtime dragged");
  EXPECT_EQ(copy->GetInnerRML(), "<span>t</span>");
  EXPECT_EQ(copy->GetParentNode(), nullptr);
  copy->RemoveReference();
  root->RemoveReference();
}

TEST_F(DomTest, DocumentsLoadFromFileWithHeader)
{
  const String folder = ::testing::TempDir() + "rocket_doc_test";
  // The document goes one folder down so that "../styles" has a parent folder to climb to.
  std::filesystem::create_directories(folder + "/sub");
  const String path = folder + "/sub/window.rml";
  {
    // The inner block closes the stream, which writes the file out before LoadDocument reads it.
    std::ofstream out(path);
    out << "<rml><head><title>[Title]</title>"
           "<link type=\"text/rcss\" href=\"../styles/base.rcss\"/>"
           "<link type=\"text/template\" href=\"t.rml\"/>"
           "<style>body { x: y; }</style></head>"
           "<body id=\"win\" class=\"window\"><p id=\"p\">[Title]</p></body></rml>";
  }
  // Must be set before loading, because the title and the text are translated while the document
  // is being built.
  system.terms["[Title]"] = "Settings";
  std::vector<String> events;
  Recorder recorder(&events);
  context->AddEventListener("load", &recorder, true);

  ElementDocument* doc = context->LoadDocument(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetReferenceCount(), 2);  // the caller's and the context's
  EXPECT_EQ(doc->GetTitle(), "Settings");
  EXPECT_EQ(doc->GetSourceURL(), path);
  EXPECT_EQ(doc->GetId(), "win");
  EXPECT_TRUE(doc->IsClassSet("window"));
  ASSERT_EQ(doc->GetHeader().rcss_external.size(), 1u);
  // The href is resolved against the document's own folder: sub/ plus ../styles/base.rcss gives
  // styles/base.rcss under `folder`.
  EXPECT_EQ(doc->GetHeader().rcss_external[0], folder + "/styles/base.rcss");
  ASSERT_EQ(doc->GetHeader().rcss_inline.size(), 1u);
  EXPECT_EQ(doc->GetHeader().rcss_inline[0].text, "body { x: y; }");
  EXPECT_TRUE(system.Logged("text/template"));
  EXPECT_EQ(doc->GetElementById("p")->GetInnerRML(), "Settings");
  EXPECT_FALSE(doc->IsVisible());  // hidden until shown
  EXPECT_EQ(events, (std::vector<String>{"load:test:capture"}));
  // The recorder is a local, while the context lives on after this function, so it has to be taken
  // off here.
  context->RemoveEventListener("load", &recorder, true);
  doc->RemoveReference();

  EXPECT_EQ(context->LoadDocument(folder + "/missing.rml"), nullptr);
  EXPECT_TRUE(system.Logged("missing.rml"));
}

TEST_F(DomTest, MalformedDocumentLoadsNothing)
{
  // Compared with the count after the failure, so that a half-built document left in the context
  // would show.
  const int before = context->GetNumDocuments();
  EXPECT_EQ(context->LoadDocumentFromMemory("<rml><body><div></body></rml>"), nullptr);
  EXPECT_EQ(context->GetNumDocuments(), before);
  EXPECT_TRUE(system.Logged("[document from memory]:1"));
}

TEST_F(DomTest, UnloadingSendsUnloadAndReleases)
{
  ElementDocument* doc = context->LoadDocumentFromMemory("<body id=\"d\"/>");
  std::vector<String> events;
  Recorder recorder(&events);
  doc->AddEventListener("unload", &recorder);
  // Sends "unload" and detaches the document within the call; the checks below need no update. The
  // pointer stays valid through the caller's reference.
  doc->Close();
  EXPECT_EQ(events, (std::vector<String>{"unload:d:target"}));
  EXPECT_EQ(doc->GetContext(), nullptr);
  EXPECT_EQ(context->GetDocument("d"), nullptr);
  context->Update();
  EXPECT_EQ(doc->GetReferenceCount(), 1);  // only the caller's is left
  doc->RemoveEventListener("unload", &recorder);
  doc->RemoveReference();
}

TEST_F(DomTest, TreesDeeperThanTheLimitAreCutAndLogged)
{
  Element* root = context->CreateDocument();
  String deep;
  for (int i = 0; i < Limits::kMaxRmlDepth; ++i) deep += "<d>";
  for (int i = 0; i < Limits::kMaxRmlDepth; ++i) deep += "</d>";
  // Nest fragments inside each other until the tree limit is reached.
  Element* target = root;
  // Each round hangs a fragment of kMaxRmlDepth levels below the deepest element so far, so the
  // tree can grow past what one parse may nest.
  for (int round = 0; round < 3; ++round) {
    target->SetInnerRML(deep);
    while (target->GetFirstChild() != nullptr) target = target->GetFirstChild();
  }
  int depth = 0;
  // Counts from the deepest element up to the topmost parent, including the context's own elements
  // above the document.
  for (Element* e = target; e != nullptr; e = e->GetParentNode()) ++depth;
  EXPECT_LE(depth, Limits::kMaxTreeDepth);
  // Needed beside the depth check, which would also hold if the fragments had never reached the
  // limit.
  EXPECT_TRUE(system.Logged("would nest deeper"));
  root->RemoveReference();
}

}  // namespace
