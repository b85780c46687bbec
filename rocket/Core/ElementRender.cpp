// Element: drawing of backgrounds and borders, and the layout hook.
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/TextureDatabase.h"
#include "rocket/Core/layout/Decorators.h"
#include "rocket/Core/layout/Geometry.h"

#include <cmath>

namespace Rocket::Core {
namespace {

// Rounds to the nearest step: an alpha of 255 at an opacity of 0.5 is 127.5 and becomes 128.
Colourb Faded(Colourb colour, float opacity)
{
  colour.alpha = static_cast<std::uint8_t>(std::lround(colour.alpha * opacity));
  return colour;
}

}  // namespace

void Element::OnLayout() {}

// False means no natural size; a replaced element such as ElementImage overrides this, fills the
// argument and returns true.
bool Element::GetIntrinsicDimensions(Vector2f&)
{
  return false;
}

void Element::OnRender()
{
  Context* context = GetContext();
  RenderInterface* render_interface = context != nullptr ? context->GetRenderInterface() : nullptr;
  if (render_interface == nullptr) return;
  // Read before the rebuild and stored after it, so if building advances the generation, the next
  // render sees a mismatch and builds again.
  const unsigned generation = TextureDatabase::GetGeneration();
  if (geometry_dirty || geometry == nullptr || geometry_generation != generation) {
    if (geometry == nullptr) geometry = std::make_unique<Geometry>();
    // Empties the old geometry first, since the quads below are added to whatever it holds.
    geometry->Release();
    float opacity = 1;
    for (const Element* e = this; e != nullptr; e = e->parent) opacity *= e->computed.opacity;
    const Colourb background = Faded(computed.background_color, opacity);
    for (const Box& box : boxes) {
      const Vector2f origin = box.GetOffset();
      const Vector2f padding_pos = origin + box.GetPosition(Box::PADDING);
      const Vector2f padding_size = box.GetSize(Box::PADDING);
      const Vector2f border_size = box.GetSize(Box::BORDER);
      if (background.alpha > 0 && padding_size.x > 0 && padding_size.y > 0)
        geometry->AddQuad(padding_pos, padding_size, background);
      // Borders as four quads: top and bottom span the whole width.
      const float top = box.GetEdge(Box::BORDER, Box::TOP);
      const float right = box.GetEdge(Box::BORDER, Box::RIGHT);
      const float bottom = box.GetEdge(Box::BORDER, Box::BOTTOM);
      const float left = box.GetEdge(Box::BORDER, Box::LEFT);
      // The colours are in the order top, right, bottom, left.
      const Colourb* c = computed.border_color;
      if (top > 0) geometry->AddQuad(origin, Vector2f(border_size.x, top), Faded(c[0], opacity));
      if (bottom > 0)
        geometry->AddQuad(Vector2f(origin.x, origin.y + border_size.y - bottom),
                          Vector2f(border_size.x, bottom), Faded(c[2], opacity));
      // The side borders fit between the top and bottom ones, so translucent corners are not
      // painted twice. A box 50 high with a top of 2 and a bottom of 3 gets sides 45 high,
      // starting at 2.
      if (left > 0)
        geometry->AddQuad(Vector2f(origin.x, origin.y + top),
                          Vector2f(left, border_size.y - top - bottom), Faded(c[3], opacity));
      if (right > 0)
        geometry->AddQuad(Vector2f(origin.x + border_size.x - right, origin.y + top),
                          Vector2f(right, border_size.y - top - bottom), Faded(c[1], opacity));
    }
    BuildDecorators(this, render_interface, *geometry);
    geometry_dirty = false;
    geometry_generation = generation;
  }
  // The quads are relative to the element and the offset is applied here, so a move alone needs no
  // rebuild.
  geometry->Render(render_interface, GetAbsoluteOffset(Box::BORDER));
}

}  // namespace Rocket::Core
