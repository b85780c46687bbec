#pragma once
// Textures that the engine loads from sources (image files, or names that a
// render interface understands, such as "custom://label"), shared by every
// element that shows the same source through the same render interface.
//
// A source is loaded once per render interface, through its LoadTexture,
// and kept until it is released here or the engine shuts down. A source
// that does not load is logged once and remembered as "no texture" until it
// is released.
//
// Releasing anything (a source, all textures, or only the compiled
// geometry) advances the generation. Everything that keeps geometry built
// with texture handles (backgrounds, decorators, images, text) compares the
// generation it was built at and builds and compiles its geometry again
// when it changed, so that no geometry draws a released handle.
//
// Main thread only.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class RenderInterface;

struct Texture {
  TextureHandle handle = 0;  // 0: none
  Vector2i dimensions;       // pixels
};

namespace TextureDatabase {

// The texture of `source` for the render interface, loaded on first use.
Texture Load(RenderInterface* render_interface, const String& source);
// Forgets the texture loaded from `source` (compared byte for byte) for one
// render interface, or for every render interface when null; the render
// interface releases it, and the next use loads the source again.
void Release(const String& source, RenderInterface* render_interface = nullptr);
// Releases every texture of one render interface (all when null): loaded
// sources and the glyph pages of the fonts.
void ReleaseAll(RenderInterface* render_interface = nullptr);
// Makes all geometry be built and compiled again at its next render.
void ReleaseCompiledGeometries();
// Advances with every release above.
unsigned GetGeneration();
// A render interface is being destroyed: forgets its textures without
// calling it any more (RenderInterface's destructor calls this).
void ForgetRenderInterface(RenderInterface* render_interface);

}  // namespace TextureDatabase
}  // namespace Rocket::Core
