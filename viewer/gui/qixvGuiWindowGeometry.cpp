// The geometry of a GUI window: measuring the frame, fitting the content,
// restoring and clamping the stored position and size, storing them after
// a drag of a handle, centring, automatic height.
#include "viewer/gui/qixvGuiWindow.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/RenderInterface.h"

#include <algorithm>
#include <cmath>

using namespace qixvGui;

namespace {

// The result may be null; both callers then fall back to the UI scale alone.
Rocket::Core::RenderInterface* RenderInterfaceOf(Rocket::Core::Context* context)
{
  return context != nullptr ? context->GetRenderInterface() : Rocket::Core::GetRenderInterface();
}

}  // namespace

// At a UI scale of 1.5, the fallback turns 300 pixels into 200 dp.
float qixvGuiWindow::PixelsToDp(float pixels) const
{
  if (Rocket::Core::RenderInterface* render = RenderInterfaceOf(GetContext())) return render->PixelsToDp(pixels);
  return pixels / Rocket::Core::GetUiScale();
}

// Rounding up means this does not exactly undo PixelsToDp: at scale 1.25, 15 dp are 18.75 and give
// 19 pixels, which convert back to 15.2 dp.
std::int32_t qixvGuiWindow::DpToPixels(float dp) const
{
  if (Rocket::Core::RenderInterface* render = RenderInterfaceOf(GetContext())) return render->DpToPixels(dp);
  return static_cast<std::int32_t>(std::ceil(dp * Rocket::Core::GetUiScale()));
}

// The handles are judged by IsShownInWindow, which ignores the document's own hidden state, so the
// answer also holds during Load, before the window is shown.
bool qixvGuiWindow::IsResizable() const
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return false;
  if (Rocket::Core::Element* corner = document->GetElementById("sizebr"); corner != nullptr && IsShownInWindow(corner))
    return true;
  Rocket::Core::Element* bottom = document->GetElementById("sizeb");
  return bottom != nullptr && IsShownInWindow(bottom);
}

void qixvGuiWindow::MeasureFrame()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  // Box sizes come from the last layout, so it is brought up to date before they are read.
  document->UpdateLayout();
  float height = 0;
  for (const char* part : {"head", "title_bar"})
    if (Rocket::Core::Element* element = document->GetElementById(part))
      height += element->GetBox().GetSize(Rocket::Core::Box::BORDER).y;
  // Each padding is rounded up by itself: 5 dp above and below at scale 1.5 are 7.5 each and add 8
  // + 8 = 16 pixels, not 15. Without a content element both add 0.
  height += static_cast<float>(DpToPixels(PropertyNumber(m_content, "padding-top")));
  height += static_cast<float>(DpToPixels(PropertyNumber(m_content, "padding-bottom")));
  m_frameHeight = height;
}

// Relies on m_frameHeight, so MeasureFrame has to run first and again whenever the frame changes;
// until then the height counts as 0.
void qixvGuiWindow::FitContent()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  document->UpdateLayout();
  if (m_autoHeight) {
    document->SetProperty("height", "auto");
  } else if (m_content != nullptr) {
    const float height = document->GetBox().GetSize(Rocket::Core::Box::CONTENT).y - m_frameHeight;
    // A content box of 400 with a frame of 42 gives "358px". A window shorter than its frame gives
    // 0 instead of a negative height.
    m_content->SetProperty("height", Length(std::max(0.0f, height), "px"));
  }
}

void qixvGuiWindow::RestoreGeometry()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Context* context = GetContext();
  if (document == nullptr || context == nullptr) return;
  document->UpdateLayout();
  const Rocket::Core::Vector2f size = document->GetBox().GetSize(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2f offset = document->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const bool resizable = IsResizable();
  // Sums of stored values may pass 32 bits.
  std::int64_t height = Truncate(PixelsToDp(size.y));
  std::int64_t width = Truncate(PixelsToDp(size.x));
  // A window that is not resizable keeps its laid out size, which then serves only to limit the
  // position.
  if (resizable) {
    height = GetIntSetting("height", static_cast<std::int32_t>(height));
    width = GetIntSetting("width", static_cast<std::int32_t>(width));
  }
  std::int64_t top = GetIntSetting("top", Truncate(PixelsToDp(offset.y)));
  std::int64_t left = GetIntSetting("left", Truncate(PixelsToDp(offset.x)));
  const std::int64_t right = left + width;
  const std::int64_t bottom = top + height;

  const Rocket::Core::Vector2i view = context->GetDimensions();
  const std::int64_t maxHeight = Truncate(PixelsToDp(static_cast<float>(view.y - 16)));
  const std::int64_t maxWidth = Truncate(PixelsToDp(static_cast<float>(view.x - 16)));
  // A stored size below zero is no size: it is taken as zero.
  height = std::max<std::int64_t>(0, std::min(maxHeight, bottom - top));
  width = std::max<std::int64_t>(0, std::min(maxWidth, right - left));
  // The size is limited before the position because the room left depends on it. In a view 1280
  // wide at scale 1, maxWidth is 1264, so a stored left of 1200 with width 300 becomes 964. Zero
  // is applied last and wins when there is no room at all.
  left = std::max<std::int64_t>(0, std::min(maxWidth - width, left));
  top = std::max<std::int64_t>(0, std::min(maxHeight - height, top));

  document->SetProperty("left", Length(static_cast<float>(left), "dp"));
  document->SetProperty("top", Length(static_cast<float>(top), "dp"));
  if (resizable) {
    document->SetProperty("width", Length(static_cast<float>(width), "dp"));
    document->SetProperty("height", Length(static_cast<float>(height), "dp"));
  }
  // Comes last, since the content has to follow the height just set.
  FitContent();
}

void qixvGuiWindow::OnHandleDrag(Rocket::Core::Event& event)
{
  const bool resizable = IsResizable();
  Rocket::Core::Element* target = event.GetTargetElement();
  m_dragHandle = target != nullptr ? qixString(target->GetId()) : qixString();
  const std::int32_t x = event.GetParameter<int>("mouse_x", 0);
  const std::int32_t y = event.GetParameter<int>("mouse_y", 0);
  if (event == "dragstart") {
    m_dragX = x;
    m_dragY = y;
  } else if (event == "drag") {
    // Kept before the new value overwrites it, so that a purely horizontal move can be told apart
    // and spared the layout in FitContent.
    const std::int32_t previousY = m_dragY;
    m_dragX = x;
    m_dragY = y;
    // The length is tested first, so index 4 exists. "sizeb", "sizebr" and "sizet" pass; "sizel"
    // and "sizer" do not, as they leave the height alone.
    const bool edgeHandle = m_dragHandle.size() > 4 && EqualsNoCase(m_dragHandle.substr(0, 4), "size") &&
                            (m_dragHandle[4] == 'b' || m_dragHandle[4] == 't');
    if (edgeHandle && y != previousY && resizable) FitContent();
  } else if (event == "dragend") {
    Rocket::Core::ElementDocument* document = GetDocument();
    if (document == nullptr) return;
    if (resizable) FitContent();
    // Fitting may have changed the document, so it is laid out again before the offset and size
    // are read for storing.
    document->UpdateLayout();
    const Rocket::Core::Vector2f offset = document->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    // Stored with its fraction, while RestoreGeometry reads whole numbers: 15.2 dp comes back as
    // 15.
    SetSetting("left", qixVariant(static_cast<double>(PixelsToDp(offset.x))));
    SetSetting("top", qixVariant(static_cast<double>(PixelsToDp(offset.y))));
    if (resizable) {
      const Rocket::Core::Vector2f size = document->GetBox().GetSize(Rocket::Core::Box::BORDER);
      SetSetting("width", qixVariant(static_cast<double>(PixelsToDp(size.x))));
      SetSetting("height", qixVariant(static_cast<double>(PixelsToDp(size.y))));
    }
  }
}

void qixvGuiWindow::ApplyPosition()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Context* context = GetContext();
  if (document == nullptr || context == nullptr) return;
  document->UpdateLayout();
  const Rocket::Core::Vector2f size = document->GetBox().GetSize(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2i view = context->GetDimensions();
  // Half of the free space is cut to whole pixels: a view of 1280 and a window of 301 leave 979,
  // which gives 489.
  document->SetProperty("left", Length(static_cast<float>(Truncate((static_cast<float>(view.x) - size.x) / 2)), "px"));
  document->SetProperty("top", Length(static_cast<float>(Truncate((static_cast<float>(view.y) - size.y) / 2)), "px"));
}

void qixvGuiWindow::AutoSizeHeight()
{
  // Set even without a document, so that a later FitContent chooses the automatic height.
  m_autoHeight = true;
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  document->SetProperty("height", "auto");
  Rocket::Core::ElementList handles;
  document->GetElementsByClassName(handles, "windowHandle");
  for (Rocket::Core::Element* handle : handles) {
    const qixString& id = handle->GetId();
    // Besides "sizet" and "sizeb" this takes corners such as "sizebr". With those gone IsResizable
    // answers false, so width and height are no longer stored or restored.
    if (id.size() > 4 && (id[4] == 't' || id[4] == 'b') && handle->GetParentNode() != nullptr) {
      // Done before RemoveChild, which may free the handle and would leave binding records
      // pointing at it.
      RemoveBindingsWithin(handle);
      handle->GetParentNode()->RemoveChild(handle);
    }
  }
}
