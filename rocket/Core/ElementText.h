#pragma once
// A text node ("#text"). The text is UTF-16 and kept as written in the
// markup: character references ("&lt;", "&nbsp;", ...) stay encoded and are
// decoded when the text is laid out, so that a reference can never turn
// into markup. Text nodes have no children.
#include "rocket/Core/Element.h"

namespace Rocket::Core {

class ElementText : public Element {
 public:
  explicit ElementText(const String& tag);
  ~ElementText() override;

  virtual void SetText(const WString& text) = 0;
  virtual const WString& GetText() const = 0;

  // One laid-out line of the text: the characters on it (references
  // decoded, white space processed) and the top left of its content area
  // relative to the element's first box, in pixels.
  struct Line {
    WString text;
    Vector2f position;
    float width = 0;
    float baseline = 0;  // from the line's top
  };
  // Written by the layout; the font engine draws them.
  const std::vector<Line>& GetLines() const { return lines; }
  void ClearLines() { lines.clear(); }
  void AddLine(const Line& line) { lines.push_back(line); }

 protected:
  // The text as UTF-8, with "<" and ">" escaped.
  void GetRML(String& content) const override;

 private:
  std::vector<Line> lines;
};

}  // namespace Rocket::Core
