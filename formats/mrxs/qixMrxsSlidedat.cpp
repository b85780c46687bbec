/*
 * Loads a slide's Slidedat.ini and gives access to its layers, general values and data files. Open
 * must come first: it locates the ini file, checks that it lies within the slide's folder and
 * reads both layer lists; before that, reads of ini values throw and layer searches see empty
 * lists. Data files are opened on first request and then kept, as are their sizes. The file set at
 * the end works apart from this, reading the ini file itself to list the slide's files, and skips
 * names that the reader would refuse.
 */
#include "formats/mrxs/qixMrxsSlidedat.h"

#include "files/qixFileSystem.h"
#include "formats/vms/qixVmuImage.h"
#include "foundation/qixException.h"

#include <algorithm>
#include <filesystem>

namespace {

const char* Prefix(bool hierarchical)
{
  return hierarchical ? "HIER_" : "NONHIER_";
}

// Clamps instead of wrapping: "3000000000" gives 2147483647, not a negative number.
std::int32_t ToInt32(const qixString& text)
{
  const std::int64_t v = qixVariant(text).GetInt64();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

std::int32_t qixMrxsSection::Int(const qixString& key) const
{
  return ToInt32(Get(key));
}

// The folder named after the slide comes first: for a/b.mrxs that is a/b/Slidedat.ini, then
// a/Slidedat.ini. The second is returned without a test, so a missing description shows up when
// the caller opens it. It also covers a slide opened through its Slidedat.ini, which is its own
// sibling.
qixFilename FindMrxsSlidedat(const qixFilename& slideFilename)
{
  const qixFilename inside = slideFilename.GetFolder().Join(slideFilename.GetBaseName()).Join("Slidedat.ini");
  if (inside.Exists())
    return inside;
  return slideFilename.GetSibling("Slidedat.ini");
}

// Turns the empty result for a name that can't be accepted into an exception naming the key, so
// callers always get a usable name.
qixFilename ResolveMrxsMember(const qixFilename& slidedat, const qixString& key, const qixString& value)
{
  const qixFilename member = ResolveSlideMember(slidedat, value);
  if (member.empty())
    throw qixImageException(1037, FormatString("Mirax file name not allowed (%s=%s) in %s", key.c_str(), value.c_str(),
                                               slidedat.c_str()));
  return member;
}

qixMrxsSlidedat::~qixMrxsSlidedat() = default;

const qixIniFile& qixMrxsSlidedat::Ini() const
{
  if (!m_ini)
    throw qixImageException(1029, "qixMrxsSlidedat: slide description not loaded");
  return *m_ini;
}

void qixMrxsSlidedat::Open(const qixFilename& slideFilename)
{
  // Layers are appended below, so those of an earlier slide must go first.
  Release();
  m_slideFilename = slideFilename;
  m_slidedatFilename = FindMrxsSlidedat(slideFilename);
  // The data folder is the slide's own: a folder (or description) that is a
  // link out of the slide's folder would have the reader take files from
  // elsewhere.
  const qixFilename slideFolder = slideFilename.GetFolder();
  // A bare file name has no folder part; "." then stands for the current folder, so the check has
  // something to compare with.
  if (!LeadsIntoFolder(m_slidedatFilename, slideFolder.empty() ? qixFilename(".") : slideFolder))
    throw qixImageException(1037, FormatString("Mirax data folder leads outside the slide's folder: %s",
                                               m_slidedatFilename.c_str()));
  m_ini = std::make_unique<qixIniFile>(false, m_slidedatFilename);
  for (const bool hierarchical : {true, false}) {
    auto& layers = hierarchical ? m_hierarchical : m_nonHierarchical;
    const int count = ReadCount(hierarchical ? "HIER_COUNT" : "NONHIER_COUNT", kMaxMrxsLayers);
    // The running sum gives each layer the base GetLayerBase would compute, without reading the
    // earlier counts again. Counts of 10, 3 and 5 give bases 0, 10 and 13. The two kinds of layer
    // are numbered separately, each from 0.
    std::int32_t base = 0;
    for (int n = 0; n < count; ++n) {
      layers.push_back(ReadLayerAt(hierarchical, n, base));
      base += static_cast<std::int32_t>(layers.back()->values.size());
    }
  }
}

// Checked as 64-bit before narrowing, so a huge count can't wrap into the accepted range. Callers
// use the result for loops and allocations without testing it again.
std::int32_t qixMrxsSlidedat::ReadCount(const qixString& key, int limit) const
{
  const std::int64_t count = Ini().GetValue("HIERARCHICAL", key).GetInt64();
  if (count < 0 || count > limit)
    throw qixImageException(1037, FormatString("Mirax slide description: %s out of range (%lld) in %s", key.c_str(),
                                               static_cast<long long>(count), m_slidedatFilename.c_str()));
  return static_cast<std::int32_t>(count);
}

// Sums the value counts of the layers before this one. Passing the number of layers gives the
// total of them all.
std::int32_t qixMrxsSlidedat::GetLayerBase(bool hierarchical, int layer) const
{
  std::int64_t base = 0;
  for (int n = 0; n < layer; ++n)
    base += ReadCount(FormatString("%s%i_COUNT", Prefix(hierarchical), n), kMaxMrxsValues);
  if (base > INT32_MAX)
    throw qixImageException(1037, "Mirax slide description: too many layer values in " + m_slidedatFilename);
  return static_cast<std::int32_t>(base);
}

std::unique_ptr<qixMrxsSection> qixMrxsSlidedat::ReadLayer(bool hierarchical, int layer) const
{
  return ReadLayerAt(hierarchical, layer, GetLayerBase(hierarchical, layer));
}

// Builds one layer with its values, each holding a copy of the ini section it names. The base is
// the caller's to supply and must equal the number of values in the earlier layers of the same
// kind.
std::unique_ptr<qixMrxsSection> qixMrxsSlidedat::ReadLayerAt(bool hierarchical, int layer, std::int32_t base) const
{
  const qixIniFile& ini = Ini();
  const char* prefix = Prefix(hierarchical);
  auto text = [&](const qixString& key) { return ini.GetValue("HIERARCHICAL", key).GetString(false); };
  auto result = std::make_unique<qixMrxsSection>();
  result->name = text(FormatString("%s%i_NAME", prefix, layer));
  const int count = ReadCount(FormatString("%s%i_COUNT", prefix, layer), kMaxMrxsValues);
  // Limits the total over all layers so far, not just this one, and does so before memory is taken
  // for the values.
  if (std::int64_t{base} + count > kMaxMrxsValues)
    throw qixImageException(1037, FormatString("Mirax slide description: more than %d %shierarchical values in %s",
                                               kMaxMrxsValues, hierarchical ? "" : "non-",
                                               m_slidedatFilename.c_str()));
  result->index = base;
  result->values.resize(static_cast<std::size_t>(count));
  for (int v = 0; v < count; ++v) {
    qixMrxsSection& value = result->values[static_cast<std::size_t>(v)];
    value.name = text(FormatString("%s%i_VAL_%i", prefix, layer, v));
    // Numbered across layers, not within one: value 2 of a layer with base 10 has index 12.
    // LevelRecords uses this number to pick the list it walks.
    value.index = result->index + v;
    const qixString sectionName = text(FormatString("%s%i_VAL_%i_SECTION", prefix, layer, v));
    // A value whose section does not exist keeps its name and index and simply has no keys.
    if (const qixIniFile::Section* section = ini.GetSection(sectionName))
      for (const auto& [key, entry] : *section)
        value[key] = entry;
  }
  return result;
}

// Searches hierarchical layers before the others, ignoring case, and looks at the first layer of
// that name in each list. With an empty value name the layer itself is the answer. A layer that
// lacks the value doesn't end the search; the other list is still tried. The pointer leads into
// the stored layers and is valid until Release.
const qixMrxsSection* qixMrxsSlidedat::FindSection(const qixString& layer, const qixString& value,
                                                   bool required) const
{
  for (const auto* layers : {&m_hierarchical, &m_nonHierarchical}) {
    const auto it = std::find_if(layers->begin(), layers->end(), [&](const std::unique_ptr<qixMrxsSection>& s) {
      return CompareNoCase(s->name.c_str(), layer.c_str()) == 0;
    });
    if (it == layers->end())
      continue;
    if (value.empty())
      return it->get();
    for (const qixMrxsSection& v : (*it)->values)
      if (CompareNoCase(v.name.c_str(), value.c_str()) == 0)
        return &v;
  }
  if (!required)
    return nullptr;
  throw qixImageException(1037, FormatString("Section missing (%s%s)", layer.c_str(),
                                             value.empty() ? "" : (", " + value).c_str()));
}

// Matches the name exactly, case included, and among hierarchical layers only. Returns null when
// absent, which LevelSection turns into an error.
const qixMrxsSection* qixMrxsSlidedat::GetZoomLevels() const
{
  for (const auto& layer : m_hierarchical)
    if (layer->name == "Slide zoom level")
      return layer.get();
  return nullptr;
}

// Prefers the position buffer and falls back to the stitching layer; null means the slide has
// neither.
const qixMrxsSection* qixMrxsSlidedat::FindCameraPositionLayer() const
{
  if (const qixMrxsSection* layer = FindSection("VIMSLIDE_POSITION_BUFFER", "", false))
    return layer;
  return FindSection("StitchingIntensityLayer", "", false);
}

const qixMrxsSection* qixMrxsSlidedat::FindFilterLayer() const
{
  return FindSection("Slide filter level", "", true);
}

qixString qixMrxsSlidedat::GetGeneralText(const qixString& key) const
{
  return Ini().GetValue("GENERAL", key).GetString(false);
}

std::int32_t qixMrxsSlidedat::GetGeneralInt(const qixString& key) const
{
  return ToInt32(GetGeneralText(key));
}

// A negative count becomes 0, so GetDataFile refuses every number.
std::int32_t qixMrxsSlidedat::GetDataFileCount() const
{
  return std::max(0, ToInt32(Ini().GetValue("DATAFILE", "FILE_COUNT").GetString(false)));
}

qixFilename qixMrxsSlidedat::GetIndexFilename() const
{
  const qixString name = Ini().GetValue("HIERARCHICAL", "INDEXFILE", qixVariant("Index.dat")).GetString(false);
  return ResolveMrxsMember(m_slidedatFilename, "INDEXFILE", name);
}

// The returned reference stays valid while further files are added, because the map holds pointers
// and the file objects don't move.
qixFile& qixMrxsSlidedat::GetDataFile(std::int32_t n)
{
  if (const auto it = m_dataFiles.find(n); it != m_dataFiles.end())
    return *it->second;
  if (n < 0 || n >= GetDataFileCount())
    throw qixImageException(1037, FormatString("Mirax data file %d not present (FILE_COUNT %d) in %s", n,
                                               GetDataFileCount(), m_slidedatFilename.c_str()));
  const qixString key = FormatString("FILE_%i", n);
  const qixFilename name = ResolveMrxsMember(m_slidedatFilename, key, Ini().GetValue("DATAFILE", key).GetString(false));
  RequireMrxsMember(name, FormatString("data file %d", n).c_str());
  auto file = std::make_unique<qixLocalFile>(name);
  qixFile& result = *file;
  // Stored last, so a file that is refused or can't be opened leaves no entry and the next request
  // checks it again.
  m_dataFiles[n] = std::move(file);
  return result;
}

std::int64_t qixMrxsSlidedat::GetDataFileSize(std::int32_t n)
{
  if (const auto it = m_dataFileSizes.find(n); it != m_dataFileSizes.end())
    return it->second;
  const std::int64_t size = GetDataFile(n).GetSize();
  m_dataFileSizes[n] = size;
  return size;
}

// Ends the life of all sections handed out by pointer and makes Ini() throw until the next Open.
void qixMrxsSlidedat::Release()
{
  m_hierarchical.clear();
  m_nonHierarchical.clear();
  m_ini.reset();
}

qixMrxsFileSet::qixMrxsFileSet(const qixFilename& slideFilename) : qixImageFileSet(slideFilename)
{
  const qixFilename slidedat = FindMrxsSlidedat(m_name);
  qixLocalFile file(slidedat);
  const qixIniFile ini(false, file);
  // When the slide was opened through its Slidedat.ini, the base class already has that name, so
  // it isn't added again.
  if (CompareNoCase(qixString(slidedat).c_str(), qixString(m_name).c_str()) != 0)
    AddFile(slidedat);
  // Unlike ResolveMrxsMember this leaves out an unacceptable name silently, so the rest of the set
  // can still be listed.
  auto add = [&](const qixString& value) {
    const qixFilename member = ResolveSlideMember(slidedat, value);
    if (!member.empty())
      AddFile(member);
  };
  add(ini.GetValue("HIERARCHICAL", "INDEXFILE", qixVariant("Index.dat")).GetString(false));
  // Clamped rather than refused: a negative count lists no data files, and an enormous one can't
  // keep the loop running.
  const std::int64_t count = std::clamp<std::int64_t>(ini.GetValue("DATAFILE", "FILE_COUNT").GetInt64(), 0, kMaxMrxsValues);
  for (std::int64_t i = 0; i < count; ++i)
    add(ini.GetValue("DATAFILE", FormatString("FILE_%lld", static_cast<long long>(i))).GetString(false));
}

std::unique_ptr<qixImageFileSet> CreateMrxsFileSet(const qixFilename& name, bool)
{
  return std::make_unique<qixMrxsFileSet>(name);
}

// Checks a member before use, so that the error names its role and the cause: missing, unreadable,
// or not a regular file.
void RequireMrxsMember(const qixFilename& name, const char* role)
{
  std::error_code error;
  const std::filesystem::path path(name.c_str());
  // The error_code form doesn't throw; if the path can't be examined it returns false, and the
  // file is reported as missing.
  if (!std::filesystem::exists(path, error))
    throw qixImageException(3, FormatString("Mirax %s %s is missing", role, name.c_str()));
  qixLocalFile file(name);
  // A trial opening, since an existing path may still be a folder or lack read permission.
  // FileNoThrow leaves the failure to be reported here; the trial file object goes away on return.
  if (!file.OpenRead(FileNoThrow, 0).IsOpen())
    throw qixImageException(3, FormatString("Mirax %s %s cannot be opened (%s)", role, name.c_str(),
                                            std::filesystem::is_regular_file(path, error) ? "not readable"
                                                                                          : "not a regular file"));
}
