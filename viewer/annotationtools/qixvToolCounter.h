#pragma once
// qixvToolCounter: cell counting. Each click of the left or right button
// puts one count mark of that button's colour class at the pointer and hands
// it to the image document at once; the middle button places nothing. The
// pointer tool handles every other mouse event, the wheel and the keys,
// except Escape, which ends counting when it is released.
//
// The counting switch (endCounting) is the count tracker's toggle; without
// one, ending counting goes back to the pointer tool. Main thread only.
#include "viewer/annotationtools/qixvTool.h"

#include <array>
#include <functional>

class qixvToolCounter final : public qixvTool {
 public:
  // showAnnotations turns the setting "annotations" / "show" on (may be
  // empty).
  qixvToolCounter(qixvToolManager& manager, std::function<void()> showAnnotations);

  void Activate(std::int32_t reserved, qixvToolConstructParams* params) override;
  void Deactivate(std::int32_t reserved) override;
  void Reactivate(qixvToolConstructParams* params) override { Activate(0, params); }
  std::int32_t GetToolId() const override { return qixvToolCounterId; }

  void OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
               std::int32_t modifiers, bool anchored) override;
  // Moves, presses, releases and drags are the pointer tool's.
  qixvTool* GetPassOnTool(std::int32_t kind) const override;
  void OnClick(const qixvPointerEvent& event) override;
  void OnKeyDown(std::int32_t key, std::int32_t modifiers) override;
  void OnKeyUp(std::int32_t key, std::int32_t modifiers) override;

  // Places one mark of the class (an index into kClassIcons) at the
  // pointer in the active image document. False when nothing was placed.
  bool PlaceCount(const qixPointF& imagePoint, std::int32_t classIndex);

  static constexpr std::array<const char*, 6> kClassIcons = {"redcount2",   "bluecount2",  "greencount2",
                                                             "yellowcount2", "whitecount2", "blackcount2"};

  // The classes of the left and right button; the counting toolbar sets
  // them.
  std::int32_t leftClass = 0;
  std::int32_t rightClass = 1;
  // Whether counting is on, and how it is switched off (the count
  // tracker's toggle); Deactivate and the release of Escape end counting.
  bool counting = false;
  std::function<void()> endCounting;

 private:
  qixvTool* PointerTool() const;
  void EndCounting();

  std::function<void()> m_showAnnotations;
};
