/*
 * Loads one RML document into a UI context, holds a reference to it and shows or hides it for the
 * derived windows. Load must succeed before Show has any effect on screen, and DiscardDocument
 * returns the object to a state in which Load is accepted again.
 */
#include "viewer/gui/qixvGuiDocument.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Stream.h"

qixvGuiDocument::qixvGuiDocument(qixLanguageManager& languages, qixSettingsManager& settings)
    : m_languages(&languages), m_settings(&settings)
{
}

qixvGuiDocument::~qixvGuiDocument()
{
  if (m_document != nullptr) m_document->RemoveReference();
}

void qixvGuiDocument::OnAttach(Rocket::Core::Element*) {}

void qixvGuiDocument::OnDetach(Rocket::Core::Element*) {}

qixFilename qixvGuiDocument::GetDocumentPath() const
{
  return GetResourceFolder("gui").Join(GetName() + ".rml");
}

void qixvGuiDocument::Load(Rocket::Core::Context* context)
{
  if (context == nullptr) throw qixViewException(8, "qixvGuiDocument::Load - no context");
  if (m_document != nullptr) throw qixViewException(8, "qixvGuiDocument::Load - " + GetName() + " is loaded");
  const qixFilename path = GetDocumentPath();
  // The context is kept even when the load below fails.
  m_context = context;
  auto* stream = new Rocket::Core::StreamFile();
  if (stream->Open(path)) m_document = context->LoadDocument(stream);
  // The creator's reference to the stream is given up on success and failure alike.
  stream->RemoveReference();
  // A file that does not open and one that does not parse both arrive here with a null document.
  if (m_document == nullptr) throw qixViewException(6, path, true);
}

void qixvGuiDocument::DiscardDocument()
{
  if (m_document == nullptr) return;
  m_document->Close();
  m_document->RemoveReference();
  // Clearing the pointer keeps the destructor from releasing the same reference twice.
  m_document = nullptr;
}

void qixvGuiDocument::Show(int mode, bool, bool modal)
{
  if (mode == kHide)
    m_visible = false;
  else if (mode == kShow)
    m_visible = true;
  else if (mode == kToggle)
    m_visible = !m_visible;
  // The wanted state is recorded before this check, so IsVisible follows it even without a
  // document.
  if (m_document == nullptr) return;
  using Rocket::Core::ElementDocument;
  if (m_visible) {
    m_document->Show(modal ? ElementDocument::FOCUS | ElementDocument::MODAL : ElementDocument::FOCUS);
    m_document->PullToFront();
  } else {
    m_document->Show(ElementDocument::NONE);
    m_document->Hide();
  }
  if (m_context != nullptr) {
    const Rocket::Core::Vector2i mouse = m_context->GetMousePosition();
    m_context->ProcessMouseMove(mouse.x, mouse.y, 0);
  }
}

void qixvGuiDocument::Update(qixvRenderDevice&) {}

void qixvGuiDocument::RestoreGeometry() {}
