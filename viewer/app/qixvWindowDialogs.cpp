// The file dialogs of the top-level window (declared in qixvTopLevelWindow.h).
#include "files/qixFileChooserWin32.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "image/qixImageFormatRegistry.h"
#include "viewer/app/qixvTopLevelWindow.h"

#include <algorithm>

#include <SDL.h>
#include <SDL_syswm.h>  // last: it brings X11's macros

namespace {

struct SaveFilter {
  const char* description;
  std::vector<qixString> extensions;
};

struct SaveKind {
  std::vector<SaveFilter> filters;
  const char* defaultExtension;
};

// The save kinds 0 to 4, their filters in the order added.
const std::vector<SaveKind>& SaveKinds()
{
  static const std::vector<SaveKind> kinds = {
      {{{"JPEG Image", {"jpg", "jpeg"}}, {"Windows Bitmap", {"bmp"}}, {"Tagged Image File Format", {"tif", "tiff"}}},
       "jpg"},
      {{{"Comma Separated Values", {"csv"}}}, "csv"},
      {{{"Ostrel Digital Pathology Annotations", {"qixa"}}}, "qixa"},
      {{{"QIX.view Recording", {"qixvr"}}}, "qixvr"},
      {{{"PDF", {"pdf"}}}, "pdf"},
  };
  return kinds;
}

// Hides the application's windows for the time of a dialog.
class HiddenWindows final {
 public:
  explicit HiddenWindows(qixvWindowApp& app) : m_app(app) { m_app.ShowAllWindows(false); }
  ~HiddenWindows() { m_app.ShowAllWindows(true); }
  HiddenWindows(const HiddenWindows&) = delete;
  HiddenWindows& operator=(const HiddenWindows&) = delete;

 private:
  qixvWindowApp& m_app;
};

// The X11 window behind an SDL window, 0 when there is none.
std::uint64_t X11WindowOf(void* nativeWindow)
{
  if (!nativeWindow)
    return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(nativeWindow), &info))
    return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11)
    return static_cast<std::uint64_t>(info.info.x11.window);
#endif
  return 0;
}

// What every dialog does after it closed: the clicks, moves and keys the
// window received meanwhile are not the user's next input (the dialog is
// modal, but the window system may still give the window the keyboard
// while it stands: what was typed there was meant for the dialog), and the
// cursor is the arrow again. Key releases stay, so that no key is taken
// to be held.
void AfterDialog(qixvWin32WindowBase& window, platform::window::WindowSystem& system)
{
  namespace win = platform::window;
  for (win::EventType type : {win::EventType::MouseMove, win::EventType::ButtonDown, win::EventType::ButtonUp,
                              win::EventType::Wheel, win::EventType::KeyDown, win::EventType::TextInput,
                              win::EventType::TextEditing})
    system.DropEvents(type);
  window.SetCursor(0);
}

qixString Translate(qixvWindowApp& app, const qixString& titleKey)
{
  qixLanguageManager* language = app.GetLanguage();
  return language ? language->TranslateText(titleKey, qixString(), qixString()) : titleKey;
}

}  // namespace

qixFilename qixvWin32Window::SaveFileDialog(int kind, const qixString& titleKey, const qixString& defaultName,
                                            const qixString& defaultExtension)
{
  qixSettingsManager& settings = m_app.GetSettings();
  qixString extension = defaultExtension;
  if (extension.empty())
    extension = settings.GetSettingByName("export", titleKey, qixVariant(qixString())).GetString();

  qixFileChooserWin32 chooser(Translate(m_app, titleKey), qixFilename(), defaultName, extension,
                              X11WindowOf(m_system.GetNativeWindow(m_window)));
  if (kind >= 0 && static_cast<std::size_t>(kind) < SaveKinds().size()) {
    const SaveKind& saveKind = SaveKinds()[kind];
    for (const SaveFilter& filter : saveKind.filters)
      chooser.AddFilter(filter.description, filter.extensions);
    if (extension.empty())
      chooser.SetDefaultExtension(saveKind.defaultExtension);
  }
  qixString path;
  {
    HiddenWindows hidden(m_app);
    path = chooser.ShowSave();
  }
  AfterDialog(*this, m_system);

  const qixFilename result(path);
  const qixString chosen = result.GetExtension();
  if (!chosen.empty() && chosen != extension)
    settings.SetSettingByName("export", titleKey, qixVariant(chosen), 0);
  return result;
}

qixString qixvWin32Window::OpenFileDialog(const qixString& titleKey,
                                          const std::vector<qixImageFormatListing>& formats)
{
  qixFileChooserWin32 chooser(Translate(m_app, titleKey), qixFilename(),
                              X11WindowOf(m_system.GetNativeWindow(m_window)));
  std::vector<qixString> all;
  for (const qixImageFormatListing& format : formats) {
    for (const qixString& extension : format.extensions) {
      if (std::find(all.begin(), all.end(), extension) == all.end())
        all.push_back(extension);
    }
  }
  chooser.AddFilter("All Slides", all);
  for (const qixImageFormatListing& format : formats)
    chooser.AddFilter(format.description, format.extensions);

  qixString path;
  {
    HiddenWindows hidden(m_app);
    path = chooser.ShowOpen();
  }
  AfterDialog(*this, m_system);
  return path;
}

qixString qixvWin32Window::FolderDialog(const qixString& titleKey, const qixString& initialFolder)
{
  qixFileChooserWin32 chooser(Translate(m_app, titleKey), qixFilename(initialFolder, false),
                              X11WindowOf(m_system.GetNativeWindow(m_window)));
  qixString path;
  {
    HiddenWindows hidden(m_app);
    path = chooser.ShowFolder();
  }
  AfterDialog(*this, m_system);
  return path;
}
