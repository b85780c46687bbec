/*
 * Decides from two regulation codes and one setting whether a notice is shown, and keeps its
 * elements in step with that decision. Build makes the elements once and calls Refresh, which
 * reads both codes and the setting anew, stores the decision and then hides the area or fills and
 * sizes it. A change of the setting runs Refresh again. Mouse events only keep a flag that
 * IsPointerOver combines with the context's hover chain.
 */
#include "viewer/gui/qixvRegulation.h"

#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeImage.h"

namespace {

constexpr int kShowSetting = 99;

}  // namespace

// The server code takes precedence: an image code "RUO" hides the banner only when the server code
// is empty. With another server code and the setting on, an "RUO" image is shown, and TextKey then
// picks the research-use text. An empty image code counts as unknown even if the server reported a
// code.
qixvRegulationMessage::Decision qixvRegulationMessage::Decide(const qixString& serverCode, const qixString& imageCode,
                                                              bool showSetting)
{
  Decision decision;
  if (serverCode == "RUO" || (serverCode.empty() && imageCode == "RUO")) {
    decision.hidden = true;
    return decision;
  }
  decision.hidden = !showSetting;
  decision.unknown = imageCode.empty();
  return decision;
}

qixString qixvRegulationMessage::ServerCode(qixImage* image)
{
  // The cast yields null for a null image as well as for an image of another type, so both give an
  // empty code.
  auto* served = dynamic_cast<qixServeImage*>(image);
  if (served == nullptr || served->GetConnection() == nullptr) return qixString();
  return served->GetConnection()->GetServerRegulation();
}

qixString qixvRegulationMessage::ImageCode(qixImage* image)
{
  if (image == nullptr) return qixString();
  try {
    const qixVariant value = image->GetMetadata(qixImageKeys::MedicalRegulation);
    return value.IsNull() ? qixString() : value.GetString(false);
  } catch (const qixException&) {
    // A failed read looks the same as missing metadata, so a shown banner then carries the
    // "unknown" notice.
    return qixString();
  }
}

qixString qixvRegulationMessage::TextKey(bool unknown, const qixString& imageCode)
{
  if (unknown) return "[MedicalRegulationMessageUnknown]";
  return imageCode == "RUO" ? "[MedicalRegulationMessageRUO]" : "[MedicalRegulationMessage]";
}

qixString qixvRegulationMessage::TooltipKey(bool unknown, const qixString& imageCode)
{
  if (unknown) return "[MedicalRegulationMessageUnknownDetails]";
  return imageCode == "RUO" ? "[MedicalRegulationMessageRUODetails]" : "[MedicalRegulationMessageDetails]";
}

qixvRegulationMessage::qixvRegulationMessage(qixSettingsManager& settings)
    : qixSettingsChangeListener(&settings, {97, 98, kShowSetting}), m_settings(settings)
{
}

qixvRegulationMessage::~qixvRegulationMessage()
{
  // The bindings go first, while the area's reference still keeps their elements alive. The parent
  // may already have let go of the area, hence the test before RemoveChild.
  RemoveAllEventBindings(m_bindings);
  if (m_area != nullptr) {
    if (Rocket::Core::Element* parent = m_area->GetParentNode()) parent->RemoveChild(m_area);
    m_area->RemoveReference();
  }
}

void qixvRegulationMessage::Build(Rocket::Core::Element* parent, qixImage* image)
{
  if (parent == nullptr) throw qixViewException(8, "qixvRegulationMessage::Build - no parent");
  if (m_area != nullptr) throw qixViewException(8, "qixvRegulationMessage::Build - already built");
  m_image = image;
  m_displayed = true;
  m_area = CreateChildElement(parent, "mdArea", "", "div");
  // This reference is released in the destructor. The three inner elements get none of their own
  // and live through the area.
  m_area->AddReference();
  m_progress = CreateChildElement(m_area, "mdProgress", "", "div");
  m_icon = CreateChildElement(m_progress, "", "mdProgressIcon", "div");
  m_text = CreateChildElement(m_progress, "", "ivdProgressText", "div");
  Refresh();
  AddEventBinding(m_bindings, m_progress != nullptr ? m_progress : m_area, "click", this, false);
  AddEventBinding(m_bindings, m_area, "mouseover", this, false);
  AddEventBinding(m_bindings, m_area, "mouseout", this, false);
  ApplyRightOffset();
}

void qixvRegulationMessage::Refresh()
{
  const qixString serverCode = ServerCode(m_image);
  const qixString imageCode = ImageCode(m_image);
  bool show = false;
  try {
    const qixVariant value = m_settings.GetSetting(kShowSetting);
    show = !value.IsNull() && value.GetBool();
  } catch (const qixException&) {
    // A setting that can't be read counts as off, which hides the banner.
    show = false;
  }
  const Decision decision = Decide(serverCode, imageCode, show);
  m_hidden = decision.hidden;
  m_unknown = decision.unknown;
  // The decision is stored even before Build; only the element work needs the area.
  if (m_area == nullptr) return;
  if (m_hidden) {
    m_area->SetProperty("display", "none");
    m_displayed = false;
    return;
  }
  m_area->SetProperty("display", "block");
  m_displayed = true;
  m_icon->SetClass("info", true);
  while (m_text->GetNumChildren(true) > 0) m_text->RemoveChild(m_text->GetChild(0));
  // Adds a text element to whatever is there, so the old children had to be removed above or the
  // notices would pile up.
  Rocket::Core::Factory::InstanceElementText(m_text, TextKey(m_unknown, imageCode));
  m_progress->SetAttribute("tooltip", Rocket::Core::String(TooltipKey(m_unknown, imageCode)));
  // The new text must be laid out before its width can be measured and given to "mdProgress".
  Rocket::Core::ElementDocument* document = m_area->GetOwnerDocument();
  if (document != nullptr) document->UpdateLayout();
  m_progress->SetProperty("width", FormatString("%fpx", static_cast<double>(m_text->GetClientWidth())));
  // The new width of "mdProgress" is part of the sum below.
  if (document != nullptr) document->UpdateLayout();
  // Margin boxes are summed so that the area has room for the spacing too: 20.5 for the icon and
  // 130.2 for the progress element make 150.7, cut to 150 pixels.
  const float width = m_icon->GetBox().GetSize(Rocket::Core::Box::MARGIN).x +
                      m_progress->GetBox().GetSize(Rocket::Core::Box::MARGIN).x;
  m_area->SetProperty("width", qixvGui::Length(static_cast<float>(qixvGui::Truncate(width)), "px"));
}

bool qixvRegulationMessage::IsPointerOver() const
{
  // Tested first because hiding the banner doesn't reset the mouse flag, which may still be set
  // from before.
  if (!m_displayed) return false;
  if (m_mouseOver) return true;
  Rocket::Core::Context* context = m_area != nullptr ? m_area->GetContext() : nullptr;
  if (context == nullptr) return false;
  for (Rocket::Core::Element* e = context->GetHoverElement(); e != nullptr; e = e->GetParentNode())
    if (e == m_area) return true;
  return false;
}

void qixvRegulationMessage::SetRightOffset(bool offset)
{
  // Before Build the value is only stored; Build applies it at its end.
  if (offset == m_rightOffset && m_area != nullptr) return;
  m_rightOffset = offset;
  ApplyRightOffset();
}

void qixvRegulationMessage::ApplyRightOffset()
{
  if (m_area != nullptr) m_area->SetProperty("right", m_rightOffset ? "75dp" : "0dp");
}

void qixvRegulationMessage::ProcessEvent(Rocket::Core::Event& event)
{
  if (event.GetCurrentElement() != m_area) return;
  if (event == "mouseover")
    m_mouseOver = true;
  else if (event == "mouseout")
    m_mouseOver = false;
}

void qixvRegulationMessage::OnSettingVariantChanged(int id, const qixVariant&)
{
  // Refresh reads the setting itself, so the passed value isn't needed. Without an image, as
  // before Build, nothing is refreshed.
  if (id == kShowSetting && m_image != nullptr) Refresh();
}
