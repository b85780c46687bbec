#pragma once
// Favourite annotations: the view's list of saved annotations that can be
// placed again, their ".ano" files in the built-in and the user folder,
// the five Ctrl+digit shortcut slots, and the favourites sub-menu of the
// create drop-down with its shortcut menus.
//
// Files: one "qixviewstate" element per file, printed in the XML printer's
// layout (one element per line, tab indentation), UTF-8 without byte-order
// mark or declaration; its "id" attribute is "0" and its "title" the
// favourite's name. Only the extension ("ano", any case) decides what is
// read. The built-in folder is "annotations" beside the program and is only
// read; the user folder is the application data folder ($XDG_DATA_HOME,
// else ~/.local/share) joined with the company and product names and
// "annotations", created on the first save.
//
// Order: built-in favourites first, then by title (a missing title first,
// titles byte-wise, so "Z" before "a"); the sort is stable. Menu items name
// favourites by list position ("annosubmenu" + position, "setfaveshortcut"
// + position); shortcuts and tool parameters by id. Ids are given in list
// order when loading and are never given twice in a manager's life, so a
// shortcut never places another favourite than the one bound; removing a
// favourite clears the shortcuts bound to it.
//
// Main thread only; no locks.
#include "annotations/qixAnnotationState.h"
#include "files/qixFilename.h"
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvMenu.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class qixException;
class qixvMenuListener;
class qixvToolManager;

// One favourite: its XML (the first element is the template), its id, where
// it was read from, and its file's name without folder and extension (empty
// until a new favourite is saved).
class qixvAnnotationFavourite final {
 public:
  qixXmlDocument document;
  std::int32_t id = 0;
  bool builtIn = false;
  qixString baseName;
  // The file it was read from or written to (empty until then). Removing
  // deletes this file: its extension may be "ANO", which a file system that
  // tells case apart would not find under base name + ".ano".
  qixFilename file;

  // The document's first element (any name), or null.
  const qixXmlNode* GetElement() const;
  // The "title" child of the first "qixviewstate" element; none when either
  // is missing.
  std::optional<qixString> GetTitle() const;
};

class qixvAnnotationFavouritesManager : public qixvInputBoxListener {
 public:
  // Largest favourite file that is read, in bytes (bigger ones are skipped).
  static constexpr std::int64_t kMaxFileBytes = 4LL << 20;
  // Longest base name of a saved favourite, in bytes.
  static constexpr std::size_t kMaxBaseNameBytes = 50;
  // Key codes of the digits 1 to 5 (the slots "c1" to "c5").
  static constexpr std::int32_t kFirstShortcutKey = 3;
  static constexpr std::int32_t kLastShortcutKey = 7;

  // No favourites yet (Load reads them); the folders are the program's and
  // the user's (GetDefaultBuiltInFolder, GetDefaultUserFolder).
  qixvAnnotationFavouritesManager();
  // The same with other folders (tests, portable installs).
  qixvAnnotationFavouritesManager(const qixFilename& builtInFolder, const qixFilename& userFolder);
  ~qixvAnnotationFavouritesManager() override;
  qixvAnnotationFavouritesManager(const qixvAnnotationFavouritesManager&) = delete;
  qixvAnnotationFavouritesManager& operator=(const qixvAnnotationFavouritesManager&) = delete;

  // "annotations" beside the program, or share/qix/annotations of its
  // installed prefix (GetProgramResourceFolder).
  static qixFilename GetDefaultBuiltInFolder();
  // The application data folder, company, product, "annotations".
  static qixFilename GetDefaultUserFolder();
  const qixFilename& GetBuiltInFolder() const { return m_builtInFolder; }
  const qixFilename& GetUserFolder() const { return m_userFolder; }

  // --- The view's tools -----------------------------------------------------
  // The tool manager that Activate and the shortcuts switch (borrowed; null
  // detaches). The favourite tool and the pointer tool find this manager
  // from theirs through Of.
  void AttachTools(qixvToolManager* tools);
  qixvToolManager* GetTools() const { return m_tools; }
  // The favourites attached to the tool manager, or null.
  static qixvAnnotationFavouritesManager* Of(const qixvToolManager* tools);

  // --- Reading --------------------------------------------------------------
  // Reads both folders (a missing folder gives nothing), sorts and numbers
  // the favourites. Throws the file layer's qixException 6 when a folder
  // that exists cannot be listed.
  void Load();
  // Appends the file's favourite (unsorted, without id). Files without the
  // extension "ano", that do not open, are larger than kMaxFileBytes or are
  // not well-formed XML within the nesting limit are skipped without a
  // message. Read errors of a file that opened pass on.
  void LoadFile(const qixFilename& file, bool builtIn);

  // --- Saving ---------------------------------------------------------------
  // Appends a pending favourite made of the state (owner attributes, view
  // angle 0, "id" "0") and answers its title as the proposed name.
  qixString BeginSave(const qixAnnotationState& state);
  // BeginSave, then the input box asks for the name with this manager as
  // listener ("[AnnotationNameSave]", icon "anno"). Without a box the
  // pending favourite is dropped at once.
  void StartSave(const qixAnnotationState& state, qixvInputBox* inputBox);
  // Finishes the pending favourite under a unique title (refused or empty:
  // it is dropped, the list is as before). Throws the file layer's
  // qixException when the file cannot be written; the favourite then stays
  // listed, with its new title and without a base name.
  void OnInputBox(const qixString& text, bool accepted);
  // The input box's answer: OnInputBox, with a failed write reported through
  // reportFailure instead of thrown.
  void OnInputBoxResult(const qixString& text, bool isOk, const qixString& action) override;
  // The text, or the text + " 2", " 3" ... while another favourite (the
  // pending one aside) has that title.
  qixString MakeUniqueTitle(const qixString& text) const;

  // --- Menu items -----------------------------------------------------------
  // Removes the user favourite of an "annosubmenu" item: its file, its
  // entry and the shortcuts bound to it. Built-in favourites and unknown
  // positions are left alone.
  void Remove(const qixString& itemId);
  // Makes the favourite of an "annosubmenu" item current and switches to
  // the favourite tool (not when it is the current tool already); answers
  // its position. An unknown position clears the current favourite (the
  // pointer tool comes back when there was one) and answers -1.
  std::int32_t Activate(const qixString& itemId);
  // The id of the favourite of a "setfaveshortcut" or "annosubmenu" item, or
  // -1.
  std::int32_t GetFavouriteId(const qixString& itemId) const;
  // Binds a slot ("c1" to "c5") to a favourite id (-1 unbinds); other slot
  // ids are ignored.
  void SetShortcut(const qixString& slotId, std::int32_t favouriteId);
  // The favourite bound to a key code (3 to 7), or -1.
  std::int32_t GetShortcut(std::int32_t keyCode) const;
  // Ctrl with a digit 1 to 5 (key codes 3 to 7): the favourite tool with the
  // bound favourite; nothing when the key is unbound or its favourite gone.
  void ActivateShortcut(std::int32_t keyCode);

  // --- Reading the list -------------------------------------------------------
  std::size_t GetCount() const { return m_favourites.size(); }
  // Moves when a favourite is begun, saved or removed.
  std::int32_t GetChangeCount() const { return m_changeCount; }
  // The favourite at the list position, or null.
  const qixvAnnotationFavourite* GetFavourite(std::size_t position) const;
  // The favourite of the id, or null.
  const qixvAnnotationFavourite* FindFavourite(std::int32_t id) const;
  // The id last chosen from the favourites menu, or -1.
  std::int32_t GetCurrentFavourite() const { return m_currentFavourite; }

  // After a favourite was saved or removed (the view rebuilds its toolbar's
  // favourites).
  std::function<void()> onStored;
  // A favourite that could not be written (the view's message box); without
  // one the failure is logged.
  std::function<void(const qixException&)> reportFailure;

 private:
  // The position after the prefix of an item id, or -1.
  static std::int32_t ParsePosition(const qixString& itemId, std::size_t prefixLength);
  void SwitchTool(const qixvAnnotationFavourite& favourite);
  void LoadFolder(const qixFilename& folder, bool builtIn);
  void Stored();

  qixFilename m_builtInFolder;
  qixFilename m_userFolder;
  std::vector<qixString> m_usedNames;
  std::vector<std::unique_ptr<qixvAnnotationFavourite>> m_favourites;
  std::int32_t m_currentFavourite = -1;
  std::map<std::int32_t, std::int32_t> m_shortcuts;
  std::int32_t m_changeCount = -1;
  std::int32_t m_nextId = 0;
  // The favourite BeginSave appended, until the name box answered; -1.
  std::int32_t m_pendingId = -1;
  qixvToolManager* m_tools = nullptr;
};

// The shortcut sub-menu: the favourites again; choosing one binds it to the
// slot ("c1" to "c5") from which the menu was opened. Items
// "setfaveshortcut" + position, rebuilt when the change count moved; the
// menu does not open without favourites.
class qixvFaveAnnoSubMenu final : public qixvMenu {
 public:
  qixvFaveAnnoSubMenu(qixvMenuListener* listener, qixvAnnotationFavouritesManager* favourites)
      : qixvMenu(listener), m_favourites(favourites)
  {
  }
  void ShowNear(const qixString& entryId, std::int32_t x, std::int32_t y, std::int32_t w) override;
  void BuildItems() override;
  // The slot of the last opening.
  const qixString& GetSlotId() const { return m_slotId; }

 private:
  qixvAnnotationFavouritesManager* m_favourites;
  bool m_built = false;
  std::int32_t m_changeCount = -1;
  qixString m_slotId;
};

// The shortcut menu: the five slots "c1" to "c5" ("Ctrl + 1" ...), each
// opening the shortcut sub-menu. Built once.
class qixvFaveAnnoShortcutMenu final : public qixvMenu {
 public:
  qixvFaveAnnoShortcutMenu(qixvMenuListener* listener, qixvAnnotationFavouritesManager* favourites)
      : qixvMenu(listener), m_favourites(favourites), m_subMenu(listener, favourites)
  {
  }
  // The base, then the sub-menu beside it with this menu as parent.
  void CreateAsSubMenu(Rocket::Core::Context* context, Rocket::Core::Element* holder, qixvMenu* root,
                       qixvMenu* parent, std::int32_t zIndex) override;
  // The base, then the sub-menu inside this menu's element.
  void CreateAsRoot(Rocket::Core::Context* context) override;
  void BuildItems() override;
  qixvFaveAnnoSubMenu& GetSubMenu() { return m_subMenu; }
  // The slot whose sub-menu was opened last.
  const qixString& GetSlotId() const { return m_subMenu.GetSlotId(); }

 private:
  qixvAnnotationFavouritesManager* m_favourites;
  qixvFaveAnnoSubMenu m_subMenu;
  bool m_built = false;
};

// The favourites sub-menu under the create drop-down's "faveannotations":
// one item per favourite ("annosubmenu" + position; user favourites with a
// remove box), then "configureshortcuts" with the shortcut menu (shown only
// when opened from "faveannotations"). Rebuilt when the change count moved;
// the menu does not open without favourites. The listener tells a click on
// a remove box (class "menuremove") by the event's target.
class qixvAnnotationSubMenu final : public qixvMenu {
 public:
  qixvAnnotationSubMenu(qixvMenuListener* listener, qixvAnnotationFavouritesManager* favourites)
      : qixvMenu(listener), m_favourites(favourites), m_shortcutMenu(listener, favourites)
  {
  }
  // The base, then the shortcut menu beside it (z-index one more).
  void CreateAsSubMenu(Rocket::Core::Context* context, Rocket::Core::Element* holder, qixvMenu* root,
                       qixvMenu* parent, std::int32_t zIndex) override;
  void ShowNear(const qixString& entryId, std::int32_t x, std::int32_t y, std::int32_t w) override;
  void BuildItems() override;
  qixvFaveAnnoShortcutMenu& GetShortcutMenu() { return m_shortcutMenu; }

 private:
  qixvAnnotationFavouritesManager* m_favourites = nullptr;
  qixvFaveAnnoShortcutMenu m_shortcutMenu;
  bool m_built = false;
  bool m_openedFromFavourites = false;
  std::int32_t m_changeCount = -1;
};
