/*
 * Builds a real image document around test doubles, so a test can act on the document and then
 * read back what it did. The fixture's SetUp hands the host to the container as its tool manager,
 * and Make passes that container, the shared parts and the texture cache to each document. From
 * then on the document's requests to the tools land in the host's journal, its messages in the
 * container, and its list events in a listener the test registers itself. Tests clear these
 * records between steps, because they only grow.
 */
#pragma once
// What the tests of the image document's annotations share: a container
// whose tool manager the test chooses, a tool host that records what the
// document asks of the tools, a listener that records the events, copies
// of the sample TIFF slide in a fresh folder, and the states they draw.
#include "ImageDocumentTestSupport.h"

#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/NullDocumentContainer.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace annotationtest {

namespace fs = std::filesystem;

// A container like the panes' recording one whose tool manager is the
// test's.
class ToolContainer final : public qixvtest::NullDocumentContainer {
 public:
  using NullDocumentContainer::NullDocumentContainer;

  // Searching backwards from position 0 can match only at the very start, so a message that
  // mentions "warning:" further on is not counted. The count covers everything since messages was
  // last cleared.
  std::size_t Warnings() const
  {
    // The sum runs over all kept messages, so two warnings and one other message give 2.
    std::size_t n = 0;
    for (const qixString& m : messages) n += m.rfind("warning:", 0) == 0 ? 1 : 0;
    return n;
  }
};

// The tools as the document sees them, recording each request.
class RecordingToolHost final : public qixvDocumentReferences, public qixvImageToolHost {
 public:
  qixvPointerRecords& GetPointerRecords() override { return records; }
  qixvImageTool* GetCurrentTool() override { return nullptr; }
  std::int32_t GetCurrentToolId() const override { return toolId; }
  // The id is kept as well as recorded, so GetCurrentToolId reports the tool the document last
  // set.
  void SetTool(std::int32_t id) override
  {
    toolId = id;
    journal.push_back("SetTool " + std::to_string(id));
  }
  void OnAnnotationComplete() override { journal.push_back("Complete"); }
  qixvState* GetPointerToolState() override { return pointerState; }
  // A state handed over through BeginAnnotationEdit wins over the borrowed one. The borrowed
  // pointer lets a test declare a state edited while still owning it.
  qixvState* GetEditedState() override { return edited.get() != nullptr ? edited.get() : editedBorrowed; }
  // Takes ownership, which destroys a state left from an earlier edit. Tests therefore reset
  // edited between cases.
  void BeginAnnotationEdit(std::unique_ptr<qixvState> state, bool moves, qixvDocument&) override
  {
    journal.push_back(std::string("Begin") + (moves ? " moving" : ""));
    edited = std::move(state);
  }
  // Only the pane point is recorded; no state is moved here, so a changed position seen by a test
  // comes from the document.
  void SendMouseMove(qixvImageDocument&, const qixPoint& pane, const qixPointF&) override
  {
    journal.push_back("Move " + std::to_string(pane.x) + "," + std::to_string(pane.y));
  }
  qixvDocument* GetCurrentImageDocument() override { return current; }
  // When the pointer is unknown, both output arguments are left as the caller set them.
  bool GetPointerPoints(qixPoint& pane, qixPointF& image) override
  {
    if (!pointerKnown) return false;
    pane = pointerPane;
    image = pointerImage;
    return true;
  }

  qixvPointerRecords records;
  std::int32_t toolId = 0;
  qixvState* pointerState = nullptr;
  qixvState* editedBorrowed = nullptr;
  std::unique_ptr<qixvState> edited;
  qixvDocument* current = nullptr;
  bool pointerKnown = false;
  qixPoint pointerPane;
  qixPointF pointerImage;
  std::vector<std::string> journal;
};

// The events of a document, one line each.
class RecordingListener final : public qixvAnnotationEventListener {
 public:
  // Records just the number of states, not their titles.
  void OnAnnotationsDeleted(qixvImageDocument&, const std::vector<qixvState*>& states, bool) override
  {
    journal.push_back("batch " + std::to_string(states.size()));
  }
  // The flag separates a state taken out for the tools or for a replacement ("lifted") from one
  // that is really removed ("deleted").
  void OnAnnotationDeleted(qixvImageDocument&, qixvState* state, bool temporary) override
  {
    journal.push_back(std::string(temporary ? "lifted " : "deleted ") + Name(state));
  }
  void OnAnnotationChanged(qixvImageDocument&, qixvState* state, bool) override
  {
    journal.push_back("changed " + Name(state));
  }
  static std::string Name(const qixvState* state) { return state != nullptr ? state->GetTitle() : "?"; }
  std::vector<std::string> journal;
};

// A titled circle state (image pixels from the centre).
inline std::unique_ptr<qixvState> Circle(const qixAnnotationTransform& transform, const char* title, qixPointF centre,
                                         float radius)
{
  qixCircleAnnotation model(transform, 0);
  model.SetCircle(centre, radius);
  // The state's own view centre starts at the shape's centre with scale 1; a test that needs a
  // different saved view sets it afterwards.
  auto state = std::make_unique<qixvState>(centre, 1.0f, transform, WrapAnnotation(model));
  state->SetTitle(title);
  return state;
}

// Makes the kind of annotation that the delete-all question can spare, where Circle makes the kind
// it cannot.
inline std::unique_ptr<qixvState> CountMark(const qixAnnotationTransform& transform, const char* title,
                                            qixPointF at)
{
  qixCountAnnotation model(transform);
  model.SetPosition(at);
  auto state = std::make_unique<qixvState>(at, 1.0f, transform, WrapAnnotation(model));
  state->SetTitle(title);
  return state;
}

// Binary mode keeps the bytes as they are, so two reads can be compared exactly. A file that
// cannot be opened gives an empty string.
inline std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each search resumes one character after the last match, so overlapping matches count: "aa"
// occurs twice in "aaa".
inline std::size_t Count(const std::string& text, const std::string& what)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Needs xmllint on the command path; without it the shell reports failure and the result is false,
// the same as for malformed XML.
inline bool XmlLintAccepts(const fs::path& path)
{
  const std::string command = "xmllint --noout '" + path.string() + "' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The sample pyramidal TIFF copied into a fresh folder, so that its
// side-car file is written there.
inline fs::path CopySample(const char* folderName, const char* fileName)
{
  const fs::path source = qixtest::TestDataDir() / "tiff/pyramidal/pathml-small_HE_levels.tiff";
  const fs::path folder = qixtest::TempDir(folderName);
  const fs::path copy = folder / fileName;
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
  return copy;
}

// The empty directory is tested first, since joining it would give a path relative to the working
// directory.
inline bool SampleAbsent()
{
  return qixtest::TestDataDir().empty() ||
         !fs::exists(qixtest::TestDataDir() / "tiff/pyramidal/pathml-small_HE_levels.tiff");
}

// The suffix is added to the whole name, so slide.tiff has slide.tiff.qixa beside it.
inline fs::path SideCar(const fs::path& slide) { return fs::path(slide.string() + ".qixa"); }

// The document fixture with the chosen tool manager, over the test base
// (a slide-server fixture for served slides).
template <class TestBase = ::testing::Test>
class AnnotationDocumentFixture : public TestBase {
 protected:
  void SetUp() override
  {
    resources.textureCache = &cache;
    container = std::make_unique<ToolContainer>(services, resources, logos);
    container->toolManager = &host;
  }
  void TearDown() override { container.reset(); }

  // The 400 by 300 view puts the image centre, the origin of annotation coordinates, at pane point
  // (200, 150). At scale 1, image point (50, 0) is therefore pane point (250, 150).
  std::unique_ptr<qixvImageDocument> Make(std::unique_ptr<qixImage> image)
  {
    auto document = std::make_unique<qixvImageDocument>(std::move(image), services, &cache, *container,
                                                        device.GetPixelFormat(), parts);
    document->GetNavigator().SetViewRect({0, 0, 400, 300});
    return document;
  }
  std::unique_ptr<qixvImageDocument> Open(const fs::path& slide) { return Make(OpenImage(slide.string())); }

  imagedoctest::DocumentServices services;
  qixvTextureCache cache{64};
  qixvRenderingResources resources;
  qixvLogos logos;
  panetest::RecordingDevice device{{400, 300}};
  // Shared by every document of one test, so callbacks set here stay in force for later documents
  // until replaced.
  std::shared_ptr<qixvImageDocumentParts> parts = std::make_shared<qixvImageDocumentParts>();
  RecordingToolHost host;
  std::unique_ptr<ToolContainer> container;
};

using AnnotationDocumentTest = AnnotationDocumentFixture<>;

// Keeps the list order, so comparisons also check where a replaced state stands.
inline std::vector<std::string> Titles(const qixvImageDocument& document)
{
  std::vector<std::string> titles;
  for (const auto& state : document.Annotations().GetAnnotations()) titles.push_back(state->GetTitle());
  return titles;
}

}  // namespace annotationtest
