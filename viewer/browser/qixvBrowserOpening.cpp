// Slides leaving the browser: a click on an entry, the case view (several
// slides, or the slides of a folder, as one document), the neighbour of a
// slide in the listing, and the favourites' rename and delete.
#include "foundation/qixFilename.h"
#include "foundation/qixLogger.h"
#include "foundation/qixUrlScheme.h"
#include "rocket/Core/Element.h"
#include "viewer/browser/qixvBrowser.h"

#include <atomic>

using Rocket::Core::Element;


qixString qixvBrowser::EntryIdOfBox(Element* box) const
{
  Element* entry = EntryOfBox(box);
  return entry != nullptr ? qixString(entry->GetId()) : qixString();
}

void qixvBrowser::OpenPath(const qixString& path) { OpenPaths({path}); }

// Two or more paths open at once as one text. A single path is treated as a folder: only its
// listing job starts here, and FinishCaseView opens the slides later. Assigning m_caseJob drops
// the job of an earlier case view that has not been finished.
void qixvBrowser::OpenPaths(const std::vector<qixString>& paths)
{
  if (paths.empty()) return;
  qixString text;
  if (paths.size() > 1) {
    // With keepAll true nothing is filtered, so a path whose extension is not in m_fileTypes stays
    // in: "a.x" and "b.y" give "a.x|b.y".
    text = JoinOpenablePaths(paths, true);
  } else {
    // The folder is listed on a job like every listing (the main thread
    // never lists a folder); its slides open together once it is done.
    std::shared_ptr<qixServeConnection> connection;
    // Saved and put back around CreateProvider, so that preparing a case view cannot change the
    // search the browser is showing.
    qixvBrowserSearchQuery savedQuery = m_searchQuery;
    std::unique_ptr<qixvBrowserProvider> provider = CreateProvider(paths.front(), connection);
    m_searchQuery = savedQuery;
    provider->SetConnection(connection);
    provider->SetPath(paths.front());
    m_caseJob = std::make_unique<qixvBrowserJob>();
    // The job gets a fresh query, whose IsSearch is false, and not m_searchQuery, so a search on
    // show does not carry over to this folder.
    m_caseJob->Start(std::move(provider), qixvBrowserSearchQuery(), paths.front(), m_fileTypes, true);
    return;
  }
  if (!text.empty() && m_opening != nullptr) m_opening->Open({qixvOpenWay::BrowserCase, {text}, -2});
}

void qixvBrowser::FinishCaseView()
{
  if (!m_caseJob || !m_caseJob->IsDone()) return;
  // Moved out of the member first: the result is handled once, a later call finds no job, and the
  // job is freed on each return below.
  std::unique_ptr<qixvBrowserJob> job = std::move(m_caseJob);
  const qixException error = job->GetProvider()->GetLastError();
  if (error.GetErrorCode() != 0) {
    if (m_host != nullptr) m_host->ShowError("error", error);
    return;
  }
  std::vector<qixString> slides;
  // Only the first group is read. Folders in it fail IsFilePath, and the five characters of
  // "file:" are cut off, so "file:/a/b.x" becomes "/a/b.x".
  if (!job->GetItems().empty())
    for (const qixvBrowserEntry& entry : job->GetItems().front().Entries)
      if (IsFilePath(entry.Path)) slides.push_back(entry.Path.substr(5));
  const qixString text = JoinOpenablePaths(slides, false);
  if (!text.empty() && m_opening != nullptr) m_opening->Open({qixvOpenWay::BrowserCase, {text}, -2});
}

qixString qixvBrowser::JoinOpenablePaths(const std::vector<qixString>& paths, bool keepAll) const
{
  qixString text;
  for (const qixString& path : paths) {
    // A path that IsSupportedUrl accepts needs no listed extension; for the others the lower-case
    // extension must be in m_fileTypes.
    bool takes = keepAll || IsSupportedUrl(path);
    if (!takes) {
      const qixString extension = qixFilename(path).GetExtensionLower();
      takes = std::find(m_fileTypes.begin(), m_fileTypes.end(), extension) != m_fileTypes.end();
    }
    if (takes) text += (text.empty() ? "" : "|") + path;
  }
  return text;
}

// isNext is written only when the result is true. With entries A, B, C and B shown, opening A
// gives false in isNext and opening C gives true.
bool qixvBrowser::IsAdjacentSlide(const qixString& shown, const qixString& opened, bool& isNext) const
{
  // OpenAdjacentSlide sets the guard while it opens a slide, so a question asked from inside that
  // call is answered with false.
  if (m_neighbourGuard) return false;
  const qixString a = "file:" + shown;
  const qixString b = "file:" + opened;
  for (std::size_t i = 0; i < m_checkBoxes.size(); ++i) {
    if (EntryIdOfBox(m_checkBoxes[i]) != a) continue;
    if (i > 0 && EntryIdOfBox(m_checkBoxes[i - 1]) == b) {
      isNext = false;
      return true;
    }
    if (i + 1 < m_checkBoxes.size() && EntryIdOfBox(m_checkBoxes[i + 1]) == b) {
      isNext = true;
      return true;
    }
    return false;
  }
  return false;
}

void qixvBrowser::OpenAdjacentSlide(const qixString& path, bool next)
{
  const qixString a = "file:" + path;
  for (std::size_t i = 0; i < m_checkBoxes.size(); ++i) {
    if (EntryIdOfBox(m_checkBoxes[i]) != a) continue;
    // Nothing comes before the first entry, and i - 1 on the unsigned index would wrap to the
    // largest value.
    if (!next && i == 0) return;
    const std::size_t neighbour = next ? i + 1 : i - 1;
    if (neighbour >= m_checkBoxes.size()) continue;
    const qixString id = EntryIdOfBox(m_checkBoxes[neighbour]);
    // Only the direct neighbour counts: if it is a folder nothing opens, and the walk does not
    // look for a slide beyond it.
    if (id.size() >= 4 && CompareNoCase(id.substr(0, 4), "file") == 0 && m_opening != nullptr) {
      m_neighbourGuard = true;
      m_opening->Open({qixvOpenWay::Browser, {id.substr(5)}, -2});
      m_neighbourGuard = false;
    }
    return;
  }
}

void qixvBrowser::OpenEntry(const qixString& entryId)
{
  if (!IsFilePath(entryId) || m_opening == nullptr) return;
  m_opening->Open({qixvOpenWay::Browser, {PathLocation(entryId)}, -2});
  if (static_cast<bool>(Setting(45, qixVariant(false)))) Show(kHide, true, false);
}

void qixvBrowser::RenameFavourite(const qixString& path)
{
  const auto found = m_favourites.Items.find(path);
  // The lookup may treat differently written keys as equal, so the key found must also match the
  // path exactly.
  if (found == m_favourites.Items.end() || found->first != path) return;
  qixvInputBox* box = m_inputBox ? m_inputBox() : nullptr;
  if (box == nullptr) return;
  m_renamePath = path;
  box->Show(this, "[BrowseRename]", "rename", found->second);
}

void qixvBrowser::DeleteFavourite(const qixString& path)
{
  // erase returns the number of items removed; for a path that is no favourite nothing is saved or
  // listed again.
  if (m_favourites.Items.erase(path) == 0) return;
  m_favourites.Save();
  Refresh(true);
}
