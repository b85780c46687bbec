/*
 * Draws an element's decorators by appending quads and gradient triangles over its padding box to
 * a Geometry. BuildDecorators finds the properties ending in "-decorator" and uses the rest of the
 * name as a prefix to look up the parts in the same dictionary. ReadTile turns a part into a
 * texture and texture coordinates, and AddTile drops whatever is invalid or has no area, so the
 * layouts needn't check for missing parts. Opacity is worked into the vertex alpha.
 */
#include "rocket/Core/layout/Decorators.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"
#include "rocket/Core/TextureDatabase.h"
#include "rocket/Core/layout/Geometry.h"
#include "rocket/Core/style/PropertySpecification.h"

#include <cstdlib>

namespace Rocket::Core {
namespace {

Texture LoadTexture(RenderInterface* render, const String& path)
{
  return TextureDatabase::Load(render, path);
}

// One tile: its texture and the part of it in texture coordinates.
struct Tile {
  Texture texture;
  Vector2f uv0{0, 0}, uv1{1, 1};
  Vector2f size;  // texels the part covers
  // Set last by ReadTile; until then `size` means nothing, so the layouts below count an invalid
  // tile as zero wide and high.
  bool valid = false;
};

// "50%" gives 0.5 whatever the extent, and "32px" of 128 gives 0.25, as strtof stops at the unit.
// Text that doesn't start with a number reads as 0.
float TexelCoordinate(const String& text, int extent)
{
  const float value = std::strtof(text.c_str(), nullptr);
  if (!text.empty() && text.back() == '%') return value / 100.0f;
  return extent > 0 ? value / static_cast<float>(extent) : 0;
}

// An absent property, an empty value and a texture that didn't load all give an invalid tile,
// without a message from here.
Tile ReadTile(const PropertyDictionary& properties, const String& name, RenderInterface* render)
{
  Tile tile;
  auto it = properties.find(name);
  if (it == properties.end()) return tile;
  const StringList parts = PropertySpecification::SplitValue(it->second.text);
  if (parts.empty()) return tile;
  // Stays the path as written when there is no system interface to join it with the source of the
  // declaration.
  String path = parts[0];
  if (SystemInterface* system = GetSystemInterface())
    system->JoinPath(path, it->second.source, parts[0]);
  tile.texture = LoadTexture(render, path);
  if (tile.texture.handle == 0) return tile;
  const Vector2i& extent = tile.texture.dimensions;
  // Only a path with exactly four coordinates selects a part; with any other count the coordinates
  // are ignored and the whole texture is used.
  if (parts.size() == 5) {
    tile.uv0 = Vector2f(TexelCoordinate(parts[1], extent.x), TexelCoordinate(parts[2], extent.y));
    tile.uv1 = Vector2f(TexelCoordinate(parts[3], extent.x), TexelCoordinate(parts[4], extent.y));
  }
  // Taken from the coordinates, so texels and percentages end in the same unit: 0.25 to 0.75 of a
  // 128 texel width is 64.
  tile.size = Vector2f((tile.uv1.x - tile.uv0.x) * static_cast<float>(extent.x),
                       (tile.uv1.y - tile.uv0.y) * static_cast<float>(extent.y));
  tile.valid = true;
  return tile;
}

void AddTile(Geometry& geometry, const Tile& tile, const Vector2f& origin, const Vector2f& size,
             const Colourb& colour)
{
  // Centre tiles can get a negative size when the end tiles need more than the box has; they are
  // dropped here.
  if (!tile.valid || size.x <= 0 || size.y <= 0) return;
  geometry.AddQuad(origin, size, colour, tile.texture.handle, tile.uv0, tile.uv1);
}

void AddGradient(Geometry& geometry, const PropertyDictionary& properties, const String& name,
                 const Vector2f& origin, const Vector2f& size, float opacity)
{
  // A colour that isn't declared is transparent black, so a gradient with only a start colour
  // fades out. The alpha is cut to a whole number: 255 at opacity 0.5 becomes 127.
  auto colour_of = [&](const String& key) {
    Colourb colour(0, 0, 0, 0);
    auto it = properties.find(name + key);
    if (it != properties.end()) PropertySpecification::ParseColour(it->second.text, colour);
    colour.alpha = static_cast<std::uint8_t>(colour.alpha * opacity);
    return colour;
  };
  const Colourb start = colour_of("-gradient-start-color");
  const Colourb end = colour_of("-gradient-end-color");
  auto direction = properties.find(name + "-gradient-direction");
  // Anything other than "horizontal", a missing direction included, runs from top to bottom.
  const bool horizontal = direction != properties.end() &&
                          StringUtilities::ToLower(direction->second.text) == "horizontal";
  // Corners go round from the top left: top right, bottom right, bottom left. The first always has
  // the start colour and the third the end colour; the direction decides the other two. The two
  // triangles share the diagonal between corners 0 and 2.
  const std::vector<Vertex> vertices = {
      {origin, start, Vector2f()},
      {Vector2f(origin.x + size.x, origin.y), horizontal ? end : start, Vector2f()},
      {origin + size, end, Vector2f()},
      {Vector2f(origin.x, origin.y + size.y), horizontal ? start : end, Vector2f()},
  };
  geometry.AddTriangles(vertices, {0, 1, 2, 0, 2, 3});
}

}  // namespace

void BuildDecorators(Element* element, RenderInterface* render, Geometry& geometry)
{
  // Without a render interface nothing is added, gradients included.
  if (render == nullptr) return;
  PropertyDictionary properties;
  element->GetDeclaredProperties(properties);
  float opacity = 1;
  // Opacity multiplies up to the root: 0.5 inside a parent of 0.5 gives 0.25, and a white alpha of
  // 63.
  for (const Element* e = element; e != nullptr; e = e->GetParentNode())
    opacity *= e->GetComputedValues().opacity;
  const Colourb white(255, 255, 255, static_cast<std::uint8_t>(255 * opacity));
  const Box& box = element->GetBox();
  const Vector2f origin = box.GetPosition(Box::PADDING);
  const Vector2f size = box.GetSize(Box::PADDING);

  for (const auto& [property_name, property] : properties) {
    const String suffix = "-decorator";
    // The length test skips a bare "-decorator", which has no name to look parts up by, and keeps
    // the subtraction in the comparison from wrapping around.
    if (property.unit != Property::UNKNOWN || property_name.size() <= suffix.size() ||
        property_name.compare(property_name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const String name = property_name.substr(0, property_name.size() - suffix.size());
    const String type = StringUtilities::ToLower(property.text);
    // Parts are looked up by the prefix: for "frame-decorator", "-left-image" reads
    // "frame-left-image".
    auto tile = [&](const char* part) { return ReadTile(properties, name + part, render); };
    if (type == "image") {
      AddTile(geometry, tile("-image"), origin, size, white);
    } else if (type == "gradient") {
      AddGradient(geometry, properties, name, origin, size, opacity);
    } else if (type == "tiled-horizontal") {
      const Tile left = tile("-left-image"), right = tile("-right-image");
      // A missing end tile takes no room, so the centre grows into it. With a 200 wide box and
      // ends of 16 and 24, the centre starts at 16 and is 160 wide.
      const float lw = left.valid ? left.size.x : 0, rw = right.valid ? right.size.x : 0;
      AddTile(geometry, left, origin, Vector2f(lw, size.y), white);
      AddTile(geometry, tile("-center-image"), Vector2f(origin.x + lw, origin.y),
              Vector2f(size.x - lw - rw, size.y), white);
      AddTile(geometry, right, Vector2f(origin.x + size.x - rw, origin.y), Vector2f(rw, size.y), white);
    } else if (type == "tiled-vertical") {
      const Tile top = tile("-top-image"), bottom = tile("-bottom-image");
      // The same split along the other axis: ends keep their height and stretch to the full width.
      const float th = top.valid ? top.size.y : 0, bh = bottom.valid ? bottom.size.y : 0;
      AddTile(geometry, top, origin, Vector2f(size.x, th), white);
      AddTile(geometry, tile("-center-image"), Vector2f(origin.x, origin.y + th),
              Vector2f(size.x, size.y - th - bh), white);
      AddTile(geometry, bottom, Vector2f(origin.x, origin.y + size.y - bh), Vector2f(size.x, bh), white);
    } else if (type == "tiled-box") {
      // These two corners alone set the grid: the top-left gives the left column and top row, the
      // bottom-right the right column and bottom row. The other corners and the edges are
      // stretched to fit, and without the top-left tile its row and column have no size and aren't
      // drawn.
      const Tile tl = tile("-top-left-image"), br = tile("-bottom-right-image");
      const float l = tl.valid ? tl.size.x : 0, t = tl.valid ? tl.size.y : 0;
      const float r = br.valid ? br.size.x : 0, b = br.valid ? br.size.y : 0;
      // With a 100 wide box, l = 10 and r = 20, the columns start at 0, 10 and 80 from the origin
      // and are 10, 70 and 20 wide.
      const float xs[3] = {origin.x, origin.x + l, origin.x + size.x - r};
      const float ws[3] = {l, size.x - l - r, r};
      const float ys[3] = {origin.y, origin.y + t, origin.y + size.y - b};
      const float hs[3] = {t, size.y - t - b, b};
      // Indexed by row and column like the arrays above, so the orders must match. The two
      // measured corners are read a second time in the loop.
      const char* const names[3][3] = {
          {"-top-left-image", "-top-image", "-top-right-image"},
          {"-left-image", "-center-image", "-right-image"},
          {"-bottom-left-image", "-bottom-image", "-bottom-right-image"}};
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
          AddTile(geometry, tile(names[row][column]), Vector2f(xs[column], ys[row]),
                  Vector2f(ws[column], hs[row]), white);
    } else {
      // Only this decorator is skipped; the loop goes on with the element's others.
      Log::Message(Log::LT_WARNING, "Decorator type '%s' of %s is not known.", type.c_str(),
                   element->GetAddress().c_str());
    }
  }
}

// Acts on the whole TextureDatabase, not just on textures loaded for decorators, as no separate
// list of those is kept here.
void ReleaseDecoratorTextures()
{
  TextureDatabase::ReleaseAll();
}

}  // namespace Rocket::Core
