#pragma once
// The properties the style system knows: their value grammar, initial
// value and whether they inherit; the shorthands that expand into them;
// and the parsing of declarations.
//
// A declaration whose name is neither a property nor a shorthand is kept
// as a free-form property: its value text, unchanged, under the lower-cased
// name (Property::UNKNOWN). Free-form properties never inherit and have no
// initial value. Sizes and widths refuse negative values (font-size,
// line-height, width, height, their minima and maxima, padding, border
// widths): such a declaration is dropped like any value that does not fit.
// Pure functions over a table built once; main thread only.
#include "rocket/Core/style/Property.h"

namespace Rocket::Core {

class PropertySpecification {
 public:
  enum Parser : unsigned {
    KEYWORDS = 1u << 0,
    LENGTH = 1u << 1,   // px, dp, em, pt, in, cm, mm; a bare number means pixels
    PERCENT = 1u << 2,
    NUMBER = 1u << 3,   // a bare number stays a number (line-height, opacity)
    COLOUR = 1u << 4,
    STRING = 1u << 5,   // any text
    NON_NEGATIVE = 1u << 6,  // numbers below zero do not fit (sizes, widths)
  };

  struct Definition {
    String name;
    bool inherited = false;
    unsigned parsers = 0;
    StringList keywords;
    Property initial;
  };

  static const PropertySpecification& Get();

  // The definition of a registered property; null for shorthands and
  // unknown names. `name` must be lower case.
  const Definition* GetDefinition(const String& name) const;
  bool IsShorthand(const String& name) const;

  // Parses one declaration into `properties`: one entry for a property,
  // one per longhand for a shorthand, the text for a free-form name. The
  // name is matched without regard to case. Returns false (and adds
  // nothing) when the value is empty or does not fit the property.
  // `specificity`, `order`, `source` and `line` are copied into each entry.
  bool ParsePropertyDeclaration(PropertyDictionary& properties, const String& name,
                                const String& value, const String& source = String(),
                                int line = 0, int specificity = kInlineSpecificity,
                                int order = 0) const;

  // Parses a value of a registered property. False when it does not fit.
  static bool ParseValue(const Definition& definition, const String& value, Property& out);
  // Colours: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(r,g,b), rgba(r,g,b,a)
  // (alpha 0-255, or 0-1 when written with a decimal point) and the basic
  // colour names with "transparent".
  static bool ParseColour(const String& value, Colourb& out);
  // Splits a value at blanks outside parentheses and quotes.
  static StringList SplitValue(const String& value);

 private:
  PropertySpecification();
  void Register(const String& name, bool inherited, const String& initial, unsigned parsers,
                const StringList& keywords = {});

  std::map<String, Definition> definitions;
};

}  // namespace Rocket::Core
