#pragma once
// qixvToolTma: the view's tool (id 5) for the tissue micro-array grids of
// the image document under the pointer. It places a new grid (or all grids
// of a layout just read) under the pointer until the button is released,
// moves a grid dragged by its outline, drags single cores (which become
// anchors and bend their rows and columns), opens the core menu on a right
// click, and in scoring mode hands F5 to F12 to the TMA window. Every event
// it does not use goes on to the pointer tool (id 0), so Tab and
// Shift+Tab still step through the cores.
//
// Points: pane points are whole pixels from the pane's top left; image
// points are pixels from the image centre. The grids are borrowed from the
// document's grid set; the tool checks that a grid it remembers is still
// in the set before it uses it.
//
// Main thread only.
#include "viewer/annotationtools/qixvTool.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/tools/qixvTmaCoreMenu.h"

#include <cstdint>
#include <functional>

class qixvTmaArray;
class qixvTmaCore;
class qixvTmaGrid;

// The switch to the TMA tool: scoring; or a new grid of columns x rows
// cores of the radius (micrometres); or, with keepGrids, all grids follow
// the pointer.
class qixvToolTmaConstructParams final : public qixvToolConstructParams {
 public:
  bool scoring = false;
  bool keepGrids = false;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  float coreRadiusUm = 0.0f;
};

class qixvToolTma final : public qixvTool, public qixvMenuListener {
 public:
  explicit qixvToolTma(qixvToolManager& manager);
  ~qixvToolTma() override;

  void Activate(std::int32_t reserved, qixvToolConstructParams* params) override;
  void Deactivate(std::int32_t reserved) override;
  // Chosen again: as Activate, so that a new grid or scoring asked for
  // while the tool is current is not lost (none: editing).
  void Reactivate(qixvToolConstructParams* params) override { Activate(0, params); }
  std::int32_t GetToolId() const override { return qixvToolTmaId; }
  // 2 (the pan hand) while placing, or over an outline when not scoring
  // and no popup is open; no root menu open and the pointer over the
  // image; else 0.
  std::int32_t GetCursor() const override;
  bool OverridesCursor() const override { return true; }

  void OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
               std::int32_t modifiers, bool anchored) override;
  void OnMouseMove(const qixvPointerEvent& event) override;
  void OnMouseDown(const qixvPointerEvent& event) override;
  void OnMouseUp(const qixvPointerEvent& event) override;
  void OnClick(const qixvPointerEvent& event) override;
  void OnDoubleClick(const qixvPointerEvent& event) override;
  void OnDragStart(const qixvPointerEvent& event) override;
  void OnDrag(const qixvPointerEvent& event) override;
  void OnDragEnd(const qixvPointerEvent& event) override;
  void OnKeyDown(std::int32_t key, std::int32_t modifiers) override;
  void OnKeyUp(std::int32_t key, std::int32_t modifiers) override;

  // The core menu's entries.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

  // Escape (or clearing) while placing: the grid being placed goes, or,
  // when all grids were moving, every grid of the window's set and its
  // layout name. True when all grids were removed.
  bool CancelPlacement(qixvTmaArray* windowArray);

  // ---- Hooks and state ---------------------------------------------------
  // The grid set of a document; by default the image document's.
  std::function<qixvTmaArray*(qixvDocument* document)> findArray;
  // The TMA window's ScoreByShortcut (0 for F5 ... 7 for F12).
  std::function<void(std::int32_t index)> scoreByShortcut;

  qixvTmaCoreMenu& GetCoreMenu() { return m_menu; }
  bool IsPlacing() const { return m_placing; }
  bool IsScoring() const { return m_scoring; }
  bool IsOverOutline() const { return m_overOutline; }
  qixvTmaGrid* GetCurrentGrid() const { return m_currentGrid; }
  qixvState* GetDragTarget() const { return m_dragTarget; }

 private:
  qixvDocument* Document() const;
  qixvTmaArray* ArrayOf(qixvDocument* document) const;
  qixvTool& Pointer() const;
  float ViewScale(qixvDocument* document) const;
  // The pane point in the view's context (the viewport's left and top
  // added).
  qixPoint InView(qixvDocument* document, const qixPoint& panePoint) const;
  // Forgets a remembered grid that its set no longer holds.
  void CheckGrid(qixvTmaArray* array);
  bool HitGrids(qixvTmaArray& array, const qixPointF& image, float scale, qixvTmaGrid*& grid, qixvTmaCore*& core,
                std::int32_t& column, std::int32_t& row) const;
  void ShowCoreMenu(qixvTmaArray& array, qixvTmaGrid* grid, qixvTmaCore* core, std::int32_t column,
                    std::int32_t row, const qixPoint& at);

  qixvTmaCoreMenu m_menu;
  qixvState* m_dragTarget = nullptr;
  qixvTmaGrid* m_currentGrid = nullptr;
  std::int32_t m_dragColumn = 0;
  std::int32_t m_dragRow = 0;
  bool m_placing = false;
  qixPointF m_lastPoint;
  bool m_menuCreated = false;
  bool m_overOutline = false;
  bool m_scoring = false;
};

// The view's tool factory with the TMA tool for id 5 (the other ids from
// the base factory).
qixvToolManager::ToolFactory qixvWithTmaTool(qixvToolManager::ToolFactory base);
