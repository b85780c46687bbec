#pragma once
// The viewer's side of the UI library: its clock, the translation of every
// text it reads from documents, the clipboard, start-up and shutdown, and
// the UI context of each view with the render interface it draws through.
//
// One object serves the whole program (the application services hold it).
// Start-up, once, before any context exists:
//   SetUiScripts(&system, scale)  (scale already limited to 1..2)
// then per view CreateContext / DestroyContext, and at exit, after the last
// view is gone and before the object is destroyed:
//   ShutdownUiScripts()
//
// Translation: the bracketed keys of a text ("[Open]") become the current
// language's terms; plain text is then wrapped character by character in
// "<c>", "<j>" or "<k>" for its Chinese, Japanese or Korean characters, so
// that the style sheets draw each script in its own font family (the base
// style sheet "gui/base.rcss" maps them to "Chinese", "Japanese" and
// "Korean", everything else to "Latin"). A text holding "<" is markup and
// is translated only: text from outside the program (file names, server
// replies) must be escaped by whoever puts it into a document.
//
// Main thread only.
#include "foundation/qixString.h"
#include "foundation/qixTextWrapper.h"
#include "foundation/qixTimer.h"
#include "rocket/Core/SystemInterface.h"

#include <map>
#include <memory>
#include <vector>

namespace Rocket::Core {
class Context;
}
class qixLanguageManager;
class qixServeConnectionManager;
class qixSettingsManager;
class qixvRenderDevice;
class qixvRocketRenderInterface;
class qixvUiView;

class ShellSystemInterface final : public Rocket::Core::SystemInterface {
 public:
  // Both managers are borrowed; the connection manager (may be null) is
  // only handed on to the render interfaces made here.
  ShellSystemInterface(qixLanguageManager& languages, qixServeConnectionManager* connections);
  // Deletes the render interfaces of contexts not destroyed.
  ~ShellSystemInterface() override;

  // Seconds since construction, in whole milliseconds.
  float GetElapsedTime() override;
  // Writes the text to show and returns the number of keys translated plus
  // the number of characters wrapped (see above).
  int TranslateString(Rocket::Core::String& translated, const Rocket::Core::String& input) override;
  // Through the platform's clipboard (the viewer routes it to SDL's).
  void GetClipboardText(Rocket::Core::String& text) override;
  void SetClipboardText(const Rocket::Core::String& text) override;

  // A context of the device's viewport size drawing through a render
  // interface of its own (for the device, the view, this object's
  // connection manager and the settings manager). None (logged by the
  // library) when the library refuses it, for instance for a name in use;
  // the library and the other contexts stay as they were.
  Rocket::Core::Context* CreateContext(qixvRenderDevice& device, qixvUiView* view, qixSettingsManager* settings,
                                       const qixString& name);
  // Drops the caller's reference to the context (the library then destroys
  // it), then deletes its render interface when it was made here. A context
  // that someone else still holds (an event being dispatched in it, say)
  // keeps its render interface until it is gone; such interfaces are
  // deleted by the next CreateContext or DestroyContext after that, or with
  // this object.
  void DestroyContext(Rocket::Core::Context* context);
  // The render interface made for the context, or none.
  qixvRocketRenderInterface* GetRenderInterface(Rocket::Core::Context* context) const;

 private:
  void DeleteUnusedRetired();

  qixTimer m_stopwatch;
  qixLanguageManager& m_languages;
  qixServeConnectionManager* m_connections = nullptr;
  std::map<Rocket::Core::Context*, std::unique_ptr<qixvRocketRenderInterface>> m_contexts;
  // Render interfaces of destroyed contexts that were still held; each
  // goes once no context references it.
  std::vector<std::unique_ptr<qixvRocketRenderInterface>> m_retired;
  qixTextWrapper m_wrapper;
};

// Starts the UI library: no default render interface, the UI scale, this
// system interface installed, the engine and its form controls initialised,
// the icon scale of bitmap annotations, and the script fonts "Latin",
// "Chinese", "Japanese" and "Korean" added to the font database, each
// looked up (GetSystemFont) and loaded when text first needs it (fonts
// that are missing are logged by the library). False when the library did
// not start.
bool SetUiScripts(ShellSystemInterface* system, float scale);

// Shuts the UI library down (documents, textures, fonts, installed
// interfaces). The application calls it at exit, after its views destroyed
// their contexts and before the system interface is destroyed.
void ShutdownUiScripts();
