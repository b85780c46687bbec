#pragma once
// qixvConferenceWindow: the window ("conference") beside a conference tab:
// the participants, each with a control switch (the host grants or takes
// control) and a pointer switch (shows or hides that participant's pointer
// here), the last mover marked, and the chat - bubbles grouped per author
// within two minutes ("FF" single, "FC" first, "CC" middle, "CF" last),
// a date line after ten minutes or a status entry, an input line, and a
// "View new messages" indicator while the list is scrolled up.
//
// Text from the server (names, messages) is set as plain text: it is never
// read as markup nor looked up as a translation key.
//
// Shown while the view's active document is a conference document; its data
// come from that document's client, read under the client's stream lock.
// Main thread only.
#include "viewer/gui/qixvDocumentWindow.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/documents/qixvConferenceClient.h"

#include <vector>

class qixvConferenceDocument;

class qixvConferenceWindow final : public qixvGuiWindow, public qixvDocumentWindow {
 public:
  qixvConferenceWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvConferenceWindow() override;
  qixString GetName() const override { return "conference"; }
  // Icon "conference", the input's "keydown".
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  void Show(int mode, bool store, bool modal) override;
  void Update(qixvRenderDevice& device) override;

  // A conference document shows the window with its whole chat; anything
  // else hides it.
  void SetDocument(qixvDocument* document) override;
  qixvConferenceDocument* GetHeldDocument() const { return m_document; }

  void UpdateParticipants(const std::vector<qixvConferenceParticipant>& participants);
  void AddChatEntries(const std::vector<qixvConferenceChatEntry>& entries);
  void ShowNewMessages(bool visible);
  void Layout();
  // The chat list is scrolled to its end.
  bool IsChatAtEnd() const;

  // "#rrggbb" of a pointer colour slot (0..6; others: the local user's).
  static qixString SlotColour(std::int32_t slot);

 private:
  Rocket::Core::Element* ChatList() const;
  qixvConferenceClient* Client() const;
  void SendTyped(Rocket::Core::Element* input);
  void ScrollChatToEnd();

  qixvEventBindingList m_switchBindings;
  qixvConferenceDocument* m_document = nullptr;
  Rocket::Core::Element* m_indicator = nullptr;
  qixvConferenceChatEntry m_lastEntry;
};
