/*
 * Draws a text node's lines from cached geometry. A different text marks the layout dirty; once
 * the lines are written again their version differs, and the next OnRender sees that its snapshot
 * no longer matches and rebuilds. The geometry is relative to the element, whose position is
 * applied at drawing time, so moving the element needs no rebuild.
 */
#include "rocket/Core/ElementTextDefault.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/TextureDatabase.h"
#include "rocket/Core/font/FontDatabase.h"
#include "rocket/Core/font/FontFaceHandle.h"
#include "rocket/Core/layout/Geometry.h"

#include <cmath>

namespace Rocket::Core {

ElementTextDefault::ElementTextDefault(const String& element_tag) : ElementText(element_tag) {}

ElementTextDefault::~ElementTextDefault() = default;

void ElementTextDefault::SetText(const WString& new_text)
{
  // An equal text keeps the lines and the widest-line count and costs no new layout.
  if (text == new_text) return;
  text = new_text;
  ResetMaxLineWidth();
  DirtyLayout();
}

void ElementTextDefault::SetText(WString&& new_text)
{
  if (text == new_text) return;
  text = std::move(new_text);
  ResetMaxLineWidth();
  DirtyLayout();
}

void ElementTextDefault::OnRender()
{
  Context* context = GetContext();
  RenderInterface* render_interface = context != nullptr ? context->GetRenderInterface() : nullptr;
  if (render_interface == nullptr || GetLines().empty()) return;
  const ComputedValues& values = GetComputedValues();
  FontFaceHandle* font = FontDatabase::GetFontFaceHandle(FontDescription::Of(values));
  if (font == nullptr) return;

  float opacity = 1;
  // Opacities multiply from this element up to the root: 0.5 inside 0.5 turns an alpha of 200 into
  // 50.
  for (const Element* e = this; e != nullptr; e = e->GetParentNode())
    opacity *= e->GetComputedValues().opacity;
  Colourb colour = values.color;
  colour.alpha = static_cast<std::uint8_t>(std::lround(colour.alpha * opacity));

  Built wanted;
  wanted.lines_version = GetLinesVersion();
  wanted.texture_generation = TextureDatabase::GetGeneration();
  wanted.render_interface = render_interface;
  wanted.font = FontDescription::Of(values);
  wanted.colour = colour;
  wanted.decoration = values.text_decoration;
  // Glyphs that are drawn for the first time change the atlas while the
  // geometry is built; the version is read after.
  wanted.atlas_version = built.atlas_version;
  // The atlas version was copied from the old snapshot, so it cannot make the two differ; the live
  // version is compared separately here.
  if (text_geometry == nullptr || !(wanted == built) ||
      FontDatabase::GetAtlasVersion() != built.atlas_version) {
    if (text_geometry == nullptr) text_geometry = std::make_unique<Geometry>();
    text_geometry->Release();
    if (colour.alpha > 0) {
      for (const Line& line : GetLines()) {
        // The pen sits on the baseline. Since y grows downwards, the overline and the strike
        // subtract from it.
        const Vector2f pen(line.position.x, line.position.y + line.baseline);
        const float width = font->GenerateString(*text_geometry, render_interface, line.text, pen,
                                                 colour, line.word_spacing);
        const float thickness = font->GetUnderlineThickness();
        float y = 0;
        switch (values.text_decoration) {
          case Style::TextDecoration::Underline: y = pen.y + font->GetUnderlinePosition(); break;
          case Style::TextDecoration::Overline: y = pen.y - font->GetAscent(); break;
          case Style::TextDecoration::LineThrough: y = pen.y - font->GetXHeight() / 2; break;
          // This continues the loop over the lines, not the switch: an undecorated line gets no
          // quad.
          default: continue;
        }
        text_geometry->AddQuad(Vector2f(std::round(pen.x), std::round(y)), Vector2f(width, thickness),
                               colour);
      }
    }
    wanted.atlas_version = FontDatabase::GetAtlasVersion();
    // Stored even when the alpha was 0 and nothing was built, so fully faded text is not rebuilt
    // at every frame.
    built = wanted;
  }
  // Whole pixels keep the glyph images sharp.
  const Vector2f origin = GetAbsoluteOffset(Box::BORDER);
  text_geometry->Render(render_interface, Vector2f(std::round(origin.x), std::round(origin.y)));
}

}  // namespace Rocket::Core
