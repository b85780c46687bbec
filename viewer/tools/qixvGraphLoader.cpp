/*
 * Computes graphs on one worker thread and passes them to the main thread through three maps.
 * RequestGraph puts a job into m_pending, Run moves it with its graph to m_computed, and
 * GenerateTextures makes the texture, gives the graph to the render interface and leaves a record
 * in m_finished for the Take methods. m_queueLock guards the maps; the worker releases it while
 * computing and holds m_computeLock instead. Code that needs both takes m_queueLock first. A
 * generation number per request lets outdated results be dropped.
 */
#include "viewer/tools/qixvGraphLoader.h"

#include "foundation/qixException.h"
#include "viewer/render/qixvImageControlsState.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/tools/qixvGraph.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Graph work must not compete with the tile loaders and the frames.
void LowerOwnPriority()
{
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // getpriority may return -1 as a real value, so only errno, cleared beforehand, tells a failure.
  // On Linux the thread id limits the change to this thread, and a higher nice value means less
  // processor time.
  errno = 0;
  if (const int current = ::getpriority(PRIO_PROCESS, tid); errno == 0)
    (void)::setpriority(PRIO_PROCESS, tid, current + 1);
}

}  // namespace

qixvGraphLoader::qixvGraphLoader(Factory factory)
    : m_factory(std::move(factory)), m_thread(this, &qixvGraphLoader::Run, "Graph Loader Thread")
{
  // The default factory passes render as true, so drawing the pixels also happens on the worker
  // and not on the main thread.
  if (!m_factory)
    m_factory = [](qixImage& image, qixvState* state, std::int32_t scale, const qixvImageControlsState& controls,
                   std::int32_t zIndex) { return qixvGraph::Create(image, state, scale, true, controls, zIndex); };
}

qixvGraphLoader::~qixvGraphLoader() { Stop(); }

// Clear drops waiting work and waits for a running computation. The stop request comes before
// Signal, so the woken worker sees it. Do not call this with m_queueLock held: Run needs that lock
// after a computation before it can test the stop flag again.
void qixvGraphLoader::Stop()
{
  Clear();
  m_thread.RequestStop();
  Signal();
  m_thread.Stop();
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  m_renderInterface = nullptr;
}

void qixvGraphLoader::Start(qixvRocketRenderInterface* renderInterface)
{
  {
    std::lock_guard<std::recursive_mutex> guard(m_queueLock);
    m_renderInterface = renderInterface;
  }
  // A worker still running may be asleep in its wait, so it is woken to notice the request.
  if (m_thread.IsRunning()) {
    m_thread.RequestStop();
    Signal();
  }
  m_thread.Start();
  // Work queued before the start is taken up at once.
  Signal();
}

// The key is built from addresses. An image later created at the same address would match old
// entries, so RemoveGraphs has to run when an image goes away.
qixString qixvGraphLoader::MakeKey(const qixImage* image, const qixvState* state, std::int32_t index)
{
  return FormatString("graphi%pa%da%p", static_cast<const void*>(image), index, static_cast<const void*>(state));
}

// The caller holds m_queueLock. Repeating a request for the same image, state and index gives the
// same name, so the new job replaces the pending one.
qixString qixvGraphLoader::MakeTextureNameLocked(const qixImage* image, const qixvState* state, std::int32_t index)
{
  const qixString key = MakeKey(image, state, index);
  // Names stay the key's first name: the generation of each request tells
  // the jobs of one name apart.
  qixString& last = m_textureNames[image][key];
  if (last.empty()) last = key + "0";
  return last;
}

void qixvGraphLoader::Signal()
{
  {
    // The flag remembers a signal sent while the worker is busy; a bare notify would be lost and
    // the job would sit until the next request.
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_signalled = true;
  }
  m_wake.notify_one();
}

qixString qixvGraphLoader::RequestGraph(qixImage* image, qixvState* state, std::int32_t index,
                                        const qixvImageControlsState& controls, std::int32_t zIndex,
                                        std::int32_t scale)
{
  // The worker reads its own copy, so the caller may go on changing its controls.
  auto copy = std::make_shared<qixvImageControlsState>(controls);
  // The job draws the pixels as the caller's state would: a one-channel
  // image described by a wavelength keeps that mark (a copy alone drops it
  // and would draw the channel with its value -1 as weight, all black).
  copy->singleChannel = controls.singleChannel;
  // A valid index isolates one channel: with three sub-images and index 1 the intensities become
  // 0, 1, 0. That channel is also enabled, in case the user had it switched off. A negative or too
  // large index leaves the controls as they are.
  if (index >= 0 && index < copy->GetSubImageCount()) {
    for (std::int32_t i = 0; i < copy->GetSubImageCount(); ++i)
      copy->subImages[static_cast<std::size_t>(i)].intensity = i == index ? 1.0f : 0.0f;
    copy->subImages[static_cast<std::size_t>(index)].enabled = true;
    copy->MarkChanged();
  }
  qixString name;
  {
    std::lock_guard<std::recursive_mutex> guard(m_queueLock);
    name = MakeTextureNameLocked(image, state, index);
    Job job;
    job.image = image;
    job.state = state;
    job.index = index;
    job.controls = std::move(copy);
    job.zIndex = zIndex;
    job.scale = scale;
    // If the worker is already computing an older job of this name, the new number makes it
    // discard that result and compute again.
    job.generation = m_nextGeneration++;
    job.key = MakeKey(image, state, index);
    m_pending[name] = std::move(job);
  }
  Signal();
  return name;
}

void qixvGraphLoader::Run(const std::atomic<bool>& stop)
{
  LowerOwnPriority();
  while (!stop.load()) {
    {
      std::unique_lock<std::mutex> event(m_eventLock);
      m_wake.wait(event, [&] { return m_signalled || stop.load(); });
      m_signalled = false;
    }
    std::unique_lock<std::recursive_mutex> queue(m_queueLock);
    while (!m_pending.empty() && !stop.load()) {
      // Taken while the queue is still locked, so RemoveGraphs and Clear cannot slip in between
      // choosing a job and computing it. They wait on this lock, which keeps the borrowed image
      // and state in use only until they return.
      std::unique_lock<std::mutex> compute(m_computeLock);
      m_computing = true;
      // The smallest name first; the job stays pending meanwhile.
      const auto first = m_pending.begin();
      const qixString name = first->first;
      // The fields are copied out because the entry may be replaced or erased once the queue is
      // unlocked.
      const Job& pending = first->second;
      qixImage* image = pending.image;
      qixvState* state = pending.state;
      const std::shared_ptr<const qixvImageControlsState> controls = pending.controls;
      const std::int32_t zIndex = pending.zIndex, scale = pending.scale, index = pending.index;
      const std::uint64_t generation = pending.generation;
      const qixString key = pending.key;
      queue.unlock();
      std::unique_ptr<qixvGraph> graph;
      // A null image or a throwing factory gives a null graph, yet the job still moves on, so a
      // consumer sees it finished instead of waiting forever.
      if (image != nullptr) {
        try {
          graph = m_factory(*image, state, scale, *controls, zIndex);
        } catch (const std::exception&) {
          graph.reset();
        }
      }
      ++m_computeCount;
      // Cleared before the queue is locked again; IsIdle still reports work, because the job stays
      // in m_pending until its result is stored.
      m_computing = false;
      compute.unlock();
      queue.lock();
      // Looked up afresh by name, since the earlier iterator may have been invalidated while the
      // queue was unlocked.
      const auto now = m_pending.find(name);
      // Cancelled, removed or asked for again meanwhile: this result is
      // not the one wanted.
      if (now == m_pending.end() || now->second.generation != generation) continue;
      Job done;
      done.image = image;
      done.state = state;
      done.index = index;
      done.controls = controls;
      done.zIndex = zIndex;
      done.scale = scale;
      done.generation = generation;
      done.key = key;
      done.owned = std::move(graph);
      m_computed[name] = std::move(done);
      m_pending.erase(now);
    }
  }
}

namespace {

// The frames after a graph is finished: the consumer takes it in the first,
// the window lays its markup out in the next and draws it in the one after.
constexpr std::int32_t kSettleFrames = 4;

}  // namespace

void qixvGraphLoader::GenerateTextures()
{
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  // Counting down before the reset leaves the full 4 after a call that handles results; four
  // further calls without results bring it to 0.
  if (m_settleFrames > 0) --m_settleFrames;
  if (!m_computed.empty()) m_settleFrames = kSettleFrames;
  for (auto& [name, job] : m_computed) {
    if (job.owned && m_renderInterface != nullptr) {
      bool made = false;
      try {
        made = job.owned->Generate(*m_renderInterface) && job.owned->GetTexture() != nullptr;
      } catch (const std::exception&) {
        made = false;
      }
      if (made) {
        // The plain pointer is kept for the consumer before release gives ownership to the render
        // interface. Any texture of the same name is removed first.
        job.graph = job.owned.get();
        m_renderInterface->RemoveCustomTexture(name);
        m_renderInterface->SetCustomTexture(name, job.owned.release());
      }
    }
    // Destroys a graph whose texture could not be made; after a release it does nothing. The
    // record is still finished, with a null graph.
    job.owned.reset();
    const auto earlier = m_finished.find(name);
    if (earlier == m_finished.end() || earlier->second.generation < job.generation) m_finished[name] = std::move(job);
  }
  m_computed.clear();
}

// Looks up the key with a null state, so it answers for whole-image graphs only. It is also true
// for a graph that failed.
bool qixvGraphLoader::IsGraphReady(qixImage* image, std::int32_t index)
{
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  const auto names = m_textureNames.find(image);
  if (names == m_textureNames.end()) return false;
  const auto last = names->second.find(MakeKey(image, nullptr, index));
  return last != names->second.end() && m_finished.count(last->second) != 0;
}

// A null result with a name set means the graph was requested but is unfinished, failed or already
// taken; an empty name means no such request is known. The returned graph belongs to the render
// interface, so the caller must not delete it.
qixvGraph* qixvGraphLoader::TakeGraph(qixImage* image, std::int32_t index, qixString& name)
{
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  name.clear();
  const auto names = m_textureNames.find(image);
  if (names == m_textureNames.end()) return nullptr;
  const auto last = names->second.find(MakeKey(image, nullptr, index));
  if (last == names->second.end()) return nullptr;
  name = last->second;
  const auto finished = m_finished.find(name);
  if (finished == m_finished.end()) return nullptr;
  qixvGraph* graph = finished->second.graph;
  m_finished.erase(finished);
  return graph;
}

bool qixvGraphLoader::HasAnnotationGraphs(qixImage* image)
{
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  for (const auto& [name, job] : m_finished)
    if (job.image == image && job.state != nullptr) return true;
  return false;
}

// Removes what it returns, so a second call gives only newer results. A result's graph is null if
// computing or making the texture failed.
std::vector<qixvGraphLoader::Result> qixvGraphLoader::TakeAnnotationGraphs(qixImage* image)
{
  std::vector<Result> results;
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  for (auto it = m_finished.begin(); it != m_finished.end();) {
    if (it->second.image == image && it->second.state != nullptr) {
      results.push_back({it->first, it->second.image, it->second.state, it->second.index, it->second.graph});
      it = m_finished.erase(it);
    } else {
      ++it;
    }
  }
  return results;
}

// Does not wait for the worker. A computation under way runs to its end and is dropped because its
// name has left m_pending, so the image and state must outlive it; RemoveGraphs does wait.
void qixvGraphLoader::CancelGraph(const qixString& name)
{
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  m_pending.erase(name);
  m_finished.erase(name);
  m_computed.erase(name);
}

void qixvGraphLoader::RemoveGraphs(qixImage* image)
{
  if (image == nullptr) return;
  std::lock_guard<std::recursive_mutex> queue(m_queueLock);
  // Waits for a running computation. With the queue also locked no new one can begin, so after the
  // return the worker no longer uses this image.
  std::lock_guard<std::mutex> compute(m_computeLock);
  for (JobMap* map : {&m_pending, &m_computed, &m_finished})
    for (auto it = map->begin(); it != map->end();) it = it->second.image == image ? map->erase(it) : std::next(it);
  m_textureNames.erase(image);
}

void qixvGraphLoader::Clear()
{
  std::lock_guard<std::recursive_mutex> queue(m_queueLock);
  std::lock_guard<std::mutex> compute(m_computeLock);
  m_pending.clear();
  m_computed.clear();
  // Graphs in m_computed are owned and destroyed with their records; those in m_finished belong to
  // the render interface and stay registered there.
  m_finished.clear();
  m_textureNames.clear();
}

// Covers the worker's part only: results still waiting in m_computed for GenerateTextures do not
// count.
bool qixvGraphLoader::IsIdle()
{
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  return m_pending.empty() && !m_computing.load();
}

bool qixvGraphLoader::NeedsFrames()
{
  std::lock_guard<std::recursive_mutex> guard(m_queueLock);
  // Computed results need another frame because GenerateTextures has yet to take them up.
  if (!m_computed.empty() || m_settleFrames > 0) return true;
  // Pending work of a stopped worker never finishes: it asks for nothing.
  return m_thread.IsRunning() && (!m_pending.empty() || m_computing.load());
}
