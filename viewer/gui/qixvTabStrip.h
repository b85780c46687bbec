#pragma once
// qixvTabStrip: the bar along the top of a window ("gui/tabstrip.rml"): one
// element per tab with its title, preview tooltip and close button, the
// new-tab and tab-overview buttons, the logo (window menu), the regulation
// label and the window's minimise, maximise/restore and close buttons.
// Below the bar it carries the viewer's message line.
//
// Sizes that the strip sets on elements are in dp (pixels / UI scale; dp
// to pixels rounds up). Everything but the keep-shown time advances per
// rendered frame:
//   UpdateAutoHide  before the frame: decides whether the strip slides in;
//   BeginFrame      then: a strip that rested and is now to slide takes
//                   its first step, so that no frame repeats the resting
//                   strip;
//   Update          after the frame: one slide step (8 frames each way),
//                   one message step (rising 3 dp a frame once the
//                   message's time is up) and one step of a closing tab
//                   (40 dp a frame).
// Closing a tab: QueueTabClose starts the animation (one tab at a time);
// once the element is at 0 dp the owner closes the tab (its CloseTab calls
// RemoveTab). The other tabs keep their widths until the mouse leaves the
// strip, so that the next close button lies under the mouse.
//
// Auto-hide (setting 11, "general"/"autohidetabs"): while a pane of the
// current tab shows an image the strip hides above the window's top edge
// and slides in when the mouse comes within the hot zone (half the strip,
// 2 dp when maximised); it hides again once the mouse is below 1.5 strip
// heights, unless a document's overlay is active.
//
// Keeping the strip shown (KeepShown, when documents open in a new tab) is
// a time, counted in frames of 60 per second: a strip that has slid in and
// is only being kept shown asks for no frame; once the time is up the view
// is woken (GetWaitMs) and the strip slides out. A message's span is a time
// too, 300 such frames (5 s): a message that is out asks for no frame past
// the one that shows it; once its time is up the view is woken and the line
// rises out of sight.
//
// Markup the strip builds: tab titles and the message text are escaped
// ("&" first, then "<" and ">"; line breaks "\r\n" become "<br/>"); the
// preview tooltip escapes paths and locations, quotes included, both in the
// text and in the "thumbnail://" attribute.
//
// Without its document (the file missing or broken) the strip is inert:
// nothing is bound, messages are not shown and its height is 0.
//
// The owner (the view) is reached through qixvTabStripOwner. Main thread
// only.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "rocket/Core/EventListener.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvLogoPlacement.h"

#include <cstddef>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class qixSettingsManager;
class qixvTab;
namespace Rocket::Core {
class Context;
class Element;
class ElementDocument;
}  // namespace Rocket::Core

// What the strip and the tab overview ask of the view that owns them.
class qixvTabStripOwner {
 public:
  virtual ~qixvTabStripOwner() = default;

  virtual qixvTab* GetCurrentTab() = 0;
  virtual std::vector<qixvTab*> GetTabs() = 0;
  // Makes the tab current (the overview's choice).
  virtual void SwitchToTab(qixvTab* tab) = 0;
  virtual void OpenNewTab() = 0;
  // Closes the tab at once; the owner calls RemoveTab.
  virtual void CloseTab(qixvTab* tab) = 0;
  // Button 0 switches to the tab, 1 opens its menu; point in pixels.
  virtual void OnTabClicked(qixvTab* tab, int button, const qixPoint& point) = 0;
  virtual void ShowTabOverview() = 0;
  // The window menu at the point (dp).
  virtual void ShowWindowMenu(const qixPoint& point) = 0;
  // A dragged element dropped on the strip at the point (pixels).
  virtual void OnStripDrop(Rocket::Core::Element* /*dragged*/, const qixPoint& /*point*/) {}
  virtual void MinimiseWindow() = 0;
  virtual void ToggleMaximised() = 0;
  virtual void CloseWindow() = 0;
  // The main toolbar: its left offset and width in dp (the message line
  // starts right of it), and its slide for the logo; none without one.
  virtual std::int32_t GetToolbarRight() { return 0; }
  virtual const qixvLogoBar* GetToolbar() { return nullptr; }
};

// The widths (dp) that share the strip with the tabs.
struct qixvTabStripWidths {
  std::int32_t logo = 0;        // "logoContainer"
  std::int32_t buttons = 0;     // "exitstrip"
  std::int32_t newTab = 0;      // "newtabSection"
  std::int32_t regulation = 0;  // the label's text width + 6
};

namespace qixvTabStripMetrics {
constexpr std::int32_t kMinTabWidth = 32;
constexpr std::int32_t kMaxTabWidth = 200;
// Below this width a tab is "narrowTab": its close button gives its room to
// the title unless the tab is the current one or under the mouse.
constexpr std::int32_t kNarrowTabWidth = 80;
// The width left for tabs in a window of that many dp.
std::int32_t AvailableWidth(float windowDp, const qixvTabStripWidths& widths);
// available / count (at least one), then held within 32..200.
std::int32_t TabWidth(std::int32_t available, std::size_t count);
// The new-tab section's left edge: after the tabs while they are at their
// widest, else at the end of the available room.
std::int32_t NewTabLeft(const qixvTabStripWidths& widths, std::int32_t available, std::int32_t tabWidth,
                        std::size_t count);
// The message text as markup: "&", "<", ">" escaped in that order, then
// "\r\n" as "<br/>"; a zero-width space after each "/" and "\\" lets a
// long path wrap.
qixString MessageMarkup(const qixString& text);
// One section of a tab's preview tooltip; source and location are escaped
// (quotes included) here.
qixString PreviewSection(std::int32_t thumbnailSize, const qixString& source, const qixString& location);
}  // namespace qixvTabStripMetrics

class qixvTabStrip final : public Rocket::Core::EventListener, public qixvLogoBar {
 public:
  static constexpr std::int32_t kSlideSteps = 8;
  static constexpr std::int32_t kMessageFrames = 300;
  static constexpr std::int32_t kCloseStep = 40;
  static constexpr std::int32_t kHiddenMessageTop = -42;
  // The frame time that KeepShown's frames are counted in.
  static constexpr std::chrono::microseconds kKeepShownFrame{16667};
  using Clock = std::chrono::steady_clock;

  // Both borrowed; settings may be null (auto-hide then on, UI scale 1).
  qixvTabStrip(qixvTabStripOwner& owner, qixSettingsManager* settings);
  // Removes the bindings and gives the document back to its context.
  ~qixvTabStrip() override;
  qixvTabStrip(const qixvTabStrip&) = delete;
  qixvTabStrip& operator=(const qixvTabStrip&) = delete;

  // Loads "tabstrip.rml" from the "gui" resource folder and sets it up; a
  // document that cannot be loaded leaves the strip inert (logged).
  void Create(Rocket::Core::Context* context, bool exclusiveFullScreen);
  // The available and tab widths for the context's size (after a resize).
  void Layout();

  void AddTab(qixvTab* tab);
  void RemoveTab(qixvTab* tab);
  void RemoveAllTabsExcept(qixvTab* tab);
  void SetActiveTab(qixvTab* tab);
  // Title ("[NImages|n]" from layout 21 on, else the first pane's title)
  // and preview tooltip of the tab's element.
  void UpdateTabText(qixvTab* tab);
  void UpdateTabWidths(bool keepWidth);
  // Ignored while another tab is closing.
  void QueueTabClose(qixvTab* tab);
  void SetMaximised(bool maximised);
  // Once per frame, after the frame was drawn.
  void Update();

  // ---- Position, auto-hide and message line -----------------------------
  void SetStripPosition(bool keepProgress);
  // The strip's bottom edge in pixels; with hotZone and auto-hide the
  // zone that brings the strip in.
  std::int32_t GetStripBottom(bool hotZone) const;
  // Mouse in window pixels; modal: the mouse is over a modal document;
  // overlay: the current tab's overlay is active; images: panes of the
  // current tab with an image document.
  void UpdateAutoHide(const qixPoint& mouse, bool modal, bool overlay, std::int32_t images);
  // Whether UpdateAutoHide with these inputs would leave the strip wanted
  // shown.
  bool WantsShownFor(const qixPoint& mouse, bool modal, bool overlay, std::int32_t images) const;
  // Whether UpdateAutoHide with these inputs would change what the next
  // frame shows. The inputs can change within a frame (a slide that has
  // loaded): the view draws one more frame when the strip then starts to
  // slide or its documents are told another strip state, and none when
  // only the wish changes under a strip kept shown.
  bool ChangesFor(const qixPoint& mouse, bool modal, bool overlay, std::int32_t images) const;
  // Before a frame is drawn, after UpdateAutoHide: a strip that rested and
  // is now to slide takes its first step at once, so that the frame shows
  // it moved (the following steps come after each frame, in Update).
  void BeginFrame();
  // kind is the icon class ("error", "warning", "info"); text a
  // translation key or translated text.
  void ShowMessage(const qixString& kind, const qixString& text);
  void LayoutMessage();
  // Around a frame rendered for a screenshot: the message (and with
  // auto-hide the whole strip) is hidden, and shown again afterwards.
  void SetCapturing(bool capturing);
  // The strip slides in and stays for at least that many frames' time
  // (kKeepShownFrame each), whether frames are drawn meanwhile or not.
  void KeepShown(std::int32_t frames);
  // The frames' time left that the strip stays shown for at least, rounded
  // up; 0 once it is up.
  std::int32_t GetKeepShown() const;
  // Milliseconds (rounded up) until the keep-shown time is up, when it
  // still runs; -1 otherwise. The view sleeps no longer than this, so that
  // the strip slides out on time without frames drawn in between.
  int GetKeepShownWaitMs() const;
  // The same for the message line's time; -1 when no message is out.
  int GetMessageWaitMs() const;
  // The nearer of the two: how long the view may sleep without frames.
  int GetWaitMs() const;
  // The strip's clock (steady_clock::now unless set; tests set their own).
  void SetClock(std::function<Clock::time_point()> now);
  // Coming frames still change the strip: it slides, shows or lifts a
  // message, or shrinks a closing tab. The view keeps drawing frames while
  // this holds, so that the strip never stops half way when no input
  // arrives. A strip that rests shown while kept shown does not move.
  bool IsMoving() const;

  // ---- Rocket::Core::EventListener, qixvLogoBar --------------------------
  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}
  bool IsToBeShown() const override { return m_wantedShown || IsKeptShown(); }
  std::int32_t GetSlideStep() const override { return m_progress; }
  Anchor GetLogoAnchor() const override { return {0, static_cast<std::int32_t>(m_topOffset)}; }

  // ---- State ------------------------------------------------------------
  Rocket::Core::ElementDocument* GetDocument() const { return m_document; }
  Rocket::Core::Element* GetTabElement(qixvTab* tab) const;
  std::size_t GetTabCount() const { return m_elements.size(); }
  const qixvTabStripWidths& GetWidths() const { return m_widths; }
  std::int32_t GetAvailableWidth() const { return m_available; }
  std::int32_t GetTabWidth() const { return m_tabWidth; }
  std::int32_t GetHeight() const { return m_height; }
  std::int32_t GetHeightInPixels() const { return DpToPixels(static_cast<float>(m_height)); }
  // The document is loaded and shown (not hidden for a capture).
  bool IsShown() const;
  float GetTopOffset() const { return m_topOffset; }
  float GetBottom() const { return m_bottom; }
  std::int32_t GetProgress() const { return m_progress; }
  bool IsWantedShown() const { return m_wantedShown; }
  bool IsShrinkPending() const { return m_shrinkPending; }
  bool IsClosing() const { return !m_pendingCloses.empty(); }
  bool IsMaximised() const { return m_maximised; }
  // The frames' time left that the message stays out, rounded up; 0 once
  // it is up.
  std::int32_t GetMessageTimer() const;
  std::int32_t GetMessageTop() const { return m_messageTop; }
  qixvTab* GetLastClickedTab() const { return m_lastClicked; }
  const qixvLogoPlacer& GetLogoPlacer() const { return m_logo; }

 private:
  struct PendingClose {
    qixvTab* tab = nullptr;
    bool done = false;
  };
  // What the per-frame steps move.
  struct MovingState {
    std::int32_t progress = 0;
    std::int32_t messageTop = 0;
    bool messageShown = false;
    std::size_t closing = 0;
    bool operator==(const MovingState&) const = default;
  };
  MovingState GetMovingState() const;

  bool AutoHide() const;
  bool IsKeptShown() const;
  bool IsMessageOut() const;
  Clock::time_point Now() const { return m_now ? m_now() : Clock::now(); }
  float PixelsToDp(float pixels) const;
  std::int32_t DpToPixels(float dp) const;
  Rocket::Core::Element* Find(const char* id) const;
  void SetDp(Rocket::Core::Element* element, const char* property, float dp) const;
  void PlaceMessageLeft();
  void PlaceNewTabSection();
  void ShowCurrentRow();
  // One slide step; whether the strip moved.
  bool StepSlide();
  void StepMessage();
  void StepClosing();
  qixvTab* TabOf(const Rocket::Core::Element* element) const;
  void UnbindTab(Rocket::Core::Element* element);
  qixString PreviewMarkup(qixvTab* tab) const;

  qixvTabStripOwner& m_owner;
  qixSettingsManager* m_settings;
  Rocket::Core::Context* m_context = nullptr;
  Rocket::Core::ElementDocument* m_document = nullptr;
  Rocket::Core::Element* m_strip = nullptr;
  Rocket::Core::Element* m_tabs = nullptr;
  Rocket::Core::Element* m_newTabSection = nullptr;
  Rocket::Core::Element* m_message = nullptr;
  Rocket::Core::Element* m_messageText = nullptr;
  Rocket::Core::Element* m_messageIcon = nullptr;
  bool m_maximised = false;
  bool m_exclusiveFullScreen = false;
  qixvTab* m_lastClicked = nullptr;
  qixvTabStripWidths m_widths;
  std::int32_t m_available = 0;
  std::int32_t m_tabWidth = 0;
  bool m_shrinkPending = false;
  std::vector<PendingClose> m_pendingCloses;
  std::map<qixvTab*, Rocket::Core::Element*> m_elements;
  qixvEventBindingList m_stripBindings;
  qixvEventBindingList m_tabBindings;

  std::int32_t m_height = 0;
  bool m_wantedShown = true;
  // Until when KeepShown keeps the strip shown; none when it does not.
  std::optional<Clock::time_point> m_keepShownUntil;
  std::function<Clock::time_point()> m_now;
  std::int32_t m_progress = 0;
  // The last Update changed the strip after its frame was drawn.
  bool m_changedAfterDrawing = false;
  // The last slide step moved the strip: it slides, one step a frame.
  bool m_sliding = false;
  // What the documents were last told of the strip (SetTabStripShown).
  bool m_toldShown = false;
  float m_topOffset = 0;
  float m_bottom = 0;
  // Until when the message is out; none when no message is.
  std::optional<Clock::time_point> m_messageUntil;
  // ShowMessage changed the line after the last frame: one frame shows it.
  bool m_messageChanged = false;
  std::int32_t m_messageTop = kHiddenMessageTop;
  qixvLogoPlacer m_logo;
};
