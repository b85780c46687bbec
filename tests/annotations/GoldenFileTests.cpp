// Side-car files holding every annotation type, in the nanometre form, the
// pixel form (calibrated image without a lens: icons stay in nanometres)
// and on an uncalibrated image (everything in pixels), read and written
// again byte for byte, and accepted by an independent XML parser.
#include "annotations/qixAnnotationFile.h"
#include "annotations/qixAnnotationMerge.h"
#include "annotations/qixAnnotationState.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef QIX_ANNOTATION_GOLDEN_DIR
#error "the test build names the folder of the golden files"
#endif

namespace fs = std::filesystem;

namespace {

struct GoldenCase {
  const char* file;
  qixAnnotationTransform transform;
};

// The last number of each transform is the lens. Setting it to 0 on a calibrated image selects the
// pixel form, and zero pixel sizes make the image uncalibrated. The file names also become the
// test names below, so they have to be distinct.
const GoldenCase kGoldenCases[] = {
    {"nanometres.qixa", {12500000, 8000000, 250.0f, 250.0f, 20.0f}},
    {"pixels.qixa", {12500000, 8000000, 250.0f, 250.0f, 0.0f}},
    {"uncalibrated.qixa", {0, 0, 0.0f, 0.0f, 0.0f}},
};

std::string GoldenText(const char* file)
{
  return qixtest::ReadFileText(fs::path(QIX_ANNOTATION_GOLDEN_DIR) / file);
}

// Each TEST_P below runs once per row of kGoldenCases.
class GoldenFile : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFile, StatesWrittenAgainGiveTheSameText)
{
  const std::string golden = GoldenText(GetParam().file);
  ASSERT_FALSE(golden.empty());
  qixXmlDocument read;
  ParseAnnotationXml(read, golden);
  const qixAnnotationStateList states = ReadAnnotationStates(GetAnnotationRoot(&read), GetParam().transform);
  // Views whose shape cannot be read are left out of the list, so a count of nine also shows that
  // no shape was lost.
  ASSERT_EQ(states.size(), 9u);

  qixXmlDocument written("annotations");
  // Owners are written, and the angle of 0 adds no element; a golden file holding an angle could
  // not match.
  for (const auto& state : states)
    state->WriteXml(GetAnnotationRoot(&written), &written, true, 0.0f);
  EXPECT_TRUE(qixtest::SameText(PrintXmlNode(&written), golden));
}

TEST_P(GoldenFile, SavingEveryStateInPlaceKeepsTheFile)
{
  const fs::path folder = qixtest::TempDir("annotation-golden");
  // The side-car's name is the whole slide name with .qixa appended. The slide itself is never
  // created, since only its name is needed.
  const fs::path sidecar = folder / "slide.svs.qixa";
  qixtest::WriteFileBytes(sidecar, GoldenText(GetParam().file));
  qixAnnotationFile file(qixFilename((folder / "slide.svs").string()));
  const qixAnnotationStateList states = file.LoadAnnotations(GetParam().transform);
  ASSERT_EQ(states.size(), 9u);
  for (const auto& state : states)
    EXPECT_EQ(file.SaveAnnotation(*state), state->GetIdentifier());
  EXPECT_TRUE(qixtest::SameText(qixtest::ReadFileText(sidecar), GoldenText(GetParam().file)));
  EXPECT_EQ(fs::directory_iterator(folder)->path(), sidecar);  // no temporary file left
}

TEST_P(GoldenFile, XmllintAcceptsWhatIsWritten)
{
  if (!qixtest::HaveXmllint())
    GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  const fs::path folder = qixtest::TempDir("annotation-xmllint");
  qixtest::WriteFileBytes(folder / "slide.svs.qixa", GoldenText(GetParam().file));
  qixAnnotationFile file(qixFilename((folder / "slide.svs").string()));
  qixAnnotationStateList states = file.LoadAnnotations(GetParam().transform);
  ASSERT_FALSE(states.empty());
  // Texts that need escaping, non-ASCII text, and characters XML forbids.
  states[0]->SetTitle("<b>\"quoted\" & 'single'</b> \xc2\xb5m \xe6\x97\xa5\xe6\x9c\xac \x01\x1f");
  // The sequence ]]> may not appear literally in XML text, so it has to be escaped as well.
  states[0]->SetDetails("line one\nline two\ttab ]]> end");
  states[0]->SetOwner("o&\"wner", "N<a>me", "x'y", "\x02");
  // Without an identifier the state is saved as a new entry and the old one stays, which makes
  // ten. The new entry is last and is numbered 10.
  states[0]->SetIdentifier("");
  file.SaveAnnotation(*states[0]);
  // The path is in single quotes so that the shell takes it as one argument.
  const qixtest::CommandResult lint = qixtest::RunCommand("/usr/bin/xmllint --noout '" +
                                                          (folder / "slide.svs.qixa").string() + "'");
  EXPECT_EQ(lint.status, 0) << lint.output;

  const qixAnnotationStateList again = file.LoadAnnotations(GetParam().transform);
  ASSERT_EQ(again.size(), 10u);
  // The two control characters are gone, but the blank before them has to stay.
  EXPECT_EQ(again.back()->GetTitle(), "<b>\"quoted\" & 'single'</b> \xc2\xb5m \xe6\x97\xa5\xe6\x9c\xac ");
  EXPECT_EQ(again.back()->GetOwnerName(), "N<a>me");
  EXPECT_EQ(again.back()->GetIdentifier(), "10");
}

INSTANTIATE_TEST_SUITE_P(AnnotationForms, GoldenFile, testing::ValuesIn(kGoldenCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the text is cut before the dot: nanometres.qixa gives
                           // nanometres.
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
