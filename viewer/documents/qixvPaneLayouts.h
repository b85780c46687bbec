#pragma once
// The pane layouts of a tab and the drop zones of drag and drop.
//
// A layout code is the number of panes times ten plus a variant digit; the
// valid codes are 11, 21, 22, 31..36, 41, 61, 81, 91 and 121, each laid on
// a grid of equal cells (the last column and the last row take the
// remainders, so the panes tile the area exactly):
//   11 1x1 | 21 2x1 left, right | 22 1x2 top, bottom | 31 3x1 | 32 1x3
//   33 2x2: left column, top right, bottom right
//   34 2x2: top left, right column, bottom left
//   35 2x2: top row, bottom left, bottom right
//   36 2x2: top left, top right, bottom row
//   41 2x2, 61 3x2, 81 4x2, 91 3x3, 121 4x3: row by row, left to right.
//
// Closing a pane of a small layout moves the empty pane to the end and
// takes the next smaller layout (GetCloseRule); the grids of six panes and
// more keep their layout. The ten drop zones ("dragoverlays.rml") lie
// around and in the middle of the view while a file is dragged from the
// browser; each offered zone names the layout the tab takes and the pane
// that receives the dropped item (FillDropRules). Zone indices run
// clockwise from the top left: 0 top left, 1 top, 2 top right, 3 right,
// 4 bottom right, 5 bottom, 6 bottom left, 7 left, 8 centre; 9 is never
// offered.
//
// The computations are pure; the drop-zone operations work on the UI
// context and run on the main thread.
#include "foundation/qixString.h"
#include "viewer/render/qixvRenderDevice.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Rocket::Core {
class Context;
class Element;
class ElementDocument;
class EventListener;
}  // namespace Rocket::Core
class qixSettingsManager;

// The rectangle of one pane in pixels of the drawing area (right and bottom
// exclusive), with topRow 1 when it touches the area's top edge.
struct qixvPaneRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t topRow = 1;

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  qixvRect ToRect() const { return {left, top, right, bottom}; }
  bool operator==(const qixvPaneRect&) const = default;
};

// Per zone the layout a drop there leads to (0: not offered) and the pane
// that receives the item.
struct qixvDropRule {
  std::array<std::int32_t, 10> layout{};
  std::array<std::int32_t, 10> pane{};
};
using qixvDropRules = std::map<std::int32_t, qixvDropRule>;

// The layout after a pane is closed and the pane-slot swaps, in order.
struct qixvCloseRule {
  std::int32_t layout = 11;
  std::vector<std::pair<std::int32_t, std::int32_t>> swaps;
};

// What the tab strip and the toolbar take of the view: visible or not, and
// the strip's height and the bar's width in pixels.
struct qixvPaneBars {
  bool tabStripVisible = false;
  std::int32_t tabStripHeight = 0;
  bool toolbarVisible = false;
  std::int32_t toolbarWidth = 0;
};

// One listener registration on an element, kept so that it can be removed.
struct qixvElementBinding {
  Rocket::Core::Element* element = nullptr;
  qixString event;
  Rocket::Core::EventListener* listener = nullptr;
  bool capture = false;
};
using qixvElementBindings = std::vector<qixvElementBinding>;

// Adds the listener to the element (not in the capture phase unless asked)
// and records it.
void AddElementBinding(qixvElementBindings& bindings, Rocket::Core::Element* element, const qixString& event,
                       Rocket::Core::EventListener* listener, bool capture = false);
// Removes every recorded registration and empties the list. The elements
// must still exist (hold a reference until this has run).
void RemoveElementBindings(qixvElementBindings& bindings);

// Loads a GUI document of the "gui" resource folder (QIX_RESOURCE_DIR, else
// beside the program) into the context; one reference for the caller, null
// (logged by the UI library) when it cannot be loaded.
Rocket::Core::ElementDocument* LoadPaneDocument(Rocket::Core::Context& context, const qixString& name);

// True for the fourteen codes above.
bool IsValidLayout(std::int32_t layout);

// The pane rectangles of the layout for a drawing area of the size: the
// area starts below the visible tab strip unless setting 11 ("autohidetabs")
// is on and something is shown, and right of the visible toolbar unless
// setting 62 ("autohidetoolbar") is on and something is shown. settings may
// be null (both settings then off). The area goes to *area when given.
std::vector<qixvPaneRect> ComputePaneRects(std::int32_t layout, const qixvSize& size, const qixvPaneBars& bars,
                                           qixSettingsManager* settings, bool somethingShown,
                                           qixvPaneRect* area = nullptr);
// The pane rectangles of the layout over the area; empty for an invalid
// code.
std::vector<qixvPaneRect> ComputeLayoutRects(std::int32_t layout, const qixvPaneRect& area);
// The cell (column x, row y) of a grid of n columns and k rows over the
// area (both above 0).
qixvPaneRect GridCell(std::int32_t x, std::int32_t y, std::int32_t n, std::int32_t k, const qixvPaneRect& area);

qixvCloseRule GetCloseRule(std::int32_t closedPane, std::int32_t layout);

// The drop rules of layouts 11, 21, 22 and 33..36 (the others offer none).
void FillDropRules(qixvDropRules& rules);

// The swaps that open pane p for a drop: t is the first pane at or after p
// holding an empty document; {t-1, t} down to {p, p+1}, then {1, 2} when p
// is 0 and the old layout is 33, or the layout goes from 21 to 34.
std::vector<std::pair<std::int32_t, std::int32_t>> GetDropSwaps(std::int32_t p, std::int32_t firstEmpty,
                                                                std::int32_t oldLayout, std::int32_t newLayout);

using qixvDropZones = std::array<Rocket::Core::ElementDocument*, 10>;

// Zone placement for a context of W x H pixels: c = (int)(H x 0.06),
// a = 3c, b = 2c, half = a / 2, m = c / 2.
struct qixvZonePlacement {
  qixString classes;
  // Pixels; a side that is not used is -1 ("left" or "right", "top" or
  // "bottom").
  std::int32_t left = -1;
  std::int32_t top = -1;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
// The default placement of zone 0..8.
qixvZonePlacement GetZonePlacement(std::int32_t zone, std::int32_t width, std::int32_t height);
// The centre zone of layouts 21 (upright) and 22 (lying); false for others.
bool GetCentreZonePlacement(std::int32_t layout, std::int32_t width, std::int32_t height,
                            qixvZonePlacement& placement);

// Loads the ten zone documents ("dropzone0".."dropzone9", class
// "dropzonedoc") when the first does not exist, binds "dragover",
// "dragout" and "dragdrop" with the listener into the bindings, and places
// them. They stay hidden. A zone document that cannot be loaded stays null.
void CreateDropZones(qixvDropZones& zones, Rocket::Core::EventListener* listener, Rocket::Core::Context& context,
                     qixvElementBindings& bindings);
// Places zones 0..8 for the context's size; nothing without zone 0.
void PlaceDropZones(qixvDropZones& zones);
// Places the centre zone for layout 21 or 22; other layouts leave it.
void PlaceCentreDropZone(qixvDropZones& zones, std::int32_t layout);
// Releases the ten zone references (unloading them from their context) and
// empties the rules. The bindings must have been removed first.
void DestroyDropZones(qixvDropZones& zones, qixvDropRules& rules);
