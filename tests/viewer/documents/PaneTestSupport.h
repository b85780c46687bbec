/*
 * Stands in for the surroundings of a pane, so that a test can drive the real container code and
 * read afterwards what was called. Documents and container append text lines to journals in call
 * order; when a test gives a document the container's own journal, the calls of both can be
 * compared in one sequence. The device notes calls and passes them on to a real CPU device, so
 * drawing still has its effect. A test that loads UI documents creates the resource scope before
 * the UI scope and destroys it after.
 */
#pragma once
// What the pane tests share: settings in memory with the rows the panes
// read, services over them, a document whose answers the test sets and
// whose calls it records, a concrete container that records what the
// frame asks of its tab, and a UI library set up with a context.
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/SystemInterface.h"
#include "tests/common/MemorySettings.h"
#include "tests/viewer/support/ForwardingRenderDevice.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace panetest {

// The viewer's settings in memory with their defaults (the panes read 11
// "autohidetabs", 50 "loadparent", 62 "autohidetoolbar" and 73
// "syncpoints"/"show").
class MemorySettings final : public qixtest::MemorySettings {
 public:
  MemorySettings() : qixtest::MemorySettings(ViewerTable{}) {}
};

// The settings pointer handed out points into this object, so the services must outlive whatever
// asks for settings. There is no language manager, and no connection manager unless a test sets
// one.
class TestServices final : public qixvDocumentServices {
 public:
  qixSettingsManager* GetSettingsManager() override { return &settings; }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return connections; }

  MemorySettings settings;
  // Borrowed: the test that sets it keeps the ownership.
  qixServeConnectionManager* connections = nullptr;
};

// A document whose answers are set by the test; every call is appended to
// the shared journal as "<name>:<call>".
class TestDocument final : public qixvDocument {
 public:
  // The journal is borrowed and may be null, in which case nothing is noted.
  TestDocument(qixvDocumentContainer* owner, std::vector<std::string>* journal, std::string name)
      : qixvDocument(owner, nullptr), m_journal(journal), m_name(std::move(name))
  {
  }
  // Writes to the journal one last time, so the journal has to outlive the document.
  ~TestDocument() override { Note("destroyed"); }

  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override
  {
    // The copy shares the journal and is called "A'" when the original is "A", which keeps their
    // entries apart. Answers set on the original are not carried over; the copy starts with the
    // defaults.
    return std::make_unique<TestDocument>(&container, m_journal, m_name + "'");
  }
  void Update(qixvRenderDevice&) override { Note("Update"); }
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element*) override
  {
    Note("Render");
    // Keeps the viewport as it was during the call, so a test can check that the frame had set it
    // to the pane before drawing.
    lastViewport = device.GetViewport();
    return renderResult;
  }
  std::int32_t RenderOverlays(qixvRenderDevice&, Rocket::Core::Element*) override
  {
    Note("RenderOverlays");
    return 0;
  }
  void RequestTiles(qixvRenderDevice&) override { Note("RequestTiles"); }
  // Three cases: the document set in shows wins, else this document if it is an image, else null.
  qixvDocument* GetImageDocument() override { return shows ? shows : (isImage ? this : nullptr); }
  qixvNavigator* GetPosition() override { return navigator; }
  qixImage* GetImage(bool) override { return image; }
  qixString GetTitle() override { return m_name; }
  void RequestStop() override { Note("RequestStop"); }
  void OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                    std::int32_t modifiers) override
  {
    Note("Mouse " + std::to_string(kind) + " " + std::to_string(x) + "," + std::to_string(y) + " b" +
         std::to_string(button) + " m" + std::to_string(modifiers));
  }
  void OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t) override
  {
    Note("Wheel " + std::to_string(x) + "," + std::to_string(y) + " d" + std::to_string(delta));
  }
  void OnKey(std::int32_t kind, std::int32_t key, std::int32_t) override
  {
    Note("Key " + std::to_string(kind) + " " + std::to_string(key));
  }
  bool IsPlaceholder() override { return placeholder; }
  std::unique_ptr<qixvDocument> GetReplacementDocument(bool& reset) override
  {
    Note("GetReplacementDocument");
    // The flag has to be set before the move below empties the pointer. The replacement is given
    // away once; later calls return null and leave reset as the caller had it.
    if (replacement) reset = true;
    return std::move(replacement);
  }
  qixvDocumentError GetError() override
  {
    Note("GetError");
    // Returned as a copy and not cleared, so an error set by the test is reported again on the
    // next call.
    return error;
  }
  void SetInsets(std::int32_t left, std::int32_t top) override
  {
    Note("SetInsets");
    // Still runs the base class, so the insets take effect as well as being noted.
    qixvDocument::SetInsets(left, top);
  }
  bool ConsumeChanged() override
  {
    Note("ConsumeChanged");
    // The old value is saved before the flag is cleared: one change set by the test is reported
    // once.
    const bool was = changed;
    changed = false;
    return was;
  }

  std::int32_t renderResult = 0;
  bool placeholder = false;
  bool isImage = true;
  bool changed = false;
  // Owned here until GetReplacementDocument hands it over.
  std::unique_ptr<qixvDocument> replacement;
  qixvDocumentError error;
  qixvRect lastViewport;
  qixvDocument* shows = nullptr;  // set: a map document of that document
  // Borrowed, like the image below; this class frees neither.
  qixvNavigator* navigator = nullptr;
  qixImage* image = nullptr;

 private:
  void Note(const std::string& call)
  {
    if (m_journal) m_journal->push_back(m_name + ":" + call);
  }
  std::vector<std::string>* m_journal;
  std::string m_name;
};

// A container that lays out its panes plainly and records what the frame
// asks of its tab.
class RecordingContainer final : public qixvDocumentContainer {
 public:
  RecordingContainer(Rocket::Core::Context* context, qixvDocumentServices& services,
                     qixvRenderingResources& resources, qixvLogos& logos)
      : qixvDocumentContainer(context, services, resources, logos)
  {
  }
  // Empties the panes while the members of this class still exist. Left to the base class
  // destructor, documents that write to this container's journal would note "destroyed" in a
  // vector that is already gone.
  ~RecordingContainer() override
  {
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
      ResetPaneElement(i, true);
      GetPane(i).document.reset();
    }
  }

  // Just stores the code; the rectangles follow with the next LayoutPanes.
  void SetLayoutCode(std::int32_t layout) { m_layout = layout; }
  // Takes ownership and destroys the document that was in the pane.
  void Put(std::int32_t pane, std::unique_ptr<qixvDocument> document) { GetPane(pane).document = std::move(document); }

  bool OpenInPane(const qixString&, std::int32_t*, std::int32_t) override { return false; }
  bool ClosePanes(const std::vector<qixvPaneCloseRequest>& requests) override
  {
    // Requests add up over several calls. The panes keep their documents, and the answer is false.
    closed.insert(closed.end(), requests.begin(), requests.end());
    return false;
  }
  void UpdateActiveDocument(qixvRenderDevice&) override { journal.push_back("UpdateActiveDocument"); }
  void AfterPane(qixvRenderDevice&, std::int32_t pane) override
  {
    journal.push_back("AfterPane " + std::to_string(pane));
  }
  void LayoutPanes(const qixvSize& size) override
  {
    // Passing false for "something is shown" means that visible bars take their space even when
    // auto-hide is on, so the rectangles do not depend on those settings.
    m_paneRects = ComputePaneRects(m_layout, size, bars, &GetServicesSettings(), false, &m_drawingArea);
  }
  qixvDocument* GetCurrentDocument(bool) override { return GetDocument(active); }
  void ShowError(const qixString& kind, const qixException& e) override
  {
    messages.push_back(kind + ":" + e.GetMessage());
  }
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + ":" + text); }
  // Lets a test put in its own tool manager and otherwise falls back to the one in this object, so
  // the result is not null.
  qixvDocumentReferences* GetToolManager() override { return toolManager != nullptr ? toolManager : &tools; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
  bool ExportScreen(const qixString& file, const qixvRect&) override
  {
    // Notes the file name and writes nothing; the caller gets false.
    screenExports.push_back(file);
    return false;
  }
  // Answers with fileAnswer (cancelled when empty); records title and name.
  bool ShowFileDialog(qixString& result, std::int32_t, const qixString& title, const qixString& name,
                      const qixString&) override
  {
    dialogs.push_back(title + " " + name);
    // The result is overwritten on a cancelled dialog too, with an empty string.
    result = fileAnswer;
    return !fileAnswer.empty();
  }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  bool AcceptsDrops() override { return true; }
  void OnDragEvent(Rocket::Core::Event& event, std::int32_t pane) override
  {
    journal.push_back("Drag " + event.GetType() + " " + std::to_string(pane));
  }
  void ReplaceDocument(std::int32_t pane, std::unique_ptr<qixvDocument> document, bool reset) override
  {
    // Noted before the assignment, which destroys the old document: in a shared journal its
    // "destroyed" comes after this entry.
    journal.push_back("ReplaceDocument " + std::to_string(pane) + (reset ? " reset" : ""));
    GetPane(pane).document = std::move(document);
  }
  void ShowPaneError(std::int32_t pane, const qixvDocumentError& error) override
  {
    journal.push_back("ShowPaneError " + std::to_string(pane));
    // The message is recorded before the failing document is destroyed below. The pane then holds
    // an empty document instead of the one that failed.
    ShowMessage(error.warning ? "warning" : "error", error.text);
    GetPane(pane).document = MakeEmptyDocument(*this, GetServices(), GetLogos());
  }
  qixvInsets GetInsets() override { return insets; }
  void SetActivePane(std::int32_t pane) override
  {
    // The index is stored as given, without a range check, and GetCurrentDocument uses it from
    // then on.
    active = pane;
    journal.push_back("SetActivePane " + std::to_string(pane));
  }
  void ScheduleUrl(const qixString& url) override
  {
    // The lock lets code on another thread schedule a URL while the test is reading the list.
    std::lock_guard<std::mutex> lock(urlsLock);
    urls.push_back(url);
  }
  std::vector<qixString> Urls()
  {
    std::lock_guard<std::mutex> lock(urlsLock);
    // The copy is made under the lock, so the caller can walk through it while more URLs arrive.
    return urls;
  }

  // Dereferences the manager at once, so the services given to this container must have one.
  qixSettingsManager& GetServicesSettings() { return *GetServices().GetSettingsManager(); }

  qixvPaneBars bars;
  qixvInsets insets;
  std::int32_t active = 0;
  std::vector<std::string> journal;
  std::vector<qixString> messages;
  std::vector<qixvPaneCloseRequest> closed;
  std::vector<qixString> screenExports;
  std::vector<qixString> dialogs;
  qixString fileAnswer;
  qixvDocumentReferences tools;
  // The view's tool manager when a test gives one (borrowed), else tools.
  qixvDocumentReferences* toolManager = nullptr;
  std::mutex urlsLock;
  std::vector<qixString> urls;
};

// Keeps the UI library's errors; time stands still.
class QuietSystem final : public Rocket::Core::SystemInterface {
 public:
  float GetElapsedTime() override { return 0; }
  // Returning true tells the library to carry on; false would ask it to break into the debugger.
  bool LogMessage(Rocket::Core::Log::Type, const Rocket::Core::String&) override { return true; }
};

// Discards the geometry. Loading, layout and events work without it, so tests can use elements
// without a graphics device.
class NullRenderInterface final : public Rocket::Core::RenderInterface {
 public:
  void RenderGeometry(const Rocket::Core::Vertex*, int, const Rocket::Core::Index*, int, Rocket::Core::TextureHandle,
                      const Rocket::Core::Vector2f&) override
  {
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
};

// The source tree's "gui" folder as the resource folder, for the test's
// life.
class ResourceScope final {
 public:
  // Changes the environment of the whole process, so it has to be created before the code that
  // reads the variable.
  ResourceScope()
  {
    const char* old = std::getenv("QIX_RESOURCE_DIR");
    m_had = old != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (m_had) m_old = old;
    setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
  }
  ~ResourceScope()
  {
    // A variable that was set but empty is put back as empty; one that did not exist is removed
    // again.
    if (m_had)
      setenv("QIX_RESOURCE_DIR", m_old.c_str(), 1);
    else
      unsetenv("QIX_RESOURCE_DIR");
  }

 private:
  bool m_had = false;
  std::string m_old;
};

// The UI library with one 800 x 600 context.
class UiScope final {
 public:
  UiScope()
  {
    // The library needs its system interface before Initialise. The render interface goes to the
    // context directly.
    Rocket::Core::SetSystemInterface(&m_system);
    Rocket::Core::Initialise();
    context = Rocket::Core::CreateContext("panes", Rocket::Core::Vector2i(800, 600), &m_render);
  }
  ~UiScope()
  {
    // The context is released before the shutdown. Both interfaces are members and so still exist
    // while the library calls them here.
    if (context != nullptr) context->RemoveReference();
    Rocket::Core::Shutdown();
  }
  // Null if the library could not create it, so tests check it before use.
  Rocket::Core::Context* context = nullptr;

 private:
  QuietSystem m_system;
  NullRenderInterface m_render;
};

}  // namespace panetest

namespace panetest {

// The CPU device, with a record of the clears, the bound textures and the
// vertex buffers made.
class RecordingDevice final : public qixvtest::ForwardingRenderDevice {
 public:
  // The default size equals that of the UI scope's context.
  explicit RecordingDevice(const qixvSize& size = {800, 600}) : ForwardingRenderDevice(size) {}

  void SetTexture(qixvTexture* texture) override
  {
    bound.push_back(texture);
    inner.SetTexture(texture);
  }
  using ForwardingRenderDevice::CreateVertexBuffer;
  // Counts the request before passing it on. The using declaration above keeps the base class
  // overloads visible, which this override would otherwise hide.
  std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const qixvVertex* vertices, std::int32_t count) override
  {
    ++vertexBuffers;
    return inner.CreateVertexBuffer(vertices, count);
  }
  bool SetGridParameters(bool apply, const qixvFloat4& a, const qixvFloat4& b, const qixvFloat4& c) override { return inner.SetGridParameters(apply, a, b, c); }
  void Clear(const qixColor& colour) override
  {
    ++clears;
    inner.Clear(colour);
  }
  void Draw(qixvPrimitiveType type, std::int32_t first, std::int32_t count) override
  {
    // Keeps the first vertex of the draw; the length of the list is the number of draws.
    draws.push_back(first);
    inner.Draw(type, first, count);
  }

  // Counts how often a texture was set, including repeats in a row. Addresses are compared and not
  // followed.
  int Bound(const qixvTexture* texture) const
  {
    int n = 0;
    for (const qixvTexture* t : bound) n += t == texture ? 1 : 0;
    return n;
  }
  // Starts a new count for the next frame. vertexBuffers is left alone and goes on counting over
  // the device's life, so a test can tell whether a later frame made more.
  void Forget()
  {
    clears = 0;
    bound.clear();
    draws.clear();
  }

  int clears = 0;
  int vertexBuffers = 0;
  std::vector<qixvTexture*> bound;
  std::vector<std::int32_t> draws;
};

}  // namespace panetest
