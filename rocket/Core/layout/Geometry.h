#pragma once
// Triangles to draw, kept between frames: vertices and 16-bit indices in
// batches of at most 65,535 vertices each (a batch's indices count from its
// own first vertex), compiled through the render interface when it can
// compile and drawn directly otherwise.
//
// Main thread only; the render interface that compiled a batch is held
// until the geometry is released.
#include "rocket/Core/Types.h"
#include "rocket/Core/Vertex.h"

namespace Rocket::Core {

class RenderInterface;

class Geometry final {
 public:
  static constexpr size_t kMaxBatchVertices = 65535;

  Geometry() = default;
  ~Geometry();
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;

  // Appends a quad (two triangles) of one colour; `texture` 0 for none.
  void AddQuad(const Vector2f& origin, const Vector2f& size, const Colourb& colour,
               TextureHandle texture = 0, const Vector2f& uv_top_left = Vector2f(0, 0),
               const Vector2f& uv_bottom_right = Vector2f(1, 1));
  // Appends triangles; indices refer to `vertices`. A call that would take
  // a batch past the limit starts a new batch (a single call must stay
  // within the limit; larger calls are refused and return false).
  bool AddTriangles(const std::vector<Vertex>& vertices, const std::vector<Index>& indices,
                    TextureHandle texture = 0);
  // Draws every batch at `translation` (pixels).
  void Render(RenderInterface* render_interface, const Vector2f& translation);
  // Drops the triangles and any compiled form.
  void Release();

  bool Empty() const { return batches.empty(); }
  int GetNumBatches() const { return static_cast<int>(batches.size()); }
  const std::vector<Vertex>& GetVertices(int batch) const { return batches[static_cast<size_t>(batch)].vertices; }
  const std::vector<Index>& GetIndices(int batch) const { return batches[static_cast<size_t>(batch)].indices; }

 private:
  struct Batch {
    std::vector<Vertex> vertices;
    std::vector<Index> indices;
    TextureHandle texture = 0;
    CompiledGeometryHandle compiled = 0;
    bool compile_tried = false;
  };
  Batch& BatchFor(size_t vertex_count, TextureHandle texture);
  void ReleaseCompiled();

  std::vector<Batch> batches;
  RenderInterface* compiled_with = nullptr;  // referenced while batches are compiled
};

}  // namespace Rocket::Core
