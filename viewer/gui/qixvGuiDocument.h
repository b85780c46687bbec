#pragma once
// The base of every panel, dialog and window shown over the slides: one RML
// document of the UI library, living in the UI context of a view.
//
// The object knows its document's name (GetName, a short lower-case word
// such as "settings"), loads "gui/<name>.rml" from the program's resource
// folder (GetResourceFolder("gui"): $QIX_RESOURCE_DIR/gui when that is set,
// else the folder beside the program) into the context, keeps the loaded
// document and shows or hides it. It is also the UI library's event
// listener through which the document's events reach its owner.
//
// Lifecycle: construct (no context, no document, hidden), Load once, then
// Show any number of times. Destruction gives up the object's reference to
// the document; the context still holds the document as its child until
// the context goes. The object must not outlive its context's use: anything
// that touches the document (Show and the derived windows' operations)
// requires a successful Load and does nothing without a document.
//
// Main thread only.
#include "files/qixFilename.h"
#include "foundation/qixString.h"
#include "rocket/Core/EventListener.h"

class qixLanguageManager;
class qixSettingsManager;
class qixvRenderDevice;
namespace Rocket::Core {
class Context;
class ElementDocument;
}  // namespace Rocket::Core

class qixvGuiDocument : public Rocket::Core::EventListener {
 public:
  // The modes of Show.
  static constexpr int kHide = 0;
  static constexpr int kShow = 1;
  static constexpr int kToggle = 2;

  // Both managers are borrowed and must outlive the object. The language
  // manager is kept for the derived windows.
  qixvGuiDocument(qixLanguageManager& languages, qixSettingsManager& settings);
  ~qixvGuiDocument() override;
  qixvGuiDocument(const qixvGuiDocument&) = delete;
  qixvGuiDocument& operator=(const qixvGuiDocument&) = delete;

  // The UI library's listener operations; attach and detach do nothing.
  void ProcessEvent(Rocket::Core::Event& event) override = 0;
  void OnAttach(Rocket::Core::Element* element) override;
  void OnDetach(Rocket::Core::Element* element) override;

  // Loads the document file into the context (borrowed; the view's). The
  // context parses it, binds its event attributes, lays it out and sends
  // it "load"; it stays hidden. Throws qixViewException 6 "File error"
  // with the full path (logged) when the file does not open or does not
  // parse; the object then has no document. Throws qixViewException 8 for
  // a null context or a second load.
  virtual void Load(Rocket::Core::Context* context);
  // mode 0 hides, 1 shows, 2 toggles; any other mode applies the present
  // state again. A shown document gets the focus (and keeps it, with the
  // mouse, when modal) and comes to the front; a hidden one is first shown
  // without focus flags, which ends a modal show, then hidden, so it hears
  // "show" and then "hide". The context then refreshes its hover state at
  // the last mouse position. store is used by the windows, not here.
  virtual void Show(int mode, bool store, bool modal);
  // Called by the view once per rendered frame, visible or not, after the
  // panes and overlays are drawn. Nothing here.
  virtual void Update(qixvRenderDevice& device);
  // Applies stored geometry; nothing here (the windows restore theirs).
  virtual void RestoreGeometry();
  // The document's name: its file name without ".rml".
  virtual qixString GetName() const = 0;

  // "gui/<name>.rml" in the resource folder.
  qixFilename GetDocumentPath() const;
  Rocket::Core::Context* GetContext() const { return m_context; }
  Rocket::Core::ElementDocument* GetDocument() const { return m_document; }
  // The state the last show or hide asked for.
  bool IsVisible() const { return m_visible; }

 protected:
  qixLanguageManager& GetLanguageManager() const { return *m_languages; }
  qixSettingsManager& GetSettingsManager() const { return *m_settings; }
  // Unloads the document from its context and gives up the reference (for
  // a load that is refused after parsing).
  void DiscardDocument();

 private:
  qixLanguageManager* m_languages;
  qixSettingsManager* m_settings;
  Rocket::Core::Context* m_context = nullptr;
  Rocket::Core::ElementDocument* m_document = nullptr;
  bool m_visible = false;
};
