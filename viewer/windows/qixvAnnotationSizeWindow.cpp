/*
 * Turns typed sizes into a ruler, rectangle or circle in image pixels and starts its placement
 * with the pointer tool. BuildContent maps each clickable entry to its section, a click on an
 * entry changes m_active, and the field readers look inside m_active alone. On "ok" the shape is
 * made from the current tab's image document, wrapped in a state and handed to the tool manager,
 * and then the window closes. Lengths pass through micrometres and nanometres before they are
 * divided by the resolution of the image.
 */
#include "viewer/windows/qixvAnnotationSizeWindow.h"

#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixVariant.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/windows/qixvWindowHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvTab.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kSettingShowAnnotations = 72;

}  // namespace

qixvAnnotationSizeWindow::qixvAnnotationSizeWindow(qixvUiView* view, qixSettingsManager& settings,
                                                   qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

qixvWindowHost* qixvAnnotationSizeWindow::View() const { return dynamic_cast<qixvWindowHost*>(GetView()); }

void qixvAnnotationSizeWindow::BuildContent()
{
  SetIcon("setSquare");
  Rocket::Core::ElementDocument* document = GetDocument();
  for (const char* id : {"ok", "cancel"})
    if (Rocket::Core::Element* button = document->GetElementById(id)) AddEventListener(button, "click", false);
  AddEventListener(document, "keydown", true);
  Rocket::Core::ElementList entries;
  document->GetElementsByClassName(entries, "annoSizeEntry");
  // The map and m_active hold plain element pointers, so both are emptied before they are filled
  // from the current document.
  m_sections.clear();
  m_active = nullptr;
  for (Rocket::Core::Element* entry : entries) {
    AddEventListener(entry, "click", false);
    const qixString id = entry->GetId();
    // An entry with the id "1asRuler" leads to the section "asRuler". An id of one character or
    // none gives a null section; the entry can still be clicked, but then no section is active and
    // no shape is made.
    Rocket::Core::Element* section = id.size() > 1 ? document->GetElementById(id.substr(1)) : nullptr;
    m_sections[entry] = section;
    if (entry->IsClassSet("annoSizeActive")) m_active = section;
  }
  AutoSizeHeight();
}

void qixvAnnotationSizeWindow::Open()
{
  // The place is settled before the window is shown, so that it does not appear in one spot and
  // then jump to another.
  ApplyPosition();
  RestoreGeometry();
  Show(kShow, false, true);
  if (GetView() != nullptr) GetView()->SetWindowButtonState(true, GetName());
}

void qixvAnnotationSizeWindow::Close()
{
  Show(kHide, false, false);
  if (GetView() != nullptr) GetView()->SetWindowButtonState(false, GetName());
}

void qixvAnnotationSizeWindow::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  // For a click the action is the id of the element the listener sits on; for a key it is replaced
  // by the action name the key stands for.
  qixString name = current != nullptr ? qixString(current->GetId()) : qixString();
  // Return and keypad Enter act as "ok", Escape as "cancel", except while
  // the focused input is composing.
  if (event == "keydown") name = qixvDialogAction(event);
  if (name != "ok" && name != "cancel") {
    const auto entry = m_sections.find(current);
    if (entry != m_sections.end() && event == "click") {
      // Both classes are cleared everywhere before the clicked entry gets them, which leaves one
      // active entry at most, even if the markup began with several.
      for (const auto& [e, section] : m_sections) {
        e->SetClass("annoSizeActive", false);
        if (section != nullptr) section->SetClass("annoSizeActiveSection", false);
      }
      current->SetClass("annoSizeActive", true);
      if (entry->second != nullptr) entry->second->SetClass("annoSizeActiveSection", true);
      m_active = entry->second;
      // Sections may differ in height, so the window is fitted again after the switch.
      FitContent();
    }
  } else {
    if (event == "keydown" && event.IsInterruptible()) event.StopPropagation();
    // A hidden window ignores both actions, and the event does not reach the base class either.
    if (!IsVisible()) return;
    if (name == "ok")
      if (qixvImageDocument* document = ActiveImageDocument())
        if (std::unique_ptr<qixvAnnotation> annotation = MakeAnnotation(AnnotationsOf(*document).GetAnnotationTransform(), NavigatorOf(*document).GetPosition().angle))
          PlaceAnnotation(*document, std::move(annotation));
    // Reached by "cancel", but also by an "ok" that found no image document or no active section;
    // the window closes in each case.
    Close();
  }
  qixvGuiWindow::ProcessEvent(event);
}

qixvImageDocument* qixvAnnotationSizeWindow::ActiveImageDocument() const
{
  qixvWindowHost* view = View();
  qixvTab* tab = view != nullptr ? view->GetCurrentTab() : nullptr;
  qixvDocument* active = tab != nullptr ? tab->GetActiveDocument() : nullptr;
  return ToImageDocument(active);
}

// Needs an active section to search in; MakeAnnotation makes sure of it by returning early while
// m_active is null.
qixString qixvAnnotationSizeWindow::ReadValue(const char* id) const
{
  Rocket::Core::Element* element = qixvGui::FindDescendantById(m_active, id);
  return GetFormControlValue(element);
}

float qixvAnnotationSizeWindow::ReadNumber(const char* id) const
{
  return qixVariant(ReadValue(id)).GetFloat();
}

double qixvAnnotationSizeWindow::Micrometres(const char* number, const char* unit) const
{
  const double value = ReadNumber(number);
  // With "microns" chosen a typed 2 stays 2; with the other unit it becomes 2000 micrometres.
  return ReadValue(unit) == "microns" ? value : value * 1000.0;
}

std::unique_ptr<qixvAnnotation> qixvAnnotationSizeWindow::MakeAnnotation(const qixAnnotationTransform& transform,
                                                                         float viewAngle) const
{
  if (m_active == nullptr) return nullptr;
  const qixString section = m_active->GetId();
  if (section == "asRuler") {
    // For example 0.5 mm is 500 micrometres and so 500000 nanometres, which at 250 nm per pixel is
    // 2000 pixels.
    const double length = Micrometres("rulLenText", "rulLenType") * 1000.0;  // nanometres
    double degrees = ReadNumber("rulAngText");
    // Radians are turned into degrees here and back again on the next line, so both units share
    // one path.
    if (ReadValue("rulAngType") != "degrees") degrees = degrees * 180.0 / kPi;
    const double angle = degrees * kPi / 180.0;
    // The ruler turns about its first end; each axis by its own resolution.
    const auto half = static_cast<float>(length * 0.5 / transform.nmPerPixelY);
    // Angle 0 points along y and a growing angle turns the far end towards negative x. With 2000
    // pixels of length on square pixels, 0 degrees gives the ends (0, -1000) and (0, 1000), and 90
    // degrees gives (0, -1000) and (-2000, -1000).
    const double dx = -length * std::sin(angle) / transform.nmPerPixelX;
    const double dy = length * std::cos(angle) / transform.nmPerPixelY;
    qixRulerAnnotation ruler(transform, 1);
    ruler.SetEnds({0.0f, -half}, {static_cast<float>(dx), static_cast<float>(dy - half)});
    return WrapAnnotation(ruler);
  }
  if (section == "asRectangle") {
    // Each side is divided by the resolution of its own axis: 1 mm by 1 mm at 250 nm per pixel in
    // x and 500 in y becomes 4000 by 2000 pixels.
    const double width = Micrometres("rectWidthText", "rectWidthType") * 1000.0 / transform.nmPerPixelX;
    const double height = Micrometres("rectHeightText", "rectHeightType") * 1000.0 / transform.nmPerPixelY;
    const qixRectangleAnnotation rectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 3,
                                           transform, viewAngle);
    return WrapAnnotation(rectangle);
  }
  if (section == "asCircle") {
    // The single radius is converted with the x resolution: 0.1 mm at 250 nm per pixel gives 400
    // pixels.
    const double radius = Micrometres("circRadiusText", "circRadiusType") * 1000.0 / transform.nmPerPixelX;
    qixCircleAnnotation circle(transform, 3);
    circle.SetCircle({0.0f, 0.0f}, static_cast<float>(radius));
    return WrapAnnotation(circle);
  }
  return nullptr;
}

void qixvAnnotationSizeWindow::PlaceAnnotation(qixvImageDocument& document, std::unique_ptr<qixvAnnotation> annotation)
{
  const qixPosition& at = NavigatorOf(document).GetPosition();
  // The state takes over the shape below, so a plain pointer is kept to move it afterwards. It may
  // be used only until the state itself is handed on.
  qixvAnnotation* shape = annotation.get();
  auto state = std::make_unique<qixvState>(qixPointF{at.x, at.y}, at.scale, AnnotationsOf(document).GetAnnotationTransform(),
                                           std::move(annotation));
  // Annotations are switched on first, so that the new shape is not being placed while they are
  // hidden.
  GetSettingsManager().SetSetting(kSettingShowAnnotations, qixVariant(true));
  qixvWindowHost* view = View();
  qixvToolManager* tools = view != nullptr ? view->GetTools() : nullptr;
  // Without tools the state goes out of scope here and takes the shape with it; the setting stays
  // switched on.
  if (tools == nullptr) return;
  // The pointer tool has to be current before the placement begins; it is left alone if it already
  // is.
  if (tools->GetCurrentToolId() != qixvToolPointerId) tools->SetTool(qixvToolPointerId, nullptr, true);
  // When there is no pointer position over the image, the shape keeps the coordinates it was made
  // with.
  if (const std::optional<qixPointF> pointer = tools->GetPointerImagePoint(false, true))
    shape->MoveTo(*pointer);
  // Ownership of the state, and of the shape inside it, goes to the tool manager.
  tools->BeginPlacement(std::move(state), true, &AsDocument(document));
}
