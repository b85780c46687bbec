// The annotations of a served slide: what the image document adds, hands
// back after an edit and deletes reaches the loopback slide-server double
// as its object commands; a refused store warns once and is tried again as
// new, never as an edit of an object the server never made.
#include "ImageDocumentAnnotationTestSupport.h"

#include "tests/viewer/server/ServeDouble.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace annotationtest {
namespace {

class ServedAnnotationTest : public AnnotationDocumentFixture<servetest::ServeTest> {
 protected:
  std::unique_ptr<qixvImageDocument> OpenServed()
  {
    auto core = std::make_shared<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                         servetest::TestSettings());
    qixServeSignInResult result;
    core->SignIn(result, "alice", "secret", -1, false);
    return Make(OpenServeImage(core, qixUrl(Server().Url("/slides/connect/view?objectid=5&auth=tok")), true));
  }
};

TEST_F(ServedAnnotationTest, AddEditAndDeleteReachTheServer)
{
  Start("");
  auto document = OpenServed();
  ASSERT_EQ(Titles(*document), (std::vector<std::string>{"First", "Second", "Third", "Nobody's"}));
  const qixAnnotationTransform t = document->GetAnnotationTransform();

  document->AddAnnotation(Circle(t, "new", {0, 0}, 100), false, false);
  EXPECT_EQ(Server().Count("addobject"), 1u);
  EXPECT_EQ(document->GetAnnotations().back()->GetIdentifier().rfind("n-", 0), 0u);

  // An edited copy handed back by the tools is an edit of its object.
  auto edited = Circle(t, "First edited", {10, 10}, 50);
  edited->SetIdentifier("101");
  document->AddAnnotation(std::move(edited), false, false);
  ASSERT_EQ(Server().Count("editobject"), 1u);
  EXPECT_EQ(Server().Requests("editobject")[0].QueryValue("objectid"), "101");
  EXPECT_EQ(Titles(*document)[0], "First edited");

  document->DeleteAnnotation(document->GetAnnotations()[2].get(), false);
  ASSERT_EQ(Server().Count("deleteobject"), 1u);
  EXPECT_EQ(Server().Requests("deleteobject")[0].QueryValue("objectid"), "104");
  EXPECT_EQ(Titles(*document), (std::vector<std::string>{"First edited", "Second", "Nobody's", "new"}));
  EXPECT_TRUE(container->messages.empty());
}

TEST_F(ServedAnnotationTest, ARefusedStoreWarnsOnceAndIsTriedAgainAsNew)
{
  Start("qixerror:addobject");
  auto document = OpenServed();
  document->AddAnnotation(Circle(document->GetAnnotationTransform(), "new", {0, 0}, 100), false, false);
  qixvState* state = document->GetAnnotations().back().get();
  EXPECT_TRUE(state->HasLocalIdentifier());
  EXPECT_EQ(container->Warnings(), 1u);
  document->SaveAnnotation(state);
  EXPECT_EQ(container->Warnings(), 1u);
  EXPECT_EQ(Server().Count("addobject"), 2u);
  EXPECT_EQ(Server().Count("editobject"), 0u);
  // Deleting it asks nothing of the server: it never held it.
  document->DeleteAnnotation(state, false);
  EXPECT_EQ(Server().Count("deleteobject"), 0u);
  document.reset();  // the close tries nothing more: no state waits
  EXPECT_EQ(Server().Count("addobject"), 2u);
}

}  // namespace
}  // namespace annotationtest
