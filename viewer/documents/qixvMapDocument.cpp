/*
 * Draws another pane's slide whole in its own pane and turns mouse, wheel and key input there into
 * moves of that slide's navigator. Update picks and binds the slide, Render builds a private tile
 * loader when needed, then draws the image, the outline and the track map, and RequestTiles
 * uploads what that drawing asked for. Input is first converted from map pixels to image points
 * with the map's own navigator, then applied to the borrowed navigator of the slide. The slide,
 * its image and its navigator are plain pointers, so DocumentGoing must run before a slide is
 * destroyed; it unbinds the slide and stops the workers that read its image.
 */
#include "viewer/documents/qixvMapDocument.h"

#include "foundation/qixException.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "foundation/qixSettingsManager.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Factory.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/documents/qixvTrackMap.h"
#include "viewer/documents/qixvTrackMapControl.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/render/qixvTileLoader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::int32_t kSettingInvertWheel = 18;
constexpr std::int32_t kSettingStepWheel = 19;
constexpr std::int32_t kLoaderThreads = 2;
// The magnification steps double from here: 0.078125 times 2 twelve times is 320, the largest. In
// between lie 5, 10, 20, 40 and so on. HandleWheel relies on both ends being on the same ladder.
constexpr float kSmallestStep = 0.078125f;
constexpr float kLargestStep = 320.0f;
// The alpha byte is zero here on purpose: DrawOutline puts the opacity into it with an OR.
constexpr std::uint32_t kOutlineColour = 0x00FFFFFFu;

qixvMapMenuMaker& MenuMaker()
{
  // A local static is built on first use, so a maker may be registered during static
  // initialisation of another source file.
  static qixvMapMenuMaker maker;
  return maker;
}

// Every map alive, for DocumentGoing (main thread).
std::vector<qixvMapDocument*>& LiveMaps()
{
  static std::vector<qixvMapDocument*> maps;
  return maps;
}

// No settings manager and an unreadable setting both count as false, so the wheel then runs
// uninverted and smooth.
bool ReadFlag(qixvDocumentServices& services, std::int32_t id)
{
  qixSettingsManager* settings = services.GetSettingsManager();
  if (settings == nullptr) return false;
  try {
    return settings->GetSetting(id).GetBool();
  } catch (const qixException&) {
    // A program without the navigation settings keeps their defaults.
    return false;
  }
}

// Brings an angle into 0 up to but not including 360. fmod keeps the sign, so -450 becomes -90 and
// then 270.
float NormalisedAngle(float angle)
{
  float a = std::fmod(angle, 360.0f);
  if (a < 0.0f) a += 360.0f;
  // A tiny negative angle plus 360 rounds to exactly 360 in float, which would break the range; it
  // becomes 0.
  return a >= 360.0f ? 0.0f : a;
}

}  // namespace

qixPoint RotateIntPoint(const qixPoint& point, float angle)
{
  return RotateVector(point, static_cast<double>(angle));
}

// The size of the result tells how much room a turned rectangle needs. A 200 by 100 rectangle at
// the origin turned by 90 degrees gives corners (0,0), (0,200), (-100,200), (-100,0), so the box
// is 100 wide and 200 high.
qixvRect RotateRectCorners(const qixvRect& rect, float angle)
{
  const qixPoint corners[4] = {RotateIntPoint({rect.left, rect.top}, angle),
                               RotateIntPoint({rect.right, rect.top}, angle),
                               RotateIntPoint({rect.right, rect.bottom}, angle),
                               RotateIntPoint({rect.left, rect.bottom}, angle)};
  // Starts from a real corner, not from zero, so a rectangle away from the origin does not get a
  // box stretched to the origin.
  qixvRect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const qixPoint& p : corners) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  return box;
}

float LargerOfPair(float a, float b) { return b > a ? b : a; }

// ------------------------------------------------------------- lifecycle

void qixvMapDocument::SetMenuMaker(qixvMapMenuMaker maker) { MenuMaker() = std::move(maker); }

// Call this while the document still exists. Each map is looked up again in the live list before
// it is told, which skips a map destroyed as a result of an earlier one's event.
void qixvMapDocument::DocumentGoing(qixvDocument* document)
{
  if (document == nullptr) return;
  // A map may be told about itself; copy the list first.
  const std::vector<qixvMapDocument*> maps = LiveMaps();
  for (qixvMapDocument* map : maps)
    if (std::find(LiveMaps().begin(), LiveMaps().end(), map) != LiveMaps().end())
      map->OnDocumentEvent(1, document);
}

qixvMapDocument::qixvMapDocument(qixvDocumentContainer& owner, qixvDocumentServices& services, qixvLogos& logos)
    : qixvDocument(&owner, &services), m_services(services), m_logos(logos)
{
  m_navigator.SetElevationMinimum(-60.0f);
  LiveMaps().push_back(this);
}

qixvMapDocument::~qixvMapDocument()
{
  // Leaves the list first, so DocumentGoing cannot reach a map that is half torn down.
  std::erase(LiveMaps(), this);
  ReleaseTiles();
  // The menu borrows this object as listener and m_menuState as its state, so it goes while both
  // still exist.
  m_menu.reset();
}

std::unique_ptr<qixvDocument> qixvMapDocument::Clone(qixvDocumentContainer& container)
{
  // The copy takes services and logos from the container it moves into, and starts with no slide;
  // its own first Update binds one.
  auto copy = std::make_unique<qixvMapDocument>(container, container.GetServices(), container.GetLogos());
  copy->m_closeRequested = m_closeRequested;
  if (m_replacement) copy->m_replacement = m_replacement->Clone(container);
  return copy;
}

void qixvMapDocument::RequestStop() {}

qixvTileRenderState* qixvMapDocument::GetRenderState()
{
  return m_mapped != nullptr ? m_mapped->GetRenderState() : nullptr;
}

qixString qixvMapDocument::GetTitle() { return m_title.empty() ? qixString("[MapDoc]") : "[MapDoc] - " + m_title; }

// Hands the document over by moving it, so a second call returns null and leaves resetElement
// untouched. m_replacementGiven keeps a later RequestClose from making another.
std::unique_ptr<qixvDocument> qixvMapDocument::GetReplacementDocument(bool& resetElement)
{
  if (!m_replacement) return nullptr;
  resetElement = true;
  m_replacementGiven = true;
  return std::move(m_replacement);
}

// Reading clears the flag, so several binding changes between two calls are reported as one.
bool qixvMapDocument::ConsumeChanged()
{
  const bool was = m_changed;
  m_changed = false;
  return was;
}

qixvTrackMapControl* qixvMapDocument::Tracking() const
{
  return m_mapped != nullptr ? m_mapped->GetTrackMapControl() : nullptr;
}

// ---------------------------------------------------------------- binding

void qixvMapDocument::ChooseMapped()
{
  qixvDocumentContainer* owner = GetOwner();
  if (owner == nullptr) return;
  qixvDocument* current = owner->GetCurrentDocument(owner->GetLayout() == 11);
  // A focused map answers its own mapped document, so it keeps its image.
  qixvDocument* slide = current != nullptr ? current->GetImageDocument() : nullptr;
  // The map itself active before it showed anything (it has just taken the
  // pane it was made in): the first slide beside it.
  if (current == this && slide == nullptr)
    for (std::int32_t i = 0; i < owner->GetVisiblePaneCount() && slide == nullptr; ++i) {
      // A slide answers itself as image document, while another map answers the slide it shows;
      // the comparison therefore passes over other maps.
      qixvDocument* other = owner->GetDocument(i);
      if (other != nullptr && other != this && other->GetImageDocument() == other) slide = other;
    }
  if (slide != nullptr && slide != this)
    if (qixvTrackMapControl* control = slide->GetTrackMapControl()) control->SuppressSmallMap(5);
  // Null is passed on as well: when no slide is found, the map lets go of the one it had.
  SetMappedDocument(slide);
}

// ChooseMapped calls this on each Update, so an unchanged binding has to return early; otherwise
// the loader and its tile tree would be rebuilt every frame. A document that fails the test below
// unbinds the map, just as null does.
void qixvMapDocument::SetMappedDocument(qixvDocument* document)
{
  // Only a document that shows its own image through a navigator.
  qixvDocument* slide = nullptr;
  if (document != nullptr && document != this && document->GetImageDocument() == document &&
      document->GetImage(false) != nullptr && document->GetPosition() != nullptr)
    slide = document;
  // The same slide showing another image (a sub-image chosen) binds anew.
  if (slide == m_mapped && (slide == nullptr || slide->GetImage(false) == m_image)) return;
  // Comes before the pointers change, because the running loader still works on the old image.
  ReleaseTiles();
  m_mapped = slide;
  m_image = nullptr;
  m_mappedNavigator = nullptr;
  m_title.clear();
  // A drag under way holds image points of the old slide, which mean nothing on the new one.
  m_panDrag = m_zoomDrag = false;
  if (slide != nullptr) {
    m_image = slide->GetImage(false);
    m_mappedNavigator = slide->GetPosition();
    float lens = 0.0f;
    // Title and lens are optional. If reading the lens throws, the title already read is kept and
    // lens stays 0; the binding goes on either way.
    try {
      const qixVariant title = m_image->GetMetadata(qixImageKeys::Title);
      if (!title.IsNull()) m_title = title.GetString();
      const qixVariant value = m_image->GetMetadata(qixImageKeys::Lens);
      if (!value.IsNull()) lens = value.GetFloat();
    } catch (const qixException& e) {
      LogMessage("Map: metadata of the mapped image not read: " + e.GetMessage());
    }
    const qixSize size = m_image->GetRawPixelDimensions();
    m_navigator.SetLensMagnification(lens);
    // The extent and the view rectangle must be set before the fit is asked for. m_viewport is
    // that of the last Render, so it is still empty when a slide is bound before the first one; a
    // fit that is not finite is replaced by 1 until DrawMapped sets the scale for the real pane.
    m_navigator.SetImageExtent({size.width, size.height});
    m_navigator.SetElevationMinimum(-60.0f);
    m_navigator.SetViewRect(m_viewport);
    const float fit = m_navigator.ImageFitScale();
    const float angle = NormalisedAngle(m_mappedNavigator->GetPosition().angle);
    m_navigator.SetPosition({0.0f, 0.0f}, std::isfinite(fit) ? fit : 1.0f, angle, 0.0f, false);
  }
  m_changed = true;
}

void qixvMapDocument::OnDocumentEvent(std::int32_t kind, qixvDocument* document)
{
  if (kind == 1 && document != nullptr && document == m_mapped) SetMappedDocument(nullptr);
}

void qixvMapDocument::Update(qixvRenderDevice&) { ChooseMapped(); }

// ---------------------------------------------------------------- drawing

void qixvMapDocument::ReleaseTiles()
{
  // The workers read the mapped image: they stop before it may go.
  m_loader.reset();
  m_assets.reset();
  m_outlineBuffer.reset();
  m_device = nullptr;
}

void qixvMapDocument::CreateMenu(Rocket::Core::Context* context)
{
  if (!m_menuPending || context == nullptr) return;
  // Cleared before the attempt, so a missing maker or a failure is not tried again each frame.
  // Without a context the flag stays set and a later frame tries.
  m_menuPending = false;
  if (!MenuMaker()) return;
  try {
    // The menu gets a reference to m_menuState, not a snapshot; ShowMenu refreshes that same
    // object before each showing.
    m_menu = MenuMaker()(*this, m_menuState);
    if (m_menu) m_menu->CreateAsRoot(context);
  } catch (const qixException& e) {
    // The map still steers without its menu; Escape closes it.
    LogMessage("Map menu not available: " + e.GetMessage());
    m_menu.reset();
  }
}

// Creates the placeholder once, while nothing is mapped, and finds it again by its id in later
// frames. With a slide mapped it is hidden rather than removed, so it can come back when the slide
// goes.
void qixvMapDocument::PlaceBackground(Rocket::Core::Element* element, const qixvRect& viewport)
{
  if (element == nullptr) return;
  Rocket::Core::Element* holder = element->GetElementById("mapcontainer");
  if (holder == nullptr && m_mapped == nullptr) {
    holder = Rocket::Core::Factory::InstanceElement(element, "*", "div", Rocket::Core::XMLAttributes());
    if (holder == nullptr) return;
    holder->SetId("mapcontainer");
    holder->SetProperty("position", "absolute");
    holder->SetProperty("left", "0px");
    holder->SetProperty("top", "0px");
    holder->SetProperty("width", "100%");
    holder->SetProperty("height", "100%");
    element->AppendChild(holder);
    // InstanceElement returns an element with a reference owned by the caller, and AppendChild
    // takes its own. Without this release the element would outlive its parent.
    holder->RemoveReference();
    Rocket::Core::Element* background =
        Rocket::Core::Factory::InstanceElement(holder, "*", "div", Rocket::Core::XMLAttributes());
    if (background != nullptr) {
      background->SetId("mapbackground");
      // A faint square in the middle of the pane where the map will be.
      background->SetProperty("position", "absolute");
      background->SetProperty("background-color", "#ffffff18");
      holder->AppendChild(background);
      background->RemoveReference();
    }
  }
  if (holder == nullptr) return;
  holder->SetProperty("display", m_mapped != nullptr ? "none" : "block");
  // The square is centred and resized each frame. A pane of 800 by 600 gives a side of 512, left
  // (800 - 512) / 2 = 144 and top (600 - 512) / 2 = 44.
  const std::int32_t side = std::min({viewport.Width(), viewport.Height(), kMaxBackground});
  if (Rocket::Core::Element* first = holder->GetFirstChild()) {
    const Rocket::Core::String pixels = FormatString("%dpx", std::max(side, 0));
    first->SetProperty("width", pixels);
    first->SetProperty("height", pixels);
    first->SetProperty("left", FormatString("%dpx", std::max(viewport.Width() - side, 0) / 2));
    first->SetProperty("top", FormatString("%dpx", std::max(viewport.Height() - side, 0) / 2));
  }
}

float qixvMapDocument::MappedAngle() const
{
  return m_mappedNavigator != nullptr ? NormalisedAngle(m_mappedNavigator->GetPosition().angle) : 0.0f;
}

std::int32_t qixvMapDocument::Render(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  // Stored even when nothing is mapped: ShowMenu needs the viewport's offset, and the next binding
  // its size.
  m_viewport = device.GetViewport();
  m_paneElement = element;
  m_context = element != nullptr ? element->GetContext() : nullptr;
  CreateMenu(m_context);
  PlaceBackground(element, m_viewport);
  if (m_mapped == nullptr) return 0;
  // No exception leaves Render; a failure is shown through the owner and reported as 1, and the
  // binding stays, so the next frame tries again.
  try {
    DrawMapped(device);
  } catch (const qixException& e) {
    if (GetOwner() != nullptr) GetOwner()->ShowError("error", e);
    return 1;
  } catch (...) {
    if (GetOwner() != nullptr) GetOwner()->ShowMessage("error", "Render failed unexpectedly");
    return 1;
  }
  return 0;
}

void qixvMapDocument::DrawMapped(qixvRenderDevice& device)
{
  qixvDocumentContainer* owner = GetOwner();
  qixvTileRenderState* state = m_mapped->GetRenderState();
  if (owner == nullptr || state == nullptr) return;
  // The loader is tied to one device and one render state; when either differs, loader and assets
  // are rebuilt together.
  if (!m_loader || m_device != &device || m_loader->GetRenderState() != state) {
    ReleaseTiles();
    auto loader = std::make_unique<qixvTileLoader>(owner->GetRenderingResources().textureCache,
                                                   qixvTileLoader::TilePixelFormatFor(device), kLoaderThreads,
                                                   m_services.GetLanguageManager());
    loader->SetImage(m_image);
    loader->SetRenderState(state);
    // In the frame, on the main thread: the workers read the root tile.
    loader->BuildTree(false);
    auto assets = std::make_unique<qixvSceneRendererAssets>();
    assets->Build(device, *loader, 1.0f);
    loader->Start();
    // The members are set only after everything has succeeded. If a step above throws, the locals
    // free what was made and m_loader stays null, so the next frame starts over.
    m_loader = std::move(loader);
    m_assets = std::move(assets);
    m_device = &device;
  }

  // The map always shows the whole image, centred, turned and mirrored
  // like the mapped view.
  const qixPosition& mapped = m_mappedNavigator->GetPosition();
  m_navigator.SetViewRect(m_viewport);
  // A locked navigator keeps its centre, scale and angle; just the mirroring still follows the
  // slide's view.
  if (!m_navigator.IsLocked()) {
    m_navigator.SetPosition({0.0f, 0.0f}, m_navigator.GetPosition().scale, MappedAngle(), 0.0f,
                            mapped.mirror != 0);
    // Clamped to the navigator's limits: the fit for the new angle wins.
    m_navigator.SetScale(m_navigator.ImageFitScale());
  } else {
    m_navigator.SetMirror(mapped.mirror != 0);
  }
  m_navigator.Tick(false);

  qixvSceneRenderer renderer(m_loader.get(), m_assets.get());
  renderer.position = m_navigator.GetPosition();
  renderer.viewport = m_viewport;
  renderer.Render(device, nullptr, qixvSceneRenderer::kDraw);
  // The outline's vertices are image points and DrawOutline sets no transform of its own, so it
  // has to follow the renderer's drawing. The track map comes last and lies on top.
  DrawOutline(device);
  if (qixvTrackMapControl* control = Tracking())
    if (control->IsTrackMapShown())
      if (qixvTrackMap* trackMap = control->GetTrackMap()) trackMap->Render(device, false);
  // The two request lists are filled while the renderer draws, so they are complete only now;
  // RequestTiles works them off later.
  m_loader->SetRequests(renderer.nowRequests, renderer.laterRequests);
  const qixString error = m_loader->TakeLastError();
  if (!error.empty()) LogMessage(error);
}

void qixvMapDocument::DrawOutline(qixvRenderDevice& device)
{
  const qixvRect& view = m_mappedNavigator->GetViewRect();
  const std::int32_t w = view.Width(), h = view.Height();
  if (w <= 0 || h <= 0) return;
  const qixvSceneView camera(m_mappedNavigator->GetPosition(), {w, h});
  // The corners are taken in the other view's pixels, for a view of 800 by 600 from (-2,-2) to
  // (802,602), and turned into image points with that view's camera. Its pan, scale and angle are
  // thereby already included.
  m_outline = {camera.ScreenToImage({-2, -2}), camera.ScreenToImage({w + 2, -2}),
               camera.ScreenToImage({w + 2, h + 2}), camera.ScreenToImage({-2, h + 2})};
  // The cast truncates: opacity 1 gives 255 and colour 0xFFFFFFFF, opacity 0.5 gives 127 and
  // 0x7FFFFFFF.
  const auto alpha = static_cast<std::uint32_t>(std::clamp(m_outlineOpacity, 0.0f, 1.0f) * 255.0f);
  const std::uint32_t colour = (alpha << 24) | kOutlineColour;
  std::vector<qixvVertex> vertices;
  // A line list needs both ends of each edge, so four edges give eight vertices; the modulo joins
  // the last corner to the first.
  for (std::size_t i = 0; i < 4; ++i) {
    const qixPointF& a = m_outline[i];
    const qixPointF& b = m_outline[(i + 1) % 4];
    vertices.push_back({a.x, a.y, 1.0f, colour, 0.0f, 0.0f});
    vertices.push_back({b.x, b.y, 1.0f, colour, 0.0f, 0.0f});
  }
  m_outlineBuffer = device.CreateVertexBuffer(vertices.data(), static_cast<std::int32_t>(vertices.size()));
  if (!m_outlineBuffer) return;
  device.SetDrawMode(qixvDrawDiffuse, 0);
  device.SetTexture(nullptr);
  device.SetVertexBuffer(m_outlineBuffer.get());
  device.Draw(qixvLineList, 0, static_cast<std::int32_t>(vertices.size()));
}

void qixvMapDocument::RequestTiles(qixvRenderDevice& device)
{
  // Does nothing until DrawMapped has built a loader, and nothing for a device other than the one
  // it was built with.
  if (m_mapped == nullptr || !m_loader || m_device != &device) return;
  const qixPosition& own = m_navigator.GetPosition();
  // One upload a frame: the map never holds the frame up.
  m_loader->ProcessRequests(device, own.x, own.y, false);
}

// ------------------------------------------------------------------ input

qixPointF qixvMapDocument::MapViewToImage(const qixPoint& view) const
{
  const qixvRect& rect = m_navigator.GetViewRect();
  // Without a view size there is no camera to convert with, as before the first mapped frame; the
  // map's centre is returned instead.
  if (rect.Width() <= 0 || rect.Height() <= 0) return {m_navigator.GetPosition().x, m_navigator.GetPosition().y};
  return qixvSceneView(m_navigator.GetPosition(), {rect.Width(), rect.Height()}).ScreenToImage(view);
}

qixPoint qixvMapDocument::MappedCentre() const
{
  const qixvRect& rect = m_mappedNavigator->GetViewRect();
  return {qixRounding::RoundToInt32(rect.Width() / 2.0), qixRounding::RoundToInt32(rect.Height() / 2.0)};
}

void qixvMapDocument::OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                                   std::int32_t modifiers)
{
  if (m_mapped != nullptr) {
    HandleMouse(kind, {x, y}, MapViewToImage({x, y}), button, modifiers);
    return;
  }
  // With no slide, the right click still opens the menu, so "hidemap" can close an idle map.
  if (kind == qixvMouseClick && button == 1) ShowMenu({x, y});
}

// Returns whether the event was used. A press records button and position, the drag kinds steer
// the other view, and the release decides about the menu. FollowRightDrag calls back into this
// function with drag events it makes itself.
bool qixvMapDocument::HandleMouse(std::int32_t kind, const qixPoint& view, const qixPointF& image,
                                  std::int32_t button, std::int32_t modifiers)
{
  qixvNavigator* mapped = m_mappedNavigator;
  switch (kind) {
    case qixvMouseMove:
      m_lastView = view;
      m_lastImage = image;
      FollowRightDrag(view, image);
      return true;
    case qixvMouseDown:
      m_pressedButton = button;
      // A press of another button clears this, so moves no longer feed a right drag once the left
      // button goes down.
      m_rightDown = button == 1;
      m_rightDownView = view;
      m_rightDownImage = image;
      m_zoomDragRan = false;
      m_rightReleased = false;
      if (mapped != nullptr) {
        // Any press halts movement still running in the other view; otherwise it would carry on
        // against the new gesture.
        mapped->ReleaseHold();
        mapped->Stop(true);
        if (button == 0) {
          mapped->ReleaseHold();
          mapped->SetCentre(image, true);
        }
      }
      // A left press cancels a right zoom drag. The press has just cleared m_zoomDragRan above, so
      // m_menuSuppressed alone keeps the coming right release from opening the menu.
      if (m_zoomDrag && button == 0) {
        m_zoomDrag = false;
        m_menuSuppressed = true;
      }
      return true;
    case qixvMouseUp: {
      if (button != 1) return false;
      m_rightReleased = true;
      const bool dragging = m_context != nullptr && m_context->GetDragElement() != nullptr;
      if (dragging) return true;
      if (!m_zoomDrag && !m_zoomDragRan && !m_menuSuppressed)
        ShowMenu(view);
      else if (m_menuSuppressed && (modifiers & 0x8B) == 0)
        m_menuSuppressed = false;
      // A right drag made from mouse moves ends with its release.
      if (m_rightDown && m_zoomDrag) m_zoomDrag = false;
      m_rightDown = false;
      return true;
    }
    case qixvMouseClick:
      if (button != 1) return false;
      // The release just before decided already (a click follows every
      // release on the same element): a zoom drag must not open the menu.
      if (m_rightReleased) {
        m_rightReleased = false;
        return true;
      }
      // Reached when a right click arrives without a release seen before it.
      ShowMenu(view);
      return true;
    case qixvMouseDoubleClick:
      if (button != 0 || mapped == nullptr) return false;
      mapped->ReleaseHold();
      // Scale is image pixels per screen pixel, so halving it, say from 4 to 2, doubles the
      // magnification.
      mapped->MoveAndZoomTo(image, mapped->GetPosition().scale * 0.5f, 30);
      return true;
    case qixvMouseDragStart: {
      m_dragStartView = view;
      m_dragStartImage = image;
      m_lastDragImage = image;
      if (mapped != nullptr) mapped->ReleaseHold();
      // The UI library sends drags without a button: the press before says.
      const std::int32_t which = button >= 0 ? button : m_pressedButton;
      // Left pans and right zooms. Another button sets neither flag, and the drag events that
      // follow then move nothing.
      if (which == 0) m_panDrag = true;
      if (which == 1) {
        m_zoomDrag = true;
        m_zoomDragRan = true;
      }
      return true;
    }
    case qixvMouseDrag:
      if (mapped == nullptr) return true;
      if (m_panDrag) {
        mapped->SetCentre(image, false);
      } else if (m_zoomDrag) {
        const qixvRect& rect = mapped->GetViewRect();
        // The dragged region is upright in image axes while the view may be turned, so the region
        // is compared with the turned view's box: 800 by 600 at 90 degrees counts as 600 by 800.
        const qixvRect turned =
            RotateRectCorners({0, 0, rect.Width(), rect.Height()}, mapped->GetPosition().angle);
        const float w = static_cast<float>(turned.Width()), h = static_cast<float>(turned.Height());
        if (w > 0.0f && h > 0.0f) {
          // The larger ratio wins, so both sides of the region fit. Dragging from (0,0) to
          // (1600,600) for an unturned 800 by 600 view gives max(2, 1) = 2 and the centre
          // (800,300). A drag without extent gives 0 and is skipped.
          const float scale = std::max(std::fabs(image.x - m_dragStartImage.x) / w,
                                       std::fabs(image.y - m_dragStartImage.y) / h);
          const qixPointF centre{(image.x + m_dragStartImage.x) * 0.5f, (image.y + m_dragStartImage.y) * 0.5f};
          if (scale > 0.0f) mapped->MoveTo(centre, scale, 0.0f, 10);
        }
        m_lastDragImage = image;
      }
      return true;
    case qixvMouseDragEnd:
      if (m_panDrag)
        m_panDrag = false;
      else
        m_zoomDrag = false;
      return true;
    default:
      return false;
  }
}

// The UI library drags with the left button only: while the right button
// is held, moves beyond a few pixels make the zoom drag themselves.
void qixvMapDocument::FollowRightDrag(const qixPoint& view, const qixPointF& image)
{
  if (!m_rightDown || m_panDrag) return;
  if (!m_zoomDrag) {
    // The zoom drag of this press has already ended; a new one needs a new press, which clears the
    // flag.
    if (m_zoomDragRan) return;
    const std::int32_t dx = view.x - m_rightDownView.x, dy = view.y - m_rightDownView.y;
    // Squared lengths avoid a root: a move of (2,2) gives 8, below 9, and does not start; (3,0)
    // gives 9 and does.
    if (dx * dx + dy * dy < kDragThreshold * kDragThreshold) return;
    // Starts at the press point, not at the present one, so the region includes the first few
    // pixels. The call sets m_zoomDrag, and the drag event below then applies this same move.
    HandleMouse(qixvMouseDragStart, m_rightDownView, m_rightDownImage, 1, 0);
  }
  HandleMouse(qixvMouseDrag, view, image, 1, 0);
}

void qixvMapDocument::ShowMenu(const qixPoint& view)
{
  qixvTrackMapControl* control = Tracking();
  // Zero ticks no size, as this map fills its pane and has no size to choose.
  m_menuState.sizeFactor = 0.0f;
  m_menuState.tracking = control != nullptr && control->IsTracking();
  m_menuState.trackMapShown = control != nullptr && control->IsTrackMapShown();
  m_menuState.available = control != nullptr;
  // The point is relative to the map's pane, but the menu was created at the context's root, so
  // the pane's offset is added.
  if (m_menu) m_menu->Show(view.x + m_viewport.left, view.y + m_viewport.top, qixvMenuHandle::kModal);
}

void qixvMapDocument::OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers)
{
  if (m_mapped == nullptr || HandleWheel(delta, modifiers)) return;
  // Ctrl held or a zoom limit reached: the view's tool may use the turn.
  if (qixvImageTool* tool = ViewTool()) {
    const qixPoint view{x, y};
    tool->OnPaneWheel({static_cast<float>(x), static_cast<float>(y)}, MapViewToImage(view), delta, modifiers);
  }
}

qixvImageTool* qixvMapDocument::ViewTool() const
{
  qixvDocumentContainer* owner = GetOwner();
  // Either a missing tool manager or one that is not a tool host ends in null, and the event is
  // then dropped.
  auto* host = owner != nullptr ? dynamic_cast<qixvImageToolHost*>(owner->GetToolManager()) : nullptr;
  return host != nullptr ? host->GetCurrentTool() : nullptr;
}

// Returns false for a turn it leaves to the view's tool. Both ways of zooming keep the centre of
// the other view in place.
bool qixvMapDocument::HandleWheel(std::int32_t delta, std::int32_t modifiers)
{
  const std::int32_t d = ReadFlag(m_services, kSettingInvertWheel) ? -delta : delta;
  if ((modifiers & 1) != 0) return false;
  qixvNavigator* mapped = m_mappedNavigator;
  if (mapped == nullptr) return true;
  const qixPoint centre = MappedCentre();
  const float scale = mapped->GetPosition().scale;
  if (ReadFlag(m_services, kSettingStepWheel)) {
    if (scale <= 0.0f) return false;
    // A slide without a lens value is treated as 40, so the steps still have a base.
    const float lens = mapped->GetLensMagnification() == 0.0f ? 40.0f : mapped->GetLensMagnification();
    const float m = lens / scale;
    float step = 0.0f;
    if (d > 0) {
      // At the navigator's smallest scale, or below at the fit scale when zooming out, the turn is
      // handed on rather than swallowed.
      if (scale <= mapped->ClampScale(0.0f)) return false;
      step = kSmallestStep;
      while (step <= m && step < kLargestStep) step *= 2.0f;
    } else {
      if (scale >= mapped->ImageFitScale()) return false;
      step = kLargestStep;
      while (step >= m && step > kSmallestStep) step *= 0.5f;
    }
    // Lens 40 at scale 4 is magnification 10. Zooming in finds the next step above, 20, so the
    // target is 2; zooming out finds 5 and the target 8. From scale 3 (about 13.3) zooming in also
    // lands on 20, so uneven scales fall back onto the ladder.
    const float target = lens / step;
    const float ratio = std::max(scale, target) / std::min(scale, target);
    // The time grows with the change: a ratio of 2 takes 30 frames, 1.5 takes 15, and there is at
    // least one.
    const std::int32_t frames = std::max(1, qixRounding::RoundToInt32((ratio - 1.0) * 30.0));
    mapped->ZoomAbout(target, frames, centre);
    return true;
  }
  const float f = d < 0 ? kWheelFactor : 1.0f / kWheelFactor;
  const float rate = mapped->GetZoomRate();
  // A rate of 0 or 1 means no zoom is running, so a fresh one starts. Otherwise the turn
  // multiplies the running rate, so quick turns add up: three outward turns give at most 1.03
  // cubed, about 1.09, less what has decayed.
  if (rate == 0.0f || rate == 1.0f) {
    mapped->ReleaseHold();
    mapped->Stop(true);
    mapped->SetZoomRate(f, kWheelDecay, true, centre);
  } else if (!mapped->IsLocked()) {
    mapped->SetZoomRate(rate * f, kWheelDecay, true, centre);
  }
  return true;
}

void qixvMapDocument::OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers)
{
  if (m_mapped == nullptr) return;
  if (kind == 1 && key == kEscapeKey) {
    RequestClose();
    return;
  }
  if (qixvImageTool* tool = ViewTool()) tool->OnPaneKey(kind, key, modifiers);
}

void qixvMapDocument::RequestClose()
{
  m_closeRequested = true;
  // Made at once, so that the container hands it over at the next frame.
  if (!m_replacement && !m_replacementGiven && GetOwner() != nullptr)
    m_replacement = MakeEmptyDocument(*GetOwner(), m_services, m_logos);
}

void qixvMapDocument::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*,
                                 Rocket::Core::Element*)
{
  // Handled before the track-map control is looked up, since closing must work without a slide.
  if (id == "hidemap") {
    RequestClose();
    return;
  }
  qixvTrackMapControl* control = Tracking();
  if (control == nullptr) return;
  if (id == "resettrackmap") {
    control->ResetTrackMap();
  } else if (id == "exporttrackmap") {
    control->ExportTrackMap();
  } else if (id == "enabletracking") {
    const bool on = !control->IsTracking();
    control->SetTracking(on);
    // Switching tracking on also shows the track map; switching it off leaves the display as it
    // is.
    if (on) control->SetTrackMapShown(true);
  } else if (id == "showtrackmap") {
    control->SetTrackMapShown(!control->IsTrackMapShown());
  }
}
