#pragma once
// The thumbnails of "thumbnail://" image sources: one loader per render
// interface (installed as its thumbnail source by the program), with a
// thread "Thumbnail Loader" that opens slides, draws their thumbnails and
// keeps them, with the slide's metadata fields, in the metadata cache
// (viewer/browser/qixvMetadataCache.h).
//
// Keys (the source's text after "thumbnail://"):
//   0    type: 'm' macro image, 'l' label image, anything else the slide
//   1    vertical alignment in the square texture: '0' top, '1' bottom,
//        '2' centred
//   2-4  the texture's side in pixels (decimal digits; at least 4)
//   5    '1': favourites, use the cache only and never ask a server
//   6    reserved
//   the source: everything after the first "?" (a path or URL, optionally
//   "|" and a suffix that keeps equal paths of different sources apart).
// Keys compare without case everywhere.
//
// Every key is loaded at most once in the loader's life: a key that fails
// (a missing or unreadable slide, a server error, a key without a usable
// size) is kept in the failed set and never queued again, and does not hold
// up the keys behind it. Nothing is reported to the user: the render
// interface keeps drawing its fallback picture for such keys.
//
// Cached thumbnails of local files are used only while the file's size and
// modification time are those stored with them; otherwise the entry's rows
// are replaced. A cache that cannot be opened leaves the loader working
// without one.
//
// Threads: GetTexture, UploadFinished, TakeNewMetadata, AttachMetadata and
// destruction on the main thread (which owns the render device); the
// loader's own thread does the rest. One re-entrant lock guards the queue,
// the textures, the finished pictures, the failed set and the metadata
// maps; it is not held while slides are opened, drawn or cached.
#include "foundation/qixMap.h"
#include "foundation/qixThread.h"
#include "image/qixLut.h"
#include "image/qixMetadataFormat.h"
#include "viewer/browser/qixvBrowserProvider.h"
#include "viewer/gui/qixvRocketRenderInterface.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class qixImage;
class qixRawBufferImage;
class qixServeConnection;
class qixServeConnectionManager;
class qixSettingsManager;
class qixUrl;
class qixvMetadataCache;

using qixvMetadataFields = std::vector<qixMetadataDisplayItem>;
using qixvMetadataFieldMap = qixObjectMap<qixvMetadataFields>;


class qixvThumbnailLoader final : public qixvRocketThumbnailSource {
 public:
  // Opens the metadata cache (DefaultPath; a failure leaves the loader
  // uncached) and starts the thread. The owner builds the textures; the
  // connection manager (for server slides) and the settings may be null.
  qixvThumbnailLoader(qixvRocketRenderInterface& owner, qixServeConnectionManager* connections,
                      qixSettingsManager* settings);
  // As above with a cache of the caller's (null: no cache).
  qixvThumbnailLoader(qixvRocketRenderInterface& owner, qixServeConnectionManager* connections,
                      qixSettingsManager* settings, std::unique_ptr<qixvMetadataCache> cache);
  ~qixvThumbnailLoader() override;

  // The factory that the program installs with
  // qixvRocketRenderInterface::SetThumbnailFactory.
  static qixvRocketThumbnailFactory Factory();

  // The finished texture of the key, or null while there is none; queues
  // the key unless it is queued, waiting for upload or failed.
  qixvTexture* GetTexture(const qixString& key) override;
  // Turns the finished pictures into textures (main thread, once a frame).
  void UploadFinished() override;
  // Hands the metadata gathered since the last call to `out`, merges them
  // into the delivered metadata and clears the pending flag.
  void TakeNewMetadata(qixvMetadataFieldMap& out);
  bool IsMetadataPending() const { return m_metadataPending.load(); }
  // Gives every non-folder entry without metadata the delivered fields of
  // its path (behind its first ":") + "|" + suffix.
  void AttachMetadata(qixvBrowserGroups& groups, const qixString& suffix);
  // Forgets the failed keys, so that they are tried again (a new browser
  // page asks for them).
  void ClearFailed();
  // Ends the thread; the destructor calls it.
  void Stop();

  // What the loader holds of a key: for tests and diagnostics.
  bool IsFailed(const qixString& key) const;
  bool IsQueued(const qixString& key) const;
  // True when nothing is queued or being loaded.
  bool IsIdle() const;
  // True while finished pictures wait for UploadFinished.
  bool HasUploadsPending() const;
  // The picture waiting for upload (a copy), for tests; none when there is
  // none.
  std::unique_ptr<qixRawBufferImage> CopyFinished(const qixString& key) const;
  // Slides opened so far (local and server).
  std::int32_t GetSlidesOpened() const { return m_slidesOpened.load(); }

  // The parts of a key.
  static qixString SourceOfKey(const qixString& key);
  static std::int32_t SizeOfKey(const qixString& key);
  // The quarter turn for the sum of a slide's orientations: the negated sum
  // taken into 0..360, below 45 or above 315 gives 0, below 135 90, below
  // 225 180, else 270.
  static std::int32_t QuarterTurnOf(double orientationSum);
  // The fields of a custom-metadata document: the first element's element
  // children with all of "name", "type" and "metaid". Throws for text that
  // is not XML.
  static qixvMetadataFields ParseCustomMetadata(const qixString& xml);

 private:
  struct Job;
  void ThreadMethod(const std::atomic<bool>& stop);
  void LoadKey(const qixString& key, const std::atomic<bool>& stop);
  std::unique_ptr<qixRawBufferImage> LoadCachedThumbnail(Job& job);
  void LoadServerKey(Job& job, const std::atomic<bool>& stop);
  void Produce(Job& job, const std::atomic<bool>& stop, bool openImage);
  std::unique_ptr<qixImage> OpenLocalImage(const qixString& path);
  std::unique_ptr<qixImage> OpenServerImage(Job& job);
  void DownloadLegacyThumbnail(Job& job);
  // Draws and stores the thumbnail (or hands the cached one back) and
  // gathers the metadata; false when stopped.
  void RenderThumbnail(Job& job, qixImage* whole, qixImage& source, const std::atomic<bool>& stop);
  void LoadMetadata(Job& job, qixImage* whole, float gamma, bool refresh,
                    std::vector<std::pair<qixMetadataKey, qixVariant>>* cacheValues);
  qixvMetadataFields ReadMetadataFromImage(qixImage& image, float gamma,
                                           std::vector<std::pair<qixMetadataKey, qixVariant>>* cacheValues);
  qixvMetadataFields ReadMetadataFromCache(const qixVariant& object);
  void SetGamma(float gamma);
  void Finish(const qixString& key, std::unique_ptr<qixRawBufferImage> picture);
  void MarkFailed(const qixString& key);
  void RemoveQueued(const qixString& key);

  mutable std::recursive_mutex m_lock;
  // The thread sleeps on it while the queue is empty.
  std::condition_variable_any m_wake;
  qixvRocketRenderInterface& m_owner;
  qixServeConnectionManager* m_connections;
  qixSettingsManager* m_settings;
  std::deque<qixString> m_queue;
  std::map<qixString, std::unique_ptr<qixvTexture>, SSLNCA> m_textures;
  std::map<qixString, std::unique_ptr<qixRawBufferImage>, SSLNCA> m_finished;
  std::set<qixString, SSLNCA> m_failed;
  qixvMetadataFieldMap m_delivered;
  qixvMetadataFieldMap m_pending;
  std::atomic<bool> m_metadataPending{false};
  std::atomic<bool> m_busy{false};
  std::atomic<std::int32_t> m_slidesOpened{0};
  qixLutSettings m_lutSettings;
  qixLut m_lut;
  std::unique_ptr<qixvMetadataCache> m_cache;
  qixvMetadataFields m_template;
  qixThread<qixvThumbnailLoader> m_thread;
};
