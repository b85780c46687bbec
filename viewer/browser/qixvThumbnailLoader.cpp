/*
 * Turns thumbnail keys into textures in two halves that meet under one lock. On the main thread
 * GetTexture queues a key and UploadFinished later composes its finished picture; on the loader's
 * thread LoadKey carries the front key through a Job to a cached, local or server picture. A load
 * that is not stopped ends in Finish or MarkFailed, which also drop the key from the queue.
 * Metadata travels from LoadMetadata through m_pending to m_delivered, and is published before the
 * picture because the upload takes the background colour from it. The gamma table is shared by
 * successive loads, so its gamma is set before drawing through it.
 */
#include "viewer/browser/qixvThumbnailLoader.h"

#include "codecs/qixJpegBufferImage.h"
#include "files/qixUrl.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixThumbnailRenderer.h"
#include "viewer/browser/qixvMetadataCache.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeImage.h"
#include "viewer/server/qixServeLegacyRequest.h"
#include "viewer/server/qixServeStandardImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace {

// Used twice: a key asking for a smaller side fails in LoadKey, and neither edge of a very long,
// thin picture may shrink below it.
constexpr std::int32_t kMinimumSide = 4;
constexpr float kLegacyGamma = 1.8f;
// The format row has its own id because it is not in FieldTemplate: its value comes from the
// file's format description, not from the image's metadata. Ids must stay distinct, since
// TakeNewMetadata replaces fields by id.
constexpr int kFormatFieldId = -23;

// Size and modification time of a local slide, stored beside its entry so
// that a changed file is drawn anew.
const qixMetadataKey kFileSize("qixvThumbnailLoader", "FileSize");
const qixMetadataKey kFileTime("qixvThumbnailLoader", "FileTime");

struct FileStamp {
  // False when stat failed, and also in a Job whose stamp was not taken (server slides, or no
  // cache entry).
  bool valid = false;
  long long size = 0;
  long long time = 0;  // nanoseconds since 1970
};

// A time of 5 s and 7 ns becomes 5000000007, so two writes within the same second can still be
// told apart. A file that cannot be examined gives an invalid stamp, which LoadKey treats as
// changed.
FileStamp StampOf(const qixString& path)
{
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return {};
  return {true, static_cast<long long>(info.st_size),
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool IsServerPath(const qixString& path)
{
  // A path shorter than the prefix is compared as it is and simply does not match.
  return CompareNoCase(path.substr(0, 7), "http://") == 0 || CompareNoCase(path.substr(0, 8), "https://") == 0;
}

// Clamps each edge on its own: if FitSize gives 100 x 1 for a side of 100, the result is 100 x 4,
// so the proportions give way to the minimum.
qixSize Fitted(const qixSize& source, std::int32_t side)
{
  const qixSize fitted = FitSize(source, {side, side});
  return {std::max(kMinimumSide, fitted.width), std::max(kMinimumSide, fitted.height)};
}

// Builds the rows with null values. Each read copies this list and fills it in, and LoadMetadata
// then drops the rows that stayed null, so the order here is the order in which the fields are
// delivered.
qixvMetadataFields FieldTemplate()
{
  struct Field {
    int id;
    const qixMetadataKey& key;
    qixMetadataFormat format;
    const char* caption;
  };
  const Field fields[] = {
      {-37, qixImageKeys::Barcode8, qixMetadataFormatString, "[MetadataBarcode|8]"},
      {-36, qixImageKeys::Barcode7, qixMetadataFormatString, "[MetadataBarcode|7]"},
      {-35, qixImageKeys::Barcode6, qixMetadataFormatString, "[MetadataBarcode|6]"},
      {-34, qixImageKeys::Barcode5, qixMetadataFormatString, "[MetadataBarcode|5]"},
      {-33, qixImageKeys::Barcode4, qixMetadataFormatString, "[MetadataBarcode|4]"},
      {-32, qixImageKeys::Barcode3, qixMetadataFormatString, "[MetadataBarcode|3]"},
      {-31, qixImageKeys::Barcode2, qixMetadataFormatString, "[MetadataBarcode|2]"},
      {-30, qixImageKeys::Barcode1, qixMetadataFormatString, "[MetadataBarcode|1]"},
      {-5000, qixImageKeys::BackgroundColor, qixMetadataFormatInt, "[MetadataBackgroundColor]"},
      {-1, qixImageKeys::Reference, qixMetadataFormatString, "[MetadataReference]"},
      {-8, qixImageKeys::CreationDateTime, qixMetadataFormatDateTime, "[MetadataCreationDateTime]"},
      {-2, qixImageKeys::Lens, qixMetadataFormatLens, "[MetadataLens]"},
      {-20, qixImageKeys::DataSize, qixMetadataFormatDataSize, "[MetadataSize]"},
      {-3, qixImageKeys::Creator, qixMetadataFormatString, "[MetadataCreator]"},
      {-4, qixImageKeys::HardwareMake, qixMetadataFormatString, "[MetadataHardwareMake]"},
      {-5, qixImageKeys::HardwareModel, qixMetadataFormatString, "[MetadataHardwareModel]"},
      {-6, qixImageKeys::HardwareSerial, qixMetadataFormatString, "[MetadataHardwareSerial]"},
      {-11, qixImageKeys::ExposureTime, qixMetadataFormatNanoTimeSpan, "[MetadataExposureTime]"},
      {-21, qixImageKeys::CompressionType, qixMetadataFormatString, "[MetadataCompressionType]"},
  };
  qixvMetadataFields list;
  for (const Field& field : fields)
    list.emplace_back(qixVariant(), field.key, field.id, field.format, field.caption, 0);
  return list;
}

qixMetadataDisplayItem FormatField(const qixVariant& value)
{
  return qixMetadataDisplayItem(value, qixImageKeys::Format, kFormatFieldId, qixMetadataFormatString,
                                "[MetadataType]", 0);
}

}  // namespace

// What the thread knows of the key it loads.
struct qixvThumbnailLoader::Job {
  qixString key;
  qixString source;       // behind the first "?", credentials removed
  qixString path;         // the source up to its first "|"
  std::int32_t size = 0;
  bool favourites = false;
  char type = 'd';
  qixVariant object;      // the cache entry, null without cache
  bool replace = false;   // the entry's rows are stale
  FileStamp stamp;
  // Already scaled to the key's size, and turned, mirrored and gamma-corrected before it was
  // stored, so it is handed out without further drawing.
  std::unique_ptr<qixRawBufferImage> cached;
  // Set only in LoadServerKey once a signed-in connection is found; Produce opens the slide
  // through it when it is present.
  std::shared_ptr<qixServeConnection> connection;
};

// The cache is built in an argument of the delegated constructor, so a failure to open it is
// caught here and becomes a null cache instead of ending construction.
qixvThumbnailLoader::qixvThumbnailLoader(qixvRocketRenderInterface& owner, qixServeConnectionManager* connections,
                                         qixSettingsManager* settings)
    : qixvThumbnailLoader(owner, connections, settings, [settings]() -> std::unique_ptr<qixvMetadataCache> {
        try {
          return std::make_unique<qixvMetadataCache>(settings);
        } catch (const std::exception& e) {
          LogMessage(qixString("Slide thumbnails are not cached: ") + e.what());
          return nullptr;
        }
      }())
{
}

qixvThumbnailLoader::qixvThumbnailLoader(qixvRocketRenderInterface& owner, qixServeConnectionManager* connections,
                                         qixSettingsManager* settings, std::unique_ptr<qixvMetadataCache> cache)
    : m_owner(owner),
      m_connections(connections),
      m_settings(settings),
      m_lut(m_lutSettings),
      m_cache(std::move(cache)),
      m_template(FieldTemplate()),
      m_thread(this, &qixvThumbnailLoader::ThreadMethod, "Thumbnail Loader")
{
  // Started in the body, when all members exist. m_thread is also declared last, so it is
  // destroyed before the maps, lock and table that the thread uses.
  m_thread.Start();
}

qixvThumbnailLoader::~qixvThumbnailLoader()
{
  Stop();
}

qixvRocketThumbnailFactory qixvThumbnailLoader::Factory()
{
  return [](qixvRocketRenderInterface& owner) -> std::unique_ptr<qixvRocketThumbnailSource> {
    return std::make_unique<qixvThumbnailLoader>(owner, owner.GetConnectionManager(), owner.GetSettingsManager());
  };
}

// The order matters: the flag is set first, then the lock is taken and released, then the sleeper
// is woken. A notification sent before the flag is set could leave the thread asleep while
// m_thread.Stop ends it.
void qixvThumbnailLoader::Stop()
{
  m_thread.RequestStop();
  {
    // Taken so that the flag is seen by a thread between its look at the
    // queue and its wait.
    std::lock_guard lock(m_lock);
  }
  m_wake.notify_all();
  m_thread.Stop();
}

// ------------------------------------------------------------ key grammar

qixString qixvThumbnailLoader::SourceOfKey(const qixString& key)
{
  // Only the first "?" separates, so a URL keeps its own query: "m012800?x?ItemID=7" gives
  // "x?ItemID=7". A key without "?" is taken whole as the source.
  const std::size_t question = key.find('?');
  return question == qixString::npos ? key : qixString(key.substr(question + 1));
}

// Reads at most the three characters at 2 to 4, so the result lies in 0..999: "m012800?x" gives
// 128. A non-digit ends the number early, and a key without digits there gives 0, which LoadKey
// rejects.
std::int32_t qixvThumbnailLoader::SizeOfKey(const qixString& key)
{
  std::int32_t size = 0;
  for (std::size_t i = 2; i < key.size() && i < 5; ++i) {
    if (key[i] < '0' || key[i] > '9')
      break;
    size = size * 10 + (key[i] - '0');
  }
  return size;
}

// A sum of 90 becomes -90, then 270, and gives 270; a sum of -450 becomes 90 and gives 90. On the
// boundaries, 45 gives 90, 135 gives 180, and 225 and 315 give 270. An infinite or NaN sum counts
// as no turn.
std::int32_t qixvThumbnailLoader::QuarterTurnOf(double orientationSum)
{
  if (!std::isfinite(orientationSum))
    return 0;
  // fmod keeps the sign of its first operand, so a negative remainder has to be lifted into 0..360
  // before the comparisons.
  double angle = std::fmod(-orientationSum, 360.0);
  if (angle < 0)
    angle += 360.0;
  if (angle < 45.0 || angle > 315.0)
    return 0;
  if (angle < 135.0)
    return 90;
  if (angle < 225.0)
    return 180;
  return 270;
}

qixvMetadataFields qixvThumbnailLoader::ParseCustomMetadata(const qixString& xml)
{
  qixvMetadataFields fields;
  qixXmlDocument document;
  document.Parse(xml, true);
  const qixXmlNode* root = FindXmlElement(&document, "");
  for (const qixXmlNode* child = FindXmlElement(root, ""); child; child = FindXmlNextSibling(child, "")) {
    const qixXmlAttribute* name = FindXmlAttribute(child, "name");
    const qixXmlAttribute* type = FindXmlAttribute(child, "type");
    const qixXmlAttribute* metaid = FindXmlAttribute(child, "metaid");
    if (!name || !type || !metaid)
      continue;
    // Values are read with their sizes rather than as terminated strings. The name serves both as
    // caption and as the key's name within "Custom".
    const qixString caption(name->value(), name->value_size());
    fields.emplace_back(qixVariant(qixString(child->value(), child->value_size())), qixMetadataKey("Custom", caption),
                        qixVariant(qixString(metaid->value(), metaid->value_size())).GetInt(),
                        GetMetadataFormat(qixString(type->value(), type->value_size())), caption, 0);
  }
  return fields;
}

// ------------------------------------------------------------ main thread

qixvTexture* qixvThumbnailLoader::GetTexture(const qixString& key)
{
  std::lock_guard lock(m_lock);
  // The texture stays owned by m_textures; the caller gets only a borrowed pointer.
  const auto texture = m_textures.find(key);
  if (texture != m_textures.end())
    return texture->second.get();
  if (m_failed.count(key) || m_finished.count(key))
    return nullptr;
  // The queue is a plain deque, so case is ignored by hand here; the maps and sets do it through
  // their ordering. A key being loaded is in none of them and can be queued again by the next
  // frame, which is why Finish and MarkFailed remove it once more.
  for (const qixString& queued : m_queue)
    if (CompareNoCase(queued, key) == 0)
      return nullptr;
  m_queue.push_back(key);
  m_wake.notify_one();
  return nullptr;
}

void qixvThumbnailLoader::UploadFinished()
{
  std::lock_guard lock(m_lock);
  for (auto& [key, picture] : m_finished) {
    const std::int32_t side = SizeOfKey(key);
    const qixString source = qixvMetadataCache::KeyOfSource(SourceOfKey(key));
    std::uint32_t background = 0;
    // The picture may be uploaded before or after TakeNewMetadata has moved its fields, so both
    // maps are considered, the delivered one first. Without a background field, as for a
    // downloaded legacy thumbnail, the colour stays 0.
    const qixvMetadataFieldMap& fields = m_delivered.count(source) ? m_delivered : m_pending;
    const auto entry = fields.find(source);
    if (entry != fields.end())
      for (const qixMetadataDisplayItem& field : entry->second)
        if (field.Key == qixImageKeys::BackgroundColor)
          background = static_cast<std::uint32_t>(field.Value.GetInt64());
    qixvTextureAlignment alignment = qixvAlignTop;
    if (key.size() > 1 && key[1] == '1')
      alignment = qixvAlignBottom;
    if (key.size() > 1 && key[1] == '2')
      alignment = qixvAlignCentre;
    // The whole picture, every row of it.
    std::unique_ptr<qixvTexture> texture =
        m_owner.ComposeOwnedTexture(*picture, {side, side}, alignment, background);
    // A picture that could not be composed counts as failed; otherwise GetTexture would queue the
    // key again on the next frame.
    if (texture)
      m_textures[key] = std::move(texture);
    else
      m_failed.insert(key);
  }
  m_finished.clear();
}

void qixvThumbnailLoader::TakeNewMetadata(qixvMetadataFieldMap& out)
{
  std::lock_guard lock(m_lock);
  // Cleared under the same lock under which LoadMetadata sets it, so fields added after this call
  // raise the flag again and are not missed.
  m_metadataPending = false;
  out = m_pending;
  for (const auto& [source, fields] : m_pending) {
    qixvMetadataFields& delivered = m_delivered[source];
    for (const qixMetadataDisplayItem& field : fields) {
      // Keys of different type or size can share one source, so the same field may arrive several
      // times. Removing by id first lets the last one win: a custom field with the id of a
      // standard field replaces it, as custom fields are appended later.
      delivered.erase(std::remove_if(delivered.begin(), delivered.end(),
                                     [&](const qixMetadataDisplayItem& old) { return old.Id == field.Id; }),
                      delivered.end());
      delivered.push_back(field);
    }
  }
  m_pending.clear();
}

void qixvThumbnailLoader::AttachMetadata(qixvBrowserGroups& groups, const qixString& suffix)
{
  std::lock_guard lock(m_lock);
  for (qixvBrowserGroup& group : groups) {
    for (qixvBrowserEntry& entry : group.Entries) {
      if (entry.IsFolder || !entry.Metadata.empty())
        continue;
      // Builds the same text that LoadKey files metadata under: "a:b/c" with suffix "s" looks up
      // "b/c|s" after KeyOfSource. Fields still in m_pending are not seen, so TakeNewMetadata has
      // to run before this call.
      const std::size_t colon = entry.Path.find(':');
      const qixString source = qixvMetadataCache::KeyOfSource(
          (colon == qixString::npos ? entry.Path : qixString(entry.Path.substr(colon + 1))) + "|" + suffix);
      const auto found = m_delivered.find(source);
      if (found != m_delivered.end())
        entry.Metadata = found->second;
    }
  }
}

bool qixvThumbnailLoader::HasUploadsPending() const
{
  std::lock_guard lock(m_lock);
  return !m_finished.empty();
}

// Queues nothing by itself; a forgotten key is loaded again when GetTexture next asks for it.
void qixvThumbnailLoader::ClearFailed()
{
  std::lock_guard lock(m_lock);
  m_failed.clear();
}

bool qixvThumbnailLoader::IsFailed(const qixString& key) const
{
  std::lock_guard lock(m_lock);
  return m_failed.count(key) > 0;
}

bool qixvThumbnailLoader::IsQueued(const qixString& key) const
{
  std::lock_guard lock(m_lock);
  return std::any_of(m_queue.begin(), m_queue.end(), [&](const qixString& q) { return CompareNoCase(q, key) == 0; });
}

bool qixvThumbnailLoader::IsIdle() const
{
  std::lock_guard lock(m_lock);
  // No gap opens between the two conditions, because the thread raises m_busy under this lock
  // before it takes the key off the queue.
  return m_queue.empty() && !m_busy.load();
}

std::unique_ptr<qixRawBufferImage> qixvThumbnailLoader::CopyFinished(const qixString& key) const
{
  std::lock_guard lock(m_lock);
  const auto found = m_finished.find(key);
  if (found == m_finished.end())
    return nullptr;
  const qixSize size = found->second->GetRawPixelDimensions();
  auto copy = std::make_unique<qixRawBufferImage>(size, found->second->GetPixelFormat());
  // The bytes are copied while the lock is held, since UploadFinished clears the originals.
  copy->GetBuffer().Assign(found->second->GetBuffer().GetData(), found->second->GetBuffer().GetSize(), "thumbnail copy");
  return copy;
}

// ------------------------------------------------------------ the thread

void qixvThumbnailLoader::ThreadMethod(const std::atomic<bool>& stop)
{
  SetGamma(kLegacyGamma);
  while (!stop) {
    qixString key;
    {
      std::unique_lock lock(m_lock);
      // Asleep until a thumbnail is asked for or the loader stops.
      m_wake.wait(lock, [&] { return !m_queue.empty() || stop.load(); });
      if (m_queue.empty()) {
        key.clear();
      } else {
        // Copied, not referenced: RemoveQueued erases the element that a reference would point to.
        key = m_queue.front();
        m_busy = true;
        RemoveQueued(key);
        if (m_finished.count(key)) {
          m_busy = false;
          continue;
        }
      }
    }
    if (key.empty())
      continue;
    // Nothing thrown by one load may leave the loop, or the keys behind it would never be drawn.
    // The log names the source without its credentials.
    try {
      LoadKey(key, stop);
    } catch (const std::exception& e) {
      LogMessage("Thumbnail of '" + qixvMetadataCache::KeyOfSource(SourceOfKey(key)) + "' failed: " + e.what());
      MarkFailed(key);
    } catch (...) {
      MarkFailed(key);
    }
    m_busy = false;
  }
}

void qixvThumbnailLoader::LoadKey(const qixString& key, const std::atomic<bool>& stop)
{
  Job job;
  job.key = key;
  job.source = qixvMetadataCache::KeyOfSource(SourceOfKey(key));
  // Cut from the raw source, not from job.source, because opening a server slide may need the
  // credentials that KeyOfSource removes. Without "|" the whole source is the path.
  job.path = SourceOfKey(key).substr(0, SourceOfKey(key).find('|'));
  job.size = SizeOfKey(key);
  job.favourites = key.size() >= 6 && key[5] == '1';
  job.type = key.empty() ? 'd' : key[0];
  if (job.size < kMinimumSide) {
    MarkFailed(key);
    return;
  }
  const bool server = IsServerPath(job.path);
  if (m_cache)
    job.object = m_cache->GetCacheEntry(job.source);
  if (job.object.IsSet() && !server) {
    // A local file that changed since its thumbnail was stored is a miss.
    job.stamp = StampOf(job.path);
    // A missing file also counts as stale, so its old thumbnail is not shown; the attempt to open
    // it then decides the key.
    job.replace = !job.stamp.valid || m_cache->GetMetadata(job.object, kFileSize).GetInt64() != job.stamp.size ||
                  m_cache->GetMetadata(job.object, kFileTime).GetInt64() != job.stamp.time;
  }
  if (!job.replace)
    job.cached = LoadCachedThumbnail(job);
  if (server)
    LoadServerKey(job, stop);
  else
    Produce(job, stop, true);
}

std::unique_ptr<qixRawBufferImage> qixvThumbnailLoader::LoadCachedThumbnail(Job& job)
{
  if (!m_cache || job.object.IsNull())
    return nullptr;
  // The cache is asked by entry and type, not by size, so one stored picture serves keys of any
  // side and is scaled here.
  std::unique_ptr<qixImage> stored = m_cache->GetThumbnail(job.object, job.type);
  if (!stored)
    return nullptr;
  try {
    const qixSize size = Fitted(stored->GetRawPixelDimensions(), job.size);
    auto picture = std::make_unique<qixRawBufferImage>(size, qixPixelFormatDefault);
    stored->Resize(*picture, qixEmptyOptions);
    return picture;
  } catch (const std::exception&) {
    return nullptr;  // an undecodable row is a miss, drawn and stored anew
  }
}

void qixvThumbnailLoader::LoadServerKey(Job& job, const std::atomic<bool>& stop)
{
  if (job.favourites) {
    // Never ask the server, nor open the address any other way: without a
    // cached thumbnail the key is done.
    if (!job.cached) {
      MarkFailed(job.key);
      return;
    }
    // No connection is set on this path and the picture is cached, so Produce opens nothing and
    // takes the metadata from the cache.
    Produce(job, stop, true);
    return;
  }
  if (!m_connections) {
    MarkFailed(job.key);
    return;
  }
  job.connection = m_connections->GetConnection(qixUrl(job.path));
  if (!job.connection || job.connection->IsSignInNeeded()) {
    LogMessage("Thumbnail of '" + job.source + "': the server needs a sign-in");
    MarkFailed(job.key);
    return;
  }
  // With a core connection the slide is opened even when its picture is cached, because its custom
  // metadata is read from the opened image.
  if (dynamic_cast<qixServeCoreConnection*>(job.connection.get())) {
    Produce(job, stop, true);
    return;
  }
  if (job.cached) {
    // For a legacy server the cached picture is passed straight on, without opening the slide or
    // publishing metadata.
    Produce(job, stop, false);
    return;
  }
  DownloadLegacyThumbnail(job);
}

// openImage may be false only when job.cached is set, since the last step then hands that picture
// over. When stopped, the key is left neither finished nor failed.
void qixvThumbnailLoader::Produce(Job& job, const std::atomic<bool>& stop, bool openImage)
{
  if (stop)
    return;
  std::unique_ptr<qixImage> whole;
  if (job.connection && openImage)
    whole = OpenServerImage(job);
  // Points to whole or to one of its meta images, so whole has to stay alive until drawing ends.
  qixImage* source = whole.get();
  if (!job.cached) {
    if (!whole)
      whole = OpenLocalImage(job.path);
    if (!whole) {
      MarkFailed(job.key);
      return;
    }
    source = whole.get();
    if (job.type == 'm' || job.type == 'l') {
      qixImage* meta =
          whole->GetMetaImage(job.type == 'm' ? qixImageKeys::SlideImage : qixImageKeys::LabelImage);
      // A slide without the requested macro or label image is drawn from the slide itself.
      if (meta)
        source = meta;
    }
  }
  if (openImage && source) {
    RenderThumbnail(job, whole.get(), *source, stop);
    return;
  }
  // A cached thumbnail and no slide opened: the values come from the cache.
  if (openImage)
    LoadMetadata(job, nullptr, m_lutSettings.gamma, false, nullptr);
  Finish(job.key, std::move(job.cached));
}

// Turns an exception into a log line and null, on which Produce marks the key as failed.
// OpenServerImage lets its exceptions pass to ThreadMethod instead, with the same outcome for the
// key.
std::unique_ptr<qixImage> qixvThumbnailLoader::OpenLocalImage(const qixString& path)
{
  try {
    std::unique_ptr<qixImage> image = OpenImage(path, OpenImageQuiet, qixEmptyOptions);
    if (image)
      ++m_slidesOpened;
    return image;
  } catch (const std::exception& e) {
    LogMessage("Thumbnail of '" + path + "': " + e.what());
    return nullptr;
  }
}

std::unique_ptr<qixImage> qixvThumbnailLoader::OpenServerImage(Job& job)
{
  std::unique_ptr<qixImage> image = OpenServeImage(job.connection, qixUrl(job.path), false);
  if (image)
    ++m_slidesOpened;
  return image;
}

// Called on the loader's thread only, so table and settings need no lock. The table is rebuilt
// only when the value differs from the one left by the previous load.
void qixvThumbnailLoader::SetGamma(float gamma)
{
  if (m_lutSettings.gamma == gamma)
    return;
  m_lutSettings.gamma = gamma;
  m_lut.Update(m_lutSettings, 8);
}

void qixvThumbnailLoader::RenderThumbnail(Job& job, qixImage* whole, qixImage& source,
                                          const std::atomic<bool>& stop)
{
  // Gamma: the slide's own, through the table, unless a colour profile
  // does the correcting.
  bool applyTable = false;
  float gamma = 1.0f;
  if (job.cached) {
    gamma = m_lutSettings.gamma;
  } else if (!source.GetColorProfile()) {
    // A missing, unit, zero or negative gamma leaves the picture uncorrected: 2.2 sets the table
    // to 2.2 and applies it, 1.0 does not.
    const qixVariant slideGamma = source.GetMetadata(qixImageKeys::DefaultGamma);
    if (slideGamma.IsSet() && slideGamma.GetFloat() != 1.0f && slideGamma.GetFloat() > 0.0f) {
      SetGamma(slideGamma.GetFloat());
      applyTable = true;
      gamma = m_lutSettings.gamma;
    }
  }
  std::vector<std::pair<qixMetadataKey, qixVariant>> cacheValues;
  // Comes after SetGamma, as the background colour goes through the same table as the picture, and
  // before both calls of Finish, so that the colour is there at upload.
  LoadMetadata(job, whole, gamma, !job.cached, &cacheValues);
  if (job.cached) {
    Finish(job.key, std::move(job.cached));
    return;
  }
  const qixSize fitted = Fitted(source.GetRawPixelDimensions(), job.size);
  if (stop)
    return;
  qixImageOptions options;
  options["usecolorprofile"] = qixVariant(true);
  // Read from the whole slide even when a macro or label is drawn. The size was fitted into a
  // square, so a quarter turn that swaps the edges still fits.
  const double orientation = whole->GetMetadata(qixImageKeys::DefaultOrientation).GetDouble() +
                             whole->GetMetadata(qixImageKeys::Orientation).GetDouble();
  const std::int32_t angle = QuarterTurnOf(orientation);
  // A macro image shows the slide without its label, which may carry a
  // patient's name; the label is shown only when it is asked for.
  std::unique_ptr<qixRawBufferImage> picture = job.type == 'm' && &source != whole
                                                   ? ThumbnailMacroInto(source, {job.size, job.size})
                                                   : ThumbnailScaledInto(source, fitted, options);
  if (auto turned = ThumbnailTurned(*picture, angle))
    picture = std::move(turned);
  // Has to follow the turn: for 90 and 270 degrees, mirroring first would give a picture rotated
  // by a further 180 degrees.
  if (whole->GetMetadata(qixImageKeys::DefaultMirror).GetBool())
    ThumbnailMirrored(*picture);
  if (applyTable)
    picture->ApplyLuts(m_lut);
  // Pictures of standard server images are not stored. Others are stored in their final form, with
  // the file's stamp among the values so that the next load can compare it; job.replace discards
  // the stale rows.
  if (m_cache && !dynamic_cast<qixServeStandardImage*>(whole)) {
    if (job.stamp.valid) {
      cacheValues.emplace_back(kFileSize, qixVariant(job.stamp.size));
      cacheValues.emplace_back(kFileTime, qixVariant(job.stamp.time));
    }
    m_cache->StoreEntry(job.object, cacheValues, picture.get(), job.type, job.replace);
  }
  Finish(job.key, std::move(picture));
}

void qixvThumbnailLoader::DownloadLegacyThumbnail(Job& job)
{
  qixServeLegacyRequest request;
  request.SetQuery(qixUrl(job.path).GetQuery());
  qixBuffer body;
  job.connection->GetInternetConnection().SendToBuffer(request, body);
  qixJpegBufferImage jpeg(std::move(body), qixJpegParameters());
  // An earlier slide may have left another gamma in the table, so it is set again before
  // ApplyLuts.
  SetGamma(kLegacyGamma);
  const qixSize size = jpeg.GetRawPixelDimensions();
  // Guards the divisions below. The exception ends in ThreadMethod, which marks the key as failed.
  if (size.width <= 0 || size.height <= 0)
    throw qixException(8, "the server's thumbnail has no pixels");
  qixSize fitted;
  // The longer edge becomes exactly job.size, so small pictures are enlarged: 400 x 300 with a
  // side of 128 gives 128 x 96.
  if (size.height > size.width)
    fitted = {static_cast<std::int32_t>(std::lround(static_cast<double>(job.size) * size.width / size.height)),
              job.size};
  else
    fitted = {job.size,
              static_cast<std::int32_t>(std::lround(static_cast<double>(job.size) * size.height / size.width))};
  fitted = {std::max(kMinimumSide, fitted.width), std::max(kMinimumSide, fitted.height)};
  jpeg.CheckOperation("Resize", true);
  auto picture = std::make_unique<qixRawBufferImage>(fitted, qixPixelFormatDefault);
  jpeg.Resize(*picture, qixEmptyOptions);
  picture->ApplyLuts(m_lut);
  // No metadata is stored with a downloaded picture, and nothing is replaced, since only local
  // files are ever found stale.
  if (m_cache)
    m_cache->StoreEntry(job.object, {}, picture.get(), job.type, false);
  Finish(job.key, std::move(picture));
}

void qixvThumbnailLoader::LoadMetadata(Job& job, qixImage* whole, float gamma, bool refresh,
                                       std::vector<std::pair<qixMetadataKey, qixVariant>>* cacheValues)
{
  qixvMetadataFields fields;
  // An opened slide is read when there is no cache entry or a refresh is asked for; otherwise the
  // cached values are used. With neither, the list stays empty.
  if ((job.object.IsNull() || refresh) && whole)
    fields = ReadMetadataFromImage(*whole, gamma, cacheValues);
  else if (job.object.IsSet() && m_cache)
    fields = ReadMetadataFromCache(job.object);
  // whole may be null here; the cast then gives null and the custom fields are skipped.
  if (auto* served = dynamic_cast<qixServeStandardImage*>(whole)) {
    const qixVariant custom = served->GetMetadata(qixServeImageKeys::Custom);
    if (custom.IsSet()) {
      const qixvMetadataFields more = ParseCustomMetadata(custom.GetString(false));
      fields.insert(fields.end(), more.begin(), more.end());
    }
  }
  fields.erase(std::remove_if(fields.begin(), fields.end(),
                              [](const qixMetadataDisplayItem& field) { return field.Value.IsNull(); }),
               fields.end());
  // Taken only now, so slide and cache are read without blocking the main thread. Fields are
  // appended without a check for duplicates, which TakeNewMetadata resolves.
  std::lock_guard lock(m_lock);
  qixvMetadataFields& pending = m_pending[job.source];
  pending.insert(pending.end(), fields.begin(), fields.end());
  m_metadataPending = true;
}

qixvMetadataFields qixvThumbnailLoader::ReadMetadataFromImage(
    qixImage& image, float gamma, std::vector<std::pair<qixMetadataKey, qixVariant>>* cacheValues)
{
  qixvMetadataFields fields = m_template;
  for (qixMetadataDisplayItem& field : fields) {
    if (field.Key == qixImageKeys::DataSize) {
      field.Value = qixVariant(static_cast<long long>(image.GetDataSize()));
    } else if (field.Key == qixImageKeys::BackgroundColor) {
      qixImageOptions profiled;
      profiled["usecolorprofile"] = qixVariant(true);
      qixVariant colour = image.GetMetadata(field.Key, profiled);
      if (colour.IsSet()) {
        qixColor value(static_cast<std::uint32_t>(colour.GetInt64()));
        // With a table gamma, the colour is fetched again without the profile option and sent
        // through m_lut, to match a picture corrected by the table. With 1.0 the profiled colour
        // is kept.
        if (gamma != 1.0f) {
          const qixVariant plain = image.GetMetadata(field.Key);
          value = m_lut.Apply(qixColor(static_cast<std::uint32_t>(plain.GetInt64())));
        }
        field.Value = qixVariant(static_cast<long long>(value.GetPacked(false)));
      }
    } else {
      field.Value = image.GetMetadata(field.Key);
    }
  }
  // Added before the values are collected below, so that the format also reaches the cache, where
  // ReadMetadataFromCache looks for it.
  if (auto* file = dynamic_cast<qixFileImage*>(&image))
    fields.push_back(FormatField(file->GetFormatDescription()));
  if (cacheValues && !dynamic_cast<qixServeStandardImage*>(&image))
    for (const qixMetadataDisplayItem& field : fields)
      if (field.Value.IsSet())
        cacheValues->emplace_back(field.Key, field.Value);
  return fields;
}

qixvMetadataFields qixvThumbnailLoader::ReadMetadataFromCache(const qixVariant& object)
{
  qixvMetadataFields fields = m_template;
  for (qixMetadataDisplayItem& field : fields)
    field.Value = m_cache->GetMetadata(object, field.Key);
  fields.push_back(FormatField(m_cache->GetMetadata(object, qixImageKeys::Format)));
  return fields;
}

// Ends a successful load. Storing the picture and removing the key happen under one lock, so
// GetTexture cannot queue the key in between.
void qixvThumbnailLoader::Finish(const qixString& key, std::unique_ptr<qixRawBufferImage> picture)
{
  std::lock_guard lock(m_lock);
  m_finished[key] = std::move(picture);
  RemoveQueued(key);
}

void qixvThumbnailLoader::MarkFailed(const qixString& key)
{
  std::lock_guard lock(m_lock);
  m_failed.insert(key);
  RemoveQueued(key);
}

void qixvThumbnailLoader::RemoveQueued(const qixString& key)
{
  // Callers may already hold the lock, as Finish, MarkFailed and ThreadMethod do; this works only
  // because the mutex is recursive.
  std::lock_guard lock(m_lock);
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                               [&](const qixString& queued) { return CompareNoCase(queued, key) == 0; }),
                m_queue.end());
}
