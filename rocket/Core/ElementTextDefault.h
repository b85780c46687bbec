#pragma once
// The text node the factory makes for "#text": holds the text and draws its
// laid-out lines in the element's font (family, size, weight and style of
// its computed values), colour and "text-decoration", faded by the opacity
// of its ancestors. Nothing is drawn while no font face is loaded.
#include "rocket/Core/ElementText.h"
#include "rocket/Core/layout/FontMetrics.h"

#include <memory>

namespace Rocket::Core {

class Geometry;
class RenderInterface;

class ElementTextDefault : public ElementText {
 public:
  explicit ElementTextDefault(const String& tag);
  ~ElementTextDefault() override;

  void SetText(const WString& new_text) override;
  void SetText(WString&& new_text) override;
  const WString& GetText() const override { return text; }

  void OnRender() override;

 private:
  // What the geometry was built from; any change builds it again.
  struct Built {
    unsigned lines_version = 0;
    unsigned atlas_version = 0;
    unsigned texture_generation = 0;
    RenderInterface* render_interface = nullptr;
    FontDescription font;
    Colourb colour;
    Style::TextDecoration decoration = Style::TextDecoration::None;
    bool operator==(const Built& o) const
    {
      return lines_version == o.lines_version && atlas_version == o.atlas_version &&
             texture_generation == o.texture_generation && render_interface == o.render_interface &&
             font.family == o.font.family && font.size == o.font.size &&
             font.weight == o.font.weight && font.style == o.font.style && colour == o.colour &&
             decoration == o.decoration;
    }
  };

  WString text;
  std::unique_ptr<Geometry> text_geometry;
  Built built;
};

}  // namespace Rocket::Core
