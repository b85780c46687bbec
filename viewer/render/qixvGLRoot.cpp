/*
 * Starts and stops SDL's video subsystem, lists the displays, makes render devices and turns
 * OpenGL error and framebuffer status codes into exceptions. Both checks take their texts from one
 * table, and the framebuffer check runs the error check before it reports a status. The workaround
 * switch is process-wide and belongs to no root or device. The monitor list takes its own hold on
 * the video subsystem, so it needs no root.
 */
#include "viewer/render/qixvGLRoot.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "viewer/render/qixvGLRenderDevice.h"

// Must stand before the OpenGL headers: glext.h declares prototypes such as
// glCheckFramebufferStatus only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <atomic>

namespace {

std::atomic<bool> g_intelWorkaround{false};

constexpr GLenum kContextLost = 0x0507;  // GL_CONTEXT_LOST (KHR_robustness)

}  // namespace

qixvGLRoot::qixvGLRoot()
{
  // SDL counts these calls. When this one fails the constructor throws, the destructor does not
  // run, and no unmatched SDL_QuitSubSystem follows.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw qixViewException(2051, qixString("SDL_InitSubSystem - ") + SDL_GetError());
}

qixvGLRoot::~qixvGLRoot()
{
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::int32_t qixvGLRoot::GetOutputCount()
{
  // SDL answers a failure with a negative number; as 0 it makes GetOutputMonitor refuse every
  // index.
  return std::max(SDL_GetNumVideoDisplays(), 0);
}

qixvMonitor qixvGLRoot::GetOutputMonitor(std::int32_t index)
{
  return index >= 0 && index < GetOutputCount() ? index : qixvNoMonitor;
}

std::unique_ptr<qixvRenderDevice> qixvGLRoot::CreateRenderDevice(const qixvWindowHandle& window)
{
  return std::make_unique<qixvGLRenderDevice>(window);
}

std::vector<qixvMonitorInfo> EnumerateMonitors()
{
  std::vector<qixvMonitorInfo> monitors;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return monitors;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds{};
    // A display without readable bounds is left out, so a record's position can differ from its
    // display index; the record carries the index itself.
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    monitors.push_back({i, bounds.w, bounds.h, bounds.x, bounds.y});
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return monitors;
}

void EnableIntelHd520Workaround()
{
  // exchange hands back the previous value, so one caller alone sees false and logs, even when
  // several threads call at once.
  if (!g_intelWorkaround.exchange(true)) LogMessage("Enabled workaround for Intel HD Graphics 520 bug");
}

bool IsIntelHd520WorkaroundEnabled()
{
  return g_intelWorkaround.load();
}

bool NeedsIntelHd520Workaround(const qixString& renderer)
{
  // A substring search, because drivers put other text around the adapter's name: "Mesa Intel(R)
  // HD Graphics 520 (SKL GT2)" matches.
  for (const char* adapter : {"Intel(R) HD Graphics 520", "Intel(R) HD Graphics 530", "Intel(R) HD Graphics 4600"})
    if (renderer.find(adapter) != qixString::npos) return true;
  return false;
}

qixString GLResultText(unsigned code)
{
  switch (code) {
    case GL_NO_ERROR:
      return "no error";
    case GL_INVALID_ENUM:
      return "an unacceptable value was given for an enumerated argument.";
    case GL_INVALID_VALUE:
      return "a numeric argument is out of range.";
    case GL_INVALID_OPERATION:
      return "the operation is not allowed in the current state.";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "the framebuffer object is not complete.";
    case GL_OUT_OF_MEMORY:
      return "there is not enough memory left to execute the command.";
    case GL_STACK_UNDERFLOW:
      return "an internal stack would underflow.";
    case GL_STACK_OVERFLOW:
      return "an internal stack would overflow.";
    case kContextLost:
      return "the context has been lost, due to a graphics card reset.";
    case GL_FRAMEBUFFER_UNDEFINED:
      return "the default framebuffer does not exist.";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      return "a framebuffer attachment is incomplete.";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      return "the framebuffer has no image attached.";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
      return "a draw buffer has no attachment.";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
      return "the read buffer has no attachment.";
    case GL_FRAMEBUFFER_UNSUPPORTED:
      return "the combination of internal formats is not supported.";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
      return "the attachments do not have the same number of samples.";
    default:
      return FormatString("0x%08x", code);
  }
}

void CheckGLResult(const char* label)
{
  const GLenum first = glGetError();
  if (first == GL_NO_ERROR) return;
  // Clear every further flag, so that the next check reports its own error;
  // a lost context keeps answering, so the loop is bounded.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  throw qixViewException(2054, qixString(label) + " - " + GLResultText(first), first != kContextLost);
}

void CheckFramebufferStatus(const char* label)
{
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return;
  // A status of 0 means that the query itself failed and left an OpenGL error. This call then
  // throws with that cause; otherwise the status is reported below.
  CheckGLResult(label);
  throw qixViewException(2054, qixString(label) + " - " + GLResultText(status));
}
