#pragma once
// qixvTmaToolbar: the navigation strip of the TMA window: back ("up"),
// previous core ("left"), next core ("right") and the CSV export
// ("export"), followed by the element "tmaProgress" where the window shows
// its progress text. The buttons follow the window's state (Refresh, each
// frame); the window is reached through qixvTmaToolbarHost.
//
// Main thread only.
#include "viewer/gui/qixvWindowToolbar.h"

#include <cstdint>

class qixvTmaArray;
class qixvToolManager;

// What the toolbar asks of the TMA window.
class qixvTmaToolbarHost {
 public:
  virtual ~qixvTmaToolbarHost() = default;
  // The window's state: 1 no grids yet, 2 editing, 3 a layout being made,
  // 4 scoring.
  virtual std::int32_t GetTmaState() const = 0;
  virtual void SetTmaState(std::int32_t state, bool save) = 0;
  // The grid set of the window's document, or null.
  virtual qixvTmaArray* GetTmaArray() = 0;
  // The view's tool manager, or null.
  virtual qixvToolManager* GetToolManager() = 0;
  // One core forward (Tab), wrapping past the end.
  virtual void NextCore() = 0;
  // The CSV export menu at the point (context pixels).
  virtual void ShowExportMenu(std::int32_t x, std::int32_t y) = 0;
};

class qixvTmaToolbar final : public qixvWindowToolbar {
 public:
  qixvTmaToolbar(qixvUiView* view, qixvTmaToolbarHost& host);

  // The strip, its four buttons (28 wide each, added to the total width),
  // the progress element; then Refresh.
  void Create(Rocket::Core::Element* parent) override;
  // "up" from state 2 on, "left" in state 4, "right" in states 2 and 4,
  // "export" in state 4.
  void Refresh();
  void UpdateButtons() override { Refresh(); }
  // Clicks on shown, enabled buttons.
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Shift+Tab to the view's tool, once more when that left no current core.
  void PreviousCore();

 private:
  qixvTmaToolbarHost& m_host;
};
