#include "viewer/windows/qixvSlideImage.h"

#include "foundation/qixAngle.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "foundation/qixSettingsManager.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/SystemInterface.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/windows/qixvWindowHost.h"
#include "viewer/gui/qixvUiView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kDisplaySide = 1024;
constexpr std::int32_t kMinimumSide = 284;
constexpr const char* kTexture = "?slideimage";

qixRect Scaled(const qixRect& r, double factor)
{
  return {qixRounding::RoundToInt32(r.left * factor), qixRounding::RoundToInt32(r.top * factor), qixRounding::RoundToInt32(r.right * factor),
          qixRounding::RoundToInt32(r.bottom * factor)};
}

const char* InnerClass(bool mirrored, bool flipped)
{
  if (mirrored && flipped) return "slideimageinnermirroredflipped";
  if (mirrored) return "slideimageinnermirrored";
  if (flipped) return "slideimageinnerflipped";
  return "slideimageinner";
}

}  // namespace

void qixvSlideImageMenu::BuildItems()
{
  if (m_built) return;
  SetItems({MakeItem("export", "export", "[ExportSlideImage]", qixString(), qixString())}, false, false);
  m_built = true;
}

std::int32_t SlideImageRotation(const qixSize& macroSize, std::int32_t slideOrientation)
{
  if (macroSize.width >= macroSize.height) return 0;
  return slideOrientation == 270 ? 90 : 270;
}

qixRect TurnScanFrame(const qixRect& frame, const qixSize& macroSize, std::int32_t rotation)
{
  const std::int32_t w = macroSize.width, h = macroSize.height;
  qixRect turned = frame;
  // qixRawBufferImage::Rotate by 270 turns the picture clockwise on screen
  // (its top-left corner goes to the top right), by 90 counter-clockwise.
  if (rotation == 270)
    turned = {h - frame.bottom, frame.left, h - frame.top, frame.right};
  else if (rotation == 90)
    turned = {frame.top, w - frame.right, frame.bottom, w - frame.left};
  const std::int32_t side = std::max(w, h);
  return side > 0 ? Scaled(turned, static_cast<double>(kDisplaySide) / side) : qixRect{};
}

qixvSlideImage::qixvSlideImage(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true), m_menu(this)
{
}

qixvSlideImage::~qixvSlideImage()
{
  // The render interface must not keep a picture of a slide that may go.
  if (Rocket::Core::Context* context = GetContext())
    if (auto* render = dynamic_cast<qixvRocketRenderInterface*>(context->GetRenderInterface()))
      render->SetSlideImage(nullptr, 0, m_useColorProfile);
}

Rocket::Core::Element* qixvSlideImage::Find(const char* id) const
{
  return GetDocument() != nullptr ? GetDocument()->GetElementById(id) : nullptr;
}

void qixvSlideImage::SetDisplay(const char* id, const char* display) const
{
  if (Rocket::Core::Element* element = Find(id)) element->SetProperty("display", display);
}

void qixvSlideImage::BuildContent()
{
  SetIcon("slideImage");
  AddEventListener(GetDocument(), "resize", false);
  AddEventListener(GetDocument(), "click", false);
  if (GetContext() != nullptr) m_menu.CreateAsRoot(GetContext());
  ShowNoPicture();
}

qixvImageDocument* qixvSlideImage::GetImageDocument() const
{
  return m_documentAlive.expired() ? nullptr : m_document;
}

void qixvSlideImage::SetDocument(qixvDocument* document)
{
  m_document = ImageDocumentOf(document);
  m_documentAlive = m_document != nullptr ? LifeTokenOf(*m_document) : std::weak_ptr<int>();
  SetImage(document != nullptr ? document->GetImage(true) : nullptr);
}

void qixvSlideImage::ReloadTexture(qixImage* macro)
{
  ++m_textureRequests;
  Rocket::Core::Context* context = GetContext();
  auto* render = context != nullptr ? dynamic_cast<qixvRocketRenderInterface*>(context->GetRenderInterface()) : nullptr;
  if (render == nullptr) return;
  render->SetSlideImage(macro, m_rotation, m_useColorProfile);
  // The library knows the texture by the path the style sheet names it
  // with, beside the document.
  Rocket::Core::ReleaseTexture(kTexture, render);
  if (Rocket::Core::SystemInterface* system = Rocket::Core::GetSystemInterface();
      system != nullptr && GetDocument() != nullptr) {
    Rocket::Core::String path;
    system->JoinPath(path, GetDocument()->GetSourceURL(), kTexture);
    Rocket::Core::ReleaseTexture(path, render);
  }
}

void qixvSlideImage::SetImage(qixImage* image)
{
  const bool useColorProfile =
      GetSettingsManager().GetSettingByName("windows\\imagecontrols", "usecolorprofile", qixVariant(true)).GetBool();
  if (m_imageSet && image == m_image && useColorProfile == m_useColorProfile) return;
  m_useColorProfile = useColorProfile;
  qixImage* macro = image != nullptr ? image->GetMetaImage(qixImageKeys::SlideImage) : nullptr;
  m_rotation = 0;
  if (macro != nullptr) {
    const qixVariant orientation = image->GetMetadata(qixImageKeys::Orientation);
    m_rotation = SlideImageRotation(macro->GetRawPixelDimensions(), orientation.IsNull() ? 0 : orientation.GetInt());
  }
  ReloadTexture(macro);
  m_image = image;
  m_imageSet = true;
  if (macro != nullptr)
    ShowPicture(*image, *macro);
  else
    ShowNoPicture();
}

void qixvSlideImage::ShowPicture(qixImage& image, qixImage& macro)
{
  const qixSize raw = macro.GetRawPixelDimensions();
  // The scanned region in the macro image's pixels; none when either image
  // has no physical frame.
  qixRect frame;
  try {
    const qixRect slide = image.GetPhysicalBounds();
    const qixRect macroBounds = macro.GetPhysicalBounds();
    if (macroBounds.right > macroBounds.left && macroBounds.bottom > macroBounds.top) {
      const qixPoint a = PhysicalToPixel({slide.left, slide.top}, macroBounds, raw);
      const qixPoint b = PhysicalToPixel({slide.right, slide.bottom}, macroBounds, raw);
      frame = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
  } catch (const qixException& error) {
    LogMessage(qixString("The slide image has no scan frame: ") + error.what());
  }
  const bool turned = m_rotation == 90 || m_rotation == 270;
  const qixSize shown = turned ? qixSize{raw.height, raw.width} : raw;
  m_displaySize = FitSize(shown, {kDisplaySide, kDisplaySide});
  const qixSize minimum = FitSize(shown, {kMinimumSide, kMinimumSide});
  m_scanFrame = TurnScanFrame(frame, raw, m_rotation);
  m_shown = true;
  // A new picture starts unturned: its element has no flip class yet.
  m_flipped = false;
  m_mirrored = false;
  if (GetDocument() == nullptr) return;
  if (Rocket::Core::Element* content = GetContent()) content->SetProperty("overflow", "hidden");
  SetDisplay("outer", "block");
  SetDisplay("noimage", "none");
  SetDisplay("noslideimage", "none");
  if (Rocket::Core::Element* outer = Find("outer"))
    outer->SetInnerRML("<div id='inner' class='slideimageinner'><div id='scanRoi' /></div>");
  Rocket::Core::ElementDocument* document = GetDocument();
  const float title = GetFrameHeight();
  document->SetProperty("max-width", qixvGui::Length(static_cast<float>(m_displaySize.width), "px"));
  document->SetProperty("max-height", qixvGui::Length(static_cast<float>(m_displaySize.height) + title, "px"));
  document->SetProperty("min-width", qixvGui::Length(static_cast<float>(minimum.width), "px"));
  document->SetProperty("min-height", qixvGui::Length(static_cast<float>(minimum.height) + title, "px"));
  LayoutPicture();
  FitContent();
}

void qixvSlideImage::ShowNoPicture()
{
  m_shown = false;
  m_displaySize = {};
  m_scanFrame = {};
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  if (Rocket::Core::Element* content = GetContent()) content->SetProperty("overflow", "auto");
  SetDisplay("outer", "none");
  SetDisplay("noimage", "none");
  SetDisplay("noslideimage", "none");
  document->SetProperty("min-width", qixvGui::Length(static_cast<float>(DpToPixels(250)), "px"));
  document->RemoveProperty("max-width");
  SetDisplay(m_image != nullptr ? "noslideimage" : "noimage", "block");
  const float height = static_cast<float>(DpToPixels(48)) + GetFrameHeight();
  document->SetProperty("max-height", qixvGui::Length(height, "px"));
  document->SetProperty("min-height", qixvGui::Length(height, "px"));
  document->SetProperty("height", qixvGui::Length(height, "px"));
  FitContent();
}

void qixvSlideImage::LayoutPicture()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr || !m_shown || m_displaySize.width <= 0 || m_displaySize.height <= 0) return;
  document->UpdateLayout();
  const float title = GetFrameHeight();
  const Rocket::Core::Vector2f size = document->GetBox().GetSize(Rocket::Core::Box::CONTENT);
  float h = size.y - title;
  float w = size.x;
  const float aspect = static_cast<float>(m_displaySize.width) / static_cast<float>(m_displaySize.height);
  const qixString& handle = GetDragHandle();
  if (handle == "sizeb" || handle == "sizet")
    w = h * aspect;
  else
    h = w / aspect;
  if (w > static_cast<float>(m_displaySize.width)) {
    w = static_cast<float>(m_displaySize.width);
    h = w / aspect;
  }
  const float f = std::max(w, h);
  qixRect frame = Scaled(m_scanFrame, f / kDisplaySide);
  const std::int32_t side = qixRounding::RoundToInt32(f);
  if (m_flipped) frame = {frame.left, side - frame.bottom, frame.right, side - frame.top};
  if (m_mirrored) frame = {side - frame.right, frame.top, side - frame.left, frame.bottom};
  frame = {frame.left - 4, frame.top - 4, frame.right + 4, frame.bottom + 4};
  document->SetProperty("width", qixvGui::Length(w, "px"));
  document->SetProperty("height", qixvGui::Length(h + title, "px"));
  const std::int32_t W = qixRounding::RoundToInt32(w), H = qixRounding::RoundToInt32(h);
  if (Rocket::Core::Element* outer = Find("outer")) {
    outer->SetProperty("width", qixvGui::Length(static_cast<float>(W), "px"));
    outer->SetProperty("height", qixvGui::Length(static_cast<float>(H), "px"));
  }
  const std::int32_t square = std::max(W, H);
  if (Rocket::Core::Element* inner = Find("inner")) {
    inner->SetProperty("width", qixvGui::Length(static_cast<float>(square), "px"));
    inner->SetProperty("height", qixvGui::Length(static_cast<float>(square), "px"));
    inner->SetProperty("top", qixvGui::Length(static_cast<float>(m_flipped ? 0 : H - square), "px"));
  }
  if (Rocket::Core::Element* roi = Find("scanRoi")) {
    // A macro picture without physical frame (or a slide outside it) has
    // no scan frame to show.
    const bool framed = m_scanFrame.right > m_scanFrame.left && m_scanFrame.bottom > m_scanFrame.top;
    roi->SetProperty("display", framed ? "block" : "none");
    // The picture lies at the bottom of the square (at its top when flipped).
    const std::int32_t offset = m_flipped ? 0 : square - H;
    roi->SetProperty("left", qixvGui::Length(static_cast<float>(frame.left), "px"));
    roi->SetProperty("top", qixvGui::Length(static_cast<float>(frame.top + offset), "px"));
    roi->SetProperty("width", qixvGui::Length(static_cast<float>(frame.right - frame.left), "px"));
    roi->SetProperty("height", qixvGui::Length(static_cast<float>(frame.bottom - frame.top), "px"));
  }
}

void qixvSlideImage::SetViewAngle(qixImage* image, float angle, bool mirrored)
{
  if (image != m_image || !m_shown) return;
  if (m_rotation != 0) angle = NormalizeAngle(angle - static_cast<float>(m_rotation));
  else angle = NormalizeAngle(angle);
  const bool flipped = angle > 90.0f && angle < 270.0f;
  if (flipped) mirrored = !mirrored;
  if (flipped == m_flipped && mirrored == m_mirrored) return;
  m_flipped = flipped;
  m_mirrored = mirrored;
  if (Rocket::Core::Element* inner = Find("inner")) {
    for (const char* name : {"slideimageinner", "slideimageinnerflipped", "slideimageinnermirrored",
                             "slideimageinnermirroredflipped"})
      inner->SetClass(name, false);
    inner->SetClass(InnerClass(m_mirrored, m_flipped), true);
  }
  LayoutPicture();
}

void qixvSlideImage::ProcessEvent(Rocket::Core::Event& event)
{
  const qixString type = event.GetType();
  if (type == "resize" && event.GetTargetElement() == GetDocument() && m_shown) {
    LayoutPicture();
    FitContent();
  } else if (type == "click" && event.GetParameter<int>("button", 0) == 1 && m_image != nullptr) {
    m_menu.Show(event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0), qixvMenuHandle::kFocus);
  }
  qixvGuiWindow::ProcessEvent(event);
}

void qixvSlideImage::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*,
                                Rocket::Core::Element*)
{
  if (id != "export" || m_image == nullptr || !m_shown) return;
  // The panel refuses a slide that forbids copies itself, whatever showed
  // the entry.
  if (DeniesCopyAndExport(m_image)) {
    if (auto* view = dynamic_cast<qixvWindowHost*>(GetView())) view->ShowMessage("info", "[CopyExportDisabled]");
    return;
  }
  if (qixvImageDocument* document = GetImageDocument()) ExportsOf(*document).ExportSlideImage(m_image);
}
