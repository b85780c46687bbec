#pragma once
// qixvToolbar: the main toolbar of a view, a vertical bar of buttons at the
// left edge of the window drawn as its own document "gui/toolbar.rml"
// (element "maintoolbar") in the view's UI context. Its buttons choose the
// annotation tools, place favourite annotations, open and close the GUI
// windows, toggle what is drawn over the slide, synchronise panes and
// windows, start the guided review and show the lens and focus controls.
// The sections and the fitting to the window's height: qixvToolbarData; the
// drop-down of a collapsed section: qixvToolbarMenu.
//
// Showing: SetShown asks for the state (never shown while setting 61
// "toolbar"/"show" is false); UpdateButtons, once per frame, slides the bar
// in or out over kSlideFrames frames from left -width to 0 (dp) and hides
// the document at the end of the slide out. A reversal mid-slide continues
// from the step reached.
//
// Clicks: one click on a tool button takes the tool for one use; a double
// click or Shift+click takes it locked (class "itemLocked"), and a click on
// the button of the active tool returns to the pointer. A double click
// arrives as click, "dblclick" and a trailing click, which is swallowed, so
// a window or show/hide button acts twice.
//
// Settings heard (and written by the show/hide buttons): 61, 63 to 69
// (sections), 72, 70, 0, 74, 53, 3 (booleans) and 60, 8 (1 shown).
//
// The view: creates the toolbar with a host (qixvToolbarHost) and the
// settings, calls Load with its context, UpdateButtons every frame,
// FitSections after each resize, SetCurrentDocument when the active
// document changes, OnToolChanged when the tool manager's tool changes,
// SetWindowButtonState when a GUI window is shown or hidden and
// UpdateSyncButton when synchronisation starts or ends. While the document
// is visible the bar covers GetCoveredWidth dp at the left.
//
// Ownership: the toolbar holds one reference on its document and unloads it
// when destroyed; the host and settings are borrowed and outlive it. Main
// thread only.
#include "foundation/qixSettingsManager.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvToolbarData.h"
#include "viewer/gui/qixvToolbarHost.h"
#include "viewer/gui/qixvToolbarMenu.h"
#include "viewer/gui/qixvViewMenus.h"
#include "viewer/gui/qixvWindowToolbar.h"

#include <cstdint>

namespace Rocket::Core {
class Context;
class ElementDocument;
}  // namespace Rocket::Core

class qixvToolbar final : public qixvWindowToolbar, public qixvMenuListener, public qixSettingsChangeListener {
 public:
  static constexpr std::int32_t kSlideFrames = 8;
  // Menus open this far below the top of their button (pixels).
  static constexpr std::int32_t kMenuDrop = 34;
  // "toolbar"/"show": the bar is never shown while it is false.
  static constexpr int kShowSetting = 61;

  // Registers for its settings (the manager may be null in tests: then
  // nothing is heard and setting 61 counts as true).
  qixvToolbar(qixvUiView* view, qixvToolbarHost& host, qixSettingsManager* settings);
  ~qixvToolbar() override;

  // Loads "toolbar.rml" of the GUI resource folder into the context,
  // builds the sections and menus, hears every setting once, shows the bar
  // when setting 61 is on and fits the sections. Throws qixViewException 6
  // naming the file when it does not load or lacks "maintoolbar", 8 for a
  // null context or a second call.
  void Load(Rocket::Core::Context* context);

  // ---- qixvWindowToolbar ------------------------------------------------
  void ProcessEvent(Rocket::Core::Event& event) override;
  // Per frame: the sections, then one step of the slide.
  void UpdateButtons() override;
  qixString GetButtonClass() const override { return "gtoolbarentry"; }

  // 0 hide, 1 show, 2 toggle, anything else keeps the state.
  void SetShown(std::int32_t mode);
  void SetCurrentDocument(qixvDocument* document);
  // Marks the button "twindow" + name; nothing for a window without one.
  void SetWindowButtonState(bool shown, const qixString& name);
  // "tactionsync" marked while the windows or the current tab synchronise.
  void UpdateSyncButton();
  // The tool manager's tool changed: the button of the id (compared
  // exactly) is marked, with "itemLocked" when locked; every other button
  // but the window and show/hide buttons is unmarked.
  void OnToolChanged(const qixString& buttonId, bool locked);
  // What a button does; see the file comment. Unknown ids do nothing.
  void ExecuteButton(const qixString& id, bool locked, bool reviewSettings);

  // ---- qixvMenuListener, qixSettingsChangeListener -----------------------
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  // ---- Fitting ---------------------------------------------------------------
  // The visible sections (a collapsed one by its drop-down) fit the bar's
  // client height, with 4 dp between sections.
  bool SectionsFit();
  // Expands or collapses one section at a time until the sections fit or
  // every collapsible section is collapsed. Nothing before Load.
  void FitSections();
  // Removes the buttons that are children of the element (bindings,
  // elements and table entries), then fits.
  void RemoveButtonsIn(Rocket::Core::Element* element);
  // The favourites changed (the favourites manager stored them): their
  // buttons are made again from the host's list, then the sections fit.
  void RebuildFavourites();
  // Hears "click" on an element that is no button (the focus spinner).
  void ListenForClicks(Rocket::Core::Element* element);

  // An image copy or export leaves the bar out: its document is hidden for
  // that frame and shown again (without focus) only when it was visible.
  void HideForCapture();
  void RestoreAfterCapture();

  // ---- State ---------------------------------------------------------------
  bool IsShown() const { return m_shown; }
  bool IsReady() const { return m_ready; }
  std::int32_t GetSlideStep() const { return m_slideStep; }
  // The bar has not yet reached the side it slides to.
  bool IsSliding() const { return m_shown ? m_slideStep < kSlideFrames : m_slideStep > 0; }
  std::int32_t GetLeftOffset() const { return m_leftOffset; }
  std::int32_t GetWidth() const { return m_width; }
  // What the bar covers at the left of the window now (dp): width + left
  // offset while the document is visible, else 0.
  std::int32_t GetCoveredWidth() const;
  bool IsDocumentVisible() const;
  Rocket::Core::ElementDocument* GetDocument() const { return m_document; }
  Rocket::Core::Element* GetMainElement() const { return m_mainElement; }
  qixvToolbarData& GetSections() { return m_sections; }
  qixvToolbarMenu& GetToolbarMenu() { return m_toolbarMenu; }
  qixvSyncMenu& GetSyncMenu() { return m_syncMenu; }
  qixvToolbarHost& GetHost() { return m_host; }
  qixvDocument* GetCurrentDocument() const { return m_currentDocument; }
  qixSettingsManager* GetSettings() const { return m_settings; }

 private:
  void OnButtonPressed(qixvToolbarButton& button, Rocket::Core::Event& event, bool isDouble);
  void ExecuteSync();
  // The image document of the host's active document, or null.
  qixvDocument* ActiveImageDocument();
  void ToggleBoolSetting(int id);
  void ToggleShownSetting(int id);
  // Setting 61; true when there is no manager or the id is unknown.
  bool ShowSettingOn();

  qixvToolbarHost& m_host;
  qixSettingsManager* m_settings;
  bool m_shown = false;
  bool m_swallowNextClick = false;
  qixvSyncMenu m_syncMenu;
  qixvToolbarMenu m_toolbarMenu;
  qixvToolbarData m_sections;
  qixvDocument* m_currentDocument = nullptr;
  std::int32_t m_leftOffset = 0;
  std::int32_t m_slideStep = 0;
  std::int32_t m_width = 0;
  bool m_ready = false;
  bool m_hiddenForCapture = false;
  Rocket::Core::Context* m_context = nullptr;
  Rocket::Core::ElementDocument* m_document = nullptr;
  Rocket::Core::Element* m_mainElement = nullptr;
};
