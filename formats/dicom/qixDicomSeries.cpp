/*
 * Gathers the files of a slide into pyramid levels, labels and overviews and turns them into
 * images. LoadFromFile works out which files to try, Load opens them, if need be on several
 * threads, and AddInstance puts each one under its pixel spacing and instance number in m_levels.
 * The reading methods walk that map from the finest level on, and GetLevelImages builds one image
 * for each level and optical path. A series has to be loaded before it is read. The frame cache is
 * optional and is detached again by the destructor.
 */
#include "formats/dicom/qixDicomSeries.h"

#include "formats/dicom/qixDicomDcmtk.h"
#include "formats/dicom/qixDicomFilename.h"
#include "formats/dicom/qixDicomFrameImage.h"
#include "formats/dicom/qixDicomFrames.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixException.h"
#include "image/qixColorProfile.h"
#include "image/qixDicomLevelImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixSparseImage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace {

const qixDicomTag kSeriesUid{0x0020, 0x000E};
const qixDicomTag kSopInstanceUid{0x0008, 0x0018};
const qixDicomTag kImageType{0x0008, 0x0008};
const qixDicomTag kInstanceNumber{0x0020, 0x0013};
const qixDicomTag kInConcatenationNumber{0x0020, 0x9162};

// How long the opening thread works through a series' files alone before
// it starts helpers.
constexpr std::chrono::microseconds kSerialOpenBudget{1000};

// An integer attribute (IS or a binary integer); fallback when absent or
// not a number.
std::int64_t IntegerOf(const qixVariant& value, std::int64_t fallback)
{
  if (value.GetType() == qixVariant::TypeInteger)
    return value.GetInt64();
  std::int64_t number = 0;
  if (value.GetType() == qixVariant::TypeString && ParseDicomInteger(value.GetString(false), number))
    return number;
  return fallback;
}

// A nanometre offset that may be absent (slides without a Total Pixel
// Matrix Origin Sequence are placed at 0).
std::int32_t OptionalOffset(const qixDicomDataSet& set, const qixDicomTag& tag)
{
  const qixVariant value = set.ReadValue(tag, true, false, true);
  double mm = 0.0;
  if (value.IsNull() || !ParseDicomNumber(value.GetString(false), mm))
    return 0;
  // Millimetres to nanometres: 12.5 becomes 12500000. The range is tested before the cast because
  // converting a double that does not fit the integer is undefined. A value out of range counts as
  // absent.
  const double nm = mm * 1000000.0;
  return std::isfinite(nm) && std::fabs(nm) < 2147483647.0 ? static_cast<std::int32_t>(nm) : 0;
}

// The fields of a level that its first data set gives.
qixDicomLevel LevelFields(qixDicomDataSet& set)
{
  qixDicomLevel level;
  level.matrixSize = set.GetTotalPixelMatrixSize();
  level.frameSize = set.GetFrameSize();
  level.originOffset = {OptionalOffset(set, {0x0040, 0x072A}), OptionalOffset(set, {0x0040, 0x073A})};
  const qixDicomOrientation orientation = set.GetOrientation();
  level.exchangeAxes = orientation.axesSwapped;
  level.negateX = orientation.xFlipped;
  level.negateY = orientation.yFlipped;
  level.volumeSize = set.GetImagedVolumeSize();
  const qixVariant slices = set.ReadValue({0x0018, 0x0088}, true, false, true);
  double mm = 0.0;
  // The same conversion and range test as in OptionalOffset, but an absent or unusable value
  // leaves the field at its default.
  if (!slices.IsNull() && ParseDicomNumber(slices.GetString(false), mm) && std::isfinite(mm * 1000000.0) &&
      std::fabs(mm * 1000000.0) < 2147483647.0)
    level.sliceSpacing = static_cast<std::int32_t>(mm * 1000000.0);
  level.tiledFull = set.IsTiledFull();
  level.profile = set.GetColorProfile();
  return level;
}

std::unique_ptr<qixImage> BuildLevel(const qixDicomLevel& fields, qixDicomPathFrames& path,
                                     const std::shared_ptr<const std::vector<qixDicomFrameSource>>& sources)
{
  // The shared fields are copied because each optical path of the level needs its own
  // qixDicomLevel. The planes are moved out of path, which is used up afterwards. A field added to
  // LevelFields must be copied here too.
  qixDicomLevel level;
  level.matrixSize = fields.matrixSize;
  level.frameSize = fields.frameSize;
  level.originOffset = fields.originOffset;
  level.exchangeAxes = fields.exchangeAxes;
  level.negateX = fields.negateX;
  level.negateY = fields.negateY;
  level.volumeSize = fields.volumeSize;
  level.sliceSpacing = fields.sliceSpacing;
  level.tiledFull = fields.tiledFull;
  level.profile = fields.profile;
  level.planes = std::move(path.planes);
  for (auto& [key, recorded] : path.recorded) {
    // The callback runs when a frame is first drawn, long after the frame map has gone. It
    // therefore holds the plane and the sources through shared pointers.
    auto plane = std::make_shared<const qixDicomRecordedPlane>(std::move(recorded));
    level.lazyPlanes[key] = {plane->frames,
                             [plane, sources](std::size_t place) { return MakeDicomFrame(*sources, *plane, place); }};
  }
  return BuildDicomLevelImage(std::move(level));
}

// True when every instance of the level is tiled in full with the level's
// frame size, so its frames can be recorded and made when first drawn;
// anything unusual (or unreadable) places them as frame images, which
// reports what is wrong.
bool RecordsFrames(const qixDicomLevelObjects& objects, const qixDicomLevel& fields)
{
  if (!fields.tiledFull)
    return false;
  try {
    for (const auto& [number, object] : objects) {
      for (const qixDicomInstance& instance : object.GetInstances()) {
        const qixDicomDataSet& set = instance.GetDataSet();
        if (!set.IsTiledFull() || set.GetFrameSize() != fields.frameSize)
          return false;
      }
    }
  } catch (const qixException&) {
    return false;
  }
  return true;
}

// The level whose background colour stands for the whole pyramid: the
// coarsest one with at least kBackgroundSide pixels each way, else the
// finest. Converters reduce a pyramid down to 2 x 2 or 1 x 1 pixels, and
// there the histogram's peak is the mean colour of the slide (mostly tissue),
// not the colour of the glass around it.
constexpr std::int32_t kBackgroundSide = 128;

std::size_t BackgroundLevel(const std::vector<std::unique_ptr<qixImage>>& levels)
{
  // The test comes before the decrement, so the unsigned index runs from the last level down to 0
  // without wrapping. Square levels with sides of 40000, 5000, 600 and 75 give index 2, the one
  // with 600.
  for (std::size_t k = levels.size(); k-- > 0;) {
    const qixSize size = levels[k]->GetRawPixelDimensions();
    if (size.width >= kBackgroundSide && size.height >= kBackgroundSide)
      return k;
  }
  return 0;
}

// The background colour of a level, estimated from its first frame (its
// top-left corner, glass on most slides) so that opening decodes one frame
// however large the level is. A sparse level may leave that corner empty:
// it is estimated whole.
qixVariant EstimateBackground(qixImage& level, const qixSize& frame, bool tiledFull)
{
  const qixSize size = level.GetRawPixelDimensions();
  if (!tiledFull || frame.width < 1 || frame.height < 1)
    return level.GetMetadata(qixImageKeys::BackgroundColor, qixEmptyOptions);
  // A level can be smaller than one frame, so the corner is cut to the level's size.
  const qixSize corner{std::min(frame.width, size.width), std::min(frame.height, size.height)};
  // The piece keeps the level's format except that it is brought to 8 bits in byte packing, and
  // RGB2 becomes BGR.
  qixPixelFormat format = level.GetPixelFormat();
  format.bits = 8;
  format.packing = qixPixelFormat::PackingBytes;
  if (format.colourModel == qixPixelFormat::ModelRGB2)
    format.colourModel = qixPixelFormat::ModelBGR;
  qixRawBufferImage piece(corner, format);
  level.ScaleFromROIToROI(piece, {0, 0, corner.width, corner.height}, piece.GetBounds(), qixEmptyOptions);
  return piece.GetMetadata(qixImageKeys::BackgroundColor, qixEmptyOptions);
}

}  // namespace

// ---------------------------------------------------------------------------
// qixDicomInstance

qixDicomInstance::qixDicomInstance(const qixFilename& file, bool loadWhole)
    : m_file(file), m_dataSet(std::make_shared<qixDicomDataSet>(file, loadWhole))
{
}

qixString qixDicomInstance::GetMainName() const
{
  const qixDicomFilenameParts parts = qixDicomFilename(m_file).Parse();
  // A name of this kind is trusted only when the Instance Number is at least the parsed part. With
  // part 3 and Instance Number 2, or none, which reads as 0, the file keeps its whole base name.
  if (parts.partOnly) {
    const std::int64_t number = IntegerOf(m_dataSet->ReadValue(kInstanceNumber, false, false, false), 0);
    if (number < parts.part)
      return m_file.GetBaseName();
  }
  return parts.mainName;
}

// ---------------------------------------------------------------------------
// qixDicomObject

void qixDicomObject::AddInstance(const qixDicomInstance& instance)
{
  // A static lock, so one lock serves all objects, whichever thread adds to them.
  static qixCriticalSection lock;
  qixScopedLock guard(lock);
  const auto numberOf = [](const qixDicomInstance& i) {
    return IntegerOf(i.GetDataSet().ReadValue(kInConcatenationNumber, false, false, true), 0);
  };
  const std::int64_t number = numberOf(instance);
  // Inserts before the first greater number, which keeps the list sorted and leaves equal numbers
  // in order of arrival: adding 2 to 1, 2, 4 gives 1, 2, 2, 4. An instance without a number counts
  // as 0 and goes to the front.
  const auto at = std::find_if(m_instances.begin(), m_instances.end(),
                               [&](const qixDicomInstance& i) { return numberOf(i) > number; });
  m_instances.insert(at, instance);
}

const qixDicomInstance& qixDicomObject::GetFirstInstance() const
{
  if (m_instances.empty())
    throw qixImageException(1037, "No files associated with DICOM object");
  return m_instances.front();
}

// Makes the image of a label or overview from the object's first instance. The result is null
// unless that instance yields exactly one frame, so callers must be ready for null.
std::unique_ptr<qixImage> qixDicomObject::CreateAssociatedImage() const
{
  if (m_instances.empty())
    return nullptr;
  qixDicomDataSet& set = m_instances.front().GetDataSet();
  const qixSize frame = set.GetFrameSize();
  const qixSize matrix = set.GetTotalPixelMatrixSize();
  if (frame.width < 1 || frame.height < 1)
    return nullptr;
  // Rounding can give 0 for a matrix much smaller than a frame, so the call below raises each side
  // to 1. A matrix of 1000 x 300 with frames of 512 x 1024 rounds to 2 x 0 and becomes 2 x 1.
  const qixSize grid{static_cast<std::int32_t>(std::lround(static_cast<float>(matrix.width) / frame.width)),
                     static_cast<std::int32_t>(std::lround(static_cast<float>(matrix.height) / frame.height))};
  qixDicomFrameMap frames;
  CreateDicomFrames(set, {std::max(grid.width, 1), std::max(grid.height, 1)}, frames);
  std::unique_ptr<qixImage> only;
  std::size_t count = 0;
  for (qixDicomPathFrames& path : frames.Paths()) {
    for (auto& [key, list] : path.planes) {
      // Frames are counted over all paths and planes. The image kept in only is meaningful just
      // when the count is 1, which is tested after the loop.
      count += list.size();
      if (!list.empty())
        only = std::move(list.front());
    }
  }
  if (count != 1 || !only)
    return nullptr;
  const qixVariant maker = set.ReadValue({0x0008, 0x0070}, false, false, true);
  if (!maker.IsNull() && maker.GetString(false) == "Veltrane") {
    const qixDicomOrientation o = set.GetOrientation();
    // The offsets change places with the axes first, and the flips then apply to the resulting
    // directions. Offsets x = 5 and y = 20 with swapped axes and a flipped x give left = -20 and
    // top = 5.
    std::int64_t left = o.axesSwapped ? set.GetYOffset() : set.GetXOffset();
    std::int64_t top = o.axesSwapped ? set.GetXOffset() : set.GetYOffset();
    if (o.xFlipped)
      left = -left;
    if (o.yFlipped)
      top = -top;
    const qixSize volume = set.GetImagedVolumeSize();
    only->CheckOperation("SetPhysicalBounds", true);
    // The far edges are added in 64 bits and then limited, so a large volume cannot overflow the
    // 32 bit bounds.
    only->SetPhysicalBounds({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(left + volume.width, INT32_MIN, INT32_MAX)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(top + volume.height, INT32_MIN, INT32_MAX))});
  }
  qixSparseImage::Images images;
  images.push_back(std::move(only));
  auto image = std::make_unique<qixSparseImage>(std::move(images), qixSize{});
  if (qixColorProfilePtr profile = set.GetColorProfile()) {
    image->SetColorProfile(profile);
    image->SetMetadata(qixImageKeys::ColorProfileSource, qixVariant(profile->GetSourceKind()));
    image->SetMetadata(qixImageKeys::ColorProfileSourceDetails, qixVariant(profile->GetSourceDetails(), true));
  }
  return image;
}

// ---------------------------------------------------------------------------
// qixDicomSeries: gathering

std::size_t DicomLoadPoolSize(std::size_t files)
{
  // hardware_concurrency returns 0 when the number is not known, which counts as 1 here. On 16
  // processors 40 files give a pool of 8 and 3 files a pool of 3.
  const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min({files, hardware, std::size_t{8}}));
}

// Sorts one instance into the series. The helpers of Load call this at the same time, so
// everything from the UID test to the insertion runs under one lock, shared by all series.
void qixDicomSeries::AddInstance(const qixDicomInstance& instance, bool checkUid, bool checkSpacing)
{
  static qixCriticalSection lock;
  qixScopedLock guard(lock);
  qixDicomDataSet& set = instance.GetDataSet();
  const qixString uid = set.ReadIdentifier(kSeriesUid, checkUid).GetString(false);
  if (uid.empty())
    return;
  // The first instance to arrive sets the UID and the name. Load therefore adds an already opened
  // file before all others.
  if (m_uid.empty()) {
    m_uid = uid;
    m_mainName = instance.GetMainName();
  }
  // With checkUid a file of another series is an error. Without it the file is passed over, which
  // is how unrelated files among the candidates drop out.
  if (CompareNoCase(uid, m_uid) != 0) {
    if (checkUid)
      throw qixImageException(1037, "Series Instance UID mismatch");
    return;
  }
  // Only pyramid levels need a spacing: a localizer without one is kept.
  const std::int32_t kind = GetDicomImageTypeKind(set.ReadValue(kImageType, false, true, true).GetString(false));
  qixDicomPixelSpacing spacing;
  if (kind == 1) {
    spacing = set.GetPixelSpacing();
    if (checkSpacing && spacing.x == 0.0 && spacing.y == 0.0)
      throw qixImageException(1037, "Pixel Spacing is 0");
  }
  const qixString sop = set.ReadIdentifier(kSopInstanceUid, true).GetString(false);
  // A second copy of an instance is ignored. The test comes after those that can throw, so a
  // refused instance does not leave its UID behind.
  if (!m_sopInstances.insert(sop).second)
    return;
  m_files.push_back(instance.GetFilename());
  // Kind 1 goes into the pyramid, 2 to the labels and 4 to the overviews. An instance of another
  // kind appears only in m_files.
  if (kind == 1) {
    // The cast drops the fraction, so spacings of 250.2 and 250.7 share the key 250 and fall into
    // the same level. The limits keep the cast defined.
    const auto key = static_cast<std::int32_t>(std::clamp(spacing.x, -2147483648.0, 2147483647.0));
    const auto number = static_cast<std::int32_t>(IntegerOf(set.ReadValue(kInstanceNumber, false, true, true), 0));
    // Instances with the same number become parts of one object, which orders them by their number
    // in the concatenation.
    m_levels[key][number].AddInstance(instance);
  } else if (kind == 2) {
    m_labels.AddInstance(instance);
  } else if (kind == 4) {
    m_overviews.AddInstance(instance);
  }
}

void qixDicomSeries::Load(const qixDicomInstance* given, const std::vector<qixFilename>& names, bool loadWhole,
                          bool reportErrors)
{
  // Runs before any other file so that the given instance decides the UID. Its errors go straight
  // to the caller, since it is not opened through the function below.
  if (given != nullptr)
    AddInstance(*given, true, reportErrors);
  std::vector<qixFilename> work;
  for (const qixFilename& name : names) {
    // The given file is already part of the series and would only be read a second time.
    if (given == nullptr || CompareNoCase(name, given->GetFilename()) != 0)
      work.push_back(name);
  }
  std::mutex errorLock;
  std::exception_ptr kept;
  // Serves as the work queue: every next++ hands out an index once, whichever thread asks.
  std::atomic<std::size_t> next{0};
  const auto open = [&](std::size_t i) {
    try {
      // The inner block turns foreign exceptions into one that names the file. The outer one lets
      // nothing out, because an exception that leaves a thread's function ends the program.
      try {
        const qixDicomInstance instance(work[i], loadWhole);
        AddInstance(instance, given == nullptr, reportErrors);
      } catch (const qixException&) {
        throw;
      } catch (...) {
        throw qixException(1, FormatString("Unknown error opening DICOM file %s", work[i].c_str()));
      }
    } catch (...) {
      // With an opened file, files that fail are simply not part of it.
      if (given == nullptr) {
        std::lock_guard<std::mutex> guard(errorLock);
        // A later failure replaces an earlier one. The other files are still opened, and the error
        // is thrown once all threads have finished.
        kept = std::current_exception();
      }
    }
  };
  const auto worker = [&] {
    for (std::size_t i = next++; i < work.size(); i = next++)
      open(i);
  };
  // The calling thread opens files itself; helpers are started only once
  // its files have taken longer than a thread takes to start on a busy
  // machine (files from a slow disk or share), so a series of cached files
  // opens without waiting for threads to be scheduled.
  std::vector<std::thread> threads;
  const std::size_t pool = work.empty() ? 0 : DicomLoadPoolSize(work.size());
  const auto start = std::chrono::steady_clock::now();
  const auto help = [&] {
    try {
      // Starts at 1 because the calling thread is one of the pool: a pool of 4 adds three helpers,
      // or fewer if the files run out first.
      for (std::size_t t = 1; t < pool && next < work.size(); ++t)
        threads.emplace_back(worker);
    } catch (...) {
      // A thread could not be started. Moving the index to the end makes the running helpers stop
      // after their current file; they must be joined before the error passes on, since destroying
      // a joinable thread ends the program.
      next = work.size();
      for (std::thread& thread : threads)
        thread.join();
      throw;
    }
  };
  for (std::size_t i = next++; i < work.size(); i = next++) {
    open(i);
    // threads.empty() makes sure that helpers are started only once. The time is looked at between
    // files, so one slow file can exceed the budget by its whole duration.
    if (threads.empty() && next < work.size() && std::chrono::steady_clock::now() - start > kSerialOpenBudget)
      help();
  }
  // From here on only this thread uses the series, so kept, m_files and m_levels are read without
  // a lock.
  for (std::thread& thread : threads)
    thread.join();
  if (kept)
    std::rethrow_exception(kept);
  if (m_files.empty())
    throw qixImageException(1037, "No objects in series");
  // When errors are not to be reported, a series with only a label or an overview is accepted.
  if (reportErrors && m_levels.empty())
    throw qixImageException(1037, "No valid objects in series");
  // Helpers add files in whatever order they finish. Sorting makes the list the same for each
  // load.
  std::sort(m_files.begin(), m_files.end(),
            [](const qixFilename& a, const qixFilename& b) { return std::string(a) < std::string(b); });
}

void qixDicomSeries::LoadFromFile(const qixFilename& name, bool loadWhole, bool reportErrors)
{
  try {
    // A name without a file is taken as the name of a set, and its companions are loaded. No
    // instance is given, so a companion that fails makes the load fail.
    if (!name.Exists()) {
      Load(nullptr, GetDicomCompanionFiles(name), loadWhole, reportErrors);
      return;
    }
    const qixDicomInstance instance(name, loadWhole);
    const qixString main = instance.GetMainName();
    // When the main name differs, the file is one part of a set, and the set is loaded under the
    // main name. Otherwise the file itself is given and the candidates join only if their series
    // UID matches.
    if (CompareNoCase(main, name.GetBaseName()) != 0) {
      qixFilename named = name;
      named.ReplaceBaseName(main);
      Load(nullptr, GetDicomCompanionFiles(named), loadWhole, reportErrors);
    } else {
      Load(&instance, GetDicomSeriesCandidates(name, name.GetExtension()), loadWhole, reportErrors);
    }
  } catch (...) {
    // If errors are not to be reported, the series still lists the requested file, even though it
    // could not be loaded.
    if (reportErrors)
      throw;
    m_files.push_back(name);
  }
}

// ---------------------------------------------------------------------------
// qixDicomSeries: reading

const qixDicomInstance& qixDicomSeries::GetFirstInstance() const
{
  // The first entries of the nested maps lead to the finest level and its lowest instance number,
  // and the object's front is its lowest concatenation part.
  if (m_levels.empty())
    throw qixImageException(1037, "No pyramid levels associated with DICOM series");
  const qixDicomLevelObjects& objects = m_levels.begin()->second;
  if (objects.empty())
    throw qixImageException(1037, "No DICOM objects associated with pyramid level");
  return objects.begin()->second.GetFirstInstance();
}

qixDicomMetadataSources qixDicomSeries::GetMetadataSources() const
{
  qixDicomMetadataSources sources;
  // The pointers are borrowed from the instances of this series, so the result must not outlive
  // it. Without a pyramid level this throws, even if there is a label.
  sources.first = &GetFirstInstance().GetDataSet();
  if (!m_overviews.IsEmpty())
    sources.overview = &m_overviews.GetFirstInstance().GetDataSet();
  if (!m_labels.IsEmpty())
    sources.label = &m_labels.GetFirstInstance().GetDataSet();
  sources.title = m_mainName;
  return sources;
}

qixVariant qixDicomSeries::ReadAttribute(const qixDicomTag& tag, bool nested, bool check) const
{
  return ReadDicomAttribute(GetMetadataSources(), tag, nested, check);
}

std::int64_t qixDicomSeries::GetTotalFileSize() const
{
  std::int64_t total = 0;
  for (const auto& [key, objects] : m_levels) {
    for (const auto& [number, object] : objects) {
      // Each size is limited to a quarter of the 64 bit range so that a single absurd value cannot
      // overflow the sum. Labels and overviews are not counted.
      for (const qixDicomInstance& instance : object.GetInstances())
        total += static_cast<std::int64_t>(std::min<std::uint64_t>(instance.GetDataSet().GetFileSize(), INT64_MAX / 4));
    }
  }
  return total;
}

// Data sets are held by shared pointers and can outlive the series, so its cache is taken out of
// them. A set that has been given another cache in the meantime keeps it.
qixDicomSeries::~qixDicomSeries()
{
  if (!m_frameCache)
    return;
  for (const auto& [key, objects] : m_levels) {
    for (const auto& [number, object] : objects) {
      for (const qixDicomInstance& instance : object.GetInstances()) {
        qixDicomDataSet& set = instance.GetDataSet();
        if (set.GetFrameCache().GetTileCache() == m_frameCache.get())
          set.SetFrameCache(nullptr);
      }
    }
  }
}

std::shared_ptr<qixTileCache> qixDicomSeries::ShareFrameCache()
{
  if (!m_frameCache)
    m_frameCache = MakeSlideTileCache();
  for (const auto& [key, objects] : m_levels) {
    for (const auto& [number, object] : objects) {
      for (const qixDicomInstance& instance : object.GetInstances()) {
        qixDicomDataSet& set = instance.GetDataSet();
        // Sets that already have this cache are passed over, so a repeated call only serves
        // instances added since. Sets without JPEG 2000 frames get no cache.
        if (set.GetFrameCache().GetTileCache() != m_frameCache.get() && set.HasJpeg2000Frames())
          set.SetFrameCache(m_frameCache);
      }
    }
  }
  return m_frameCache;
}

std::vector<qixDicomChannel> qixDicomSeries::GetLevelImages() const
{
  if (m_levels.empty())
    throw qixImageException(1037, "No pyramid levels associated with DICOM series");
  std::vector<qixDicomChannel> channels;
  // Finds the channel of an optical path or adds it, so channels stand in order of first
  // appearance. The reference points into the vector and holds only until the next channel is
  // added.
  const auto channelOf = [&channels](const qixString& identifier, qixDicomDataSet& set) -> qixDicomChannel& {
    for (qixDicomChannel& channel : channels) {
      if (channel.identifier == identifier)
        return channel;
    }
    const qixDicomOpticalPath path = ReadDicomOpticalPath(set, identifier);
    channels.push_back({identifier, path.description, path.wavelength, path.fluorescence, {}, path.paletteWavelength});
    return channels.back();
  };
  std::map<const qixImage*, std::pair<qixSize, bool>> built;  // each level image's frame size and tiling
  for (const auto& [key, objects] : m_levels) {
    if (objects.empty())
      throw qixImageException(1037, "No DICOM objects associated with pyramid level");
    // The first instance describes the whole level: its sizes, orientation and profile are used
    // for all frames, and its optical paths for new channels.
    qixDicomDataSet& reference = objects.begin()->second.GetFirstInstance().GetDataSet();
    const qixDicomLevel fields = LevelFields(reference);
    const qixSize grid = DicomTileCounts(fields.matrixSize, fields.frameSize);
    qixDicomFrameMap frames;
    // Decided once for each level, so its frames are either all recorded for later or all made
    // now.
    const bool record = RecordsFrames(objects, fields);
    for (const auto& [number, object] : objects) {
      for (const qixDicomInstance& instance : object.GetInstances()) {
        if (record)
          CollectDicomFrames(instance.GetDataSet(), grid, frames);
        else
          CreateDicomFrames(instance.GetDataSet(), grid, frames);
      }
    }
    // Taken only after every instance has been collected, because recorded frames refer to this
    // list. All paths of the level share it.
    const auto sources = std::make_shared<const std::vector<qixDicomFrameSource>>(std::move(frames.Sources()));
    for (qixDicomPathFrames& path : frames.Paths()) {
      if (path.planes.empty() && path.recorded.empty())
        continue;
      qixDicomChannel& channel = channelOf(path.identifier, reference);
      channel.levels.push_back(BuildLevel(fields, path, sources));
      // Keyed by the image's address, which stays the same when the owning pointers are moved as
      // the vectors grow.
      built[channel.levels.back().get()] = {fields.frameSize, fields.tiledFull};
    }
  }
  if (channels.empty())
    throw qixImageException(1037, "No pyramid levels");
  // A channel with a single level gets no estimate here, so opening it decodes no frame for that
  // purpose.
  for (qixDicomChannel& channel : channels) {
    if (channel.levels.size() < 2)
      continue;
    qixImage& level = *channel.levels[BackgroundLevel(channel.levels)];
    const auto& [frame, tiledFull] = built.at(&level);
    const qixVariant background = EstimateBackground(level, frame, tiledFull);
    // All levels get the same value so that the background does not change from one level to the
    // next.
    for (auto& level : channel.levels)
      level->SetMetadata(qixImageKeys::BackgroundColor, background);
  }
  return channels;
}
