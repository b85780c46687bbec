// The side-car file of one image on a temporary folder: creation,
// identifiers, replacement, deletion, the fallback file, encodings, foreign
// content, and every failure leaving the file and memory in agreement.
#include "annotations/qixAnnotationFile.h"
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixException.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Every load and every ruler in this file uses this one transform, so a state is written and read
// back under the same geometry.
const qixAnnotationTransform kTransform{0, 0, 250.0f, 250.0f, 40.0f};

// A folder with an image name in it and helpers to read its side-car files.
class SideCar {
 public:
  // m_image is built from m_folder, so the folder has to stay declared first below. The image
  // itself is never created; only its name matters, and FileCount therefore starts at 0. The space
  // in the name puts quoting and path handling to work as well.
  explicit SideCar(const char* name = "annotation-sidecar")
      : m_folder(qixtest::TempDir(name)), m_image(m_folder / "case 7.qixi")
  {
  }
  qixFilename Image() const { return qixFilename(m_image.string()); }
  // The extension is added to the whole image name rather than replacing ".qixi", which gives
  // "case 7.qixi.qixa".
  fs::path Primary() const { return fs::path(m_image.string() + ".qixa"); }
  fs::path Fallback() const { return fs::path(m_image.string() + ".tarva"); }
  std::string Text() const { return qixtest::ReadFileText(Primary()); }
  // Counts every entry directly in the folder, so an expected 1 also proves that no temporary file
  // was left beside the side-car.
  std::size_t FileCount() const
  {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
  }
  const fs::path& Folder() const { return m_folder; }

 private:
  fs::path m_folder;
  fs::path m_image;
};

// Builds a state as a caller would hand it to SaveAnnotation; the ruler is moved in and belongs to
// the state. The identifier is passed on as plain text, so tests can give spellings such as "007",
// and the empty default stands for a state that was not stored yet.
qixAnnotationState Ruler(const qixString& title, const qixString& id = "")
{
  auto ruler = std::make_unique<qixRulerAnnotation>(kTransform, 1);
  ruler->SetEnds({0.0f, 0.0f}, {3.0f, 4.0f});
  qixAnnotationState state(kTransform, {1.0f, 2.0f}, 1.0f, std::move(ruler));
  state.SetTitle(title);
  state.SetIdentifier(id);
  return state;
}

// The body goes in unescaped, and the text around it is the same as the program writes for a new
// file.
std::string ViewStates(const std::string& body)
{
  return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<annotations>\n" + body +
         "</annotations>\n";
}

// Holds no more than the loader needs to accept a state; there is no position or scale. Neither
// argument is escaped, so markup characters in them would break the file.
std::string Stored(const char* id, const char* title)
{
  return std::string("\t<qixviewstate id=\"") + id + "\"><title>" + title +
         "</title><coordformat>pixels</coordformat><annotation type=\"linearmeasure\"><x2>1</x2></annotation>"
         "</qixviewstate>\n";
}

// Joins identifier and title as "7:seven" in list order, so one comparison checks the contents,
// the numbering and the order together.
std::vector<qixString> Titles(const qixAnnotationStateList& states)
{
  std::vector<qixString> titles;
  for (const auto& s : states)
    titles.push_back(s->GetIdentifier() + ":" + s->GetTitle());
  return titles;
}

// Turns the outcome into a number that can be compared: 0 when nothing was thrown, otherwise the
// code of the qixException. Exceptions of other types pass through and fail the test.
int ErrorCode(const std::function<void()>& operation)
{
  try {
    operation();
  } catch (const qixException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

TEST(SideCarFile, NoFileGivesAnEmptyListAndCreatesNothing)
{
  SideCar folder;
  qixAnnotationFile file(folder.Image());
  EXPECT_EQ(file.GetAnnotationFilename("qixa"), qixFilename(folder.Primary().string()));
  EXPECT_TRUE(file.LoadAnnotations(kTransform).empty());
  // Deleting from a side-car that does not exist is no error and must not create one.
  file.DeleteAnnotation("1");
  EXPECT_EQ(folder.FileCount(), 0u);

  qixAnnotationState state = Ruler("first");
  state.SetOwner("ann", "", "", "");
  EXPECT_EQ(file.SaveAnnotation(state), "1");
  // The new identifier comes back only as the return value; the state passed in keeps its empty
  // one. A caller that wants to replace the shape later has to store the returned text.
  EXPECT_EQ(state.GetIdentifier(), "");
  EXPECT_EQ(folder.FileCount(), 1u);
  const std::string text = folder.Text();
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<annotations>\n"
                       "\t<qixviewstate owner=\"ann\" id=\"1\">\n",
                       0),
            0u)
      << text;
  // A second object has nothing in memory, so this list comes from the disk.
  EXPECT_EQ(Titles(qixAnnotationFile(folder.Image()).LoadAnnotations(kTransform)),
            (std::vector<qixString>{"1:first"}));
}

// The next identifier is one more than the largest usable one, wherever that stands in the file.
// "5abc" counts with its leading 5 and gives 6, while "abc" counts for nothing and -5 does not
// pull the start below 1. 99999999999 does not fit 32 bits and 2147483647 has no successor in
// them, so both are passed over and the 2 beside them leads to 3.
TEST(SideCarFile, NewIdentifiersFollowTheLargest)
{
  const struct {
    const char* ids;
    const char* next;
  } cases[] = {{"", "1"}, {"abc,x", "1"}, {"-5", "1"}, {"3,7", "8"}, {"7,3", "8"}, {"5abc", "6"},
               {"99999999999,2", "3"}, {"2147483647,1,2", "3"}};
  for (const auto& c : cases) {
    SideCar folder;
    std::string body;
    for (const qixString& id : qixString::Split(c.ids, ",", false))
      body += Stored(id.c_str(), "old");
    qixtest::WriteFileBytes(folder.Primary(), ViewStates(body));
    qixAnnotationFile file(folder.Image());
    EXPECT_EQ(file.SaveAnnotation(Ruler("new")), c.next) << c.ids;
  }
}

// Matching goes by the whole identifier as a number: "007" and "+7" both find "7", but "9x" does
// not find 9, although a leading number is enough when the next identifier is worked out.
TEST(SideCarFile, IdentifiersCompareAsIntegersForSavingAndDeleting)
{
  SideCar folder;
  qixtest::WriteFileBytes(folder.Primary(), ViewStates(Stored("3", "three") + Stored("7", "seven") +
                                                       Stored("7", "second seven") + Stored("9", "nine")));
  qixAnnotationFile file(folder.Image());
  // No load comes first, so saving reads the file by itself. Of the two states stored as 7 only
  // the first is replaced, in its place, and the stored spelling "7" is returned instead of "007".
  EXPECT_EQ(file.SaveAnnotation(Ruler("changed", "007")), "7");
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)),
            (std::vector<qixString>{"3:three", "7:changed", "7:second seven", "9:nine"}));
  // One call removes one state, so the second 7 is still there.
  file.DeleteAnnotation("+7");
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)),
            (std::vector<qixString>{"3:three", "7:second seven", "9:nine"}));
  // Entries that match nothing are skipped without an error and do not stop the others: 3 goes, 9
  // stays.
  file.DeleteAnnotations(std::vector<qixString>{"3", "nine", "9x", ""});
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)), (std::vector<qixString>{"7:second seven", "9:nine"}));
}

TEST(SideCarFile, AStateNamingNothingStoredIsAddedUnderANewIdentifier)
{
  SideCar folder;
  qixtest::WriteFileBytes(folder.Primary(), ViewStates(Stored("3", "three") + Stored("7", "seven")));
  qixAnnotationFile file(folder.Image());
  // The identifier asked for is not honoured when it is not stored: 12 becomes 8, one above the 7.
  // "7-local" is no whole number, so it must not overwrite state 7 and is added as 9.
  EXPECT_EQ(file.SaveAnnotation(Ruler("twelve", "12")), "8");
  EXPECT_EQ(file.SaveAnnotation(Ruler("local", "7-local")), "9");
  EXPECT_EQ(file.SaveAnnotation(Ruler("huge", "99999999999")), "10");
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)),
            (std::vector<qixString>{"3:three", "7:seven", "8:twelve", "9:local", "10:huge"}));
}

TEST(SideCarFile, ContentThisProgramDoesNotKnowSurvivesRewrites)
{
  SideCar folder;
  // State 2 has an annotation type the loader does not know. It is left out of the loaded list
  // without an error, yet its element and its extra attribute have to survive each rewrite.
  const std::string foreign =
      "\t<qixviewstate id=\"2\" extra=\"kept\"><title>blob</title><annotation type=\"blob\"><shape>1</shape>"
      "</annotation></qixviewstate>\n\t<!-- a comment -->\n\t<layer name=\"other program\"><a/></layer>\n";
  qixtest::WriteFileBytes(folder.Primary(),
                          "<?xml version=\"1.0\"?>\n<annotations version=\"3\">\n" + foreign + Stored("4", "four") +
                              "</annotations>\n<!-- after -->\n");
  qixAnnotationFile file(folder.Image());
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)), (std::vector<qixString>{"4:four"}));
  EXPECT_EQ(file.SaveAnnotation(Ruler("new")), "5");
  file.DeleteAnnotation("4");
  const std::string text = folder.Text();
  // The declaration and the root's own attribute are among the texts looked for, so a rewrite must
  // keep those of the file and not put in the ones used for new files.
  for (const char* kept : {"<?xml version=\"1.0\"?>", "<annotations version=\"3\">", "extra=\"kept\"",
                           "<annotation type=\"blob\">", "<shape>1</shape>", "<!-- a comment -->",
                           "<layer name=\"other program\">", "<!-- after -->"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " lost from:\n" << text;
  EXPECT_EQ(text.find("four"), std::string::npos);

  // Only foreign content left: the file stays rather than losing it.
  file.DeleteAnnotation("5");
  file.DeleteAnnotation("2");
  EXPECT_TRUE(fs::exists(folder.Primary()));
  EXPECT_NE(folder.Text().find("other program"), std::string::npos);
}

TEST(SideCarFile, Utf16InUtf8Out)
{
  SideCar folder;
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<annotations>" +
                           Stored("1", "Zellkern \xc2\xb5m \xe6\x97\xa5\xe6\x9c\xac") + "</annotations>";
  const qixWideString wide = Utf8ToUtf16(utf8);
  // The byte-order mark FF FE announces little-endian order, so the loop below writes the low byte
  // first: U+00B5 becomes B5 00 and U+65E5 becomes E5 65.
  std::string bytes = "\xff\xfe";
  for (char16_t c : wide) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  qixtest::WriteFileBytes(folder.Primary(), bytes);
  qixAnnotationFile file(folder.Image());
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)),
            (std::vector<qixString>{"1:Zellkern \xc2\xb5m \xe6\x97\xa5\xe6\x9c\xac"}));
  file.SaveAnnotation(Ruler("zwei"));
  const std::string text = folder.Text();
  // The declared encoding has to change along with the bytes; a UTF-8 file still declared as
  // UTF-16 would mislead the next reader.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u) << text;
  EXPECT_NE(text.find("Zellkern \xc2\xb5m \xe6\x97\xa5\xe6\x9c\xac"), std::string::npos);
  if (qixtest::HaveXmllint()) {
    const qixtest::CommandResult lint = qixtest::RunCommand("/usr/bin/xmllint --noout '" + folder.Primary().string() + "'");
    EXPECT_EQ(lint.status, 0) << lint.output;
  }

  // A UTF-8 byte-order mark is read and not written back.
  qixtest::WriteFileBytes(folder.Primary(), "\xef\xbb\xbf" + ViewStates(Stored("1", "bom")));
  qixAnnotationFile again(folder.Image());
  EXPECT_EQ(Titles(again.LoadAnnotations(kTransform)), (std::vector<qixString>{"1:bom"}));
  again.SaveAnnotation(Ruler("more"));
  // With the mark written back, the text would begin with EF BB BF and "<?xml" would not stand at
  // position 0.
  EXPECT_EQ(folder.Text().rfind("<?xml", 0), 0u);
}

TEST(SideCarFile, TheFallbackIsReadButNeverWrittenAndDeletionsStick)
{
  SideCar folder;
  const std::string fallback = ViewStates(Stored("1", "old one") + Stored("2", "old two"));
  qixtest::WriteFileBytes(folder.Fallback(), fallback);
  {
    qixAnnotationFile file(folder.Image());
    EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)), (std::vector<qixString>{"1:old one", "2:old two"}));
    // The new number follows the fallback's identifiers, 2 + 1. The save writes the fallback's
    // states along with the new one to the primary file, which from then on is the one read.
    EXPECT_EQ(file.SaveAnnotation(Ruler("new")), "3");
    EXPECT_EQ(qixtest::ReadFileText(folder.Fallback()), fallback);
    EXPECT_EQ(Titles(qixAnnotationFile(folder.Image()).LoadAnnotations(kTransform)),
              (std::vector<qixString>{"1:old one", "2:old two", "3:new"}));
    file.DeleteAnnotations(std::vector<qixString>{"1", "2", "3"});
  }
  // Here the primary file stays although its last state is gone. Were it removed, the next load
  // would turn to the fallback again and the two old shapes would come back.
  EXPECT_TRUE(fs::exists(folder.Primary()));
  EXPECT_TRUE(qixAnnotationFile(folder.Image()).LoadAnnotations(kTransform).empty());
  EXPECT_EQ(qixtest::ReadFileText(folder.Fallback()), fallback);
}

TEST(SideCarFile, DeletingTheLastAnnotationRemovesTheFile)
{
  SideCar folder;
  qixAnnotationFile file(folder.Image());
  const qixString id = file.SaveAnnotation(Ruler("only"));
  // A separately built state with the stored identifier is enough for the deletion; it need not be
  // the object that was saved.
  qixAnnotationState stored = Ruler("only", id);
  file.DeleteAnnotationObject(stored);
  EXPECT_FALSE(fs::exists(folder.Primary()));
  EXPECT_EQ(folder.FileCount(), 0u);
  // With the file gone, numbering starts again at 1.
  EXPECT_EQ(file.SaveAnnotation(Ruler("again")), "1");
}

TEST(SideCarFile, FilesWithoutTheRootAreRefusedAndLeftAlone)
{
  SideCar folder;
  // The file is well-formed and even holds a qixviewstate, but under another root. It gets code 1,
  // apart from kXmlErrorCode for text that cannot be parsed, and deleting fails too instead of
  // finding nothing.
  const std::string foreign = "<?xml version=\"1.0\"?><notes><qixviewstate id=\"1\"/></notes>";
  qixtest::WriteFileBytes(folder.Primary(), foreign);
  qixAnnotationFile file(folder.Image());
  EXPECT_EQ(ErrorCode([&] { file.LoadAnnotations(kTransform); }), 1);
  EXPECT_EQ(ErrorCode([&] { file.SaveAnnotation(Ruler("x")); }), 1);
  EXPECT_EQ(ErrorCode([&] { file.DeleteAnnotation("1"); }), 1);
  EXPECT_EQ(folder.Text(), foreign);

  // The first 70 characters are the declaration and the root's line, so a cut at 90 ends inside
  // the state's id attribute, just after the 1.
  const std::string broken = ViewStates(Stored("1", "one")).substr(0, 90);
  qixtest::WriteFileBytes(folder.Primary(), broken);
  EXPECT_EQ(ErrorCode([&] { file.SaveAnnotation(Ruler("x")); }), kXmlErrorCode);
  EXPECT_EQ(folder.Text(), broken);

  // Mended on disk: read again at the next operation.
  qixtest::WriteFileBytes(folder.Primary(), ViewStates(Stored("1", "one")));
  // The same object carries on after its failures: no earlier error is remembered, and the 1 now
  // in the file leads to 2.
  EXPECT_EQ(file.SaveAnnotation(Ruler("two")), "2");
}

TEST(SideCarFile, AFailedWriteRollsBackAndLeavesTheFile)
{
  SideCar folder;
  qixAnnotationFile file(folder.Image());
  file.SaveAnnotation(Ruler("kept"));
  const std::string before = folder.Text();
  // The hook runs when the temporary file is written but has not yet taken the side-car's place,
  // so throwing here stands for a failure at the last moment.
  file.SetBeforeReplaceHook([](const qixFilename&) { throw qixException(5, "disk full", false); });
  EXPECT_EQ(ErrorCode([&] { file.SaveAnnotation(Ruler("lost")); }), 5);
  EXPECT_EQ(folder.Text(), before);
  EXPECT_EQ(folder.FileCount(), 1u);  // the temporary file is gone
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)), (std::vector<qixString>{"1:kept"}));
  ASSERT_NE(file.GetDocument(), nullptr);
  // The document in memory must print exactly as the file reads. If the lost state stayed in it,
  // the next successful save would write it after all.
  EXPECT_EQ(PrintXmlNode(file.GetDocument()), before);
  file.SetBeforeReplaceHook(nullptr);
  // The failed save used up no number, so this state is the second.
  EXPECT_EQ(file.SaveAnnotation(Ruler("second")), "2");
}

TEST(SideCarFile, FailuresNeverDestroyWhatIsThere)
{
  SideCar folder;
  // A side-car that cannot be read is an error, not a missing file to be
  // overwritten.
  fs::create_directory(folder.Primary());
  qixAnnotationFile file(folder.Image());
  EXPECT_NE(ErrorCode([&] { file.LoadAnnotations(kTransform); }), 0);
  EXPECT_NE(ErrorCode([&] { file.SaveAnnotation(Ruler("x")); }), 0);
  EXPECT_TRUE(fs::is_directory(folder.Primary()));
  fs::remove(folder.Primary());

  // Larger than the limit: refused before reading.
  qixtest::WriteFileBytes(folder.Primary(), "");
  // Extending the empty file makes it one byte larger than allowed without writing that much data.
  fs::resize_file(folder.Primary(), static_cast<std::uintmax_t>(kMaxSideCarBytes) + 1);
  EXPECT_EQ(ErrorCode([&] { file.LoadAnnotations(kTransform); }), 7);
  fs::remove(folder.Primary());

  // No folder to write into.
  qixAnnotationFile missing(qixFilename((folder.Folder() / "gone" / "slide.svs").string()));
  // A missing folder looks like a missing side-car when loading, so the list is empty; only saving
  // reports code 3.
  EXPECT_TRUE(missing.LoadAnnotations(kTransform).empty());
  EXPECT_EQ(ErrorCode([&] { missing.SaveAnnotation(Ruler("x")); }), 3);
}

// A save puts a new file in the place of the old one, so the mode has to be carried over or the
// group's access would depend on the process's defaults.
TEST(SideCarFile, PermissionsOfTheFileAreKept)
{
  SideCar folder;
  qixtest::WriteFileBytes(folder.Primary(), ViewStates(Stored("1", "one")));
  ::chmod(folder.Primary().c_str(), 0640);
  qixAnnotationFile file(folder.Image());
  file.SaveAnnotation(Ruler("two"));
  struct stat info {};
  ASSERT_EQ(::stat(folder.Primary().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission bits together with set-user,
  // set-group and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(SideCarFile, NamesThatAreNotLocalPathsHaveNoSideCar)
{
  const fs::path cwd = fs::current_path();
  SideCar folder;
  // A relative name would resolve against the current folder. Making that the test's folder means
  // a side-car written by mistake would show up in FileCount.
  fs::current_path(folder.Folder());
  qixAnnotationFile file(qixFilename("slide.svs"));
  EXPECT_TRUE(file.LoadAnnotations(kTransform).empty());
  EXPECT_EQ(ErrorCode([&] { file.SaveAnnotation(Ruler("x")); }), 1036);
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  fs::current_path(cwd);
  EXPECT_EQ(folder.FileCount(), 0u);
}

}  // namespace
