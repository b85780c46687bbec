// The loader's slide-server sources against the loopback double: the wait
// for a sign-in that the test gives or cancels, the parent object queued
// for "contextid", and servers that stall or answer garbage. The pane is
// driven through the container's frames as the view drives it.
#include "PaneTestSupport.h"
#include "image/qixCaseViewImage.h"
#include "image/qixImage.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/server/qixServeConnectionManager.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using panetest::TestDocument;

class LoaderServerTest : public servetest::ServeTest {
 protected:
  void SetUp() override
  {
    logos.Load(device);
    container = std::make_unique<panetest::RecordingContainer>(ui.context, services, resources, logos);
    resources.buildImageDocument = [this](std::unique_ptr<qixImage> image, qixvDocumentServices&,
                                          qixvRenderingResources&, qixvDocumentContainer& owner,
                                          const qixPixelFormat&) -> std::unique_ptr<qixvDocument> {
      auto* caseView = dynamic_cast<qixCaseViewImage*>(image.get());
      slides = caseView ? static_cast<int>(caseView->GetSubImages().size()) : 1;
      return std::make_unique<TestDocument>(&owner, nullptr, "slide");
    };
  }
  void TearDown() override
  {
    container.reset();
    registry.reset();
    logos.Release();
  }

  void UseRegistry(std::int32_t timeoutMs = 15000)
  {
    registry = std::make_unique<qixServeConnectionManager>(nullptr, servetest::TestSettings(false, timeoutMs));
    services.connections = registry.get();
  }
  void Open(const qixString& source)
  {
    container->Put(0, container->OpenImage(source, &status));
    loader = container->GetDocument(0);
  }
  // Frames until the loader has left the pane (at most 30 s).
  void RunUntilReplaced()
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (container->GetDocument(0) == loader && std::chrono::steady_clock::now() < end) {
      container->Render(device);
      container->RenderOverlays(device);
      SleepMs(2);
    }
    ASSERT_NE(container->GetDocument(0), loader) << "the loader stayed";
  }
  // The connection waiting for a sign-in, once the loader asked for it.
  qixServeConnectionManager::ConnectionPtr WaitForPrompt()
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      container->Render(device);
      container->RenderOverlays(device);
      if (auto connection = registry->FindConnectionToPrompt()) return connection;
      SleepMs(5);
    }
    return nullptr;
  }

  panetest::ResourceScope resourceFolder;
  panetest::UiScope ui;  // the overlay pass draws panes that have their element
  panetest::RecordingDevice device{{160, 120}};
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  std::unique_ptr<qixServeConnectionManager> registry;
  std::unique_ptr<panetest::RecordingContainer> container;
  qixvDocument* loader = nullptr;
  std::int32_t status = 0;
  int slides = 0;
};

TEST_F(LoaderServerTest, CancelledSignInInAListOpensTheRestAndWarns)
{
  Start("");
  UseRegistry();
  Open("Mandelbrot|" + qixString(Server().Url("/s/connect/view?id=1")));
  auto connection = WaitForPrompt();
  ASSERT_NE(connection, nullptr);
  connection->SetSignInCancelled(true);
  RunUntilReplaced();
  EXPECT_EQ(container->GetDocument(0)->GetTitle(), "slide");
  EXPECT_EQ(slides, 1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(container->messages, (std::vector<qixString>{"warning:[SignInCancelled]"}));
}

TEST_F(LoaderServerTest, CancelledSignInAloneEmptiesThePane)
{
  Start("");
  UseRegistry();
  Open(qixString(Server().Url("/s/connect/view?id=1")));
  auto connection = WaitForPrompt();
  ASSERT_NE(connection, nullptr);
  connection->SetSignInCancelled(true);
  RunUntilReplaced();
  EXPECT_TRUE(container->GetDocument(0)->IsEmpty());
  EXPECT_EQ(status, 2);
  EXPECT_EQ(container->messages, (std::vector<qixString>{"error:[SignInCancelled]"}));
}

TEST_F(LoaderServerTest, SignedInSlideWithAContextQueuesItsParentEncoded)
{
  Start("");
  UseRegistry();
  Open(qixString(Server().Url("/s/connect/view?contextid=7&auth=k%26y%20z")));
  auto connection = WaitForPrompt();
  ASSERT_NE(connection, nullptr);
  qixServeSignInResult result;
  connection->SignIn(result, "alice", "secret", -1, false);
  ASSERT_EQ(result.result, qixServeSignInResult::SignedIn);
  RunUntilReplaced();
  const std::vector<qixString> urls = container->Urls();
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_NE(urls[0].find("/s/connect/view?objectid=7&auth=k%26y%20z"), qixString::npos) << urls[0];
  // The URL names no file: the loader's error, the pane empty.
  EXPECT_TRUE(container->GetDocument(0)->IsEmpty());
  ASSERT_EQ(container->messages.size(), 1u);
  EXPECT_EQ(container->messages[0].find("error:"), 0u);
}

TEST_F(LoaderServerTest, SlideOfTheServerOpensAfterTheSignIn)
{
  Start("");
  UseRegistry();
  Open(qixString(Server().Url("/s/connect/view?repositoryid=r1&fileid=f1")));
  auto connection = WaitForPrompt();
  ASSERT_NE(connection, nullptr);
  qixServeSignInResult result;
  connection->SignIn(result, "alice", "secret", -1, false);
  ASSERT_EQ(result.result, qixServeSignInResult::SignedIn);
  RunUntilReplaced();
  EXPECT_EQ(container->GetDocument(0)->GetTitle(), "slide");
  EXPECT_EQ(slides, 1);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(container->messages.empty());
}

TEST_F(LoaderServerTest, ParentIsNotQueuedWithTheSettingOff)
{
  Start("");
  UseRegistry();
  services.settings.SetSetting(50, qixVariant(false));
  Open(qixString(Server().Url("/s/connect/view?contextid=7")));
  auto connection = WaitForPrompt();
  ASSERT_NE(connection, nullptr);
  qixServeSignInResult result;
  connection->SignIn(result, "alice", "secret", -1, false);
  RunUntilReplaced();
  EXPECT_TRUE(container->Urls().empty());
}

TEST_F(LoaderServerTest, ServerAnsweringGarbageEndsInTheLoadersErrorAndAUsablePane)
{
  Start("badxml:getversion");
  UseRegistry();
  Open(qixString(Server().Url("/s/connect/view?id=1")));
  RunUntilReplaced();
  EXPECT_TRUE(container->GetDocument(0)->IsEmpty());
  EXPECT_EQ(status, 2);
  ASSERT_EQ(container->messages.size(), 1u);
  EXPECT_EQ(container->messages[0].find("error:"), 0u);
  // The pane takes the next slide.
  Open("Mandelbrot");
  RunUntilReplaced();
  EXPECT_EQ(container->GetDocument(0)->GetTitle(), "slide");
}

TEST_F(LoaderServerTest, StalledServerEndsAfterTheStallTimeOut)
{
  Start("stall:getversion");
  UseRegistry(1500);
  Open(qixString(Server().Url("/s/connect/view?id=1")));
  RunUntilReplaced();
  EXPECT_TRUE(container->GetDocument(0)->IsEmpty());
  EXPECT_EQ(status, 2);
  ASSERT_EQ(container->messages.size(), 1u);
}

TEST_F(LoaderServerTest, LoaderClosedDuringAStalledReadGoesOnceTheReadTimesOut)
{
  Start("stall:getversion");
  UseRegistry(1500);
  Open(qixString(Server().Url("/s/connect/view?id=1")));
  while (Server().Count("getversion") == 0) SleepMs(5);
  container->Put(0, nullptr);  // waits for the thread: the stall time-out ends the read
  EXPECT_EQ(status, 2);
}

}  // namespace
