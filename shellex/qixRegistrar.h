#pragma once
// The registrar: a small script language that states registry keys and
// values, run forwards to register and backwards to unregister.
//
// Grammar (as far as the extension's script uses it):
//   script := root block            root: "HKCR" (the classes root)
//   block  := "{" item* "}"
//   item   := [marker] name ["=" "s" text] [block]      a key
//           | "val" name "=" "s" text                   a named String value
//   marker := "NoRemove" | "ForceRemove"
// Tokens are separated by blanks, tabs and line ends. A name or text is a
// bare word up to the next blank, or is enclosed in single quotes, inside
// which two single quotes stand for one. Keywords ("val", markers, "s")
// compare without case; a quoted word is never a keyword or a brace.
// Replacements "%NAME%" are made in the text before it is parsed; names
// compare without case, and an unknown name is an error.
//
// Markers: a NoRemove key is never deleted at unregistration; a
// ForceRemove key is deleted with everything below it before it is created
// at registration. An unmarked key is created or opened at registration,
// and deleted at unregistration once its block is done and it has no
// subkeys left (whatever values it holds).
#include "platform/com/Com.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct qixRegistrarItem {
  enum class Kind { Key, Value };
  enum class Marker { None, NoRemove, ForceRemove };

  Kind kind = Kind::Key;
  Marker marker = Marker::None;
  std::string name;
  bool hasText = false;  // a key's default value, or a value's text
  std::string text;
  std::vector<qixRegistrarItem> children;  // a key's block, in script order
};

struct qixRegistrarScript {
  std::string root;
  std::vector<qixRegistrarItem> keys;
};

using qixRegistrarReplacements = std::vector<std::pair<std::string, std::string>>;

// Makes the replacements; false with error set on an unknown or unclosed
// "%NAME%".
bool ExpandRegistrarScript(const std::string& text, const qixRegistrarReplacements& replacements,
                           std::string& expanded, std::string& error);

// Parses a script; false with error naming what failed and where (the
// token's number) on any text outside the grammar.
bool ParseRegistrarScript(const std::string& text, qixRegistrarScript& script, std::string& error);

// The keys below one root that a script works on. Paths join key names
// with "\"; "" is the root. Results: S_OK, S_FALSE where stated, or a
// failure, which ends a run.
class qixRegistryTarget {
 public:
  virtual ~qixRegistryTarget() = default;
  // S_OK when the key exists, S_FALSE when it does not.
  virtual HRESULT KeyExists(const std::string& path) = 0;
  // Creates the key and missing keys above it; S_OK when it exists.
  virtual HRESULT CreateKey(const std::string& path) = 0;
  // Deletes a key with everything below it; S_FALSE when it is missing.
  virtual HRESULT DeleteKeyTree(const std::string& path) = 0;
  // Deletes a key that has no subkeys.
  virtual HRESULT DeleteKey(const std::string& path) = 0;
  virtual HRESULT HasSubkeys(const std::string& path, bool& hasSubkeys) = 0;
  // A String value; name "" is the default value.
  virtual HRESULT SetString(const std::string& path, const std::string& name, const std::string& text) = 0;
  // S_FALSE when the key or value is missing or not a String.
  virtual HRESULT GetString(const std::string& path, const std::string& name, std::string& text) = 0;
  // S_FALSE when the key or value is missing.
  virtual HRESULT DeleteValue(const std::string& path, const std::string& name) = 0;
};

// The classes root of the registry layer (platform/registry).
class qixClassesRootTarget final : public qixRegistryTarget {
 public:
  HRESULT KeyExists(const std::string& path) override;
  HRESULT CreateKey(const std::string& path) override;
  HRESULT DeleteKeyTree(const std::string& path) override;
  HRESULT DeleteKey(const std::string& path) override;
  HRESULT HasSubkeys(const std::string& path, bool& hasSubkeys) override;
  HRESULT SetString(const std::string& path, const std::string& name, const std::string& text) override;
  HRESULT GetString(const std::string& path, const std::string& name, std::string& text) override;
  HRESULT DeleteValue(const std::string& path, const std::string& name) override;
};

// At unregistration, true keeps an existing key (path) of the script,
// together with everything below it.
using qixRegistrarKeepKey = std::function<bool(qixRegistryTarget& target, const std::string& path)>;

// Registers the script's keys in order. At the first failure the whole
// script is run once more as an unregistration, to take back what was
// written, and the failure is the result.
HRESULT RegisterScript(const qixRegistrarScript& script, qixRegistryTarget& target,
                       const qixRegistrarKeepKey& keep = {});

// Unregisters the script's keys in order: a missing key is passed over with
// its block; values named by "val" are deleted (a missing one is no
// error); a key not marked NoRemove is deleted when it has no subkeys
// left. The first failure ends the run and is the result.
HRESULT UnregisterScript(const qixRegistrarScript& script, qixRegistryTarget& target,
                         const qixRegistrarKeepKey& keep = {});
