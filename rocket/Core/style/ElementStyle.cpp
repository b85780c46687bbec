#include "rocket/Core/style/ElementStyle.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementScroll.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/style/PropertySpecification.h"
#include "rocket/Core/style/StyleSheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Rocket::Core {
namespace {

using Style::Length;

struct Resolver {
  RenderInterface* render_interface;
  float font_size;

  float Dp(float value) const
  {
    if (render_interface != nullptr) return static_cast<float>(render_interface->DpToPixels(value));
    return std::ceil(value * GetUiScale());
  }
  // An absolute length in pixels (em against `em_base`).
  float Pixels(const Property& p, float em_base) const
  {
    switch (p.unit) {
      case Property::PX:
      case Property::NUMBER: return p.number;
      case Property::DP: return Dp(p.number);
      case Property::EM: return p.number * em_base;
      default: return 0;
    }
  }
  Length ToLength(const Property& p) const
  {
    if (p.unit == Property::PERCENT) return Length(Length::Percent, p.number);
    if (p.unit == Property::KEYWORD)
      return Length(p.text == "none" ? Length::None : Length::Auto);
    return Length(Length::Px, Pixels(p, font_size));
  }
};

template <typename E>
E Keyword(const Property& p, std::initializer_list<std::pair<const char*, E>> table, E fallback)
{
  for (const auto& [name, value] : table)
    if (p.text == name) return value;
  return fallback;
}

int EdgeIndex(const String& name, size_t prefix)
{
  static const char* const kSides[] = {"top", "right", "bottom", "left"};
  for (int i = 0; i < 4; ++i)
    if (name.compare(prefix, std::strlen(kSides[i]), kSides[i]) == 0) return i;
  return 0;
}

void Apply(ComputedValues& v, const String& name, const Property& p, const Resolver& r)
{
  using namespace Style;
  if (name == "display") {
    v.display = Keyword<Display>(p, {{"none", Display::None}, {"block", Display::Block},
                                     {"inline-block", Display::InlineBlock}}, Display::Inline);
  } else if (name == "position") {
    v.position = Keyword<Position>(p, {{"relative", Position::Relative},
                                       {"absolute", Position::Absolute},
                                       {"fixed", Position::Fixed}}, Position::Static);
  } else if (name == "float") {
    v.float_ = Keyword<Float>(p, {{"left", Float::Left}, {"right", Float::Right}}, Float::None);
  } else if (name == "clear") {
    v.clear = Keyword<Clear>(p, {{"left", Clear::Left}, {"right", Clear::Right},
                                 {"both", Clear::Both}}, Clear::None);
  } else if (name == "top") { v.top = r.ToLength(p);
  } else if (name == "right") { v.right = r.ToLength(p);
  } else if (name == "bottom") { v.bottom = r.ToLength(p);
  } else if (name == "left") { v.left = r.ToLength(p);
  } else if (name == "width") { v.width = r.ToLength(p);
  } else if (name == "height") { v.height = r.ToLength(p);
  } else if (name == "min-width") { v.min_width = r.ToLength(p);
  } else if (name == "min-height") { v.min_height = r.ToLength(p);
  } else if (name == "max-width") { v.max_width = r.ToLength(p);
  } else if (name == "max-height") { v.max_height = r.ToLength(p);
  } else if (name.compare(0, 7, "margin-") == 0) {
    v.margin[EdgeIndex(name, 7)] = r.ToLength(p);
  } else if (name.compare(0, 8, "padding-") == 0) {
    v.padding[EdgeIndex(name, 8)] = r.ToLength(p);
  } else if (name.compare(0, 7, "border-") == 0) {
    const int edge = EdgeIndex(name, 7);
    if (name.size() > 6 && name.compare(name.size() - 6, 6, "-width") == 0)
      v.border_width[edge] = std::max(0.0f, r.Pixels(p, v.font_size));
    else
      v.border_color[edge] = p.colour;
  } else if (name == "background-color") { v.background_color = p.colour;
  } else if (name == "color") { v.color = p.colour;
  } else if (name == "opacity") { v.opacity = std::clamp(p.number, 0.0f, 1.0f);
  } else if (name == "visibility") {
    v.visibility = p.text == "hidden" ? Visibility::Hidden : Visibility::Visible;
  } else if (name == "overflow-x" || name == "overflow-y") {
    const Overflow o = Keyword<Overflow>(p, {{"hidden", Overflow::Hidden}, {"auto", Overflow::Auto},
                                            {"scroll", Overflow::Scroll}}, Overflow::Visible);
    (name == "overflow-x" ? v.overflow_x : v.overflow_y) = o;
  } else if (name == "clip") {
    v.clip = p.unit == Property::NUMBER ? Clip::Number : p.text == "none" ? Clip::None : Clip::Auto;
    v.clip_depth = p.unit == Property::NUMBER ? static_cast<int>(p.number) : 0;
  } else if (name == "z-index") {
    v.z_index_auto = p.IsKeyword("auto");
    v.z_index = p.IsKeyword("top")      ? std::numeric_limits<float>::max()
                : p.IsKeyword("bottom") ? std::numeric_limits<float>::lowest()
                                        : p.number;
  } else if (name == "white-space") {
    v.white_space = Keyword<WhiteSpace>(p, {{"pre", WhiteSpace::Pre}, {"nowrap", WhiteSpace::NoWrap},
                                            {"pre-wrap", WhiteSpace::PreWrap},
                                            {"pre-line", WhiteSpace::PreLine}}, WhiteSpace::Normal);
  } else if (name == "text-align") {
    v.text_align = Keyword<TextAlign>(p, {{"right", TextAlign::Right}, {"center", TextAlign::Center},
                                          {"justify", TextAlign::Justify}}, TextAlign::Left);
  } else if (name == "text-decoration") {
    v.text_decoration = Keyword<TextDecoration>(
        p, {{"underline", TextDecoration::Underline}, {"overline", TextDecoration::Overline},
            {"line-through", TextDecoration::LineThrough}}, TextDecoration::None);
  } else if (name == "text-transform") {
    v.text_transform = Keyword<TextTransform>(
        p, {{"capitalize", TextTransform::Capitalize}, {"uppercase", TextTransform::Uppercase},
            {"lowercase", TextTransform::Lowercase}}, TextTransform::None);
  } else if (name == "line-height") {
    if (p.unit == Property::KEYWORD) v.line_height = Length(Length::Auto);
    else if (p.unit == Property::NUMBER) v.line_height = Length(Length::Number, p.number);
    else if (p.unit == Property::PERCENT) v.line_height = Length(Length::Px, v.font_size * p.number / 100);
    else v.line_height = Length(Length::Px, r.Pixels(p, v.font_size));
  } else if (name == "vertical-align") {
    if (p.unit == Property::KEYWORD) {
      v.vertical_align = Keyword<VerticalAlign>(
          p, {{"middle", VerticalAlign::Middle}, {"sub", VerticalAlign::Sub},
              {"super", VerticalAlign::Super}, {"text-top", VerticalAlign::TextTop},
              {"text-bottom", VerticalAlign::TextBottom}, {"top", VerticalAlign::Top},
              {"bottom", VerticalAlign::Bottom}}, VerticalAlign::Baseline);
    } else {
      v.vertical_align = VerticalAlign::Length;
      v.vertical_align_length = r.ToLength(p);
    }
  } else if (name == "font-family") { v.font_family = p.text;
  } else if (name == "font-weight") {
    v.font_weight = p.unit == Property::NUMBER ? static_cast<int>(p.number)
                    : p.text == "bold"         ? 700 : 400;
  } else if (name == "font-style") {
    v.font_style = p.text == "italic" ? FontStyle::Italic : FontStyle::Normal;
  } else if (name == "cursor") { v.cursor = StringUtilities::ToLower(p.text) == "auto" ? String() : p.text;
  } else if (name == "tab-index") { v.tab_index = p.text == "auto" ? TabIndex::Auto : TabIndex::None;
  } else if (name == "focus") { v.focus = p.text == "none" ? Focus::None : Focus::Auto;
  } else if (name == "drag") {
    v.drag = Keyword<Drag>(p, {{"block", Drag::Block}, {"drag", Drag::Drag},
                               {"drag-drop", Drag::DragDrop}, {"clone", Drag::Clone}}, Drag::None);
  } else if (name == "scrollbar-margin") { v.scrollbar_margin = r.Pixels(p, v.font_size);
  }
}

}  // namespace

bool ComputedValues::AffectsLayout(const ComputedValues& other) const
{
  // Copy both and blank what only changes how boxes are drawn or handled.
  auto strip = [](ComputedValues v) {
    v.visibility = Style::Visibility::Visible;
    v.drag = Style::Drag::None;
    v.focus = Style::Focus::Auto;
    v.tab_index = Style::TabIndex::None;
    v.z_index_auto = true;
    v.z_index = 0;
    v.cursor.clear();
    v.clip = Style::Clip::Auto;
    v.clip_depth = 0;
    v.text_decoration = Style::TextDecoration::None;
    v.color = v.background_color = Colourb();
    for (Colourb& c : v.border_color) c = Colourb();
    v.opacity = 1;
    return v;
  };
  return !(strip(*this) == strip(other));
}

ElementStyle::ElementStyle(Element* owner) : element(owner) {}

bool ElementStyle::SetProperty(const String& name, const String& value)
{
  PropertyDictionary parsed;
  if (!PropertySpecification::Get().ParsePropertyDeclaration(parsed, name, value)) {
    Log::Message(Log::LT_WARNING, "Value '%s' of property '%s' on %s does not parse.",
                 value.c_str(), name.c_str(), element->GetAddress().c_str());
    return false;
  }
  for (auto& [longhand, property] : parsed) {
    std::erase(inline_names, longhand);
    SetProperty(longhand, property);
  }
  return true;
}

void ElementStyle::SetProperty(const String& name, const Property& value)
{
  Property p = value;
  p.specificity = kInlineSpecificity;
  auto it = local.find(name);
  if (it != local.end() && it->second.SameValue(p) && it->second.important == p.important) return;
  local[name] = p;
  DirtyValues();
}

void ElementStyle::RemoveProperty(const String& name)
{
  const String key = StringUtilities::ToLower(name);
  if (local.erase(key) == 0) return;
  std::erase(inline_names, key);
  DirtyValues();
}

void ElementStyle::SetInlineStyle(const String& declarations)
{
  for (const String& name : inline_names) local.erase(name);
  inline_names.clear();
  PropertyDictionary parsed;
  const PropertySpecification& spec = PropertySpecification::Get();
  for (const String& declaration : StringUtilities::ExpandString(declarations, ';')) {
    const size_t colon = declaration.find(':');
    if (colon == String::npos ||
        !spec.ParsePropertyDeclaration(parsed, declaration.substr(0, colon),
                                       declaration.substr(colon + 1)))
      Log::Message(Log::LT_WARNING, "Inline style '%s' of %s ignored.", declaration.c_str(),
                   element->GetAddress().c_str());
  }
  for (auto& [name, property] : parsed) {
    local[name] = property;
    inline_names.push_back(name);
  }
  DirtyValues();
}

const Property* ElementStyle::GetLocalProperty(const String& name) const
{
  auto it = local.find(StringUtilities::ToLower(name));
  return it == local.end() ? nullptr : &it->second;
}

const PropertyDictionary& ElementStyle::GetMatched()
{
  ElementDocument* document = element->GetOwnerDocument();
  const StyleSheet* sheet = document != nullptr ? document->GetStyleSheet() : nullptr;
  if (definition_dirty || sheet != matched_sheet) {
    matched.clear();
    if (sheet != nullptr) sheet->GetMatchedProperties(*element, matched);
    matched_sheet = sheet;
    definition_dirty = false;
  }
  return matched;
}

const Property* ElementStyle::GetProperty(const String& raw_name)
{
  const String name = StringUtilities::ToLower(raw_name);
  const Property* own = GetLocalProperty(name);
  const PropertyDictionary& sheet = GetMatched();
  if (auto it = sheet.find(name); it != sheet.end())
    return own != nullptr && own->Outranks(it->second) ? own : &it->second;
  if (own != nullptr) return own;
  const PropertySpecification::Definition* definition =
      PropertySpecification::Get().GetDefinition(name);
  if (definition == nullptr) return nullptr;
  if (definition->inherited && element->GetParentNode() != nullptr)
    return element->GetParentNode()->GetProperty(name);
  return &definition->initial;
}

void ElementStyle::GetDeclared(PropertyDictionary& declared)
{
  declared = GetMatched();
  for (const auto& [name, property] : local) {
    auto it = declared.find(name);
    if (it == declared.end()) declared.emplace(name, property);
    else if (property.Outranks(it->second)) it->second = property;
  }
}

void ElementStyle::MarkAncestorsDirty()
{
  for (Element* up = element->GetParentNode(); up != nullptr; up = up->GetParentNode()) {
    if (up->style->subtree_dirty) break;
    up->style->subtree_dirty = true;
  }
}

void ElementStyle::DirtyDefinition(bool descendants)
{
  definition_dirty = true;
  values_dirty = true;
  if (descendants) {
    // Marked at once, so that GetProperty below sees the change too.
    descendants_dirty = true;
    subtree_dirty = true;
    const int n = element->GetNumChildren(true);
    for (int i = 0; i < n; ++i) {
      ElementStyle* child = element->GetChild(i)->style.get();
      if (!child->definition_dirty || !child->descendants_dirty) child->DirtyDefinition(true);
    }
  }
  MarkAncestorsDirty();
}

void ElementStyle::DirtyValues()
{
  values_dirty = true;
  MarkAncestorsDirty();
}

ComputedValues ElementStyle::Compute(const PropertyDictionary& declared,
                                     const ComputedValues* parent,
                                     RenderInterface* render_interface)
{
  ComputedValues v;
  if (parent != nullptr) {
    v.visibility = parent->visibility;
    v.focus = parent->focus;
    v.cursor = parent->cursor;
    v.clip = parent->clip;
    v.clip_depth = parent->clip_depth;
    v.font_family = parent->font_family;
    v.font_size = parent->font_size;
    v.font_weight = parent->font_weight;
    v.font_style = parent->font_style;
    v.line_height = parent->line_height;
    v.white_space = parent->white_space;
    v.text_align = parent->text_align;
    v.text_decoration = parent->text_decoration;
    v.text_transform = parent->text_transform;
    v.color = parent->color;
  }
  Resolver resolver{render_interface, v.font_size};
  // The font size goes first: "em" in every other length refers to it.
  if (auto it = declared.find("font-size"); it != declared.end()) {
    const Property& p = it->second;
    const float parent_size = v.font_size;
    v.font_size = p.unit == Property::PERCENT ? parent_size * p.number / 100
                                              : resolver.Pixels(p, parent_size);
    v.font_size = std::max(0.0f, v.font_size);
  }
  resolver.font_size = v.font_size;
  for (const auto& [name, property] : declared)
    if (property.unit != Property::UNKNOWN) Apply(v, name, property, resolver);
  v.declared_display = v.display;
  // Floated and out-of-flow boxes are blocks (CSS 2.1, 9.7).
  if (v.display != Style::Display::None &&
      (v.float_ != Style::Float::None || v.IsOutOfFlow()))
    v.display = Style::Display::Block;
  if (v.IsOutOfFlow()) v.float_ = Style::Float::None;
  return v;
}

void ElementStyle::Update(const ComputedValues* parent, bool parent_changed)
{
  bool changed = false;
  if (definition_dirty || values_dirty || parent_changed) {
    PropertyDictionary declared;
    GetDeclared(declared);
    // A document is a positioned block unless its style says otherwise.
    if (element->is_document) {
      const PropertySpecification& spec = PropertySpecification::Get();
      Property p;
      if (!declared.count("display") &&
          PropertySpecification::ParseValue(*spec.GetDefinition("display"), "block", p))
        declared.emplace("display", p);
      if (!declared.count("position") &&
          PropertySpecification::ParseValue(*spec.GetDefinition("position"), "absolute", p))
        declared.emplace("position", p);
    }
    Context* context = element->GetContext();
    RenderInterface* render_interface =
        context != nullptr ? context->GetRenderInterface() : Core::GetRenderInterface();
    ComputedValues values = Compute(declared, parent, render_interface);
    const ComputedValues& old = element->GetComputedValues();
    if (!(values == old)) {
      if (values.AffectsLayout(old)) element->DirtyLayout();
      // Entering or leaving the flow changes the parent's layout too.
      if ((values.display != old.display || values.position != old.position ||
           values.float_ != old.float_) &&
          element->GetParentNode() != nullptr)
        element->GetParentNode()->DirtyLayoutContent();
      element->geometry_dirty = true;
      // Overflow that may scroll brings its scroll bars.
      auto scrolls = [](Style::Overflow o) {
        return o == Style::Overflow::Auto || o == Style::Overflow::Scroll;
      };
      if (scrolls(values.overflow_y))
        element->GetElementScroll()->EnableScrollbar(ElementScroll::VERTICAL);
      if (scrolls(values.overflow_x))
        element->GetElementScroll()->EnableScrollbar(ElementScroll::HORIZONTAL);
      element->SetComputedValues(values);
      changed = true;
    }
    values_dirty = false;
  }
  const bool all = descendants_dirty;
  if (subtree_dirty || changed || all) {
    const int n = element->GetNumChildren(true);
    for (int i = 0; i < n; ++i) {
      ElementStyle* child = element->GetChild(i)->style.get();
      if (all) {
        child->definition_dirty = true;
        child->descendants_dirty = true;
      }
      if (all || changed || child->subtree_dirty || child->values_dirty || child->definition_dirty)
        child->Update(&element->GetComputedValues(), changed);
    }
  }
  subtree_dirty = false;
  descendants_dirty = false;
}

void ElementStyle::UpdateTree(Element* root)
{
  Element* parent = root->GetParentNode();
  root->style->Update(parent != nullptr ? &parent->GetComputedValues() : nullptr, false);
}

}  // namespace Rocket::Core
