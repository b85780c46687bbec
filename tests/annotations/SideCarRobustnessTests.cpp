// Side-car files that hold up: saves never leave a file their own reader
// refuses, what is written reads back the same in other parsers, bad files
// are refused without being touched, and odd files (empty, FIFO, read-only,
// symbolic links, leftovers of killed writers) are handled.
#include "annotations/qixAnnotationFile.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixException.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

// Shared by the rulers built here and by each load, so both work with the same geometry.
const qixAnnotationTransform kTransform{0, 0, 250.0f, 250.0f, 40.0f};

class SideCar {
 public:
  // The image name can be chosen because the tests of long names need it; m_folder must stay
  // declared before m_image, which is built from it.
  explicit SideCar(const char* name, const std::string& image = "slide.qixi")
      : m_folder(qixtest::TempDir(name)), m_image(m_folder / image)
  {
  }
  qixFilename Image() const { return qixFilename(m_image.string()); }
  fs::path Primary() const { return fs::path(m_image.string() + ".qixa"); }
  std::string Text() const { return qixtest::ReadFileText(Primary()); }
  const fs::path& Folder() const { return m_folder; }
  // Lists files, links and folders alike, hidden ones too, without descending. Directory order is
  // unspecified, so the names are sorted to make them comparable with a fixed list.
  std::vector<std::string> Names() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path m_folder;
  fs::path m_image;
};

// The count must not be negative, as the conversion to size_t would turn it into an enormous
// reservation. Reserving first matters for the texts of several megabytes made here.
std::string Repeat(const std::string& part, int times)
{
  std::string text;
  text.reserve(part.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// The state has no identifier, so each save of one adds a state and never replaces one.
qixAnnotationState Ruler(const qixString& title)
{
  auto ruler = std::make_unique<qixRulerAnnotation>(kTransform, 1);
  ruler->SetEnds({0.0f, 0.0f}, {3.0f, 4.0f});
  qixAnnotationState state(kTransform, {1.0f, 2.0f}, 1.0f, std::move(ruler));
  state.SetTitle(title);
  return state;
}

std::vector<qixString> Titles(const qixAnnotationStateList& states)
{
  std::vector<qixString> titles;
  for (const auto& s : states)
    titles.push_back(s->GetTitle());
  return titles;
}

// Gives 0 when the operation returns normally; exceptions other than qixException are not caught
// and fail the test.
int ErrorCode(const std::function<void()>& operation)
{
  try {
    operation();
  } catch (const qixException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

// A side-car holding one state whose title, annotation body and
// declaration are given.
std::string File(const std::string& title, const std::string& annotation = "",
                 const std::string& declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>")
{
  // Nothing is escaped, so broken references and stray bytes reach the reader as given. With no
  // annotation passed, a small valid ruler fills the place. The one state has identifier 1, so the
  // next save is expected to give 2.
  return declaration + "\n<annotations>\n\t<qixviewstate id=\"1\">\n\t\t<title>" + title +
         "</title>\n\t\t<coordformat>pixels</coordformat>\n\t\t<scale>1</scale>\n\t\t" +
         (annotation.empty() ? "<annotation type=\"linearmeasure\"><x2>1</x2></annotation>" : annotation) +
         "\n\t</qixviewstate>\n</annotations>\n";
}

// The numbers are taken as text so that cases can write what no float could print, such as "1e400"
// or "0x10".
std::string Circle(const std::string& x, const std::string& y, const std::string& radius)
{
  return "<annotation type=\"circle\" color=\"#ff0000\"><x>" + x + "</x><y>" + y + "</y><radius>" + radius +
         "</radius><measuretype>3</measuretype></annotation>";
}

TEST(SideCarRobustness, SavesAroundALoweredSizeCap)
{
  SideCar folder("sidecar-cap");
  qixAnnotationFile file(folder.Image());
  file.SaveAnnotation(Ruler("first"));
  // Three times a file of one state, plus 100 bytes, leaves room for some further states but not
  // for ten, so the loop below meets the cap on its way.
  const std::int64_t cap = static_cast<std::int64_t>(folder.Text().size()) * 3 + 100;
  file.SetMaxFileBytes(cap);
  std::vector<qixString> saved = {"first"};
  std::string before;
  int failed = 0;
  // Stops at the first refused save, so that "before" still holds the text from just ahead of it.
  for (int i = 0; i < 10 && !failed; ++i) {
    before = folder.Text();
    const qixString title = FormatString("state %d", i);
    failed = ErrorCode([&] { file.SaveAnnotation(Ruler(title)); });
    if (!failed)
      saved.push_back(title);
    EXPECT_LE(static_cast<std::int64_t>(folder.Text().size()), cap);
  }
  // Has to hold before the rest means anything: if all ten saves had gone through, the cap would
  // not have been tested.
  ASSERT_EQ(failed, 7);
  EXPECT_EQ(folder.Text(), before);  // the failing save left the file byte for byte
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)), saved);
  // The cap binds reading and writing alike. A reader with the same cap must accept the last file
  // saved under it, or a save could lock the user out of the annotations.
  qixAnnotationFile reader(folder.Image());
  reader.SetMaxFileBytes(cap);
  EXPECT_EQ(Titles(reader.LoadAnnotations(kTransform)), saved);
  // Deleting still works below the cap.
  reader.DeleteAnnotation("1");
  EXPECT_EQ(Titles(reader.LoadAnnotations(kTransform)).size(), saved.size() - 1);
}

// A side-car that another program wrote without indentation, read well
// within the limits, grows when this program rewrites it in its own layout
// (a node per line, a tab per level): a file of 53 MB of outlines passed
// 64 MiB so, and every shape drawn on the slide then failed to save. Here
// the other program's elements nest 200 deep, which the rewrite makes 30
// times larger. What a file costs is its nodes, not its bytes: the rewrite
// is saved and read back, and a file of more nodes than are kept is refused,
// naming them, before it is built.
TEST(SideCarRobustness, AFileWrittenWithoutIndentationTakesMoreShapes)
{
  SideCar folder("sidecar-compact");
  // One chain is 200 opening tags of 3 bytes and 200 closing tags of 4, which makes 1400 bytes.
  // Indented, its 400 tags stand about 100 tabs deep on average, some 42,000 bytes. The 1700
  // chains thus grow from about 2.4 MB to about 70 MB, while the number of elements stays at
  // 340,000.
  const std::string chain = Repeat("<k>", 200) + Repeat("</k>", 200);
  std::string text = "<annotations><other>" + Repeat(chain, 1700) + "</other>";
  text += "<qixviewstate id=\"1\"><title>first</title><coordformat>pixels</coordformat><scale>1</scale>"
          "<annotation type=\"linearmeasure\"><x2>1</x2></annotation></qixviewstate></annotations>";
  // Together with the size check after the save, this shows the growth: from less than a sixteenth
  // of kMaxAnnotationXmlBytes to more than all of it.
  ASSERT_LT(static_cast<std::int64_t>(text.size()), kMaxAnnotationXmlBytes / 16);
  qixtest::WriteFileBytes(folder.Primary(), text);
  {
    qixAnnotationFile file(folder.Image());
    ASSERT_EQ(file.LoadAnnotations(kTransform).size(), 1u);
    // The writer must not hold its output to that byte limit, since the same nodes were accepted
    // when they were read.
    EXPECT_EQ(ErrorCode([&] { file.SaveAnnotation(Ruler("one more")); }), 0);
  }
  EXPECT_GT(static_cast<std::int64_t>(fs::file_size(folder.Primary())), kMaxAnnotationXmlBytes);
  qixAnnotationFile reader(folder.Image());
  EXPECT_EQ(Titles(reader.LoadAnnotations(kTransform)), (std::vector<qixString>{"first", "one more"}));

  // Attributes count as elements do: a file of more than are kept is not read.
  qixtest::WriteFileBytes(folder.Primary(), "<annotations><qixviewstate id=\"1\" " +
                                                Repeat("a=\"\" ", static_cast<int>(kMaxSideCarNodes)) +
                                                "/></annotations>");
  qixAnnotationFile refused(folder.Image());
  try {
    refused.LoadAnnotations(kTransform);
    ADD_FAILURE() << "no error";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 7);
    // The 3 on top are the root element, the qixviewstate element and its id attribute.
    EXPECT_NE(e.GetMessage().find(std::to_string(kMaxSideCarNodes + 3) + " elements and attributes, at most " +
                                  std::to_string(kMaxSideCarNodes)),
              std::string::npos)
        << e.GetMessage();
  }
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The bytes are a std::string and not a C string because one case contains zero bytes.
struct RefusedCase {
  const char* name;
  std::string bytes;
  int code;
};

class RefusedFile : public testing::TestWithParam<RefusedCase> {};

// All three operations run on one object and must fail alike. If the first failure left an empty
// document behind, the save after it would succeed and overwrite a file that nobody could read.
TEST_P(RefusedFile, IsRefusedAndLeftUntouched)
{
  SideCar folder("sidecar-refused");
  qixtest::WriteFileBytes(folder.Primary(), GetParam().bytes);
  qixAnnotationFile file(folder.Image());
  EXPECT_EQ(ErrorCode([&] { file.LoadAnnotations(kTransform); }), GetParam().code);
  EXPECT_EQ(ErrorCode([&] { file.SaveAnnotation(Ruler("new")); }), GetParam().code);
  EXPECT_EQ(ErrorCode([&] { file.DeleteAnnotation("1"); }), GetParam().code);
  EXPECT_EQ(folder.Text(), GetParam().bytes);
  // No backup or temporary file may appear beside the refused one either.
  EXPECT_EQ(folder.Names().size(), 1u);
}

// "\x01" and "b" are separate literals because the escape would otherwise take the b as another
// hex digit. The binary case gives its length, 10, since a literal ends at its first zero byte
// when made into a string. ED A0 80 would encode the surrogate U+D800, which UTF-8 does not allow.
// The cut at 90 falls inside the closing title tag. Only the rootless file is well-formed, so it
// alone has code 1.
INSTANTIATE_TEST_SUITE_P(
    SideCarRobustness, RefusedFile,
    testing::Values(RefusedCase{"reference_to_nul", File("a&#0;b"), kXmlErrorCode},
                    RefusedCase{"reference_to_soh", File("a&#1;b"), kXmlErrorCode},
                    RefusedCase{"reference_in_attribute",
                                File("t", "<annotation type=\"linearmeasure\" color=\"&#x1F;\"/>"), kXmlErrorCode},
                    RefusedCase{"reference_to_fffe", File("a&#xFFFE;b"), kXmlErrorCode},
                    RefusedCase{"raw_control", File("a\x01" "b"), kXmlErrorCode},
                    RefusedCase{"invalid_utf8", File("Caf\xE9"), kXmlErrorCode},
                    RefusedCase{"encoded_surrogate", File("\xED\xA0\x80"), kXmlErrorCode},
                    RefusedCase{"unsupported_encoding",
                                File("x", "", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"), kXmlErrorCode},
                    RefusedCase{"truncated", File("x").substr(0, 90), kXmlErrorCode},
                    RefusedCase{"binary", std::string("\x89PNG\r\n\x1A\n\0\0", 10), kXmlErrorCode},
                    RefusedCase{"rootless", "<?xml version=\"1.0\"?>\n<other/>\n", 1}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A file whose only state has a bad value loads nothing (code 9); changes
// to other states still go through and keep its element as it was.
TEST(SideCarRobustness, BadValuesRefuseLoadingTheWholeFile)
{
  // The first text is the annotation put into the file, the second the part that must still be
  // there after a save. 1e400 is beyond the range of a double; -50 is a readable number but no
  // possible radius.
  const std::pair<std::string, std::string> cases[] = {{Circle("1", "1", "1e400"), "<radius>1e400</radius>"},
                                                       {Circle("1e400", "1", "1"), "<x>1e400</x>"},
                                                       {Circle("1", "1", "-50"), "<radius>-50</radius>"}};
  for (const auto& [circle, kept] : cases) {
    SideCar folder("sidecar-bad-value");
    const std::string bytes = File("x", circle);
    qixtest::WriteFileBytes(folder.Primary(), bytes);
    qixAnnotationFile file(folder.Image());
    EXPECT_EQ(ErrorCode([&] { file.LoadAnnotations(kTransform); }), 9) << circle;
    EXPECT_EQ(folder.Text(), bytes);
    // Saving works on the XML document and does not need the stored states to load. It only takes
    // the largest identifier, 1, and adds one.
    EXPECT_EQ(file.SaveAnnotation(Ruler("new")), "2");
    // The value must be found in its own spelling; a rewrite through a parsed number could not
    // give "1e400" back.
    EXPECT_NE(folder.Text().find(kept), std::string::npos);
  }
}

// One state with a value no view can take (a coordinate of -1e309) costs
// only itself: the others load, the error names it by place, identifier,
// title and value, and it stays in the file through later saves.
TEST(SideCarRobustness, ABadStateCostsOnlyItself)
{
  SideCar folder("sidecar-one-bad");
  // The coordinate under test belongs to the state itself, outside the annotation, and the circle
  // in it is valid in all three. So only the second state's position can be the cause of the
  // error.
  const auto state = [](int id, const std::string& title, const std::string& x) {
    return "<qixviewstate id=\"" + std::to_string(id) + "\"><title>" + title +
           "</title><coordformat>pixels</coordformat><scale>1</scale><x>" + x + "</x><y>0</y>" +
           Circle("1", "1", "2") + "</qixviewstate>";
  };
  const std::string bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<annotations>" + state(1, "first", "5") +
                            state(2, "second", "-1e309") + state(3, "third", "7") + "</annotations>\n";
  qixtest::WriteFileBytes(folder.Primary(), bytes);
  qixAnnotationFile file(folder.Image());
  try {
    // This is expected to throw although two states are good; the return value is never reached.
    file.LoadAnnotations(kTransform);
    ADD_FAILURE() << "the bad state is not named";
  } catch (const qixAnnotationsPartlyReadException& e) {
    EXPECT_EQ(e.GetErrorCode(), 9);
    // The good states travel inside the exception. A caller that only reports the error and does
    // not take them from it shows an empty slide.
    EXPECT_EQ(Titles(e.GetStates()), (std::vector<qixString>{"first", "third"}));
    EXPECT_NE(e.GetMessage().find("1 of the 3"), qixString::npos) << e.GetMessage();
    // The place counts from 1 in file order, so the middle state is shape 2. That equals its
    // identifier here only because the states are numbered in order.
    EXPECT_NE(e.GetMessage().find("shape 2 (id \"2\", \"second\"): -1e309"), qixString::npos) << e.GetMessage();
  }
  EXPECT_EQ(folder.Text(), bytes) << "loading writes nothing";
  // The bad state is still in the document and the largest identifier is 3, so the new one is 4.
  EXPECT_EQ(file.SaveAnnotation(Ruler("new")), "4");
  EXPECT_NE(folder.Text().find("<x>-1e309</x>"), std::string::npos) << "the bad state is kept";
}

TEST(SideCarRobustness, NumbersReadTheirLeadingDecimalNumber)
{
  SideCar folder("sidecar-numbers");
  // Reading stops at the first character that does not belong to a decimal number. "0x10" gives 0
  // and not 16, and "nan" and "inf12" have no leading number and give 0 as well, although strtod
  // would accept all three. A radius of 0 is allowed, unlike a negative one, so the file loads.
  qixtest::WriteFileBytes(folder.Primary(), File("x", Circle("0x10", "nan", "inf12")));
  qixAnnotationFile file(folder.Image());
  const qixAnnotationStateList states = file.LoadAnnotations(kTransform);
  ASSERT_EQ(states.size(), 1u);
  const auto* circle = dynamic_cast<const qixCircleAnnotation*>(states[0]->GetAnnotation());
  // The cast gives null if the loader built another kind of annotation, so the test has to stop
  // here before using the pointer.
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->GetCentre().x, 0.0f);
  EXPECT_EQ(circle->GetCentre().y, 0.0f);
  EXPECT_EQ(circle->GetRadius(), 0.0f);
  // "12.5e1xyz" is read up to the x, as 12.5 times 10, hence 125. A comma counts as a decimal
  // point, so "-3,25" is -3.25 and not -3.
  qixtest::WriteFileBytes(folder.Primary(), File("x", Circle("12.5e1xyz", "-3,25", "7")));
  qixAnnotationFile again(folder.Image());
  const qixAnnotationStateList read = again.LoadAnnotations(kTransform);
  ASSERT_EQ(read.size(), 1u);
  circle = dynamic_cast<const qixCircleAnnotation*>(read[0]->GetAnnotation());
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->GetCentre().x, 125.0f);
  EXPECT_EQ(circle->GetCentre().y, -3.25f);
}

// Here titleBytes is the title as it stands in the file, in the declared encoding, and title is
// the same text in UTF-8, as the program holds and saves it.
struct EncodingCase {
  const char* name;
  std::string declared;
  std::string titleBytes;
  qixString title;
};

class DeclaredEncoding : public testing::TestWithParam<EncodingCase> {};

// Goes through the whole change of encoding: read in the declared one, save once, then check the
// raw text and read it again with a new object. The old title must come through the rewrite, not
// only the added state.
TEST_P(DeclaredEncoding, IsReadAndSavedAsUtf8)
{
  SideCar folder("sidecar-encoding");
  const EncodingCase& c = GetParam();
  qixtest::WriteFileBytes(folder.Primary(),
                          File(c.titleBytes, "", "<?xml version=\"1.0\" encoding=\"" + c.declared + "\"?>"));
  qixAnnotationFile file(folder.Image());
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)), (std::vector<qixString>{c.title}));
  file.SaveAnnotation(Ruler("next"));
  const std::string text = folder.Text();
  // A result of -1 means that no invalid character was found, so no byte of the old encoding was
  // carried over as it was.
  EXPECT_EQ(FindInvalidXmlCharacter(text.data(), text.size()), -1);
  // Only the first line is examined, and in lower case, because "UTF-8" and "utf-8" name the same
  // encoding.
  std::string declaration = text.substr(0, text.find('\n'));
  std::transform(declaration.begin(), declaration.end(), declaration.begin(), ::tolower);
  EXPECT_NE(declaration.find("encoding=\"utf-8\""), std::string::npos) << declaration;
  EXPECT_NE(text.find("<title>" + c.title + "</title>"), std::string::npos);
  qixAnnotationFile reader(folder.Image());
  EXPECT_EQ(Titles(reader.LoadAnnotations(kTransform)), (std::vector<qixString>{c.title, "next"}));
}

// Byte E9 is the same letter in both single-byte encodings and becomes C3 A9. 80, 93 and 94 tell
// them apart: windows-1252 has the euro sign and curly quotes there, ISO-8859-1 only control
// characters. The UTF-8 case must come out unchanged.
INSTANTIATE_TEST_SUITE_P(
    SideCarRobustness, DeclaredEncoding,
    testing::Values(EncodingCase{"latin1", "ISO-8859-1", "Caf\xE9 \xFC\xDF", "Caf\xC3\xA9 \xC3\xBC\xC3\x9F"},
                    EncodingCase{"windows1252", "windows-1252", "\x80 \x93q\x94 \xE9",
                                 "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC3\xA9"},
                    EncodingCase{"utf8", "UTF-8", "Caf\xC3\xA9", "Caf\xC3\xA9"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Python's expat reads the title, details and owner of every state; each
// line holds them as repr() of UTF-8 bytes.
const char* const kExpatScript = R"(
import sys
import xml.parsers.expat
texts, stack, out = {}, [], []
def start(name, attrs):
    stack.append(name)
    if name == 'qixviewstate':
        texts.clear()
        texts['owner'] = attrs.get('owner', '')
def end(name):
    stack.pop()
    if name == 'qixviewstate':
        out.append(' '.join(texts.get(k, '').encode('utf-8').hex() or '-' for k in ('title', 'details', 'owner')))
def data(text):
    if stack and stack[-1] in ('title', 'details') and len(stack) == 3:
        texts[stack[-1]] = texts.get(stack[-1], '') + text
p = xml.parsers.expat.ParserCreate('utf-8')
p.StartElementHandler, p.EndElementHandler, p.CharacterDataHandler = start, end, data
p.Parse(open(sys.argv[1], 'rb').read(), True)
print('\n'.join(out))
)";

// Produces what bytes.hex() gives in the script, and the same "-" for an empty text, so that the
// fields of a line can be separated by spaces. "a\rb" becomes 610d62. Reading the bytes as
// unsigned char keeps those above 7F from becoming negative indices.
std::string Hex(const std::string& bytes)
{
  static const char* const digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex.empty() ? "-" : hex;
}

TEST(SideCarRobustness, OtherParsersReadBackWhatWasWritten)
{
  SideCar folder("sidecar-escaping");
  struct Texts {
    std::string title, details, owner;  // as given
    std::string kept;                   // the same with dropped characters removed: title|details|owner
  };
  // U+FFFE is encoded in valid UTF-8, but XML 1.0 does not allow the character, not even as a
  // reference. The writer can therefore only drop it.
  const std::string fffe = "\xEF\xBF\xBE";
  // Each text hits a rule that parsers apply. A bare carriage return is read as a line feed, and
  // tabs and line breaks in an attribute as spaces, so these must be written as references to
  // survive. "]]>" may not stand in text as it is. Control characters such as 01 and 1F cannot be
  // written at all and are dropped.
  const std::vector<Texts> cases = {
      {"a\rb", "line\r\nnext", "o\tw\nn\re\"r'", "a\rb|line\r\nnext|o\tw\nn\re\"r'"},
      {"tab\there", "  lead and trail  ", "\t", "tab\there|  lead and trail  |\t"},
      {"x" + fffe + "y", "\x01" "c0\x1F", "z\xEF\xBF\xBFq", "xy|c0|zq"},
      {"<&>\"'", "]]> & <!-- -->", "a\"b'c", "<&>\"'|]]> & <!-- -->|a\"b'c"},
  };
  qixAnnotationFile file(folder.Image());
  // The states have no identifiers, so they are appended one after another and the file keeps the
  // order of the cases.
  for (const Texts& t : cases) {
    qixAnnotationState state = Ruler(t.title);
    state.SetDetails(t.details);
    state.SetOwner(t.owner, "", "", "");
    file.SaveAnnotation(state);
  }
  if (qixtest::HaveXmllint()) {
    const qixtest::CommandResult lint = qixtest::RunCommand("xmllint --noout '" + folder.Primary().string() + "'");
    EXPECT_EQ(lint.status, 0) << lint.output;
  }
  const fs::path script = folder.Folder() / "expat.py";
  qixtest::WriteFileBytes(script, kExpatScript);
  // The script prints one line per state: title, details and owner in hex. It takes text only at
  // depth three, directly inside a state, so a title nested deeper would not be mixed in.
  const qixtest::CommandResult run =
      qixtest::RunCommand("/usr/bin/python3 '" + script.string() + "' '" + folder.Primary().string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  std::string expected;
  for (const Texts& t : cases) {
    // The bars separate the three fields, so no text in the cases may contain one itself.
    const std::size_t a = t.kept.find('|'), b = t.kept.find('|', a + 1);
    expected += Hex(t.kept.substr(0, a)) + " " + Hex(t.kept.substr(a + 1, b - a - 1)) + " " +
                Hex(t.kept.substr(b + 1)) + "\n";
  }
  // Compared as a whole, so an additional state, a missing one or a changed order fails as well.
  EXPECT_EQ(run.output, expected);
  // Our own reader agrees.
  qixAnnotationFile reader(folder.Image());
  const qixAnnotationStateList states = reader.LoadAnnotations(kTransform);
  ASSERT_EQ(states.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string& kept = cases[i].kept;
    const std::size_t a = kept.find('|'), b = kept.find('|', a + 1);
    EXPECT_EQ(states[i]->GetTitle(), kept.substr(0, a));
    EXPECT_EQ(states[i]->GetDetails(), kept.substr(a + 1, b - a - 1));
    EXPECT_EQ(states[i]->GetOwner(), kept.substr(b + 1));
  }
}

// A file of zero bytes is treated like no file at all, not as broken XML: it loads as an empty
// list, and the first save gives it identifier 1 and a declaration.
TEST(SideCarRobustness, AnEmptyFileHoldsNoAnnotationsYet)
{
  SideCar folder("sidecar-empty");
  qixtest::WriteFileBytes(folder.Primary(), "");
  qixAnnotationFile file(folder.Image());
  EXPECT_TRUE(file.LoadAnnotations(kTransform).empty());
  EXPECT_EQ(file.SaveAnnotation(Ruler("one")), "1");
  qixAnnotationFile reader(folder.Image());
  EXPECT_EQ(Titles(reader.LoadAnnotations(kTransform)), (std::vector<qixString>{"one"}));
  EXPECT_EQ(folder.Text().compare(0, 5, "<?xml"), 0);
}

TEST(SideCarRobustness, AFifoIsRefusedWithoutBlocking)
{
  SideCar folder("sidecar-fifo");
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here. The reader has to notice the file type without getting stuck.
  ASSERT_EQ(::mkfifo(folder.Primary().c_str(), 0666), 0);
  ::alarm(60);  // a blocking open ends the program instead of hanging it
  qixAnnotationFile file(folder.Image());
  EXPECT_EQ(ErrorCode([&] { file.LoadAnnotations(kTransform); }), 3);
  EXPECT_EQ(ErrorCode([&] { file.SaveAnnotation(Ruler("x")); }), 3);
  ::alarm(0);
  // The save must not have put a regular file in its place.
  EXPECT_TRUE(fs::is_fifo(folder.Primary()));
}

TEST(SideCarRobustness, AReadOnlyFileIsNotReplaced)
{
  SideCar folder("sidecar-readonly");
  {
    qixAnnotationFile file(folder.Image());
    file.SaveAnnotation(Ruler("kept"));
  }
  const std::string before = folder.Text();
  // Anyone may create and rename files in this folder, so replacing the side-car would be possible
  // there. The refusal can only come from the mode of the file itself.
  fs::permissions(folder.Folder(), fs::perms::all);
  fs::permissions(folder.Primary(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const qixFilename image = folder.Image();
  // Root may write whatever the permission bits say, so the attempt runs as an ordinary user. A
  // negative result means that this was not possible and the test is skipped; otherwise the result
  // is the error code from the lambda.
  const int code = qixtest::RunAsNobody([&] {
    qixAnnotationFile file(image);
    return ErrorCode([&] { file.SaveAnnotation(Ruler("lost")); });
  });
  if (code < 0)
    GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(code, 3);
  EXPECT_EQ(folder.Text(), before);
  // The mode must also be as before, so the program may not make the file writable to get its save
  // through.
  EXPECT_EQ(fs::status(folder.Primary()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(SideCarRobustness, ASymbolicLinkStaysALink)
{
  SideCar folder("sidecar-link");
  fs::create_directory(folder.Folder() / "store");
  const fs::path target = folder.Folder() / "store" / "real.qixa";
  // The target is relative to the folder of the link. The first save has to create the file the
  // link points to, the second one has to replace it.
  fs::create_symlink("store/real.qixa", folder.Primary());  // dangling at first
  qixAnnotationFile file(folder.Image());
  file.SaveAnnotation(Ruler("one"));
  file.SaveAnnotation(Ruler("two"));
  // Renaming a new file over the link would turn it into a regular file and cut the tie to the
  // shared store. The save therefore has to follow the link and replace its target.
  EXPECT_TRUE(fs::is_symlink(folder.Primary()));
  qixAnnotationFile reader(folder.Image());
  EXPECT_EQ(Titles(reader.LoadAnnotations(kTransform)), (std::vector<qixString>{"one", "two"}));
  EXPECT_NE(qixtest::ReadFileText(target).find("<title>two</title>"), std::string::npos);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"slide.qixi.qixa", "store"}));
  // The temporary file may have been made next to the target, so that folder is checked for
  // leftovers too.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Folder() / "store"), fs::directory_iterator()), 1);
}

TEST(SideCarRobustness, TemporaryFilesOfKilledWritersAreRemoved)
{
  SideCar folder("sidecar-killed");
  const qixFilename image = folder.Image();
  {
    qixAnnotationFile file(image);
    file.SaveAnnotation(Ruler("one"));
  }
  // The writer has to be a process of its own, as it dies in the middle of a save.
  const pid_t child = ::fork();
  if (child == 0) {
    qixAnnotationFile file(image);
    // SIGKILL cannot be caught, so no destructor or handler runs. The temporary file is complete
    // at this point but has not replaced the side-car, so it stays behind. Without the signal the
    // child would leave through _exit and the check of its status would fail.
    file.SetBeforeReplaceHook([](const qixFilename&) { ::kill(::getpid(), SIGKILL); });
    file.SaveAnnotation(Ruler("never"));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(folder.Names().size(), 2u);  // the side-car and the killed writer's temporary file
  // Opening is enough: the leftover goes before anything is saved.
  {
    qixAnnotationFile reader(image);
    EXPECT_EQ(Titles(reader.LoadAnnotations(kTransform)), (std::vector<qixString>{"one"}));
    // The side-car still holds just "one", and the dead writer's file is gone although this object
    // has saved nothing.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"slide.qixi.qixa"}));
  }

  // Another host's recent temporary file is left alone; any older than a
  // day goes.
  const fs::path foreign = folder.Primary().string() + ".other.host.123.0.tmp";
  const fs::path old = folder.Primary().string() + ".other.host.124.0.tmp";
  qixtest::WriteFileBytes(foreign, "x");
  qixtest::WriteFileBytes(old, "x");
  // Access and modification time both go back 172,800 seconds, two days and well past the limit of
  // one. The file made beside it keeps the present time.
  const struct utimbuf times {std::time(nullptr) - 2 * 86400, std::time(nullptr) - 2 * 86400};
  ASSERT_EQ(::utime(old.c_str(), &times), 0);

  qixAnnotationFile file(image);
  file.SaveAnnotation(Ruler("two"));
  // The recent file may belong to a writer still at work on another machine, whose process cannot
  // be checked from here. Age is all there is to go by.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"slide.qixi.qixa", foreign.filename().string()}));
  EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)), (std::vector<qixString>{"one", "two"}));
}

// Slides whose names leave no room for "<side-car>.<host>.<pid>.<n>.tmp" in
// a folder entry of 255 bytes: the temporary file takes a short name of its
// own, the annotations save and reopen, and a killed writer's temporary
// file of that form is still found and removed.
TEST(SideCarRobustness, SlidesWithLongNamesSaveBesideThem)
{
  std::string han;
  // Each character takes three bytes, so 80 of them make 240, and 244 with ".svs". The limit of a
  // folder entry is in bytes, and counting characters would put this name far below it.
  for (int i = 0; i < 80; ++i) han += "\xE4\xB8\xAD";
  const std::string names[] = {std::string(246, 'a') + ".svs", han + ".svs"};
  // With ".qixa" the first name has exactly 255 bytes, so the side-car itself just fits and
  // nothing can be added to it. The second has 249, and the 6 bytes left are too few for host,
  // process number, counter and ".tmp".
  ASSERT_EQ(names[0].size(), 250u);
  ASSERT_EQ(names[1].size(), 244u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    SideCar folder("sidecar-long", name);
    {
      qixAnnotationFile file(folder.Image());
      file.SaveAnnotation(Ruler("one"));
      file.SaveAnnotation(Ruler("two"));
    }
    // Two saves, one creating and one replacing, must leave nothing but the side-car.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{name + ".qixa"}));
    qixAnnotationFile reader(folder.Image());
    EXPECT_EQ(Titles(reader.LoadAnnotations(kTransform)), (std::vector<qixString>{"one", "two"}));

    const pid_t child = ::fork();
    if (child == 0) {
      qixAnnotationFile file(folder.Image());
      // As in the test before, the child dies between writing the temporary file and replacing the
      // side-car, this time with the short form of the name.
      file.SetBeforeReplaceHook([](const qixFilename&) { ::kill(::getpid(), SIGKILL); });
      file.SaveAnnotation(Ruler("never"));
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = folder.Names();
    ASSERT_EQ(left.size(), 2u);
    // The names are sorted and a dot comes before both "a" and the byte E4, so the temporary file
    // is the first of the two. Being short, its name cannot contain the side-car's, so the cleanup
    // has to recognise it in another way.
    EXPECT_EQ(left[0][0], '.') << "a short hidden name: " << left[0];
    EXPECT_LE(left[0].size(), 255u);
    qixAnnotationFile file(folder.Image());
    file.SaveAnnotation(Ruler("three"));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{name + ".qixa"}));
    // The killed writer's "never" must not appear, and the new state follows the two that were
    // saved before.
    EXPECT_EQ(Titles(file.LoadAnnotations(kTransform)), (std::vector<qixString>{"one", "two", "three"}));
  }
}

}  // namespace

