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
  // The same, taking the text over (long texts are not copied again).
  virtual void SetText(WString&& text) { SetText(static_cast<const WString&>(text)); }
  virtual const WString& GetText() const = 0;

  // One laid-out line of the text: the characters on it (references
  // decoded, white space processed) and the top left of its content area
  // relative to the element's first box, in pixels.
  struct Line {
    WString text;
    Vector2f position;
    float width = 0;
    float baseline = 0;      // from the line's top
    float word_spacing = 0;  // added after each blank (justified lines)
  };
  // Written by the layout (and by widgets that lay out their own text);
  // the text element draws them in its font.
  const std::vector<Line>& GetLines() const { return lines; }
  void ClearLines();
  void AddLine(const Line& line);
  void AddLine(Line&& line);
  // Counts every change of the lines.
  unsigned GetLinesVersion() const { return lines_version; }

  // The width, in whole pixels, of the widest line laid out since the text
  // was last set (0 until it is laid out).
  virtual int GetMaxLineWidth() const { return max_line_width; }
  // Whether the text is laid out on more than one line now.
  virtual bool HasSeveralLines() const { return lines.size() > 1; }

 protected:
  // The text as UTF-8, with "<" and ">" escaped.
  void GetRML(String& content) const override;
  // Setting the text starts the widest-line count again.
  void ResetMaxLineWidth() { max_line_width = 0; }

 private:
  std::vector<Line> lines;
  unsigned lines_version = 0;
  int max_line_width = 0;
};

}  // namespace Rocket::Core
