// The tile loader, in sections:
//   construction, settings and threads
//   the tree: levels, nodes made on demand, rectangle tables
//   loading one tile (workers) and publishing it
//   requests, uploads and the loaded-list limit (main thread)
//   classification for the scene renderer, background, errors
#include "viewer/render/qixvTileLoader.h"

#include "foundation/qixException.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "foundation/qixSettingsManager.h"
#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixTiledImage.h"
#include "viewer/render/qixvTileRenderState.h"
#include "viewer/settings/qixvRenderSettings.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>

namespace {

// Workers run one step above normal priority where the system lets them;
// a refusal changes nothing but the priority.
void RaiseThreadPriority()
{
  // On Linux the nice value belongs to the single thread, addressed by its kernel thread id, and a
  // lower value means a higher priority.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  // A nice value of -1 is a valid result of getpriority, so errno alone tells a failure from a
  // value and must be cleared first.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (errno == 0)
    (void)setpriority(PRIO_PROCESS, tid, current - 1);
}

// Sorts nodes by increasing squared distance of their centres from a point.
void SortByDistance(std::vector<qixvTileNode*>& nodes, float x, float y)
{
  // The sort is stable, so nodes at equal distance keep the order in which they were requested.
  std::stable_sort(nodes.begin(), nodes.end(), [x, y](const qixvTileNode* a, const qixvTileNode* b) {
    const float ax = static_cast<float>(a->centreX) - x;
    const float ay = static_cast<float>(a->centreY) - y;
    const float bx = static_cast<float>(b->centreX) - x;
    const float by = static_cast<float>(b->centreY) - y;
    return ax * ax + ay * ay < bx * bx + by * by;
  });
}

// Child i of a node at (x, y) whose children have the span s.
void ChildCentre(std::int32_t x, std::int32_t y, std::int32_t s, int i, std::int32_t& cx, std::int32_t& cy)
{
  // Children 0 and 1 are the upper pair, 0 and 2 the left pair. With s = 512 around (0, 0), child
  // 1 is centred at (256, -256).
  cx = (i == 0 || i == 2) ? x - s / 2 : x + s / 2;
  cy = (i == 0 || i == 1) ? y - s / 2 : y + s / 2;
}

// The wait after a tile's first failure, and the ceiling for the doubled waits that follow.
constexpr std::chrono::milliseconds kFirstRetry{50};
constexpr std::chrono::milliseconds kLastRetry{5000};

}  // namespace

// ---------------------------------------------------------------------------
// Construction, settings and threads

qixvTileLoader::qixvTileLoader(qixvTextureCache* sharedCache, const qixPixelFormat& tilePixelFormat,
                               std::int32_t threadCount, qixLanguageManager* language)
    : m_sharedCache(sharedCache), m_tileFormat(tilePixelFormat), m_language(language)
{
  // At least one worker exists even for a count of zero or below. The threads are only created
  // here; Start sets them running.
  const std::int32_t count = std::clamp(threadCount, 1, kMaxThreads);
  for (std::int32_t i = 0; i < count; ++i)
    m_threads.push_back(std::make_unique<qixThread<qixvTileLoader>>(this, &qixvTileLoader::WorkerLoop,
                                                                    FormatString("Tile loader thread %d", i)));
}

qixvTileLoader::~qixvTileLoader()
{
  Stop();
}

// The default stands in when there are no settings, the value is null or reading it throws. The
// range is not checked here, since the constructor clamps the count.
std::int32_t qixvTileLoader::ThreadCountFromSettings(qixSettingsManager* settings)
{
  if (!settings)
    return qixvRenderSettings::kConcurrentThreadsDefault;
  try {
    const qixVariant value = settings->GetSetting(qixvRenderSettings::kConcurrentThreads);
    return value.IsNull() ? qixvRenderSettings::kConcurrentThreadsDefault : value.GetInt();
  } catch (const qixException&) {
    return qixvRenderSettings::kConcurrentThreadsDefault;
  }
}

// Tiles have three bytes per pixel in the device's channel order, so LoadTile can copy them into a
// texture without swapping. A colour model other than RGB is treated as BGR.
qixPixelFormat qixvTileLoader::TilePixelFormatFor(qixvRenderDevice& device)
{
  const qixPixelFormat deviceFormat = device.GetPixelFormat();
  const std::int32_t model =
      deviceFormat.colourModel == qixPixelFormat::ModelRGB ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelBGR;
  return {8, 3, qixPixelFormat::PackingBytes, 0, model};
}

// Threads already running are left alone. The render state must be set before this call, because
// the workers read its generation as soon as they run.
void qixvTileLoader::Start()
{
  for (auto& thread : m_threads) {
    if (!thread->IsRunning())
      thread->Start();
  }
}

// Signals the workers and returns without waiting for them. Sleeping workers have to be woken, or
// they would not notice the request.
void qixvTileLoader::RequestStop()
{
  for (auto& thread : m_threads)
    thread->RequestStop();
  WakeWorkers();
}

void qixvTileLoader::WakeWorkers()
{
  {
    // The count moves under the same mutex that guards the workers' wait condition, so a wake-up
    // cannot fall between a worker's test and its sleep.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    ++m_wakeCount;
  }
  m_wake.notify_all();
}

// Ends the workers, then returns the textures and drops the tree and the image. The threads are
// stopped before any node is freed, since a worker holds a plain node pointer for the whole of
// LoadTile.
void qixvTileLoader::Stop()
{
  // All threads get the request before the first is waited for, so they wind down side by side
  // instead of one after another.
  for (auto& thread : m_threads)
    thread->RequestStop();
  WakeWorkers();
  for (auto& thread : m_threads)
    thread->Stop();

  // Takes over the pixel buffers so that they are freed when the function returns, outside both
  // locks.
  std::vector<std::unique_ptr<qixvTextureData>> freed;
  {
    qixScopedLock loaded(m_loadedLock);
    qixScopedLock upload(m_uploadLock);
    for (qixvTileNode* node : m_loaded) {
      freed.emplace_back();
      DetachDataLocked(*node, freed.back());
      node->inLoadedList = false;
    }
    m_loaded.clear();
    m_uploading = nullptr;
  }
  // Every texture of this loader's nodes goes back, whoever touched it last.
  for (auto& node : m_nodes) {
    if (node->textureEntry) {
      CacheFor(*node).Remove(node->textureEntry);
      node->textureEntry = nullptr;
    }
  }
  if (m_sharedCache)
    m_sharedCache->RemoveOwner(this);
  m_privateCache.RemoveOwner(this);
  {
    // The queue and the request lists hold plain node pointers, so they are emptied before the
    // nodes that they point to are destroyed.
    qixScopedLock queue(m_queueLock);
    m_workQueue.clear();
  }
  m_now.clear();
  m_later.clear();
  m_consumed = true;
  m_root = nullptr;
  m_nodes.clear();
  m_levels.clear();
  m_image = nullptr;
}

// ---------------------------------------------------------------------------
// The tree

void qixvTileLoader::BuildTree(bool loadRootHere)
{
  // Builds the level table, the rectangle tables and the root node; deeper nodes are made by
  // GetChildren when needed. Node coordinates have their origin at the slide's centre.
  if (!m_image || !m_state)
    throw qixViewException(8, "qixvTileLoader::BuildTree - no image or render state");
  const qixSize size = m_image->GetRawPixelDimensions();
  if (size.width < 1 || size.height < 1)
    throw qixViewException(8, FormatString("qixvTileLoader::BuildTree - slide of %dx%d pixels", size.width,
                                           size.height));
  m_width = size.width;
  m_height = size.height;
  // The root span doubles from the tile size until it covers the longer side. With tiles of 512, a
  // slide of 3000 x 2000 goes through 512, 1024, 2048 and 4096: four levels and a root span of
  // 4096.
  std::int32_t levels = 1;
  std::int64_t span = kTileSize;
  while (m_width > span || m_height > span) {
    ++levels;
    span *= 2;
  }
  m_rootSpan = static_cast<std::int32_t>(span);
  m_levels.clear();
  // Level 0 is the root. The first value is the number of slide pixels per tile pixel along one
  // axis; in the example above it runs 8, 4, 2, 1 down the levels.
  for (std::int32_t i = 0; i < levels; ++i)
    m_levels.push_back({m_rootSpan / ((1 << i) * kTileSize), m_rootSpan >> i});
  m_tileRects.clear();
  m_textureRects.clear();
  for (std::int32_t i = 0; i < levels; ++i)
    RegisterLevelRects(i);
  // The rectangles are registered by now, so MakeNode finds its pair in the tables instead of
  // adding one.
  m_nodes.clear();
  m_root = MakeNode(nullptr, 0, 0, 0);
  if (!loadRootHere) return;
  // A slide whose pixels cannot be read still gets its tree: the failure is
  // logged and shown, the view stays empty and the workers try again later.
  const std::int32_t generation = m_state->GetGeneration();
  // A failure is recorded against the generation read before loading. If the display settings
  // change meanwhile, the workers may retry the root at once, without the waiting time.
  try {
    LoadTile(*m_root);
  } catch (const qixException& e) {
    const qixString language = m_language ? m_language->GetLanguageName() : qixString("none");
    RecordFailure(*m_root, generation, FormatString("[ErrorLoadingTile|%s]", e.GetDescription(language).c_str()));
  } catch (const std::exception&) {
    RecordFailure(*m_root, generation, "[ErrorLoadingTile]");
  }
}

// The part of a tile that lies on the slide, relative to the tile's own centre. On a slide 3000
// wide, a tile of span 2048 centred at 1024 would reach 2048, but the slide ends at 1500, so left
// is -1024 and right is 476.
qixvRectF qixvTileLoader::TileRectOf(std::int32_t x, std::int32_t y, std::int32_t span) const
{
  const float half = static_cast<float>(span) / 2.0f;
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const float w = static_cast<float>(m_width) / 2.0f;
  const float h = static_cast<float>(m_height) / 2.0f;
  return {std::max(fx - half, -w) - fx, std::max(fy - half, -h) - fy, std::min(fx + half, w) - fx,
          std::min(fy + half, h) - fy};
}

// Returns the index shared by both tables, adding the pair if it is new. The search starts at the
// end, where the finest levels were registered. Exact comparison of floats works because MakeNode
// and RegisterLevelRects compute the values with the same formulas.
std::int32_t qixvTileLoader::FindRect(const qixvRectF& tile, const qixvRectF& texture)
{
  for (std::size_t i = m_tileRects.size(); i-- > 0;) {
    if (m_tileRects[i] == tile && m_textureRects[i] == texture)
      return static_cast<std::int32_t>(i);
  }
  m_tileRects.push_back(tile);
  m_textureRects.push_back(texture);
  return static_cast<std::int32_t>(m_tileRects.size() - 1);
}

// Every rectangle a level can need: the distinct column and row intervals
// of the tiles that exist (the first, the inner and the last), combined.
// Registering them all up front keeps the table fixed once the tree is
// built, however the nodes are made later.
void qixvTileLoader::RegisterLevelRects(std::int32_t level)
{
  const std::int32_t span = m_levels[level].span;
  const std::int32_t count = 1 << level;
  auto intervals = [&](std::int32_t extent) {
    std::vector<std::int32_t> centres;
    std::vector<std::pair<float, float>> seen;
    for (std::int32_t i = 0; i < count; ++i) {
      // Centre of column or row i: with a root span of 4096 and a span of 1024, i = 0 gives -1536
      // and i = 3 gives 1536.
      const std::int32_t c = -m_rootSpan / 2 + span / 2 + i * span;
      // Positions wholly off the slide get no rectangle. The extent is halved as an integer, as in
      // MakeNode, so both agree on which tiles exist.
      if (!(-(extent / 2) < c + span / 2 && c - span / 2 < extent / 2) && level > 0)
        continue;
      const float half = static_cast<float>(span) / 2.0f;
      const float e = static_cast<float>(extent) / 2.0f;
      const float fc = static_cast<float>(c);
      const std::pair<float, float> interval{std::max(fc - half, -e) - fc, std::min(fc + half, e) - fc};
      // Inner tiles share the interval from -half to half, so one centre is enough to stand for
      // them.
      if (std::find(seen.begin(), seen.end(), interval) == seen.end()) {
        seen.push_back(interval);
        centres.push_back(c);
      }
    }
    return centres;
  };
  const std::vector<std::int32_t> columns = intervals(m_width);
  const std::vector<std::int32_t> rows = intervals(m_height);
  for (std::int32_t y : rows) {
    for (std::int32_t x : columns) {
      const qixvRectF tile = TileRectOf(x, y, span);
      // Moves the origin from the tile's centre to its corner and scales to 0..1 of the texture.
      // The edge tile with right = 476 and span 2048 gives (1024 + 476) / 2048, about 0.73.
      const float s = static_cast<float>(span);
      const qixvRectF texture{(s / 2 + tile.left) / s, (s / 2 + tile.top) / s, (s / 2 + tile.right) / s,
                              (s / 2 + tile.bottom) / s};
      FindRect(tile, texture);
    }
  }
}

// Creates one node and notes in childMask which quadrants overlap the slide, without making the
// children. m_nodes owns the node; parent and child links are plain pointers.
qixvTileNode* qixvTileLoader::MakeNode(qixvTileNode* parent, std::int32_t x, std::int32_t y, std::int32_t level)
{
  auto node = std::make_unique<qixvTileNode>();
  node->parent = parent;
  node->centreX = x;
  node->centreY = y;
  node->level = level;
  const std::int32_t span = m_levels[level].span;
  const qixvRectF tile = TileRectOf(x, y, span);
  const float s = static_cast<float>(span);
  node->rectIndex = FindRect(tile, {(s / 2 + tile.left) / s, (s / 2 + tile.top) / s, (s / 2 + tile.right) / s,
                                    (s / 2 + tile.bottom) / s});
  if (level + 1 < GetLevelCount()) {
    const std::int32_t childSpan = m_levels[level + 1].span;
    const std::int32_t hw = m_width / 2;
    const std::int32_t hh = m_height / 2;
    for (int i = 0; i < 4; ++i) {
      std::int32_t cx = 0;
      std::int32_t cy = 0;
      ChildCentre(x, y, childSpan, i, cx, cy);
      const std::int32_t half = childSpan / 2;
      // The comparisons are strict, so a quadrant that merely touches the slide's edge does not
      // count. With hw = 1024, a child of span 1024 centred at 1536 begins exactly at 1024 and is
      // left out.
      if (-hw < cx + half && cx - half < hw && -hh < cy + half && cy - half < hh)
        node->childMask = static_cast<std::uint8_t>(node->childMask | (1 << i));
    }
  }
  m_nodes.push_back(std::move(node));
  // The vector stores unique pointers, so a node's address stays the same when the vector grows.
  return m_nodes.back().get();
}

qixvTileNode* const* qixvTileLoader::GetChildren(qixvTileNode* node)
{
  // Children are made on the first request. The flag is also set on leaves, so later calls return
  // straight away. m_nodes grows here without a lock, so this must not run on several threads at
  // once.
  if (!node->childrenMade) {
    node->childrenMade = true;
    const std::int32_t childSpan = node->HasChildren() ? m_levels[node->level + 1].span : 0;
    for (int i = 0; i < 4; ++i) {
      if (!node->HasChild(i))
        continue;
      std::int32_t cx = 0;
      std::int32_t cy = 0;
      ChildCentre(node->centreX, node->centreY, childSpan, i, cx, cy);
      node->children[i] = MakeNode(node, cx, cy, node->level + 1);
    }
  }
  return node->children;
}

qixvTextureCache& qixvTileLoader::CacheFor(const qixvTileNode& node)
{
  // The coarse levels live in this loader's own cache, where tiles of other loaders cannot push
  // them out. An entry must go back to the cache it came from, so Get and Remove both choose their
  // cache through this function.
  return node.level < kPrivateLevels || !m_sharedCache ? m_privateCache : *m_sharedCache;
}

// ---------------------------------------------------------------------------
// Loading one tile

void qixvTileLoader::BuildOptions(qixImageOptions& options) const
{
  // Reads several values of the render state. LoadTile calls this with the state's lock held so
  // that they all belong to one generation.
  options["usecolorprofile"] = m_state->useColorProfile;
  options["zindex"] = m_state->GetZIndex();
  options["DebugTileGrid"] = m_state->GetDebugTileGrid();
  m_state->ToRenderProperties(options);
}

// Reads the node's area of the slide scaled to one tile, applies the look-up table and sharpening,
// and publishes the pixels under the generation whose settings were used. Runs on the workers, and
// in BuildTree for the root. Exceptions pass to the caller, which records the failure.
void qixvTileLoader::LoadTile(qixvTileNode& node)
{
  const std::int32_t span = m_levels[node.level].span;
  qixRawBufferImage target(kTileSize, kTileSize, m_tileFormat);
  std::unique_ptr<qixRawBufferImage> source;
  // Deeper slides are first read at full depth, so that the look-up table maps the original values
  // to the target's bits. Other slides go straight into the target and meet no table here.
  if (m_image->GetBitsPerChannel() > 8) {
    qixPixelFormat deep = m_tileFormat;
    deep.bits = m_image->GetBitsPerChannel();
    source = std::make_unique<qixRawBufferImage>(kTileSize, kTileSize, deep);
  }
  // Shifts from the slide's centre to its top left corner as origin. On a slide 3000 wide, a node
  // centred at -1024 moves to 476, so with a span of 2048 its left edge is at -548.
  const qixRect rect =
      CentredRect({qixRounding::RoundToInt32(m_width * 0.5) + node.centreX, qixRounding::RoundToInt32(m_height * 0.5) + node.centreY}, {span, span});

  qixImageOptions options;
  std::int32_t generation = 0;
  bool sharpen = false;
  qixLut lut;
  {
    // Generation, options and look-up table are taken under one lock. A change made after that
    // leaves a consistent tile with an old generation, which is then recognised as outdated, not a
    // mix of two settings.
    qixScopedLock lock(m_state->GetLock());
    generation = m_state->GetGeneration(true);
    sharpen = m_state->sharpen;
    BuildOptions(options);
    if (source)
      lut.Update(m_state->parameters, target.GetPixelFormat().bits);
  }

  qixRawBufferImage& receiver = source ? *source : target;
  // A tile at the border reaches beyond the slide, where there are no pixels to read, so the
  // background is laid down before scaling.
  if (rect.left < 0 || rect.top < 0 || rect.right > m_width || rect.bottom > m_height) {
    const qixVariant background = m_image->GetMetadata(qixImageKeys::BackgroundColor, options);
    receiver.Cls(qixColor(background.GetDWord()));
  }
  m_image->ScaleFromROIToROI(receiver, rect, {0, 0, kTileSize, kTileSize}, options);
  // Parts that cannot be decoded are drawn as missing; the user is told as
  // for a tile that could not be read at all.
  if (const std::optional<qixException> missing = qixTiledImage::TakeMissingTileOfThisThread()) {
    // The tile is still published below, so unlike RecordFailure this path sets no retry time.
    const qixString language = m_language ? m_language->GetLanguageName() : qixString("none");
    qixScopedLock error(m_errorLock);
    m_lastError = FormatString("[ErrorLoadingTile|%s]", missing->GetDescription(language).c_str());
  }
  if (source)
    source->ApplyLuts(target, lut);
  // Sharpening comes after the look-up table and so works on the values that will be displayed.
  if (sharpen)
    target.Sharpen();

  auto data = std::make_unique<qixvTextureData>(kTileSize, kTileSize, 0);
  std::uint8_t* out = data->pixels.GetData();
  // The source address is fetched anew for each row, so padding between rows does no harm. Three
  // bytes become four, with the channel order kept and alpha set to opaque.
  for (std::int32_t y = 0; y < kTileSize; ++y) {
    const std::uint8_t* in = target.GetPixelAddress({0, y}, false);
    for (std::int32_t x = 0; x < kTileSize; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 0xFF;
    }
  }
  PublishTile(node, std::move(data), generation);
}

// The caller holds the loaded and upload locks.
void qixvTileLoader::DetachDataLocked(qixvTileNode& node, std::unique_ptr<qixvTextureData>& out)
{
  // Passes the pixels out instead of freeing them, so that callers can release the buffer (512 x
  // 512 x 4 bytes is 1 MB) after the locks. With the generation back at -1 the pixels no longer
  // count as loaded.
  out = std::move(node.loadedData);
  node.hasData = false;
  node.dataGeneration = -1;
}

// Puts new pixels into the node and appends it to the loaded list. Both locks are needed, and they
// are taken in the order loaded, then upload, as elsewhere in this loader; the reverse order could
// deadlock.
void qixvTileLoader::PublishTile(qixvTileNode& node, std::unique_ptr<qixvTextureData> data, std::int32_t generation)
{
  // Declared outside the loop so that replaced pixels are freed after the locks have been
  // released.
  std::unique_ptr<qixvTextureData> old;
  for (;;) {
    qixScopedLock loaded(m_loadedLock);
    qixScopedLock upload(m_uploadLock);
    if (m_uploading == &node) {
      // The main thread is reading this node's pixels: wait for it.
      upload.Unlock();
      // The main thread needs both locks to finish its upload, so neither may be held during the
      // sleep.
      loaded.Unlock();
      SleepMs(1);
      continue;
    }
    old = std::move(node.loadedData);
    node.loadedData = std::move(data);
    node.hasData = true;
    node.dataGeneration = generation;
    // A node already listed keeps its place. New ones go to the back, so TrimLoaded finds the
    // oldest at the front.
    if (!node.inLoadedList) {
      m_loaded.push_back(&node);
      node.inLoadedList = true;
    }
    // Cleared after the new generation is stored, so the node stays claimed until its pixels are
    // in place.
    node.loading = false;
    break;
  }
  {
    qixScopedLock queue(m_queueLock);
    // A success wipes the record, so a later failure starts again with the shortest wait.
    node.failures = 0;
    node.failedGeneration = -1;
  }
}

// Claims the first queued tile that lacks both pixels and texture of this generation. Flag and
// count change under the queue lock, so two workers cannot claim the same tile. Nodes are not
// removed from the queue; finished ones are skipped by their generation. A returned node must be
// followed by one EndLoading.
qixvTileNode* qixvTileLoader::TakeWork(std::int32_t generation, std::chrono::steady_clock::time_point& retry)
{
  qixScopedLock queue(m_queueLock);
  // A budget of 0 means no limit. When it is spent, a worker that finishes a tile looks for the
  // next one itself, so the others can sleep on.
  if (m_loadBudget > 0 && m_loading >= m_loadBudget)
    return nullptr;
  const auto now = std::chrono::steady_clock::now();
  for (qixvTileNode* node : m_workQueue) {
    if (node->dataGeneration == generation || node->textureGeneration == generation || node->loading)
      continue;
    if (node->failedGeneration == generation && now < node->retryAt) {
      // Collects the earliest retry time among the tiles passed over, which tells the worker how
      // long it may sleep.
      retry = std::min(retry, node->retryAt);
      continue;
    }
    node->loading = true;
    ++m_loading;
    return node;
  }
  return nullptr;
}

void qixvTileLoader::SetLoadBudget(std::int32_t tiles)
{
  bool raised = false;
  {
    qixScopedLock queue(m_queueLock);
    // True when the limit grows or is lifted, such as from 2 to 4 or from 2 to 0. Coming from 0,
    // no worker was held back, so none needs waking.
    raised = m_loadBudget > 0 && (tiles <= 0 || tiles > m_loadBudget);
    m_loadBudget = std::max<std::int32_t>(tiles, 0);
  }
  // Workers that found the budget spent sleep until woken.
  if (raised)
    WakeWorkers();
}

std::int32_t qixvTileLoader::GetLoadBudget()
{
  qixScopedLock queue(m_queueLock);
  return m_loadBudget;
}

std::int32_t qixvTileLoader::GetLoadingCount()
{
  qixScopedLock queue(m_queueLock);
  return m_loading;
}

// Balances TakeWork after success, failure and stop alike. A missing call would keep a part of the
// load budget occupied for good.
void qixvTileLoader::EndLoading()
{
  qixScopedLock queue(m_queueLock);
  --m_loading;
}

// Keeps the message for TakeLastError and sets the earliest time for another try. The two locks
// are taken one after the other, not nested.
void qixvTileLoader::RecordFailure(qixvTileNode& node, std::int32_t generation, const qixString& text)
{
  {
    qixScopedLock error(m_errorLock);
    m_lastError = text;
  }
  bool first = false;
  {
    qixScopedLock queue(m_queueLock);
    // Failures under older settings do not count, so the waits start from the beginning after a
    // display change.
    if (node.failedGeneration != generation) {
      node.failedGeneration = generation;
      node.failures = 0;
    }
    ++node.failures;
    first = node.failures == 1;
    // The waits run 50, 100, 200 and so on to 3200 ms after the seventh failure. The eighth would
    // give 6400 ms and is held at 5000. Capping the exponent keeps the shift small however often
    // the tile fails.
    const int doublings = std::min(node.failures - 1, 7);
    node.retryAt = std::chrono::steady_clock::now() + std::min(kFirstRetry * (1 << doublings), kLastRetry);
    node.loading = false;
  }
  // Logs the first failure of a series only, so that retries do not fill the log, and does so
  // outside the locks.
  if (first)
    LogFormat("Tile loader: tile at (%d, %d) of level %d failed: %s", node.centreX, node.centreY, node.level,
              text.c_str());
}

void qixvTileLoader::WorkerLoop(const std::atomic<bool>& stop)
{
  RaiseThreadPriority();
  while (!stop) {
    std::uint64_t wakeCount;
    {
      std::lock_guard<std::mutex> lock(m_wakeMutex);
      wakeCount = m_wakeCount;
    }
    // Serves to choose a tile and to record a failure. LoadTile reads the generation again under
    // the state's lock, and that one marks the pixels.
    const std::int32_t generation = m_state->GetGeneration();
    // Without work the thread sleeps until the queue changes or it is asked
    // to stop; a failed tile's retry time ends the sleep too. Work queued
    // after the look at the queue has moved the count on, so the wait does
    // not begin.
    auto retry = std::chrono::steady_clock::time_point::max();
    qixvTileNode* node = TakeWork(generation, retry);
    if (!node) {
      std::unique_lock<std::mutex> lock(m_wakeMutex);
      const auto woken = [&] { return stop || m_wakeCount != wakeCount; };
      // Guarded by m_wakeMutex like the wake count; the wait releases the mutex while the thread
      // sleeps, so GetWaitingWorkerCount can read the number.
      ++m_waiting;
      if (retry == std::chrono::steady_clock::time_point::max())
        m_wake.wait(lock, woken);
      else
        m_wake.wait_until(lock, retry, woken);
      --m_waiting;
      continue;
    }
    // A stop that arrives after the claim hands the tile back: both the flag and the count are
    // undone.
    if (stop) {
      node->loading = false;
      EndLoading();
      break;
    }
    try {
      // Failures end in the handlers below, so an unreadable tile does not end the worker.
      LoadTile(*node);
    } catch (const qixException& e) {
      const qixString language = m_language ? m_language->GetLanguageName() : qixString("none");
      RecordFailure(*node, generation, FormatString("[ErrorLoadingTile|%s]", e.GetDescription(language).c_str()));
    } catch (const std::exception&) {
      RecordFailure(*node, generation, "[ErrorLoadingTile]");
    }
    EndLoading();
  }
}

// ---------------------------------------------------------------------------
// Requests, uploads and the loaded-list limit

void qixvTileLoader::SetRequests(std::vector<qixvTileNode*>& now, std::vector<qixvTileNode*>& later)
{
  // Several calls before ProcessRequests add up, while the first call after it starts from empty
  // lists. The caller's vectors are emptied, ready to be filled again.
  if (m_consumed) {
    m_now.clear();
    m_later.clear();
    m_consumed = false;
  }
  m_now.insert(m_now.end(), now.begin(), now.end());
  m_later.insert(m_later.end(), later.begin(), later.end());
  now.clear();
  later.clear();
}

void qixvTileLoader::ClearRequests()
{
  // Leaves requests that are still pending alone. After consumed ones it opens an empty set, so
  // that ProcessRequests runs even when no tile was requested and can refresh the coarse levels.
  if (m_consumed) {
    m_now.clear();
    m_later.clear();
    m_consumed = false;
  }
}

// Main-thread step that hands the missing tiles to the workers, uploads pixels that are ready and
// trims the loaded list. It acts once per set of requests; further calls return until SetRequests
// or ClearRequests opens a new set.
void qixvTileLoader::ProcessRequests(qixvRenderDevice& device, float centreX, float centreY, bool uploadAll)
{
  if (m_consumed || !m_root)
    return;
  m_consumed = true;
  const std::int32_t generation = m_state->GetGeneration();
  // After a display change the coarse levels are refreshed even where they
  // are not visible.
  if (m_now.empty()) {
    for (qixvTileNode* node : m_privateCache.GetNodes()) {
      if (node->dataGeneration != generation && node->textureGeneration != generation)
        m_now.push_back(node);
    }
  }
  SortByDistance(m_now, centreX, centreY);
  SortByDistance(m_later, centreX, centreY);
  {
    qixScopedLock queue(m_queueLock);
    // The queue is replaced, not extended, so tiles no longer requested are dropped. A tile that a
    // worker has already claimed is still finished.
    m_workQueue = m_now;
  }
  if (!m_now.empty())
    WakeWorkers();
  // The root's texture is the last resort when CollectDrawList looks for an ancestor to draw, so
  // its new pixels are offered for upload each time. If it is listed twice, the second turn finds
  // no pixels and is skipped.
  if (m_root->hasData)
    m_later.insert(m_later.begin(), m_root);
  // With nothing else to upload, the turn goes to coarse tiles whose new pixels are waiting.
  if (m_later.empty()) {
    for (qixvTileNode* node : m_privateCache.GetNodes()) {
      if (node->hasData)
        m_later.push_back(node);
    }
  }
  Upload(device, static_cast<float>(qixRounding::RoundToInt32(centreX)), static_cast<float>(qixRounding::RoundToInt32(centreY)), uploadAll);
  TrimLoaded();
}

void qixvTileLoader::Upload(qixvRenderDevice& device, float centreX, float centreY, bool uploadAll)
{
  if (m_later.empty())
    return;
  SortByDistance(m_later, centreX, centreY);
  // Without uploadAll one texture is made per call. Otherwise the upload budget applies, where 0
  // means the whole list.
  const std::size_t limit = !uploadAll ? 1 : m_uploadBudget > 0 ? m_uploadBudget : m_later.size();
  std::size_t uploads = 0;
  std::size_t next = 0;
  while (next < m_later.size()) {
    qixvTileNode* node = m_later[next];
    const qixvTextureData* data = nullptr;
    {
      // Naming the node in m_uploading pins its pixels. The device can then read them without the
      // lock being held, because PublishTile waits while this node is named.
      qixScopedLock upload(m_uploadLock);
      if (node->loadedData) {
        m_uploading = node;
        data = node->loadedData.get();
      }
    }
    if (data) {
      qixvTextureCacheEntry* entry = nullptr;
      // If the device fails, the pin must be lifted before the exception passes on, or a worker
      // publishing this node would wait for ever.
      try {
        entry = CacheFor(*node).Get(device, *data, this, node);
      } catch (...) {
        qixScopedLock upload(m_uploadLock);
        m_uploading = nullptr;
        throw;
      }
      // Get may have recycled this node's own old entry, in which case the pointer is already
      // null. Otherwise the old entry is removed here, since nothing would point to it any more.
      if (node->textureEntry) {
        CacheFor(*node).Remove(node->textureEntry);
        node->textureEntry = nullptr;
        node->textureGeneration = -1;
      }
      node->textureEntry = entry;
      std::unique_ptr<qixvTextureData> uploaded;
      {
        qixScopedLock loaded(m_loadedLock);
        qixScopedLock upload(m_uploadLock);
        // The texture takes over the generation before DetachDataLocked resets that of the data.
        // In the reverse order a worker could find neither up to date and load the tile again.
        node->textureGeneration = node->dataGeneration.load();
        DetachDataLocked(*node, uploaded);
        if (node->inLoadedList) {
          m_loaded.remove(node);
          node->inLoadedList = false;
        }
        m_uploading = nullptr;
      }
      if (++uploads == limit) {
        m_later.erase(m_later.begin(), m_later.begin() + static_cast<std::ptrdiff_t>(next));
        return;
      }
    }
    ++next;
  }
  m_later.clear();
}

// Drops the oldest pixels that were loaded but not uploaded, down to kMaxLoaded. Such a node
// counts as not loaded again, so the workers can pick it up if it is still queued. The buffers are
// freed after the locks.
void qixvTileLoader::TrimLoaded()
{
  std::vector<std::unique_ptr<qixvTextureData>> freed;
  {
    qixScopedLock loaded(m_loadedLock);
    qixScopedLock upload(m_uploadLock);
    while (m_loaded.size() > kMaxLoaded) {
      qixvTileNode* oldest = m_loaded.front();
      if (oldest == m_uploading)
        break;
      m_loaded.pop_front();
      oldest->inLoadedList = false;
      freed.emplace_back();
      DetachDataLocked(*oldest, freed.back());
    }
  }
}

std::int32_t qixvTileLoader::GetWaitingWorkerCount()
{
  std::lock_guard<std::mutex> lock(m_wakeMutex);
  return m_waiting;
}

std::size_t qixvTileLoader::GetLoadedCount()
{
  qixScopedLock loaded(m_loadedLock);
  return m_loaded.size();
}

// ---------------------------------------------------------------------------
// Classification, background, errors

bool qixvTileLoader::CollectDrawList(const std::vector<qixvTileNode*>& visible, std::vector<qixvTileNode*>& draw,
                                     std::vector<qixvTileNode*>& later, std::vector<qixvTileNode*>& now,
                                     std::vector<qixvTrackingPair>* tracking)
{
  const std::int32_t generation = m_state->GetGeneration();
  auto track = [tracking](qixvTileNode* node, std::int32_t level) {
    if (tracking)
      tracking->emplace_back(node, level);
  };
  bool complete = true;
  for (qixvTileNode* node : visible) {
    // An outdated texture is still drawn until its replacement is uploaded, so a display change
    // does not blank the view.
    if (node->textureEntry) {
      draw.push_back(node);
      track(node, node->level);
      if (node->dataGeneration == generation) {
        later.push_back(node);
        complete = false;
      } else if (node->textureGeneration != generation) {
        now.push_back(node);
        complete = false;
      }
      continue;
    }
    complete = false;
    // Pixels of an older generation are uploaded too, as a stopgap. Once they are a texture, the
    // next pass finds it outdated and requests the tile.
    if (node->hasData)
      later.push_back(node);
    else
      now.push_back(node);

    // The children cover the node when each quadrant on the slide has a texture; quadrants off the
    // slide need none. A child not made yet counts as uncovered.
    bool childrenCover = node->HasChildren();
    for (int i = 0; i < 4 && childrenCover; ++i) {
      if (node->HasChild(i) && !(node->children[i] && node->children[i]->textureEntry))
        childrenCover = false;
    }
    if (!childrenCover) {
      // Climbs to the nearest ancestor with a texture. Several visible nodes can share one, so it
      // may enter the draw list more than once.
      qixvTileNode* parent = node->parent;
      while (parent && !parent->textureEntry)
        parent = parent->parent;
      if (parent) {
        draw.push_back(parent);
        track(node, parent->level);
      }
    }
    // Finer textures already at hand are drawn as well: a child's own or, where it has none, those
    // of its children. The search goes no deeper.
    for (qixvTileNode* child : node->children) {
      if (!child)
        continue;
      if (child->textureEntry) {
        draw.push_back(child);
        track(child, node->level);
        continue;
      }
      for (qixvTileNode* grandchild : child->children) {
        if (grandchild && grandchild->textureEntry) {
          draw.push_back(grandchild);
          track(grandchild, node->level);
        }
      }
    }
  }
  return complete;
}

// Clears the mark in the node and all nodes made below it. Null stands for the whole tree, and
// without a tree nothing happens.
void qixvTileLoader::ClearTracked(qixvTileNode* node)
{
  if (!node)
    node = m_root;
  if (!node)
    return;
  node->tracked = false;
  for (qixvTileNode* child : node->children) {
    if (child)
      ClearTracked(child);
  }
}

qixColor qixvTileLoader::GetBackgroundColour()
{
  // The options are copied under the state's lock, which is released before the image is asked for
  // its background.
  qixImageOptions options;
  {
    qixScopedLock lock(m_state->GetLock());
    options["usecolorprofile"] = m_state->useColorProfile;
    m_state->ToRenderProperties(options);
  }
  const qixColor background(m_image->GetMetadata(qixImageKeys::BackgroundColor, options).GetDWord());
  // The table is brought up to date first, so that the background passes through the present
  // display settings.
  m_state->UpdateLut();
  return m_state->lut.Apply(background);
}

// Hands out a message once and then forgets it. A newer error replaces one that was not yet taken,
// and an empty string means that there is none.
qixString qixvTileLoader::TakeLastError()
{
  qixScopedLock error(m_errorLock);
  qixString text = m_lastError;
  m_lastError.clear();
  return text;
}
