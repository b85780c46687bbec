/*
 * Turns style sheet text into a flat list of rules and merges the declarations of matching rules
 * for an element. Parsing runs from the whole text to one block to one selector, and each accepted
 * selector becomes its own rule through AddRule. That step stamps specificity and order and
 * records which names occur left of a selector's last compound and whether a structural
 * pseudo-class is used. Rules must enter through it, since cascade ranking and the two
 * invalidation queries depend on those records. Matching reads this state and changes none of it.
 */
#include "rocket/Core/style/StyleSheet.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/style/PropertySpecification.h"

#include <algorithm>
#include <vector>

namespace Rocket::Core {
namespace {

using StringUtilities::ToLower;
using StringUtilities::Trim;

// Longer selectors are refused: matching cost grows with their length.
constexpr size_t kMaxSelectorCompounds = 32;

bool IsSelectorNameChar(char c)
{
  // Bytes from 0x80 up count as name characters, so UTF-8 names are read whole. The cast is needed
  // because plain char may be signed. There are no escapes, and a name may start with a digit.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Gives an offset to add to a line number: text without a line break yields 0.
int CountLines(std::string_view text)
{
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool IsStructural(const String& pseudo)
{
  return pseudo == "first-child" || pseudo == "last-child" || pseudo == "only-child";
}

// The element's DOM siblings decide the structural pseudo-classes.
bool StructuralMatches(const Element& element, const String& pseudo)
{
  const Element* parent = element.GetParentNode();
  // An element without a parent matches no structural pseudo-class, not even only-child.
  if (parent == nullptr) return false;
  const bool first = parent->GetFirstChild() == &element;
  const bool last = parent->GetLastChild() == &element;
  if (pseudo == "first-child") return first;
  if (pseudo == "last-child") return last;
  return first && last;
}

bool CompoundMatches(const SimpleSelector& s, const Element& element)
{
  // Comparison is exact. ParseSelector lower-cases tags and pseudo-classes but leaves ids and
  // classes as written, so those two are case-sensitive. Empty parts accept any element, which is
  // how "*" matches.
  if (!s.tag.empty() && s.tag != element.GetTagName()) return false;
  if (!s.id.empty() && s.id != element.GetId()) return false;
  for (const String& c : s.classes)
    if (!element.IsClassSet(c)) return false;
  for (const String& p : s.pseudo_classes) {
    if (IsStructural(p) ? !StructuralMatches(element, p) : !element.IsPseudoClassSet(p))
      return false;
  }
  return true;
}

}  // namespace

bool ParseSelector(std::string_view text, Selector& selector)
{
  // Starting from an empty selector makes reuse possible. After a false return the contents may be
  // partial and must not be used.
  selector = Selector();
  size_t i = 0;
  char pending = 0;  // combinator seen since the last compound
  int ids = 0, classes = 0, types = 0;
  // Advances i past the name; when no name character is there, i stays put and the result is
  // empty.
  auto read_name = [&]() {
    const size_t start = i;
    while (i < text.size() && IsSelectorNameChar(text[i])) ++i;
    return String(text.substr(start, i - start));
  };
  while (i < text.size()) {
    const char c = text[i];
    if (StringUtilities::IsWhitespace(c)) {
      // A blank counts as a combinator only after a compound and never replaces a '>'. In "a > b"
      // the first blank sets ' ', '>' overrides it, and the second blank leaves '>' alone. A
      // trailing blank is harmless, as only a pending '>' is refused at the end.
      if (!selector.compounds.empty() && pending == 0) pending = ' ';
      ++i;
      continue;
    }
    if (c == '>') {
      if (selector.compounds.empty() || pending == '>') return false;
      pending = '>';
      ++i;
      continue;
    }
    // Two compounds need a combinator between them, so "a*" fails here, as does ":not(x)" at its
    // parenthesis.
    if (!selector.compounds.empty() && pending == 0) return false;
    SimpleSelector compound;
    bool any = false;
    if (c == '*') {
      ++i;
      any = true;
    } else if (IsSelectorNameChar(c)) {
      compound.tag = ToLower(read_name());
      ++types;
      any = true;
    }
    while (i < text.size() && (text[i] == '#' || text[i] == '.' || text[i] == ':')) {
      const char kind = text[i++];
      const String name = read_name();
      if (name.empty()) return false;
      if (kind == '#') {
        compound.id = name;
        ++ids;
      } else if (kind == '.') {
        compound.classes.push_back(name);
        ++classes;
      } else {
        compound.pseudo_classes.push_back(ToLower(name));
        ++classes;
      }
      any = true;
    }
    // Reached without a part when the character starts no compound, such as '+' or '['. Returning
    // here also prevents an endless loop, since i has not moved.
    if (!any) return false;
    // Pushed only from the second compound on, which keeps combinators exactly one shorter than
    // compounds, as Matches requires.
    if (!selector.compounds.empty()) selector.combinators.push_back(pending);
    selector.compounds.push_back(std::move(compound));
    pending = 0;
  }
  if (selector.compounds.empty() || pending == '>' ||
      selector.compounds.size() > kMaxSelectorCompounds)
    return false;
  // "div.a > #b:hover" has one id, two classes or pseudo-classes and one type, giving 1002001. The
  // caps keep a lower group from spilling into a higher one: 999 classes and 999 types make
  // 999999, still below one id.
  selector.specificity = ids * 1000000 + std::min(classes, 999) * 1000 + std::min(types, 999);
  return true;
}

bool Selector::Matches(const Element& element) const
{
  // Testing the last compound first rejects most elements before the ancestor chain is built. It
  // also lets the final pass below skip that test.
  if (compounds.empty() || !CompoundMatches(compounds.back(), element)) return false;
  if (compounds.size() == 1) return true;
  // The element and its ancestors, nearest first. Any compound can only
  // sit on one of them, so the match is decided one compound at a time
  // over this chain: reach[k] says whether compounds[0..i] match with
  // compounds[i] on chain[k]. The cost is compounds times depth, never
  // the backtracking a recursive matcher needs on mixed combinators.
  std::vector<const Element*> chain;
  for (const Element* e = &element; e != nullptr; e = e->GetParentNode()) chain.push_back(e);
  const size_t depth = chain.size();
  std::vector<char> reach(depth), next(depth);
  for (size_t k = 0; k < depth; ++k) reach[k] = CompoundMatches(compounds[0], *chain[k]);
  for (size_t i = 1; i < compounds.size(); ++i) {
    const bool child = combinators[i - 1] == '>';
    const bool last = i + 1 == compounds.size();
    bool above = false;  // reach[j] for some j > k
    bool any = false;
    // Runs from the root down to the element. `above` is updated after next[k] is computed, so it
    // covers strict ancestors only. For "div > #b" on a chain of #b, div, root, reach starts as 0,
    // 1, 0; at k = 0 the child test reads reach[1] and sets next[0] to 1.
    for (size_t k = depth; k-- > 0;) {
      const bool left = child ? (k + 1 < depth && reach[k + 1] != 0) : above;
      next[k] = left && (!last || k == 0) &&
                (last ? true : CompoundMatches(compounds[i], *chain[k]));
      any = any || next[k] != 0;
      above = above || reach[k] != 0;
    }
    if (!any) return false;
    // Old values in `next` do no harm, because each pass writes every entry before it is read.
    reach.swap(next);
  }
  return reach[0] != 0;
}

void StyleSheet::AddRule(Selector selector, const PropertyDictionary& properties)
{
  // Stops before the last compound, since that one describes the styled element itself. The
  // prefixes keep a class, id, pseudo-class and tag of the same name apart.
  for (size_t i = 0; i + 1 < selector.compounds.size(); ++i) {
    const SimpleSelector& s = selector.compounds[i];
    if (!s.tag.empty()) ancestor_keys.insert(s.tag);
    if (!s.id.empty()) ancestor_keys.insert("#" + s.id);
    for (const String& c : s.classes) ancestor_keys.insert("." + c);
    for (const String& p : s.pseudo_classes) ancestor_keys.insert(":" + p);
  }
  for (const SimpleSelector& s : selector.compounds)
    for (const String& p : s.pseudo_classes) structural = structural || IsStructural(p);
  Rule rule;
  const int order = next_order++;
  for (const auto& [name, value] : properties) {
    Property p = value;
    // Replaces the specificity the entries got when the declaration was parsed, which defaults to
    // kInlineSpecificity. Without this, sheet rules would not be ranked by their selectors.
    p.specificity = selector.specificity;
    p.order = order;
    rule.properties[name] = p;
  }
  // Moved only now, because the loops above still read the selector's compounds and specificity.
  rule.selector = std::move(selector);
  rules.push_back(std::move(rule));
}

bool StyleSheet::ParseRuleBlock(std::string_view selectors, std::string_view block,
                                const String& source, int selector_line, int block_line)
{
  bool clean = true;
  PropertyDictionary properties;
  const PropertySpecification& spec = PropertySpecification::Get();
  int line = block_line;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = start;
    int depth = 0;
    char quote = 0;
    for (; end < block.size(); ++end) {
      const char c = block[end];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // A stray ')' must not take the depth below zero, or no later ';' would end a declaration.
        depth = std::max(0, depth - 1);
      } else if (c == ';' && depth == 0) {
        break;
      }
    }
    const std::string_view declaration = block.substr(start, end - start);
    const size_t lead = declaration.find_first_not_of(" \t\r\n\f\v");
    const int declaration_line =
        line + (lead == std::string_view::npos ? 0 : CountLines(declaration.substr(0, lead)));
    line += CountLines(declaration);
    start = end + 1;
    if (Trim(declaration).empty()) continue;
    const size_t colon = declaration.find(':');
    if (colon == std::string_view::npos ||
        !spec.ParsePropertyDeclaration(properties, String(declaration.substr(0, colon)),
                                       String(declaration.substr(colon + 1)), source,
                                       declaration_line)) {
      Log::ParseError(source, declaration_line, "declaration '%s' ignored",
                      Trim(declaration).c_str());
      clean = false;
    }
  }
  // The block is parsed once and its properties are copied into a rule per selector. An unreadable
  // selector drops only itself: "a, b[x], c" still adds rules for a and c. Each gets its own order
  // number, rising from left to right.
  for (const String& text : StringUtilities::ExpandString(selectors, ',')) {
    Selector selector;
    if (!ParseSelector(text, selector)) {
      Log::ParseError(source, selector_line, "selector '%s' is not supported; rule ignored",
                      text.c_str());
      clean = false;
      continue;
    }
    AddRule(std::move(selector), properties);
  }
  return clean;
}

bool StyleSheet::Parse(std::string_view input, const String& source, int first_line)
{
  // Comments go first, keeping their line breaks so that lines still count.
  String text;
  text.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '/' && i + 1 < input.size() && input[i + 1] == '*') {
      const size_t end = input.find("*/", i + 2);
      const std::string_view comment =
          input.substr(i, end == std::string_view::npos ? String::npos : end + 2 - i);
      text.append(static_cast<size_t>(CountLines(comment)), '\n');
      if (end == std::string_view::npos) break;
      // Leaves i on the closing '/', which the loop's increment then steps over.
      i = end + 1;
      continue;
    }
    text += input[i];
  }

  bool clean = true;
  int line = first_line;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('{', pos);
    const std::string_view prelude = std::string_view(text).substr(
        pos, open == String::npos ? String::npos : open - pos);
    if (open == String::npos) {
      if (!Trim(prelude).empty()) {
        Log::ParseError(source, line, "text after the last rule ignored");
        clean = false;
      }
      break;
    }
    // The block ends at the matching brace; at-rules may nest blocks.
    size_t close = open + 1;
    for (int depth = 1; close < text.size(); ++close) {
      if (text[close] == '{') ++depth;
      else if (text[close] == '}' && --depth == 0) break;
    }
    const size_t lead = prelude.find_first_not_of(" \t\r\n\f\v;");
    const int selector_line =
        line + (lead == std::string_view::npos ? 0 : CountLines(prelude.substr(0, lead)));
    const int block_line = line + CountLines(prelude);
    const std::string_view block =
        std::string_view(text).substr(open + 1, std::min(close, text.size()) - open - 1);
    String selectors = Trim(prelude);
    // Without a matching brace the block has taken in all remaining text, so parsing stops; rules
    // added earlier stay.
    if (close >= text.size()) {
      Log::ParseError(source, selector_line, "rule '%s' is not closed; ignored", selectors.c_str());
      clean = false;
      break;
    }
    if (!selectors.empty() && selectors[0] == '@') {
      // Skipped whole, nested blocks included, and unlike other dropped text it does not turn the
      // result false.
      Log::ParseError(source, selector_line, "at-rule '%s' ignored", selectors.c_str());
    } else if (!ParseRuleBlock(selectors, block, source, selector_line, block_line)) {
      clean = false;
    }
    line = block_line + CountLines(block);
    pos = close + 1;
  }
  return clean;
}

std::shared_ptr<StyleSheet> StyleSheet::Combine(const StyleSheet& other) const
{
  // The copy carries next_order along, so re-adding the other sheet's rules gives them higher
  // orders than all existing ones. AddRule also merges their ancestor keys and structural flag.
  // Both source sheets stay unchanged.
  auto combined = std::make_shared<StyleSheet>(*this);
  for (const Rule& rule : other.rules) combined->AddRule(rule.selector, rule.properties);
  return combined;
}

void StyleSheet::GetMatchedProperties(const Element& element, PropertyDictionary& properties) const
{
  for (const Rule& rule : rules) {
    // Most rules fail on their last compound; test it before climbing.
    const SimpleSelector& last = rule.selector.compounds.back();
    if (!last.tag.empty() && last.tag != element.GetTagName()) continue;
    if (!last.id.empty() && last.id != element.GetId()) continue;
    if (!rule.selector.Matches(element)) continue;
    for (const auto& [name, value] : rule.properties) {
      auto it = properties.find(name);
      // Entries already in `properties` take part in the ranking and are replaced only when
      // outranked, so the caller can pass a partly filled dictionary.
      if (it == properties.end()) properties.emplace(name, value);
      else if (value.Outranks(it->second)) it->second = value;
    }
  }
}

bool StyleSheet::AffectsDescendants(char kind, const String& name) const
{
  // Kind 0 asks for a tag, which is stored without a prefix. Tags and pseudo-classes are stored in
  // lower case, so `name` must be lower case for those.
  return ancestor_keys.count(kind == 0 ? name : String(1, kind) + name) != 0;
}

}  // namespace Rocket::Core
