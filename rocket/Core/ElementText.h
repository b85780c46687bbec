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

 protected:
  // The text as UTF-8, with "<" and ">" escaped.
  void GetRML(String& content) const override;
};

}  // namespace Rocket::Core
