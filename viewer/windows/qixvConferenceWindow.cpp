/*
 * Shows the participants and the chat of a conference and passes clicks and typed messages back to
 * its client. SetDocument ties the window to a conference and replays the chat history; from then
 * on Update takes over whatever is new. Data shared with the client is copied or changed under
 * streamLock, and elements are built after the lock is released. The participant list is rebuilt
 * as a whole, whereas chat entries are appended, with m_lastEntry remembering what the next one
 * may join. Layout divides the window height between participants, chat and input.
 */
#include "viewer/windows/qixvConferenceWindow.h"

#include "foundation/qixDateTime.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/StringUtilities.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvMenu.h"

#include <cmath>
#include <cstdlib>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using Rocket::Core::Element;

// Such entries are drawn as a date and a plain line, without avatar or bubble, and a message that
// follows one is not joined to it.
bool IsStatusEntry(const qixvConferenceChatEntry& entry)
{
  return entry.type == "internal" || entry.type == "namechange";
}

// Text that is shown as it is: no markup, no translation key.
void SetPlainText(Element* element, const qixString& text)
{
  while (element->GetNumChildren() > 0) element->RemoveChild(element->GetChild(0));
  if (text.empty()) return;
  // The text node is built directly because SetInnerRML would parse the text as markup.
  Element* node = Rocket::Core::Factory::InstanceElement(element, "#text", "#text", Rocket::Core::XMLAttributes());
  auto* textNode = dynamic_cast<Rocket::Core::ElementText*>(node);
  if (textNode == nullptr) {
    // A node of another type is not used, but the reference that came with it still has to be
    // given back.
    if (node != nullptr) node->RemoveReference();
    return;
  }
  textNode->SetText(Rocket::Core::StringUtilities::ToUTF16(text));
  element->AppendChild(textNode);
  // The element holds its own reference after AppendChild; releasing this one leaves the element
  // as the owner.
  textNode->RemoveReference();
}

Element* Div(Element* parent, const qixString& classNames) { return CreateChildElement(parent, "", classNames, "div"); }

// Seconds between two server times; 9999 when either does not parse.
std::int64_t SecondsBetween(const qixString& a, const qixString& b)
{
  const std::int64_t ta = qixDateTime::ParseDateTime(a).GetTime();
  const std::int64_t tb = qixDateTime::ParseDateTime(b).GetTime();
  // A time of 0 counts as not parsed. The 9999 lies above both limits used for the chat, 120 and
  // 600 seconds, so an unreadable date prevents joining and brings a date line.
  if (ta == 0 || tb == 0) return 9999;
  return std::llabs(ta - tb);
}

qixString Label(const qixString& dateTime)
{
  return qixDateTime::ParseDateTime(dateTime).Format(11, 2);
}

qixString Replace(qixString text, const char* from, const char* to)
{
  ReplaceAll(text, from, to);
  return text;
}

// The avatar of a participant: the server's, else a colour avatar in the
// colour of the participant's pointer.
qixString AvatarOf(const qixvConferenceParticipant& p)
{
  // The user's own entry asks for slot -1 and so gets the fallback colour, whatever its
  // colourIndex.
  const qixString avatar = p.avatar.empty() ? qixvConferenceWindow::SlotColour(p.isMe ? -1 : p.colourIndex) : p.avatar;
  // An avatar that cannot be turned into markup is replaced by avatar "0", so one bad entry does
  // not stop the rest of the list from being built.
  try {
    return AvatarMarkup(avatar, p.name);
  } catch (const qixException&) {
    return AvatarMarkup("0", p.name);
  }
}

}  // namespace

qixvConferenceWindow::qixvConferenceWindow(qixvUiView* view, qixSettingsManager& settings,
                                           qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true)
{
}

// The bindings name this window as their listener, so they must be gone before it is.
qixvConferenceWindow::~qixvConferenceWindow() { RemoveAllEventBindings(m_switchBindings); }

qixString qixvConferenceWindow::SlotColour(std::int32_t slot)
{
  static const char* const kColours[] = {"#e53935", "#1e88e5", "#43a047", "#f9a825", "#8e24aa", "#fb8c00", "#00acc1"};
  // Slots 0 to 6 have a colour; -1, 7 and beyond get the fallback. The bound 7 has to match the
  // length of the table.
  return slot >= 0 && slot < 7 ? kColours[slot] : "#607d8b";
}

void qixvConferenceWindow::BuildContent()
{
  SetIcon("conference");
  if (Element* input = GetDocument() != nullptr ? GetDocument()->GetElementById("conchatinput") : nullptr)
    AddEventListener(input, "keydown", false);
}

qixvConferenceClient* qixvConferenceWindow::Client() const
{
  return m_document != nullptr ? m_document->GetClient() : nullptr;
}

Element* qixvConferenceWindow::ChatList() const
{
  return GetDocument() != nullptr ? GetDocument()->GetElementById("chatentries") : nullptr;
}

bool qixvConferenceWindow::IsChatAtEnd() const
{
  Element* list = ChatList();
  // A missing list counts as being at its end, so callers have nothing to scroll.
  if (list == nullptr) return true;
  // With a scroll height of 500 and a client height of 200, the end is reached at a scroll top of
  // 300. Both sides are cut to whole pixels so that fractions do not spoil the comparison.
  return static_cast<std::int32_t>(list->GetScrollHeight() - list->GetScrollTop()) ==
         static_cast<std::int32_t>(list->GetClientHeight());
}

void qixvConferenceWindow::ScrollChatToEnd()
{
  // The full scroll height lies beyond the last possible offset and is clamped to it by the
  // element.
  if (Element* list = ChatList()) list->SetScrollTop(list->GetScrollHeight());
}

void qixvConferenceWindow::SetDocument(qixvDocument* document)
{
  qixvConferenceDocument* conference = qixvConferenceDocument::From(document);
  // A conference document without a client is treated like no conference, and the window is hidden
  // for it.
  if (conference != nullptr && conference->GetClient() == nullptr) conference = nullptr;
  // Setting the same conference again must not replay its history.
  if (conference == m_document) return;
  m_document = conference;
  if (GetDocument() == nullptr) return;
  if (m_document != nullptr) {
    qixvConferenceClient* client = Client();
    std::vector<qixvConferenceChatEntry> history;
    qixString name;
    {
      // Entries still waiting in newChat are not copied here; the next Update shows them and moves
      // them into the history, so they appear once.
      const Guard guard(client->streamLock);
      history = client->chatHistory;
      name = client->conferenceName;
    }
    if (Element* title = GetDocument()->GetElementById("title")) SetPlainText(title, name);
    if (Element* list = ChatList()) {
      while (list->GetNumChildren() > 0) list->RemoveChild(list->GetChild(0));
    }
    // The empty type marks that nothing precedes the next entry; otherwise the first message could
    // be joined to one from the former conference.
    m_lastEntry = qixvConferenceChatEntry();
    AddChatEntries(history);
  }
  Show(m_document != nullptr ? 1 : 0, true, false);
}

void qixvConferenceWindow::Show(int mode, bool store, bool modal)
{
  qixvGuiWindow::Show(mode, store, modal);
  // The sizes are worked out after the base class has shown the window, because Layout measures
  // its elements.
  if (mode == 1) Layout();
}

void qixvConferenceWindow::Update(qixvRenderDevice&)
{
  qixvConferenceClient* client = Client();
  if (client == nullptr || GetDocument() == nullptr) return;
  std::vector<qixvConferenceParticipant> people;
  std::vector<qixvConferenceChatEntry> fresh;
  bool changed = false;
  qixString mover;
  {
    // Copying and clearing happen under one lock, so news that arrives after it is released stays
    // marked for the next call.
    const Guard guard(client->streamLock);
    if (client->participantsChanged) {
      client->participantsChanged = false;
      people = client->participants;
      changed = true;
    }
    if (!client->newChat.empty()) {
      fresh = client->newChat;
      // Shown entries move into the history, from which SetDocument can replay them later.
      client->chatHistory.insert(client->chatHistory.end(), fresh.begin(), fresh.end());
      client->newChat.clear();
    }
    mover = client->lastUpdatedBy;
    client->lastUpdatedBy.clear();
  }
  if (changed) UpdateParticipants(people);
  if (!fresh.empty()) AddChatEntries(fresh);
  // This comes after the rebuild, which would drop the class again. An empty mover leaves the
  // present mark where it is.
  if (!mover.empty()) {
    if (Element* entries = GetDocument()->GetElementById("participants")) {
      for (int i = 0; i < entries->GetNumChildren(); ++i) {
        Element* entry = entries->GetChild(i);
        entry->SetClass("lastmovedconuser", qixString(entry->GetAttribute<Rocket::Core::String>("participantid", "")) == mover);
      }
    }
  }
  // The user may have scrolled down without clicking the indicator, so the position is checked on
  // each update.
  if (m_indicator != nullptr && IsChatAtEnd()) ShowNewMessages(false);
}

void qixvConferenceWindow::UpdateParticipants(const std::vector<qixvConferenceParticipant>& participants)
{
  if (GetDocument() == nullptr) return;
  Element* list = GetDocument()->GetElementById("participants");
  if (list == nullptr) return;
  // The bindings refer to the elements removed next, so they go first.
  RemoveAllEventBindings(m_switchBindings);
  while (list->GetNumChildren() > 0) list->RemoveChild(list->GetChild(0));
  for (const qixvConferenceParticipant& p : participants) {
    Element* entry = Div(list, "conparticipantentry " + p.id);
    // ProcessEvent and Update read this attribute back to tell whose entry it is.
    entry->SetAttribute("participantid", Rocket::Core::String(p.id));
    Element* content = Div(entry, "conparticipantentrycontent");
    Element* avatar = Div(content, "conavatar");
    avatar->SetInnerRML(Rocket::Core::String(AvatarOf(p)));
    Element* titleWrap = Div(content, "conparticipantentrytitlewrap");
    Element* title = Div(titleWrap, "conparticipantentrytitle");
    SetPlainText(title, p.name);
    // A visible pointer in slot 3 gives "controlm cursor3", a hidden one "controlm cursor3
    // cursorNull", and a participant without a slot "controlm cursorNull". The slot class stays
    // while hidden, so a click needs to toggle cursorNull alone.
    qixString pointerClass = p.colourIndex >= 0 ? FormatString("controlm cursor%d", p.colourIndex) : "controlm cursorNull";
    if (!p.pointerVisible && p.colourIndex >= 0) pointerClass += " cursorNull";
    Element* pointer = Div(content, pointerClass);
    // ProcessEvent climbs two parents from a switch to reach the entry, so pointer and control
    // must stay direct children of the content element. It also reads controlOn to learn the
    // present state.
    Element* control = Div(content, p.canControl ? "control controlOn" : "control controlOff");
    AddEventBinding(m_switchBindings, control, "click", this, false);
    // The user's own pointer has no click binding, while the control switch is bound for everyone.
    if (!p.isMe) AddEventBinding(m_switchBindings, pointer, "click", this, false);
  }
  Layout();
}

void qixvConferenceWindow::AddChatEntries(const std::vector<qixvConferenceChatEntry>& entries)
{
  Element* list = ChatList();
  if (list == nullptr || entries.empty()) return;
  // The position must be measured on a current layout and before anything is appended, since new
  // entries make the list longer.
  if (GetDocument() != nullptr) GetDocument()->UpdateLayout();
  const bool atEnd = IsChatAtEnd();
  // gap is the time since the previous entry and joined tells whether this one continues its run.
  // Both are handed from one pass of the loop to the next.
  std::int64_t gap = 9999;
  bool joined = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const qixvConferenceChatEntry& entry = entries[i];
    const qixString label = Label(entry.dateTime);
    // Only the first entry of a batch has to look back at what is already on screen; the later
    // ones were compared one pass earlier.
    if (i == 0 && !m_lastEntry.type.empty() && !IsStatusEntry(m_lastEntry) && entry.type != "namechange") {
      gap = SecondsBetween(entry.dateTime, m_lastEntry.dateTime);
      if (entry.participant.id == m_lastEntry.participant.id && gap <= 120 && list->GetNumChildren() > 0) {
        Element* last = list->GetChild(list->GetNumChildren() - 1);
        // The message on screen was drawn as the end of its run. It now gets a successor, so its
        // avatar gives way to a placeholder and its bubble to the joined form.
        last->SetClass("ccCloseChatNext", true);
        for (int c = 0; c < last->GetNumChildren(); ++c) {
          Element* child = last->GetChild(c);
          if (child->IsClassSet("ccAvatar")) {
            child->SetClassNames("ccAvatarPlaceholder");
            child->SetInnerRML("");
          } else if (child->IsClassSet("ccChatEntry")) {
            const qixString kind = m_lastEntry.participant.isMe ? "chatSent" : "chatReceived";
            qixString names = qixString(child->GetClassNames());
            // The two last letters describe the upper and the lower edge: F is free, C is joined.
            // Only the lower one changes, so chatSentFF becomes chatSentFC and chatSentCF becomes
            // chatSentCC.
            names = Replace(names, (kind + "FF").c_str(), (kind + "FC").c_str());
            names = Replace(names, (kind + "CF").c_str(), (kind + "CC").c_str());
            child->SetClassNames(Rocket::Core::String(names));
          }
        }
        joined = true;
      }
    }
    if (IsStatusEntry(entry)) {
      // The large gap gives the next message a date line of its own, however soon it follows.
      gap = 9999;
      SetPlainText(Div(list, "ccChatDate"), label);
      SetPlainText(Div(list, "ccChatEntryContainer ccStatusContainer"), entry.message);
      joined = false;
      m_lastEntry = entry;
      continue;
    }
    bool nextJoined = false;
    std::int64_t nextGap = 9999;
    if (i + 1 < entries.size()) {
      const qixvConferenceChatEntry& next = entries[i + 1];
      nextGap = SecondsBetween(next.dateTime, entry.dateTime);
      // Joining takes the same participant and at most 120 seconds, the same limits as in the look
      // back above.
      nextJoined = next.type != "namechange" && next.participant.id == entry.participant.id && nextGap <= 120;
    }
    // After 90 seconds a message by the same sender joins the run, after 300 it starts a new one
    // without a date, and after more than 600 it also gets a date line.
    if ((i == 0 && m_lastEntry.type.empty()) || gap > 600) SetPlainText(Div(list, "ccChatDate"), label);
    const bool mine = entry.participant.isMe;
    Element* container = Div(list, qixString("ccChatEntryContainer") + (joined ? " ccCloseChat" : "") +
                                       (nextJoined ? " ccCloseChatNext" : "") + (mine ? " ccYourChat" : ""));
    if (!mine) {
      // In a run by someone else the name stands at the first message and the avatar at the last,
      // so three joined messages show one of each.
      if (!joined) SetPlainText(Div(container, "ccChatName"), entry.participant.name);
      if (!nextJoined)
        Div(container, "ccAvatar")->SetInnerRML(Rocket::Core::String(AvatarOf(entry.participant)));
      else
        Div(container, "ccAvatarPlaceholder");
    } else {
      Div(container, "ccAvatarPlaceholder");
    }
    // A single received message gets chatReceivedFF and the middle one of three chatReceivedCC.
    // The look back above rewrites these names, so both places must agree on them.
    Element* bubble = Div(container, qixString("ccChatEntry ") + (mine ? "chatSent" : "chatReceived") +
                                         (joined ? "C" : "F") + (nextJoined ? "C" : "F"));
    SetPlainText(bubble, entry.message);
    bubble->SetAttribute("tooltip", Rocket::Core::String(EscapeXmlText(label)));
    joined = nextJoined;
    gap = nextGap;
    m_lastEntry = entry;
  }
  // The chat follows new entries only if it stood at its end before; a reader who has scrolled up
  // keeps the position and gets the indicator. The layout is updated first so that the scroll
  // height includes the new entries.
  if (atEnd) {
    if (GetDocument() != nullptr) GetDocument()->UpdateLayout();
    ScrollChatToEnd();
  } else {
    // The indicator is made once, on first need, and sits beside the list, not in it, so that
    // emptying the list does not remove it.
    if (m_indicator == nullptr && list->GetParentNode() != nullptr) {
      m_indicator = CreateChildElement(list->GetParentNode(), "conchatnewmessages", "chatNewMessage", "div");
      CreateButtonElement(m_indicator, "", "", "View new messages", true);
      AddEventListener(m_indicator, "click", false);
    }
    ShowNewMessages(true);
  }
}

void qixvConferenceWindow::ShowNewMessages(bool visible)
{
  if (m_indicator != nullptr) m_indicator->SetProperty("visibility", visible ? "visible" : "hidden");
}

void qixvConferenceWindow::Layout()
{
  Rocket::Core::ElementDocument* window = GetDocument();
  if (window == nullptr) return;
  Element* participants = window->GetElementById("participants");
  Element* input = window->GetElementById("conchatinput");
  Element* list = ChatList();
  if (participants == nullptr || input == nullptr || list == nullptr) return;
  // A cap set by an earlier call is removed first, so that the natural height is measured and the
  // list can shrink when participants leave.
  participants->RemoveProperty("height");
  window->UpdateLayout();
  const float h = window->GetClientHeight();
  float p = participants->GetClientHeight();
  const float in = input->GetClientHeight();
  input->SetProperty("width", Rocket::Core::String(FormatString("%dpx", static_cast<int>(window->GetClientWidth()) - DpToPixels(10))));
  // Participants get half the height at most: of 600 pixels, a list of 400 is cut to 300.
  if (p > 0.5f * h) {
    p = 0.5f * h;
    participants->SetProperty("height", Rocket::Core::String(FormatString("%dpx", static_cast<int>(p))));
  }
  // In that example, with an input of 40 and 53 pixels for the fixed margin, 600 - 300 - 40 - 53
  // leaves 207 for the chat. At 40 or less the chat keeps the height it had.
  const int chat = static_cast<int>(h - p - in) - DpToPixels(53);
  if (chat > 40) list->SetProperty("height", Rocket::Core::String(FormatString("%dpx", chat)));
  window->UpdateLayout();
}

void qixvConferenceWindow::SendTyped(Element* input)
{
  qixvConferenceClient* client = Client();
  if (client == nullptr) return;
  client->SendChatMessage(GetFormControlValue(input));
  SetFormControlValue(input, "");
  // With the list at its end, AddChatEntries follows the entries that arrive next instead of
  // raising the indicator.
  if (!IsChatAtEnd()) ScrollChatToEnd();
}

void qixvConferenceWindow::ProcessEvent(Rocket::Core::Event& event)
{
  Element* target = event.GetTargetElement();
  const Rocket::Core::String& type = event.GetType();
  if (type == "keydown" && target != nullptr && target->GetId() == "conchatinput") {
    // A composition in progress keeps its Return for the input method.
    if (!target->IsComposing() &&
        event.GetParameter<int>("key_identifier", Rocket::Core::Input::KI_UNKNOWN) == Rocket::Core::Input::KI_RETURN)
      SendTyped(target);
  } else if (type == "click" && Client() != nullptr) {
    Element* current = event.GetCurrentElement();
    if (current != nullptr && (current->IsClassSet("control") || current->IsClassSet("controlm"))) {
      // From the switch to the content element and on to the entry that carries the participant
      // id.
      Element* entry = current->GetParentNode() != nullptr ? current->GetParentNode()->GetParentNode() : nullptr;
      const qixString id = entry != nullptr ? qixString(entry->GetAttribute<Rocket::Core::String>("participantid", "")) : qixString();
      qixvConferenceClient* client = Client();
      if (!id.empty() && current->IsClassSet("control")) {
        try {
          // Asks for the opposite of what the switch shows. The switch itself is not touched here;
          // it is redrawn when the participants are next rebuilt.
          client->SetControl(id, !current->IsClassSet("controlOn"));
        } catch (const qixException& e) {
          // A refused request is reported through the client's status fields. The locks are taken
          // in the order streamLock, then statusLock; taking them the other way round elsewhere
          // could deadlock.
          const Guard guard(client->streamLock);
          const Guard status(client->statusLock);
          client->statusKind = "error";
          client->statusText = e.GetDescription("English");
        }
      } else if (!id.empty()) {
        // The old hidden state is also the new visible state: a hidden pointer loses cursorNull
        // and has pointerVisible set to true.
        const bool wasHidden = current->IsClassSet("cursorNull");
        current->SetClass("cursorNull", !wasHidden);
        const Guard guard(client->streamLock);
        // The choice is stored with the client's participant as well, because UpdateParticipants
        // rebuilds the class from it.
        for (qixvConferenceParticipant& p : client->participants)
          if (p.id == id) p.pointerVisible = wasHidden;
      }
    } else if (current != nullptr && current->GetId() == "conchatnewmessages") {
      ScrollChatToEnd();
      ShowNewMessages(false);
    }
  } else if (type == "dragend") {
    // A finished drag may have changed the size of the window, so the heights are shared out
    // again.
    Layout();
  }
  // The base class gets the event in every case, including those handled above.
  qixvGuiWindow::ProcessEvent(event);
}
