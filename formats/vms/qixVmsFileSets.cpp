/*
 * Finds the files that make up a slide from its INI header and, for VMU, renames and moves them
 * together. The constructors pass each file-name value through ResolveSlideMember and add what it
 * accepts. Renaming works by text: MoveTo replaces the old base name in the header's values and in
 * the members' names alike, so the two stay in step only while both use the same replacement.
 * MakeTargetName looks beforehand for a base name under which none of the resulting names is
 * taken.
 */
#include "formats/vms/qixVmsFileSets.h"

#include "files/qixFile.h"
#include "files/qixIniFile.h"
#include "formats/vms/qixVmuImage.h"
#include "foundation/qixException.h"
#include "foundation/qixLegalFileName.h"
#include "foundation/qixLimits.h"

#include <algorithm>

namespace {

std::unique_ptr<qixIniFile> LoadHeader(const qixFilename& name)
{
  qixLocalFile file(name);
  if (file.GetSize() > qixLimits::kMaxXmlBytes)
    throw qixImageException(1037, "slide header too large: " + name);
  return std::make_unique<qixIniFile>(false, file);
}

qixString Text(const qixIniFile& ini, const qixString& key)
{
  return ini.FindValue(key).GetString(false);
}

int Count(const qixIniFile& ini, const char* key, int fallback, int limit)
{
  // Clamped as a 64-bit number before the cast, so a huge value ends at the limit instead of
  // wrapping, and a negative one becomes 0.
  const std::int64_t v = ini.FindValue(key, fallback).GetInt64();
  return static_cast<int>(std::clamp<std::int64_t>(v, 0, limit));
}

}  // namespace

int VmsLayerIndex(int layer, int layers)
{
  // With 5 layers b is 2, and layers 0 to 4 give 0, -2, -1, 1, 2: the middle layer comes first,
  // then the rest in ascending order.
  const int b = (layers - 1) / 2;
  if (layer == 0)
    return 0;
  return layer > b ? layer - b : layer - b - 1;
}

qixVmsFileSet::qixVmsFileSet(const qixFilename& header) : qixImageFileSet(header)
{
  const std::unique_ptr<qixIniFile> ini = LoadHeader(m_name);
  auto add = [&](const qixString& key) {
    const qixFilename member = ResolveSlideMember(m_name, Text(*ini, key));
    if (!member.empty())
      AddFile(member);
  };
  add("OptimisationFile");
  int layers = Count(*ini, "NoLayers", 0, kMaxVmsLayers);
  if (layers == 0)
    layers = 1;
  int columns = Count(*ini, "NoJpegColumns", 1, kMaxVmsGridCells);
  int rows = Count(*ini, "NoJpegRows", 1, kMaxVmsGridCells);
  // Widened before multiplying: two counts of 2^20 and 1001 layers come to about 2^50, far beyond
  // an int.
  if (static_cast<std::int64_t>(columns) * rows * layers > kMaxVmsGridCells)
    throw qixImageException(1037, "too many image files in " + m_name);
  for (int d = 0; d < layers; ++d) {
    const int n = VmsLayerIndex(d, layers);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        if (n != 0)
          add(FormatString("ImageFile(%d,%d,%d)", n, c, r));
        else if (c == 0 && r == 0)
          add("ImageFile");
        else
          add(FormatString("ImageFile(%d,%d)", c, r));
      }
    add(n == 0 ? qixString("MapFile") : FormatString("MapFile(%d)", n));
  }
  add("MacroImage");
}

qixVmuFileSet::qixVmuFileSet(const qixFilename& header) : qixImageFileSet(header)
{
  const std::unique_ptr<qixIniFile> ini = LoadHeader(m_name);
  const int layers = Count(*ini, "NoLayers", 0, kMaxVmsLayers);
  const int h = layers >= 2 ? (layers - 1) / 2 : 0;
  for (int i = -h; i <= h; ++i)
    AddIniFile(*ini, FormatString("ImageFile(%d)", i));
  for (const char* key : {"MapFile", "MacroImage", "BlobMapImage", "CalibrationInfoFile"})
    AddIniFile(*ini, key);
  // The suffix is appended to the final base name, so a temporary header does not put its
  // temporary part in the middle of the name. No INI key names this file, hence the test for
  // existence.
  qixFilename final = m_name.GetFinalName();
  qixFilename scanInfo = final.GetSibling(final.GetBaseName() + "_scaninfo.xml");
  if (m_name.IsTemporary())
    scanInfo.MakeTemporary();
  if (scanInfo.Exists())
    AddFile(scanInfo);
}

void qixVmuFileSet::AddIniFile(const qixIniFile& ini, const qixString& key)
{
  const qixFilename member = ResolveSlideMember(m_name, Text(ini, key));
  if (member.empty())
    return;
  // The member takes its temporary or final form from the header's own name, whatever form the INI
  // value has.
  AddFile(m_name.IsTemporary() ? member.GetTemporaryName() : member.GetFinalName());
}

namespace {

// Moves a member to the folder, its base name with from replaced by to;
// on success the member takes the new name.
bool MoveSetMember(qixFilename& member, const qixString& from, const qixString& to, const qixFilename& folder,
                   int attempts, std::uint32_t delayMs, bool temporary)
{
  qixString base = member.GetFinalName().GetBaseName();
  ReplaceAll(base, from.c_str(), to.c_str());
  qixFilename target = folder.Join(base + "." + member.GetFinalName().GetExtension(false));
  if (temporary)
    target.MakeTemporary();
  else
    target.MakeFinal();
  // The member changes its name only after the move succeeded, so after a failure it still names
  // the file where it lies.
  if (!member.RetryMove(target, attempts, delayMs))
    return false;
  member = target;
  return true;
}

}  // namespace

// Covers the same keys as the constructor: 5 layers give ImageFile(-2) to ImageFile(2), fewer than
// 2 give ImageFile(0) alone. The scan information is not among them because the header does not
// name it.
void qixVmuFileSet::RewriteIniNames(const qixString& from, const qixString& to, bool temporary) const
{
  qixIniFile ini(false, m_name);
  const std::int64_t layers = ini.FindValue("NoLayers", 0).GetInt64();
  const int n = layers < 2 ? 1 : static_cast<int>(std::min<std::int64_t>(layers, kMaxVmsLayers));
  std::vector<qixString> keys;
  for (int i = -((n - 1) / 2); i <= (n - 1) / 2; ++i)
    keys.push_back(FormatString("ImageFile(%d)", i));
  for (const char* key : {"MapFile", "MacroImage", "BlobMapImage", "CalibrationInfoFile"})
    keys.emplace_back(key);
  for (const qixString& key : keys) {
    const qixString value = Text(ini, key);
    // Skipped so that a key without a value is not given one.
    if (value.empty())
      continue;
    qixString text = value;
    ReplaceAll(text, from.c_str(), to.c_str());
    qixFilename name(text);
    if (temporary)
      name.MakeTemporary();
    else
      name.MakeFinal();
    ini.SetValue(key, qixString(name));
  }
}

bool qixVmuFileSet::MoveTo(const qixFilename& name, int attempts, std::uint32_t delayMs)
{
  const qixString oldBase = m_name.GetFinalName().GetBaseName();
  const qixString newBase = name.GetFinalName().GetBaseName();
  const bool oldTemporary = m_name.IsTemporary();
  const bool newTemporary = name.IsTemporary();
  const qixFilename newFolder = name.GetFolder();
  const qixFilename oldFolder = m_name.GetFolder();
  // Names are rewritten by replacing the base name: an empty one would
  // match everywhere.
  if (oldBase.empty() || newBase.empty())
    return false;
  // The header's text is changed first, while the file still lies under m_name; the header itself
  // moves last.
  try {
    RewriteIniNames(oldBase, newBase, newTemporary);
  } catch (const qixException&) {
    return false;
  }
  // Counts the leading members that have moved; the loop stops at the first failure, and the way
  // back uses this count.
  std::size_t moved = 0;
  while (moved < m_further.size() &&
         MoveSetMember(m_further[moved], oldBase, newBase, newFolder, attempts, delayMs, newTemporary))
    ++moved;
  if (moved == m_further.size() && m_name.RetryMove(name, attempts, delayMs)) {
    m_name = name;
    return true;
  }
  // An error here is swallowed so that the moved members are still taken back below.
  try {
    RewriteIniNames(newBase, oldBase, oldTemporary);
  } catch (const qixException&) {
  }
  // Members from index moved onwards never left their place. The way back makes one attempt per
  // file, without waiting.
  for (std::size_t i = 0; i < moved; ++i)
    MoveSetMember(m_further[i], newBase, oldBase, oldFolder, 1, 0, oldTemporary);
  return false;
}

qixFilename qixVmuFileSet::MakeTargetName(const qixFilename& target) const
{
  const qixFilename folder = target.GetFolder();
  const qixString setBase = m_name.GetFinalName().GetBaseName();
  std::uint32_t counter = 1;
  // Each round uses a higher number, so a folder of finite size ends it;
  // the bound only guards against a listing that keeps changing.
  for (int round = 0; round < 100000; ++round) {
    const qixFilename candidate = MakeUniqueFileName(folder, target.GetName(), &counter);
    const qixString candidateBase = candidate.GetFinalName().GetBaseName();
    bool free = true;
    for (const qixFilename& member : m_further) {
      qixString name = member.GetName();
      // Without the base name in it, a member would keep its name whatever candidate is tried, so
      // no number could help.
      if (setBase.empty() || ReplaceAll(name, setBase.c_str(), candidateBase.c_str()) == 0)
        throw qixImageException(8, "VMU subfile had different name to VMU - couldn't find unique name");
      if (folder.Join(name).Exists()) {
        free = false;
        break;
      }
    }
    if (free)
      return folder.Join(candidate);
    // Raises the counter to at least 2 and past the number just tried: 0 or 1 becomes 2, 5 becomes
    // 6.
    counter = std::max<std::uint32_t>(counter, 1) + 1;
  }
  throw qixImageException(8, "VMU subfile had different name to VMU - couldn't find unique name");
}

std::unique_ptr<qixImageFileSet> CreateVmsFileSet(const qixFilename& name, bool)
{
  return std::make_unique<qixVmsFileSet>(name);
}

std::unique_ptr<qixImageFileSet> CreateVmuFileSet(const qixFilename& name, bool)
{
  return std::make_unique<qixVmuFileSet>(name);
}
