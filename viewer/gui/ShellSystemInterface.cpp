/*
 * Connects the UI library to the viewer: the library calls in for time, translated text and the
 * clipboard, and each view gets a context with a render interface of its own. A render interface
 * belongs to m_contexts while its context is in use, and moves to m_retired if something still
 * holds the context after DestroyContext. SetUiScripts has to succeed before contexts are made.
 */
#include "viewer/gui/ShellSystemInterface.h"

#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixClipboard.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSystemFonts.h"
#include "rocket/Controls/Controls.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/font/FontDatabase.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/gui/rocket/qixvRocketExtensions.h"
#include "viewer/render/qixvRenderDevice.h"

ShellSystemInterface::ShellSystemInterface(qixLanguageManager& languages, qixServeConnectionManager* connections)
    : m_languages(languages),
      m_connections(connections),
      m_wrapper({"<c>", "</c>"}, {"<j>", "</j>"}, {"<k>", "</k>"})
{
}

ShellSystemInterface::~ShellSystemInterface()
{
  // No reference count is checked here, so a context still alive at this point loses its render
  // interface.
  m_contexts.clear();
  m_retired.clear();
}

void ShellSystemInterface::DeleteUnusedRetired()
{
  // A context holds one reference on its render interface until it is
  // destroyed.
  std::erase_if(m_retired, [](const auto& renderInterface) { return renderInterface->GetReferenceCount() == 0; });
}

float ShellSystemInterface::GetElapsedTime()
{
  // The 32 bit count of milliseconds covers about 24.8 days.
  return static_cast<float>(static_cast<std::int32_t>(m_stopwatch.GetElapsed())) / 1000.0f;
}

int ShellSystemInterface::TranslateString(Rocket::Core::String& translated, const Rocket::Core::String& input)
{
  int keys = 0;
  const qixString text = m_languages.TranslateText(input, keys, qixString(), qixString());
  // Markup is not wrapped, and when no key was translated it goes out exactly as it came in.
  if (input.find('<') != Rocket::Core::String::npos) {
    translated = keys > 0 ? text : qixString(input);
    return keys;
  }
  int wrapped = 0;
  const bool preferJapanese = EqualsNoCase(m_languages.GetLanguageName(), "japanese");
  qixString result = m_wrapper.WrapText(text, wrapped, preferJapanese);
  // The wrapper's tags hold no spaces, so this leaves them intact; a tag with an attribute would
  // be broken by it.
  if (wrapped > 0) ReplaceAll(result, " ", "&nbsp;");
  translated = result;
  return keys + wrapped;
}

void ShellSystemInterface::GetClipboardText(Rocket::Core::String& text)
{
  text = ::GetClipboardText();
}

// Without the leading :: the call would find this method again and recurse without end.
void ShellSystemInterface::SetClipboardText(const Rocket::Core::String& text)
{
  ::SetClipboardText(text);
}

Rocket::Core::Context* ShellSystemInterface::CreateContext(qixvRenderDevice& device, qixvUiView* view,
                                                           qixSettingsManager* settings, const qixString& name)
{
  DeleteUnusedRetired();
  // Owned locally until the context exists, so the early return below also deletes it.
  auto renderInterface = std::make_unique<qixvRocketRenderInterface>(device, view, m_connections, settings);
  const qixvRect viewport = device.GetViewport();
  Rocket::Core::Context* context = Rocket::Core::CreateContext(
      name, Rocket::Core::Vector2i(viewport.Width(), viewport.Height()), renderInterface.get());
  // A refused context (a name in use, the library not started) leaves the
  // library and the contexts of the other views alone.
  if (context == nullptr) return nullptr;
  m_contexts[context] = std::move(renderInterface);
  return context;
}

void ShellSystemInterface::DestroyContext(Rocket::Core::Context* context)
{
  if (context == nullptr) return;
  auto it = m_contexts.find(context);
  std::unique_ptr<qixvRocketRenderInterface> renderInterface;
  if (it != m_contexts.end()) {
    // Taken out of the map but kept alive across RemoveReference, since the context may still use
    // it while being destroyed. After that call the context pointer may dangle and is not used
    // again.
    renderInterface = std::move(it->second);
    m_contexts.erase(it);
  }
  context->RemoveReference();
  if (renderInterface != nullptr && renderInterface->GetReferenceCount() > 0)
    m_retired.push_back(std::move(renderInterface));
  renderInterface.reset();
  DeleteUnusedRetired();
}

qixvRocketRenderInterface* ShellSystemInterface::GetRenderInterface(Rocket::Core::Context* context) const
{
  auto it = m_contexts.find(context);
  return it == m_contexts.end() ? nullptr : it->second.get();
}

bool SetUiScripts(ShellSystemInterface* system, float scale)
{
  Rocket::Core::SetRenderInterface(nullptr);
  Rocket::Core::SetUiScale(scale);
  Rocket::Core::SetSystemInterface(system);
  // On failure this returns before the extensions, the icon scale and the fonts are set up.
  if (!Rocket::Core::Initialise() || !Rocket::Controls::Initialise()) return false;
  qixvInstallRocketExtensions();
  SetAnnotationInterfaceScale(scale);
  // Each script's font is looked up and loaded when text first needs it:
  // most sessions never show Chinese, Japanese or Korean text.
  static const char* const kFamilies[] = {"Latin", "Chinese", "Japanese", "Korean"};
  for (std::int32_t kind = 0; kind < 4; ++kind) {
    const char* family = kFamilies[kind];
    // The callback can run long after the loop, so it copies kind and family; family points to a
    // string literal, which lasts for the whole program. The order of kFamilies matters, because
    // kind is also the number passed to GetSystemFont.
    Rocket::Core::FontDatabase::AddFontFamilyOnDemand(family, [kind, family] {
      const qixSystemFont font = GetSystemFont(kind);
      return !font.file.empty() && Rocket::Core::FontDatabase::LoadFontFace(font.file, family, font.faceIndex);
    });
  }
  return true;
}

void ShutdownUiScripts()
{
  Rocket::Core::Shutdown();
}
