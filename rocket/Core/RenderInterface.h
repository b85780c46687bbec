#pragma once
// What the engine asks of the host to draw: geometry, scissoring and
// textures, plus the density-independent unit (dp) of the UI.
//
// One render interface serves each context (CreateContext); a process-wide
// one may be installed for work outside contexts. The engine holds a
// reference while it uses an interface; at the last one Release runs (the
// default does nothing: the host owns the object). Main thread only.
//
// Operations are listed in the order of the interface table.
#include "rocket/Core/ReferenceCountable.h"
#include "rocket/Core/Types.h"
#include "rocket/Core/Vertex.h"

namespace Rocket::Core {

class RenderInterface : public ReferenceCountable {
 public:
  RenderInterface();
  ~RenderInterface() override;

  // Draws triangles at once. Vertex positions are pixels; translation is
  // added to each. `texture` 0 means untextured.
  virtual void RenderGeometry(const Vertex* vertices, int num_vertices, const Index* indices,
                              int num_indices, TextureHandle texture,
                              const Vector2f& translation) = 0;

  // Keeps geometry for repeated drawing. Returning 0 (the default) means
  // "not supported": the engine then draws with RenderGeometry.
  virtual CompiledGeometryHandle CompileGeometry(const Vertex* vertices, int num_vertices,
                                                 const Index* indices, int num_indices,
                                                 TextureHandle texture);
  virtual void RenderCompiledGeometry(CompiledGeometryHandle geometry,
                                      const Vector2f& translation);
  virtual void ReleaseCompiledGeometry(CompiledGeometryHandle geometry);

  virtual void EnableScissorRegion(bool enable) = 0;
  // Pixels from the top left of the context.
  virtual void SetScissorRegion(int x, int y, int width, int height) = 0;

  // Loads the texture a document names. On success sets the handle and the
  // size in pixels and returns true. The default loads nothing.
  virtual bool LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions,
                           const String& source);
  // Makes a texture of RGBA bytes, rows top to bottom. Default: false.
  virtual bool GenerateTexture(TextureHandle& texture_handle, const byte* source,
                               const Vector2i& source_dimensions);
  virtual void ReleaseTexture(TextureHandle texture);
  // Replaces the region at position (dimensions wide and high) of a texture
  // GenerateTexture made with RGBA bytes, rows top to bottom. False when the
  // back end cannot (the default): the caller then makes the texture again.
  virtual bool UpdateTexture(TextureHandle texture_handle, const byte* source,
                             const Vector2i& position, const Vector2i& dimensions);

  // Offsets that map texels onto pixels for back ends that need them.
  virtual float GetHorizontalTexelOffset();
  virtual float GetVerticalTexelOffset();

  // 96.
  virtual float GetPixelsPerInch();
  // The process-wide UI scale (SetUiScale; 1 until set).
  virtual float GetUiScale();
  // A length in pixels as dp: length / UI scale, not rounded.
  virtual float PixelsToDp(float length);
  // A length in dp as whole pixels: length * UI scale, rounded up.
  virtual int DpToPixels(float length);

  // Called when the engine gives up its last reference. Default: nothing.
  virtual void Release();

  // The mouse cursor of the element under the pointer changed to the named
  // cursor (the element's "cursor" style). Default: nothing.
  virtual void SetCursor(const String& cursor_name);

 protected:
  void OnReferenceDeactivate() override;
};

}  // namespace Rocket::Core
