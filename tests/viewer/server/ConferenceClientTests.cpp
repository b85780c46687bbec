// The conference client without threads or network: canned replies go into
// GetUpdates, and the bodies of what it sends are compared as XML.
#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "viewer/server/qixServeRequest.h"
#include "viewer/documents/qixvConferenceClient.h"

#include "CannedConferenceTransport.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's own count (its header is not installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bytes the process holds in live allocations (0 when unknown).
std::size_t LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // In glibc uordblks leaves out the large blocks that malloc maps separately. They are counted in
  // hblkhd, so the sum of both is needed.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The body's "qixserverequest" printed, for comparison as XML.
std::string CanonicalBody(const std::string& text)
{
  // Expected and actual bodies both go through this parse and print, so a test compares elements
  // and text and does not depend on how the client happened to write its XML.
  qixXmlDocument document;
  document.Parse(text, true);
  return PrintXmlNode(FindXmlElement(&document, "qixserverequest"));
}

// Takes only what belongs inside the request element, so that the tests' expected strings stay
// short.
std::string Canonical(const std::string& inner)
{
  return CanonicalBody("<qixserverequest>" + inner + "</qixserverequest>");
}

// The arguments are pasted in unescaped, so they must already be valid XML text. The extra part
// goes in as child elements, such as "<isme/>" for the local user.
std::string Participant(const std::string& id, const std::string& name, bool control, const std::string& extra = "")
{
  return "<participant><id>" + id + "</id><name>" + name + "</name><avatar>av-" + id + "</avatar><cancontrol>" +
         (control ? "true" : "false") + "</cancontrol>" + extra + "</participant>";
}

class ConferenceClientTest : public ::testing::Test {
 protected:
  // Joins with the canned first "getupdates" reply (none: "<streams/>").
  void Join(const std::string& firstUpdates = "", const std::string& layoutImage = "")
  {
    // The order matters here. The raw pointer is taken before the move empties the unique_ptr, and
    // the first reply is queued before the client is built, because the constructor already polls.
    auto transport = std::make_unique<conferencetest::CannedTransport>();
    m_transport = transport.get();
    if (!firstUpdates.empty()) m_transport->replies["getupdates"].push_back(firstUpdates);
    m_client = std::make_unique<qixvConferenceClient>(std::move(transport), "c-1", layoutImage, false);
  }
  // The transport hands out replies per command in the order they were queued, so the reply added
  // here is the one this poll gets, provided no earlier one is left over. The time-out is merely
  // recorded as a parameter; the canned transport answers at once.
  void Poll(const std::string& reply)
  {
    m_transport->replies["getupdates"].push_back(reply);
    m_client->GetUpdates(10000);
  }
  // Returns a copy made under the lock, so the tests can look at it without holding the lock
  // themselves.
  std::vector<qixvConferenceParticipant> Participants()
  {
    const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
    return m_client->participants;
  }

  // Not owned: the transport was moved into the client, so this pointer is for use while m_client
  // lives.
  conferencetest::CannedTransport* m_transport = nullptr;
  std::unique_ptr<qixvConferenceClient> m_client;
};

// Building the client sends three requests in a fixed order: "getobject", "update" and
// "getupdates". The names and the owner id come from the transport's default "getobject" reply.
TEST_F(ConferenceClientTest, StartUpReadsTheConferenceAndPollsOnceWithoutTimeout)
{
  Join("", "img-9");
  EXPECT_EQ(m_client->conferenceName, "Tumour board");
  EXPECT_EQ(m_client->conferenceDescription, "Weekly");
  EXPECT_EQ(m_client->ownerId, "u-host");
  // Fatal, since the checks that follow index the log up to entry 2.
  ASSERT_EQ(m_transport->log.size(), 3u);
  EXPECT_TRUE(m_transport->log[0].main);
  EXPECT_EQ(m_transport->log[0].parameters.at("objectid"), "c-1");
  // Not the host: the layout request is refused locally and the update
  // still goes out, empty.
  EXPECT_EQ(m_transport->log[1].command, "update");
  EXPECT_EQ(CanonicalBody(m_transport->log[1].body), Canonical("<streams/>"));
  qixString kind, text;
  ASSERT_TRUE(m_client->TakeStatus(kind, text));
  EXPECT_EQ(kind, "warning");
  EXPECT_EQ(text, "[ConOnlyHost]");
  const conferencetest::CannedTransport::Sent& first = m_transport->log[2];
  EXPECT_EQ(first.command, "getupdates");
  EXPECT_EQ(first.parameters.count("timeout"), 0u);
  EXPECT_EQ(first.parameters.at("conferenceid"), "c-1");

  // The caller's time-out goes out with this poll, unlike the one made by the constructor.
  m_client->GetUpdates(10000);
  EXPECT_EQ(m_transport->log.back().parameters.at("timeout"), "10000");
}

// The client sends back the last step it has seen for each stream, and that is how the server
// knows what is new. Streams that have not arrived yet are asked for with step 0.
TEST_F(ConferenceClientTest, StepRequestNamesEveryStreamAndOtherParticipantsPointers)
{
  Join("<streams><participants step='3'>" + Participant("p-me", "Alice", true, "<isme>false</isme>") +
       Participant("p-2", "Bob", false) + "</participants><layout step='2'><layouttype>11</layouttype><images>"
       "<image><objectid>5</objectid></image></images></layout><mousepos.p-2 step='4'><x>1.5</x><y>-2.5</y>"
       "</mousepos.p-2></streams>");
  EXPECT_EQ(m_client->myParticipantId, "p-me") << "\"isme\" marks the local user whatever its text";
  EXPECT_EQ(m_client->imageObjectId, "5");
  m_client->GetUpdates(10000);
  // Participants 3, layout 2 and Bob's pointer 4 repeat the steps received above. The element
  // image.5 appears because the layout named image 5, though no image data has come. There is no
  // mousepos.p-me: the local pointer is not asked for.
  EXPECT_EQ(CanonicalBody(m_transport->log.back().body),
            Canonical("<streams><participants><step>3</step></participants><layout><step>2</step></layout>"
                      "<chat><step>0</step></chat><status><step>0</step></status><image.5><step>0</step>"
                      "</image.5><mousepos.p-2><step>4</step></mousepos.p-2></streams>"));
  const auto people = Participants();
  EXPECT_EQ(people[1].pointerX, 2) << "rounded half away from zero";
  EXPECT_EQ(people[1].pointerY, -3);
}

TEST_F(ConferenceClientTest, PointerCoordinatesRoundHalvesAwayFromZeroAndWhatIsNoNumberToZero)
{
  // Finite values beyond the 32-bit range stop at its ends, while infinities and NaN count as no
  // number and give 0. The smallest value is written as -2147483647 - 1 because 2147483648 does
  // not fit an int before the minus is applied.
  const struct {
    const char* text;
    std::int32_t rounded;
  } cases[] = {
      {"0.5", 1}, {"-0.5", -1}, {"2.5", 3}, {"-2.5", -3}, {"-2.4", -2},
      // The doubles next to one half: adding 0.5 and taking the floor made them 1 and -1.
      {"0.49999999999999994", 0}, {"-0.49999999999999994", 0},
      {"1e300", 2147483647}, {"-1e300", -2147483647 - 1}, {"nan", 0}, {"inf", 0}, {"-inf", 0},
  };
  std::string people = Participant("p-me", "Me", true, "<isme/>");
  std::string pointers;
  // Each case gets a participant of its own, with the same text for x and y, so a single reply
  // covers the whole table.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = "p-" + std::to_string(i);
    people += Participant(id, id, false);
    pointers += "<mousepos." + id + " step='1'><x>" + cases[i].text + "</x><y>" + cases[i].text + "</y></mousepos." +
                id + ">";
  }
  Join("<streams><participants step='1'>" + people + "</participants>" + pointers + "</streams>");
  const auto got = Participants();
  ASSERT_EQ(got.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The local user is entry 0 of the list, so case i belongs to participant i + 1.
    EXPECT_EQ(got[i + 1].pointerX, cases[i].rounded) << cases[i].text;
    EXPECT_EQ(got[i + 1].pointerY, cases[i].rounded) << cases[i].text;
  }
}

// The slots run from 0 to 6. A newcomer takes the lowest of the least used ones, a participant who
// stays keeps the slot, and the local user has none, shown as -1.
TEST_F(ConferenceClientTest, ColourSlotsFillTheLeastUsedAndStay)
{
  Join("<streams><participants step='1'>" + Participant("p-me", "Me", true, "<isme/>") + Participant("a", "A", true) +
       Participant("b", "B", false) + Participant("c", "C", true) + "</participants></streams>");
  auto people = Participants();
  ASSERT_EQ(people.size(), 4u);
  EXPECT_EQ(people[0].colourIndex, -1);
  EXPECT_FALSE(people[0].pointerVisible);
  EXPECT_EQ(people[1].colourIndex, 0);
  EXPECT_EQ(people[2].colourIndex, 1);
  EXPECT_EQ(people[3].colourIndex, 2);
  EXPECT_FALSE(people[2].pointerVisible) << "no control: pointer hidden";

  // "a" leaves, "d" joins: "c" keeps 2, "d" takes the free slot 0.
  Poll("<streams><participants step='2'>" + Participant("b", "B", false) + Participant("c", "C", true) +
       Participant("d", "D", true) + "</participants></streams>");
  people = Participants();
  // The list follows the order of the new reply, so b, c and d are now entries 0, 1 and 2.
  EXPECT_EQ(people[0].colourIndex, 1);
  EXPECT_EQ(people[1].colourIndex, 2);
  EXPECT_EQ(people[2].colourIndex, 0);

  // Eight new ids replace everyone, which frees all seven slots first. Entries 0 to 6 fill them in
  // order; by then each slot is used once and the tie goes to the lowest.
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += Participant("n" + std::to_string(i), "N", true);
  Poll("<streams><participants step='3'>" + eight + "</participants></streams>");
  people = Participants();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(people[static_cast<std::size_t>(i)].colourIndex, i);
  EXPECT_EQ(people[7].colourIndex, 0) << "the eighth shares slot 0";
}

// The four entries take four different ways to a sender: the all-zero id, the unique id, an id
// that is no longer in the list, and a guest's ordinary id.
TEST_F(ConferenceClientTest, ChatFindsSendersAndRewritesRenameNotices)
{
  Join("<streams><participants step='1'>" + Participant("p-me", "Me", true, "<isme/>") +
       Participant("g-1", "Guest One", false, "<isguest>true</isguest>") + "</participants></streams>");
  Poll("<streams><chat step='5'>"
       "<entry><participantid>00000000-0000-0000-0000-000000000000</participantid><message>hi</message>"
       "<datetime>2026-01-02T03:04:05Z</datetime><type>message</type></entry>"
       "<entry><uniqueparticipantid>p-me</uniqueparticipantid><participantid>x</participantid>"
       "<message>mine</message></entry>"
       "<entry><participantid>gone</participantid><name>&lt;b&gt;Old</name><avatar>av</avatar>"
       "<message>[Secret]</message></entry>"
       "<entry><participantid>g-1</participantid><type>namechange</type>"
       "<message>5~abcdefghijklAlice-Bob</message></entry>"
       "</chat></streams>");
  // The chat list is read in place and not copied, so the lock is held to the end of the test.
  const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
  ASSERT_EQ(m_client->newChat.size(), 4u);
  EXPECT_EQ(m_client->chatStep, 5);
  EXPECT_EQ(m_client->newChat[0].participant.id, "g-1") << "the zero id is the first guest";
  EXPECT_EQ(m_client->newChat[0].dateTime, "2026-01-02T03:04:05Z");
  // The entry's participantid "x" matches nobody; the unique id p-me is what finds the local user.
  EXPECT_TRUE(m_client->newChat[1].participant.isMe);
  // The sender has left, so the name comes from the entry itself, with its XML entities decoded.
  EXPECT_EQ(m_client->newChat[2].participant.name, "<b>Old");
  EXPECT_FALSE(m_client->newChat[2].participant.isMe);
  EXPECT_EQ(m_client->newChat[2].message, "[Secret]") << "server text stays as received";
  EXPECT_EQ(m_client->newChat[3].message, "[ConferenceGuestRename|Alice|Bob]");
}

// A notice is a length, a tilde, twelve characters that are skipped, the old name of that length,
// a dash and the new name. In "5~abcdefghijklAlice-Bob" the 5 covers "Alice", and what follows the
// dash is "Bob".
TEST(ConferenceRenameNotice, ParsesOrKeepsTheText)
{
  struct Case {
    const char* in;
    const char* out;
  };
  // Text whose length is missing, negative, not a number or too large comes back unchanged: 31 is
  // more than the 21 characters after the tilde. Brackets and bars are dropped from the names,
  // since the result uses them as its own delimiters. The length counts them all the same, so
  // "[Guest]" needs 7.
  const Case cases[] = {
      {"5~abcdefghijklAlice-Bob", "[ConferenceGuestRename|Alice|Bob]"},
      {"31~abcdefghijklAlice-Bob", "31~abcdefghijklAlice-Bob"},
      {"5~abcdefghijklA|ice-B|b", "[ConferenceGuestRename|Aice|Bb]"},
      {"7~abcdefghijkl[Guest]-Ann", "[ConferenceGuestRename|Guest|Ann]"},
      {"no tilde here", "no tilde here"},
      {"x~abcdefghijklAlice-Bob", "x~abcdefghijklAlice-Bob"},
      {"-5~abcdefghijklAlice-Bob", "-5~abcdefghijklAlice-Bob"},
      {"~abcdefghijklAlice-Bob", "~abcdefghijklAlice-Bob"},
      {"5~short", "[ConferenceGuestRename||]"},
  };
  for (const Case& c : cases) EXPECT_EQ(RewriteRenameNotice(c.in), c.out) << c.in;
}

// A refused layout must still count as seen. The step goes out with the next poll, so if it stayed
// at 1 the server would be asked for the same layout again and each poll would fail.
TEST_F(ConferenceClientTest, LayoutOtherThanOneImageFailsOnceAndAdvancesItsStep)
{
  Join("<streams><layout step='1'><layouttype>11</layouttype><images><image><objectid>5</objectid></image>"
       "</images></layout></streams>");
  // This layout lists a single image, so it is the layout type that gets it refused. The image.5
  // part is there to show what happens to the remainder of such a reply.
  m_transport->replies["getupdates"].push_back(
      "<streams><layout step='2'><layouttype>21</layouttype><images><image><objectid>6</objectid></image></images>"
      "</layout><image.5 step='3'><position><x>9</x></position></image.5></streams>");
  try {
    m_client->GetUpdates(10000);
    FAIL() << "a two-image layout must fail";
  } catch (const qixViewException& e) {
    EXPECT_EQ(e.GetErrorCode(), 2048);
  }
  EXPECT_EQ(m_client->layoutStep, 2);
  // The image shown before the failure stays the current one.
  EXPECT_EQ(m_client->imageObjectId, "5");
  EXPECT_EQ(m_client->imageStep, 0) << "the rest of that reply is not applied";
  // The next poll goes on normally.
  Poll("<streams><image.5 step='4'><position><x>9</x></position></image.5></streams>");
  EXPECT_EQ(m_client->imageStep, 4);
}

// The image step counts the changes of one particular image. Carried over to another image it
// would tell the server that the client already has changes it has not seen.
TEST_F(ConferenceClientTest, NewLayoutImageResetsTheImageStep)
{
  Join("<streams><layout step='1'><layouttype>11</layouttype><images><image><objectid>5</objectid></image>"
       "</images></layout><image.5 step='7'><position><x>1</x></position></image.5></streams>");
  EXPECT_EQ(m_client->imageStep, 7);
  // The layout has a newer step but no images element, so neither the image nor its step may
  // change.
  Poll("<streams><layout step='2'><layouttype>11</layouttype></layout></streams>");
  EXPECT_EQ(m_client->imageObjectId, "5") << "a layout without an image keeps it";
  EXPECT_EQ(m_client->imageStep, 7);
  Poll("<streams><layout step='3'><layouttype>11</layouttype><images><image><objectid>8</objectid></image>"
       "</images><ended>true</ended></layout></streams>");
  EXPECT_EQ(m_client->imageStep, 0);
  EXPECT_TRUE(m_client->ended);
  // The new image has to be asked for by its own id, which shows in the body of the next poll.
  m_client->GetUpdates(10000);
  EXPECT_NE(m_transport->log.back().body.find("<image.8>"), std::string::npos);
}

// One update gathers whatever is waiting, but takes a single chat message at a time. Each item
// leaves the queue once it has been sent, so the second update holds the remaining message and
// nothing else.
TEST_F(ConferenceClientTest, UpdatesCarryChatStatusPointerAndView)
{
  // The local participant has the id u-host, the owner in the canned "getobject" reply, and that
  // makes it the host. The layout request below needs this: the start-up test shows it refused for
  // others.
  Join("<streams><participants step='1'>" + Participant("u-host", "Hosting", true, "<isme/>") +
       "</participants><layout step='1'><layouttype>11</layouttype><images><image><objectid>5</objectid></image>"
       "</images></layout></streams>");
  ASSERT_TRUE(m_client->IsHost());
  // A message of blanks alone is not queued. Blanks around a text are trimmed, so " first " goes
  // out as "first".
  m_client->SendChatMessage("  \t ");
  m_client->SendChatMessage(" first ");
  m_client->SendChatMessage("second");
  m_client->SetForcedSync(false);
  m_client->SetPointerPosition(3, -4);
  {
    // The outgoing view is shared state that the test writes directly, so it takes the stream lock
    // for it.
    const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
    m_client->outgoingView.SetPosition(qixPosition(1.0f, 2.0f, 0.25f), false);
  }
  m_client->SetLayoutImage("9");
  m_transport->replies["update"].push_back("<streams><image.5 step='4'><step>4</step></image.5></streams>");
  m_client->SendUpdates();
  // The view and the pointer still name image 5 although the same update asks for image 9. Asking
  // for a layout does not yet change the current image.
  EXPECT_EQ(CanonicalBody(m_transport->log.back().body),
            Canonical("<streams><chat><message>first</message></chat><status><forcedsync>0</forcedsync></status>"
                      "<layout><images><image><id>9</id><index>0</index><objectid>9</objectid></image></images>"
                      "<layouttype>11</layouttype></layout><image.5><position><x>1.000000</x><y>2.000000</y>"
                      "<angle>0.000000</angle><elevation>0.000000</elevation><scale>0.250000</scale>"
                      "<mirrored>0</mirrored></position></image.5><mousepos><imageid>5</imageid>"
                      "<x>3.000000</x><y>-4.000000</y></mousepos></streams>"));
  // The reply to an update can move the image step forward too, here from 0 to 4.
  EXPECT_EQ(m_client->imageStep, 4);
  EXPECT_TRUE(m_client->updatePending) << "the second message waits for the next update";
  m_client->SendUpdates();
  EXPECT_EQ(CanonicalBody(m_transport->log.back().body),
            Canonical("<streams><chat><message>second</message></chat></streams>"));
  EXPECT_FALSE(m_client->updatePending);
}

// Two kinds of failure are told apart by exception type. After a transport failure it is unknown
// whether the server got the update, so its content is kept for another try. An error reply is an
// answer, so the content is given up and later updates are not held back by it.
TEST_F(ConferenceClientTest, NothingTypedIsLostOnATransportFailureButAnErrorReplyDropsIt)
{
  Join("<streams><participants step='1'>" + Participant("u-host", "Hosting", true, "<isme/>") +
       "</participants></streams>");
  m_client->SendChatMessage("hello");
  m_client->SetForcedSync(false);
  m_transport->replies["update"].push_back("!transport");
  // The exception reaches the caller, and the pending flag stays set so that a later call sends
  // the same content.
  EXPECT_THROW(m_client->SendUpdates(), qixInternetException);
  EXPECT_TRUE(m_client->updatePending);
  m_client->SendUpdates();
  EXPECT_EQ(CanonicalBody(m_transport->log.back().body),
            Canonical("<streams><chat><message>hello</message></chat><status><forcedsync>0</forcedsync>"
                      "</status></streams>"));
  m_client->SendUpdates();
  EXPECT_EQ(CanonicalBody(m_transport->log.back().body), Canonical("<streams/>")) << "sent once only";

  m_client->SendChatMessage("refused");
  // The transport finds the qixerror element in the parsed reply and throws qixRemoteException,
  // where "!transport" throws before any parsing.
  m_transport->replies["update"].push_back("<qixerror><code>5000</code><text>no</text></qixerror>");
  EXPECT_THROW(m_client->SendUpdates(), qixRemoteException);
  m_client->SendUpdates();
  EXPECT_EQ(CanonicalBody(m_transport->log.back().body), Canonical("<streams/>")) << "an error reply drops it";

  // A failed poll advances no step.
  const std::int32_t before = m_client->participantsStep;
  m_transport->replies["getupdates"].push_back("!transport");
  EXPECT_THROW(m_client->GetUpdates(10000), qixInternetException);
  EXPECT_EQ(m_client->participantsStep, before);
}

// A removal notice added without control is not lost. It stays queued through updates that go out
// empty, and is sent by the first update after a participants reply grants control.
TEST_F(ConferenceClientTest, RemovalNoticesWaitForControl)
{
  Join("<streams><participants step='1'>" + Participant("p-me", "Me", false, "<isme/>") +
       "</participants><layout step='1'><layouttype>11</layouttype><images><image><objectid>5</objectid></image>"
       "</images></layout></streams>");
  m_client->AddRemovalNotice("a-7");
  m_client->SendUpdates();
  EXPECT_EQ(CanonicalBody(m_transport->log.back().body), Canonical("<streams/>")) << "no control yet";

  Poll("<streams><participants step='2'>" + Participant("p-me", "Me", true, "<isme/>") + "</participants></streams>");
  EXPECT_TRUE(m_client->controlGranted);
  m_client->SendUpdates();
  // A removal is written as a qixviewstate that has an id and no content.
  EXPECT_EQ(CanonicalBody(m_transport->log.back().body),
            Canonical("<streams><image.5><annotations><qixviewstate id='a-7'/></annotations></image.5></streams>"));
}

// The step in an update's reply is taken when it is ahead, as 4 is of 0 in the test of the updates
// above, and ignored when it is behind, as 6 is of 9 here. Going back would make the next poll ask
// again for changes already applied.
TEST_F(ConferenceClientTest, UpdateReplyBehindTheImageStepKeepsIt)
{
  Join("<streams><participants step='1'>" + Participant("p-me", "Me", true, "<isme/>") +
       "</participants><layout step='1'><layouttype>11</layouttype><images><image><objectid>5</objectid></image>"
       "</images></layout><image.5 step='9'><position><x>1</x></position></image.5></streams>");
  {
    const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
    // A pending view of the user's own and the detached flag are set by hand. The flag must be
    // cleared by the reply, not by the sending alone.
    m_client->outgoingView.SetPosition(qixPosition(5.0f, 5.0f, 1.0f), true);
    m_client->detached = true;
  }
  m_transport->replies["update"].push_back("<streams><image.5 step='6'><step>6</step></image.5></streams>");
  m_client->SendUpdates();
  EXPECT_EQ(m_client->imageStep, 9);
  EXPECT_FALSE(m_client->detached) << "the server moved on: follow it";
}

// A reply with count records of one kind: participants, chat entries or
// annotations of image 5 (the same ids every time).
std::string Records(const std::string& kind, std::size_t count, int step)
{
  std::string text;
  const std::string at = std::to_string(step);
  if (kind == "participants") {
    text = "<participants step='" + at + "'>" + Participant("p-me", "Me", true, "<isme/>");
    // Starts at 1 because p-me is already in the text and counts as a record: a count of 3 gives
    // p-me, p-1 and p-2.
    for (std::size_t i = 1; i < count; ++i) text += Participant("p-" + std::to_string(i), "P", false);
    return text + "</participants>";
  }
  if (kind == "chat") {
    text = "<chat step='" + at + "'>";
    for (std::size_t i = 0; i < count; ++i)
      text += "<entry><uniqueparticipantid>p-me</uniqueparticipantid><message>m" + std::to_string(i) +
              "</message><type>message</type></entry>";
    return text + "</chat>";
  }
  // Any other kind ends up here, so a misspelt kind would produce annotations without a warning.
  text = "<image.5 step='" + at + "'><annotations>";
  for (std::size_t i = 0; i < count; ++i)
    text += "<qixviewstate id='a-" + std::to_string(i) +
            "' owner='u-host'><annotation type='linearmeasure'><x2>1</x2></annotation></qixviewstate>";
  return text + "</annotations></image.5>";
}

// The common starting point: the local user has control, image 5 is shown, and participants and
// layout are at step 1. Chat, status and image are still at step 0, so replies from step 2 on are
// new to every stream.
const std::string kFirstReply = "<streams><participants step='1'>" + Participant("p-me", "Me", true, "<isme/>") +
                                "</participants><layout step='1'><layouttype>11</layouttype><images><image>"
                                "<objectid>5</objectid></image></images></layout></streams>";

// The kind chooses the records to generate and also ends the test's name, so it has to be unique
// and made of letters, digits or underscores.
struct BoundCase {
  const char* kind;
  std::size_t bound;
};

// WithParamInterface adds GetParam to the existing fixture. TestWithParam would bring in a second
// testing::Test base.
class ConferenceBoundTest : public ConferenceClientTest, public ::testing::WithParamInterface<BoundCase> {};

// A reply is taken whole or not at all. The test sends one record too many among harmless streams,
// checks that no stream moved, then repeats it with exactly the permitted number.
TEST_P(ConferenceBoundTest, AReplyOverABoundIsRefusedWholeAndOneAtItIsTaken)
{
  Join(kFirstReply);
  const std::string kind = GetParam().kind;
  const std::size_t bound = GetParam().bound;
  // Every other stream of the reply would change something.
  const std::string others = std::string(kind != "participants" ? Records("participants", 3, 9) : "") +
                             (kind != "chat" ? Records("chat", 2, 9) : "") +
                             (kind != "annotations" ? Records("annotations", 2, 9) : "") +
                             "<status step='9'><forcedsync>1</forcedsync></status>";
  // The oversized part comes last, so a client that applied streams one by one as it read them
  // would already have changed the others by the time it refused.
  m_transport->replies["getupdates"].push_back("<streams>" + others + Records(kind, bound + 1, 9) + "</streams>");
  std::string refusal;
  try {
    m_client->GetUpdates(10000);
  } catch (const qixException& e) {
    refusal = e.GetDescription("English");
  }
  // The text stays empty when nothing is thrown, so this check also fails if the reply is
  // accepted.
  EXPECT_NE(refusal.find("more than the " + std::to_string(bound)), std::string::npos) << kind << ": " << refusal;
  {
    const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
    EXPECT_EQ(m_client->participantsStep, 1);
    EXPECT_EQ(m_client->participants.size(), 1u);
    EXPECT_EQ(m_client->chatStep, 0);
    EXPECT_TRUE(m_client->newChat.empty());
    EXPECT_EQ(m_client->statusStep, 0);
    EXPECT_EQ(m_client->imageStep, 0);
  }
  EXPECT_EQ(m_client->HeldAnnotationCount(), 0u);
  qixString statusKind, statusText;
  EXPECT_FALSE(m_client->TakeStatus(statusKind, statusText)) << "nothing of the reply was applied: " << statusText;

  // The next poll asks for the same steps; at the bound the reply is taken.
  Poll("<streams>" + others + Records(kind, bound, 10) + "</streams>");
  const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
  // The status stream has the same step 9 as in the refused reply. It is still news to the client
  // because the refusal left its step at 0.
  EXPECT_EQ(m_client->statusStep, 9);
  const std::size_t taken = kind == "participants" ? m_client->participants.size()
                            : kind == "chat"       ? m_client->newChat.size()
                                                   : m_client->HeldAnnotationCount();
  // For participants the number includes the local user, which Records puts first.
  EXPECT_EQ(taken, bound);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ConferenceBoundTest,
                         ::testing::Values(BoundCase{"participants", qixvConferenceClient::kMaxParticipants},
                                           BoundCase{"chat", qixvConferenceClient::kMaxChatEntries},
                                           BoundCase{"annotations", qixvConferenceClient::kMaxAnnotations}),
                         [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.kind); });

// Received annotations pile up in the client until the document takes them. The first half shows
// that taking them releases their memory, the second that the pile has an upper limit when nobody
// does.
TEST_F(ConferenceClientTest, ReceivedAnnotationsAreFreedOnceTakenAndHeldOnesAreBounded)
{
  Join(kFirstReply);
  // A server that sends the same 2000 annotations with every reply, taken
  // by the document each time: the client's memory stays flat.
  std::size_t afterTen = 0;
  // The step goes up with each reply and on through the loops below, so that the client sees every
  // reply as newer than the one before.
  int step = 2;
  for (int reply = 1; reply <= 60; ++reply, ++step) {
    Poll("<streams>" + Records("annotations", 2000, step) + "</streams>");
    const qixXmlDocument taken = m_client->TakeReceivedAnnotations("5");
    ASSERT_NE(FindXmlElement(FindXmlElement(&taken, "annotations"), "qixviewstate"), nullptr);
    EXPECT_EQ(m_client->HeldAnnotationCount(), 0u);
    if (reply == 10) afterTen = LiveHeapBytes();
  }
  const std::size_t afterSixty = LiveHeapBytes();
  // Kept in KiB so that the number fits the int property that goes into the test report.
  RecordProperty("heap_after_10", static_cast<int>(afterTen / 1024));
  RecordProperty("heap_after_60", static_cast<int>(afterSixty / 1024));
  if (afterTen != 0) {
    // Growth of up to a fifth is allowed for: 10 MiB after ten replies permits just under 12 MiB
    // after sixty. Fifty more replies bring 100000 annotations, which would go well past that if
    // they were kept.
    EXPECT_LT(afterSixty, afterTen + afterTen / 5) << afterTen << " bytes after 10 replies, " << afterSixty << " after 60";
  }

  // Not taken (no image open): held up to the bound, then refused.
  const std::size_t fit = qixvConferenceClient::kMaxAnnotations / 2000;
  // The division rounds down to whole replies that fit. With a bound of 5000, for example, two
  // replies would be held, 4000 annotations, and a third would make 6000.
  for (std::size_t reply = 0; reply < fit; ++reply, ++step)
    Poll("<streams>" + Records("annotations", 2000, step) + "</streams>");
  // The ids are the same in each reply, yet every copy counts: held annotations are not merged by
  // id.
  EXPECT_EQ(m_client->HeldAnnotationCount(), fit * 2000);
  m_transport->replies["getupdates"].push_back("<streams>" + Records("annotations", 2000, step) + "</streams>");
  EXPECT_THROW(m_client->GetUpdates(10000), qixException);
  // The refused reply adds nothing, not even the part that would still have fitted.
  EXPECT_EQ(m_client->HeldAnnotationCount(), fit * 2000);
  const qixXmlDocument all = m_client->TakeReceivedAnnotations("5");
  std::size_t states = 0;
  for (const qixXmlNode* n = FindXmlElement(FindXmlElement(&all, "annotations"), "qixviewstate"); n != nullptr;
       n = FindXmlNextSibling(n, "qixviewstate"))
    ++states;
  EXPECT_EQ(states, fit * 2000) << "all held ones arrive, in order";
  // The step is the one of the refused reply. It was not advanced by the refusal, so the same
  // reply is accepted now that there is room.
  Poll("<streams>" + Records("annotations", 2000, step) + "</streams>");
  EXPECT_EQ(m_client->HeldAnnotationCount(), 2000u) << "taken, the store has room again";
}

// Owners are remembered across replies, with one entry per id. A later state replaces the owner,
// and ids that a reply leaves out keep theirs.
TEST_F(ConferenceClientTest, AnnotationOwnersFollowTheLastStateOfEachId)
{
  Join(kFirstReply);
  const auto state = [](const std::string& id, const std::string& owner) {
    return "<qixviewstate id='" + id + "' owner='" + owner + "'/>";
  };
  // Worked through, this reply leaves a=u3, b=u5 and c=u4, as the later "A" and "b" win over the
  // earlier ones. The next changes a to u6 and adds d and 0, while b and c stay.
  Poll("<streams><image.5 step='2'><annotations>" + state("b", "u1") + state("a", "u2") + state("A", "u3") +
       state("c", "u4") + state("b", "u5") + "</annotations></image.5></streams>");
  Poll("<streams><image.5 step='3'><annotations>" + state("a", "u6") + state("d", "u7") + state("0", "u8") +
       "</annotations></image.5></streams>");
  const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
  std::string owners;
  for (const auto& [id, owner] : m_client->annotationOwners) owners += id + "=" + owner + " ";
  // Ids compare without case: "A" is "a".
  EXPECT_EQ(owners, "0=u8 a=u6 b=u5 c=u4 d=u7 ");
}

// The bound covers the history and the new entries together, and the oldest go first. Five replies
// of two fifths each bring about twice the bound: with a bound of 1000 that would be 2000 entries
// of 400 each, of which at most 1000 stay.
TEST_F(ConferenceClientTest, TheChatKeptIsTheNewestEntriesUpToTheBound)
{
  Join(kFirstReply);
  const std::size_t most = qixvConferenceClient::kMaxChatEntries;
  const std::size_t each = most * 2 / 5;
  for (int reply = 0; reply < 5; ++reply) {
    Poll("<streams>" + Records("chat", each, 2 + reply) + "</streams>");
    // The window moves the new entries to the history every other reply.
    if (reply % 2 == 1) {
      // Copying and clearing happen under one lock, so nobody holding it can see an entry in both
      // lists or lose one that arrives in between.
      const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
      m_client->chatHistory.insert(m_client->chatHistory.end(), m_client->newChat.begin(), m_client->newChat.end());
      m_client->newChat.clear();
    }
  }
  const std::lock_guard<std::recursive_mutex> guard(m_client->streamLock);
  EXPECT_LE(m_client->chatHistory.size() + m_client->newChat.size(), most);
  ASSERT_FALSE(m_client->newChat.empty());
  EXPECT_EQ(m_client->newChat.back().message, "m" + std::to_string(each - 1));
  // The last reply, number 4, was not moved to the history, so all of its entries must still be
  // new: trimming may not touch them while older ones remain.
  EXPECT_EQ(m_client->newChat.size(), each);
  ASSERT_FALSE(m_client->chatHistory.empty());
  EXPECT_EQ(m_client->chatHistory.back().message, "m" + std::to_string(each - 1)) << "the reply before, kept whole";
}

}  // namespace
