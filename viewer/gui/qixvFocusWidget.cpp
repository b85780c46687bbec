/*
 * Shows the document's focus plane as text and turns arrow clicks and menu choices into focus
 * requests to the document's input. Build must run before clicks can be told apart, since
 * ProcessEvent compares the event's element with the arrows made there. UpdateFocusText reads the
 * resulting plane index from the render settings, and m_shown remembers what was written last.
 */
#include "viewer/gui/qixvFocusWidget.h"

#include "foundation/qixUnits.h"
#include "image/qixZStackImage.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/documents/qixvImageDocument.h"

qixString qixvFocusWidgetBase::PlaneText(std::int32_t zNm)
{
  qixString text = FormatLength(zNm, "", true);
  // A zero offset comes without a unit.
  if (!text.empty() && text[0] == '0') text += " µm";
  return text;
}

void qixvFocusWidgetBase::UpdateFocusText(Rocket::Core::Element* text, qixvImageDocument* document)
{
  if (document == nullptr) return;
  const std::int32_t index = document->GetRenderSettings().GetZIndex();
  qixString content;
  // Indexes from kFlattenedLimit upwards are looked up as layers of the stack; lower ones stand
  // for flattened images, which share one caption.
  if (index >= qixvImageDocument::kFlattenedLimit) {
    std::int32_t z = 0;
    if (const auto* stack = dynamic_cast<const qixZStackImageBase*>(document->GetImage(false))) {
      const std::vector<std::int32_t>& layers = stack->GetLayers();
      // An index outside the layers, or an image that is no z-stack, leaves the offset at 0.
      if (index >= 0 && index < static_cast<std::int32_t>(layers.size())) z = layers[static_cast<std::size_t>(index)];
    }
    // For a layer m_shown holds its offset, not its index, so two layers with equal offsets do not
    // cause a rewrite.
    if (z == m_shown) return;
    m_shown = z;
    content = PlaneText(z);
  } else {
    if (index == m_shown) return;
    m_shown = index;
    content = "[FlattenWidget]";
  }
  if (text != nullptr) text->SetInnerRML(content.c_str());
}

qixvFocusWidget::qixvFocusWidget(qixSettingsManager* settings, qixvImageDocument& document)
    : qixvWidget(settings), m_document(document)
{
}

void qixvFocusWidget::Build()
{
  m_up = AddElement("div", {3, 3});
  m_up->SetClassNames("focusUp focusArrow");
  m_text = AddElement("div", {1, 6});
  m_text->SetClass("focustext", true);
  m_down = AddElement("div", {3, 24});
  m_down->SetClassNames("focusDown focusArrow");
  Listen("click", m_up);
  Listen("click", m_down);
}

std::vector<qixvMenuItem> qixvFocusWidget::GetMenuItems()
{
  return {qixvMenu::MakeItem("sobel3x3", "flatten", "Sobel 3x3", "", ""),
          qixvMenu::MakeItem("sobel5x5", "flatten", "Sobel 5x5", "", ""),
          qixvMenu::MakeItem("maxproj", "flatten", "Maximum Projection", "", "")};
}

void qixvFocusWidget::PrepareMenu(qixvWidgetMenu& menu)
{
  // The first three ids are the ones made in GetMenuItems and tested in Hide, so the three places
  // must agree.
  for (const char* id : {"sobel3x3", "sobel5x5", "maxproj", "customdivider"}) menu.SetItemVisible(id, false);
}

void qixvFocusWidget::Hide(const qixString& itemId)
{
  if (itemId == "sobel3x3") m_document.Input().SetFocusPlane(kSobel3x3);
  if (itemId == "sobel5x5") m_document.Input().SetFocusPlane(kSobel5x5);
  if (itemId == "maxproj") m_document.Input().SetFocusPlane(kMaxProjection);
}

void qixvFocusWidget::ProcessEvent(Rocket::Core::Event& event)
{
  if (event.GetType() == "click") {
    // The current element is the one the listener was attached to, so a click on something inside
    // an arrow counts as well.
    if (event.GetCurrentElement() == m_up) m_document.Input().StepFocus(1);
    if (event.GetCurrentElement() == m_down) m_document.Input().StepFocus(-1);
  }
  // The base class gets every event, including the clicks already handled above.
  qixvWidget::ProcessEvent(event);
}
