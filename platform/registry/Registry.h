#pragma once
// A hierarchical store of typed values: keys below a few roots, each key
// holding named values and subkeys, as the library's settings and the
// thumbnail extension's registration expect.
//
// Each root lives in one SQLite file (see StoreFolder). Outside a batch,
// every call opens the file, runs one transaction and closes it again, so
// calls are safe from any thread and from several processes at once: writes
// wait for one another (busy timeout of 30 seconds) and none is lost; a
// process that dies mid-call leaves the store as it was before the call.
// A Batch makes many calls of one thread one transaction.
//
// Names: a key path is a list of key names separated by "\", such as
// "Software\Veltrane\QIX.view 2"; the empty path is the root itself, and
// one trailing "\" is ignored. Key and value names compare without ASCII
// case and keep the spelling with which they were first created. A key name
// holds 1 to kMaxKeyNameLength characters and neither "\" nor NUL; a value
// name holds up to kMaxValueNameLength characters and no NUL. The value
// named "" is the key's default value. Texts are UTF-8.
//
// Failures come back as a Status; the store calls never throw (the Value
// helpers may throw std::bad_alloc, as any allocation).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// The roots, each kept in its own file.
enum class Root { CurrentUser, LocalMachine, ClassesRoot };

// Type tags of values. The numbers are those of the desktop registry whose
// data the library exchanges, so that a tag read from elsewhere maps one to
// one; tags not listed here are kept and returned as they are.
enum class ValueType : std::uint32_t {
  None = 0,
  String = 1,        // UTF-8 text
  ExpandString = 2,  // UTF-8 text with %NAME% references, not expanded here
  Binary = 3,
  Dword = 4,         // 32-bit unsigned, little-endian
  MultiString = 7,   // each text followed by NUL, then one closing NUL
  Qword = 11,        // 64-bit unsigned, little-endian
};

inline constexpr std::size_t kMaxKeyNameLength = 255;      // characters
inline constexpr std::size_t kMaxValueNameLength = 16383;  // characters
inline constexpr std::size_t kMaxKeyDepth = 512;           // names in a path
inline constexpr std::size_t kMaxValueBytes = 16u << 20;   // data of one value

// A value's type tag and its bytes.
struct Value {
  ValueType type = ValueType::None;
  std::vector<std::uint8_t> data;

  static Value FromString(std::string_view utf8);
  static Value FromExpandString(std::string_view utf8);
  static Value FromDword(std::uint32_t number);
  static Value FromQword(std::uint64_t number);
  static Value FromBinary(std::vector<std::uint8_t> bytes);
  // Nothing when a text contains NUL, which the layout cannot carry.
  static std::optional<Value> FromMultiString(const std::vector<std::string>& texts);

  // The text of a String or ExpandString value, trailing NUL bytes removed
  // (writers that add a terminator read back as writers that do not).
  // Nothing for any other type.
  std::optional<std::string> AsString() const;
  // The number of a Dword (exactly 4 bytes) or Qword (exactly 8 bytes) value.
  std::optional<std::uint32_t> AsDword() const;
  std::optional<std::uint64_t> AsQword() const;
  // The texts of a MultiString value; data of one NUL or none is an empty
  // list, empty texts between two NULs are kept, and a last text without its
  // NUL still counts.
  std::optional<std::vector<std::string>> AsMultiString() const;

  bool operator==(const Value&) const = default;
};

struct NamedValue {
  std::string name;
  Value value;
};

enum class Code {
  Ok,
  NotFound,      // the key or value does not exist
  InvalidName,   // a malformed path or name, or the root where a key is needed
  HasSubkeys,    // DeleteKey of a key that still has subkeys
  TooLarge,      // value data over kMaxValueBytes
  StoreError,    // the file could not be opened, read or written
  Misuse,        // a batch ended out of order, on another thread, or a
                 // write inside a read batch
};

struct Status {
  Code code = Code::Ok;
  std::string detail;  // SQLite's or the system's text for StoreError

  bool ok() const { return code == Code::Ok; }
};

// Ok when the key exists (the root always does), else NotFound.
Status KeyExists(Root root, std::string_view path);

// Creates the key and every missing key above it; Ok when it already exists.
Status CreateKey(Root root, std::string_view path);

// Deletes a key that has no subkeys, with its values. HasSubkeys otherwise.
Status DeleteKey(Root root, std::string_view path);

// Deletes a key with everything below it.
Status DeleteKeyTree(Root root, std::string_view path);

// The names of the key's direct subkeys, ordered by their upper-case
// spelling ("item1", "item10", "item2"), into `names`.
Status ListSubkeys(Root root, std::string_view path, std::vector<std::string>& names);

// The key's values in the order they were first written (writing a value
// again keeps its place), into `values`. A value over kMaxValueBytes (only a
// damaged or foreign file holds one) is left out rather than ending the list.
Status ListValues(Root root, std::string_view path, std::vector<NamedValue>& values);

// One value into `value`. NotFound when the key or the value is missing.
Status GetValue(Root root, std::string_view path, std::string_view name, Value& value);

// Writes one value of an existing key (NotFound when the key is missing;
// create it first). Overwriting keeps the value name's first spelling.
Status SetValue(Root root, std::string_view path, std::string_view name, const Value& value);

// Removes one value. NotFound when the key or the value is missing.
Status DeleteValue(Root root, std::string_view path, std::string_view name);

// Where the files are. The current user's root lives in the user's folder:
// "qix/registry" in $XDG_CONFIG_HOME (when absolute), else in ~/.config.
// The machine's and the classes' roots live in the system folder
// kSystemFolder when this process may write there (it exists writable, or
// can be created); otherwise they fall back to the user's folder, and a note
// saying so goes to the note sink once per process. The environment variable
// QIX_CONFIG_DIR moves every root to "$QIX_CONFIG_DIR/registry"; the folder
// given to SetStoreFolder overrides everything.
//
// A folder is created with the first write into it (or PrepareStoreFolder):
// the user's owner-only, the system's readable by all (its files then are
// readable by all and writable by their owner). Empty when no home is known,
// in which case every call on that root gives StoreError.
//
// Stores are kept only where nobody else can have put or changed them: a
// folder of another user (root aside) or one its group or others may write
// (a folder made by someone else with mode 0777), a store file that is a
// symbolic link, not a regular file, of another user or writable by others
// is refused: the call gives StoreError saying why, and the reason goes to
// the note sink (once per file and reason). Such files are left as they are.
inline constexpr const char* kSystemFolder = "/var/lib/qix/registry";
std::filesystem::path StoreFolder(Root root);

// Overrides the folder of every root for this process (tests); an empty
// path returns to the environment's choice. Thread-safe; calls already
// running keep the folder they started with.
void SetStoreFolder(const std::filesystem::path& folder);

// The file of one root inside StoreFolder(root).
std::filesystem::path StoreFile(Root root);

// Creates the root's folder as the first write would. Ok when it exists.
Status PrepareStoreFolder(Root root);

// Receives the layer's notes (such as the fallback of the machine's root to
// the user's folder). Without a sink, notes are dropped. The sink may be
// called from any thread and must not throw.
using NoteSink = void (*)(const std::string& text);
void SetNoteSink(NoteSink sink);

// One transaction over many calls of one thread on one root.
//
// Between Begin and Commit, every call of this thread on the batch's root
// runs on the batch's connection inside its transaction; calls of other
// threads and processes do not see its changes and (for a write batch) wait
// until it ends. Commit makes them visible at once; Rollback, the
// destructor of a batch still open, or the death of the process drop all of
// them. Each call inside a batch stays atomic on its own: a call that fails
// changes nothing, and the batch goes on (its owner decides whether to roll
// back). A failure that loses the transaction itself (a full disk) makes
// every later call and the Commit give StoreError.
//
// A write batch (Mode::Write) takes the store's write lock at Begin,
// creating the store as a write would. A read batch (Mode::Read) gives
// a consistent view for several reads and refuses writes with Misuse; it
// neither creates the store nor blocks other readers.
//
// Batches nest on one thread and root: an inner batch is a savepoint of the
// outer one, committed into it or rolled back alone; a write batch cannot
// nest inside a read batch (Misuse). Batches end in reverse order of their
// Begin, on the thread that began them (else Misuse). A write batch holds
// the store's write lock until it ends: a thread that holds one must not
// wait for another thread that writes to the same root (that writer would
// give up with StoreError after the busy timeout). Do not fork() while a
// batch is open: SQLite's record of the parent's locks would make the
// child's writes to that store wait and fail.
class Batch final {
public:
  enum class Mode { Write, Read };

  Batch() = default;
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Misuse when this batch is already open.
  Status Begin(Root root, Mode mode = Mode::Write);
  // Ok when every change is stored; on any failure nothing is stored.
  Status Commit();
  // Drops the changes; nothing happens when the batch is not open.
  void Rollback();
  bool IsOpen() const { return level_ != 0; }

private:
  Status End(bool commit);

  Root root_ = Root::CurrentUser;
  std::size_t level_ = 0;  // 1 for the outermost batch, 0 when not open
  std::uint64_t id_ = 0;   // unique per Begin, to catch misuse
};

}  // namespace platform::registry
