/*
 * Stores a text node's laid-out lines and bumps a version on each change, so that a reader can
 * tell when something built from them is stale.
 */
#include "rocket/Core/ElementText.h"

#include "rocket/Core/StringUtilities.h"

#include <algorithm>

namespace Rocket::Core {

ElementText::ElementText(const String& element_tag) : Element(element_tag) {}

ElementText::~ElementText() = default;

void ElementText::ClearLines()
{
  lines.clear();
  ++lines_version;
}

void ElementText::AddLine(const Line& line)
{
  AddLine(Line(line));
}

void ElementText::AddLine(Line&& line)
{
  // The cast drops the fraction, so 10.9 counts as 10. ClearLines leaves this maximum standing
  // across repeated layouts.
  max_line_width = std::max(max_line_width, static_cast<int>(line.width));
  lines.push_back(std::move(line));
  ++lines_version;
}

void ElementText::GetRML(String& content) const
{
  content += StringUtilities::EncodeRmlText(StringUtilities::ToUTF8(GetText()));
}

}  // namespace Rocket::Core
