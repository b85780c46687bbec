#pragma once
// The tips panel ("tip"): a small panel that slides open over the view to
// show one hint (a heading and a text), stays for a time that grows with the
// hint's length and slides shut by itself. The mouse resting on it holds it
// open, a click closes it at once, and its check box switches that hint off
// for good (the hint's setting becomes false).
//
// Hints (keys 0 to 3) and their settings (section "tips"): 0 quick-open
// shortcuts (33 "switchwithtab"), 1 and 2 freehand drawing (34
// "freehandannodrawing", 35 "freehandannocomplete"), 3 freehand undo (36
// "freehandannoundo"); 32 "all" is kept but consulted by no hint.
//
// Timing, in rendered frames (Update): opening and closing take nine
// frames each (steps 0 to 8, the height in eighths of the full height, the
// top padding half a dp per step); the open panel stays for 4 x (bytes of
// the translated heading + bytes of the translated text) frames counted
// while the mouse is not over it.
//
// It is a GUI document, not a window: no title bar, no stored geometry, and
// Show does nothing (the window set cannot show it by name). The document
// holds "tipDoc" whose first child is the heading, second the text and
// last the footer, whose first child is the check box.
//
// Entry point for the view: ShowTip on the window set's tips document.
// Main thread only.
#include "foundation/qixSettingsManager.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvGuiDocument.h"

#include <cstdint>
#include <functional>
#include <map>

class qixvUiView;

class qixvTip final : public qixvGuiDocument, public qixSettingsChangeListener {
 public:
  struct Hint {
    qixString heading;  // translation key
    qixString text;     // translation key
    bool enabled = true;
    int settingId = 0;
  };

  // Registers for the settings 32 to 36 and reads the hints' flags (a
  // setting that cannot be read counts as on). The view is borrowed.
  qixvTip(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvTip() override;

  qixString GetName() const override { return "tip"; }
  // Loads "tip" and finds its elements (qixViewException 6 with the path
  // when "tipDoc" lacks them); binds the check box's "change" and the
  // document's "click", "mouseover" and "mouseout".
  void Load(Rocket::Core::Context* context) override;
  // Nothing: the panel opens only through ShowTip.
  void Show(int mode, bool store, bool modal) override;
  // The animation and the display time, once per rendered frame.
  void Update(qixvRenderDevice& device) override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  // Opens the panel with the hint (0 to 3) unless it is switched off or
  // unknown; restarts the opening whatever the panel was doing.
  void ShowTip(int key);
  // Starts closing the panel (a click does the same); the focus goes back
  // to the view (SetFocusReturn).
  void StartClosing();
  // What closing calls to give the focus back to the active pane of the
  // view's current tab; nothing until set.
  void SetFocusReturn(std::function<void()> focusReturn) { m_focusReturn = std::move(focusReturn); }

  qixvUiView* GetView() const { return m_view; }
  const std::map<int, Hint>& GetHints() const { return m_hints; }
  bool IsOpen() const { return m_open; }
  bool IsAnimating() const { return m_animating; }
  bool IsMouseOver() const { return m_mouseOver; }
  bool GetAllFlag() const { return m_all; }
  int GetCurrentTip() const { return m_current; }
  std::int32_t GetDuration() const { return m_duration; }
  std::int32_t GetShownFrames() const { return m_shownFrames; }
  float GetTargetHeight() const { return m_targetHeight; }

 private:
  void SetPanelHeight(float eighths);
  static bool ReadFlag(qixSettingsManager& settings, int id);

  qixvUiView* m_view;
  Rocket::Core::Element* m_text = nullptr;
  Rocket::Core::Element* m_heading = nullptr;
  Rocket::Core::Element* m_footer = nullptr;
  Rocket::Core::Element* m_checkbox = nullptr;
  qixvEventBindingList m_bindings;
  std::map<int, Hint> m_hints;
  std::function<void()> m_focusReturn;
  int m_current = -1;
  bool m_open = false;
  bool m_animating = false;
  bool m_mouseOver = false;
  bool m_all = true;
  std::int32_t m_step = 0;
  std::int32_t m_shownFrames = 0;
  std::int32_t m_duration = 0;
  float m_targetHeight = 0;
};
