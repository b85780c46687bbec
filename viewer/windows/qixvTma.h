#pragma once
// qixvTma: the tissue micro-array window ("tma"), one per view. It lays core
// grids over the active slide, keeps them as named layouts, locks them for
// scoring, offers the score modes and scores the current core with a form
// built from the chosen mode (by mouse, F5 to F12 or Return), and exports
// the scores as CSV.
//
// States (SetState): 0 not available ("tmaNotAvailable": no document,
// no grid set - a case view or an image without physical resolution - or
// an objective of 0), 1 grid editing ("tmaMain"), 2 score setup
// ("tmaScoreSetup"), 3 score-mode editor ("tmaScoreSetupNew"), 4 scoring
// ("tmaScoring" and the toolbar's "tmaProgress").
//
// Files (qixvTmaFiles): layouts "<name>.tmap" (root "tmaprefs") and score
// modes "<name>.xml" (root "form", the built-in "qixDefault.xml" written
// when missing) in qixvTmaFiles::Folder(). Names become file names only
// when qixvTmaFiles::IsUsableName accepts them; others are refused with a
// message. Files are written through a temporary name and renamed; a file
// that cannot be written is reported and adds no list entry. Loading and
// deleting use the path that was listed.
//
// Sections: the window, its events and scoring (qixvTma.cpp); SetState,
// layouts, popups and the CSV (qixvTmaLayouts.cpp); score modes and the
// scoring form (qixvTmaScoreModes.cpp).
//
// The grid set, tool manager, message line, save dialog and input box are
// reached through the hooks below (the defaults use the document's owner
// and the view), so that tests can run the window without a whole view.
// The document is borrowed; an image document is watched through its life
// token. Main thread only.
#include "foundation/qixFilename.h"
#include "foundation/qixMap.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/gui/qixvDocumentWindow.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/export/qixvCsvExportMenu.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvPopupForm.h"
#include "viewer/tools/qixvTmaToolbar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class qixvDocument;
class qixvTmaArray;
class qixvToolManager;

class qixvTma final : public qixvGuiWindow,
                      public qixvDocumentWindow,
                      public qixvInputBoxListener,
                      public qixvPopupFormListener,
                      public qixvMenuListener,
                      public qixvTmaToolbarHost {
 public:
  // Function keys and Return as the UI library identifies them.
  static constexpr std::int32_t kKeyTab = 70, kKeyReturn = 72, kKeyEnter = 61, kKeyEscape = 81, kKeyF5 = 111,
                                kKeyF12 = 118;
  using Fields = std::vector<std::pair<qixString, qixString>>;

  // Addressable; the CSV menu's encoding from "csv" of "general".
  qixvTma(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvTma() override;
  qixString GetName() const override { return "tma"; }
  // Icon, toolbar, CSV menu, the 19 elements (qixViewException 8 when one
  // is missing), state 1, the layout list, the size box, the bindings.
  void BuildContent() override;
  // Shown: the grid set's order and regions are rebuilt and the current
  // core cleared. Hidden while the TMA tool is current: the pointer tool
  // returns and the image's regions are emptied.
  void Show(int mode, bool store, bool modal) override;
  // While shown: the current core decides states 1, 2 and 4; the grid
  // panel's buttons follow the grid set.
  void Update(qixvRenderDevice& device) override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  // The view draws on events only: what changed in the shown window (a
  // state, a button, a pending document) is drawn in the frames after the
  // change. A hidden window wants none.
  bool NeedsFrames() const { return IsVisible() && (m_framesWanted > 0 || m_framesWithoutDocument >= 0); }
  // qixvDocumentWindow: the active document (or none); state 1 (or 0).
  // A document without an image document (a loader, an empty pane) counts
  // as none. None while shown: the panel stays until a frame has passed
  // without a new document (see m_framesWithoutDocument).
  void SetDocument(qixvDocument* document) override;

  // ---- Scoring -------------------------------------------------------------
  // Shows the panels of the state and prepares it; any state becomes 0
  // when the document cannot carry grids.
  void SetState(std::int32_t state, bool flag);
  // Tab to the current tool (twice when that left no core current).
  void NextCore() override;
  // F5 + index on a form of one select field: that option (the last past
  // the end) is stored in the current core, the message line says so, and
  // the next core follows. Anything else: nothing.
  void ScoreByShortcut(std::int32_t index);
  // The field's value stored in the current core (none current: nothing).
  void SetCoreScore(const qixString& fieldId, const qixString& value);
  // A confirmed, non-empty text saves the layout under that name.
  void OnInputBoxClosed(const qixString& text, bool confirmed);
  void OnInputBoxResult(const qixString& text, bool isOk, const qixString& action) override;

  // ---- Layouts and popups (qixvTmaLayouts.cpp) ---------------------------------
  void FillLayoutList();
  // Lists one layout file holding at least one grid under its "name".
  bool LoadTmapToOptionsList(const qixFilename& path);
  // Writes the layout; false (with a message) when the name is refused or
  // the file cannot be written.
  bool SaveLayoutAs(const qixString& name);
  // The listed layout of the name (popup value, quote escapes undone).
  void LoadLayout(const qixString& name);
  void LoadTmapFile(const qixString& name, const qixFilename& path);
  void DeleteLayout(const qixString& name);
  void ShowAddGridPopup();
  void ShowLoadPopup();
  void ShowNewLayoutPopup();
  bool OnPopupFormConfirm(qixvPopupForm& form, const qixObjectMap<qixVariant>& values, void* context) override;
  void OnPopupFormCancel(qixvPopupForm&) override {}
  void RefreshLayoutLabel();
  void SyncRandomMode();
  // The chosen encoding is stored and the CSV exported.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  // Asks for a file and writes BuildCsv there; false when cancelled or
  // failed (reported).
  bool ExportCsv();
  // The header and every grid's rows; reads scores without adding any.
  qixString BuildCsv();

  // ---- Score modes (qixvTmaScoreModes.cpp) -------------------------------------
  // The mode's file (empty name: the default) parsed into the document; the
  // default file is written when missing and the name is "qixDefault".
  bool ReadScoreModeFile(const qixString& name, qixXmlDocument& document);
  void LoadScoreModeList();
  bool SelectScoreMode(Rocket::Core::Element* container, const qixString& name);
  void BuildScoreForm(const qixXmlDocument& document, Rocket::Core::Element* container);
  // False (with a message) when the name is refused or the file cannot be
  // written; no option is added then.
  bool SaveScoreMode(const qixString& name, const Fields& fields);
  void DeleteScoreMode(const qixString& name);
  void EditScoreMode(const qixString& name);
  void AddScoreFieldRow(const qixString& name, const qixString& options);
  // The editor's save button.
  void SaveEditedScoreMode();

  // ---- qixvTmaToolbarHost ------------------------------------------------------
  std::int32_t GetTmaState() const override { return m_state; }
  void SetTmaState(std::int32_t state, bool save) override { SetState(state, save); }
  qixvTmaArray* GetTmaArray() override;
  qixvToolManager* GetToolManager() override;
  void ShowExportMenu(std::int32_t x, std::int32_t y) override;

  // ---- Hooks -------------------------------------------------------------------
  // The grid set of a document (default: the image document's).
  std::function<qixvTmaArray*(qixvDocument*)> findArray;
  // The tool manager when the grid set knows none (default: the view's).
  std::function<qixvToolManager*()> findTools;
  // The tab strip's message line (default: the document's owner's).
  std::function<void(const qixString& kind, const qixString& text)> showMessage;
  // The save dialog: the chosen file, empty when cancelled.
  std::function<qixString(const qixString& titleKey, const qixString& proposed, const qixString& extension)>
      saveDialog;
  // The view's input box (default: the window set's).
  std::function<qixvInputBox*()> findInputBox;

  // ---- State -------------------------------------------------------------------
  qixvDocument* GetCurrentDocument() const;
  std::int32_t GetCoreSize() const { return m_coreSize; }
  const std::vector<qixString>& GetFieldIds() const { return m_fieldIds; }
  const std::map<qixString, Rocket::Core::Element*>& GetFieldElements() const { return m_fieldElements; }
  const qixObjectMap<qixString>& GetLayoutFiles() const { return m_layoutFiles; }
  const qixObjectMap<qixString>& GetScoreModeFiles() const { return m_scoreModeFiles; }
  const qixString& GetLayoutName() const { return m_layoutName; }
  Rocket::Core::Element* GetElement(const char* id) const;
  qixvPopupForm& GetPopup(std::int32_t index) { return *m_popups[static_cast<std::size_t>(index)]; }
  qixvCsvExportMenu& GetCsvMenu() { return m_csvMenu; }
  qixvTmaToolbar& GetToolbar() { return m_toolbar; }

 private:
  enum Popup : std::int32_t { kAddGridPopup = 0, kLoadPopup = 1, kNewLayoutPopup = 2 };

  bool CanCarryGrids();
  bool HasGrids();
  // The TMA tool with construct parameters (none: grid editing).
  void SwitchToTma(bool withParams, bool scoring, bool keepGrids, std::int32_t columns, std::int32_t rows,
                   std::int32_t radiusUm);
  // The grid panel's buttons from the grid set and the layouts (while the
  // panel is shown).
  void RefreshButtons();
  void SetDisabled(const char* id, bool disabled);
  bool IsDisabled(Rocket::Core::Element* element) const;
  void HandleClick(Rocket::Core::Event& event, Rocket::Core::Element* element);
  void HandleChange(Rocket::Core::Element* element);
  bool HandleKey(Rocket::Core::Event& event);
  void OnSizeBlur();
  void ShowPopup(std::int32_t index, const qixString& markup);
  void Message(const qixString& kind, const qixString& text);
  qixString ValueOf(const char* id) const;
  void AppendModeOption(const qixString& name);
  void PrepareScoring();

  qixvDocument* m_document = nullptr;
  std::weak_ptr<int> m_documentAlive;
  bool m_watched = false;
  qixvTmaToolbar m_toolbar;
  std::int32_t m_state = 1;
  std::vector<Rocket::Core::Element*> m_elements;
  std::vector<qixString> m_fieldIds;
  std::map<qixString, Rocket::Core::Element*> m_fieldElements;
  qixObjectMap<qixString> m_layoutFiles;
  qixObjectMap<qixString> m_scoreModeFiles;
  std::int32_t m_lastCoreIndex = -1;
  std::int32_t m_coreSize = 1000;
  std::int32_t m_newGridColumns = 5;
  std::int32_t m_newGridRows = 5;
  std::unique_ptr<qixvPopupForm> m_popups[3];
  qixvCsvExportMenu m_csvMenu;
  bool m_scoreModesLoaded = false;
  bool m_busy = false;
  // Frames seen since the document was taken away while the window was
  // shown (-1: none pending). A replacement (a loaded slide taking the
  // loader's place) arrives at the next frame; only when none came does
  // the window say that no image is open.
  std::int32_t m_framesWithoutDocument = -1;
  // Frames still to be drawn after the last change.
  std::int32_t m_framesWanted = 0;
  qixString m_layoutName;
  // Watched by the TMA tool's shortcut hook, which may outlive the window.
  std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
