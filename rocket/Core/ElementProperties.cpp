// Element: the style interface (own declarations, resolved properties).
// The cascade itself lives in style/ElementStyle.cpp.
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/style/ElementStyle.h"

#include <cmath>

namespace Rocket::Core {

bool Element::SetProperty(const String& name, const String& value)
{
  return style->SetProperty(name, value);
}

void Element::SetProperty(const String& name, const Property& value)
{
  style->SetProperty(name, value);
}

void Element::RemoveProperty(const String& name)
{
  style->RemoveProperty(name);
}

const Property* Element::GetProperty(const String& name)
{
  return style->GetProperty(name);
}

const Property* Element::GetLocalProperty(const String& name) const
{
  return style->GetLocalProperty(name);
}

const PropertyDictionary& Element::GetLocalProperties() const
{
  return style->GetLocalProperties();
}

// Converts a property to pixels according to its unit; `base` is the length that 100% stands for,
// and only percentages use it. A missing property and a unit without a case below both give 0, so
// a caller that must tell unset from zero has to look at GetProperty first.
float Element::ResolveProperty(const String& name, float base)
{
  const Property* p = GetProperty(name);
  if (p == nullptr) return 0;
  switch (p->unit) {
    case Property::PX:
    case Property::NUMBER: return p->number;
    // 25% of a base of 200 gives 50.
    case Property::PERCENT: return base * p->number / 100.0f;
    case Property::EM: {
      // A font size in em is relative to the parent's font size.
      const bool own_font = name == "font-size";
      // An element without a parent falls back to its own computed size.
      const float em = own_font && parent != nullptr ? parent->computed.font_size
                                                     : computed.font_size;
      return p->number * em;
    }
    case Property::DP: {
      Context* context = GetContext();
      // The context's own render interface comes first; the global one serves elements outside a
      // context.
      RenderInterface* render = context != nullptr ? context->GetRenderInterface()
                                                   : Core::GetRenderInterface();
      // Without a render interface the UI scale is used, rounded up: 10dp at a scale of 1.25 is
      // 12.5 and becomes 13.
      return render != nullptr ? static_cast<float>(render->DpToPixels(p->number))
                               : std::ceil(p->number * GetUiScale());
    }
    default: return 0;
  }
}

void Element::GetDeclaredProperties(PropertyDictionary& properties)
{
  style->GetDeclared(properties);
}

void Element::RefreshStyle()
{
  // Changed style rules can change sizes, so the layout is marked along with the style.
  style->DirtyDefinition(true);
  DirtyLayout();
}

}  // namespace Rocket::Core
