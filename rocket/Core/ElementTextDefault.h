#pragma once
// The text node the factory makes for "#text": holds the text. Laying the
// text out in lines of a font face is added with the font engine.
#include "rocket/Core/ElementText.h"

namespace Rocket::Core {

class ElementTextDefault : public ElementText {
 public:
  explicit ElementTextDefault(const String& tag);
  ~ElementTextDefault() override;

  void SetText(const WString& new_text) override;
  const WString& GetText() const override { return text; }

 private:
  WString text;
};

}  // namespace Rocket::Core
