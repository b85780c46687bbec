#pragma once
// An RCSS style sheet: rules of selectors and declarations, and the
// matching of rules against elements.
//
// Selectors: type ("div"), universal ("*"), id ("#a"), class (".b") and
// pseudo-classes (":hover", ":checked", ":expanded", any name the program
// sets on elements, plus the structural ":first-child", ":last-child" and
// ":only-child"), combined by descendant (blank) and child (">")
// combinators; several selectors share a rule when separated by commas.
// Specificity is counted as CSS does (ids, then classes and
// pseudo-classes, then types); between equal specificities the later rule
// wins. A selector the parser cannot read drops its rule (logged with the
// source and line); the rest of the sheet still loads. Matching costs at
// most the number of compounds times the element's depth, whatever the
// combinators.
//
// Sheets are immutable once loaded and shared between documents
// (std::shared_ptr). Main thread only.
#include "rocket/Core/style/Property.h"

#include <memory>
#include <set>
#include <string_view>

namespace Rocket::Core {

struct SimpleSelector {
  String tag;  // lower case; empty for any element
  String id;
  StringList classes;
  StringList pseudo_classes;
};

struct Selector {
  std::vector<SimpleSelector> compounds;  // left to right
  std::vector<char> combinators;          // ' ' or '>' between compounds[i] and [i + 1]
  int specificity = 0;

  bool Matches(const Element& element) const;
};

class StyleSheet {
 public:
  struct Rule {
    Selector selector;
    PropertyDictionary properties;  // order and specificity filled in
  };

  StyleSheet() = default;

  // Parses RCSS text and appends its rules. `source` names the sheet in
  // messages; `first_line` is the line of the text's start in that source.
  // Returns false when something was dropped (logged).
  bool Parse(std::string_view text, const String& source, int first_line = 1);

  // A new sheet with this sheet's rules followed by `other`'s, which thus
  // win ties of specificity.
  std::shared_ptr<StyleSheet> Combine(const StyleSheet& other) const;

  // Adds every declaration of the rules that match the element to
  // `properties`, keeping for each name the one the cascade ranks highest.
  void GetMatchedProperties(const Element& element, PropertyDictionary& properties) const;

  // Whether a change of the class (id, pseudo-class) on an element can
  // change the style of its descendants: some selector names it in a
  // compound left of the last one.
  bool AffectsDescendants(char kind, const String& name) const;
  // Whether any selector uses a structural pseudo-class.
  bool HasStructuralSelectors() const { return structural; }

  const std::vector<Rule>& GetRules() const { return rules; }

 private:
  void AddRule(Selector selector, const PropertyDictionary& properties);
  bool ParseRuleBlock(std::string_view selectors, std::string_view block, const String& source,
                      int selector_line, int block_line);

  std::vector<Rule> rules;
  std::set<String> ancestor_keys;  // "." class, "#" id, ":" pseudo-class, "" + tag
  bool structural = false;
  int next_order = 0;
};

// Reads one selector ("div.a > #b:hover"); false when it is malformed.
bool ParseSelector(std::string_view text, Selector& selector);

}  // namespace Rocket::Core
