// The annotations of a served slide: what the image document adds, hands
// back after an edit and deletes reaches the loopback slide-server double
// as its object commands; a refused store warns once and is tried again as
// new, never as an edit of an object the server never made; while the
// server refuses or stalls nothing is lost, and the next save that works
// stores what waited.
#include "ImageDocumentAnnotationTestSupport.h"

#include "foundation/qixXmlDocument.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace annotationtest {
namespace {

// The double's stored annotation objects of a slide: (id, title) each, in
// the store's order.
using StoredObjects = std::vector<std::pair<std::string, std::string>>;

StoredObjects Stored(const servetest::ServeDouble& server, const std::string& parent)
{
  StoredObjects objects;
  qixXmlDocument store;
  if (!store.Parse(server.StoredObjects(), false)) {
    ADD_FAILURE() << "the store does not parse: " << server.StoredObjects();
    return objects;
  }
  for (const qixXmlNode* list = FindXmlNode(&store, {"store", "objects"}); list != nullptr;
       list = FindXmlNextSibling(list, "objects")) {
    if (GetXmlAttribute(list, "parent").GetString(false) != parent) continue;
    for (const qixXmlNode* object = FindXmlElement(list, "object"); object != nullptr;
         object = FindXmlNextSibling(object, "object"))
      objects.emplace_back(GetXmlElementValue(object, "id", qixVariant("")).GetString(false),
                           GetXmlElementValue(FindXmlNode(object, {"content", "qixviewstate"}), "title",
                                              qixVariant("")).GetString(false));
  }
  return objects;
}

class ServedAnnotationTest : public AnnotationDocumentFixture<servetest::ServeTest> {
 protected:
  std::unique_ptr<qixvImageDocument> OpenServed(std::int32_t timeoutMs = 15000)
  {
    auto core = std::make_shared<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                         servetest::TestSettings(false, timeoutMs));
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
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();

  document->Annotations().AddAnnotation(Circle(t, "new", {0, 0}, 100), false, false);
  EXPECT_EQ(Server().Count("addobject"), 1u);
  EXPECT_EQ(document->Annotations().GetAnnotations().back()->GetIdentifier().rfind("n-", 0), 0u);

  // An edited copy handed back by the tools is an edit of its object.
  auto edited = Circle(t, "First edited", {10, 10}, 50);
  edited->SetIdentifier("101");
  document->Annotations().AddAnnotation(std::move(edited), false, false);
  ASSERT_EQ(Server().Count("editobject"), 1u);
  EXPECT_EQ(Server().Requests("editobject")[0].QueryValue("objectid"), "101");
  EXPECT_EQ(Titles(*document)[0], "First edited");

  document->Annotations().DeleteAnnotation(document->Annotations().GetAnnotations()[2].get(), false);
  ASSERT_EQ(Server().Count("deleteobject"), 1u);
  EXPECT_EQ(Server().Requests("deleteobject")[0].QueryValue("objectid"), "104");
  EXPECT_EQ(Titles(*document), (std::vector<std::string>{"First edited", "Second", "Nobody's", "new"}));
  EXPECT_TRUE(container->messages.empty());
}

TEST_F(ServedAnnotationTest, ARefusedStoreWarnsOnceAndIsTriedAgainAsNew)
{
  Start("qixerror:addobject");
  auto document = OpenServed();
  document->Annotations().AddAnnotation(Circle(document->Annotations().GetAnnotationTransform(), "new", {0, 0}, 100), false, false);
  qixvState* state = document->Annotations().GetAnnotations().back().get();
  EXPECT_TRUE(state->HasLocalIdentifier());
  EXPECT_EQ(container->Warnings(), 1u);
  document->Annotations().SaveAnnotation(state);
  EXPECT_EQ(container->Warnings(), 1u);
  EXPECT_EQ(Server().Count("addobject"), 2u);
  EXPECT_EQ(Server().Count("editobject"), 0u);
  // Deleting it asks nothing of the server: it never held it.
  document->Annotations().DeleteAnnotation(state, false);
  EXPECT_EQ(Server().Count("deleteobject"), 0u);
  document.reset();  // the close tries nothing more: no state waits
  EXPECT_EQ(Server().Count("addobject"), 2u);
}

TEST_F(ServedAnnotationTest, NothingIsLostWhileTheServerRefusesOrStallsAndTheNextSaveStoresIt)
{
  const StoredObjects before = {{"101", "First"}, {"102", ""}, {"103", "Second"}, {"104", "Third"}, {"105", "Nobody's"}};
  // Refused with the server's error, with an HTTP error, with a reply that
  // names no object, with no reply before the client's time-out (each
  // stalled request waits out the time-out: fewer of them).
  for (const std::string fault : {"qixerror", "notfound", "noid", "stall"}) {
    SCOPED_TRACE(fault);
    const bool stalls = fault == "stall";
    Start("");
    container->messages.clear();
    auto document = OpenServed(300);
    const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
    Server().SetFaults(fault + ":addobject," + fault + ":editobject");

    document->Annotations().AddAnnotation(Circle(t, "new one", {0, 0}, 100), false, false);
    if (!stalls) document->Annotations().AddAnnotation(Circle(t, "new two", {50, 0}, 20), false, false);
    auto edited = Circle(t, "First edited", {10, 10}, 50);
    edited->SetIdentifier("101");
    document->Annotations().AddAnnotation(std::move(edited), false, false);
    EXPECT_EQ(Stored(Server(), "5"), before);
    std::vector<std::string> titles = {"First edited", "Second", "Third", "Nobody's", "new one", "new two"};
    if (stalls) titles.pop_back();
    EXPECT_EQ(Titles(*document), titles);
    EXPECT_EQ(container->Warnings(), stalls ? 2u : 3u) << "each state's first failure";
    if (!stalls) {
      // A second failure of the same state is silent.
      document->Annotations().SaveAnnotation(document->Annotations().GetAnnotations()[0].get());
      EXPECT_EQ(container->Warnings(), 3u);
    }

    // The server works again: the next save stores every state that waited,
    // the edit as an edit of its object, the new ones once each.
    Server().SetFaults("");
    document->Annotations().SaveAnnotation(document->Annotations().GetAnnotations()[4].get());
    const StoredObjects after = Stored(Server(), "5");
    ASSERT_EQ(after.size(), stalls ? 6u : 7u);
    EXPECT_EQ(after[0], (std::pair<std::string, std::string>{"101", "First edited"}));
    EXPECT_EQ(std::vector(after.begin() + 1, after.begin() + 5), std::vector(before.begin() + 1, before.end()));
    for (std::size_t i = 5; i < after.size(); ++i) EXPECT_EQ(after[i].second, titles[i - 1]);
    for (const auto& state : document->Annotations().GetAnnotations()) {
      EXPECT_FALSE(state->HasLocalIdentifier()) << state->GetTitle();
      const bool listed = std::any_of(after.begin(), after.end(), [&](const auto& o) { return o.first == state->GetIdentifier(); });
      EXPECT_TRUE(listed) << state->GetTitle() << " " << state->GetIdentifier();
    }
    document.reset();
    EXPECT_EQ(Stored(Server(), "5"), after) << "the close stores nothing twice";
  }
}

}  // namespace
}  // namespace annotationtest
