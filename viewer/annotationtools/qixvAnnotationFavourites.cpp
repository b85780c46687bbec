// The favourites manager: reading and ordering the ".ano" files, saving and
// removing favourites, the shortcut slots and the switch to the favourite
// tool. The favourite menus are in qixvAnnotationFavouriteMenus.cpp.
#include "viewer/annotationtools/qixvAnnotationFavourites.h"

#include "annotations/qixAnnotationXml.h"
#include "files/qixFile.h"
#include "files/qixFileSystem.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "viewer/annotationtools/qixvToolAnnotationFavourite.h"
#include "viewer/annotationtools/qixvToolManager.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// The favourites of each view's tool manager (main thread only).
std::map<const qixvToolManager*, qixvAnnotationFavouritesManager*>& Attached()
{
  // A function-local static is built at first use, so it does not depend on the initialization
  // order of other files. The map owns neither its keys nor its values, and AttachTools keeps it
  // current.
  static std::map<const qixvToolManager*, qixvAnnotationFavouritesManager*> attached;
  return attached;
}

// Built-in favourites first, then by title: a missing title first, titles
// byte by byte.
bool ComesBefore(const std::unique_ptr<qixvAnnotationFavourite>& a,
                 const std::unique_ptr<qixvAnnotationFavourite>& b)
{
  // When just one of the two is built-in, that one wins whatever the titles say.
  if (a->builtIn != b->builtIn)
    return a->builtIn;
  const std::optional<qixString> ta = a->GetTitle();
  const std::optional<qixString> tb = b->GetTitle();
  // Two missing titles must compare as equal, so the answer is false for both orders.
  // std::stable_sort needs that consistency and then keeps them in loading order.
  if (!ta)
    return tb.has_value();
  if (!tb)
    return false;
  // Comparison by bytes puts capitals before small letters: "Zebra" comes before "apple".
  return std::string_view(*ta) < std::string_view(*tb);
}

// The file-name form of a title. Leading dots and blanks go: a name
// beginning with "." would be a hidden file, which the folder listing skips.
qixString SafeBaseName(const qixString& title)
{
  // A safe name of ". .draft" becomes "draft", and one made of dots and blanks alone becomes
  // "annotation". The length limit is applied last, in bytes rather than characters.
  qixString base = MakeSafeFileName(title);
  const std::size_t start = base.find_first_not_of(". ");
  base = start == qixString::npos ? qixString() : base.substr(start);
  if (base.empty())
    base = "annotation";
  return base.LeftUtf8(static_cast<int>(qixvAnnotationFavouritesManager::kMaxBaseNameBytes));
}

}  // namespace

// ---------------------------------------------------------------------------
// One favourite

const qixXmlNode* qixvAnnotationFavourite::GetElement() const { return FindXmlElement(&document, ""); }

std::optional<qixString> qixvAnnotationFavourite::GetTitle() const
{
  // A missing title element gives no value, while an empty one gives an empty string. ComesBefore
  // relies on this difference.
  const qixXmlNode* title = FindXmlElement(FindXmlElement(&document, "qixviewstate"), "title");
  if (title == nullptr)
    return std::nullopt;
  return qixString(title->value(), title->value_size());
}

// ---------------------------------------------------------------------------
// Construction and the tools

qixvAnnotationFavouritesManager::qixvAnnotationFavouritesManager()
    : qixvAnnotationFavouritesManager(GetDefaultBuiltInFolder(), GetDefaultUserFolder())
{
}

qixvAnnotationFavouritesManager::qixvAnnotationFavouritesManager(const qixFilename& builtInFolder,
                                                                 const qixFilename& userFolder)
    : m_builtInFolder(builtInFolder), m_userFolder(userFolder)
{
}

// Detaching removes the map entry, so that Of cannot return a destroyed manager.
qixvAnnotationFavouritesManager::~qixvAnnotationFavouritesManager() { AttachTools(nullptr); }

qixFilename qixvAnnotationFavouritesManager::GetDefaultBuiltInFolder()
{
  return GetProgramResourceFolder("annotations");
}

qixFilename qixvAnnotationFavouritesManager::GetDefaultUserFolder()
{
  const qixFilename data(FolderAppData, true);
  // An empty result stands for no user folder, and LoadFolder skips an empty name.
  return data.empty() ? qixFilename() : data.Join("annotations");
}

void qixvAnnotationFavouritesManager::AttachTools(qixvToolManager* tools)
{
  auto& attached = Attached();
  if (m_tools != nullptr) {
    auto it = attached.find(m_tools);
    // The entry is erased only while it still names this manager. If another manager was attached
    // to the same tools later, it has replaced the entry and must keep it.
    if (it != attached.end() && it->second == this)
      attached.erase(it);
  }
  m_tools = tools;
  if (tools != nullptr)
    attached[tools] = this;
}

qixvAnnotationFavouritesManager* qixvAnnotationFavouritesManager::Of(const qixvToolManager* tools)
{
  const auto& attached = Attached();
  const auto it = attached.find(tools);
  return it == attached.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Reading

void qixvAnnotationFavouritesManager::Load()
{
  m_favourites.clear();
  m_usedNames.clear();
  LoadFolder(m_builtInFolder, true);
  LoadFolder(m_userFolder, false);
  // Sorting comes before numbering, so ids rise in list order. The counter is not reset on a
  // reload, which keeps an id held from an earlier load from matching a different favourite.
  std::stable_sort(m_favourites.begin(), m_favourites.end(), ComesBefore);
  for (auto& favourite : m_favourites)
    favourite->id = m_nextId++;
}

void qixvAnnotationFavouritesManager::LoadFolder(const qixFilename& folder, bool builtIn)
{
  if (folder.empty())
    return;
  for (const qixFilename& file : folder.GetFolderContents(FolderNoError))
    LoadFile(file, builtIn);
}

void qixvAnnotationFavouritesManager::LoadFile(const qixFilename& file, bool builtIn)
{
  if (!file.HasExtension("ano"))
    return;
  qixSimpleFile in(file, FileRead | FileNoThrow);
  if (!in.IsOpen())
    return;
  // A favourite is a few kilobytes; anything far larger is not read at all.
  if (in.GetSize() > kMaxFileBytes)
    return;
  qixString text = in.ReadString(0, kMaxFileBytes);
  auto favourite = std::make_unique<qixvAnnotationFavourite>();
  try {
    // The text is moved into the parser together with the same size limit as the read. The
    // favourite joins the list only after this succeeds, so a failure leaves no half-read entry.
    ParseAnnotationXml(favourite->document, std::move(text), kMaxFileBytes);
  } catch (const qixException&) {
    return;  // not XML, or beyond the limits: skipped like a file that does not open
  }
  favourite->builtIn = builtIn;
  favourite->baseName = file.GetNameWithoutExtension();
  favourite->file = file;
  // Names from both folders go into one list, so a new user file will not share a name with a
  // built-in favourite either.
  m_usedNames.push_back(favourite->baseName);
  m_favourites.push_back(std::move(favourite));
}

// ---------------------------------------------------------------------------
// Saving

qixString qixvAnnotationFavouritesManager::BeginSave(const qixAnnotationState& state)
{
  // The favourite joins the list before it has a name or a file. OnInputBox finds it as the last
  // element with the pending id, so nothing may be appended between the two calls.
  auto favourite = std::make_unique<qixvAnnotationFavourite>();
  qixXmlNode* element = state.WriteXml(&favourite->document, &favourite->document, true, 0.0f);
  SetXmlAttribute(element, "id", qixVariant("0"), &favourite->document);
  favourite->id = m_nextId++;
  m_pendingId = favourite->id;
  m_favourites.push_back(std::move(favourite));
  ++m_changeCount;
  return state.GetTitle();
}

void qixvAnnotationFavouritesManager::StartSave(const qixAnnotationState& state, qixvInputBox* inputBox)
{
  const qixString proposed = BeginSave(state);
  if (inputBox == nullptr) {
    // Without an input box the save counts as refused, which takes the entry just added by
    // BeginSave out again.
    OnInputBox(qixString(), false);
    return;
  }
  inputBox->Show(this, "[AnnotationNameSave]", "anno", proposed);
}

qixString qixvAnnotationFavouritesManager::MakeUniqueTitle(const qixString& text) const
{
  qixString result = text;
  // Numbers start at 2 and are added to the original text, not to the previous attempt: when
  // "Note" and "Note 2" are taken, the result is "Note 3".
  for (int n = 2;; ++n) {
    const bool taken = std::any_of(m_favourites.begin(), m_favourites.end(), [&](const auto& favourite) {
      return favourite->id != m_pendingId && favourite->GetTitle().value_or(qixString()) == result;
    });
    if (!taken)
      return result;
    result = text + " " + std::to_string(n);
  }
}

void qixvAnnotationFavouritesManager::OnInputBox(const qixString& text, bool accepted)
{
  // A result that does not belong to the last entry is ignored, for example one arriving after
  // Remove has dropped the pending favourite. The emptiness test guards the call of back().
  if (m_favourites.empty() || m_favourites.back()->id != m_pendingId)
    return;
  qixvAnnotationFavourite& favourite = *m_favourites.back();
  m_pendingId = -1;
  // An empty name is a refusal, whatever titles the others have.
  if (!accepted || text.empty()) {
    m_favourites.pop_back();
    return;
  }
  const qixString title = MakeUniqueTitle(text);
  const qixString cut = SafeBaseName(title);
  // A name in use, also by a file that was not read, is never written over.
  const auto used = [this](const qixString& base) {
    // Names are compared without regard to case because some file systems treat "Note.ano" and
    // "note.ano" as one file. The disk is asked as well, since LoadFile records just the files it
    // could parse.
    return std::any_of(m_usedNames.begin(), m_usedNames.end(),
                       [&](const qixString& name) { return EqualsNoCase(name, base); }) ||
           m_userFolder.Join(base + ".ano").Exists();
  };
  qixString base = cut;
  // The suffix starts at 0 and replaces the previous one: if "note" and "note0" are used, "note1"
  // is tried. The base is shortened by the suffix's length, so a name already at kMaxBaseNameBytes
  // does not grow past it.
  for (int k = 0; used(base); ++k) {
    const qixString suffix = std::to_string(k);
    base = cut.LeftUtf8(static_cast<int>(kMaxBaseNameBytes - suffix.size())) + suffix;
  }
  // The title in the document is replaced before printing, so that the file carries the name made
  // unique above rather than the one proposed at the start.
  qixXmlNode* element = FindXmlElement(&favourite.document, "qixviewstate");
  if (qixXmlNode* titleNode = FindXmlElement(element, "title"))
    SetXmlValue(titleNode, title, &favourite.document);
  // The folder is created at this late point, so a refused save leaves no empty folder behind.
  m_userFolder.CreateFolder();
  const qixString printed = PrintXmlNode(element != nullptr ? element : favourite.GetElement());
  const qixFilename path = m_userFolder.Join(base + ".ano");
  qixSimpleFile out(path, FileWrite);
  out.WriteString(printed);
  out.SetEof();
  out.Close();
  // Name and path are recorded after the file steps. If one of those throws, the favourite has no
  // file path, a case Remove allows for. A saved favourite stays at the end of the list until the
  // next Load sorts it.
  favourite.baseName = base;
  favourite.file = path;
  m_usedNames.push_back(base);
  ++m_changeCount;
  Stored();
}

void qixvAnnotationFavouritesManager::OnInputBoxResult(const qixString& text, bool isOk, const qixString&)
{
  // Exceptions end here instead of passing into the input box that made the call. The block also
  // covers the onStored callback, which runs inside OnInputBox.
  try {
    OnInputBox(text, isOk);
  } catch (const qixException& e) {
    if (reportFailure)
      reportFailure(e);
    else
      LogMessage("Favourite annotation not saved: " + e.GetMessage());
  }
}

void qixvAnnotationFavouritesManager::Stored()
{
  if (onStored)
    onStored();
}

// ---------------------------------------------------------------------------
// Menu items, shortcuts and the tool

std::int32_t qixvAnnotationFavouritesManager::ParsePosition(const qixString& itemId, std::size_t prefixLength)
{
  // At least one digit and at most nine are accepted. The largest value, 999999999, fits in 32
  // bits, so the sum below cannot overflow. With prefix length 11, "annosubmenu12" gives 12; the
  // prefix text itself is not compared.
  if (itemId.size() <= prefixLength || itemId.size() > prefixLength + 9)
    return -1;
  std::int32_t position = 0;
  for (std::size_t i = prefixLength; i < itemId.size(); ++i) {
    if (itemId[i] < '0' || itemId[i] > '9')
      return -1;
    position = position * 10 + (itemId[i] - '0');
  }
  return position;
}

const qixvAnnotationFavourite* qixvAnnotationFavouritesManager::GetFavourite(std::size_t position) const
{
  return position < m_favourites.size() ? m_favourites[position].get() : nullptr;
}

// Ids stay the same when a removal shifts the positions, which is why the shortcuts and the
// favourite tool hold ids while menu items hold positions.
const qixvAnnotationFavourite* qixvAnnotationFavouritesManager::FindFavourite(std::int32_t id) const
{
  for (const auto& favourite : m_favourites)
    if (favourite->id == id)
      return favourite.get();
  return nullptr;
}

void qixvAnnotationFavouritesManager::Remove(const qixString& itemId)
{
  const std::int32_t position = ParsePosition(itemId, 11);
  if (position < 0 || static_cast<std::size_t>(position) >= m_favourites.size())
    return;
  const qixvAnnotationFavourite& favourite = *m_favourites[position];
  // Built-in favourites are part of the program; a favourite never written
  // has no file.
  if (favourite.builtIn)
    return;
  if (!favourite.file.empty())
    favourite.file.Delete();
  // Shortcuts to this favourite are dropped while the reference is still valid; the erase from
  // m_favourites below destroys the object it refers to. Continuing from the iterator that erase
  // returns keeps the loop valid.
  for (auto it = m_shortcuts.begin(); it != m_shortcuts.end();)
    it = it->second == favourite.id ? m_shortcuts.erase(it) : std::next(it);
  // Forgetting the pending id makes OnInputBox ignore a name that is entered afterwards.
  if (favourite.id == m_pendingId)
    m_pendingId = -1;
  m_favourites.erase(m_favourites.begin() + position);
  ++m_changeCount;
  Stored();
}

void qixvAnnotationFavouritesManager::SwitchTool(const qixvAnnotationFavourite& favourite)
{
  if (m_tools == nullptr)
    return;
  // The id goes along with the document so that Activate can later tell which favourite the tool
  // is placing.
  auto* params = new qixvToolAnnoationFavouriteConstructParams(&favourite.document, qixString(), favourite.id);
  m_tools->SetTool(qixvToolFavouriteId, params, false);
}

std::int32_t qixvAnnotationFavouritesManager::Activate(const qixString& itemId)
{
  const std::int32_t position = ParsePosition(itemId, 11);
  if (position >= 0 && static_cast<std::size_t>(position) < m_favourites.size()) {
    const qixvAnnotationFavourite& favourite = *m_favourites[position];
    m_currentFavourite = favourite.id;
    // The favourite tool already placing this favourite goes on as it is.
    if (m_tools != nullptr && m_tools->GetCurrentToolId() == qixvToolFavouriteId) {
      const auto* tool = dynamic_cast<const qixvToolAnnotationFavourite*>(m_tools->GetCurrentTool());
      // A current tool that fails the cast is left alone too, just like one that already places
      // this favourite.
      if (tool == nullptr || tool->GetFavouriteIndex() == favourite.id)
        return position;
    }
    SwitchTool(favourite);
    return position;
  }
  // An item id that names no favourite ends the favourite mode. The pointer tool is set only if a
  // favourite was current, so repeating such a call does not switch tools again.
  if (m_currentFavourite != -1) {
    m_currentFavourite = -1;
    if (m_tools != nullptr)
      m_tools->SetTool(qixvToolPointerId, nullptr, true);
  }
  return -1;
}

std::int32_t qixvAnnotationFavouritesManager::GetFavouriteId(const qixString& itemId) const
{
  // The two menus use prefixes of different length: "setfaveshortcut3" has 15 characters before
  // the number and "annosubmenu3" has 11, and both lead to position 3.
  const std::size_t prefix = StartsWith(itemId, "setfave", false) ? 15 : 11;
  const std::int32_t position = ParsePosition(itemId, prefix);
  const qixvAnnotationFavourite* favourite = position < 0 ? nullptr : GetFavourite(position);
  return favourite != nullptr ? favourite->id : -1;
}

void qixvAnnotationFavouritesManager::SetShortcut(const qixString& slotId, std::int32_t favouriteId)
{
  // The place in this table is the offset from kFirstShortcutKey, so "c3" is stored under that key
  // plus 2. A slot set again takes the new favourite, and an unknown slot id changes nothing.
  static const char* const kSlots[] = {"c1", "c2", "c3", "c4", "c5"};
  for (std::int32_t i = 0; i < 5; ++i)
    if (slotId == kSlots[i])
      m_shortcuts[kFirstShortcutKey + i] = favouriteId;
}

std::int32_t qixvAnnotationFavouritesManager::GetShortcut(std::int32_t keyCode) const
{
  const auto it = m_shortcuts.find(keyCode);
  return it == m_shortcuts.end() ? -1 : it->second;
}

void qixvAnnotationFavouritesManager::ActivateShortcut(std::int32_t keyCode)
{
  // The slot holds an id, so the favourite is looked up afresh at each key press, and nothing
  // happens if it is no longer in the list.
  const qixvAnnotationFavourite* favourite = FindFavourite(GetShortcut(keyCode));
  if (favourite != nullptr)
    SwitchTool(*favourite);
}
