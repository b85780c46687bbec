#include "rocket/Core/Core.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/FileInterface.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/SystemInterface.h"
#include "rocket/Core/TextureDatabase.h"
#include "rocket/Core/font/FontDatabase.h"

#include <cmath>
#include <map>

namespace Rocket::Core {
namespace {

struct CoreState {
  bool initialised = false;
  SystemInterface* system_interface = nullptr;
  RenderInterface* render_interface = nullptr;
  FileInterface* file_interface = nullptr;
  std::map<String, Context*> contexts;
  float ui_scale = 1.0f;
};

CoreState& TheCoreState()
{
  static CoreState state;
  return state;
}

FileInterface* DefaultFileInterface()
{
  static FileInterfaceDefault files;
  return &files;
}

template <typename T>
void Install(T*& slot, T* value)
{
  if (slot == value) return;
  if (value != nullptr) value->AddReference();
  T* previous = slot;
  slot = value;
  if (previous != nullptr) previous->RemoveReference();
}

}  // namespace

bool Initialise()
{
  CoreState& state = TheCoreState();
  if (state.initialised) return true;
  if (state.system_interface == nullptr) {
    Log::Message(Log::LT_ERROR, "No system interface is installed; the engine cannot start.");
    return false;
  }
  if (state.file_interface == nullptr) SetFileInterface(DefaultFileInterface());
  Factory::Initialise();
  state.initialised = true;
  return true;
}

void Shutdown()
{
  CoreState& state = TheCoreState();
  for (auto& [name, context] : state.contexts) {
    Log::Message(Log::LT_WARNING, "Context '%s' is still alive at shutdown.", name.c_str());
    context->registered = false;
  }
  state.contexts.clear();
  Factory::Shutdown();
  TextureDatabase::ReleaseAll();
  FontDatabase::Shutdown();
  state.initialised = false;
  SetRenderInterface(nullptr);
  SetFileInterface(nullptr);
  SetSystemInterface(nullptr);
}

bool IsInitialised()
{
  return TheCoreState().initialised;
}

String GetVersion()
{
  return "1.0";
}

void SetSystemInterface(SystemInterface* system_interface)
{
  Install(TheCoreState().system_interface, system_interface);
}

SystemInterface* GetSystemInterface()
{
  return TheCoreState().system_interface;
}

void SetRenderInterface(RenderInterface* render_interface)
{
  Install(TheCoreState().render_interface, render_interface);
}

RenderInterface* GetRenderInterface()
{
  return TheCoreState().render_interface;
}

void SetFileInterface(FileInterface* file_interface)
{
  Install(TheCoreState().file_interface, file_interface);
}

FileInterface* GetFileInterface()
{
  return TheCoreState().file_interface;
}

Context* CreateContext(const String& name, const Vector2i& dimensions,
                       RenderInterface* render_interface)
{
  CoreState& state = TheCoreState();
  if (!state.initialised) {
    Log::Message(Log::LT_ERROR, "Cannot create context '%s': the engine is not initialised.",
                 name.c_str());
    return nullptr;
  }
  if (render_interface == nullptr) render_interface = state.render_interface;
  if (render_interface == nullptr) {
    Log::Message(Log::LT_ERROR, "Cannot create context '%s' without a render interface.",
                 name.c_str());
    return nullptr;
  }
  if (state.contexts.count(name) != 0) {
    Log::Message(Log::LT_ERROR, "A context named '%s' exists already.", name.c_str());
    return nullptr;
  }
  auto* context = new Context(name, render_interface);
  context->SetDimensions(dimensions);
  context->registered = true;
  state.contexts[name] = context;
  return context;
}

Context* GetContext(const String& name)
{
  auto& contexts = TheCoreState().contexts;
  auto it = contexts.find(name);
  return it == contexts.end() ? nullptr : it->second;
}

Context* GetContext(int index)
{
  auto& contexts = TheCoreState().contexts;
  if (index < 0 || index >= static_cast<int>(contexts.size())) return nullptr;
  auto it = contexts.begin();
  std::advance(it, index);
  return it->second;
}

int GetNumContexts()
{
  return static_cast<int>(TheCoreState().contexts.size());
}

void SetUiScale(float scale)
{
  if (std::isfinite(scale) && scale > 0) TheCoreState().ui_scale = scale;
}

float GetUiScale()
{
  return TheCoreState().ui_scale;
}

void ReleaseTexture(const String& source, RenderInterface* render_interface)
{
  TextureDatabase::Release(source, render_interface);
}

void ReleaseTextures(RenderInterface* render_interface)
{
  TextureDatabase::ReleaseAll(render_interface);
}

void ReleaseCompiledGeometries()
{
  TextureDatabase::ReleaseCompiledGeometries();
}

void ReleaseContext(Context* context)
{
  auto& contexts = TheCoreState().contexts;
  if (context->registered) {
    auto it = contexts.find(context->GetName());
    if (it != contexts.end() && it->second == context) contexts.erase(it);
    context->registered = false;
  }
}

}  // namespace Rocket::Core
