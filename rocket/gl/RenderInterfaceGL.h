#pragma once
// The engine's render interface over OpenGL 3.3 core.
//
// Geometry is drawn as indexed triangles with one shader program (vertex
// colour, times the texture's colour when textured) and straight-alpha
// blending; compiled geometry lives in vertex arrays with their own
// buffers. Scissoring uses pixels from the top left of the target. Textures
// are RGBA8 with linear filtering; LoadTexture reads PNG and uncompressed
// TGA files (24 or 32 bits) through the engine's file interface.
//
// Every operation, including construction and destruction, needs the GL
// context current on the calling thread (the GUI thread). The object is
// owned by the host, which must keep it alive while a context draws
// through it.
#include "rocket/Core/RenderInterface.h"

#include <string>

namespace Rocket::GL {

using Core::String;

class RenderInterfaceGL : public Core::RenderInterface {
 public:
  RenderInterfaceGL();
  ~RenderInterfaceGL() override;

  // Compiles the shaders "RocketGL.vert" and "RocketGL.frag" of the folder
  // and makes the stream buffers. False with the reason in `error` when a
  // file is missing or does not compile.
  bool Initialise(const String& shader_folder, String* error = nullptr);
  bool IsInitialised() const { return program != 0; }

  // Sets the GL state the GUI needs and the target size in pixels; call
  // before Context::Render. EndFrame restores no state but the scissor.
  void BeginFrame(int width, int height);
  void EndFrame();
  // Fills the whole target with a colour (0 to 1 a channel).
  void Clear(float red, float green, float blue, float alpha);

  void RenderGeometry(const Core::Vertex* vertices, int num_vertices, const Core::Index* indices,
                      int num_indices, Core::TextureHandle texture,
                      const Core::Vector2f& translation) override;
  Core::CompiledGeometryHandle CompileGeometry(const Core::Vertex* vertices, int num_vertices,
                                               const Core::Index* indices, int num_indices,
                                               Core::TextureHandle texture) override;
  void RenderCompiledGeometry(Core::CompiledGeometryHandle geometry,
                              const Core::Vector2f& translation) override;
  void ReleaseCompiledGeometry(Core::CompiledGeometryHandle geometry) override;

  void EnableScissorRegion(bool enable) override;
  void SetScissorRegion(int x, int y, int width, int height) override;

  bool LoadTexture(Core::TextureHandle& texture_handle, Core::Vector2i& texture_dimensions,
                   const String& source) override;
  bool GenerateTexture(Core::TextureHandle& texture_handle, const Core::byte* source,
                       const Core::Vector2i& source_dimensions) override;
  void ReleaseTexture(Core::TextureHandle texture_handle) override;

  // Counters for tests and diagnostics.
  int GetDrawCalls() const { return draw_calls; }
  int GetLiveTextures() const { return live_textures; }
  int GetLiveGeometries() const { return live_geometries; }

 private:
  void Draw(unsigned vertex_array, int num_indices, Core::TextureHandle texture,
            const Core::Vector2f& translation);

  unsigned program = 0;
  int viewport_uniform = -1, translation_uniform = -1, textured_uniform = -1, image_uniform = -1;
  unsigned stream_array = 0, stream_vertices = 0, stream_indices = 0;
  int target_width = 0, target_height = 0;
  int draw_calls = 0;
  int live_textures = 0;
  int live_geometries = 0;
};

}  // namespace Rocket::GL
