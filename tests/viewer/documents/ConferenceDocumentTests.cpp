// The conference document with a client over canned replies: the remote
// pointers' easing, the pointer it publishes, an ended conference, and the
// annotations it receives.
#include "tests/viewer/server/CannedConferenceTransport.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvConferenceDocument.h"

#include "ImageDocumentTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each call takes the current position, an offset and the target. A frame moves an eighth of the
// remaining distance, rounded to whole pixels, with a jump when close and a smallest step of one
// pixel.
TEST(ConferencePointer, MovesAnEighthOfTheRestAndSnapsClose)
{
  float x = 0.0f;
  std::vector<std::int32_t> seen;
  for (int frame = 0; frame < 3; ++frame) {
    const qixPoint next = EaseRemotePointer(x, 0.0f, {100, 0});
    // The rounded result is fed back as the next start, so rounding builds up across frames just
    // as it does here.
    x = static_cast<float>(next.x);
    seen.push_back(next.x);
  }
  // From 0, an eighth of 100 is 12.5, giving 13; an eighth of the remaining 87 is 10.875, giving
  // 24; an eighth of the remaining 76 is 9.5, giving 34.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{13, 24, 34}));
  EXPECT_EQ(EaseRemotePointer(98.6f, 0.0f, {100, 0}).x, 100) << "within 2 pixels: the target";
  // -12.5 becomes -13, so halves round away from zero and both directions move at the same speed.
  EXPECT_EQ(EaseRemotePointer(0.0f, 0.0f, {-100, 0}).x, -13);
  int frames = 0;
  // The limit of 100 frames ends the loop if the easing ever stalls short of the target.
  for (x = 0.0f; x != 100.0f && frames < 100; ++frames) x = static_cast<float>(EaseRemotePointer(x, 0.0f, {100, 0}).x);
  EXPECT_EQ(x, 100.0f) << "arrives: the last pixels move one a frame";
  // Three pixels away is outside the snap, and an eighth of 3 is 0.375, which rounding alone would
  // turn into no movement at all.
  EXPECT_EQ(EaseRemotePointer(97.0f, 0.0f, {100, 0}).x, 98);
}

class ConferenceDocumentTest : public imagedoctest::ImageDocumentTest {
 protected:
  void Join(const std::string& firstUpdates)
  {
    auto transport = std::make_unique<conferencetest::CannedTransport>();
    // Queued before the client exists, because this is the reply it joins with; the tests call
    // GetUpdates only for later replies.
    transport->replies["getupdates"].push_back(firstUpdates);
    // The client takes ownership of the transport. This plain pointer lets a test queue more
    // replies and is valid only while the client lives.
    m_transport = transport.get();
    client = std::make_unique<qixvConferenceClient>(std::move(transport), "c-1", "", false);
    conference = std::make_unique<qixvConferenceDocument>(container.get(), &services, nullptr, "c-1", "", client.get());
  }
  void TearDown() override
  {
    // The document holds a plain pointer to the client, so it goes first; the base class then
    // takes down what both were built on.
    conference.reset();
    client.reset();
    ImageDocumentTest::TearDown();
  }

  conferencetest::CannedTransport* m_transport = nullptr;
  std::unique_ptr<qixvConferenceClient> client;
  std::unique_ptr<qixvConferenceDocument> conference;
};

// This participant may not control and synchronisation is not forced, which is what lets the
// client count as detached.
const char* const kFollower =
    "<streams><participants step='1'><p><id>me</id><name>Me</name><cancontrol>false</cancontrol><isme/></p>"
    "<p><id>host</id><name>Host</name><cancontrol>true</cancontrol></p></participants>"
    "<status step='1'><forcedsync>false</forcedsync></status></streams>";

TEST_F(ConferenceDocumentTest, AnEndedConferenceEndsThePaneAtTheFirstFrame)
{
  Join("<streams><layout step='1'><layouttype>11</layouttype><ended>true</ended></layout></streams>");
  // Of a pane's render answers, 2 closes the pane with the flag false, where 1 closes it with the
  // flag true.
  EXPECT_EQ(conference->Render(device, nullptr), 2);
  EXPECT_EQ(conference->GetTitle(), "Tumour board");
}

TEST_F(ConferenceDocumentTest, ADetachedFollowerPublishesItsPointerFarAway)
{
  Join(kFollower);
  conference->SetWrappedDocument(Make(imagedoctest::SmallSlide()));
  Frames(*dynamic_cast<qixvImageDocument*>(conference->GetWrappedDocument()));
  EXPECT_EQ(conference->GetWrappedDocument()->GetPosition()->GetSynchroniser(), client.get());
  conference->OnMouseEvent(qixvMouseMove, 250, 100, -1, 0);
  conference->Update(device);
  {
    // The client's shared fields are read and changed under its stream lock, which this block
    // gives up before the next Update.
    const std::lock_guard<std::recursive_mutex> guard(client->streamLock);
    EXPECT_TRUE(client->detached);
    EXPECT_EQ(client->myPointerX, kConferencePointerAway);
    EXPECT_EQ(client->myPointerY, kConferencePointerAway);
    // Control is granted by hand instead of by a reply. No second mouse event follows, so the next
    // Update must publish the position remembered from the first one.
    client->canControl = true;
  }
  conference->Update(device);
  const qixvRect& view = conference->GetWrappedDocument()->GetPosition()->GetViewRect();
  const std::lock_guard<std::recursive_mutex> guard(client->streamLock);
  // The published pointer is measured from the middle of the view: in a view of 800 by 600, the
  // mouse at 250,100 becomes -150,-200.
  EXPECT_EQ(client->myPointerX, 250 - view.Width() / 2);
  EXPECT_EQ(client->myPointerY, 100 - view.Height() / 2);
  EXPECT_TRUE(client->myPointerPending);
}

TEST_F(ConferenceDocumentTest, ReceivedAnnotationsAreAddedOnceAndRemovalsTakeThemAway)
{
  Join("<streams><layout step='1'><layouttype>11</layouttype><images><image><objectid>5</objectid></image></images>"
       "</layout></streams>");
  // The first frame opens the conference's image; its document arrives.
  conference->SetWrappedDocument(std::make_unique<panetest::TestDocument>(container.get(), nullptr, "empty"));
  conference->Render(device, nullptr);
  EXPECT_EQ(conference->GetOpenedImageId(), "5");
  conference->SetWrappedDocument(Make(imagedoctest::SmallSlide()));
  auto* document = dynamic_cast<qixvImageDocument*>(conference->GetWrappedDocument());
  ASSERT_NE(document, nullptr);
  const std::string state = "<qixviewstate id='a-1' owner='host'><title>T</title><coordformat>pixels</coordformat>"
                            "<annotation type='linearmeasure'><x2>1</x2></annotation></qixviewstate>";
  // The same state comes twice in one reply, so the identifier has to be matched within a reply as
  // well as against what is already there.
  m_transport->replies["getupdates"].push_back("<streams><image.5 step='2'><annotations>" + state + state +
                                               "</annotations></image.5></streams>");
  client->GetUpdates(10000);
  // GetUpdates only brings the reply to the client; the frame after it changes the document's
  // annotations.
  conference->Render(device, nullptr);
  ASSERT_EQ(document->Annotations().GetAnnotations().size(), 1u);
  EXPECT_TRUE(document->Annotations().GetAnnotations()[0]->IsConferenceReceived());
  // True when any annotation waits to be sent. An echo of a received one would show up here.
  auto outgoing = [&] {
    const std::lock_guard<std::recursive_mutex> guard(client->streamLock);
    return FindXmlElement(FindXmlElement(&client->outgoingAnnotations, "annotations"), "") != nullptr;
  };
  EXPECT_FALSE(outgoing()) << "received annotations are not sent back";

  // A state with an identifier and no content is a removal. a-1 is held and goes; a-2 was never
  // received and must not create an empty annotation.
  m_transport->replies["getupdates"].push_back(
      "<streams><image.5 step='3'><annotations><qixviewstate id='a-1'/><qixviewstate id='a-2'/></annotations>"
      "</image.5></streams>");
  client->GetUpdates(10000);
  conference->Render(device, nullptr);
  EXPECT_TRUE(document->Annotations().GetAnnotations().empty()) << "removed, and no empty one added";
  EXPECT_FALSE(outgoing());
}

TEST_F(ConferenceDocumentTest, AReceivedReplyAsksForFramesUntilOneHasAppliedIt)
{
  Join(kFollower);
  // Update alone applies the reply; no Render is needed for NeedsFrames to fall back to false.
  conference->Update(device);
  EXPECT_FALSE(conference->NeedsFrames()) << "the joining reply was applied by that frame";
  m_transport->replies["getupdates"].push_back(
      "<streams><chat step='1'><entry><participant><id>host</id><name>Host</name></participant>"
      "<message>Look</message><datetime>2026-01-02T03:04:05Z</datetime><type>message</type></entry></chat>"
      "</streams>");
  client->GetUpdates(10000);
  EXPECT_TRUE(conference->NeedsFrames()) << "an idle view draws the frame that shows it";
  conference->Update(device);
  EXPECT_FALSE(conference->NeedsFrames());
  client->GetUpdates(10000);
  EXPECT_TRUE(conference->NeedsFrames()) << "any applied reply, even one without news";
}

}  // namespace
