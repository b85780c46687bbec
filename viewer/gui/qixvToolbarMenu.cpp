#include "viewer/gui/qixvToolbarMenu.h"

#include "foundation/qixException.h"
#include "foundation/qixString.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Element.h"

namespace {

qixString IconClassOf(Rocket::Core::Element* button)
{
  if (button->GetNumChildren() == 0) return {};
  qixString classes(button->GetChild(0)->GetClassNames());
  ReplaceAll(classes, "toolbarButtonIcon", "");
  TrimRight(classes);
  return TrimLeft(classes);
}

}  // namespace

void qixvToolbarMenu::ShowForSection(std::int32_t x, std::int32_t y, Rocket::Core::Element* section)
{
  if (section == nullptr) throw qixViewException(8, "qixvToolbarMenu::ShowForSection - no section");
  m_prepared.clear();
  const int count = section->GetNumChildren();
  for (int i = 0; i + 1 < count; ++i) {
    Rocket::Core::Element* button = section->GetChild(i);
    // A favourite's tooltip is its title escaped for markup; the menu
    // escapes captions itself, so the title goes back to plain text first
    // (else "&" would show as "&amp;").
    const qixString tooltip(button->GetTooltip());
    const qixString caption = tooltip.rfind('[', 0) == 0 ? tooltip : UnescapeXmlText(tooltip);
    m_prepared.push_back(MakeItem(qixString(button->GetId()), IconClassOf(button), caption, "", ""));
  }
  Show(x, y, qixvMenuHandle::kModal);
}

void qixvToolbarMenu::BuildItems() { SetItems(m_prepared, false, false); }
