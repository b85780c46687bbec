/*
 * Builds the markup of a ruler-like scale bar and keeps its pieces in step with the label text and
 * the pixel length. CreateElement writes the ids that SetText and SetWidth later look up inside
 * the container, so the two sides have to agree on them. Numbers and unit are both cut from one
 * label string. The unit's place depends on the measured width of the last value, so PlaceUnit
 * runs after every text or width change and again from OnFrame.
 */
#include "viewer/gui/qixvTickedScaleBar.h"

#include "foundation/qixUnits.h"
#include "rocket/Core/Element.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <cstdlib>

namespace {

std::int32_t Px(float value) { return static_cast<std::int32_t>(value); }

qixString Pixels(std::int32_t value) { return FormatString("%dpx", value); }

// The element of the id inside the container (the pane may hold another
// bar's elements of the same ids while the look changes).
Rocket::Core::Element* Part(Rocket::Core::Element* container, const qixString& id)
{
  return qixvGui::FindDescendantById(container, id);
}

}  // namespace

qixString TickedScaleBarMarkup(bool black)
{
  const qixString b = black ? "scalebarBlack" : "scalebarWhite";
  const qixString t = black ? "scalebarTickBlack" : "scalebarTickWhite";
  const qixString x = black ? "scalebarBlackText" : "scalebarWhiteText";
  qixString rml = "<div id='tickedscalebarbarwithticks'><div id='tickedscalebarbar' class='" + b + "' />";
  for (int i = 0; i < 6; ++i) {
    const bool isLong = i == 0 || i == 5;
    rml += FormatString("<div id='tick%d' class='tickedscalebartick %s ", i, isLong ? "ticklong" : "tickshort");
    // The look's word and the length join into one class, for example "scalebarTickBlackLong".
    rml += t + (isLong ? "Long'  />" : "Short' />");
  }
  rml += "</div>";
  for (int i = 0; i < 6; ++i)
    rml += FormatString("<div id='text%d' class='tickedscalebartext tickedscalebarvalue ", i) + x + "' />";
  rml += "<div id='tickedscalebarunit' class='tickedscalebartext " + x + "' />";
  return rml;
}

std::vector<qixString> TickedScaleBarValues(const qixString& text)
{
  // strtof stops at the first character that is not part of a number, so "2 mm" gives 2 and the
  // labels 0, 0.4, 0.8, 1.2, 1.6 and 2.
  const float n = std::strtof(text.c_str(), nullptr);
  std::vector<qixString> values;
  for (int i = 0; i < 6; ++i) values.push_back(FormatDecimal(static_cast<float>(i) * n / 5.0f));
  return values;
}

qixString TickedScaleBarUnit(const qixString& text)
{
  const std::size_t space = text.find(' ');
  if (space == qixString::npos) return text;
  // With "10 mm" the space is at 2 and "mm" remains; a text ending in its only space gives an
  // empty unit.
  return text.substr(space + 1);
}

void qixvTickedScaleBar::CreateElement(Rocket::Core::Element* parent, const qixString& id)
{
  Rocket::Core::Element* element = CreateChildElement(parent, id, "tickedscalebarcontainer", "div");
  element->SetProperty("display", "block");
  element->SetProperty("left", "10px");
  element->SetInnerRML(TickedScaleBarMarkup(m_black));
}

void qixvTickedScaleBar::SetText(Rocket::Core::Element* element, const qixString& text)
{
  const std::vector<qixString> values = TickedScaleBarValues(text);
  // The span is only as wide as its text, unlike the label box around it, so PlaceUnit can measure
  // where the last value ends.
  for (int i = 0; i < 6; ++i)
    if (Rocket::Core::Element* label = Part(element, FormatString("text%d", i)))
      label->SetInnerRML(FormatString("<span id='span%d'>%s</span>", i, values[static_cast<std::size_t>(i)].c_str()));
  if (Rocket::Core::Element* unit = Part(element, "tickedscalebarunit"))
    unit->SetInnerRML(EscapeMenuText(TickedScaleBarUnit(text)));
  PlaceUnit(element);
}

void qixvTickedScaleBar::SetWidth(Rocket::Core::Element* element, std::int32_t width)
{
  element->SetProperty("width", Pixels(Dp(7.0f) + width));
  const std::int32_t half = Dp(48.0f);
  for (int i = 0; i < 6; ++i) {
    // Multiplying before dividing keeps the last tick exactly at the width: 203 gives 0, 40, 81,
    // 121, 162 and 203, while 5 x (203 / 5) would end at 200.
    const std::int32_t c = (i * width) / 5;
    if (Rocket::Core::Element* tick = Part(element, FormatString("tick%d", i))) tick->SetProperty("left", Pixels(c));
    if (Rocket::Core::Element* label = Part(element, FormatString("text%d", i)))
      label->SetProperty("left", Pixels(c - half));
  }
  PlaceUnit(element);
}

void qixvTickedScaleBar::PlaceUnit(Rocket::Core::Element* container)
{
  // This span exists only once SetText has filled the labels.
  Rocket::Core::Element* last = Part(container, "span5");
  Rocket::Core::Element* unit = Part(container, "tickedscalebarunit");
  if (last == nullptr || unit == nullptr) return;
  // Both offsets are absolute, so the container's is taken off to get a position inside it: a span
  // at 300, 20 wide, in a container at 100 puts the unit at 226.
  const float right = last->GetOffsetWidth() + last->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x + 6.0f -
                      container->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x;
  unit->SetProperty("left", Pixels(Px(right)));
}
