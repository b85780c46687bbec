/*
 * Draws a texture as one quad over the content box. GetIntrinsicDimensions gives the layout a size
 * and OnRender draws; both call LoadTexture, so whichever runs first does the loading. The quad is
 * cached in `image` with the texture handle, texture coordinates and tint baked in. Releasing the
 * texture, a new layout or a change to a size attribute drops it, and the next OnRender builds it
 * again.
 */
#include "rocket/Core/ElementImage.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"
#include "rocket/Core/TextureDatabase.h"
#include "rocket/Core/layout/Geometry.h"

#include <cstdlib>

namespace Rocket::Core {
namespace {

// "coords" as four numbers; false when absent or malformed.
bool ParseCoords(const String& text, float coords[4])
{
  // strtof stops at the first character it cannot use, so text after a number is ignored. On
  // false, `coords` may be partly filled.
  const StringList parts = StringUtilities::ExpandString(text, ',');
  if (parts.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char* end = nullptr;
    coords[i] = std::strtof(parts[i].c_str(), &end);
    if (end == parts[i].c_str()) return false;
  }
  return true;
}

}  // namespace

ElementImage::ElementImage(const String& element_tag) : Element(element_tag) {}

ElementImage::~ElementImage()
{
  ReleaseTexture();
}

void ElementImage::ReleaseTexture()
{
  // Only forgets the handle, with no call to TextureDatabase. Clearing texture_tried lets the next
  // LoadTexture try again.
  texture = 0;
  texture_size = Vector2i();
  texture_owner = nullptr;
  texture_tried = false;
  image.reset();
}

void ElementImage::OnAttributeChange(const AttributeNameList& changed)
{
  Element::OnAttributeChange(changed);
  if (changed.count("src")) ReleaseTexture();
  if (changed.count("src") || changed.count("width") || changed.count("height") ||
      changed.count("coords")) {
    image.reset();
    DirtyLayout();
  }
}

bool ElementImage::LoadTexture()
{
  // Textures released since the last load are fetched again.
  Context* context = GetContext();
  RenderInterface* render = context != nullptr ? context->GetRenderInterface() : nullptr;
  if (texture_tried &&
      (texture_generation != TextureDatabase::GetGeneration() || render != texture_owner))
    ReleaseTexture();
  if (texture_tried) return texture != 0;
  const String source = GetAttribute<String>("src", String());
  // Returns before texture_tried is set, so an element still without a context or source tries
  // again on a later call.
  if (render == nullptr || source.empty()) return false;
  // Set before the load so that a failure is remembered too, not repeated on each frame.
  texture_tried = true;
  texture_generation = TextureDatabase::GetGeneration();
  String path = source;
  ElementDocument* document = GetOwnerDocument();
  if (SystemInterface* system = GetSystemInterface(); system != nullptr && document != nullptr)
    system->JoinPath(path, document->GetSourceURL(), source);
  const Texture loaded = TextureDatabase::Load(render, path);
  // Loading may release textures and so advance the generation.
  texture_generation = TextureDatabase::GetGeneration();
  texture = loaded.handle;
  texture_size = loaded.handle != 0 ? loaded.dimensions : Vector2i();
  texture_owner = render;
  return texture != 0;
}

bool ElementImage::GetIntrinsicDimensions(Vector2f& dimensions)
{
  // The result is not needed: after a failure texture_size is zero, and the attributes can still
  // give a size.
  LoadTexture();
  float coords[4];
  if (ParseCoords(GetAttribute<String>("coords", String()), coords))
    dimensions = Vector2f(coords[2] - coords[0], coords[3] - coords[1]);
  else
    dimensions = Vector2f(static_cast<float>(texture_size.x), static_cast<float>(texture_size.y));
  const float width = GetAttribute<float>("width", -1);
  const float height = GetAttribute<float>("height", -1);
  if (width >= 0 && height >= 0) {
    dimensions = Vector2f(width, height);
  } else if (width >= 0) {
    // The height is scaled before the width is overwritten: 200 by 100 with a width of 50 gives
    // 100 * 50 / 200 = 25. The test avoids dividing by a zero width.
    dimensions.y = dimensions.x > 0 ? dimensions.y * width / dimensions.x : dimensions.y;
    dimensions.x = width;
  } else if (height >= 0) {
    dimensions.x = dimensions.y > 0 ? dimensions.x * height / dimensions.y : dimensions.x;
    dimensions.y = height;
  }
  return true;
}

void ElementImage::OnRender()
{
  Element::OnRender();
  if (!LoadTexture()) return;
  if (image == nullptr) {
    image = std::make_unique<Geometry>();
    Vector2f uv0(0, 0), uv1(1, 1);
    float coords[4];
    if (texture_size.x > 0 && texture_size.y > 0 &&
        ParseCoords(GetAttribute<String>("coords", String()), coords)) {
      // On a 256 by 128 texture, "64,32,128,96" gives (0.25, 0.25) and (0.5, 0.75).
      uv0 = Vector2f(coords[0] / static_cast<float>(texture_size.x),
                     coords[1] / static_cast<float>(texture_size.y));
      uv1 = Vector2f(coords[2] / static_cast<float>(texture_size.x),
                     coords[3] / static_cast<float>(texture_size.y));
    }
    float opacity = 1;
    for (const Element* e = this; e != nullptr; e = e->GetParentNode())
      opacity *= e->GetComputedValues().opacity;
    // Two nested opacities of 0.5 multiply to 0.25, which gives an alpha of 63.
    const Colourb tint(255, 255, 255, static_cast<std::uint8_t>(255 * opacity));
    image->AddQuad(GetBox().GetPosition(Box::CONTENT), GetBox().GetSize(Box::CONTENT), tint,
                   texture, uv0, uv1);
  }
  image->Render(texture_owner, GetAbsoluteOffset(Box::BORDER));
}

void ElementImage::OnLayout()
{
  // The cached quad was built from the previous content box.
  image.reset();
}

}  // namespace Rocket::Core
