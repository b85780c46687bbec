/*
 * Works on one main name and a list of further names; a successful move replaces the main name,
 * which later listings and additions then use.
 */
#include "image/qixImageFileSet.h"

#include "foundation/qixLegalFileName.h"

std::vector<qixFilename> qixImageFileSet::GetFiles() const
{
  std::vector<qixFilename> files;
  files.reserve(m_further.size() + 1);
  if (m_name.Exists())
    files.push_back(m_name);
  // Unlike the main file, further files are not checked for existence: a missing main file and two
  // further names give two entries.
  files.insert(files.end(), m_further.begin(), m_further.end());
  return files;
}

bool qixImageFileSet::MoveTo(const qixFilename& name, int attempts, std::uint32_t delayMs)
{
  if (!m_name.RetryMove(name, attempts, delayMs))
    return false;
  // Only the main name follows the move; the further names keep their old paths.
  m_name = name;
  return true;
}

qixFilename qixImageFileSet::MakeTargetName(const qixFilename& target) const
{
  const qixFilename folder = target.GetFolder();
  return folder.Join(MakeUniqueFileName(folder, target.GetName()));
}

void qixImageFileSet::AddFile(const qixFilename& name)
{
  if (CompareNoCase(name, m_name) == 0)
    return;
  m_further.push_back(name);
}
