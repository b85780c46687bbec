#pragma once
// The files of a DICOM slide as one set, and the slides of a folder.
//
// qixDicomFileSet: the series of a name (data sets loaded partly); its
// main file is the first instance of the finest level, its further files
// every other file of the series (sorted), its name the series' main name,
// its key the Series Instance UID. MoveTo renames the slide: every file
// that is a companion of the main name (qixDicomFilename::IsCompanionOf)
// gets the new base name followed by its own suffix (a companion suffix, a
// part number, ...) and the new extension; files that are no companions
// (names made of UIDs) keep their names, so no two files meet one target.
// Nothing is moved when a target exists already; a failed move returns
// every file moved so far to its old name. The result is false on any
// failure.
//
// FindFolderSlides: the slides of a folder for the browser. DICOM files
// (extension "dcm") are grouped by Series Instance UID from partial loads
// (a file that cannot be read as a whole-slide instance is a slide of its
// own); every other accepted file stands for its format's file set, and a
// single-file slide that is a member of another slide's set is dropped.
// Side-car files ("qixa", "tarva") are marked.
//
// Everything runs on the calling thread except the series' loads, which
// use their pool. Errors of the qixException family of one DICOM file make
// it a plain slide; listing errors of the folder pass on.
#include "files/qixFileSystem.h"
#include "foundation/qixMap.h"
#include "formats/dicom/qixDicomSeries.h"
#include "image/qixImageFileSet.h"

#include <memory>
#include <set>
#include <vector>

class qixDicomFileSet final : public qixImageFileSet {
 public:
  // Loads the series of the name; throws its errors when reportErrors is
  // set, and "No pyramid levels associated with DICOM series" when nothing
  // of it could be read.
  qixDicomFileSet(const qixFilename& name, bool reportErrors);

  qixString GetName() const override { return m_series.GetMainName(); }
  const qixString& GetKey() const { return m_series.GetUid(); }
  const qixDicomSeries& GetSeries() const { return m_series; }
  // Renames the slide (see above); name: the new main file's name.
  bool MoveTo(const qixFilename& name, int attempts, std::uint32_t delayMs) override;

 private:
  qixString m_extension;
  qixDicomSeries m_series;
};

// The registry's file-set factory of the "dcm" row.
std::unique_ptr<qixImageFileSet> CreateDicomFileSet(const qixFilename& name, bool reportErrors);

struct qixFolderSlide {
  qixString name;
  qixFilename file;  // empty for a DICOM series
  qixString key;     // the Series Instance UID, else the file's name
  std::set<qixFilename> files;
  qixFolderEntryInfo entry;
  bool isAnnotationFile = false;
};

using qixExtensionSet = std::set<qixString, SSLNCA>;

qixExtensionSet DicomExtensions();
std::vector<qixFolderSlide> FindFolderSlides(const qixFilename& folder, const qixExtensionSet& accepted);
