#pragma once
// The settings manager over the registry (platform/registry), and the
// managers of the thumbnail settings that the viewer and the thumbnail
// extension share.
//
// Where a program's settings live: the key "Software\<company>\<application
// key>" of the current user's root (root flag 0) or the machine's (root
// flag 1), where <company> is the short company name of the program's
// version block. A section is the subkey of that name ("" the key itself;
// "windows\main" a subkey of a subkey). One setting K of a section:
// - single value: a String value named K holding the variant's text
//   (numbers and booleans in decimal, doubles in "%f" form with the
//   locale's separator, texts as they are); a secret value holds
//   "secret(...)" around its cipher text (qixSecretText.h);
// - map: a subkey K with one String value per entry (always plain text);
// - array of singles: a MultiString value named K;
// - array of maps: a subkey K with one subkey per entry, named the array's
//   entry name and the 1-based position ("item1", "item2", ...), each
//   holding the entry's map.
// Other programs' values of other types (a Dword where a text is expected)
// read as absent.
//
// Every write of one setting is one registry batch: a map or an array of
// maps (delete, create, many values) is stored whole or not at all, also
// when the process dies during the write, and readers in other processes
// see the old value or the new one, never a mix.
//
// The pass phrase of enciphered values is the root's own, kept in
// "<root store>.passphrase" beside the root's registry file (LoadPassPhrase):
// the machine's is readable by the machine store's owner only.
//
// Threads: the store keeps no state beyond the fields fixed at construction
// and may be called from any thread; processes may share the keys.
#include "foundation/qixSettingsManager.h"

#include <filesystem>

class qixSettingsManagerWin32 : public qixSettingsManager {
 public:
  enum RootFlag : int { CurrentUser = 0, LocalMachine = 1 };

  // An empty application key leaves the base key path empty: sections are
  // then keys directly below the root, and DeleteSection("") does nothing.
  qixSettingsManagerWin32(const qixString& applicationKey, int rootFlag);

  // "Software\<company>\<application key>", or "" for an empty application key.
  const qixString& GetBaseKeyPath() const { return m_baseKeyPath; }
  // The registry path of a section (see above).
  qixString SectionKeyPath(const qixString& section) const;
  // The file that holds this root's pass phrase.
  std::filesystem::path PassPhraseFile() const;

  // Removes the section's key with everything below it; "" removes the
  // program's whole key. Failures are ignored, as store failures are.
  void DeleteSection(const qixString& section) override;

 protected:
  qixSettingsValuePtr DoGetSetting(const qixString& section, const qixString& key,
                                   const qixSettingsValuePtr& defaultValue) override;
  bool DoSetSetting(const qixString& section, const qixString& key,
                    const qixSettingsValuePtr& value) override;
  qixString DoGetPassPhrase() const override;

 private:
  qixString m_baseKeyPath;
  int m_rootFlag;
};

// Registers the two thumbnail settings, with no type details:
//   1000  section, keyPrefix + "type",     text "default"
//   1001  section, keyPrefix + "rotation", integer 0
class qixThumbnailSettingsManager : public qixSettingsManagerWin32 {
 public:
  enum : int { ThumbnailType = 1000, ThumbnailRotation = 1001 };

  qixThumbnailSettingsManager(const qixString& applicationKey, const qixString& section,
                              const qixString& keyPrefix, int rootFlag);
};

// The thumbnail extension's own settings: "type" and "rotation" in the
// section "thumbnails" of the application key "qixShellEx", current user.
class qixShellExSettingsManager final : public qixThumbnailSettingsManager {
 public:
  qixShellExSettingsManager();
};
