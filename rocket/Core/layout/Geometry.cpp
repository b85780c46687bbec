/*
 * Collects coloured, optionally textured triangles into batches and draws them through a render
 * interface. AddQuad goes through AddTriangles, which has BatchFor pick or open a batch and then
 * shifts the indices to that batch's vertices. Render tries to compile a batch when it first draws
 * it and passes the plain arrays when it gets no handle. Compiled handles belong to the one
 * interface in compiled_with, which stays referenced until ReleaseCompiled has handed them back.
 */
#include "rocket/Core/layout/Geometry.h"

#include "rocket/Core/RenderInterface.h"

namespace Rocket::Core {

Geometry::~Geometry()
{
  Release();
}

Geometry::Batch& Geometry::BatchFor(size_t vertex_count, TextureHandle texture)
{
  // Only the last batch can grow, which keeps the drawing order equal to the order of the calls:
  // textures 1, 2, 1 give three batches.
  if (batches.empty() || batches.back().texture != texture ||
      batches.back().vertices.size() + vertex_count > kMaxBatchVertices) {
    batches.emplace_back();
    batches.back().texture = texture;
  }
  return batches.back();
}

void Geometry::AddQuad(const Vector2f& origin, const Vector2f& size, const Colourb& colour,
                       TextureHandle texture, const Vector2f& uv0, const Vector2f& uv1)
{
  const std::vector<Vertex> vertices = {
      {origin, colour, uv0},
      {Vector2f(origin.x + size.x, origin.y), colour, Vector2f(uv1.x, uv0.y)},
      {origin + size, colour, uv1},
      {Vector2f(origin.x, origin.y + size.y), colour, Vector2f(uv0.x, uv1.y)},
  };
  AddTriangles(vertices, {0, 1, 2, 0, 2, 3}, texture);
}

bool Geometry::AddTriangles(const std::vector<Vertex>& vertices, const std::vector<Index>& indices,
                            TextureHandle texture)
{
  // All checks run before BatchFor, so a refused call changes nothing.
  if (vertices.empty() || vertices.size() > kMaxBatchVertices) return false;
  for (Index i : indices)
    if (i >= vertices.size()) return false;
  Batch& batch = BatchFor(vertices.size(), texture);
  const auto base = static_cast<Index>(batch.vertices.size());
  batch.vertices.insert(batch.vertices.end(), vertices.begin(), vertices.end());
  for (Index i : indices) batch.indices.push_back(static_cast<Index>(base + i));
  batch.compile_tried = false;
  return true;
}

void Geometry::Render(RenderInterface* render_interface, const Vector2f& translation)
{
  if (render_interface == nullptr) return;
  // Handles mean something only to the interface that made them, so another interface starts from
  // uncompiled batches.
  if (compiled_with != nullptr && compiled_with != render_interface) ReleaseCompiled();
  for (Batch& batch : batches) {
    if (batch.compiled == 0 && !batch.compile_tried) {
      // Set before the attempt, so a failed compile is not repeated every frame.
      batch.compile_tried = true;
      batch.compiled = render_interface->CompileGeometry(
          batch.vertices.data(), static_cast<int>(batch.vertices.size()), batch.indices.data(),
          static_cast<int>(batch.indices.size()), batch.texture);
      if (batch.compiled != 0 && compiled_with == nullptr) {
        compiled_with = render_interface;
        compiled_with->AddReference();
      }
    }
    if (batch.compiled != 0) {
      render_interface->RenderCompiledGeometry(batch.compiled, translation);
    } else {
      render_interface->RenderGeometry(batch.vertices.data(), static_cast<int>(batch.vertices.size()),
                                       batch.indices.data(), static_cast<int>(batch.indices.size()),
                                       batch.texture, translation);
    }
  }
}

void Geometry::ReleaseCompiled()
{
  for (Batch& batch : batches) {
    // Handles go back before the reference is dropped, since that may end the interface's life.
    if (batch.compiled != 0 && compiled_with != nullptr)
      compiled_with->ReleaseCompiledGeometry(batch.compiled);
    batch.compiled = 0;
    batch.compile_tried = false;
  }
  if (compiled_with != nullptr) compiled_with->RemoveReference();
  compiled_with = nullptr;
}

void Geometry::Release()
{
  ReleaseCompiled();
  batches.clear();
}

}  // namespace Rocket::Core
