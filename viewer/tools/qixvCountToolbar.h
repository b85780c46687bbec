#pragma once
// qixvCountToolbar: the strip in the head of the count tracker: start or
// stop counting ("ctcount"), delete every count mark ("ctdelete"), export
// the counts ("ctexport"), and the indicator of the two classes the left
// and the right mouse button place while counting ("countMouse" with
// "mouseRedBlue", "mouseGreenYellow" while Ctrl is held, "mouseWhiteBlack"
// while Shift alone is held; shown only while counting).
//
// Main thread only; a member of its tracker.
#include "viewer/gui/qixvWindowToolbar.h"

#include <cstdint>

class qixvCountTracker;

class qixvCountToolbar final : public qixvWindowToolbar {
 public:
  qixvCountToolbar(qixvUiView* view, qixvCountTracker& owner);

  // The strip in the parent, its three buttons (28 each) and the
  // indicator.
  void Build(Rocket::Core::Element* parent);
  // Clicks on shown, enabled buttons.
  void ProcessEvent(Rocket::Core::Event& event) override;
  // The three buttons are enabled while the tracker has a document.
  void UpdateButtons() override;
  // The start or stop state of "ctcount" and the indicator's visibility.
  void SetCountingState();
  // bit 0 Ctrl, bit 1 Shift; other bits are ignored.
  void SetMousePair(std::int32_t modifiers);
  // The indicator's container (null before Build).
  Rocket::Core::Element* GetMouseIndicator() const { return m_mouseIndicator; }
  // The class of the indicator's pair; empty before Build.
  qixString GetMousePairClass() const;

  // The indicator class and the counter tool's list positions of a set of
  // modifier keys.
  struct Pair {
    const char* indicatorClass;
    std::int32_t left;
    std::int32_t right;
  };
  static Pair PairFor(std::int32_t modifiers);

 private:
  qixvCountTracker& m_owner;
  Rocket::Core::Element* m_mouseIndicator = nullptr;
};
