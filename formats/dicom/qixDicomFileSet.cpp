/*
 * Treats the files of a DICOM series as one unit that can be renamed, and sorts a folder's files
 * into slides. MoveTo first plans all renames, then checks the targets, then moves, and changes
 * the stored names only after the last move has succeeded. FindFolderSlides makes one pass over
 * the listing, growing DICOM entries by series UID and asking the registry for the file set of
 * other formats, and then removes entries that belong to another slide.
 */
#include "formats/dicom/qixDicomFileSet.h"

#include "formats/dicom/qixDicomFilename.h"
#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"

#include <algorithm>

namespace {

const qixDicomTag kFileSetSeriesUid{0x0020, 0x000E};

struct Move {
  qixFilename from;
  qixFilename to;
};

}  // namespace

// ---------------------------------------------------------------------------
// qixDicomFileSet

qixDicomFileSet::qixDicomFileSet(const qixFilename& name, bool reportErrors) : qixImageFileSet(name)
{
  m_series.LoadFromFile(name, false, reportErrors);
  // MoveTo needs the old extension to rebuild the series' main file name.
  m_extension = name.GetExtension();
  m_name = m_series.GetFirstInstance().GetFilename().GetCanonical();
  for (const qixFilename& file : m_series.GetFiles())
    AddFile(file.GetCanonical());
}

bool qixDicomFileSet::MoveTo(const qixFilename& name, int attempts, std::uint32_t delayMs)
{
  const qixString& main = m_series.GetMainName();
  const qixFilename stem = name.GetFolder().Join(name.GetBaseName());
  const qixString extension = name.GetExtension();
  // This name serves as the pattern for the companion test and need not exist on disk. If the
  // first instance is "scan_slide.dcm" and the main name "scan", the pattern is "scan.dcm".
  const qixFilename mainFile = m_name.GetFolder().Join(main + (m_extension.empty() ? "" : "." + m_extension));
  std::vector<Move> moves;
  std::vector<qixFilename> files = {m_name};
  files.insert(files.end(), m_further.begin(), m_further.end());
  for (const qixFilename& file : files) {
    // Files that have vanished or whose names do not extend the main name are left out of the plan
    // and keep their names.
    if (!file.Exists() || !qixDicomFilename(file).IsCompanionOf(mainFile))
      continue;
    const qixString base = file.GetBaseName();
    // The suffix is whatever follows the main name. With main name "scan", the file
    // "scan_label.dcm" has the suffix "_label", and a move to "case7.dcm" renames it to
    // "case7_label.dcm".
    const qixString suffix = base.size() > main.size() ? base.substr(main.size()) : qixString();
    moves.push_back({file, qixFilename(stem + suffix + (extension.empty() ? "" : "." + extension))});
  }
  // Every target must be free, and no two files may meet one target.
  for (std::size_t i = 0; i < moves.size(); ++i) {
    // All targets are tested before the first move, so a refusal here leaves the disk unchanged.
    // Renaming a slide to its present name is refused as well, because the target then exists.
    if (moves[i].to.Exists())
      return false;
    for (std::size_t j = 0; j < i; ++j) {
      // Compared without case, since names that differ only in case are one file on some file
      // systems.
      if (CompareNoCase(moves[i].to, moves[j].to) == 0)
        return false;
    }
  }
  std::size_t done = 0;
  for (; done < moves.size(); ++done) {
    if (!moves[done].from.RetryMove(moves[done].to, attempts, delayMs))
      break;
  }
  if (done < moves.size()) {
    // Undoes the finished moves from the latest back to the first. If the move at index 2 fails, 1
    // and then 0 are returned, each with a single attempt and no delay.
    for (std::size_t i = done; i-- > 0;)
      moves[i].to.RetryMove(moves[i].from, 1, 0);
    return false;
  }
  for (const Move& move : moves) {
    // Sources existed and targets did not when the plan was checked, so a name already updated
    // here cannot match the source of a later move.
    if (CompareNoCase(move.from, m_name) == 0)
      m_name = move.to.GetCanonical();
    for (qixFilename& further : m_further) {
      if (CompareNoCase(move.from, further) == 0)
        further = move.to.GetCanonical();
    }
  }
  return true;
}

std::unique_ptr<qixImageFileSet> CreateDicomFileSet(const qixFilename& name, bool reportErrors)
{
  return std::make_unique<qixDicomFileSet>(name, reportErrors);
}

// ---------------------------------------------------------------------------
// Folder slides

qixExtensionSet DicomExtensions()
{
  return {"dcm"};
}

// Slides come out in the order of the listing, with a DICOM series standing at the place of its
// first file. That first file also supplies the series' name and folder entry; later files add
// only themselves and the annotation mark.
std::vector<qixFolderSlide> FindFolderSlides(const qixFilename& folder, const qixExtensionSet& accepted)
{
  std::vector<qixFolderEntryInfo> details;
  const std::vector<qixFilename> files = folder.GetFolderContents(0, &details);
  const qixExtensionSet dicom = DicomExtensions();
  std::set<qixString, SSLNCA> annotationNames;
  for (const qixFilename& file : files) {
    const qixString extension = file.GetExtension();
    if (extension == "qixa" || extension == "tarva")
      annotationNames.insert(file.GetName());
  }
  std::vector<qixFolderSlide> slides;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const qixFilename& file = files[i];
    const qixString extension = file.GetExtension();
    if (accepted.count(extension) == 0)
      continue;
    const bool annotation = annotationNames.count(file.GetName()) != 0;
    // The details are matched to the files by index; a file without details gets a default entry.
    const qixFolderEntryInfo entry = i < details.size() ? details[i] : qixFolderEntryInfo{};
    if (dicom.count(extension) != 0) {
      try {
        const qixDicomInstance instance(file, false);
        const qixString uid = instance.GetDataSet().ReadIdentifier(kFileSetSeriesUid, true).GetString(false);
        const auto listed = std::find_if(slides.begin(), slides.end(), [&](const qixFolderSlide& slide) {
          // An empty file field marks a DICOM series entry, so slides of other kinds are never
          // matched by key.
          return slide.file.empty() && CompareNoCase(slide.key, uid) == 0;
        });
        if (listed != slides.end()) {
          listed->files.insert(file);
          listed->isAnnotationFile = listed->isAnnotationFile || annotation;
        } else {
          slides.push_back({instance.GetMainName(), qixFilename(), uid, {file}, entry, annotation});
        }
      } catch (const qixException&) {
        // Here the file field is filled, so no later DICOM file can join this entry. Its files set
        // holds the file itself, which also keeps it out of the removal at the end.
        slides.push_back({file.GetBaseName(), file, file.GetName(), {file}, entry, annotation});
      }
      continue;
    }
    const std::unique_ptr<qixImageFileSet> set = GetImageFileSet(file);
    qixFolderSlide slide{set->GetName(), set->GetMainFile(), set->GetMainFile().GetName(), {}, entry, annotation};
    for (const qixFilename& further : set->GetFurtherNames())
      slide.files.insert(further);
    slides.push_back(std::move(slide));
  }
  // Member files of multi-file slides do not appear again on their own.
  std::set<qixString, SSLNCA> members;
  for (const qixFolderSlide& slide : slides) {
    // DICOM groups are passed over because their files have already been merged by UID.
    if (slide.files.size() >= 2 && dicom.count(slide.files.begin()->GetExtension()) == 0)
      members.insert(slide.files.begin(), slide.files.end());
  }
  // Only entries without further files can be dropped; a slide with a set of its own stays even if
  // another set lists its main file.
  std::erase_if(slides, [&](const qixFolderSlide& slide) {
    return slide.files.empty() && members.count(slide.file) != 0;
  });
  return slides;
}
