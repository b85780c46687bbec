#pragma once
// The engine's entry points: the host interfaces, start and stop, the
// contexts, and the process-wide UI scale.
//
// Start-up: install a system interface (and, optionally, a render and a
// file interface), then Initialise. Each view creates its own context with
// its own render interface. Shutdown at exit. Everything here and in the
// engine runs on one thread, the GUI thread.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class FileInterface;
class RenderInterface;
class SystemInterface;

// Registers the core element instancers and installs the default file
// interface when none is set. False (logged) without a system interface.
// Calling it again does nothing.
bool Initialise();
// Warns about contexts still alive (they stay valid for whoever holds them,
// but are no longer found by name), drops the registered instancers and
// releases the installed interfaces.
void Shutdown();
bool IsInitialised();
String GetVersion();

// Installing an interface takes a reference on it and releases the one
// installed before; installing the same one again changes nothing; null
// uninstalls.
void SetSystemInterface(SystemInterface* system_interface);
SystemInterface* GetSystemInterface();
// The render interface for contexts created without one.
void SetRenderInterface(RenderInterface* render_interface);
RenderInterface* GetRenderInterface();
void SetFileInterface(FileInterface* file_interface);
FileInterface* GetFileInterface();

// A new context of that size in pixels that draws through the given render
// interface (the installed one when null). The caller owns the one
// reference; releasing it destroys the context. Null (logged) before
// Initialise, without any render interface, or when a context of that name
// exists.
Context* CreateContext(const String& name, const Vector2i& dimensions,
                       RenderInterface* render_interface = nullptr);
Context* GetContext(const String& name);
Context* GetContext(int index);
int GetNumContexts();

// Forgets the texture loaded from `source` (byte for byte) for one render
// interface, or for all when null, so that its next use loads it again
// (see TextureDatabase).
void ReleaseTexture(const String& source, RenderInterface* render_interface = nullptr);
// Releases every texture of one render interface (all when null).
void ReleaseTextures(RenderInterface* render_interface = nullptr);
// Makes every element build and compile its geometry again before it next
// draws, so that none keeps the handle of a texture that was replaced.
void ReleaseCompiledGeometries();

// The UI scale: pixels per density-independent unit (dp). 1 until set;
// values that are not positive and finite are ignored.
void SetUiScale(float scale);
float GetUiScale();

}  // namespace Rocket::Core
