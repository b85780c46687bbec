#pragma once
// The per-user cache of slide thumbnails and of the metadata values shown
// beside them, so that a slide is shown again without being opened. One
// SQLite file, "Metadata2.db" in the company and product folders of the
// application data folder, with the tables
//   Objects (ID, Filename)                 one entry per key text
//   MetadataI/MetadataR/MetadataS (ObjectID, Identifier, Value)
//   Thumbnails (ObjectID, Thumbnail, Type) JPEG streams by kind character
// (see qixvMetadataCacheProcedures.h for the statements).
//
// Every connection works in WAL mode with a 5 s busy time-out, so several
// processes and threads (each with its own cache object) share the file.
// Opening creates what is missing: the folder, the file, missing tables and
// the lookup indexes. The file holds every browsed slide's name and
// thumbnail: it is made with mode 0600 in a folder of mode 0700 (an
// existing file or folder of this user is made so). The file's content is
// data only: its triggers never fire and its views are not read. A file
// that is not a database, one whose schema is not the cache's (tables of
// its names with other columns, triggers, views) and a link (or a file of
// several names) are renamed aside ("Metadata2.db.unreadable-<seconds>",
// ".wrongschema-", ".link-"; a link is moved, never what it names) and the
// cache is made anew, with a log line.
// The constructor raises qixDatabaseException when the file can still not
// be opened; its owner then works without a cache.
//
// All operations but Clear do nothing (give null or none) while the
// viewer's setting 52 ("browser", "cachemetadata") is off; it is read at
// every call. Database errors are logged and swallowed; only an object
// identifier that is not an unsigned 32-bit number raises (qixException 9)
// from GetThumbnail, SetThumbnail, SetMetadata and StoreEntry.
//
// Storing replaces: a value replaces the identifier's earlier value of any
// type, a thumbnail the object's earlier thumbnail of that kind.
//
// Thread-safety: one object may be used from several threads; each call
// runs under the connection's lock.
#include "files/qixSQLiteDatabase.h"
#include "foundation/qixFilename.h"
#include "foundation/qixMetadataKey.h"

#include <memory>
#include <utility>
#include <vector>

class qixImage;
class qixSettingsManager;

class qixvMetadataCache final : public qixSQLiteDatabase {
 public:
  // The file of the user (DefaultPath). settings may be null (caching on).
  explicit qixvMetadataCache(qixSettingsManager* settings);
  // The file at the path (its folder made when missing).
  qixvMetadataCache(qixSettingsManager* settings, const qixFilename& path);
  ~qixvMetadataCache() override;

  // AppendCompanyProductFolders(GetSpecialFolder(FolderAppData)) joined with
  // "Metadata2.db".
  static qixFilename DefaultPath();

  // The text under which a source is cached and logged: for an http(s)
  // source the user name and password of the address and the query
  // parameters "auth", "sessionid", "username", "password" and "otp" (names
  // without case) are removed; everything else stays as written.
  static qixString KeyOfSource(const qixString& source);

  // Setting 52; on when there is no settings manager or no such setting.
  bool IsEnabled() const;

  // The object identifier (64-bit integer) of the entry for the text, made
  // when missing; null when off, for an empty text, or on failure.
  qixVariant GetCacheEntry(const qixString& text);
  // The value stored under the key's full name (integer, double, text,
  // binary), or null.
  qixVariant GetMetadata(const qixVariant& object, const qixMetadataKey& key);
  void SetMetadata(const qixVariant& object, const qixMetadataKey& key, const qixVariant& value);
  // The stored JPEG stream of the kind as a JPEG buffer image, or none.
  std::unique_ptr<qixImage> GetThumbnail(const qixVariant& object, char kind);
  // Stores the image as a JPEG stream (quality 80). Errors of encoding pass
  // to the caller; database errors are swallowed.
  void SetThumbnail(const qixVariant& object, qixImage& image, char kind);

  // A slide's values and thumbnail (none: values only) in one transaction;
  // with replace every earlier row of the object goes first (its slide
  // changed). Null values are not stored.
  using Values = std::vector<std::pair<qixMetadataKey, qixVariant>>;
  void StoreEntry(const qixVariant& object, const Values& values, qixImage* thumbnail, char kind, bool replace);

  // Empties every table and compacts the file, whatever setting 52 says.
  void Clear();

 private:
  enum class OpenResult { Opened, NotADatabase, WrongSchema, Link };
  void OpenFile(const qixFilename& path);
  // Makes the missing folders (mode 0700) and the cache's folder private.
  static void MakePrivateFolder(const qixFilename& folder);
  // Opens the path (made when missing, mode 0600), with triggers, views and
  // untrusted schema functions off, switches the connection to WAL with the
  // busy time-out, makes the missing tables and indexes and compiles the
  // statements. Tells a file that is not a database, one whose schema is
  // not the cache's (or that has triggers or views), and a link (or a file
  // of several names) apart; raises for other failures.
  OpenResult TryOpen(const qixFilename& path);
  std::int32_t Run(const qixDBProcedureCall& call, qixDBRecordSet* records);

  qixSettingsManager* m_settings;
};
