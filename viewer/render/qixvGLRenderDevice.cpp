// The OpenGL device: construction (context, programs, pipeline objects),
// draw state and its application, clears, read-back and the frame.
#include "viewer/render/qixvGLRenderDevice.h"

#include "files/qixFile.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixUnits.h"
#include "foundation/qixWaitCursor.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvGLResources.h"
#include "viewer/render/qixvGLRoot.h"

// Has to stand before glext.h, which declares its functions only when this is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// A shader's place here is its program's index in m_programs, so the order has to agree with
// kTexture, kGrid and the other indices that ApplyState picks from.
constexpr const char* kFragmentShaders[] = {"TextureShader.frag", "TextureDiffuseShader.frag",
                                            "TextureFactorShader.frag", "TextureLUTShader.frag",
                                            "ColorShader.frag", "ClearShader.frag", "GridShader.frag"};

// Byte offsets in constant block 0.
constexpr int kFactorOffset = 48;  // in floats: after three 16-float matrices

// Memory-information queries of the vendor extensions.
constexpr GLenum kNvxDedicatedVideoMemory = 0x9047;  // GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, KiB
constexpr GLenum kAtiTextureFreeMemory = 0x87FC;     // GL_TEXTURE_FREE_MEMORY_ATI, KiB

qixString ReadShader(const char* name)
{
  qixLocalFile file(GetResourceFolder("shaders").Join(name));
  return file.OpenRead().ReadString();
}

// Compiles one shader and hands its name to the caller, who deletes it. A failed compile deletes
// the shader here and throws with the driver's log.
GLuint CompileShader(GLenum kind, const char* name)
{
  const qixString source = ReadShader(name);
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    glDeleteShader(shader);
    throw qixViewException(2054, FormatString("CompileShader(%s) - %s", name, log));
  }
  return shader;
}

GLenum Topology(qixvPrimitiveType type)
{
  switch (type) {
    case qixvTriangleStrip:
      return GL_TRIANGLE_STRIP;
    case qixvLineList:
      return GL_LINES;
    default:
      return GL_TRIANGLES;
  }
}

void WriteMatrix(float* block, int index, const qixvMatrix& matrix)
{
  // Stored transposed: column by column, as std140 reads a mat4 that the
  // shaders multiply with row vectors.
  const qixvMatrix transposed = matrix.Transposed();
  // Each matrix takes 16 floats: index 2 fills floats 32 to 47 and ends where the colour factor
  // begins.
  std::memcpy(block + index * 16, transposed.m, sizeof(transposed.m));
}

}  // namespace

// ---------------------------------------------------------------- construction

qixvGLRenderDevice::qixvGLRenderDevice(const qixvWindowHandle& window)
{
  // -1 means not asked yet. It is set before CreateContext, whose log line already calls
  // GetVideoMemory.
  m_videoMemory = -1;
  LogMessage("qixvGLRenderDevice::qixvGLRenderDevice()");
  if (window.window == nullptr) throw qixViewException(2054, "qixvGLRenderDevice() - no window");
  try {
    CreateContext(window);
    LogMessage("CreateShaders()");
    CreatePrograms();
    LogMessage("CreatePipeline()");
    CreatePipeline();
    if (const char* log = std::getenv("QIXV_PRESENT_LOG"); log != nullptr && *log != '\0')
      m_presentLog = std::fopen(log, "a");
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so what was made so far
    // is given back here; Release passes over names that are still zero.
    Release();
    throw;
  }
}

void qixvGLRenderDevice::CreateContext(const qixvWindowHandle& window)
{
  m_window = window.window;
  // A context handed in is used but stays its owner's; m_ownsContext is set only for one made
  // below, and Release deletes only that one.
  if (window.glContext != nullptr) {
    m_context = window.glContext;
  } else {
    // SDL reads these attributes when it creates the context, so they have to be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_context = SDL_GL_CreateContext(m_window);
    if (m_context == nullptr)
      throw qixViewException(2051, qixString("SDL_GL_CreateContext - ") + SDL_GetError());
    m_ownsContext = true;
  }
  if (SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context)) != 0)
    throw qixViewException(2054, qixString("SDL_GL_MakeCurrent - ") + SDL_GetError());
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // A context handed in may have any version. 3.2 gives 32 and is refused, 4.1 gives 41 and
  // passes; one older than 3.0 does not know the two queries, leaves both zeros and is refused as
  // well.
  if (major * 10 + minor < 33)
    throw qixViewException(2051, FormatString("OpenGL 3.3 core needed - the context has %d.%d", major, minor));
  SDL_GL_SetSwapInterval(1);
  GLint extensions = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  // A core profile lists extensions one by one, not in a single string. The list has to be full
  // before GetVideoMemory looks into it in the log line below.
  for (GLint i = 0; i < extensions; ++i)
    m_extensions.emplace_back(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));

  const qixString renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const qixString version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // The size is widened to 64 bits before MiB become bytes: 8192 MiB shifted by 20 would not fit
  // into 32.
  LogMessage(FormatString("OpenGL renderer: '%s' (%s, VRAM: %s)", renderer.c_str(), version.c_str(),
                          FormatByteSize(static_cast<std::uint64_t>(GetVideoMemory()) << 20).c_str()));
  if (NeedsIntelHd520Workaround(renderer)) EnableIntelHd520Workaround();

  // A window without a framebuffer cannot draw.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  CheckFramebufferStatus("CheckFramebufferStatus");
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(m_window, &width, &height);
  m_size = {width, height};
  CheckGLResult("CreateContext");
}

// Links the one vertex shader with each fragment shader and fixes the block bindings and texture
// units, which then hold for the life of the program.
void qixvGLRenderDevice::CreatePrograms()
{
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "VertexShader.vert");
  try {
    for (int i = 0; i < kProgramCount; ++i) {
      const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShaders[i]);
      const GLuint program = glCreateProgram();
      glAttachShader(program, vertex);
      glAttachShader(program, fragment);
      glLinkProgram(program);
      glDeleteShader(fragment);
      // Stored before the link is checked, so that Release finds the program when the check
      // throws.
      m_programs[i] = program;
      GLint ok = GL_FALSE;
      glGetProgramiv(program, GL_LINK_STATUS, &ok);
      if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        throw qixViewException(2054, FormatString("LinkProgram(%s) - %s", kFragmentShaders[i], log));
      }
      const GLuint constants = glGetUniformBlockIndex(program, "DeviceConstants");
      // A program that does not use a block reports an invalid index and needs no binding. Points
      // 0 and 1 are those to which CreatePipeline ties the two constant buffers.
      if (constants != GL_INVALID_INDEX) glUniformBlockBinding(program, constants, 0);
      const GLuint grid = glGetUniformBlockIndex(program, "GridConstants");
      if (grid != GL_INVALID_INDEX) glUniformBlockBinding(program, grid, 1);
      glUseProgram(program);
      const GLint image = glGetUniformLocation(program, "image");
      // Uniforms are set on the program in use, hence glUseProgram above; an unused sampler has
      // location -1 and is passed over.
      if (image >= 0) glUniform1i(image, 0);
      const GLint lookUp = glGetUniformLocation(program, "lookUp");
      if (lookUp >= 0) glUniform1i(lookUp, 1);
    }
    glUseProgram(0);
    CheckGLResult("CreateShaders()");
  } catch (...) {
    glDeleteShader(vertex);
    throw;
  }
  glDeleteShader(vertex);
}

void qixvGLRenderDevice::CreatePipeline()
{
  // Samplers: bilinear for images on unit 0, nearest for the look-up
  // texture on unit 1, and nearest for images drawn texel for pixel; edges
  // clamped.
  glGenSamplers(3, m_samplers);
  for (int i = 0; i < 3; ++i) {
    const GLint filter = i == 0 ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(m_samplers[i], GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(m_samplers[i], GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(m_samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(m_samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindSampler(0, m_samplers[0]);
  glBindSampler(1, m_samplers[1]);
  glGenBuffers(2, m_constantBuffers);
  glBindBuffer(GL_UNIFORM_BUFFER, m_constantBuffers[0]);
  // Only the storage is made here; ApplyState fills it before a draw when a block is marked as
  // changed.
  glBufferData(GL_UNIFORM_BUFFER, sizeof(m_block0), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, m_constantBuffers[1]);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(m_block1), nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_constantBuffers[0]);
  glBindBufferBase(GL_UNIFORM_BUFFER, 1, m_constantBuffers[1]);
  CheckGLResult("CreateConstantBuffers");

  // A core profile cannot draw without a bound vertex array; it also holds the attribute layout
  // and the index buffer binding.
  glGenVertexArrays(1, &m_vertexArray);
  glBindVertexArray(m_vertexArray);
  for (GLuint attribute = 0; attribute < 3; ++attribute)
    glEnableVertexAttribArray(attribute);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
  glActiveTexture(GL_TEXTURE0);
  CheckGLResult("CreatePipeline");

  m_viewport = {0, 0, m_size.width, m_size.height};
  ApplyViewport();
  WriteMatrix(m_clearBlock, 0, qixvMatrix::UnitProjection());
  WriteMatrix(m_clearBlock, 1, qixvMatrix());
  WriteMatrix(m_clearBlock, 2, qixvMatrix());
  const std::array<qixvVertex, 4> quad = MakeQuadVertices({0.0f, 0.0f, 1.0f, 1.0f}, {});
  m_unitQuad = std::make_unique<qixvGLVertexBuffer>(*this, quad.data(), 4);
}

qixvGLRenderDevice::~qixvGLRenderDevice()
{
  Release();
}

void qixvGLRenderDevice::Release()
{
  // Targets belong to their callers and may outlive the device, so they are told while it still
  // exists.
  for (qixvGLRenderTarget* target : m_targets)
    target->Orphan();
  m_targets.clear();
  if (m_presentLog != nullptr) std::fclose(m_presentLog);
  m_presentLog = nullptr;
  if (m_context == nullptr) return;
  // Deletions act on the context that is current, which may be another window's by now.
  MakeCurrent();
  // Deleted by hand because as a member it would go only after the context had.
  m_unitQuad.reset();
  if (m_queryActive) glEndQuery(GL_SAMPLES_PASSED);
  m_queryActive = false;
  if (m_sampleQuery != 0) glDeleteQueries(1, &m_sampleQuery);
  m_sampleQuery = 0;
  for (unsigned& program : m_programs) {
    if (program != 0) glDeleteProgram(program);
    program = 0;
  }
  if (m_samplers[0] != 0) glDeleteSamplers(3, m_samplers);
  if (m_constantBuffers[0] != 0) glDeleteBuffers(2, m_constantBuffers);
  if (m_vertexArray != 0) glDeleteVertexArrays(1, &m_vertexArray);
  if (m_ownsContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
  m_context = nullptr;
}

void qixvGLRenderDevice::MakeCurrent()
{
  if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context));
}

bool qixvGLRenderDevice::HasExtension(const char* name) const
{
  return std::find(m_extensions.begin(), m_extensions.end(), name) != m_extensions.end();
}

// ---------------------------------------------------------------- frame

void qixvGLRenderDevice::BeginFrame()
{
  // A frame starts on the window with bilinear sampling, even if the last one ended inside a
  // target. m_nearest is reset before RestoreState, which picks the sampler by it.
  MakeCurrent();
  m_currentTarget = nullptr;
  m_nearest = false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  RestoreState();
  // The viewport keeps its pixels; OpenGL's rows depend on the target.
  ApplyViewport();
  ApplyScissor();
  // A query still running goes on, since only one for GL_SAMPLES_PASSED can be active at a time; a
  // new one starts the counts at zero.
  if (m_counting && !m_queryActive) {
    if (m_sampleQuery == 0) glGenQueries(1, &m_sampleQuery);
    glBeginQuery(GL_SAMPLES_PASSED, m_sampleQuery);
    m_queryActive = true;
    m_counts = {};
  }
  CheckGLResult("BeginFrame");
}

void qixvGLRenderDevice::SetFrameCounting(bool on)
{
  MakeCurrent();
  // Switching off drops the running query unread, so m_lastCounts keeps the last presented frame.
  // Switching on takes effect at the next BeginFrame.
  if (!on && m_queryActive) {
    glEndQuery(GL_SAMPLES_PASSED);
    m_queryActive = false;
  }
  m_counting = on;
  CheckGLResult("SetFrameCounting");
}

// Sets OpenGL back to what the members say and resets the caches that may no longer match it.
// GL_BLEND is left out because ApplyState sets it for each draw.
void qixvGLRenderDevice::RestoreState()
{
  // Another user of the context (a GUI library drawing between frames) may
  // have changed any of it.
  glBindVertexArray(m_vertexArray);
  for (GLuint unit = 0; unit < 2; ++unit) {
    // Unit 0 takes sampler 2 under nearest sampling and sampler 0 otherwise; unit 1 has sampler 1
    // either way.
    glBindSampler(unit, m_samplers[unit == 0 && m_nearest ? 2 : unit]);
    glBindBufferBase(GL_UNIFORM_BUFFER, unit, m_constantBuffers[unit]);
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, m_lutName);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_textureName);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
  m_blendFunction = kSourceAlpha;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (m_scissorOn)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  // No program has this index, so the next UseProgram call binds one; the two flags likewise force
  // both blocks to be sent again.
  m_currentProgram = -1;
  m_block0Changed = true;
  m_block1Changed = true;
}

void qixvGLRenderDevice::LogPresentedFrame()
{
  constexpr GLsizei kCrop = 64;
  // Takes a square from the middle of the window: 1920 pixels wide gives x = 928 and w = 64, 40
  // wide gives x = 0 and w = 40.
  const GLint x = std::max(0, m_size.width / 2 - kCrop / 2);
  const GLint y = std::max(0, m_size.height / 2 - kCrop / 2);
  const GLsizei w = std::min(kCrop, m_size.width), h = std::min(kCrop, m_size.height);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (m_currentTarget != nullptr) glBindFramebuffer(GL_FRAMEBUFFER, m_currentTarget->GetFramebuffer());
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // Alpha is left out, so frames that differ only there log the same hash.
    for (std::size_t c = 0; c < 3; ++c) hash = (hash ^ pixels[i + c]) * 1099511628211ull;
  }
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::fprintf(m_presentLog, "%lld %016llx\n", static_cast<long long>(now.count()),
               static_cast<unsigned long long>(hash));
  std::fflush(m_presentLog);
}

std::int32_t qixvGLRenderDevice::Present()
{
  MakeCurrent();
  // Before the swap, after which the back buffer's contents are undefined.
  if (m_presentLog != nullptr) LogPresentedFrame();
  if (m_queryActive) {
    glEndQuery(GL_SAMPLES_PASSED);
    m_queryActive = false;
    GLuint64 samples = 0;
    // Waits until the graphics processor has finished the frame, so counting slows frames down.
    glGetQueryObjectui64v(m_sampleQuery, GL_QUERY_RESULT, &samples);
    m_counts.samples = samples;
    m_lastCounts = m_counts;
  }
  SDL_GL_SwapWindow(m_window);
  CheckGLResult("qixvGLRenderDevice::Present()");
  return 0;
}

void qixvGLRenderDevice::ResizeBuffers(const qixvSize& size)
{
  if (size == m_size) return;
  // The window's drawable follows the window; the device takes its size.
  MakeCurrent();
  m_size = size;
  SetViewport({0, 0, size.width, size.height});
}

void qixvGLRenderDevice::BindTarget(qixvGLRenderTarget* target)
{
  MakeCurrent();
  // Set first: the viewport and scissor below are turned into OpenGL's rows by TargetHeight, which
  // looks at it.
  m_currentTarget = target;
  glBindFramebuffer(GL_FRAMEBUFFER, target != nullptr ? target->GetFramebuffer() : 0);
  const qixvSize size = target != nullptr ? target->GetSize() : m_size;
  SetViewport({0, 0, size.width, size.height});
  ApplyScissor();
  CheckGLResult(target != nullptr ? "qixvGLRenderTarget::Begin" : "qixvGLRenderTarget::End");
}

std::int32_t qixvGLRenderDevice::TargetHeight() const
{
  return m_currentTarget != nullptr ? m_currentTarget->GetSize().height : m_size.height;
}

// ---------------------------------------------------------------- state

void qixvGLRenderDevice::SetLutTexture(qixvTexture* texture)
{
  const qixvGLTexture* own = nullptr;
  if (texture != nullptr) {
    own = dynamic_cast<const qixvGLTexture*>(texture);
    if (own == nullptr) throw qixViewException(8, "not qixvGLTexture");
  }
  // Null only switches the look-up off; the texture stays on unit 1. The flag counts only in the
  // modes that ApplyState treats as opaque.
  m_lookUp = own != nullptr;
  if (own == nullptr) return;
  MakeCurrent();
  m_lutName = own->GetName();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, m_lutName);
  glActiveTexture(GL_TEXTURE0);
}

// Copies the grid's twelve numbers to floats 0 to 11 of block 1 when apply is set. The answer says
// whether the grid program exists, so a call with apply false serves as a question.
bool qixvGLRenderDevice::SetGridParameters(bool apply, const qixvFloat4& a, const qixvFloat4& b, const qixvFloat4& c)
{
  if (apply && m_programs[kGrid] != 0) {
    std::memcpy(m_block1, a.data(), 16);
    std::memcpy(m_block1 + 4, b.data(), 16);
    std::memcpy(m_block1 + 8, c.data(), 16);
    m_block1Changed = true;
  }
  return m_programs[kGrid] != 0;
}

void qixvGLRenderDevice::SetTexture(qixvTexture* texture)
{
  // The comparison is by address, so a destroyed texture must pass through ForgetTexture; a new
  // one at the same address would otherwise never be bound.
  if (texture == m_currentTexture) return;
  const qixvGLTexture* own = nullptr;
  if (texture != nullptr) {
    own = dynamic_cast<const qixvGLTexture*>(texture);
    if (own == nullptr) throw qixViewException(8, "not qixvGLTexture");
    MakeCurrent();
    m_textureName = own->GetName();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textureName);
  }
  // None leaves the last texture bound for sampling.
  m_currentTexture = own;
}

void qixvGLRenderDevice::SetNearestSampling(bool on)
{
  if (on == m_nearest) return;
  MakeCurrent();
  m_nearest = on;
  glBindSampler(0, m_samplers[on ? 2 : 0]);
}

qixPixelFormat qixvGLRenderDevice::GetPixelFormat()
{
  return {8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};
}

std::unique_ptr<qixvVertexBuffer> qixvGLRenderDevice::CreateVertexBuffer(const qixvVertex* vertices,
                                                                         std::int32_t count)
{
  return std::make_unique<qixvGLVertexBuffer>(*this, vertices, std::max(count, 0));
}

void qixvGLRenderDevice::SetVertexBuffer(qixvVertexBuffer* buffer)
{
  if (buffer == nullptr) throw qixViewException(8, "qixvGLRenderDevice::SetVertexBuffer");
  const auto& own = dynamic_cast<const qixvGLVertexBuffer&>(*buffer);
  MakeCurrent();
  glBindBuffer(GL_ARRAY_BUFFER, own.GetName());
  // A vertex is three floats, a four-byte colour and two floats, hence offsets 0, 12 and 16. The
  // pointers take the buffer bound at the time of the call, so it is bound first.
  constexpr GLsizei stride = sizeof(qixvVertex);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
  // 0xAARRGGBB in memory is blue, green, red, alpha.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
  m_vertexBuffer = &own;
}

std::unique_ptr<qixvIndexBuffer> qixvGLRenderDevice::CreateIndexBuffer(const std::uint16_t* indices,
                                                                       std::int32_t count)
{
  return std::make_unique<qixvGLIndexBuffer>(*this, indices, std::max(count, 0));
}

void qixvGLRenderDevice::SetIndexBuffer(qixvIndexBuffer* buffer)
{
  if (buffer == nullptr) throw qixViewException(8, "qixvGLRenderDevice::SetIndexBuffer");
  const auto& own = dynamic_cast<const qixvGLIndexBuffer&>(*buffer);
  MakeCurrent();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, own.GetName());
  m_indexBuffer = &own;
}

void qixvGLRenderDevice::SetMatrix(std::int32_t index, const qixvMatrix& matrix)
{
  // A higher index would write over the colour factor behind the three matrices.
  if (index < 0 || index > 2) throw qixViewException(8, FormatString("invalid matrix index %d", index));
  // Only the copy in memory changes; ApplyState sends it with the next draw, however many setters
  // came before.
  WriteMatrix(m_block0, index, matrix);
  m_block0Changed = true;
}

void qixvGLRenderDevice::SetViewport(const qixvRect& rect)
{
  m_viewport = rect;
  ApplyViewport();
}

void qixvGLRenderDevice::ApplyViewport()
{
  MakeCurrent();
  // OpenGL counts rows from the bottom: in a target 600 high a rectangle with top 50 and bottom
  // 200 starts at row 400. It has to be worked out again when the target or its height changes.
  glViewport(m_viewport.left, TargetHeight() - m_viewport.bottom, m_viewport.Width(), m_viewport.Height());
}

void qixvGLRenderDevice::SetDrawMode(qixvDrawMode mode, std::uint32_t colour)
{
  // The program and blending are chosen at the draw, because they also depend on the texture,
  // look-up table and target set by then.
  m_mode = mode;
  const qixvFloat4 factor = UnpackColour(colour);
  std::memcpy(m_block0 + kFactorOffset, factor.data(), 16);
  m_block0Changed = true;
}

void qixvGLRenderDevice::SetScissorRect(const qixvRect& rect)
{
  m_scissor = ClampToSize(rect, m_size);
  ApplyScissor();
}

void qixvGLRenderDevice::ApplyScissor()
{
  MakeCurrent();
  glScissor(m_scissor.left, TargetHeight() - m_scissor.bottom, m_scissor.Width(), m_scissor.Height());
}

void qixvGLRenderDevice::EnableScissor(bool on)
{
  MakeCurrent();
  // Remembered for Clear and RestoreState, which change the switch and put it back by this flag.
  m_scissorOn = on;
  if (on)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
}

void qixvGLRenderDevice::UseProgram(int program)
{
  if (program == m_currentProgram) return;
  glUseProgram(m_programs[program]);
  m_currentProgram = program;
}

void qixvGLRenderDevice::ApplyState()
{
  MakeCurrent();
  int program = kTexture;
  bool blend = true;
  switch (m_mode) {
    case qixvDrawTexture:
      program = kTexture;
      break;
    case qixvDrawFactor:
      program = kFactor;
      break;
    case qixvDrawDiffuse:
      // Without a current texture a program that needs none is used; the other would sample the
      // texture last bound, which SetTexture(nullptr) leaves in place.
      program = m_currentTexture != nullptr ? kDiffuse : kColour;
      break;
    case qixvDrawGrid:
      program = kGrid;
      break;
    case qixvDrawPremultiplied:
      program = kTexture;
      break;
    default:
      // Opaque drawing, the one case where pixels replace what is there and the look-up table can
      // take part.
      blend = false;
      program = m_lookUp ? kLut : kTexture;
      break;
  }
  if (blend)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  // Into a render target the alpha gathers (the target becomes a
  // premultiplied layer); on the window it is the source's.
  const BlendFunction function = m_mode == qixvDrawPremultiplied ? kPremultiplied
                                 : m_currentTarget != nullptr    ? kLayerAlpha
                                                                 : kSourceAlpha;
  if (function != m_blendFunction) {
    // In a target, alpha 0.5 drawn over alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, and the colour is
    // stored already multiplied by alpha. When the layer is composed its colour must not be
    // multiplied again: white at half alpha is stored as 0.5, and over black GL_ONE keeps 0.5
    // where GL_SRC_ALPHA would give 0.25.
    glBlendFuncSeparate(function == kPremultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                        function == kSourceAlpha ? GL_ZERO : GL_ONE_MINUS_SRC_ALPHA);
    m_blendFunction = function;
  }
  UseProgram(program);
  if (m_block0Changed) {
    glBindBuffer(GL_UNIFORM_BUFFER, m_constantBuffers[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(m_block0), m_block0);
    m_block0Changed = false;
  }
  if (m_block1Changed) {
    glBindBuffer(GL_UNIFORM_BUFFER, m_constantBuffers[1]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(m_block1), m_block1);
    m_block1Changed = false;
  }
}

// ---------------------------------------------------------------- drawing

void qixvGLRenderDevice::Clear(const qixColor& colour)
{
  MakeCurrent();
  const std::int32_t height = TargetHeight();
  const std::int32_t width = m_currentTarget != nullptr ? m_currentTarget->GetSize().width : m_size.width;
  glClearColor(colour.GetRed(), colour.GetGreen(), colour.GetBlue(), 1.0f);
  if (m_viewport == qixvRect{0, 0, width, height}) {
    // The whole target, whatever the scissor says.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_scissorOn) glEnable(GL_SCISSOR_TEST);
    CheckGLResult("Clear");
    return;
  }
  // Only the viewport (within the scissor rectangle when that is on): a
  // clear limited by a scissor of that rectangle, which fills the pixels
  // without rasterising anything.
  qixvRect area{std::max(m_viewport.left, 0), std::max(m_viewport.top, 0), std::min(m_viewport.right, width),
                std::min(m_viewport.bottom, height)};
  // With viewport {100, 100, 300, 300} and scissor {200, 0, 400, 200} the part to clear is {200,
  // 100, 300, 200}.
  if (m_scissorOn) {
    area.left = std::max(area.left, m_scissor.left);
    area.top = std::max(area.top, m_scissor.top);
    area.right = std::min(area.right, m_scissor.right);
    area.bottom = std::min(area.bottom, m_scissor.bottom);
  }
  // No overlap leaves a width or height of zero or less, and glScissor refuses negative ones.
  if (area.Width() <= 0 || area.Height() <= 0) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(area.left, height - area.bottom, area.Width(), area.Height());
  glClear(GL_COLOR_BUFFER_BIT);
  ApplyScissor();
  if (!m_scissorOn) glDisable(GL_SCISSOR_TEST);
  CheckGLResult("Clear");
}

void qixvGLRenderDevice::Draw(qixvPrimitiveType type, std::int32_t first, std::int32_t count)
{
  CheckPrimitiveType(type);
  // Without a buffer or vertices nothing is drawn and nothing thrown; the type is checked even so.
  if (m_vertexBuffer == nullptr || first < 0 || count <= 0) return;
  ApplyState();
  glDrawArrays(Topology(type), first, count);
  ++m_counts.draws;
  CheckGLResult("Draw");
}

void qixvGLRenderDevice::DrawIndexed(qixvPrimitiveType type, std::int32_t count)
{
  CheckPrimitiveType(type);
  if (m_vertexBuffer == nullptr || m_indexBuffer == nullptr || count <= 0) return;
  ApplyState();
  // Indices are 16 bits wide and read from the start of the bound index buffer, which the null
  // offset stands for.
  glDrawElements(Topology(type), count, GL_UNSIGNED_SHORT, nullptr);
  ++m_counts.draws;
  CheckGLResult("DrawIndexed");
}

// ---------------------------------------------------------------- resources

std::unique_ptr<qixvRenderTarget> qixvGLRenderDevice::CreateRenderTarget(const qixvSize& size)
{
  if (size.width < 1 || size.height < 1)
    throw qixViewException(8, FormatString("qixvGLRenderDevice::CreateRenderTarget - invalid size %dx%d", size.width,
                                           size.height));
  auto target = std::make_unique<qixvGLRenderTarget>(*this, size);
  // The caller owns the target; this plain pointer is only for Release, and Forget takes it out
  // again.
  m_targets.push_back(target.get());
  return target;
}

std::unique_ptr<qixvTexture> qixvGLRenderDevice::CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                                               const qixString& name)
{
  if (data.width < 1 || data.height < 1)
    throw qixViewException(8, FormatString("qixvGLRenderDevice::CreateTexture - invalid size %dx%d", data.width,
                                           data.height));
  auto texture = std::make_unique<qixvGLTexture>(*this, data, usage, name);
  texture->SetDevice(this);
  return texture;
}

// Called for a texture that goes. The names have to be zeroed because RestoreState binds them
// again, and OpenGL may meanwhile give the same name to another texture.
void qixvGLRenderDevice::ForgetTexture(const void* texture, unsigned name)
{
  // OpenGL unbinds a deleted texture by itself.
  if (m_textureName == name) m_textureName = 0;
  if (m_lutName == name) m_lutName = 0;
  Forget(texture);
}

// The address is only compared, never followed, so this works for an object already being
// destroyed.
void qixvGLRenderDevice::Forget(const void* resource)
{
  if (m_currentTexture == resource) m_currentTexture = nullptr;
  if (m_vertexBuffer == resource) m_vertexBuffer = nullptr;
  if (m_indexBuffer == resource) m_indexBuffer = nullptr;
  std::erase(m_targets, resource);
  // Drawing falls back to the window, as TargetHeight and Clear would otherwise read a target that
  // is gone.
  if (m_currentTarget == resource) BindTarget(nullptr);
}

std::unique_ptr<qixRawBufferImage> qixvGLRenderDevice::ReadBack(const qixvRect& rect)
{
  const qixWaitCursor wait;
  // An empty rectangle asks for the whole window; another one is cut to it and must leave
  // something.
  const qixvRect area = rect.Width() == 0 || rect.Height() == 0 ? qixvRect{0, 0, m_size.width, m_size.height}
                                                                 : ClampToSize(rect, m_size);
  if (area.Width() <= 0 || area.Height() <= 0)
    throw qixViewException(8, FormatString("qixvGLRenderDevice::ReadBack - rectangle {%d, %d, %d, %d} outside the "
                                           "%dx%d buffer",
                                           rect.left, rect.top, rect.right, rect.bottom, m_size.width,
                                           m_size.height));
  MakeCurrent();
  GLint previous = 0;
  // Only the read binding is changed and put back, on failure too, so a target being drawn stays
  // bound for drawing.
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  std::unique_ptr<qixRawBufferImage> image;
  try {
    image = ReadFramebuffer(area, m_size.height, "ReadBack");
  } catch (...) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    throw;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return image;
}

std::uint32_t qixvGLRenderDevice::GetVideoMemory()
{
  if (m_videoMemory >= 0) return static_cast<std::uint32_t>(m_videoMemory);
  // Zero is stored before asking, so a driver without an answer is asked only once.
  m_videoMemory = 0;
  GLint kib[4] = {};
  if (HasExtension("GL_NVX_gpu_memory_info"))
    glGetIntegerv(kNvxDedicatedVideoMemory, kib);
  else if (HasExtension("GL_ATI_meminfo"))
    glGetIntegerv(kAtiTextureFreeMemory, kib);
  // A driver that refuses the query leaves an error flag: clear it.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // KiB become MiB: 8388608 >> 10 is 8192.
  if (kib[0] > 0) m_videoMemory = kib[0] >> 10;
  return static_cast<std::uint32_t>(m_videoMemory);
}
