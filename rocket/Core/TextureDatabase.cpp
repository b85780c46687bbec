/*
 * Keeps one map from render interface and source to texture, together with a generation counter,
 * both in a function-local static. Load fills the map on demand; the release functions remove
 * entries, hand real handles back to the interface that made them and then advance the counter.
 * Forgetting an interface drops its entries without handing anything back.
 */
#include "rocket/Core/TextureDatabase.h"

#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/font/FontDatabase.h"

#include <map>

namespace Rocket::Core::TextureDatabase {
namespace {

struct Key {
  RenderInterface* render;
  String source;
  bool operator<(const Key& o) const { return render != o.render ? render < o.render : source < o.source; }
};

struct State {
  std::map<Key, Texture> textures;
  unsigned generation = 1;
};

State& TheState()
{
  static State state;
  return state;
}

}  // namespace

Texture Load(RenderInterface* render_interface, const String& source)
{
  if (render_interface == nullptr || source.empty()) return Texture();
  // The empty entry goes in before loading, so a nested Load of the same source from within
  // LoadTexture gets "no texture" and does not recurse. It also marks a failed source, which later
  // calls return without another attempt.
  auto [it, added] = TheState().textures.emplace(Key{render_interface, source}, Texture());
  if (!added) return it->second;
  Texture loaded;
  if (!render_interface->LoadTexture(loaded.handle, loaded.dimensions, source) ||
      loaded.handle == 0) {
    Log::Message(Log::LT_WARNING, "Texture '%s' could not be loaded.", source.c_str());
    loaded = Texture();
  }
  // The map may have changed while the render interface worked.
  return TheState().textures[Key{render_interface, source}] = loaded;
}

void Release(const String& source, RenderInterface* render_interface)
{
  State& state = TheState();
  for (auto it = state.textures.begin(); it != state.textures.end();) {
    if (it->first.source != source ||
        (render_interface != nullptr && it->first.render != render_interface)) {
      ++it;
      continue;
    }
    // Handle and owner are copied out first, because erase destroys the entry they are read from.
    const Texture texture = it->second;
    RenderInterface* owner = it->first.render;
    it = state.textures.erase(it);
    if (texture.handle != 0) owner->ReleaseTexture(texture.handle);
  }
  ++state.generation;
}

void ReleaseAll(RenderInterface* render_interface)
{
  State& state = TheState();
  std::vector<std::pair<RenderInterface*, TextureHandle>> released;
  for (auto it = state.textures.begin(); it != state.textures.end();) {
    if (render_interface != nullptr && it->first.render != render_interface) {
      ++it;
      continue;
    }
    // Handles are gathered first and released after the loop, so no iterator into the map is in
    // use while a render interface runs.
    if (it->second.handle != 0) released.emplace_back(it->first.render, it->second.handle);
    it = state.textures.erase(it);
  }
  for (auto& [owner, handle] : released) owner->ReleaseTexture(handle);
  FontDatabase::ReleaseTextures(render_interface);
  ++state.generation;
}

void ReleaseCompiledGeometries()
{
  // The textures stay loaded; the changed number alone makes holders rebuild their geometry.
  ++TheState().generation;
}

unsigned GetGeneration()
{
  return TheState().generation;
}

void ForgetRenderInterface(RenderInterface* render_interface)
{
  State& state = TheState();
  // The handles are dropped without ReleaseTexture, as the interface is already being destroyed.
  std::erase_if(state.textures, [&](const auto& entry) { return entry.first.render == render_interface; });
  FontDatabase::ForgetRenderInterface(render_interface);
  ++state.generation;
}

}  // namespace Rocket::Core::TextureDatabase
