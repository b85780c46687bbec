#include "formats/vms/qixVmsFileSets.h"

#include "files/qixFile.h"
#include "files/qixIniFile.h"
#include "formats/vms/qixVmuImage.h"
#include "foundation/qixException.h"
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
  const std::int64_t v = ini.FindValue(key, fallback).GetInt64();
  return static_cast<int>(std::clamp<std::int64_t>(v, 0, limit));
}

}  // namespace

int VmsLayerIndex(int layer, int layers)
{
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
  AddFile(m_name.IsTemporary() ? member.GetTemporaryName() : member.GetFinalName());
}

std::unique_ptr<qixImageFileSet> CreateVmsFileSet(const qixFilename& name, bool)
{
  return std::make_unique<qixVmsFileSet>(name);
}

std::unique_ptr<qixImageFileSet> CreateVmuFileSet(const qixFilename& name, bool)
{
  return std::make_unique<qixVmuFileSet>(name);
}
