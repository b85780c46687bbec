// The image-controls window's look-up-table pane: histograms from the
// view's graph loader, the two handles and boxes of the input limits, reset
// and stretch, the pane's toggle and the control line.
#include "viewer/windows/qixvImageControls.h"

#include "foundation/qixCriticalSection.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/style/Property.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/render/qixvTileRenderState.h"
#include "viewer/tools/qixvGraph.h"
#include "viewer/tools/qixvGraphLoader.h"
#include "viewer/tools/qixvLutControlLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The highest level at a bit depth: 255 for 8, 65535 for 16. The depth is held to 1..31, so a zero
// or a wild value cannot shift out of range, and the 64-bit result lets callers add one even at 31
// bits.
std::int64_t MaxOf(std::int32_t bits) { return (std::int64_t{1} << std::clamp(bits, 1, 31)) - 1; }

// The graph position of a limit (0..256) at the bit depth.
std::int32_t PositionOf(std::int32_t value, std::int32_t bits)
{
  // At 8 bits a level is its own position. At 16 bits level 32768 gives 32768 / 65536 * 256 = 128,
  // and the top level 65535 gives 255.99, cut to 255, the place the 8-bit top level takes too.
  if (bits == 8) return value;
  return static_cast<std::int32_t>(static_cast<double>(value) / static_cast<double>(MaxOf(bits) + 1) * 256.0);
}

// A limit given at one depth at another.
std::int32_t Convert(std::int32_t value, std::int32_t from, std::int32_t to)
{
  if (from == to) return value;
  // The top levels are mapped onto each other, so 255 at 8 bits becomes 65535 at 16, not 65280,
  // and 128 becomes 32896. The cast truncates, so going to a shallower depth and back does not
  // return the same level.
  return static_cast<std::int32_t>(static_cast<double>(value) * static_cast<double>(MaxOf(to)) /
                                   static_cast<double>(MaxOf(from)));
}

void SetValue(Rocket::Core::Element* element, const qixString& value)
{
  // The cast of a null element is null as well, so a box the document does not have is passed
  // over.
  if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(element)) control->SetValue(value);
}

}  // namespace

// The index -1 is the whole picture, others are channels. The result is null both for a graph
// never asked for and for one asked for but not yet collected, so callers have to expect null.
qixvHistogram* qixvImageControls::GetHistogram(std::int32_t index) const
{
  const auto found = m_graphs.find(index);
  return found != m_graphs.end() ? found->second.histogram : nullptr;
}

// The depth in which the current category's limits are counted. A negative category means the
// whole picture; without an image, or with an index beyond the channels, 8 is used.
std::int32_t qixvImageControls::CategoryBits() const
{
  if (m_renderState == nullptr || m_imageDocument == nullptr) return 8;
  if (m_currentCategory < 0) return m_renderState->parameters.inputBits;
  if (static_cast<std::size_t>(m_currentCategory) < m_renderState->subImages.size())
    return m_renderState->subImages[static_cast<std::size_t>(m_currentCategory)].inputBits;
  return 8;
}

void qixvImageControls::StoredLimits(std::int32_t& low, std::int32_t& high) const
{
  low = 0;
  high = 255;
  if (m_renderState == nullptr) return;
  // Both limits are copied under one lock, so a pair is never made of an old low and a new high.
  qixScopedLock lock(m_renderState->GetLock());
  const qixLutSettings* settings = &m_renderState->parameters;
  if (m_currentCategory >= 0 && static_cast<std::size_t>(m_currentCategory) < m_renderState->subImages.size())
    settings = &m_renderState->subImages[static_cast<std::size_t>(m_currentCategory)];
  low = settings->low;
  high = settings->high;
}

void qixvImageControls::LevelRange(std::int32_t& lowest, std::int32_t& highest) const
{
  lowest = highest = 0;
  const qixvHistogram* histogram = GetHistogram(m_currentCategory);
  if (histogram == nullptr) return;
  const auto maximum = static_cast<double>(MaxOf(CategoryBits()));
  // Dividing by the scale brings the columns of an enlarged histogram back to levels: at 16 bits
  // column 51 at scale 1 and column 102 at scale 2 both give 13107. The floor of 1 prevents a
  // division by zero.
  const std::int32_t f = std::max(histogram->GetScale(), 1);
  lowest = static_cast<std::int32_t>(maximum * (histogram->firstUsedColumn / 255.0)) / f;
  highest = static_cast<std::int32_t>(maximum * (histogram->lastUsedColumn / 255.0)) / f;
}

// ---------------------------------------------------------------------------
// Histograms

void qixvImageControls::RequestLutGraphs()
{
  // A hidden window's histograms are made once it is shown (Show): after
  // every open the graph thread would otherwise read the slide for a
  // window nobody sees.
  if (!IsVisible()) {
    m_graphsDeferred = true;
    return;
  }
  m_graphsDeferred = false;
  qixvGraphLoader* loader = GraphLoader();
  if (m_imageDocument == nullptr || m_renderState == nullptr || loader == nullptr) return;
  qixImage* image = m_document->GetImage(false);
  if (image == nullptr) return;
  std::unique_ptr<qixvImageControlsState> neutral;
  std::int32_t plane = 0;
  {
    // The copy, its mark and the focus plane are read under one lock and so belong to the same
    // moment. The editing below touches the copy alone and leaves the picture on screen as it is.
    qixScopedLock lock(m_renderState->GetLock());
    neutral = std::make_unique<qixvImageControlsState>(*m_renderState);
    // A copy does not carry the single-channel mark; without it a channel
    // described by its wavelength (value -1) would be drawn with the weight
    // -1, that is black.
    neutral->singleChannel = m_renderState->singleChannel;
    plane = m_renderState->GetZIndex();
  }
  qixLutSettings& p = neutral->parameters;
  p.gamma = 1.0f;
  p.brightness = 0.0f;
  p.contrast = p.red = p.green = p.blue = 1.0f;
  p.low = 0;
  // The limits are opened to the full range of each depth, 0..65535 at 16 bits; with the user's
  // window left in place the histogram would show only what passes through it.
  p.high = static_cast<std::int32_t>(MaxOf(p.inputBits));
  for (qixLutSettings& s : neutral->subImages) {
    s.gamma = 1.0f;
    s.intensity = s.defaultIntensity;
    s.wavelength = s.defaultWavelength;
    s.low = 0;
    s.high = static_cast<std::int32_t>(MaxOf(s.inputBits));
  }
  neutral->MarkChanged();
  m_lastFocusPlane = plane;
  const qixvRocketRenderInterface* render = RenderInterface();
  // The factor is a whole number: a UI scale of 1.1 or less gets the plain size, and 1.25 already
  // gets the double one.
  const std::int32_t factor = render != nullptr && const_cast<qixvRocketRenderInterface*>(render)->GetUiScale() > 1.1f ? 2 : 1;
  for (std::int32_t index = -1; index < neutral->GetSubImageCount(); ++index) {
    Graph& graph = m_graphs[index];
    // The name is kept from the request on, so ForgetGraphs can cancel work that has not finished.
    // The old histogram pointer is dropped at the same time, and GetHistogram answers null until
    // the new graph has been taken.
    graph.name = loader->RequestGraph(image, nullptr, index, *neutral, plane, factor);
    graph.histogram = nullptr;
  }
}

// Takes what the loader has finished and never waits: a graph that is not ready is left for a
// later call, and NeedsFrames keeps the frames coming until then.
void qixvImageControls::CollectLutGraphs()
{
  qixvGraphLoader* loader = GraphLoader();
  if (m_imageDocument == nullptr || m_renderState == nullptr || loader == nullptr) return;
  qixImage* image = m_document->GetImage(false);
  if (image == nullptr) return;
  const std::int32_t count = m_renderState->GetSubImageCount();
  for (std::int32_t index = -1; index < count; ++index) {
    if (!loader->IsGraphReady(image, index)) continue;
    qixString name;
    qixvGraph* graph = loader->TakeGraph(image, index, name);
    if (graph == nullptr) continue;
    // A graph of another type leaves a null histogram, but its name is stored all the same, so
    // ForgetGraphs can still remove the texture.
    m_graphs[index] = {name, dynamic_cast<qixvHistogram*>(graph)};
    // The pane is redrawn only for the category on display; the graphs of the others wait in
    // m_graphs until they are chosen.
    if (index == m_currentCategory) ShowLutGraph();
  }
}

bool qixvImageControls::NeedsFrames()
{
  // A hidden window shows neither: what the threads make is taken in the
  // frames drawn anyway, and the first frames after a show take the rest
  // (Show).
  if (!IsVisible()) return false;
  // Both threads publish their result before they report the work done.
  qixvGraphLoader* loader = GraphLoader();
  // The counter is set again on each busy frame, so frames are still wanted after the work has
  // ended and the last result is picked up. With no graphs asked for, a busy loader is of no
  // concern to this window.
  if (m_generator->IsBusy() || (loader != nullptr && !m_graphs.empty() && !loader->IsIdle())) {
    m_arrivalFrames = 2;
    return true;
  }
  return m_arrivalFrames > 0;
}

void qixvImageControls::ForgetGraphs()
{
  qixvGraphLoader* loader = GraphLoader();
  qixvRocketRenderInterface* render = RenderInterface();
  // Request and texture go by the same name. The entries are cleared afterwards, so that
  // GetHistogram cannot hand out a pointer to a graph whose texture has been removed.
  for (const auto& [index, graph] : m_graphs) {
    if (graph.name.empty()) continue;
    if (loader != nullptr) loader->CancelGraph(graph.name);
    if (render != nullptr) render->RemoveCustomTexture(graph.name);
  }
  m_graphs.clear();
}

// Brings the whole pane in line with the current category: picture, visibility, range texts,
// handles and boxes. Without a histogram it hides the pane and empties the texts, so it can be
// called before a graph has arrived.
void qixvImageControls::ShowLutGraph()
{
  const qixvHistogram* histogram = GetHistogram(m_currentCategory);
  qixvRocketRenderInterface* render = RenderInterface();
  const float scale = render != nullptr ? render->GetUiScale() : 1.0f;
  if (Rocket::Core::Element* graph = Find("lutgraph")) {
    if (histogram != nullptr) {
      const qixString& name = m_graphs[m_currentCategory].name;
      graph->SetInnerRML(FormatString("<img id='%s' width='%f' height='%f' src='custom://%s' />", name.c_str(),
                                      256.0 * scale, 225.0 * scale, name.c_str()));
    } else {
      graph->SetInnerRML("");
    }
  }
  Rocket::Core::Element* lut = Find("lut");
  // The old visibility has to be read before SetDisplay changes it, or the comparison below would
  // never see a difference. An element without the property counts as shown.
  const Rocket::Core::Property* display = lut != nullptr ? lut->GetProperty("display") : nullptr;
  const bool wasShown = display == nullptr || !display->IsKeyword("none");
  SetDisplay("lut", histogram != nullptr);
  // A graph arriving after the window was laid out makes it taller: the
  // window's own height follows only when it is fitted again.
  if (wasShown != (histogram != nullptr)) FitContent();
  std::int32_t lowest = 0, highest = 0;
  LevelRange(lowest, highest);
  if (Rocket::Core::Element* min = Find("lutvalmin"))
    min->SetInnerRML(histogram != nullptr ? FormatString("%d", lowest) : qixString());
  if (Rocket::Core::Element* max = Find("lutvalmax"))
    max->SetInnerRML(histogram != nullptr ? FormatString("%d", highest) : qixString());
  std::int32_t low = 0, high = 255;
  StoredLimits(low, high);
  // The stored limits are already at the category's own depth, so SetLut moves the handles and
  // fills the boxes but finds nothing to change in the render state.
  SetLut(low, high, CategoryBits(), true);
}

// ---------------------------------------------------------------------------
// Limits

void qixvImageControls::SetLut(std::int32_t low, std::int32_t high, std::int32_t bits, bool writeTexts)
{
  if (m_imageDocument == nullptr || m_renderState == nullptr) return;
  // At 16 bits the limits 16384 and 49151 give the positions 64 and 191: the left line is 64 wide,
  // the right one 256 - 191 = 65, and the overlay between them 191 - 64 - 1 = 126.
  const std::int32_t pLow = PositionOf(low, bits), pHigh = PositionOf(high, bits);
  m_lutLow = low;
  m_lutHigh = high;
  if (writeTexts) {
    SetValue(Find("lutvallow"), FormatString("%d", low));
    SetValue(Find("lutvalhigh"), FormatString("%d", high));
  }
  if (Rocket::Core::Element* left = Find("luttoolleftline")) left->SetProperty("width", qixvGui::Length(static_cast<float>(pLow), "dp"));
  if (Rocket::Core::Element* right = Find("luttoolrightline"))
    right->SetProperty("width", qixvGui::Length(static_cast<float>(256 - pHigh), "dp"));
  {
    qixScopedLock lock(m_renderState->GetLock());
    qixLutSettings* settings = &m_renderState->parameters;
    if (m_currentCategory >= 0 && static_cast<std::size_t>(m_currentCategory) < m_renderState->subImages.size())
      settings = &m_renderState->subImages[static_cast<std::size_t>(m_currentCategory)];
    const std::int32_t own = settings->inputBits;
    const std::int32_t newLow = Convert(low, bits, own), newHigh = Convert(high, bits, own);
    if (settings->low != newLow || settings->high != newHigh) {
      settings->low = newLow;
      settings->high = newHigh;
      // An 8-bit whole picture is only marked as changed; channels and deeper pictures raise the
      // revision too. LoadFromSettings and ResetAll keep to the same rule for the common values.
      if (m_currentCategory >= 0 || own != 8) ++m_renderState->revision;
      m_renderState->MarkChanged();
    }
    // SaveRatios reads the render state without locking it, so it is called while the lock is
    // held. RequestControlLine takes the lock itself and therefore follows after the block.
    SaveRatios();
  }
  RequestControlLine();
  if (Rocket::Core::Element* overlay = Find("luttooloverlay")) {
    // Limits on the same or on neighbouring positions would give a width of -1 or 0; the floor
    // keeps it from going negative.
    const qixString width = qixvGui::Length(static_cast<float>(std::max(pHigh - pLow - 1, 0)), "dp");
    overlay->SetProperty("width", width);
    if (overlay->GetNumChildren() > 0) {
      overlay->GetChild(0)->SetProperty("width", width);
      overlay->GetChild(0)->SetProperty("height", "128dp");
    }
  }
}

// Serves both handles. A drag start only notes the mouse position; each move then shifts the limit
// by the distance since the last event, and SetLut applies the result.
void qixvImageControls::DragLutHandle(Rocket::Core::Event& event)
{
  const qixString type = event.GetType();
  Rocket::Core::Element* tools = Find("luttools");
  const std::int32_t mouseX = event.GetParameter<int>("mouse_x", 0);
  if (type == "dragstart") {
    m_lastMouseX = mouseX;
    if (tools != nullptr) tools->SetClass("luttoolactive", true);
    return;
  }
  if (type == "dragend") {
    if (tools != nullptr) tools->SetClass("luttoolactive", false);
    return;
  }
  Rocket::Core::Element* target = event.GetCurrentElement();
  const qixString id = target != nullptr ? qixString(target->GetId()) : qixString();
  // The handle is known by the last eight characters of its id. An id that does not end in
  // "leftline", an empty one included, counts as the right handle.
  const bool left = id.size() >= 8 && EqualsNoCase(id.substr(id.size() - 8), "leftline");
  const std::int32_t bits = CategoryBits();
  const std::int64_t maximum = MaxOf(bits);
  const float dx = PixelsToDp(static_cast<float>(mouseX - m_lastMouseX));
  if (m_imageDocument == nullptr || m_renderState == nullptr) return;
  std::int32_t low = PositionOf(m_lutLow, bits), high = PositionOf(m_lutHigh, bits);
  const std::int32_t moved = static_cast<std::int32_t>(static_cast<float>(left ? low : high) + dx);
  std::int64_t newLow = m_lutLow, newHigh = m_lutHigh;
  // A position of a deep image covers many levels: the low limit takes the first of them, the high
  // limit the last. At 16 bits position 64 gives 16384 as low and 16639 as high, and position 255
  // gives 65535 as high, so the handle can reach the top level.
  const auto toLimit = [&](std::int32_t position, bool upper) -> std::int64_t {
    if (bits == 8) return position;
    const std::int64_t scaleUp = maximum + 1;
    return upper ? (static_cast<std::int64_t>(position) + 1) * scaleUp / 256 - 1 : position * scaleUp / 256;
  };
  if (left) {
    newLow = toLimit(moved, false);
    // A handle dragged past the other pushes it along, one level apart. At 8 bits with high at
    // 100, low dragged to 120 gives 120 and 121; dragged to 300 it stops at 254 and 255.
    if (newLow >= newHigh) {
      newHigh = std::min<std::int64_t>(newLow + 1, maximum);
      newLow = newHigh - 1;
    } else {
      newLow = std::clamp<std::int64_t>(newLow, 0, maximum);
    }
  } else {
    newHigh = toLimit(moved, true);
    // The mirror case: with low at 100, high dragged to 50 gives 49 and 50, and dragged below zero
    // it stops at 0 and 1.
    if (newLow >= newHigh) {
      newHigh = std::max<std::int64_t>(newHigh, 1);
      newLow = newHigh - 1;
    } else {
      newHigh = std::clamp<std::int64_t>(newHigh, 0, maximum);
    }
  }
  (void)low;
  (void)high;
  SetLut(static_cast<std::int32_t>(newLow), static_cast<std::int32_t>(newHigh), bits, true);
  m_lastMouseX = mouseX;
}

void qixvImageControls::OnLutValueChanged()
{
  if (m_imageDocument == nullptr) return;
  const std::int64_t maximum = MaxOf(CategoryBits());
  // Text that is no number reads as 0. Low is held first and high then against it, so at least one
  // level lies between them: at 8 bits the entries 300 and 20 become 254 and 255. The boxes keep
  // what was typed until OnLutValueBlur.
  const std::int64_t low = std::clamp<std::int64_t>(std::atoll(GetFormControlValue(Find("lutvallow")).c_str()), 0,
                                                    maximum - 1);
  const std::int64_t high =
      std::clamp<std::int64_t>(std::atoll(GetFormControlValue(Find("lutvalhigh")).c_str()), low + 1, maximum);
  SetLut(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high), CategoryBits(), false);
}

void qixvImageControls::OnLutValueBlur()
{
  // Shows the limits in force in place of what was typed, for instance 254 where 300 was entered.
  SetValue(Find("lutvallow"), FormatString("%d", m_lutLow));
  SetValue(Find("lutvalhigh"), FormatString("%d", m_lutHigh));
}

void qixvImageControls::ResetLutLimits(bool low, bool high)
{
  if (GetHistogram(m_currentCategory) == nullptr) return;
  std::int32_t storedLow = 0, storedHigh = 255;
  StoredLimits(storedLow, storedHigh);
  const std::int32_t bits = CategoryBits();
  // The limit that is not reset is passed on as it is stored, which works because StoredLimits and
  // CategoryBits both speak of the current category at its own depth.
  SetLut(low ? 0 : storedLow, high ? static_cast<std::int32_t>(MaxOf(bits)) : storedHigh, bits, true);
}

void qixvImageControls::StretchLut()
{
  if (GetHistogram(m_currentCategory) == nullptr) return;
  std::int32_t lowest = 0, highest = 0;
  LevelRange(lowest, highest);
  // A histogram with one used bin gives a window of one level, a
  // threshold that floods the picture although the bin of a deeper image
  // stands for many levels: the window spans at least one bin's levels
  // (2^bits / 256), and at least one level, as the boxes do.
  const std::int32_t bits = CategoryBits();
  const auto maximum = static_cast<std::int32_t>(MaxOf(bits));
  const auto binLevels = static_cast<std::int32_t>(std::max<std::int64_t>((MaxOf(bits) + 1) / 256, 1));
  // At 16 bits a bin stands for 256 levels: a single used level 13107 is widened to 13107..13362,
  // and 65535, with no room above, to 65280..65535. At 8 bits a bin is one level and nothing is
  // widened here.
  if (highest - lowest < binLevels - 1) {
    highest = std::min(lowest + binLevels - 1, maximum);
    lowest = std::max(highest - (binLevels - 1), 0);
  }
  // Low leaves room for one level above it, so an 8-bit range of 255..255 becomes 254..255.
  const std::int32_t low = std::clamp(lowest, 0, maximum - 1);
  SetLut(low, std::clamp(highest, low + 1, maximum), bits, true);
}

// ---------------------------------------------------------------------------
// The pane

void qixvImageControls::ToggleLutPane()
{
  const bool expanded = m_lutExpanded;
  // SetLutPaneExpanded does not store anything, so it can also apply a state without overwriting
  // the setting; the choice is remembered only here.
  SetLutPaneExpanded(!expanded);
  SetSetting("expanded", qixVariant(!expanded));
}

void qixvImageControls::SetLutPaneExpanded(bool expanded)
{
  m_lutExpanded = expanded;
  if (m_lutPane != nullptr) m_lutPane->SetProperty("display", expanded ? "block" : "none");
  if (Rocket::Core::Element* icon = Find("imagecontrolsexpandericon")) {
    icon->SetClass("chevronLeft", expanded);
    icon->SetClass("chevronRight", !expanded);
  }
  LayoutCategories();
}

// ---------------------------------------------------------------------------
// Control line

void qixvImageControls::RequestControlLine()
{
  if (m_renderState == nullptr) return;
  qixLutSettings settings;
  {
    // The settings are copied under the lock and handed over after it is released, so the render
    // state is not held up by the request.
    qixScopedLock lock(m_renderState->GetLock());
    settings = m_renderState->parameters;
    if (m_currentCategory >= 0 && static_cast<std::size_t>(m_currentCategory) < m_renderState->subImages.size())
      settings = m_renderState->subImages[static_cast<std::size_t>(m_currentCategory)];
  }
  qixvRocketRenderInterface* render = RenderInterface();
  // A line drawn before the next look at the thread is taken in these
  // frames.
  m_arrivalFrames = 2;
  // A request that fails is passed over: the line already shown stays, and the change of the
  // limits that led here goes on.
  try {
    m_generator->Request(settings, render != nullptr ? render->GetUiScale() : 1.0f);
  } catch (const qixException&) {
  }
}

bool qixvImageControls::IsDrawingControlLine() const { return m_generator->IsBusy(); }

void qixvImageControls::TakeControlLine()
{
  std::unique_ptr<qixvLutControlLineTexture> line = m_generator->TakeResult();
  if (!line) return;
  qixvRocketRenderInterface* render = RenderInterface();
  Rocket::Core::Element* overlay = Find("lutcontrollineoverlay");
  if (render == nullptr || overlay == nullptr) return;
  // The image element goes before the texture it names, and the new element is added only after
  // the new texture is registered, so no markup refers to a missing texture. If generating fails,
  // the overlay stays empty.
  overlay->SetInnerRML("");
  render->RemoveCustomTexture("lutcontrolline");
  if (!line->Generate(*render)) return;
  const qixvSize size = line->GetSize();
  // The release below hands the object over; m_controlLine is a plain pointer beside it and must
  // not delete it.
  m_controlLine = line.get();
  render->SetCustomTexture("lutcontrolline", line.release());
  overlay->SetInnerRML(FormatString("<img width='%d' height='%d' src='custom://lutcontrolline' />", size.width,
                                    size.height));
  if (overlay->GetNumChildren() > 0) overlay->GetChild(0)->SetProperty("display", "block");
}
