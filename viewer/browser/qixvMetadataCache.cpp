#include "viewer/browser/qixvMetadataCache.h"

#include "codecs/qixJpegBufferImage.h"
#include "files/qixFileSystem.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManager.h"
#include "viewer/browser/qixvMetadataCacheProcedures.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr int kCacheSetting = 52;
constexpr int kBusyTimeoutMs = 5000;

// The tables as the file has always had them, and the indexes of the
// lookups; all made in one transaction, each only when missing.
const char kSchema[] =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS Objects (ID INTEGER PRIMARY KEY AUTOINCREMENT, Filename TEXT);"
    "CREATE TABLE IF NOT EXISTS MetadataI (ObjectID INTEGER, Identifier TEXT, Value INTEGER, "
    "FOREIGN KEY(ObjectID) REFERENCES Objects(ID));"
    "CREATE TABLE IF NOT EXISTS MetadataR (ObjectID INTEGER, Identifier TEXT, Value REAL, "
    "FOREIGN KEY(ObjectID) REFERENCES Objects(ID));"
    "CREATE TABLE IF NOT EXISTS MetadataS (ObjectID INTEGER, Identifier TEXT, Value TEXT, "
    "FOREIGN KEY(ObjectID) REFERENCES Objects(ID));"
    "CREATE TABLE IF NOT EXISTS Thumbnails (ObjectID INTEGER, Thumbnail BLOB, Type INTEGER, "
    "FOREIGN KEY(ObjectID) REFERENCES Objects(ID));"
    "CREATE INDEX IF NOT EXISTS ObjectsFilename ON Objects (Filename);"
    "CREATE INDEX IF NOT EXISTS MetadataIObject ON MetadataI (ObjectID, Identifier);"
    "CREATE INDEX IF NOT EXISTS MetadataRObject ON MetadataR (ObjectID, Identifier);"
    "CREATE INDEX IF NOT EXISTS MetadataSObject ON MetadataS (ObjectID, Identifier);"
    "CREATE INDEX IF NOT EXISTS ThumbnailsObject ON Thumbnails (ObjectID, Type);"
    "COMMIT;";

bool IsNotADatabase(int result)
{
  return result == SQLITE_NOTADB || result == SQLITE_CORRUPT;
}

// The identifier as the tables hold it; raises qixException 9 when it is
// not an unsigned 32-bit number.
qixVariant CheckedObject(const qixVariant& object)
{
  return qixVariant(static_cast<long long>(object.GetDWord()));
}

qixVariant KindValue(char kind)
{
  return qixVariant(static_cast<long long>(static_cast<signed char>(kind)));
}

qixBuffer EncodeJpeg(qixImage& image)
{
  qixJpegBufferImage jpeg;
  image.ConvertTo(jpeg, qixEmptyOptions);
  return jpeg.GetBuffer();
}

bool IsCredentialName(const qixString& name)
{
  for (const char* secret : {"auth", "sessionid", "username", "password", "otp"})
    if (CompareNoCase(name, secret) == 0)
      return true;
  return false;
}

// The query text without its credential pairs.
qixString WithoutCredentialPairs(const qixString& query)
{
  qixString kept;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == qixString::npos)
      end = query.size();
    const qixString pair = query.substr(start, end - start);
    const qixString name = pair.substr(0, pair.find('='));
    if (!pair.empty() && !IsCredentialName(name)) {
      if (!kept.empty())
        kept += "&";
      kept += pair;
    }
    start = end + 1;
  }
  return kept;
}

}  // namespace

qixString qixvMetadataCache::KeyOfSource(const qixString& source)
{
  const bool http = CompareNoCase(source.substr(0, 7), "http://") == 0;
  if (!http && CompareNoCase(source.substr(0, 8), "https://") != 0)
    return source;
  const std::size_t authority = http ? 7 : 8;
  // The address ends at the suffix that keeps sources apart ("|...").
  const std::size_t bar = source.find('|');
  qixString address = source.substr(0, bar);
  const qixString suffix = bar == qixString::npos ? qixString() : source.substr(bar);
  const std::size_t hostEnd = address.find_first_of("/?#", authority);
  const std::size_t at = address.rfind('@', hostEnd == qixString::npos ? address.size() : hostEnd);
  if (at != qixString::npos && at >= authority)
    address.erase(authority, at + 1 - authority);
  const std::size_t question = address.find('?');
  if (question != qixString::npos) {
    const std::size_t hash = address.find('#', question);
    const qixString fragment = hash == qixString::npos ? qixString() : address.substr(hash);
    const qixString query =
        WithoutCredentialPairs(address.substr(question + 1, hash == qixString::npos ? qixString::npos : hash - question - 1));
    address = address.substr(0, question) + (query.empty() ? qixString() : "?" + query) + fragment;
  }
  return address + suffix;
}

qixvMetadataCache::qixvMetadataCache(qixSettingsManager* settings) : qixvMetadataCache(settings, DefaultPath()) {}

qixvMetadataCache::qixvMetadataCache(qixSettingsManager* settings, const qixFilename& path) : m_settings(settings)
{
  SetEmptyTextAsNull(true);
  OpenFile(path);
}

qixvMetadataCache::~qixvMetadataCache() = default;

qixFilename qixvMetadataCache::DefaultPath()
{
  return AppendCompanyProductFolders(GetSpecialFolder(FolderAppData)).Join("Metadata2.db");
}

void qixvMetadataCache::OpenFile(const qixFilename& path)
{
  const qixFilename folder = path.GetFolder();
  if (!folder.empty())
    MakePrivateFolder(folder);
  const OpenResult first = TryOpen(path);
  if (first == OpenResult::Opened)
    return;
  // Not a database, a file whose schema this cache cannot work with (or
  // that carries triggers or views), or a link to another file: keep it
  // aside for whoever wants to look at it and start an empty cache.
  Close();
  const char* reason = first == OpenResult::NotADatabase ? "unreadable"
                       : first == OpenResult::Link       ? "link"
                                                         : "wrongschema";
  const qixFilename aside(path + FormatString(".%s-%lld", reason, static_cast<long long>(std::time(nullptr))));
  // rename moves a link itself, never the file it names.
  if (::rename(path.c_str(), aside.c_str()) != 0)
    throw qixDatabaseException(11271, "could not create '" + path + "'");
  for (const char* journal : {"-wal", "-shm", "-journal"})
    qixFilename(path + journal).Delete();
  const char* what = first == OpenResult::NotADatabase ? "was not a database"
                     : first == OpenResult::Link       ? "was a link or had other names"
                                                       : "did not have the cache's schema";
  LogMessage("The metadata cache '" + path + "' " + what + "; it was renamed to '" + aside + "' and made anew");
  if (TryOpen(path) != OpenResult::Opened)
    throw qixDatabaseException(11271, "could not create '" + path + "'");
}

void qixvMetadataCache::MakePrivateFolder(const qixFilename& folder)
{
  // Missing folders are made for this user only; the cache's own folder is
  // made private when it is this user's (the file holds the name and
  // thumbnail of every slide browsed).
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const qixString part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      break;
    if (slash == qixString::npos)
      break;
  }
  struct stat info;
  if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 077) != 0)
    ::chmod(folder.c_str(), info.st_mode & 0700);
}

qixvMetadataCache::OpenResult qixvMetadataCache::TryOpen(const qixFilename& path)
{
  // The file is made for this user only, without following a link; an
  // existing one must be a plain file of one name, and is made private.
  // Closing a descriptor of the file that can read or write it would drop
  // the locks that SQLite holds on it for every other connection of this
  // process (the locks belong to the process, not to the descriptor), and
  // another process's connection could then take the file as unused and
  // checkpoint or remove its log under their feet. So an existing file is
  // looked at through a descriptor that only names it, and a new one is
  // made and closed before any connection of this process can lock it.
  static std::mutex creating;
  {
    const std::lock_guard<std::mutex> lock(creating);
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (made >= 0) {
      ::close(made);
    } else if (errno != EEXIST) {
      throw qixDatabaseException(11271, "could not create '" + path + "'");
    }
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      throw qixDatabaseException(11271, "could not create '" + path + "'");
    struct stat info;
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    if (plain && (info.st_mode & 077) != 0)
      ::chmod(FormatString("/proc/self/fd/%d", fd).c_str(), 0600);
    ::close(fd);
    if (!plain)
      return OpenResult::Link;
    if (Open(path) != SQLITE_OK)
      throw qixDatabaseException(11271, "could not create '" + path + "'");
  }
  sqlite3* connection = GetConnection();
  // What the file holds is data, never code: its triggers do not fire, its
  // views are not read, and its schema may not call functions with side
  // effects; nor may statements rewrite the schema or damage the file.
  sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_busy_timeout(connection, kBusyTimeoutMs);
  // WAL lets readers and one writer of other connections work at once; it
  // stays set in the file.
  std::string journal;
  int result = sqlite3_exec(
      connection, "PRAGMA journal_mode=WAL",
      [](void* mode, int columns, char** values, char**) {
        if (columns > 0 && values[0])
          *static_cast<std::string*>(mode) = values[0];
        return 0;
      },
      &journal, nullptr);
  if (IsNotADatabase(result))
    return OpenResult::NotADatabase;
  // In WAL a commit need not wait for the disk: the file stays whole
  // whatever happens, and a power cut loses at most the last entries, which
  // a cache makes again. Waiting for the disk at every commit held the write
  // lock so long on a busy machine that other connections' stores ran out
  // of their busy time and were dropped.
  // (A connection that keeps waiting for the disk still works.)
  if (result == SQLITE_OK && journal == "wal")
    sqlite3_exec(connection, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  // The cache makes no triggers or views: a file with any is not its own.
  bool foreign = false;
  if (result == SQLITE_OK)
    result = sqlite3_exec(
        connection, "SELECT 1 FROM sqlite_master WHERE type IN ('trigger', 'view') LIMIT 1",
        [](void* flag, int, char**, char**) {
          *static_cast<bool*>(flag) = true;
          return 0;
        },
        &foreign, nullptr);
  if (IsNotADatabase(result))
    return OpenResult::NotADatabase;
  if (foreign)
    return OpenResult::WrongSchema;
  if (result == SQLITE_OK)
    result = sqlite3_exec(connection, kSchema, nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) {
    if (!sqlite3_get_autocommit(connection))
      sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    if (IsNotADatabase(result))
      return OpenResult::NotADatabase;
    if (result == SQLITE_ERROR)
      return OpenResult::WrongSchema;  // a table or index of that name that is not the cache's
    LogMessage(FormatString("Unable to create the tables of the metadata cache '%s': %s", path.c_str(),
                            sqlite3_errstr(result)));
    throw qixDatabaseException(11271, "unable to create table inside newly created database");
  }
  // Tables of the cache's names whose columns differ fail to compile the
  // cache's statements.
  try {
    SetProcedures(std::make_unique<qixvMetadataCacheProcedures>());
  } catch (const qixException&) {
    return OpenResult::WrongSchema;
  }
  return OpenResult::Opened;
}

bool qixvMetadataCache::IsEnabled() const
{
  if (!m_settings)
    return true;
  try {
    const qixVariant value = m_settings->GetSetting(kCacheSetting);
    return value.IsNull() || value.GetBool();
  } catch (const std::exception&) {
    return true;
  }
}

std::int32_t qixvMetadataCache::Run(const qixDBProcedureCall& call, qixDBRecordSet* records)
{
  return RunProcedure(call, records, 0, nullptr);
}

qixVariant qixvMetadataCache::GetCacheEntry(const qixString& text)
{
  if (!IsEnabled() || text.empty())
    return qixVariant();
  try {
    qixDBProcedureCall call("GetCacheEntry");
    call["Path"].SetValue(qixVariant(text));
    qixDBRecordSet records;
    Run(call, &records);
    if (records.GetCount() == 0)
      return qixVariant();
    return records[0].GetCell("ID");
  } catch (const std::exception&) {
    return qixVariant();
  }
}

qixVariant qixvMetadataCache::GetMetadata(const qixVariant& object, const qixMetadataKey& key)
{
  if (object.IsNull() || !IsEnabled())
    return qixVariant();
  try {
    qixDBProcedureCall call("GetMetadata");
    call["Object"].SetValue(object);
    call["Identifier"].SetValue(qixVariant(key.GetFullName()));
    qixDBRecordSet records;
    Run(call, &records);
    if (records.GetCount() == 0)
      return qixVariant();
    return records[0].GetCell("Value");
  } catch (const std::exception&) {
    return qixVariant();
  }
}

void qixvMetadataCache::SetMetadata(const qixVariant& object, const qixMetadataKey& key, const qixVariant& value)
{
  if (object.IsNull() || !IsEnabled())
    return;
  qixDBProcedureCall call;
  call["Object"].SetValue(CheckedObject(object));
  call["Identifier"].SetValue(qixVariant(key.GetFullName()));
  call["Value"].SetValue(value);
  switch (value.GetType()) {
    case qixVariant::TypeBool:
    case qixVariant::TypeInteger: call.name = "SetMetadataI"; break;
    case qixVariant::TypeDouble: call.name = "SetMetadataR"; break;
    default: call.name = "SetMetadataS"; break;
  }
  try {
    Run(call, nullptr);
  } catch (const std::exception&) {
  }
}

std::unique_ptr<qixImage> qixvMetadataCache::GetThumbnail(const qixVariant& object, char kind)
{
  if (object.IsNull() || !IsEnabled())
    return nullptr;
  qixDBProcedureCall call("GetThumbnail");
  call["Object"].SetValue(CheckedObject(object));
  call["Type"].SetValue(KindValue(kind));
  try {
    qixDBRecordSet records;
    Run(call, &records);
    if (records.GetCount() == 0)
      return nullptr;
    const qixVariant cell = records[0].GetCell("Thumbnail");
    if (cell.GetType() != qixVariant::TypeBinary)
      return nullptr;
    return std::make_unique<qixJpegBufferImage>(cell.GetBuffer(), qixJpegParameters());
  } catch (const std::exception&) {
    return nullptr;
  }
}

void qixvMetadataCache::SetThumbnail(const qixVariant& object, qixImage& image, char kind)
{
  StoreEntry(object, {}, &image, kind, false);
}

void qixvMetadataCache::StoreEntry(const qixVariant& object, const Values& values, qixImage* thumbnail, char kind,
                                   bool replace)
{
  if (object.IsNull() || !IsEnabled())
    return;
  qixDBProcedureCall call("StoreEntry");
  call["Object"].SetValue(CheckedObject(object));
  call["Replace"].SetValue(qixVariant(replace));
  std::int64_t count = 0;
  for (const auto& [key, value] : values) {
    if (value.IsNull())
      continue;
    const std::string index = std::to_string(count++);
    call["Identifier" + index].SetValue(qixVariant(key.GetFullName()));
    call["Value" + index].SetValue(value);
  }
  call["Count"].SetValue(qixVariant(static_cast<long long>(count)));
  if (thumbnail) {
    call["Thumbnail"].SetValue(qixVariant(EncodeJpeg(*thumbnail)));
    call["Type"].SetValue(KindValue(kind));
  }
  try {
    Run(call, nullptr);
  } catch (const qixException&) {
  }
}

void qixvMetadataCache::Clear()
{
  try {
    for (const char* name : {"DeleteAllMetadataI", "DeleteAllMetadataR", "DeleteAllMetadataS", "DeleteAllObjects",
                             "DeleteAllThumbnails", "Vacuum"})
      Run(qixDBProcedureCall(name), nullptr);
  } catch (const std::exception&) {
  }
}
