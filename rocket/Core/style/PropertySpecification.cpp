#include "rocket/Core/style/PropertySpecification.h"

#include "rocket/Core/Log.h"
#include "rocket/Core/StringUtilities.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Rocket::Core {
namespace {

using StringUtilities::ToLower;
using StringUtilities::Trim;

constexpr unsigned kLengthPercent = PropertySpecification::LENGTH | PropertySpecification::PERCENT;
const StringList kSides = {"top", "right", "bottom", "left"};

// A float written with an optional sign and decimal point; the rest of the
// text (the unit) goes to `unit`. False when no number starts the text.
bool SplitNumber(const String& text, float& number, String& unit)
{
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* p = begin;
  if (p < end && *p == '+') ++p;
  const auto result = std::from_chars(p, end, number, std::chars_format::fixed);
  if (result.ec != std::errc() || !std::isfinite(number)) return false;
  unit = ToLower(std::string_view(result.ptr, static_cast<size_t>(end - result.ptr)));
  return true;
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool NamedColour(const String& name, Colourb& out)
{
  static const std::map<String, Colourb> kNames = {
      {"transparent", {0, 0, 0, 0}},     {"black", {0, 0, 0}},
      {"white", {255, 255, 255}},        {"red", {255, 0, 0}},
      {"green", {0, 128, 0}},            {"lime", {0, 255, 0}},
      {"blue", {0, 0, 255}},             {"yellow", {255, 255, 0}},
      {"cyan", {0, 255, 255}},           {"aqua", {0, 255, 255}},
      {"magenta", {255, 0, 255}},        {"fuchsia", {255, 0, 255}},
      {"gray", {128, 128, 128}},         {"grey", {128, 128, 128}},
      {"silver", {192, 192, 192}},       {"maroon", {128, 0, 0}},
      {"purple", {128, 0, 128}},         {"olive", {128, 128, 0}},
      {"navy", {0, 0, 128}},             {"teal", {0, 128, 128}},
      {"orange", {255, 165, 0}},
  };
  auto it = kNames.find(name);
  if (it == kNames.end()) return false;
  out = it->second;
  return true;
}

// One component of rgb()/rgba(): 0-255, or a percentage.
bool ColourComponent(const String& text, bool alpha, std::uint8_t& out)
{
  float value = 0;
  String unit;
  if (!SplitNumber(Trim(text), value, unit)) return false;
  if (unit == "%") value = value * 2.55f;
  else if (!unit.empty()) return false;
  else if (alpha && text.find('.') != String::npos) value *= 255.0f;
  out = static_cast<std::uint8_t>(std::lround(std::fmin(255.0f, std::fmax(0.0f, value))));
  return true;
}

// Expands a box shorthand of one to four values into the four sides.
bool ExpandBox(const StringList& values, StringList& sides)
{
  if (values.empty() || values.size() > 4) return false;
  const String& top = values[0];
  const String& right = values.size() > 1 ? values[1] : top;
  const String& bottom = values.size() > 2 ? values[2] : top;
  const String& left = values.size() > 3 ? values[3] : right;
  sides = {top, right, bottom, left};
  return true;
}

bool IsBorderStyle(const String& word)
{
  static const StringList kStyles = {"none", "hidden", "solid", "dotted", "dashed",
                                     "double", "groove", "ridge", "inset", "outset"};
  for (const String& s : kStyles)
    if (ToLower(word) == s) return true;
  return false;
}

}  // namespace

String Property::ToString() const
{
  char buffer[64];
  switch (unit) {
    case UNKNOWN:
    case KEYWORD:
    case STRING: return text;
    case COLOUR:
      std::snprintf(buffer, sizeof(buffer), "#%02x%02x%02x%02x", colour.red, colour.green,
                    colour.blue, colour.alpha);
      return buffer;
    default: break;
  }
  static const char* const kUnits[] = {"", "", "", "", "px", "dp", "em", "%", ""};
  std::snprintf(buffer, sizeof(buffer), "%g%s", static_cast<double>(number), kUnits[unit]);
  return buffer;
}

const PropertySpecification& PropertySpecification::Get()
{
  static const PropertySpecification table;
  return table;
}

void PropertySpecification::Register(const String& name, bool inherited, const String& initial,
                                     unsigned parsers, const StringList& keywords)
{
  Definition& d = definitions[name];
  d.name = name;
  d.inherited = inherited;
  d.parsers = parsers;
  d.keywords = keywords;
  if (initial.empty()) {
    d.initial.unit = Property::STRING;
  } else if (!ParseValue(d, initial, d.initial)) {
    Log::Message(Log::LT_ERROR, "Initial value '%s' of '%s' does not parse.", initial.c_str(),
                 name.c_str());
  }
}

PropertySpecification::PropertySpecification()
{
  Register("display", false, "inline", KEYWORDS, {"none", "block", "inline", "inline-block"});
  Register("position", false, "static", KEYWORDS, {"static", "relative", "absolute", "fixed"});
  Register("float", false, "none", KEYWORDS, {"none", "left", "right"});
  Register("clear", false, "none", KEYWORDS, {"none", "left", "right", "both"});
  for (const String& side : kSides) {
    Register(side, false, "auto", kLengthPercent | KEYWORDS, {"auto"});
    Register("margin-" + side, false, "0px", kLengthPercent | KEYWORDS, {"auto"});
    Register("padding-" + side, false, "0px", kLengthPercent | NON_NEGATIVE);
    Register("border-" + side + "-width", false, "0px", LENGTH | KEYWORDS | NON_NEGATIVE,
             {"thin", "medium", "thick"});
    Register("border-" + side + "-color", false, "black", COLOUR);
  }
  Register("width", false, "auto", kLengthPercent | KEYWORDS | NON_NEGATIVE, {"auto"});
  Register("height", false, "auto", kLengthPercent | KEYWORDS | NON_NEGATIVE, {"auto"});
  Register("min-width", false, "0px", kLengthPercent | NON_NEGATIVE);
  Register("min-height", false, "0px", kLengthPercent | NON_NEGATIVE);
  Register("max-width", false, "none", kLengthPercent | KEYWORDS | NON_NEGATIVE, {"none"});
  Register("max-height", false, "none", kLengthPercent | KEYWORDS | NON_NEGATIVE, {"none"});
  Register("background-color", false, "transparent", COLOUR);
  Register("color", true, "white", COLOUR);
  Register("opacity", false, "1", NUMBER);
  Register("visibility", true, "visible", KEYWORDS, {"visible", "hidden"});
  Register("overflow-x", false, "visible", KEYWORDS, {"visible", "hidden", "auto", "scroll"});
  Register("overflow-y", false, "visible", KEYWORDS, {"visible", "hidden", "auto", "scroll"});
  Register("clip", true, "auto", KEYWORDS | NUMBER, {"auto", "none"});
  Register("z-index", false, "auto", KEYWORDS | NUMBER, {"auto", "top", "bottom"});
  Register("white-space", true, "normal", KEYWORDS,
           {"normal", "pre", "nowrap", "pre-wrap", "pre-line"});
  Register("text-align", true, "left", KEYWORDS, {"left", "right", "center", "justify"});
  Register("text-decoration", true, "none", KEYWORDS,
           {"none", "underline", "overline", "line-through"});
  Register("text-transform", true, "none", KEYWORDS,
           {"none", "capitalize", "uppercase", "lowercase"});
  Register("line-height", true, "1.2", NUMBER | kLengthPercent | KEYWORDS | NON_NEGATIVE,
           {"normal"});
  Register("vertical-align", false, "baseline", kLengthPercent | KEYWORDS,
           {"baseline", "middle", "sub", "super", "text-top", "text-bottom", "top", "bottom"});
  Register("font-family", true, "", STRING);
  Register("font-size", true, "12px", kLengthPercent | NON_NEGATIVE);
  Register("font-weight", true, "normal", KEYWORDS | NUMBER, {"normal", "bold"});
  Register("font-style", true, "normal", KEYWORDS, {"normal", "italic"});
  Register("cursor", true, "auto", STRING);
  Register("tab-index", false, "none", KEYWORDS, {"none", "auto"});
  Register("focus", true, "auto", KEYWORDS, {"none", "auto"});
  Register("drag", false, "none", KEYWORDS, {"none", "block", "drag", "drag-drop", "clone"});
  Register("scrollbar-margin", false, "0px", LENGTH);
}

const PropertySpecification::Definition* PropertySpecification::GetDefinition(
    const String& name) const
{
  auto it = definitions.find(name);
  return it == definitions.end() ? nullptr : &it->second;
}

bool PropertySpecification::IsShorthand(const String& name) const
{
  static const StringList kShorthands = {
      "margin", "padding", "border-width", "border-color", "border", "border-top",
      "border-right", "border-bottom", "border-left", "overflow", "background", "font"};
  for (const String& s : kShorthands)
    if (s == name) return true;
  return false;
}

StringList PropertySpecification::SplitValue(const String& value)
{
  StringList parts;
  String current;
  int depth = 0;
  char quote = 0;
  for (char c : value) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth == 0 && StringUtilities::IsWhitespace(c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

bool PropertySpecification::ParseColour(const String& value, Colourb& out)
{
  const String text = ToLower(Trim(value));
  if (text.empty()) return false;
  if (text[0] == '#') {
    const String hex = text.substr(1);
    for (char c : hex)
      if (HexDigit(c) < 0) return false;
    auto pair = [&](size_t i) {
      return static_cast<std::uint8_t>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
    };
    auto single = [&](size_t i) { return static_cast<std::uint8_t>(HexDigit(hex[i]) * 17); };
    if (hex.size() == 3 || hex.size() == 4) {
      out = Colourb(single(0), single(1), single(2), hex.size() == 4 ? single(3) : 255);
      return true;
    }
    if (hex.size() == 6 || hex.size() == 8) {
      out = Colourb(pair(0), pair(2), pair(4), hex.size() == 8 ? pair(6) : 255);
      return true;
    }
    return false;
  }
  const size_t open = text.find('(');
  if (open != String::npos && text.back() == ')') {
    const String function = Trim(text.substr(0, open));
    const StringList args =
        StringUtilities::ExpandString(text.substr(open + 1, text.size() - open - 2), ',');
    const bool with_alpha = function == "rgba";
    if ((function != "rgb" && !with_alpha) || args.size() != (with_alpha ? 4u : 3u)) return false;
    Colourb colour;
    if (!ColourComponent(args[0], false, colour.red) ||
        !ColourComponent(args[1], false, colour.green) ||
        !ColourComponent(args[2], false, colour.blue))
      return false;
    if (with_alpha && !ColourComponent(args[3], true, colour.alpha)) return false;
    out = colour;
    return true;
  }
  return NamedColour(text, out);
}

bool PropertySpecification::ParseValue(const Definition& definition, const String& raw,
                                       Property& out)
{
  const String value = Trim(raw);
  if (value.empty()) return false;
  const String lower = ToLower(value);
  Property result;
  if ((definition.parsers & KEYWORDS) != 0) {
    for (const String& keyword : definition.keywords) {
      if (lower != keyword) continue;
      result.unit = Property::KEYWORD;
      result.text = keyword;
      // Border widths name fixed lengths.
      if (keyword == "thin" || keyword == "medium" || keyword == "thick") {
        result.unit = Property::PX;
        result.number = keyword == "thin" ? 1.0f : keyword == "medium" ? 3.0f : 5.0f;
        result.text.clear();
      }
      out = result;
      return true;
    }
  }
  if ((definition.parsers & (LENGTH | PERCENT | NUMBER)) != 0) {
    float number = 0;
    String unit;
    if (SplitNumber(value, number, unit)) {
      bool ok = true;
      result.number = number;
      if (unit.empty()) {
        if ((definition.parsers & NUMBER) != 0) result.unit = Property::NUMBER;
        else if ((definition.parsers & LENGTH) != 0) result.unit = Property::PX;
        else ok = false;
      } else if (unit == "%" && (definition.parsers & PERCENT) != 0) {
        result.unit = Property::PERCENT;
      } else if ((definition.parsers & LENGTH) != 0) {
        if (unit == "px") result.unit = Property::PX;
        else if (unit == "dp") result.unit = Property::DP;
        else if (unit == "em") result.unit = Property::EM;
        else if (unit == "pt") result.number = number * 96.0f / 72.0f;
        else if (unit == "in") result.number = number * 96.0f;
        else if (unit == "cm") result.number = number * 96.0f / 2.54f;
        else if (unit == "mm") result.number = number * 96.0f / 25.4f;
        else ok = false;
        if (unit == "pt" || unit == "in" || unit == "cm" || unit == "mm") result.unit = Property::PX;
      } else {
        ok = false;
      }
      // Sizes and widths below zero mean nothing: the declaration is dropped.
      if ((definition.parsers & NON_NEGATIVE) != 0 && result.number < 0) ok = false;
      if (ok) {
        out = result;
        return true;
      }
    }
  }
  if ((definition.parsers & COLOUR) != 0 && ParseColour(value, result.colour)) {
    result.unit = Property::COLOUR;
    out = result;
    return true;
  }
  if ((definition.parsers & STRING) != 0) {
    result.unit = Property::STRING;
    result.text = value;
    out = result;
    return true;
  }
  return false;
}

bool PropertySpecification::ParsePropertyDeclaration(PropertyDictionary& properties,
                                                     const String& raw_name,
                                                     const String& raw_value,
                                                     const String& source, int line,
                                                     int specificity, int order) const
{
  const String name = ToLower(Trim(raw_name));
  String value = Trim(raw_value);
  bool important = false;
  const size_t bang = value.rfind('!');
  if (bang != String::npos && ToLower(Trim(value.substr(bang + 1))) == "important") {
    important = true;
    value = Trim(value.substr(0, bang));
  }
  if (name.empty() || value.empty()) return false;
  std::vector<std::pair<String, Property>> parsed;
  auto add = [&](const String& longhand, const String& text) {
    const Definition* d = GetDefinition(longhand);
    Property p;
    if (d == nullptr || !ParseValue(*d, text, p)) return false;
    parsed.emplace_back(longhand, p);
    return true;
  };

  bool ok = true;
  const StringList values = SplitValue(value);
  if (const Definition* d = GetDefinition(name)) {
    ok = add(d->name, value);
  } else if (name == "margin" || name == "padding" || name == "border-width" ||
             name == "border-color") {
    StringList sides;
    ok = ExpandBox(values, sides);
    for (size_t i = 0; ok && i < 4; ++i) {
      String longhand = name + "-" + kSides[i];
      if (name == "border-width") longhand = "border-" + kSides[i] + "-width";
      if (name == "border-color") longhand = "border-" + kSides[i] + "-color";
      ok = add(longhand, sides[i]);
    }
  } else if (name == "border" || (name.size() > 7 && name.compare(0, 7, "border-") == 0 &&
                                  IsShorthand(name))) {
    const StringList sides = name == "border" ? kSides : StringList{name.substr(7)};
    ok = !values.empty() && values.size() <= 3;
    for (const String& part : values) {
      if (!ok) break;
      if (IsBorderStyle(part)) {
        // Borders are always drawn solid; "none" and "hidden" take the width.
        if (ToLower(part) == "none" || ToLower(part) == "hidden")
          for (const String& side : sides) ok = ok && add("border-" + side + "-width", "0px");
        continue;
      }
      const bool width = add("border-" + sides[0] + "-width", part);
      if (width) parsed.pop_back();
      for (const String& side : sides)
        ok = ok && add("border-" + side + (width ? "-width" : "-color"), part);
    }
  } else if (name == "overflow") {
    ok = values.size() == 1 || values.size() == 2;
    ok = ok && add("overflow-x", values[0]) && add("overflow-y", values.back());
  } else if (name == "background") {
    // Only the colour of the background is drawn by the engine.
    Colourb colour;
    bool found = false;
    for (const String& part : values) {
      if (ToLower(part) == "none") found = add("background-color", "transparent");
      else if (ParseColour(part, colour)) found = add("background-color", part);
    }
    ok = found;
  } else if (name == "font") {
    // [style] [weight] size[/line-height] family...
    ok = false;
    for (size_t i = 0; i < values.size() && !ok; ++i) {
      const String& part = values[i];
      const size_t slash = part.find('/');
      if (add("font-size", part.substr(0, slash))) {
        if (slash != String::npos) add("line-height", part.substr(slash + 1));
        String family;
        for (size_t j = i + 1; j < values.size(); ++j) family += (family.empty() ? "" : " ") + values[j];
        ok = family.empty() || add("font-family", family);
      } else if (!add("font-style", part) && !add("font-weight", part)) {
        break;
      }
    }
  } else {
    // Unknown names are kept as written for the program's own markers.
    Property p;
    p.unit = Property::UNKNOWN;
    p.text = value;
    parsed.emplace_back(name, p);
  }
  if (!ok || parsed.empty()) return false;
  for (auto& [longhand, p] : parsed) {
    p.important = important;
    p.specificity = specificity;
    p.order = order;
    p.source = source;
    p.line = line;
    properties[longhand] = p;
  }
  return true;
}

}  // namespace Rocket::Core
