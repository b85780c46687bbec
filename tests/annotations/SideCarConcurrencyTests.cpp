// Several writers on one side-car file: the three-way merge as a table,
// two file objects with interleaved changes, two processes saving at once,
// and a writer killed between writing and renaming.
#include "annotations/qixAnnotationFile.h"
#include "annotations/qixAnnotationMerge.h"
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixException.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <set>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks that changes by several writers to one side-car file survive each other. The merge is
// first tested alone on small documents, then through qixAnnotationFile objects that each remember
// what they last saw, and finally across processes. Saves return the identifier given to the
// annotation, and the tests follow annotations by it. Rulers stand in for annotations throughout
// and share this transform for saving and loading.
const qixAnnotationTransform kTransform{0, 0, 250.0f, 250.0f, 40.0f};
using Entries = std::vector<std::string>;  // "id:title"

// Builds a document with one state per "id:title" entry, split at the first colon, so each entry
// needs a colon and a title may hold more of them.
qixXmlDocument Version(const Entries& entries)
{
  qixXmlDocument document("annotations");
  qixXmlNode* root = GetAnnotationRoot(&document);
  for (const std::string& entry : entries) {
    const std::size_t colon = entry.find(':');
    qixXmlNode* state = AppendXmlElement(root, "qixviewstate", qixVariant(qixString()), &document);
    SetXmlAttribute(state, "id", qixVariant(qixString(entry.substr(0, colon))), &document);
    AppendXmlElement(state, "title", qixVariant(qixString(entry.substr(colon + 1))), &document);
  }
  return document;
}

// The reverse of Version. It keeps document order, so comparing two results also compares the
// order of the annotations.
Entries Contents(const qixXmlDocument& document)
{
  Entries entries;
  const qixXmlNode* root = GetAnnotationRoot(&document);
  for (const qixXmlNode* s = FindXmlElement(root, "qixviewstate"); s; s = FindXmlNextSibling(s, "qixviewstate"))
    entries.push_back(ReadXmlAttributeText(s, "id") + ":" + ReadXmlChildText(s, "title"));
  return entries;
}

// One row of the merge table. A base of nullopt means that no common earlier version is known,
// which differs from a base known to be empty.
struct MergeCase {
  const char* name;
  std::optional<Entries> base;
  Entries ours;
  Entries theirs;
  Entries merged;
};

TEST(AnnotationMerge, ThreeWaysByIdentifier)
{
  // A side that did not change an annotation gives way to the side that did. If both changed it,
  // ours wins, and a change on either side beats a deletion on the other. When both add different
  // content under one identifier, the disk keeps the identifier and ours moves to the next free
  // one, as with 2:e becoming 3:e. Without a base, differing entries count as two additions.
  const MergeCase cases[] = {
      {"changed-on-disk", Entries{"1:a"}, {"1:a"}, {"1:b"}, {"1:b"}},
      {"changed-here", Entries{"1:a"}, {"1:c"}, {"1:a"}, {"1:c"}},
      {"changed-in-both-ours-win", Entries{"1:a"}, {"1:c"}, {"1:b"}, {"1:c"}},
      {"deleted-on-disk", Entries{"1:a", "2:b"}, {"1:a", "2:b"}, {"1:a"}, {"1:a"}},
      {"deleted-on-disk-changed-here", Entries{"1:a"}, {"1:c"}, {}, {"1:c"}},
      {"deleted-here", Entries{"1:a", "2:b"}, {"2:b"}, {"1:a", "2:b"}, {"2:b"}},
      {"deleted-here-changed-on-disk", Entries{"1:a"}, {}, {"1:b"}, {"1:b"}},
      {"added-on-disk", Entries{"1:a"}, {"1:a"}, {"1:a", "2:d"}, {"1:a", "2:d"}},
      {"added-here", Entries{"1:a"}, {"1:a", "2:e"}, {"1:a"}, {"1:a", "2:e"}},
      {"added-in-both-under-one-id", Entries{"1:a"}, {"1:a", "2:e"}, {"1:a", "2:d"}, {"1:a", "2:d", "3:e"}},
      {"added-the-same-in-both", Entries{}, {"2:d"}, {"2:d"}, {"2:d"}},
      {"no-base", std::nullopt, {"1:a"}, {"1:b"}, {"1:b", "2:a"}},
      {"order-of-disk-kept", Entries{"1:a", "2:b", "3:c"}, {"1:a", "2:b", "3:c"}, {"3:c", "1:a", "2:b"},
       {"3:c", "1:a", "2:b"}},
  };
  for (const MergeCase& c : cases) {
    // The optional owns the base document, so the pointer passed to the merge stays valid for the
    // call.
    std::optional<qixXmlDocument> base;
    if (c.base)
      base.emplace(Version(*c.base));
    const qixXmlDocument merged =
        MergeAnnotationDocuments(base ? &*base : nullptr, Version(c.ours), Version(c.theirs));
    EXPECT_EQ(Contents(merged), c.merged) << c.name;
  }
}

TEST(AnnotationMerge, IdentifierParsing)
{
  EXPECT_EQ(ParseAnnotationId("007"), 7);
  EXPECT_EQ(ParseAnnotationId("+7"), 7);
  // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
  // int.
  EXPECT_EQ(ParseAnnotationId("-2147483648"), -2147483647 - 1);
  // One past the largest int is refused rather than wrapped. So is text with anything after the
  // digits, or with no digits.
  EXPECT_EQ(ParseAnnotationId("2147483648"), std::nullopt);
  EXPECT_EQ(ParseAnnotationId("7 "), std::nullopt);
  EXPECT_EQ(ParseAnnotationId(""), std::nullopt);
  EXPECT_EQ(ParseAnnotationId("-"), std::nullopt);
  EXPECT_EQ(ParseAnnotationId("99999999999999999999999"), std::nullopt);
}

// Makes a state ready to save. With an empty identifier the save assigns one; with a given one it
// stores the state under that identifier.
qixAnnotationState Ruler(const qixString& title, const qixString& id = "")
{
  auto ruler = std::make_unique<qixRulerAnnotation>(kTransform, 1);
  ruler->SetEnds({0.0f, 0.0f}, {3.0f, 4.0f});
  qixAnnotationState state(kTransform, {}, 1.0f, std::move(ruler));
  state.SetTitle(title);
  state.SetIdentifier(id);
  return state;
}

// Loads through the object it is given, so this is not a neutral look: it also brings that object
// up to date with the file.
std::vector<qixString> Titles(qixAnnotationFile& file)
{
  std::vector<qixString> titles;
  for (const auto& s : file.LoadAnnotations(kTransform))
    titles.push_back(s->GetIdentifier() + ":" + s->GetTitle());
  return titles;
}

TEST(SideCarSharing, TwoViewersNeitherEraseNorResurrect)
{
  const fs::path folder = qixtest::TempDir("annotation-sharing");
  const qixFilename image((folder / "slide.svs").string());
  qixAnnotationFile a(image);
  qixAnnotationFile b(image);
  // Both objects start from the same empty state, so each later save meets changes that the other
  // made.
  EXPECT_TRUE(a.LoadAnnotations(kTransform).empty());
  EXPECT_TRUE(b.LoadAnnotations(kTransform).empty());

  EXPECT_EQ(a.SaveAnnotation(Ruler("a1")), "1");
  EXPECT_EQ(b.SaveAnnotation(Ruler("b1")), "2");  // b had not seen a1
  EXPECT_EQ(a.SaveAnnotation(Ruler("a2")), "3");
  b.DeleteAnnotation("1");
  // Annotation 1 was deleted through b. Object a had saved it earlier, and must not write it back
  // while changing annotation 3.
  EXPECT_EQ(a.SaveAnnotation(Ruler("a2 changed", "3")), "3");
  EXPECT_EQ(Titles(a), (std::vector<qixString>{"2:b1", "3:a2 changed"}));
  EXPECT_EQ(Titles(b), Titles(a));

  // a deletes what b had loaded; b's next change elsewhere must not bring it
  // back.
  a.DeleteAnnotation("2");
  EXPECT_EQ(b.SaveAnnotation(Ruler("b2")), "4");
  EXPECT_EQ(Titles(b), (std::vector<qixString>{"3:a2 changed", "4:b2"}));

  // b edits an annotation that a deleted meanwhile: the edit is kept.
  a.DeleteAnnotation("4");
  EXPECT_EQ(b.SaveAnnotation(Ruler("b2 edited", "4")), "4");
  EXPECT_EQ(Titles(a), (std::vector<qixString>{"3:a2 changed", "4:b2 edited"}));

  // Another program rewrote the file completely: its version is the base of
  // what follows.
  qixtest::WriteFileBytes(fs::path(image + ".qixa"),
                          "<annotations><qixviewstate id=\"10\"><title>outside</title><coordformat>pixels"
                          "</coordformat><annotation type=\"linearmeasure\"/></qixviewstate></annotations>");
  // New identifiers continue from the highest one in the file, here 10, even though another
  // program chose it.
  EXPECT_EQ(a.SaveAnnotation(Ruler("after")), "11");
  EXPECT_EQ(Titles(b), (std::vector<qixString>{"10:outside", "11:after"}));
}

// Runs the body in a child process; the child exits 0 when it returns and
// 1 when it throws.
pid_t Fork(const std::function<void()>& body)
{
  // The child works on a copy of the parent's memory. What it changes in objects is not seen by
  // the parent; only files, pipes and the exit status cross over.
  const pid_t pid = ::fork();
  // The child must leave through _exit on both paths. Returning would run the rest of the test a
  // second time, and a normal exit would run the parent's exit handlers in the child.
  if (pid == 0) {
    int status = 0;
    try {
      body();
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  return pid;
}

// Waits again when a signal interrupts the call. The result is the raw wait status, to be read
// with WIFEXITED or WIFSIGNALED.
int WaitFor(pid_t pid)
{
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(SideCarSharing, TwoProcessesSavingAtOnceLoseNothing)
{
  const fs::path folder = qixtest::TempDir("annotation-processes");
  const qixFilename image((folder / "slide.svs").string());
  constexpr int kPerWriter = 20;
  std::vector<pid_t> writers;
  // Both children are started before either is waited for, so that their saves can overlap.
  for (int writer = 0; writer < 2; ++writer) {
    writers.push_back(Fork([&image, writer] {
      // The file object is created inside the child, so each writer has its own memory of the
      // file.
      qixAnnotationFile file(image);
      for (int i = 0; i < kPerWriter; ++i) {
        const qixString id = file.SaveAnnotation(Ruler(FormatString("w%d-%d", writer, i)));
        // Indices 4, 9, 14 and 19 are saved a second time under the identifier just returned. This
        // replaces the entry, so the total stays at 2 * 20 = 40.
        if (i % 5 == 4)
          file.SaveAnnotation(Ruler(FormatString("w%d-%d edited", writer, i), id));
      }
    }));
  }
  for (pid_t pid : writers) {
    const int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed: " << status;
  }
  qixAnnotationFile file(image);
  const qixAnnotationStateList states = file.LoadAnnotations(kTransform);
  ASSERT_EQ(states.size(), 2u * kPerWriter);
  std::set<qixString> ids, titles;
  for (const auto& s : states) {
    ids.insert(s->GetIdentifier());
    titles.insert(s->GetTitle());
  }
  // 40 different identifiers show that the writers never gave out the same one.
  EXPECT_EQ(ids.size(), 2u * kPerWriter);
  for (int writer = 0; writer < 2; ++writer)
    for (int i = 0; i < kPerWriter; ++i)
      EXPECT_EQ(titles.count(FormatString(i % 5 == 4 ? "w%d-%d edited" : "w%d-%d", writer, i)), 1u);
  // Only the side-car file may remain in the folder, with no temporary or lock file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(SideCarSharing, AWriterKilledBeforeRenamingLeavesTheOldFile)
{
  const fs::path folder = qixtest::TempDir("annotation-killed");
  const qixFilename image((folder / "slide.svs").string());
  qixAnnotationFile parent(image);
  parent.SaveAnnotation(Ruler("before"));
  const std::string before = qixtest::ReadFileText(fs::path(image + ".qixa"));

  // The child uses this pipe to say that it has reached the hook, so the kill does not depend on
  // timing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = Fork([&] {
    ::close(ready[0]);
    qixAnnotationFile file(image);
    // The hook holds the child at the point where the new content is about to replace the old
    // file. It sends one byte and then sleeps until it is killed, so the save never completes.
    file.SetBeforeReplaceHook([&](const qixFilename&) {
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1)
        ::_exit(2);
      for (;;)
        ::pause();
    });
    file.SaveAnnotation(Ruler("never stored"));
  });
  ::close(ready[1]);
  // The parent has closed its own write end. If the child dies early, the pipe has no writer left,
  // so poll returns and the read gets 0 bytes instead of waiting. The limit is two minutes.
  pollfd wait{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait, 1, 120000), 1) << "the writer did not reach the rename";
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  // SIGKILL cannot be caught, so no cleanup code ran in the child. The status must show death by
  // signal, not an exit.
  const int status = WaitFor(child);
  EXPECT_TRUE(WIFSIGNALED(status));

  // The text must be unchanged, not merely still readable.
  EXPECT_EQ(qixtest::ReadFileText(fs::path(image + ".qixa")), before);
  EXPECT_EQ(Titles(parent), (std::vector<qixString>{"1:before"}));
  // The killed writer's lock went with it.
  EXPECT_EQ(parent.SaveAnnotation(Ruler("after")), "2");
}

}  // namespace
