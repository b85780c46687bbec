/*
 * Runs the window in which a region of the shown image is framed, scaled and queued for export.
 * SetRegion must come first: it stores the document, pane and region, fills the lens and scale
 * choices and shows the window. Mouse, key and field events then change either the region or the
 * factor, and both paths end in UpdateSizeText, which recomputes the output size. The region is
 * kept twice, in context coordinates for drawing and relative to the pane for the export. Update
 * moves the overlay frame by frame, and Accept passes the result to the document's export queue.
 */
#include "viewer/export/qixvExport.h"

#include "foundation/qixColor.h"
#include "foundation/qixFilename.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixRounding.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixUnits.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/export/qixvExportControls.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvLensWidget.h"
#include "viewer/gui/qixvMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

constexpr std::int32_t kMinimumDpi = 72;
constexpr std::int32_t kMaximumDpi = 4800;
// Percentages: each names a radio button, "scale25" to "scale1600", which SetRegion hides when the
// percentage exceeds the largest factor.
constexpr std::int32_t kScales[] = {25, 50, 100, 200, 400, 800, 1600};
const char* const kShades[] = {"exportresizeleft", "exportresizeright", "exportresizetop", "exportresizebottom"};
const char* const kHandles[] = {"exportresizeleftbound",       "exportresizerightbound",
                                "exportresizetopbound",        "exportresizebottombound",
                                "exportresizetopleftbound",    "exportresizetoprightbound",
                                "exportresizebottomleftbound", "exportresizebottomrightbound"};

// Splits a side into as few equal tiles as fit the tile length and rounds the tile up to a
// multiple of 8. A side of 2001 with tile 1920 needs 2 tiles of 1001, rounded to 1008, so the
// result is 2016.
std::int32_t PadSide(std::int32_t side, double tile)
{
  // Without this a side of 0 would give a count of 0 and a division by it below.
  if (side <= 0) return 0;
  const auto count = static_cast<std::int64_t>(std::ceil(side / tile));
  std::int64_t each = static_cast<std::int64_t>(std::ceil(static_cast<double>(side) / static_cast<double>(count)));
  each = (each + 7) / 8 * 8;
  return static_cast<std::int32_t>(std::min<std::int64_t>(count * each, 2147483647));
}

std::string FormatFloat(const char* format, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

bool EndsWith(const qixString& text, const char* end)
{
  const std::size_t n = std::char_traits<char>::length(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Takes 64 bits so that a large typed number is limited before it is narrowed, not wrapped into
// the valid range.
std::int32_t ClampDpi(std::int64_t dpi) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(dpi, kMinimumDpi, kMaximumDpi)); }

qixString ReadUnit(const qixString& text)
{
  return text == "cm" || text == "in" ? text : qixString("mm");
}

qixString Px(std::int32_t value) { return qixvGui::Length(static_cast<float>(value), "px"); }

}  // namespace

// Gives nine ascending lens steps and slips the current magnification in between when it is not a
// step itself. For 7 the list is 1.25, 2.5, 5, 7, 10, 20, 40, 80, 160: the inserted entry takes a
// place, so 320 drops out.
std::vector<qixvExportLens> ExportLensList(float magnification, float largestFactor)
{
  // Any objective other than 63x gives the steps 1.25, 2.5 ... 320.
  const std::vector<float> steps = qixvLensWidgetBase::GetLensMagnifications(1.0f);
  std::vector<qixvExportLens> list;
  float lower = 0;
  std::size_t next = 0;
  float candidate = steps.empty() ? 1.25f : steps[0];
  for (int i = 0; i < 9; ++i) {
    qixvExportLens entry;
    const bool current = magnification > lower && magnification < candidate;
    entry.lens = current ? magnification : candidate;
    entry.current = entry.lens == magnification;
    entry.shown = !(entry.lens > magnification * largestFactor);
    entry.factor = magnification > 0 ? entry.lens / magnification : 0.0f;
    list.push_back(entry);
    // Also after inserting the current magnification: the candidate stays for the next round, and
    // the raised lower bound keeps the magnification from being inserted a second time.
    lower = candidate;
    if (!current) {
      ++next;
      candidate = next < steps.size() ? steps[next] : candidate * 2;
    }
  }
  return list;
}

// The tiles are 1920 by 1200 pixels. An output of 2500 x 1750 becomes 2512 x 1760: two tiles of
// 1256 across and two of 880 down.
qixSize PaddedExportSize(std::int32_t width, std::int32_t height)
{
  return {PadSide(width, 1920.0), PadSide(height, 1200.0)};
}

double PrintUnitMillimetres(const qixString& unit)
{
  if (unit == "cm") return 10.0;
  if (unit == "in") return 25.4;
  return 1.0;
}

qixvExport::qixvExport(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
  m_maximized = GetSetting("resizemaximized", qixVariant(true)).GetBool();
  // Stored values pass through the same checks as typed ones, so an unknown unit becomes "mm" and
  // a resolution outside 72 to 4800 is pulled to the nearer limit.
  m_printUnit = ReadUnit(GetSetting("printunit", qixVariant(qixString("mm"))).GetString(false));
  m_dpi = ClampDpi(GetIntSetting("dpi", 300));
  const std::int32_t x = GetIntSetting("resizex", 512);
  const std::int32_t y = GetIntSetting("resizey", 512);
  m_storedRect = {x, y, x + GetIntSetting("resizew", 512), y + GetIntSetting("resizeh", 512)};
  m_regionRect = m_storedRect;
}

qixvExport::~qixvExport() { WriteStoredRect(); }

// The rectangle is stored as corner and size, matching what the constructor reads. It is the
// user's dragged rectangle, not the maximized one, since animation and Maximize leave m_storedRect
// alone.
void qixvExport::WriteStoredRect()
{
  SetSetting("resizex", qixVariant(static_cast<std::int64_t>(m_storedRect.left)));
  SetSetting("resizey", qixVariant(static_cast<std::int64_t>(m_storedRect.top)));
  SetSetting("resizew", qixVariant(static_cast<std::int64_t>(m_storedRect.right - m_storedRect.left)));
  SetSetting("resizeh", qixVariant(static_cast<std::int64_t>(m_storedRect.bottom - m_storedRect.top)));
}

Rocket::Core::Element* qixvExport::Find(const qixString& id) const { return FindExportControl(GetDocument(), id); }

void qixvExport::BuildContent()
{
  SetIcon("export");
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  // The shading first, the region over it.
  for (const char* id : kShades) CreateChildElement(document, id, "exportresizeborder", "div");
  Rocket::Core::Element* region = CreateChildElement(document, "exportresize", "", "div");
  CreateChildElement(region, "exportresizelarge", "", "div");
  for (const char* id : {"dragstart", "drag", "dragend"}) AddEventListener(region, id, false);
  for (const char* handle : kHandles) {
    Rocket::Core::Element* element = CreateChildElement(region, handle, "exportresizebound", "div");
    for (const char* id : {"dragstart", "drag", "dragend"}) AddEventListener(element, id, false);
  }
  AddEventListener(region, "dblclick", false);
  AddEventListener(document, "keydown", true);
  for (const char* id : {"ok", "cancel"})
    if (Rocket::Core::Element* button = Find(id)) AddEventListener(button, "click", false);
  SetFormControlValue(Find("printDpi"), std::to_string(m_dpi));
  for (const char* id : {"printWidthSelect", "printHeightSelect"})
    if (Rocket::Core::Element* select = Find(id)) {
      SetFormControlValue(select, m_printUnit);
      AddEventListener(select, "change", false);
    }
  for (const char* id : {"printWidth", "printHeight", "printDpi"})
    if (Rocket::Core::Element* field = Find(id)) {
      AddEventListener(field, "blur", false);
      AddEventListener(field, "focus", false);
    }
  AutoSizeHeight();
}

// Expects region relative to the pane's corner. With a pane starting at x 200, a region starting
// at 50 is drawn from 250, while m_exportRegion keeps 50. Does nothing, not even show the window,
// when there is no document or it forbids copying and export.
void qixvExport::SetRegion(qixvImageDocument* document, const qixRect& pane, const qixRect& region,
                           float magnification, float largestFactor)
{
  if (document == nullptr || !ExportsOf(*document).MayCopyOrExport()) return;
  m_document = document;
  m_pane = pane;
  const std::int32_t height = region.bottom - region.top;
  m_aspect = height > 0 ? static_cast<float>(region.right - region.left) / static_cast<float>(height) : 1.0f;
  // Each opening starts at factor 1 with no half-typed size and no fixed print length left over
  // from the previous one.
  m_factor = 1;
  m_printMode = false;
  m_typed.clear();
  m_regionRect = {pane.left + region.left, pane.top + region.top, pane.left + region.right, pane.top + region.bottom};
  m_exportRegion = region;

  const std::vector<qixvExportLens> lenses = ExportLensList(magnification, largestFactor);
  for (std::size_t i = 0; i < lenses.size(); ++i) {
    Rocket::Core::Element* item = Find("lens" + std::to_string(i));
    if (item == nullptr || item->GetParentNode() == nullptr) continue;
    const qixvExportLens& lens = lenses[i];
    if (Rocket::Core::Element* row = item->GetParentNode()->GetParentNode())
      row->SetProperty("display", lens.shown && magnification > 0 ? "block" : "none");
    // Nine significant digits bring a float back exactly through strtof. UpdateChecks compares the
    // parsed value with m_factor for equality, so fewer digits could leave the chosen button
    // unmarked.
    item->SetAttribute("value", FormatFloat("%.9g", lens.factor));
    const qixString text = FormatDecimal(lens.lens);
    if (Rocket::Core::Element* label = item->GetParentNode()->GetLastChild())
      label->SetInnerRML(lens.current ? qixString("<b>" + text + "</b>") : text);
  }
  for (std::int32_t scale : kScales) {
    Rocket::Core::Element* item = Find("scale" + std::to_string(scale));
    if (item == nullptr || item->GetParentNode() == nullptr) continue;
    if (Rocket::Core::Element* row = item->GetParentNode()->GetParentNode())
      row->SetProperty("display", scale / 100.0f > largestFactor ? "none" : "block");
  }
  UpdateChecks();
  ApplyPosition();
  if (Rocket::Core::ElementDocument* own = GetDocument(); own != nullptr && GetContext() != nullptr) {
    const float windowHeight = own->GetOffsetHeight();
    // A quarter of the free height goes above the window: in a context 1080 high, a window of 480
    // starts at 150.
    own->SetProperty("top", Px(qixvGui::Truncate((GetContext()->GetDimensions().y - windowHeight) / 4)));
  }
  // Comes after the rectangles are set, because Show starts the move to the pane or to the stored
  // rectangle from them.
  Show(kShow, false, true);
  if (GetContext() != nullptr && GetDocument() != nullptr) GetContext()->PullDocumentToFront(GetDocument());
}

// Must be told before the document is destroyed, as m_document is a plain pointer that Update and
// Accept would otherwise still use. Other documents are ignored.
void qixvExport::DocumentGoing(const qixvImageDocument* document)
{
  if (document == nullptr || document != m_document) return;
  if (IsVisible())
    Show(kHide, false, false);
  m_document = nullptr;
}

// Hiding stops the animation and lets go of the document, so callers that still need the document
// must copy the pointer first, as Accept does. Showing without a document is reported to the
// listener as not shown.
void qixvExport::Show(int mode, bool store, bool modal)
{
  qixvGuiWindow::Show(mode, store, modal);
  if (mode == kHide || m_document == nullptr) {
    m_animation = 8;
    if (m_shownListener) m_shownListener(false);
    m_document = mode == kHide ? nullptr : m_document;
    return;
  }
  if (m_shownListener) m_shownListener(true);
  if (Rocket::Core::Element* region = Find("exportresize")) {
    qixImage* image = AsDocument(*m_document).GetImage(false);
    const qixVariant value = image != nullptr ? image->GetMetadata(qixImageKeys::BackgroundColor, qixEmptyOptions)
                                              : qixVariant();
    // Without an image or a stored background the colour counts as white. The border takes the
    // inverse of each channel, here "#000000", so that it stands out from the background.
    const qixColor background(static_cast<std::uint32_t>(value.IsNull() ? 0xFFFFFF : value.GetInt64()));
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", 255 - static_cast<int>(background.GetRed() * 255.0f + 0.5f),
                  255 - static_cast<int>(background.GetGreen() * 255.0f + 0.5f),
                  255 - static_cast<int>(background.GetBlue() * 255.0f + 0.5f));
    region->SetProperty("border-color", colour);
  }
  if (m_maximized)
    Maximize();
  else
    Restore();
}

void qixvExport::Update(qixvRenderDevice& device)
{
  qixvGuiWindow::Update(device);
  if (!IsVisible() || m_document == nullptr) return;
  if (Rocket::Core::Element* large = Find("exportresizelarge")) large->SetProperty("display", "block");
  if (Rocket::Core::Element* multi = Find("multi"); multi != nullptr && multi->GetParentNode() != nullptr)
    if (Rocket::Core::Element* row = multi->GetParentNode()->GetParentNode()) row->SetProperty("display", "block");
  if (m_redrawFrames > 0) --m_redrawFrames;
  // The overlay elements are placed relative to the window's own corner, so they need new offsets
  // whenever the window moves, even while the region rests.
  if (m_animation < 8)
    StepAnimation();
  else
    PlaceOverlay(m_regionRect);  // follows the window when it was moved
}

// Starts from where the region is now, so a new target given in mid-animation continues without a
// jump.
void qixvExport::StartAnimation(const qixRect& target)
{
  m_animationStart = m_regionRect;
  m_animationTarget = target;
  m_animation = 0;
}

void qixvExport::StepAnimation()
{
  // Counting first makes the eight steps run from 1/8 to 8/8, and the last one lands exactly on
  // the target. A left edge going from 100 to 20 is at 90 after the first step.
  ++m_animation;
  const double s = m_animation / 8.0;
  const qixRect& a = m_animationStart;
  const qixRect& b = m_animationTarget;
  const std::int32_t width = (a.right - a.left) + qixRounding::RoundToInt32(s * ((b.right - b.left) - (a.right - a.left)));
  const std::int32_t height = (a.bottom - a.top) + qixRounding::RoundToInt32(s * ((b.bottom - b.top) - (a.bottom - a.top)));
  const qixPoint corner{a.left + qixRounding::RoundToInt32(s * (b.left - a.left)), a.top + qixRounding::RoundToInt32(s * (b.top - a.top))};
  SetRegionRect(corner, {width, height}, false, false);
}

// Fits the rectangle into the pane and updates everything derived from it. With a pane from 0 to
// 1000, a left edge of 900 and a width of 300, shrink cuts the width to 100, while without it the
// region slides back to 700. With store the fitted rectangle also becomes the one Restore returns
// to.
void qixvExport::SetRegionRect(qixPoint topLeft, qixSize size, bool shrink, bool store)
{
  const qixRect& pane = m_pane;
  std::int32_t left = std::max(topLeft.x, pane.left);
  std::int32_t top = std::max(topLeft.y, pane.top);
  std::int32_t width = size.width;
  std::int32_t height = size.height;
  if (left + width > pane.right) {
    if (shrink)
      width = pane.right - left;
    else
      left = pane.right - width;
  }
  if (top + height > pane.bottom) {
    if (shrink)
      height = pane.bottom - top;
    else
      top = pane.bottom - height;
  }
  // Covers a region wider than the pane: sliding 1200 into 1000 gives a left edge of -200, which
  // becomes 0 with the width cut to 1000.
  if (width > pane.right - pane.left || left < pane.left) {
    width = std::min(width, pane.right - pane.left);
    left = pane.left;
  }
  if (height > pane.bottom - pane.top || top < pane.top) {
    height = std::min(height, pane.bottom - pane.top);
    top = pane.top;
  }
  m_regionRect = {left, top, left + width, top + height};
  if (store) m_storedRect = m_regionRect;
  PlaceOverlay(m_regionRect);
  // Must be set before UpdateSizeText, which computes the output size from it.
  m_exportRegion = {left - pane.left, top - pane.top, left + width - pane.left, top + height - pane.top};
  UpdateSizeText();
}

// Takes context coordinates and turns them into offsets from the window's corner, since the
// overlay elements are children of the window's document.
void qixvExport::PlaceOverlay(const qixRect& r)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  const Rocket::Core::Vector2f origin = document->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const auto ox = static_cast<std::int32_t>(std::lround(origin.x));
  const auto oy = static_cast<std::int32_t>(std::lround(origin.y));
  auto place = [&](const char* id, const qixRect& box, std::int32_t inset) {
    Rocket::Core::Element* element = Find(id);
    if (element == nullptr) return;
    element->SetProperty("left", Px(box.left - ox));
    element->SetProperty("top", Px(box.top - oy));
    // The width and height properties exclude the border, so the region passes twice the border as
    // inset and its outer edge meets the rectangle. A box that would come out negative gets 0.
    element->SetProperty("width", Px(std::max(0, box.right - box.left - inset)));
    element->SetProperty("height", Px(std::max(0, box.bottom - box.top - inset)));
  };
  place("exportresize", r, 2 * kBorder);
  const qixRect& p = m_pane;
  // Left and right shades take the full pane height, top and bottom just the span between them, so
  // no two shades overlap and darken a spot twice.
  place("exportresizeleft", {p.left, p.top, r.left, p.bottom}, 0);
  place("exportresizeright", {r.right, p.top, p.right, p.bottom}, 0);
  place("exportresizetop", {r.left, p.top, r.right, r.top}, 0);
  place("exportresizebottom", {r.left, r.bottom, r.right, p.bottom}, 0);
}

void qixvExport::Maximize()
{
  m_maximized = true;
  SetSetting("resizemaximized", qixVariant(true));
  StartAnimation(m_pane);
}

void qixvExport::Restore()
{
  m_maximized = false;
  SetSetting("resizemaximized", qixVariant(false));
  // Fits the remembered rectangle into the present pane without overwriting it, so a temporarily
  // smaller pane does not change what is remembered.
  SetRegionRect({m_storedRect.left, m_storedRect.top},
                {m_storedRect.right - m_storedRect.left, m_storedRect.bottom - m_storedRect.top}, false, false);
  // Start and target are the same here, which replaces a running animation that would otherwise
  // carry the region on to its old target.
  StartAnimation(m_regionRect);
}

// Applies one mouse step to the edges named by the handle's id; an id that names no edge moves the
// whole region. The differences are from minus to, so a step to the left or up is positive.
void qixvExport::DragRegion(const qixString& handleId, qixPoint from, qixPoint to)
{
  const std::int32_t dx = from.x - to.x;
  const std::int32_t dy = from.y - to.y;
  qixString id = handleId;
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool handle = EndsWith(id, "bound");
  const bool left = handle && EndsWith(id, "leftbound");
  const bool right = handle && EndsWith(id, "rightbound");
  // A plain search suffices because "bottom" does not contain "top". A corner such as
  // "exportresizetopleftbound" sets both top and left.
  const bool top = handle && id.find("top") != qixString::npos;
  const bool bottom = handle && id.find("bottom") != qixString::npos;
  const std::int32_t inner = 2 * kBorder;
  std::int32_t x = m_regionRect.left;
  std::int32_t y = m_regionRect.top;
  std::int32_t width = m_regionRect.right - m_regionRect.left - inner;
  std::int32_t height = m_regionRect.bottom - m_regionRect.top - inner;
  if (!left && !right && !top && !bottom) {
    x -= dx;
    y -= dy;
  }
  if (left) {
    const std::int32_t grown = std::max(kMinimumSide, width + dx);
    // The corner moves by the growth actually granted, which keeps the opposite edge in place even
    // when the minimum stops the shrinking. Dragging 40 to the left turns a width of 300 into 340
    // and moves x by 40.
    x -= grown - width;
    width = grown;
  }
  if (right) width = std::max(kMinimumSide, width - dx);
  if (top) {
    const std::int32_t grown = std::max(kMinimumSide, height + dy);
    y -= grown - height;
    height = grown;
  }
  if (bottom) height = std::max(kMinimumSide, height - dy);
  // A dragged right or bottom edge stops at the pane's edge, whereas a moved region keeps its size
  // and is held inside. The result is remembered for Restore.
  SetRegionRect({x, y}, {width + inner, height + inner}, right || bottom, true);
  m_maximized = false;
}

void qixvExport::SetFactor(float factor)
{
  // Written as a negation so that NaN is refused together with zero and negative factors.
  if (!(factor > 0)) return;
  m_factor = factor;
  // Leaving print mode lets the print fields follow the pixel size again.
  m_printMode = false;
  UpdateChecks();
}

// Collects a size such as "800x600" and applies it on Enter. The numbers mean output pixels, so
// with factor 2 the region is animated to 400 by 300. Every key, used or not, refreshes the size
// text, which shows the typed characters while there are any.
void qixvExport::TypeKey(std::int32_t key)
{
  using namespace Rocket::Core::Input;
  if (key >= KI_0 && key <= KI_9) {
    m_typed += static_cast<char>('0' + (key - KI_0));
  } else if (key >= KI_NUMPAD0 && key <= KI_NUMPAD9) {
    m_typed += static_cast<char>('0' + (key - KI_NUMPAD0));
  } else if (key == KI_X || key == KI_MULTIPLY) {
    if (m_typed.find('x') == qixString::npos) m_typed += 'x';
  } else if (key == KI_RETURN || key == KI_NUMPADENTER) {
    const std::size_t at = m_typed.find('x');
    // Needs something on both sides of the "x"; otherwise Enter just discards the text.
    if (at != qixString::npos && at + 1 < m_typed.size() && at > 0) {
      const double w = std::strtod(m_typed.substr(0, at).c_str(), nullptr);
      const double h = std::strtod(m_typed.substr(at + 1).c_str(), nullptr);
      const std::int32_t width = std::max(kMinimumSide, qixvGui::Truncate(static_cast<float>(w / m_factor)) - 2 * kBorder);
      const std::int32_t height =
          std::max(kMinimumSide, qixvGui::Truncate(static_cast<float>(h / m_factor)) - 2 * kBorder);
      StartAnimation({m_regionRect.left, m_regionRect.top, m_regionRect.left + width + 2 * kBorder,
                      m_regionRect.top + height + 2 * kBorder});
      m_maximized = false;
    }
    m_typed.clear();
  } else if (key == KI_BACK) {
    if (!m_typed.empty()) m_typed.pop_back();
  } else if (key == KI_ESCAPE) {
    // The first Escape drops a typed size, and one with nothing typed closes the window.
    if (m_typed.empty())
      Show(kHide, false, false);
    m_typed.clear();
  }
  UpdateSizeText();
}

qixSize qixvExport::GetOutputSize() const
{
  const std::int32_t w = qixRounding::RoundToInt32((m_exportRegion.right - m_exportRegion.left) * static_cast<double>(m_factor));
  const std::int32_t h = qixRounding::RoundToInt32((m_exportRegion.bottom - m_exportRegion.top) * static_cast<double>(m_factor));
  return PaddedExportSize(w, h);
}

// Marks the radio buttons whose value equals the factor. A factor derived from a print size often
// matches none, and then all of them are cleared.
void qixvExport::UpdateChecks()
{
  for (Rocket::Core::Element* input : qixvGui::DescendantsByTag(GetDocument(), "input")) {
    if (input->GetId() == "multi" || input->GetAttribute("type", "") != qixString("radio")) continue;
    const float value = std::strtof(input->GetAttribute("value", "0").c_str(), nullptr);
    if (value == m_factor)
      input->SetAttribute("checked", qixString());
    else
      input->RemoveAttribute("checked");
  }
  UpdateSizeText();
}

void qixvExport::UpdateSizeText()
{
  m_redrawFrames = 2;
  Rocket::Core::Element* size = Find("exportsize");
  // A size being typed takes the place of the computed one, and the OK state and print fields stay
  // as they are until it is applied or dropped.
  if (!m_typed.empty()) {
    if (size != nullptr) size->SetInnerRML(m_typed);
    return;
  }
  const qixSize output = GetOutputSize();
  // Judged on the padded size, the one shown. The "disabled" mark set from it is also what Accept
  // looks at.
  const bool tooLarge = std::max(output.width, output.height) > kLargestSide;
  const qixString pixels = GetLanguageManager().TranslateText("[ImageInfoPixels]");
  if (size != nullptr)
    size->SetInnerRML(qixString(tooLarge ? "<span class='redtext'>" : "") + std::to_string(output.width) +
                      " \xC3\x97 " + std::to_string(output.height) + " " + pixels + (tooLarge ? "</span>" : ""));
  if (Rocket::Core::Element* ok = Find("ok")) ok->SetPseudoClass("disabled", tooLarge);
  // In print mode the fields hold the length the user fixed, and recomputing them from the rounded
  // and padded output would overwrite it.
  if (!m_printMode) UpdatePrintFields(output);
}

// Text that does not begin with a number reads as 0, which ClampDpi turns into 72 for the
// resolution field.
float qixvExport::PrintFieldNumber(const char* id) const
{
  return std::strtof(GetFormControlValue(Find(id)).c_str(), nullptr);
}

void qixvExport::SetPrintField(const char* id, double value) { SetFormControlValue(Find(id), FormatFloat("%.2f", value)); }

void qixvExport::UpdatePrintFields(const qixSize& output)
{
  const std::int32_t dpi = Find("printDpi") != nullptr
                               ? ClampDpi(static_cast<std::int64_t>(PrintFieldNumber("printDpi")))
                               : m_dpi;
  const double unit = PrintUnitMillimetres(m_printUnit);
  // Pixels to inches to the chosen unit: 3000 pixels at 300 dpi are 10 inches, shown as 254.00 in
  // mm or 25.40 in cm.
  SetPrintField("printWidth", output.width / static_cast<double>(dpi) * 25.4 / unit);
  SetPrintField("printHeight", output.height / static_cast<double>(dpi) * 25.4 / unit);
}

// Fixes one print length, in the current unit, and derives the factor from it. A width of 254 mm
// at 300 dpi needs 3000 pixels, so a region 1500 wide gets factor 2. Zero, negative and unreadable
// lengths change nothing.
void qixvExport::SetPrintSize(float length, bool isWidth)
{
  if (!(length > 0)) return;
  if (isWidth)
    SetPrintField("printHeight", length / m_aspect);
  else
    SetPrintField("printWidth", m_aspect * length);
  // Set before UpdateChecks, whose size update would otherwise write over the length just typed.
  m_printMode = true;
  m_printLength = length;
  m_printIsWidth = isWidth;
  const double inches = length * PrintUnitMillimetres(m_printUnit) / 25.4;
  const std::int32_t side = isWidth ? m_exportRegion.right - m_exportRegion.left
                                    : m_exportRegion.bottom - m_exportRegion.top;
  if (side > 0) m_factor = static_cast<float>(m_dpi * inches / side);
  UpdateChecks();
}

// In print mode the paper size stays and the factor changes with the resolution. Otherwise the
// factor stays and the print size changes: 3000 pixels shrink from 254 mm at 300 dpi to 127 mm at
// 600.
void qixvExport::SetDpi(std::int32_t dpi)
{
  m_dpi = ClampDpi(dpi);
  SetSetting("dpi", qixVariant(static_cast<std::int64_t>(m_dpi)));
  if (m_printMode) {
    SetPrintSize(m_printLength, m_printIsWidth);
    return;
  }
  UpdateChecks();
}

void qixvExport::SetPrintUnit(const qixString& requested)
{
  const qixString unit = ReadUnit(requested);
  // Taken before m_printUnit changes. From cm to mm the ratio is 10, so 25.4 becomes 254; the
  // physical length is the same, and the factor needs no update.
  const double ratio = PrintUnitMillimetres(m_printUnit) / PrintUnitMillimetres(unit);
  for (const char* id : {"printWidth", "printHeight"}) SetPrintField(id, PrintFieldNumber(id) * ratio);
  if (m_printMode) m_printLength = static_cast<float>(m_printLength * ratio);
  m_printUnit = unit;
  SetSetting("printunit", qixVariant(unit));
  // Keeps both lists on the same unit. m_printUnit already holds it, so ProcessEvent ignores a
  // change event that this sets off.
  for (const char* id : {"printWidthSelect", "printHeightSelect"}) SetFormControlValue(Find(id), unit);
}

qixString qixvExport::ProposedFileName() const
{
  if (m_document == nullptr) return {};
  const qixString title = MakeExportFileComponent(AsDocument(*m_document).GetTitle());
  qixString folder = GetSettingsManager().GetSettingByName("md", "exportpath", qixVariant(qixString())).GetString(false);
  // The placeholder, in any letter case, stands for the folder of the slide itself. An image name
  // containing "://" has no local folder, so the bare title is proposed.
  if (strcasecmp(folder.c_str(), "$(SlideDir)") == 0) {
    const qixString file = ExportsOf(*m_document).GetImageFilename();
    folder = !file.empty() && file.find("://") == qixString::npos ? qixString(qixFilename(file).GetFolder())
                                                                   : qixString();
  }
  return folder.empty() ? title : qixString(qixFilename(folder).Join(title));
}

void qixvExport::Accept()
{
  if (Rocket::Core::Element* ok = Find("ok"); ok != nullptr && ok->IsPseudoClassSet("disabled")) return;
  qixvImageDocument* document = m_document;
  qixString file;
  if (document != nullptr && m_dialog && m_dialog(file, "[ExportImage]", ProposedFileName()) && !file.empty()) {
    const std::int32_t dpi = Find("printDpi") != nullptr
                                 ? ClampDpi(static_cast<std::int64_t>(PrintFieldNumber("printDpi")))
                                 : m_dpi;
    const bool multi = IsExportControlChecked(GetDocument(), "multi");
    // Region, factor, resolution and the multi choice are read before the window is hidden, and
    // the document pointer was copied above because Show clears m_document. A cancelled file
    // dialog also closes the window, with nothing queued.
    const qixRect region = m_exportRegion;
    const float factor = m_factor;
    Show(kHide, false, false);
    ExportsOf(*document).QueueExport(file, factor, region, dpi, multi);
    return;
  }
  Show(kHide, false, false);
}

void qixvExport::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* target = event.GetTargetElement();
  Rocket::Core::Element* current = event.GetCurrentElement();
  // The id names the element that listens, targetId the one the event began at; the two differ
  // when an event reaches a parent.
  const qixString id = current != nullptr ? qixString(current->GetId()) : qixString();
  const qixString targetId = target != nullptr ? qixString(target->GetId()) : qixString();
  const qixPoint mouse{event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0)};
  if (event == "keydown") {
    // Keys typed into the print fields are theirs.
    if (target == nullptr || target->GetTagName() != "input" || target->GetAttribute("type", "") != qixString("text"))
      TypeKey(event.GetParameter<int>("key_identifier", Rocket::Core::Input::KI_UNKNOWN));
  } else if (event == "click" && id == "ok") {
    Accept();
  } else if (event == "click" && id == "cancel") {
    Show(kHide, false, false);
  } else if (event == "change" && target != nullptr) {
    if (targetId == "printWidthSelect" || targetId == "printHeightSelect") {
      const qixString unit = GetSelectValue(target);
      if (!unit.empty() && unit != m_printUnit) SetPrintUnit(unit);
    } else if (target->HasAttribute("checked") && targetId != "multi") {
      const float value = std::strtof(target->GetAttribute("value", "0").c_str(), nullptr);
      // strtof gives 0 for a value that is not a number, and such a control does not change the
      // factor.
      if (value != 0) SetFactor(value);
    }
  } else if (event == "focus" && (targetId == "printWidth" || targetId == "printHeight" || targetId == "printDpi")) {
    // Remembered so that the blur handling can tell an edit from a mere visit: tabbing through the
    // print fields must not switch to print mode.
    m_focusValue = GetFormControlValue(target);
  } else if (event == "blur" && (targetId == "printWidth" || targetId == "printHeight")) {
    const qixString value = GetFormControlValue(target);
    if (value != m_focusValue) SetPrintSize(std::strtof(value.c_str(), nullptr), targetId == "printWidth");
  } else if (event == "blur" && targetId == "printDpi") {
    const auto typed = static_cast<std::int64_t>(std::strtod(GetFormControlValue(target).c_str(), nullptr));
    const std::int32_t dpi = ClampDpi(typed);
    // The field is rewritten when the limits changed the number, so 9000 turns into 4800 before
    // the eyes of the user.
    if (dpi != typed) SetFormControlValue(target, std::to_string(dpi));
    if (dpi != m_dpi) SetDpi(dpi);
  } else if (event == "dblclick" && id == "exportresize") {
    if (m_maximized)
      Restore();
    else
      Maximize();
  } else if (event == "dragstart" && id.rfind("exportresize", 0) == 0) {
    m_lastMouse = mouse;
    m_dragging = true;
    // The element under the pointer names the edges: the region hears a
    // handle's drag too and must not take it for a move.
    m_dragElement = targetId.rfind("exportresize", 0) == 0 ? targetId : id;
    event.StopPropagation();
  } else if (event == "drag" && m_dragging && id.rfind("exportresize", 0) == 0) {
    // Each event carries the pointer's position, and the region is changed by the step since the
    // previous one, so m_lastMouse has to be moved along after every call.
    DragRegion(m_dragElement, m_lastMouse, mouse);
    m_lastMouse = mouse;
    event.StopPropagation();
  } else if (event == "dragend" && id.rfind("exportresize", 0) == 0) {
    // Whichever element reports the end, the next drag starts afresh.
    m_dragging = false;
    m_dragElement.clear();
    event.StopPropagation();
  }
  qixvGuiWindow::ProcessEvent(event);
}
