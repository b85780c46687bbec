// The conference window over its real document and a client fed by canned
// replies (no threads): chat bubbles grouped per author within two minutes,
// across batches, date lines after ten minutes; Return while an input
// method composes sends nothing; only other participants have a pointer
// switch.
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/InputType.h"
#include "rocket/Controls/WidgetTextInput.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Input.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/server/CannedConferenceTransport.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/windows/qixvConferenceWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;

// The document borrows the client and the window borrows the document, both as raw pointers. That
// fixes the order here: client, document, window on the way up and the reverse on the way down.
class ConferenceWindowTest : public GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    ::setenv("LC_TIME", "C", 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The environment is settled before the context and the window exist. With TZ at UTC and the C
    // locale, a message stamped 10:15:42Z reads 10:15 on a machine in another zone too.
    StartContext(1280, 800);
    client = std::make_unique<qixvConferenceClient>(std::make_unique<conferencetest::CannedTransport>(), "c-1", "",
                                                    false);
    conference = std::make_unique<qixvConferenceDocument>(nullptr, nullptr, nullptr, "c-1", "", client.get());
    window = std::make_unique<qixvConferenceWindow>(nullptr, settings, languages);
    window->Load(context);
    window->SetDocument(conference.get());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use
    // GetDocument() without checking it again.
    ASSERT_NE(window->GetDocument(), nullptr);
  }
  void TearDown() override
  {
    // The borrower goes before what it points at, and the base class comes last because the window
    // was loaded into its context.
    window.reset();
    conference.reset();
    client.reset();
    GuiContextTest::TearDown();
  }

  Element* Get(const char* id) const { return window->GetDocument()->GetElementById(id); }
  // The class names of the bubbles, and the number of date lines.
  std::vector<std::string> Bubbles() const
  {
    std::vector<std::string> classes;
    Element* list = Get("chatentries");
    // Bubbles sit one level below the list's own children, so both levels are walked. The result
    // is in document order, which lets a test index it by message.
    for (int i = 0; i < list->GetNumChildren(); ++i)
      for (int c = 0; c < list->GetChild(i)->GetNumChildren(); ++c) {
        Element* child = list->GetChild(i)->GetChild(c);
        // The whole class string is kept, not just a match, because the second class name tells a
        // bubble's place in its group.
        if (child->IsClassSet("ccChatEntry")) classes.push_back(child->GetClassNames());
      }
    return classes;
  }
  std::vector<std::string> DateLines() const
  {
    std::vector<std::string> lines;
    Element* list = Get("chatentries");
    // Date lines are direct children of the list, unlike the bubbles, so one level is enough.
    for (int i = 0; i < list->GetNumChildren(); ++i)
      if (list->GetChild(i)->IsClassSet("ccChatDate")) lines.push_back(list->GetChild(i)->GetInnerRML());
    return lines;
  }
  std::size_t Outgoing()
  {
    // The client's chat queue is shared state under streamLock. This counts what was queued for
    // sending, not what a server received.
    const std::lock_guard<std::recursive_mutex> guard(client->streamLock);
    return client->outgoingChat.size();
  }

  // The id doubles as the name. Others start with a visible pointer and the user's own starts
  // hidden, which the pointer test relies on.
  static qixvConferenceParticipant Person(const char* id, bool me, std::int32_t slot)
  {
    qixvConferenceParticipant p;
    p.id = id;
    p.name = id;
    p.isMe = me;
    p.colourIndex = slot;
    p.pointerVisible = !me;
    return p;
  }
  // A message of Bea's, seconds after 10:00:00.
  static qixvConferenceChatEntry Said(int seconds, const char* text)
  {
    // tm_year counts from 1900 and tm_mon from 0. The seconds may run past 59, since timegm
    // carries them over: 942 becomes 10:15:42.
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 18;
    t.tm_hour = 10;
    t.tm_sec = seconds;
    const std::time_t at = ::timegm(&t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&at));
    return {stamp, Person("bea", false, 0), text, "message"};
  }

  std::unique_ptr<qixvConferenceClient> client;
  std::unique_ptr<qixvConferenceDocument> conference;
  std::unique_ptr<qixvConferenceWindow> window;
};

TEST_F(ConferenceWindowTest, BubblesJoinWithinTwoMinutesAcrossBatchesAndDateLinesFollowTenMinutes)
{
  // The gaps are 50 s and 70 s, so all three join. In the last two letters, the first is F where a
  // bubble opens a group and C where it continues one; the second says the same of the group's
  // end.
  window->AddChatEntries({Said(0, "one"), Said(50, "two"), Said(120, "three")});
  EXPECT_EQ(Bubbles(), (std::vector<std::string>{"ccChatEntry chatReceivedFC", "ccChatEntry chatReceivedCC",
                                                  "ccChatEntry chatReceivedCF"}));
  ASSERT_EQ(DateLines().size(), 1u) << "the first entry has its date line";

  // 100 s after the last one: the later batch continues the group.
  window->AddChatEntries({Said(220, "four")});
  std::vector<std::string> bubbles = Bubbles();
  ASSERT_EQ(bubbles.size(), 4u);
  // "three" closed the group as CF until now. A later batch therefore has to restyle a bubble that
  // is already in the list.
  EXPECT_EQ(bubbles[2], "ccChatEntry chatReceivedCC");
  EXPECT_EQ(bubbles[3], "ccChatEntry chatReceivedCF");

  // 121 s after: a group of its own, no date line yet.
  window->AddChatEntries({Said(341, "five")});
  bubbles = Bubbles();
  ASSERT_EQ(bubbles.size(), 5u);
  // 341 - 220 = 121 is just past the 120 s that still join, so "four" stays the end of its group
  // and "five" stands alone.
  EXPECT_EQ(bubbles[3], "ccChatEntry chatReceivedCF");
  EXPECT_EQ(bubbles[4], "ccChatEntry chatReceivedFF");
  EXPECT_EQ(DateLines().size(), 1u);

  // 601 s after: a date line first.
  window->AddChatEntries({Said(942, "six")});
  // 942 - 341 = 601 s, just past ten minutes, whereas the 121 s gap added no line.
  const std::vector<std::string> lines = DateLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1], lines[0]);
  EXPECT_NE(lines[1].find("10:15"), std::string::npos) << lines[1];
  EXPECT_EQ(Bubbles().back(), "ccChatEntry chatReceivedFF");
}

TEST_F(ConferenceWindowTest, ReturnWhileAnInputMethodComposesSendsNothing)
{
  auto* input = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(Get("conchatinput"));
  ASSERT_NE(input, nullptr);
  input->Focus();
  input->SetValue("Hello");
  // The composition is set on the text widget itself, below the form control, so no real input
  // method is needed.
  auto* widget = static_cast<Rocket::Controls::InputTypeText*>(input->GetInputType())->GetWidget();
  Rocket::Core::Dictionary parameters;
  // Both key events carry these same parameters, which leaves the composition as the only
  // difference between them.
  parameters.Set("key_identifier", static_cast<int>(Rocket::Core::Input::KI_RETURN));

  widget->SetComposition(u"\u304b", 1);
  ASSERT_TRUE(input->IsComposing());
  input->DispatchEvent("keydown", parameters);
  EXPECT_EQ(Outgoing(), 0u);

  widget->SetComposition(u"", 0);
  input->DispatchEvent("keydown", parameters);
  // With the composition gone, the same key queues one message and clears the field.
  EXPECT_EQ(Outgoing(), 1u);
  EXPECT_EQ(input->GetValue(), "");
}

TEST_F(ConferenceWindowTest, OnlyOtherParticipantsHaveAPointerSwitch)
{
  const std::vector<qixvConferenceParticipant> people{Person("me", true, -1), Person("bea", false, 0)};
  {
    // The client gets the same people in the same order as the window's rows, because a click on a
    // row is checked against the client's list below. The block releases the lock before the
    // window is called.
    const std::lock_guard<std::recursive_mutex> guard(client->streamLock);
    client->participants = people;
  }
  window->UpdateParticipants(people);
  Element* list = Get("participants");
  ASSERT_EQ(list->GetNumChildren(), 2);
  // Finds the switch in the row's first child by its class. It returns null if there is none, so
  // both results are asserted before use.
  auto pointerOf = [&](int row) -> Element* {
    Element* content = list->GetChild(row)->GetChild(0);
    for (int c = 0; c < content->GetNumChildren(); ++c)
      if (content->GetChild(c)->IsClassSet("controlm")) return content->GetChild(c);
    return nullptr;
  };
  Element* mine = pointerOf(0);
  Element* hers = pointerOf(1);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(hers, nullptr);
  EXPECT_TRUE(mine->IsClassSet("cursorNull")) << "no colour of its own";
  EXPECT_TRUE(hers->IsClassSet("cursor0"));

  // A click on one's own switch changes nothing, while a click on Bea's turns cursor0 into
  // cursorNull.
  mine->Click();
  EXPECT_TRUE(mine->IsClassSet("cursorNull"));
  hers->Click();
  EXPECT_TRUE(hers->IsClassSet("cursorNull"));
  const std::lock_guard<std::recursive_mutex> guard(client->streamLock);
  // The first flag was false from the start; only the second was changed, by the click.
  EXPECT_TRUE(client->participants[0].pointerVisible == false && client->participants[1].pointerVisible == false);
}

}  // namespace
