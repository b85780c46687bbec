/*
 * Draws the engine's triangles through one shader program and hands out GL textures and compiled
 * geometry as opaque handles. Initialise must succeed before anything is drawn, and draws belong
 * between BeginFrame, which binds the program and its uniforms, and EndFrame. Geometry arrives
 * either through shared stream buffers refilled at each call or as compiled objects with buffers
 * of their own; both end in Draw. The target height kept by BeginFrame is what lets scissor
 * regions be flipped to GL's orientation.
 */
#include "rocket/gl/RenderInterfaceGL.h"

#include "rocket/Core/Log.h"
#include "rocket/gl/ImageFile.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <sstream>

namespace Rocket::GL {

using namespace Rocket::Core;

namespace {

// Compiled geometry: a vertex array with its own two buffers.
struct CompiledGeometry {
  GLuint array = 0, vertices = 0, indices = 0;
  int num_indices = 0;
  // Only referred to, not owned: releasing the geometry leaves the texture alive.
  TextureHandle texture = 0;
};

// Reads straight from the local file system, not through the engine's file interface.
bool ReadText(const String& path, String& text)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

// Returns 0 on failure, with the driver's log in `error` and the shader object already deleted, so
// the caller has nothing to clean up.
GLuint CompileShader(GLenum kind, const String& source, const String& name, String& error)
{
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
  error = name + " does not compile: " + log;
  glDeleteShader(shader);
  return 0;
}

// The vertex layout of Core::Vertex for the bound array and buffer.
void DescribeVertices()
{
  // Each pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment into the bound
  // vertex array, so both must be bound before this runs. Locations 0, 1 and 2 have to match the
  // vertex shader's inputs.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  // GL_TRUE scales the colour bytes to 0 to 1, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, colour)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, tex_coord)));
}

}  // namespace

RenderInterfaceGL::RenderInterfaceGL() = default;

// Names that Initialise never made are 0 and skipped. Textures and compiled geometry are not
// tracked here beyond their counts, so they have to be released through their own calls
// beforehand.
RenderInterfaceGL::~RenderInterfaceGL()
{
  if (stream_array != 0) glDeleteVertexArrays(1, &stream_array);
  if (stream_vertices != 0) glDeleteBuffers(1, &stream_vertices);
  if (stream_indices != 0) glDeleteBuffers(1, &stream_indices);
  if (program != 0) glDeleteProgram(program);
}

// `program` is assigned only after a successful link, so after a first attempt that fails it stays
// 0 and the geometry calls do nothing. Every failure is logged as well as returned.
bool RenderInterfaceGL::Initialise(const String& shader_folder, String* error)
{
  String reason;
  auto fail = [&](const String& text) {
    if (error != nullptr) *error = text;
    Log::Message(Log::LT_ERROR, "OpenGL render interface: %s", text.c_str());
    return false;
  };
  String vertex_source, fragment_source;
  const String vertex_path = shader_folder + "/RocketGL.vert";
  const String fragment_path = shader_folder + "/RocketGL.frag";
  if (!ReadText(vertex_path, vertex_source)) return fail("cannot read " + vertex_path);
  if (!ReadText(fragment_path, fragment_source)) return fail("cannot read " + fragment_path);
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertex_source, vertex_path, reason);
  if (vertex == 0) return fail(reason);
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragment_source, fragment_path, reason);
  if (fragment == 0) {
    glDeleteShader(vertex);
    return fail(reason);
  }
  const GLuint linked = glCreateProgram();
  glAttachShader(linked, vertex);
  glAttachShader(linked, fragment);
  glLinkProgram(linked);
  // Deleting an attached shader only marks it; GL frees it when the program goes, so nothing else
  // has to remember these names.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(linked, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[1024] = {};
    glGetProgramInfoLog(linked, sizeof(log) - 1, nullptr, log);
    glDeleteProgram(linked);
    return fail(String("the shaders do not link: ") + log);
  }
  program = linked;
  // A name the linked program does not use yields -1, which glUniform calls silently ignore.
  viewport_uniform = glGetUniformLocation(program, "viewport");
  translation_uniform = glGetUniformLocation(program, "translation");
  textured_uniform = glGetUniformLocation(program, "textured");
  image_uniform = glGetUniformLocation(program, "image");

  glGenVertexArrays(1, &stream_array);
  glGenBuffers(1, &stream_vertices);
  glGenBuffers(1, &stream_indices);
  glBindVertexArray(stream_array);
  glBindBuffer(GL_ARRAY_BUFFER, stream_vertices);
  // The index buffer binding is stored in the vertex array, so RenderGeometry gets it back just by
  // binding `stream_array`.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stream_indices);
  DescribeVertices();
  glBindVertexArray(0);
  return true;
}

// Sets all the state that drawing relies on, since the host may have changed it since the last
// frame. It must run again when the target's size changes, because both the viewport uniform and
// the scissor flip depend on that size.
void RenderInterfaceGL::BeginFrame(int width, int height)
{
  target_width = width;
  target_height = height;
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that coverage adds up properly: 0.5 drawn over 0 gives 0.5, where
  // multiplying by the source alpha would give 0.25.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program);
  // Kept to at least 1 so that a zero-sized window cannot hand the shader a zero to divide by.
  glUniform2f(viewport_uniform, static_cast<float>(std::max(1, width)),
              static_cast<float>(std::max(1, height)));
  // The sampler reads unit 0, which is also made the active unit so that the texture bound in Draw
  // lands there.
  glUniform1i(image_uniform, 0);
  glActiveTexture(GL_TEXTURE0);
}

void RenderInterfaceGL::Clear(float red, float green, float blue, float alpha)
{
  // glClear obeys the scissor, so a region left enabled would limit the fill to part of the
  // target.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
}

void RenderInterfaceGL::EndFrame()
{
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  glUseProgram(0);
}

// The shared end of both geometry paths. It counts on BeginFrame having made the program current,
// because the uniforms go to whichever program is in use.
void RenderInterfaceGL::Draw(unsigned vertex_array, int num_indices, TextureHandle texture,
                             const Vector2f& translation)
{
  if (program == 0 || num_indices <= 0) return;
  glUniform2f(translation_uniform, translation.x, translation.y);
  // Handle 0 means untextured: the flag tells the shader so, and texture 0 is bound in its place.
  glUniform1i(textured_uniform, texture != 0 ? 1 : 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glBindVertexArray(vertex_array);
  // The null pointer is an offset into the index buffer held by the vertex array. Indices are read
  // as 16-bit values, so Index has to match that width.
  glDrawElements(GL_TRIANGLES, num_indices, GL_UNSIGNED_SHORT, nullptr);
  ++draw_calls;
}

void RenderInterfaceGL::RenderGeometry(const Vertex* vertices, int num_vertices, const Index* indices,
                                       int num_indices, TextureHandle texture,
                                       const Vector2f& translation)
{
  if (program == 0 || num_vertices <= 0 || num_indices <= 0) return;
  glBindVertexArray(stream_array);
  // Unlike the index buffer, the GL_ARRAY_BUFFER binding is not part of the vertex array, so it
  // has to be bound again before the upload.
  glBindBuffer(GL_ARRAY_BUFFER, stream_vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex)) * num_vertices, vertices,
               GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Index)) * num_indices, indices,
               GL_STREAM_DRAW);
  Draw(stream_array, num_indices, texture, translation);
}

// Copies the vertices and indices into GL buffers, so the caller's arrays are not needed
// afterwards. The handle is the address of a heap object that lives until ReleaseCompiledGeometry;
// 0 means nothing was made, and the render and release calls ignore it.
CompiledGeometryHandle RenderInterfaceGL::CompileGeometry(const Vertex* vertices, int num_vertices,
                                                          const Index* indices, int num_indices,
                                                          TextureHandle texture)
{
  if (program == 0 || num_vertices <= 0 || num_indices <= 0) return 0;
  auto* geometry = new CompiledGeometry();
  geometry->num_indices = num_indices;
  geometry->texture = texture;
  glGenVertexArrays(1, &geometry->array);
  glGenBuffers(1, &geometry->vertices);
  glGenBuffers(1, &geometry->indices);
  glBindVertexArray(geometry->array);
  glBindBuffer(GL_ARRAY_BUFFER, geometry->vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex)) * num_vertices, vertices,
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geometry->indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Index)) * num_indices, indices,
               GL_STATIC_DRAW);
  DescribeVertices();
  // Unbound so that a later index buffer binding elsewhere cannot alter this array's record.
  glBindVertexArray(0);
  ++live_geometries;
  return reinterpret_cast<CompiledGeometryHandle>(geometry);
}

void RenderInterfaceGL::RenderCompiledGeometry(CompiledGeometryHandle handle,
                                               const Vector2f& translation)
{
  auto* geometry = reinterpret_cast<CompiledGeometry*>(handle);
  if (geometry == nullptr) return;
  Draw(geometry->array, geometry->num_indices, geometry->texture, translation);
}

// Ends the handle's life: the object is deleted, so the handle must not be rendered or released
// again.
void RenderInterfaceGL::ReleaseCompiledGeometry(CompiledGeometryHandle handle)
{
  auto* geometry = reinterpret_cast<CompiledGeometry*>(handle);
  if (geometry == nullptr) return;
  glDeleteVertexArrays(1, &geometry->array);
  glDeleteBuffers(1, &geometry->vertices);
  glDeleteBuffers(1, &geometry->indices);
  delete geometry;
  --live_geometries;
}

void RenderInterfaceGL::EnableScissorRegion(bool enable)
{
  if (enable) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
}

// Uses the height from the latest BeginFrame. On a target 600 high, a region at y 10 with height
// 100 starts at GL row 600 - 110 = 490. Negative sizes become 0, since GL rejects them and would
// keep the old region.
void RenderInterfaceGL::SetScissorRegion(int x, int y, int width, int height)
{
  // GL counts rows from the bottom of the target.
  glScissor(x, target_height - (y + height), std::max(0, width), std::max(0, height));
}

// Decodes the file and passes its pixels to GenerateTexture, so both kinds of texture share one
// format and are released the same way. A file that cannot be read is logged as a warning and
// leaves the handle and dimensions untouched.
bool RenderInterfaceGL::LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions,
                                    const String& source)
{
  Image image;
  String error;
  if (!ReadImageFile(source, image, &error)) {
    Log::Message(Log::LT_WARNING, "Texture not loaded: %s", error.c_str());
    return false;
  }
  texture_dimensions = Vector2i(image.width, image.height);
  return GenerateTexture(texture_handle, image.rgba.data(), texture_dimensions);
}

bool RenderInterfaceGL::GenerateTexture(TextureHandle& texture_handle, const byte* source,
                                        const Vector2i& size)
{
  if (size.x <= 0 || size.y <= 0 || size.x > kMaxImageSide || size.y > kMaxImageSide) return false;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return false;
  glBindTexture(GL_TEXTURE_2D, texture);
  // Rows are tightly packed; the alignment is context-wide state, so it is set before each upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, source);
  // No mipmaps are made, and GL's default minifying filter needs them, so without this line the
  // texture would be incomplete and not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping keeps linear filtering at an edge from blending in pixels of the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  texture_handle = static_cast<TextureHandle>(texture);
  ++live_textures;
  return true;
}

// The handle is the GL texture name itself. Handle 0 is ignored, which keeps the live count in
// step with GenerateTexture.
void RenderInterfaceGL::ReleaseTexture(TextureHandle texture_handle)
{
  const auto texture = static_cast<GLuint>(texture_handle);
  if (texture == 0) return;
  glDeleteTextures(1, &texture);
  --live_textures;
}

}  // namespace Rocket::GL
