#pragma once
// Where the logo container of the tab strip's document ("logoContainer")
// stands: the tab strip (top edge) and the toolbar (left edge) hide
// themselves and slide back in, and the logo follows one of the two, so
// that it leaves with the bar that hides and comes back with the bar that
// slides in. The tab strip owns one placer and calls Update at the end of
// its per-frame update, after it advanced its own slide.
//
// The state of a bar comes from its flag and step alone, not from the way
// it happens to be moving:
//   shown: to be shown, step 8;   appearing: to be shown, step below 8;
//   disappearing: not to be shown, step above 0;   hidden: not, step 0.
// Main thread only.
#include <cstdint>

namespace Rocket::Core {
class Element;
}

// What the placer reads of a bar (the tab strip and the toolbar implement
// it).
class qixvLogoBar {
 public:
  struct Anchor {
    std::int32_t left = 0;  // dp
    std::int32_t top = 0;   // dp
  };

  virtual ~qixvLogoBar() = default;
  // Whether the bar is to be shown (the target of its slide).
  virtual bool IsToBeShown() const = 0;
  // 0 (fully out of view) to 8 (fully in view).
  virtual std::int32_t GetSlideStep() const = 0;
  // Where the logo stands while following the bar, in dp; {0, 0} when the
  // bar is fully in view. The tab strip's is {0, its top offset}, the
  // toolbar's {its left offset, 0}.
  virtual Anchor GetLogoAnchor() const = 0;

 protected:
  qixvLogoBar() = default;
  qixvLogoBar(const qixvLogoBar&) = default;
  qixvLogoBar& operator=(const qixvLogoBar&) = default;
};

class qixvLogoPlacer final {
 public:
  enum class BarState { Shown, Appearing, Disappearing, Hidden };
  static BarState StateOf(const qixvLogoBar& bar);

  // No element and no bars until Attach; follows the tab strip.
  qixvLogoPlacer() = default;
  qixvLogoPlacer(const qixvLogoPlacer&) = delete;
  qixvLogoPlacer& operator=(const qixvLogoPlacer&) = delete;

  // When the tab strip loads its document: the element "logoContainer",
  // the strip itself and the view's toolbar, all borrowed (each may be
  // null; Update then does what it can).
  void Attach(Rocket::Core::Element* element, const qixvLogoBar* tabStrip, const qixvLogoBar* toolbar);
  // Chooses the bar to follow (the tab strip when shown, else the toolbar
  // when shown, else the one bar that is appearing, the tab strip when only
  // it appears, otherwise as before) and sets the element's "top" and
  // "left" to that bar's anchor in dp, every call.
  void Update();

  bool FollowsTabStrip() const { return m_followsTabStrip; }
  // The anchor of the bar followed ({0, 0} without it).
  qixvLogoBar::Anchor GetAnchor() const;

 private:
  Rocket::Core::Element* m_element = nullptr;
  const qixvLogoBar* m_tabStrip = nullptr;
  const qixvLogoBar* m_toolbar = nullptr;
  bool m_followsTabStrip = true;
};
