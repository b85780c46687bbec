#pragma once
// qixvAnnotationDetails: the window ("annotationdetails") in which the user
// edits one annotation state of an image document: title, details, colour
// or pin icon, which measurements are shown, and the title tag, histogram
// and line profile switches. Opening starts an edit: a stored state (one
// with an identifier, or any state opened to keep its own settings) is
// snapshotted; "ok" saves the state through its document, "cancel" puts the
// snapshot back or removes a never-stored state through the document's
// removal path (so every annotation listener hears of it).
//
// The window also holds the drawing tool's colour and pin choice: its
// selected "color" and "pin" buttons, remembered in its settings
// ("color", "pin"), with the last "showtitle", "showhistogram",
// "showlineprofile" and, per shape, "<display-name key>.showarea" and
// ".showlength".
//
// Document: text inputs "annotationtitle", "annotationdetails"; check boxes
// "showtitle", "showarea", "showlength", "showhistogram", "showlineprofile"
// (each in a row that is its parent's parent, the parent's last child its
// label); "colorbuttons" holding elements of class "color" whose ids are
// colour names, "pinbuttons" holding elements of class "pin" whose ids are
// icon names; buttons "ok" and "cancel". Enter and keypad Enter act as "ok",
// Escape as "cancel", except while the focused input is composing.
//
// Main thread only; one per view, made by the view's window set.
#include "foundation/qixColor.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/gui/qixvGuiWindow.h"

class qixvImageDocument;
class qixvWindowHost;

class qixvAnnotationDetails final : public qixvGuiWindow, public qixvStateWatcher {
 public:
  // Not addressable.
  qixvAnnotationDetails(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvAnnotationDetails() override;
  qixString GetName() const override { return "annotationdetails"; }
  // Icon "anno"; the stored check boxes and buttons; the bindings.
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Starts an edit of the state (see the file comment); the same state
  // again while shown does nothing, another cancels the open edit first.
  void Open(qixvImageDocument& document, qixvState* state, bool keepOwnSettings, bool fromEditCommand);
  // "ok" or "cancel".
  void Close(const qixString& result);
  // Hides and ends the edit without touching the state.
  void Hide();
  // Cancels an open edit of an editable shape and returns to the pointer
  // tool; with keepTool the current tool stays (the drawing tool asks so
  // as it starts a new shape, which it goes on drawing).
  void CancelEdit(bool keepTool = false);
  // qixvStateWatcher: the state under edit went elsewhere; only hides.
  void OnStateDestroyed(qixvState* state) override;

  // The drawing tool's choices: the selected colour button's colour
  // ("black" when none) and pin button's id ("rp" when none).
  qixColor GetSelectedColour() const;
  qixString GetSelectedPin() const;

  qixvState* GetState() const { return m_state; }
  qixvImageDocument* GetImageDocument() const { return m_document; }
  // "<display-name key>.showarea" (kind 2) or ".showlength" of the state's
  // annotation.
  qixString GetMeasureSettingKey(int kind) const;
  bool IsChecked(const qixString& id) const;

 private:
  qixvWindowHost* View() const;
  Rocket::Core::Element* Find(const qixString& id) const;
  void SetCheckbox(const qixString& id, bool ticked, const qixString& key);
  void SelectButton(const char* container, const char* className, const qixString& name);
  void SelectColourOf(const qixColor& colour);
  void SetDisplay(Rocket::Core::Element* element, bool shown);
  Rocket::Core::Element* Row(const qixString& boxId) const;
  bool IsRowShown(const qixString& boxId) const;
  // The measurement row of the kind: shown with its text or hidden; the
  // measure bit it gives a new state.
  std::int32_t FillMeasureRow(const qixString& boxId, int kind, std::int32_t bit, bool stored);
  void ApplyMeasureBoxes();
  void SwitchToPointerUnlessSticky();

  qixvImageDocument* m_document = nullptr;
  qixvState* m_state = nullptr;
  bool m_hasSnapshot = false;
  qixString m_savedAnnotation;
  qixColor m_savedColour;
  qixString m_savedTitle, m_savedDetails;
  bool m_savedShowTitle = false, m_savedShowHistogram = false, m_savedShowLineProfile = false;
  std::int32_t m_savedMeasureType = 0;
  bool m_updating = false;
  bool m_keepTool = false;
};
