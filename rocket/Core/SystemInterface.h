#pragma once
// What the engine asks of its host: a clock, the translation of every text
// it reads from markup, path joining, logging and the clipboard.
//
// Install one with SetSystemInterface before Initialise. The engine holds a
// reference while it is installed; when the last reference goes, Release
// runs (the default does nothing: the host owns the object).
#include "rocket/Core/Log.h"
#include "rocket/Core/ReferenceCountable.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class SystemInterface : public ReferenceCountable {
 public:
  SystemInterface();
  ~SystemInterface() override;

  // Seconds since some fixed start; double clicks are timed with it.
  virtual float GetElapsedTime() = 0;

  // Writes the text to show for `input` into `translated` and returns the
  // number of replacements made. When that number is positive, or the
  // result holds "<", the engine reads the result as markup. The default
  // copies the input and returns 0.
  virtual int TranslateString(String& translated, const String& input);

  // Resolves `path`, written in the document at `document_path`, to the
  // path to open. Absolute paths ("/..." or a drive letter) are returned
  // as given; relative ones are joined to the document's folder with "."
  // and ".." segments resolved. Backslashes count as separators.
  virtual void JoinPath(String& translated_path, const String& document_path, const String& path);

  // Writes one message of the engine's log. Returns true; the return value
  // is kept for hosts that want to break into a debugger on false.
  virtual bool LogMessage(Log::Type type, const String& message);

  // The clipboard's text (UTF-8) for copy, cut and paste in text fields.
  // The defaults keep a clipboard inside the engine, shared by every
  // context; a host connects the system's clipboard by overriding both.
  virtual void GetClipboardText(String& text);
  virtual void SetClipboardText(const String& text);

  // On-screen keyboard hooks for touch devices; the defaults do nothing.
  virtual void ActivateKeyboard();
  virtual void DeactivateKeyboard();

  // Called when the engine gives up its last reference. Default: nothing.
  virtual void Release();

 protected:
  void OnReferenceDeactivate() override;
};

}  // namespace Rocket::Core
