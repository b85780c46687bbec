/*
 * Turns a layout code into pane rectangles, decides how panes are reordered when one closes or an
 * item is dropped, and manages the documents that serve as drop targets. ComputePaneRects cuts the
 * visible bars off the view and hands the rest to ComputeLayoutRects, which builds its panes from
 * GridCell. The tables in GetCloseRule, FillDropRules and GetDropSwaps rely on the pane order
 * ComputeLayoutRects returns, so a change of order there must be carried into all three.
 * CreateDropZones ends in PlaceDropZones; PlaceCentreDropZone may then override zone 8 until zones
 * are placed again. Zones, rules and bindings belong to the caller and are passed in.
 */
#include "viewer/documents/qixvPaneLayouts.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"

namespace {

constexpr std::int32_t kSettingAutoHideTabs = 11;
constexpr std::int32_t kSettingAutoHideToolbar = 62;

bool ReadBool(qixSettingsManager* settings, std::int32_t id)
{
  if (settings == nullptr) return false;
  try {
    return settings->GetSetting(id).GetBool();
  } catch (const qixException&) {
    return false;  // an id the manager does not know counts as off
  }
}

// The union of two cells: the first's left, top and top row, the second's
// right and bottom.
qixvPaneRect Span(const qixvPaneRect& first, const qixvPaneRect& last)
{
  // Takes topRow from the first cell, so the cell nearer the top left must be passed first. In
  // layout 36 the bottom row spans cells (0, 1) and (1, 1) and gets topRow 0.
  return {first.left, first.top, last.right, last.bottom, first.topRow};
}

std::vector<qixvPaneRect> RowByRow(std::int32_t n, std::int32_t k, const qixvPaneRect& area)
{
  std::vector<qixvPaneRect> rects;
  // Rows form the outer loop, so pane index is y * n + x: in layout 61 (3 x 2) pane 4 is the
  // middle cell of the bottom row.
  for (std::int32_t y = 0; y < k; ++y)
    for (std::int32_t x = 0; x < n; ++x) rects.push_back(GridCell(x, y, n, k, area));
  return rects;
}

void SetPixels(Rocket::Core::Element* element, const char* name, std::int32_t value)
{
  // A negative value stands for an unused side. Removing the property matters because a zone is
  // placed repeatedly: a left over "left" would otherwise still act beside a new "right".
  if (value < 0) {
    element->RemoveProperty(name);
    return;
  }
  element->SetProperty(name, FormatString("%dpx", value));
}

void Apply(Rocket::Core::ElementDocument* zone, const qixvZonePlacement& placement)
{
  if (zone == nullptr) return;
  // Placements from GetCentreZonePlacement carry no classes, so the zone keeps the ones it got
  // from GetZonePlacement.
  if (!placement.classes.empty()) zone->SetClassNames(placement.classes);
  SetPixels(zone, "left", placement.left);
  SetPixels(zone, "top", placement.top);
  SetPixels(zone, "right", placement.right);
  SetPixels(zone, "bottom", placement.bottom);
  SetPixels(zone, "width", placement.width);
  SetPixels(zone, "height", placement.height);
}

}  // namespace

void AddElementBinding(qixvElementBindings& bindings, Rocket::Core::Element* element, const qixString& event,
                       Rocket::Core::EventListener* listener, bool capture)
{
  // Keeps null pointers out of the list, so RemoveElementBindings can dereference every entry
  // without a check.
  if (element == nullptr || listener == nullptr) return;
  element->AddEventListener(event, listener, capture);
  bindings.push_back({element, event, listener, capture});
}

void RemoveElementBindings(qixvElementBindings& bindings)
{
  // Event, listener and capture flag must equal those used when adding, or the registration is not
  // found; that is why all three are stored. Clearing the list afterwards makes a second call do
  // nothing.
  for (const qixvElementBinding& b : bindings) b.element->RemoveEventListener(b.event, b.listener, b.capture);
  bindings.clear();
}

Rocket::Core::ElementDocument* LoadPaneDocument(Rocket::Core::Context& context, const qixString& name)
{
  return context.LoadDocument(qixString(GetResourceFolder("gui").Join(name)));
}

bool IsValidLayout(std::int32_t layout)
{
  // Must list the same codes as the switch in ComputeLayoutRects: a code accepted here but without
  // a case there would yield no panes.
  switch (layout) {
    case 11: case 21: case 22: case 31: case 32: case 33: case 34: case 35: case 36:
    case 41: case 61: case 81: case 91: case 121:
      return true;
    default:
      return false;
  }
}

std::vector<qixvPaneRect> ComputePaneRects(std::int32_t layout, const qixvSize& size, const qixvPaneBars& bars,
                                           qixSettingsManager* settings, bool somethingShown, qixvPaneRect* area)
{
  qixvPaneRect drawing{0, 0, size.width, size.height, 1};
  // Auto-hide counts only while something is shown, so an empty view keeps its bars. With a 1920 x
  // 1080 view, a strip of 30 and a toolbar of 50, both staying, the area is (50, 30) to (1920,
  // 1080) and layout 21 splits it at x = 985.
  if (bars.tabStripVisible && !(somethingShown && ReadBool(settings, kSettingAutoHideTabs)))
    drawing.top = bars.tabStripHeight;
  if (bars.toolbarVisible && !(somethingShown && ReadBool(settings, kSettingAutoHideToolbar)))
    drawing.left = bars.toolbarWidth;
  if (area != nullptr) *area = drawing;
  return ComputeLayoutRects(layout, drawing);
}

qixvPaneRect GridCell(std::int32_t x, std::int32_t y, std::int32_t n, std::int32_t k, const qixvPaneRect& area)
{
  const std::int32_t w = area.right - area.left;
  const std::int32_t h = area.bottom - area.top;
  // Remainders are set aside so that the other cells come out equal, and are added to the last
  // column and row. For a width of 100 and n = 3, l is 1: the cells start at 0, 33 and 66, and the
  // last is 34 wide and ends at 100.
  const std::int32_t l = w % n;
  const std::int32_t e = h % k;
  qixvPaneRect cell;
  cell.left = area.left + (w - l) * x / n;
  cell.top = area.top + (h - e) * y / k;
  std::int32_t width = (w - l) / n;
  if (n == 1)
    width = w;
  else if (x == n - 1 && l != 0)
    width = (w - l) / n + l;
  if (k == 1)
    cell.bottom = cell.top + h;
  else if (y == k - 1 && e != 0)
    cell.bottom = area.top + e + (h - e) * y / k + (h - e) / k;
  else
    cell.bottom = cell.top + (h - e) / k;
  cell.right = cell.left + width;
  cell.topRow = y == 0 ? 1 : 0;
  return cell;
}

std::vector<qixvPaneRect> ComputeLayoutRects(std::int32_t layout, const qixvPaneRect& area)
{
  // Layouts 33 to 36 are a 2 x 2 grid with two neighbouring cells merged. The order in each list
  // is the pane index that the close and drop tables refer to.
  auto cell = [&](std::int32_t x, std::int32_t y) { return GridCell(x, y, 2, 2, area); };
  switch (layout) {
    case 11: return {area};
    case 21: return RowByRow(2, 1, area);
    case 22: return RowByRow(1, 2, area);
    case 31: return RowByRow(3, 1, area);
    case 32: return RowByRow(1, 3, area);
    case 33: return {Span(cell(0, 0), cell(0, 1)), cell(1, 0), cell(1, 1)};
    case 34: return {cell(0, 0), Span(cell(1, 0), cell(1, 1)), cell(0, 1)};
    case 35: return {Span(cell(0, 0), cell(1, 0)), cell(0, 1), cell(1, 1)};
    case 36: return {cell(0, 0), cell(1, 0), Span(cell(0, 1), cell(1, 1))};
    case 41: return RowByRow(2, 2, area);
    case 61: return RowByRow(3, 2, area);
    case 81: return RowByRow(4, 2, area);
    case 91: return RowByRow(3, 3, area);
    case 121: return RowByRow(4, 3, area);
    default: return {};
  }
}

// The swaps run in order and carry the closed pane to the last slot, which the smaller layout no
// longer has. A p that matches no test gets no swaps, as for a pane that is already last.
qixvCloseRule GetCloseRule(std::int32_t p, std::int32_t layout)
{
  using Swaps = std::vector<std::pair<std::int32_t, std::int32_t>>;
  const Swaps none;
  const Swaps s01_12{{0, 1}, {1, 2}};
  const Swaps s12{{1, 2}};
  switch (layout) {
    case 21:
    case 22:
      return {11, p == 0 ? Swaps{{0, 1}} : none};
    case 31:
    case 32:
      return {layout == 31 ? 21 : 22, p == 0 ? s01_12 : p == 1 ? s12 : none};
    case 33:
      // Closing the left column leaves two stacked panes, hence 22; closing either right pane
      // leaves the column beside the other one, hence 21.
      if (p == 0) return {22, s01_12};
      return {21, p == 1 ? s12 : none};
    case 34:
      // Panes A, B, C become B, C, A after two swaps; the third gives C, B, A. So C, from the
      // bottom left, becomes the left pane and B stays on the right.
      if (p == 0) return {21, {{0, 1}, {1, 2}, {0, 1}}};
      if (p == 1) return {22, s12};
      return {21, none};
    case 35:
      if (p == 0) return {21, s01_12};
      return {22, p == 1 ? s12 : none};
    case 36:
      if (p == 0) return {22, s01_12};
      if (p == 1) return {22, s12};
      return {21, none};
    case 41:
      // Panes A, B, C, D become B, C, D, A and then C, B, D, A. In layout 33 C fills the left
      // column, while B and D keep their places on the right.
      if (p == 0) return {33, {{0, 1}, {1, 2}, {2, 3}, {0, 1}}};
      if (p == 1) return {33, {{1, 2}, {2, 3}, {1, 2}}};
      if (p == 2) return {33, {{2, 3}}};
      return {33, none};
    case 61:
    case 81:
    case 91:
    case 121:
      // The larger grids keep the empty pane where it is, so nothing moves.
      return {layout, none};
    default:
      return {11, none};
  }
}

void FillDropRules(qixvDropRules& rules)
{
  rules.clear();
  // Zone order: top left, top, top right, right, bottom right, bottom,
  // bottom left, left, centre, (9). {layout, pane}; layout 0: not offered.
  struct Entry {
    std::int32_t layout;
    std::int32_t pane;
  };
  auto add = [&](std::int32_t layout, std::array<Entry, 9> entries) {
    qixvDropRule rule;
    // Fills nine of the ten slots; slot 9 keeps the zero from the rule's initialiser and so is not
    // offered.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      rule.layout[i] = entries[i].layout;
      rule.pane[i] = entries[i].pane;
    }
    rules[layout] = rule;
  };
  const Entry no{0, 0};
  add(11, {no, {22, 0}, no, {21, 1}, no, {22, 1}, no, {21, 0}, no});
  // The first element must be an Entry expression, here or as "no": a bare pair of braces in that
  // place would be taken as the initialiser of the whole inner array and the list would not
  // compile. Reading example: zone 1 gives {35, 0}, so the item takes the new top row and the two
  // old panes go below it.
  add(21, {Entry{34, 0}, {35, 0}, {33, 1}, {31, 2}, {33, 2}, {36, 2}, {34, 2}, {31, 0}, {31, 1}});
  add(22, {Entry{36, 0}, {32, 0}, {36, 1}, {34, 1}, {35, 2}, {32, 2}, {35, 1}, {33, 0}, {32, 1}});
  add(33, {Entry{41, 0}, no, no, no, no, no, {41, 2}, no, no});
  add(34, {no, no, Entry{41, 1}, no, {41, 3}, no, no, no, no});
  add(35, {Entry{41, 0}, no, {41, 1}, no, no, no, no, no, no});
  add(36, {no, no, no, no, Entry{41, 3}, no, {41, 2}, no, no});
}

std::vector<std::pair<std::int32_t, std::int32_t>> GetDropSwaps(std::int32_t p, std::int32_t firstEmpty,
                                                                std::int32_t oldLayout, std::int32_t newLayout)
{
  std::vector<std::pair<std::int32_t, std::int32_t>> swaps;
  // Moves the empty pane up one slot at a time, which keeps the other panes in order: p = 0 and
  // firstEmpty = 2 turn A, B, empty into empty, A, B.
  for (std::int32_t t = firstEmpty; t > p; --t) swaps.emplace_back(t - 1, t);
  // For p = 0 in layout 33 the loop gives empty, A, B, C; this swap makes it empty, B, A, C. In
  // layout 41 the old left column A then lands at the bottom left and B stays at the top right.
  if ((p == 0 && oldLayout == 33) || (oldLayout == 21 && newLayout == 34)) swaps.emplace_back(1, 2);
  return swaps;
}

qixvZonePlacement GetZonePlacement(std::int32_t zone, std::int32_t w, std::int32_t h)
{
  // The cast truncates. For 1920 x 1080, c is 64, a 192, b 128, half 96 and m 32, so zone 1 starts
  // at x = 960 - 96 = 864. Sizes follow the height alone; the width only affects centring.
  const std::int32_t c = static_cast<std::int32_t>(h * 0.06);
  const std::int32_t a = 3 * c;
  const std::int32_t b = 2 * c;
  const std::int32_t half = a / 2;
  const std::int32_t m = c / 2;
  qixvZonePlacement z;
  z.width = a;
  z.height = b;
  switch (zone) {
    case 0: z.classes = "dropzone dropzonetl"; z.left = m; z.top = m; break;
    case 1: z.classes = "dropzone dropzonet"; z.top = m; z.left = w / 2 - half; break;
    case 2: z.classes = "dropzone dropzonetr"; z.top = m; z.right = m; break;
    // The side zones stand upright, so width and height trade places against the defaults set
    // above.
    case 3: z.classes = "dropzone dropzoner"; z.right = m; z.top = h / 2 - half; z.width = b; z.height = a; break;
    case 4: z.classes = "dropzone dropzonebr"; z.bottom = m; z.right = m; break;
    case 5: z.classes = "dropzone dropzoneb"; z.bottom = m; z.left = w / 2 - half; break;
    case 6: z.classes = "dropzone dropzonebl"; z.bottom = m; z.left = m; break;
    case 7: z.classes = "dropzone dropzonel"; z.left = m; z.top = h / 2 - half; z.width = b; z.height = a; break;
    case 8: z.classes = "dropzone dropzonec"; z.left = w / 2 - half; z.top = h / 2 - c; break;
    default: z.width = 0; z.height = 0; break;
  }
  return z;
}

bool GetCentreZonePlacement(std::int32_t layout, std::int32_t w, std::int32_t h, qixvZonePlacement& placement)
{
  const std::int32_t c = static_cast<std::int32_t>(h * 0.06);
  placement = qixvZonePlacement();
  // Upright over the vertical seam between the two panes: at 1920 x 1080 it is 128 x 192 at (896,
  // 444).
  if (layout == 21) {
    placement.left = w / 2 - c;
    placement.top = h / 2 - (3 * c) / 2;
    placement.width = 2 * c;
    placement.height = 3 * c;
    return true;
  }
  if (layout == 22) {
    placement.left = w / 2 - (3 * c) / 2;
    placement.top = h / 2 - c;
    placement.width = 3 * c;
    placement.height = 2 * c;
    return true;
  }
  return false;
}

void CreateDropZones(qixvDropZones& zones, Rocket::Core::EventListener* listener, Rocket::Core::Context& context,
                     qixvElementBindings& bindings)
{
  // Zone 0 stands for the whole set: once it exists, a call loads and binds nothing and just
  // places the zones again, so a different listener passed then has no effect.
  if (zones[0] == nullptr) {
    for (std::int32_t i = 0; i < 10; ++i) {
      // Zones loaded by an earlier call that failed on zone 0 are kept, which avoids a second
      // document and double bindings.
      if (zones[i] != nullptr) continue;
      Rocket::Core::ElementDocument* zone = LoadPaneDocument(context, "dragoverlays.rml");
      if (zone == nullptr) continue;
      zone->SetId(FormatString("dropzone%d", i));
      if (!zone->IsClassSet("dropzonedoc")) zone->SetClass("dropzonedoc", true);
      for (const char* event : {"dragover", "dragout", "dragdrop"})
        AddElementBinding(bindings, zone, event, listener, false);
      zones[i] = zone;
    }
  }
  PlaceDropZones(zones);
}

void PlaceDropZones(qixvDropZones& zones)
{
  if (zones[0] == nullptr) return;
  Rocket::Core::Context* context = zones[0]->GetContext();
  if (context == nullptr) return;
  const Rocket::Core::Vector2i size = context->GetDimensions();
  // Zone 9 is left out, and zone 8 returns to its default, so PlaceCentreDropZone has to run after
  // this to take effect.
  for (std::int32_t i = 0; i < 9; ++i) Apply(zones[i], GetZonePlacement(i, size.x, size.y));
}

void PlaceCentreDropZone(qixvDropZones& zones, std::int32_t layout)
{
  if (zones[8] == nullptr) return;
  Rocket::Core::Context* context = zones[8]->GetContext();
  if (context == nullptr) return;
  const Rocket::Core::Vector2i size = context->GetDimensions();
  qixvZonePlacement placement;
  if (GetCentreZonePlacement(layout, size.x, size.y, placement)) Apply(zones[8], placement);
}

void DestroyDropZones(qixvDropZones& zones, qixvDropRules& rules)
{
  for (Rocket::Core::ElementDocument*& zone : zones) {
    if (zone == nullptr) continue;
    // Unloading comes first, while the reference from LoadPaneDocument still keeps the document
    // alive. After RemoveReference the pointer may be dangling, so it is cleared at once, which
    // also lets CreateDropZones load again.
    if (Rocket::Core::Context* context = zone->GetContext()) context->UnloadDocument(zone);
    zone->RemoveReference();
    zone = nullptr;
  }
  rules.clear();
}
