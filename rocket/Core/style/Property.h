#pragma once
// One declared style value and the dictionaries that hold them.
//
// A property is what a declaration ("width: 50%") or code (SetProperty)
// gave, parsed once: a number with its unit, a keyword, a colour or text.
// Properties that the engine does not know keep their declaration's text
// under the UNKNOWN unit ("free-form" properties such as "ime" or
// "forceclip"). Each value remembers where it came from and how strongly
// it applies, so that the cascade can choose between declarations.
#include "rocket/Core/Types.h"

#include <map>

namespace Rocket::Core {

struct Property {
  enum Unit : std::uint8_t {
    UNKNOWN,  // free-form text of a property the engine does not know
    KEYWORD,  // `text` holds the keyword in lower case
    STRING,   // `text` holds the value as written (font families, cursor names)
    NUMBER,   // a bare number (line-height factors, opacity, z-index)
    PX,
    DP,       // density-independent pixels: pixels at UI scale 1
    EM,       // relative to the font size
    PERCENT,  // relative to a base that depends on the property
    COLOUR,
  };

  Unit unit = UNKNOWN;
  float number = 0;
  String text;
  Colourb colour;

  // The cascade orders declarations by importance, then specificity, then
  // source order. Inline styles and values set from code rank above every
  // selector.
  bool important = false;
  int specificity = 0;
  int order = 0;
  String source;  // style sheet file, "" for code
  int line = 0;

  bool IsKeyword(const char* keyword) const { return unit == KEYWORD && text == keyword; }
  // The declaration's value as text ("12px", "#ff0000ff", "auto").
  String ToString() const;
  // Same value (ignores where it came from).
  bool SameValue(const Property& other) const
  {
    return unit == other.unit && number == other.number && text == other.text &&
           colour == other.colour;
  }
  // True when this declaration wins over `other` in the cascade.
  bool Outranks(const Property& other) const
  {
    if (important != other.important) return important;
    if (specificity != other.specificity) return specificity > other.specificity;
    return order >= other.order;
  }
};

// Properties by lower-case name.
using PropertyDictionary = std::map<String, Property>;

// Specificity given to inline styles and to values set from code.
inline constexpr int kInlineSpecificity = 1 << 30;

}  // namespace Rocket::Core
