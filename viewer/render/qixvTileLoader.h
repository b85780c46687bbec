#pragma once
// qixvTileLoader: turns one open slide into textures for one render device.
// It cuts the slide into a pyramid of 512 x 512-texel tiles (level 0 is the
// root, which covers the whole slide; the deepest level is full
// resolution), runs worker threads ("Tile loader thread %d") that read the
// tiles the view asks for, convert them with the current display settings
// and stamp them with the display generation (qixvTileRenderState), and
// uploads finished tiles into textures on the main thread.
//
// Use, by the image document (one loader per document and device):
//   loader = qixvTileLoader(&sharedCache, TilePixelFormatFor(device),
//                           ThreadCountFromSettings(settings), language);
//   loader.SetImage(image); loader.SetRenderState(&state);
//   loader.BuildTree();      // loads the root tile on this thread (or
//                            // BuildTree(false): the workers load it)
//   loader.Start();          // the workers
//   each frame: a qixvSceneRenderer renders, then
//   loader.SetRequests(renderer.nowRequests, renderer.laterRequests);
//   loader.ProcessRequests(device, x, y, uploadAll);
//   loader.TakeLastError() for the document's message line;
//   loader.Stop() before the image, the state or the caches go.
//
// Nodes are made only where the slide is, and only when the view first
// reaches them (GetChildren), so a gigapixel slide costs memory for the
// tiles looked at, not for its whole quadtree.
//
// Threads and locks. Workers take nodes from the work queue (queue lock),
// read the render state under its own lock, and publish loaded pixels
// under the loaded lock and then the upload lock; the main thread feeds the
// queue, uploads and classifies. The loaded lock may be held while the
// upload lock is taken, never the other way round; the queue and error
// locks are never held with another of the loader's locks. A node's old
// pixels are detached under both locks while the main thread is not
// uploading it, and freed outside them.
//
// Failures: a tile that fails is logged once per node and generation, its
// error becomes the last error ("[ErrorLoadingTile|%s]"), and it is tried
// again after a pause that doubles with every failure (50 ms up to 5 s).
#include "foundation/qixColor.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixString.h"
#include "foundation/qixThread.h"
#include "image/qixImage.h"
#include "viewer/render/qixvRenderDevice.h"
#include "viewer/render/qixvTextureCache.h"
#include "viewer/render/qixvTileNode.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class qixLanguageManager;
class qixSettingsManager;
class qixvTileRenderState;

struct qixvTileLevel {
  std::int32_t downsample = 1;  // full-resolution pixels per texel
  std::int32_t span = 512;      // side of one tile in full-resolution pixels
};

// A node and the pyramid level it stands in for (the track map records it).
using qixvTrackingPair = std::pair<qixvTileNode*, std::int32_t>;

class qixvTileLoader final {
 public:
  static constexpr std::int32_t kTileSize = 512;
  static constexpr std::int32_t kMaxThreads = 32;
  static constexpr std::int32_t kPrivateCacheLimit = 512;
  static constexpr std::int32_t kPrivateLevels = 4;  // levels 0..3 use the private cache
  static constexpr std::size_t kMaxLoaded = 100;

  // The shared cache (borrowed; for levels 4 and deeper), the pixel format
  // of tiles, the worker count (clamped to 1..32) and the language of error
  // texts (borrowed; none means English). Nothing runs yet.
  qixvTileLoader(qixvTextureCache* sharedCache, const qixPixelFormat& tilePixelFormat, std::int32_t threadCount,
                 qixLanguageManager* language);
  // Stop, then frees everything.
  ~qixvTileLoader();
  qixvTileLoader(const qixvTileLoader&) = delete;
  qixvTileLoader& operator=(const qixvTileLoader&) = delete;

  // The worker count of the setting "concurrentthreads" (the default 4
  // without a settings manager or when the setting is not registered).
  static std::int32_t ThreadCountFromSettings(qixSettingsManager* settings);
  // 8-bit three-channel pixels in the device's channel order.
  static qixPixelFormat TilePixelFormatFor(qixvRenderDevice& device);

  // Both borrowed; they must outlive Stop.
  void SetImage(qixImage* image) { m_image = image; }
  void SetRenderState(qixvTileRenderState* state) { m_state = state; }
  qixImage* GetImage() const { return m_image; }
  qixvTileRenderState* GetRenderState() const { return m_state; }

  // Builds the level table, the root and the rectangle tables, and (when
  // loadRootHere) loads the root tile on the calling thread; otherwise the
  // root is loaded by the workers like any tile, when a frame asks for it.
  // A slide without pixels (or no image or state set) is refused with
  // qixViewException 8; a root tile that cannot be read is logged and
  // becomes the last error, and the workers try it again.
  void BuildTree(bool loadRootHere = true);
  // Starts the workers (a second call does nothing while they run).
  void Start();
  // Stops the workers (each finishes its tile), frees loaded pixels, gives
  // back this loader's textures and forgets the tree and the image.
  void Stop();
  // Sets every worker's stop flag without waiting (Stop still follows).
  void RequestStop();

  // Appends the renderer's request lists (emptying them); lists already
  // handed to the workers are first dropped.
  void SetRequests(std::vector<qixvTileNode*>& now, std::vector<qixvTileNode*>& later);
  void ClearRequests();
  // Once per frame: hands the requests to the workers, nearest to the view
  // centre (full-resolution pixels from the slide centre) first, and
  // uploads finished tiles, nearest first - one while uploadAll is clear,
  // else all (at most the upload budget while one is set).
  // Device failures pass on.
  void ProcessRequests(qixvRenderDevice& device, float centreX, float centreY, bool uploadAll);
  // Tiles a frame uploads at most where it would upload all (0: no limit,
  // the default). A frame that must stay short sets one; the tiles left
  // wait for the next frames, which the view keeps drawing while a tile it
  // shows has no texture yet.
  void SetUploadBudget(std::size_t tiles) { m_uploadBudget = tiles; }
  std::size_t GetUploadBudget() const { return m_uploadBudget; }
  // Tiles the workers load at once at most (0: one a worker, the default);
  // the others wait in the queue. Any thread.
  void SetLoadBudget(std::int32_t tiles);
  std::int32_t GetLoadBudget();
  // Tiles being loaded now (any thread).
  std::int32_t GetLoadingCount();
  // Sorts the renderer's selected nodes into what to draw (with coarser or
  // finer stand-ins for tiles without a texture), what to upload and what
  // to load; true when every selected node shows a current texture.
  bool CollectDrawList(const std::vector<qixvTileNode*>& visible, std::vector<qixvTileNode*>& draw,
                       std::vector<qixvTileNode*>& later, std::vector<qixvTileNode*>& now,
                       std::vector<qixvTrackingPair>* tracking);
  // Clears the tracked flag of the node (the root when null) and below.
  void ClearTracked(qixvTileNode* node);
  // The slide's background as shown (through the state's look-up table).
  qixColor GetBackgroundColour();
  // The last tile error, then cleared; empty when none.
  qixString TakeLastError();

  // The tree, for the scene renderer (main thread).
  qixvTileNode* GetRoot() const { return m_root; }
  // The node's children (made on first use; null where a child lies
  // outside the slide).
  qixvTileNode* const* GetChildren(qixvTileNode* node);
  std::int32_t GetLevelCount() const { return static_cast<std::int32_t>(m_levels.size()); }
  const qixvTileLevel& GetLevel(std::int32_t level) const { return m_levels[level]; }
  // Tile rectangles (full-resolution pixels from a node's centre: the part
  // of its square inside the slide) and their texture rectangles (0..1);
  // complete once BuildTree has run.
  const std::vector<qixvRectF>& GetTileRects() const { return m_tileRects; }
  const std::vector<qixvRectF>& GetTextureRects() const { return m_textureRects; }
  // The private cache for the coarse levels, the shared one otherwise.
  qixvTextureCache& CacheFor(const qixvTileNode& node);
  qixvTextureCache& GetPrivateCache() { return m_privateCache; }
  std::int32_t GetThreadCount() const { return static_cast<std::int32_t>(m_threads.size()); }
  std::size_t GetNodeCount() const { return m_nodes.size(); }
  std::size_t GetLoadedCount();
  // Workers asleep for want of work (any thread).
  std::int32_t GetWaitingWorkerCount();

 private:
  void WorkerLoop(const std::atomic<bool>& stop);
  // The nearest queued tile to load, or null; `retry` is moved forward to the
  // earliest retry time of a failed tile that must wait.
  qixvTileNode* TakeWork(std::int32_t generation, std::chrono::steady_clock::time_point& retry);
  void EndLoading();
  void WakeWorkers();
  void LoadTile(qixvTileNode& node);
  void PublishTile(qixvTileNode& node, std::unique_ptr<qixvTextureData> data, std::int32_t generation);
  void RecordFailure(qixvTileNode& node, std::int32_t generation, const qixString& text);
  void Upload(qixvRenderDevice& device, float centreX, float centreY, bool uploadAll);
  void TrimLoaded();
  void DetachDataLocked(qixvTileNode& node, std::unique_ptr<qixvTextureData>& out);
  qixvTileNode* MakeNode(qixvTileNode* parent, std::int32_t x, std::int32_t y, std::int32_t level);
  void RegisterLevelRects(std::int32_t level);
  std::int32_t FindRect(const qixvRectF& tile, const qixvRectF& texture);
  qixvRectF TileRectOf(std::int32_t x, std::int32_t y, std::int32_t span) const;
  void BuildOptions(qixImageOptions& options) const;

  qixImage* m_image = nullptr;
  qixvTileRenderState* m_state = nullptr;
  qixvTextureCache* m_sharedCache;
  qixvTextureCache m_privateCache{kPrivateCacheLimit};
  qixPixelFormat m_tileFormat;
  qixLanguageManager* m_language;

  // The tree (main thread).
  std::vector<std::unique_ptr<qixvTileNode>> m_nodes;
  qixvTileNode* m_root = nullptr;
  std::vector<qixvTileLevel> m_levels;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_rootSpan = 0;
  std::vector<qixvRectF> m_tileRects;
  std::vector<qixvRectF> m_textureRects;

  // Requests (main thread).
  std::vector<qixvTileNode*> m_now;
  std::vector<qixvTileNode*> m_later;
  bool m_consumed = true;
  std::size_t m_uploadBudget = 0;

  qixCriticalSection m_queueLock;
  std::vector<qixvTileNode*> m_workQueue;
  std::int32_t m_loading = 0;     // tiles workers are loading (queue lock)
  std::int32_t m_loadBudget = 0;  // queue lock
  // Idle workers sleep here until new work is queued, a failed tile's retry
  // time comes or they are asked to stop, never waking by themselves;
  // m_wakeCount tells a wake-up that came between looking for work and
  // starting to wait. m_waiting counts the sleepers.
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  std::uint64_t m_wakeCount = 0;
  std::int32_t m_waiting = 0;
  qixCriticalSection m_loadedLock;
  std::list<qixvTileNode*> m_loaded;  // oldest first
  qixCriticalSection m_uploadLock;
  qixvTileNode* m_uploading = nullptr;
  qixCriticalSection m_errorLock;
  qixString m_lastError;

  std::vector<std::unique_ptr<qixThread<qixvTileLoader>>> m_threads;
};
