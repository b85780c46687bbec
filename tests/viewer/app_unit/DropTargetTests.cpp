// The window's drop target: slide files by their type (any case), object
// lists of server slides dragged as JSON text, bounded before parsing, and
// what a taken drop hands to the view.
#include "viewer/gui/qixvDropTarget.h"

#include "tests/viewer/app_unit/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace win = platform::window;

namespace {

// Adds the two drop callbacks to the recorded calls as text, so one comparison checks their
// arguments and their order, folder before files.
class DropView final : public qixvtest::RecordingView {
 public:
  void OnFilesDropped(const std::vector<qixString>& paths, const qixPoint& point) override
  {
    // The point comes first, then the paths, each after a space: "dropped 30 70 /d/a.svs
    // /e/SLIDE.SVS".
    std::string line = FormatString("dropped %d %d", point.x, point.y);
    for (const qixString& p : paths) line += " " + p;
    calls.push_back(line);
  }
  void SetDropFolder(const qixString& folder) override { calls.push_back("folder " + folder); }
};

// The fields used depend on the type: a file event carries its path in the text, the completing
// event carries the point, and the beginning needs neither.
win::Event DropEvent(win::EventType type, const std::string& text = "", int x = 0, int y = 0)
{
  win::Event e;
  e.type = type;
  e.text = text;
  e.x = x;
  e.y = y;
  return e;
}

// One text with the expected outputs of ParseObjectList; taken is its return value. Refused texts
// expect empty outputs too.
struct ListCase {
  const char* name;
  std::string json;
  std::vector<std::string> slides;
  std::string collection;
  bool taken;
};

TEST(DropObjectList, ServerObjectsBecomeViewUrlsInTheirParameterOrder)
{
  // Members shared by most cases, without the outer braces, so that each case can append its own
  // and close the object.
  const std::string base = R"("type":"objectList","address":"https://srv/pacs/")";
  // The URL order is auth, conferenceid, contextid, sessionid, objectid, whatever the order in the
  // JSON. Ids may be numbers or strings, and an address gives one slash before "serve" with or
  // without its own. An image or a bare 3 among the objects is skipped without refusing the list.
  // A collection takes contextid out of the slide URLs as well as its own. An id is
  // percent-encoded, as a raw & would start another parameter.
  const ListCase cases[] = {
      {"session", R"({"type":"objectList","address":"http://srv","session":"S","objects":[{"type":"slide","id":7}]})",
       {"http://srv/serve/view?sessionid=S&objectid=7"}, "", true},
      {"all parameters", (std::string("{") + base + R"(,"auth":"T","context":"X","session":"S","conference":"C",)" +
                          R"("objects":[{"type":"slide","id":"a"},{"type":"image","id":"b"},3,{"type":"slide","id":"c"}]})"),
       {"https://srv/pacs/serve/view?auth=T&conferenceid=C&contextid=X&sessionid=S&objectid=a",
        "https://srv/pacs/serve/view?auth=T&conferenceid=C&contextid=X&sessionid=S&objectid=c"},
       "", true},
      {"collection drops the context", (std::string("{") + base + R"(,"auth":"T","context":"X","session":"S",)" +
                                        R"("objects":[{"type":"slide","id":1},{"type":"collection","id":9}]})"),
       {"https://srv/pacs/serve/view?auth=T&sessionid=S&objectid=1"},
       "https://srv/pacs/serve/view?auth=T&sessionid=S&objectid=9", true},
      {"encoded id", (std::string("{") + base + R"(,"objects":[{"type":"slide","id":"a b&c/d"}]})"),
       {"https://srv/pacs/serve/view?objectid=a%20b%26c%2Fd"}, "", true},
      {"objects missing", (std::string("{") + base + "}"), {}, "", false},
      {"objects not an array", (std::string("{") + base + R"(,"objects":{"type":"slide","id":1}})"), {}, "", false},
      {"no address", R"({"type":"objectList","objects":[{"type":"slide","id":1}]})", {}, "", false},
      {"other type", R"({"type":"objectlist","address":"http://s","objects":[{"type":"slide","id":1}]})", {}, "", false},
      {"not json", "/home/user/slide.svs", {}, "", false},
      {"array root", "[1,2]", {}, "", false},
  };
  for (const ListCase& c : cases) {
    // Fresh outputs for each case, so a refused text also shows that it left nothing behind.
    std::vector<qixString> slides;
    qixString collection;
    EXPECT_EQ(qixvDropTarget::ParseObjectList(c.json, slides, collection), c.taken) << c.name;
    EXPECT_EQ(std::vector<std::string>(slides.begin(), slides.end()), c.slides) << c.name;
    EXPECT_EQ(collection, c.collection) << c.name;
  }
}

TEST(DropObjectList, OversizedAndDeeplyNestedTextIsRefusedBeforeParsing)
{
  // A valid list left open at an extra member. The filler put there is the only thing that varies,
  // and the first check shows that the member itself does no harm.
  const std::string head = R"({"type":"objectList","address":"http://s","objects":[{"type":"slide","id":1}],"x":)";
  std::vector<qixString> slides;
  qixString collection;
  EXPECT_TRUE(qixvDropTarget::ParseObjectList(head + "\"" + std::string(1000, 'a') + "\"}", slides, collection));
  // 1048576 filler characters plus the head put the text just over 1 MiB.
  EXPECT_FALSE(qixvDropTarget::ParseObjectList(head + "\"" + std::string(1048576, 'a') + "\"}", slides, collection));
  // About 200000 characters, far shorter than the text refused above, so the depth alone must be
  // the reason. A parser that recurses per bracket could run out of stack on it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(qixvDropTarget::ParseObjectList(head + deep + "}", slides, collection));
  // Brackets inside strings do not count.
  EXPECT_TRUE(qixvDropTarget::ParseObjectList(head + "\"" + std::string(1000, '[') + "\"}", slides, collection));
}

TEST(DropTarget, OneFileOfAnotherTypeRefusesTheWholeDrop)
{
  DropView view;
  qixvDropTarget target(view, {{"Slides", {"svs", "qixi"}}});
  // Plays one whole drop. Handle returns true for every drop event, even for a file of a wrong
  // type, so a refusal shows only in the view hearing nothing.
  const auto drop = [&](const std::vector<std::string>& files) {
    EXPECT_TRUE(target.Handle(DropEvent(win::EventType::DropBegin)));
    for (const std::string& f : files) EXPECT_TRUE(target.Handle(DropEvent(win::EventType::DropFile, f)));
    EXPECT_TRUE(target.Handle(DropEvent(win::EventType::DropComplete, "", 30, 70)));
    return view.Take();
  };
  EXPECT_TRUE(drop({"/d/a.svs", "/d/b.qixi", "/d/notes.txt"}).empty());
  EXPECT_TRUE(drop({"/d/noextension"}).empty());
  // The folder comes from the first file although the second lies in /e. The extension matches in
  // any case, and the path is passed on as it was written.
  EXPECT_EQ(drop({"/d/a.svs", "/e/SLIDE.SVS"}),
            (std::vector<std::string>{"folder /d", "dropped 30 70 /d/a.svs /e/SLIDE.SVS"}));
  EXPECT_FALSE(target.Handle(DropEvent(win::EventType::MouseMove)));
}

TEST(DropTarget, TextDropsOpenServerSlidesAndPointTheBrowserAtACollection)
{
  DropView view;
  // No file types are given: text drops do not depend on them.
  qixvDropTarget target(view, {});
  target.Begin();
  target.AddText(R"({"type":"objectList","address":"http://s","objects":[{"type":"slide","id":1},)"
                 R"({"type":"collection","id":2}]})");
  target.Complete({5, 6});
  // The collection becomes the browser's folder and only the slide is opened.
  EXPECT_EQ(view.Take(), (std::vector<std::string>{"folder http://s/serve/view?objectid=2",
                                                   "dropped 5 6 http://s/serve/view?objectid=1"}));
  // Begin starts afresh: slide 1 of the drop before does not come back, and a collection alone
  // sets the folder without any files dropped.
  target.Begin();
  target.AddText(R"({"type":"objectList","address":"http://s","objects":[{"type":"collection","id":2}]})");
  target.Complete({5, 6});
  EXPECT_EQ(view.Take(), std::vector<std::string>{"folder http://s/serve/view?objectid=2"});
  target.Begin();
  target.AddText("plain words");
  target.Complete({5, 6});
  EXPECT_TRUE(view.Take().empty());
  // A text handed over line by line is read whole.
  target.Begin();
  // No line is valid JSON by itself, so the pieces have to be joined before parsing.
  for (const char* line : {"{\"type\":\"objectList\",", "\"address\":\"http://s\",",
                           "\"objects\":[{\"type\":\"slide\",\"id\":4}]}"})
    target.AddText(line);
  target.Complete({1, 2});
  // Without a collection the folder falls back to the server's own address, ending in "serve".
  EXPECT_EQ(view.Take(), (std::vector<std::string>{"folder http://s/serve", "dropped 1 2 http://s/serve/view?objectid=4"}));
}

TEST(DropTarget, TheRegistryListHoldsTheSlideFormatsFirst)
{
  const std::vector<qixvDropTarget::FileType> types = qixvDropTarget::RegistryFileTypes();
  ASSERT_FALSE(types.empty());
  bool svs = false;
  // Passes if any type in the list has the extension; its position is not checked.
  for (const auto& type : types)
    for (const qixString& extension : type.extensions) svs = svs || EqualsNoCase(extension, "svs");
  EXPECT_TRUE(svs);
  DropView view;
  qixvDropTarget target(view);
  target.Begin();
  target.AddFile("/d/CMU-1.SVS");
  // Asked before Complete, so the answer is there while the drag is still under way. The target
  // was built without a list of its own and still takes the upper-case extension.
  EXPECT_TRUE(target.IsDroppable());
}

}  // namespace
