/*
 * Turns the chooser's settings into a platform::dialogs request, shows it and converts the answer
 * to paths. The open and folder dialogs share ShowDialog, which attaches a listener for the time
 * of the call, while SaveFile builds its own request without one. Filters live in two maps under
 * the same UTF-16 key, extensions and joined pattern, and the selected filter number is worked out
 * again after each change to the filters or the default extension. Showing a dialog leaves these
 * settings untouched.
 */
#include "files/qixFileChooserWin32.h"

#include "files/qixFileChooserEventsWin32.h"
#include "foundation/qixLogger.h"
#include "platform/dialogs/Dialogs.h"

namespace {

namespace dlg = platform::dialogs;

// The extensions jpg and png with ";" give "*.jpg;*.png"; an empty list gives the empty text.
qixString JoinPatterns(const std::vector<qixString>& extensions, const char* separator)
{
  qixString text;
  for (const qixString& extension : extensions) {
    if (!text.empty())
      text += separator;
    text += "*." + extension;
  }
  return text;
}

std::vector<std::string> ToStd(const std::vector<qixString>& texts)
{
  return std::vector<std::string>(texts.begin(), texts.end());
}

// Holds the dialog's reference to the listener while the dialog is shown
// and drops it afterwards, on every path.
class ListenerReference final {
 public:
  explicit ListenerReference(qixFileChooserEventsWin32* events) : m_events(events) { m_events->AddRef(); }
  ~ListenerReference() { m_events->Release(); }
  ListenerReference(const ListenerReference&) = delete;
  ListenerReference& operator=(const ListenerReference&) = delete;

 private:
  qixFileChooserEventsWin32* m_events;
};

// An answer that carries no reason leaves no log entry.
void LogUnavailable(const dlg::Answer& answer)
{
  if (!answer.unavailable.empty())
    LogMessage("File dialog not shown: " + qixString(answer.unavailable));
}

}  // namespace

qixFileChooserWin32::qixFileChooserWin32(const qixString& title, const qixFilename& initialFolder,
                                         std::uint64_t owner)
    : m_title(Utf8ToUtf16(title)), m_initialFolder(initialFolder), m_owner(owner)
{
}

qixFileChooserWin32::qixFileChooserWin32(const qixString& title, const qixFilename& initialFolder,
                                         const qixString& defaultName, const qixString& defaultExtension,
                                         std::uint64_t owner)
    : m_title(Utf8ToUtf16(title)),
      m_initialFolder(initialFolder),
      m_defaultName(defaultName),
      m_defaultExtension(defaultExtension),
      m_owner(owner)
{
}

qixFileChooserWin32::~qixFileChooserWin32() = default;

void qixFileChooserWin32::AddFilter(const qixString& name, const std::vector<qixString>& extensions)
{
  const qixWideString key = Utf8ToUtf16(name);
  std::vector<qixString>& list = m_filters[key];
  list.insert(list.end(), extensions.begin(), extensions.end());
  // Rebuilt from the whole list, since a repeated name extends its earlier filter. This also gives
  // every key of m_filters a pattern, which GetFilters relies on when it calls at().
  m_patterns[key] = JoinPatterns(list, ";");
  UpdateFilterIndex();
}

void qixFileChooserWin32::SetDefaultExtension(const qixString& extension)
{
  m_defaultExtension = extension;
  UpdateFilterIndex();
}

void qixFileChooserWin32::UpdateFilterIndex()
{
  // Without a default extension the index keeps its earlier value, as it does when no filter holds
  // the extension.
  if (m_defaultExtension.empty())
    return;
  // Filter numbers start at 1 and follow the iteration order of m_filters, the order in which
  // GetFilters lists them.
  int number = 1;
  for (const auto& [name, extensions] : m_filters) {
    for (const qixString& extension : extensions) {
      if (extension == m_defaultExtension) {
        m_filterIndex = number;
        // Leaves only the inner loop, so the last matching filter wins: with default png and
        // filters holding jpg, png, and png with gif, the index ends as 3.
        break;
      }
    }
    ++number;
  }
}

std::vector<qixFileChooserFilter> qixFileChooserWin32::GetFilters(bool forOpen) const
{
  std::vector<qixFileChooserFilter> filters;
  for (const auto& [key, extensions] : m_filters) {
    qixFileChooserFilter filter;
    // The shown name includes its patterns, as in "Images (*.jpg,*.png)".
    filter.name = Utf16ToUtf8(key) + " (" + JoinPatterns(extensions, ",") + ")";
    filter.extensions = extensions;
    filter.pattern = m_patterns.at(key);
    filters.push_back(std::move(filter));
  }
  // Only the file-open dialogs get this fallback; folder and save requests may go out with no
  // filters.
  if (filters.empty() && forOpen)
    filters.push_back({"All Files", {}, "*.*"});
  return filters;
}

void qixFileChooserWin32::SetDialogWindow(std::uint64_t window)
{
  // The listener may write the window from another thread while GetDialogWindow reads it.
  qixScopedLock lock(m_lock);
  m_dialogWindow = window;
}

std::uint64_t qixFileChooserWin32::GetDialogWindow()
{
  qixScopedLock lock(m_lock);
  return m_dialogWindow;
}

std::vector<qixString> qixFileChooserWin32::ShowDialog(Pick pick)
{
  dlg::Request request;
  request.kind = pick == Pick::Files ? dlg::Kind::OpenFiles : pick == Pick::File ? dlg::Kind::OpenFile
                                                                                  : dlg::Kind::Folder;
  request.title = Utf16ToUtf8(m_title);
  request.initialFolder = m_initialFolder;
  request.defaultExtension = m_defaultExtension;
  for (const qixFileChooserFilter& f : GetFilters(pick != Pick::Folder))
    request.filters.push_back({f.name, ToStd(f.extensions), f.pattern});
  request.filterIndex = m_filterIndex;
  request.parent = m_owner;

  // The count goes from 1 to 2 while dialogReference lives, back to 1 at the end of the block, and
  // to 0 at the Release below, which deletes the listener.
  qixFileChooserEventsWin32* events = new qixFileChooserEventsWin32(this);
  dlg::Answer answer;
  {
    ListenerReference dialogReference(events);
    request.onTypeChange = [events](std::uint64_t window) { events->OnTypeChange(window); };
    answer = dlg::Show(request);
  }
  events->Release();
  // Forgets the reported window once the dialog has ended, so GetDialogWindow doesn't return a
  // stale one.
  SetDialogWindow(0);
  LogUnavailable(answer);

  std::vector<qixString> results(answer.paths.begin(), answer.paths.end());
  // OpenFile and ChooseFolder call front() on the result, which needs at least one element;
  // OpenFiles may return an empty list.
  if (pick != Pick::Files && results.empty())
    results.emplace_back();
  return results;
}

std::vector<qixString> qixFileChooserWin32::OpenFiles()
{
  return ShowDialog(Pick::Files);
}

qixString qixFileChooserWin32::OpenFile()
{
  return ShowDialog(Pick::File).front();
}

qixString qixFileChooserWin32::ChooseFolder()
{
  return ShowDialog(Pick::Folder).front();
}

qixString qixFileChooserWin32::SaveFile()
{
  dlg::Request request;
  request.kind = dlg::Kind::Save;
  request.title = Utf16ToUtf8(m_title);
  // The name may carry the folder to start in, as the platform's save
  // dialogs take it.
  const qixFilename name(m_defaultName);
  const int separator = name.FindLastSeparator();
  // A separator at position 0 counts too. A plain name such as "a.pdf" has none and goes whole
  // into defaultName.
  if (separator >= 0) {
    request.initialFolder = name.GetFolder();
    request.defaultName = name.GetName();
  } else {
    request.defaultName = m_defaultName;
  }
  request.defaultExtension = m_defaultExtension;
  for (const qixFileChooserFilter& f : GetFilters(false))
    request.filters.push_back({f.name, ToStd(f.extensions), f.pattern});
  request.filterIndex = m_filterIndex;
  request.confirmOverwrite = true;
  request.parent = m_owner;

  const dlg::Answer answer = dlg::Show(request);
  LogUnavailable(answer);
  return answer.paths.empty() ? qixString() : qixString(answer.paths.front());
}
