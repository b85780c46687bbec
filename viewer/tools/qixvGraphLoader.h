#pragma once
// qixvGraphLoader: each view's background maker of graphs (qixvGraph): a
// queue of jobs keyed by texture name, a worker thread "Graph Loader Thread"
// at lowered priority that computes one graph at a time in name order, a
// per-frame step on the main thread (GenerateTextures) that turns finished
// pictures into "custom://" textures of the view's render interface, and
// the hand-over to the annotation graphs and the image controls.
//
// Names: the key of a job is "graphi%pa%da%p" of the image, the sub-image
// index (-1 all channels) and the annotation state (null for a whole-image
// graph); its texture name is the key followed by "0". Each request of a
// key takes a new generation number, so a computation that finishes after
// a newer request of its key never replaces or erases the newer record: it
// is dropped and the newer one is computed. Removal by image compares the
// jobs' images, not name prefixes (hexadecimal pointers can prefix one
// another).
//
// A job goes pending -> computed (worker) -> finished (GenerateTextures) ->
// taken by its consumer, or is dropped by CancelGraph, RemoveGraphs or
// Clear at any stage. Finished graphs belong to the render interface's
// custom-texture registry; the records only point at them.
//
// Threads: the worker runs Run; everything else is the main thread's. The
// queue lock guards the maps, the compute lock is held by the worker while
// it computes; the order is always queue lock, then compute lock.
// RemoveGraphs and Clear wait for a computation in progress, so once they
// return the worker no longer reads that image. The destructor clears,
// stops the worker and joins it.
#include "foundation/qixString.h"
#include "foundation/qixThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class qixImage;
class qixvGraph;
class qixvImageControlsState;
class qixvRocketRenderInterface;
class qixvState;

class qixvGraphLoader final {
 public:
  // Makes the graph of a job (render true); null when none can be made.
  // Called on the worker thread. The default is qixvGraph::Create.
  using Factory = std::function<std::unique_ptr<qixvGraph>(
      qixImage& image, qixvState* state, std::int32_t scale, const qixvImageControlsState& controls,
      std::int32_t zIndex)>;

  // A finished record as its consumer receives it.
  struct Result {
    qixString name;
    qixImage* image = nullptr;
    qixvState* state = nullptr;
    std::int32_t index = -1;
    qixvGraph* graph = nullptr;  // owned by the render interface; may be null
  };

  // Nothing runs until Start. An empty factory means qixvGraph::Create.
  explicit qixvGraphLoader(Factory factory = {});
  ~qixvGraphLoader();
  qixvGraphLoader(const qixvGraphLoader&) = delete;
  qixvGraphLoader& operator=(const qixvGraphLoader&) = delete;

  // The render interface the textures go to (borrowed; null: finished
  // graphs are dropped and their records have none) and the worker's start.
  // A running worker is stopped first. Throws when no thread can start.
  void Start(qixvRocketRenderInterface* renderInterface);
  bool IsRunning() const { return m_thread.IsRunning(); }
  // Clear, then the worker is stopped and joined and the render interface
  // forgotten (before it goes). Start may follow.
  void Stop();

  // Queues the graph of (image, state, index) with a copy of the controls
  // (for index >= 0 only that sub-image shows: its intensity 1, the others'
  // 0) and returns its texture name. A pending job of the name is replaced.
  qixString RequestGraph(qixImage* image, qixvState* state, std::int32_t index,
                         const qixvImageControlsState& controls, std::int32_t zIndex, std::int32_t scale);

  // Main thread, once per frame: finished pictures become textures of the
  // render interface under their names (the key's earlier texture goes).
  void GenerateTextures();

  // The whole-image graph of the index is finished.
  bool IsGraphReady(qixImage* image, std::int32_t index);
  // The finished whole-image graph of the index (null when none, or when
  // it could not be made) and its name (empty for a key never requested);
  // the record is forgotten.
  qixvGraph* TakeGraph(qixImage* image, std::int32_t index, qixString& name);
  // A finished annotation graph of the image waits.
  bool HasAnnotationGraphs(qixImage* image);
  // Every finished annotation graph of the image, forgotten here.
  std::vector<Result> TakeAnnotationGraphs(qixImage* image);

  // Forgets one name at every stage.
  void CancelGraph(const qixString& name);
  // Forgets every job of the image (nothing for null); waits for a
  // computation in progress.
  void RemoveGraphs(qixImage* image);
  // Forgets everything; waits for a computation in progress.
  void Clear();

  // The key of (image, state, index).
  static qixString MakeKey(const qixImage* image, const qixvState* state, std::int32_t index);

  // Jobs computed so far (tests and diagnostics).
  std::int32_t GetComputeCount() const { return m_computeCount.load(); }
  // Nothing pending or being computed.
  bool IsIdle();
  // The frames must go on: a graph is pending or being computed on a
  // running worker, a computed one waits for GenerateTextures, or one was
  // finished in the last few frames (its consumer takes it in the next
  // frame and its markup is laid out in the one after). The main loop
  // draws only while something asks for frames; without this, a finished
  // graph would wait for the user's next input.
  bool NeedsFrames();

 private:
  struct Job {
    qixImage* image = nullptr;
    qixvState* state = nullptr;
    std::int32_t index = -1;
    std::shared_ptr<const qixvImageControlsState> controls;
    std::int32_t zIndex = 0;
    std::int32_t scale = 1;
    std::uint64_t generation = 0;
    qixString key;
    std::unique_ptr<qixvGraph> owned;  // computed, before its texture
    qixvGraph* graph = nullptr;        // finished: the registry's
  };
  using JobMap = std::map<qixString, Job>;

  void Run(const std::atomic<bool>& stop);
  void Signal();
  // The name of the key's requests; the queue lock is held.
  qixString MakeTextureNameLocked(const qixImage* image, const qixvState* state, std::int32_t index);

  Factory m_factory;
  std::recursive_mutex m_queueLock;
  std::mutex m_computeLock;
  std::mutex m_eventLock;
  std::condition_variable m_wake;
  bool m_signalled = false;
  JobMap m_pending;
  JobMap m_computed;
  JobMap m_finished;
  std::map<const qixImage*, std::map<qixString, qixString>> m_textureNames;
  std::uint64_t m_nextGeneration = 1;
  std::atomic<std::int32_t> m_computeCount{0};
  std::atomic<bool> m_computing{false};
  // Frames still to ask for after GenerateTextures last finished a graph.
  std::int32_t m_settleFrames = 0;
  qixvRocketRenderInterface* m_renderInterface = nullptr;
  qixThread<qixvGraphLoader> m_thread;
};
