#pragma once
// What the main toolbar's tests share: the toolbar's settings in memory
// with their defaults, a host that records what the toolbar asks and plays
// the tool manager (a tool change comes back as OnToolChanged), and a
// document that is its own image document.
#include "foundation/qixSettingsManager.h"
#include "tests/common/MemorySettings.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/gui/qixvToolbarHost.h"

#include <string>
#include <vector>

namespace qixvguitest {

class ToolbarSettings final : public qixtest::MemorySettings {
 public:
  ToolbarSettings() : MemorySettings(ViewerTable{}) {}
};

// A slide in a pane: its own image document.
class SlideDocument final : public qixvDocument {
 public:
  SlideDocument() : qixvDocument(nullptr, nullptr) {}
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer&) override { return std::make_unique<SlideDocument>(); }
  std::int32_t Render(qixvRenderDevice&, Rocket::Core::Element*) override { return 0; }
  void RequestTiles(qixvRenderDevice&) override {}
  qixvDocument* GetImageDocument() override { return this; }
  qixString GetTitle() override { return "slide"; }
  void RequestStop() override {}
  void OnMouseEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnKey(std::int32_t, std::int32_t, std::int32_t) override {}
  bool IsPlaceholder() override { return false; }
};

class RecordingToolbarHost final : public qixvToolbarHost {
 public:
  void SetTool(const qixvToolbarToolRequest& request) override
  {
    tools.push_back(request);
    locked = request.locked;
    if (toolbar == nullptr) return;
    // The tool manager tells its listeners; the pointer's button id names
    // no toolbar button.
    qixString buttonId = "pointer";
    if (request.tool == qixvToolbarToolAnnotation) buttonId = "tannotation" + request.kind;
    if (request.tool == qixvToolbarToolFavourite) buttonId = request.buttonId;
    toolbar->OnToolChanged(buttonId, request.locked);
  }
  bool IsCurrentToolLocked() override { return locked; }
  std::vector<qixvToolbarFavourite> GetFavourites() override { return favourites; }
  void ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y) override { Note("shortcuts", x, y); }
  void ToggleWindow(const qixString& name) override { calls.push_back("toggle " + name); }
  bool HasCurrentTab() override { return true; }
  qixvDocument* GetActiveDocument() override { return active; }
  void FocusActivePane() override { ++paneFocus; }
  bool TabCanSynchronise() override { return tabCan; }
  bool TabHasSynchroniser() override { return tabSyncing; }
  void StartTabSynchronising() override { calls.push_back("start tab sync"); }
  void StopTabSynchronising() override { calls.push_back("stop tab sync"); }
  bool AreWindowsSynchronised() override { return windowsSynced; }
  bool CanSynchroniseWindows() override { return windowsCan; }
  void SynchroniseWindows() override { calls.push_back("sync windows"); }
  void DesynchroniseWindows() override { calls.push_back("desync windows"); }
  std::int32_t GetFocalPlaneCount(qixvDocument*) override { return planes; }
  std::int32_t GetFocusPlane(qixvDocument*) override { return plane; }
  void StepFocus(qixvDocument*, std::int32_t delta) override { calls.push_back("step " + std::to_string(delta)); }
  void FocusAtPoint(qixvDocument*) override { calls.push_back("focus at point"); }
  void OpenReviewSettings(qixvDocument*, bool startAtOnce) override
  {
    calls.push_back(startAtOnce ? "review now" : "review settings");
  }
  void UpdateFocusText(qixvDocument*, std::int32_t shown, Rocket::Core::Element*) override
  {
    calls.push_back("focus text " + std::to_string(shown));
  }
  void ShowLensMenu(qixvDocument*, std::int32_t x, std::int32_t y) override { Note("lens menu", x, y); }

  void Note(const char* what, std::int32_t x, std::int32_t y)
  {
    calls.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
  }

  qixvToolbar* toolbar = nullptr;
  std::vector<qixvToolbarToolRequest> tools;
  std::vector<std::string> calls;
  std::vector<qixvToolbarFavourite> favourites;
  qixvDocument* active = nullptr;
  bool locked = false;
  bool tabCan = false;
  bool tabSyncing = false;
  bool windowsSynced = false;
  bool windowsCan = false;
  std::int32_t planes = 1;
  std::int32_t plane = 0;
  int paneFocus = 0;
};

// The "qixviewstate" text of a favourite with a circle, a ruler, or no
// annotation at all; the title is markup (escaped by the caller).
inline qixString FavouriteXml(const char* shape, const char* title)
{
  qixString annotation;
  if (qixString(shape) == "circle")
    annotation = "<annotation type='circle' displayname='c' color='#ff0000'><x>1</x><y>2</y><radius>5</radius>"
                 "<measuretype>2</measuretype></annotation>";
  else if (qixString(shape) == "ruler")
    annotation = "<annotation type='linearmeasure' displayname='r' color='#00ff00'><x1>0</x1><y1>0</y1>"
                 "<x2>3</x2><y2>4</y2></annotation>";
  return "<qixviewstate><title>" + qixString(title) + "</title><coordformat>pixels</coordformat><scale>1</scale>"
         "<x>0</x><y>0</y><z>0</z>" + annotation + "</qixviewstate>";
}

}  // namespace qixvguitest
