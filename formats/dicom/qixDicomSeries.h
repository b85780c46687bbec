#pragma once
// The files of one DICOM whole-slide series, gathered and sorted:
//
//   qixDicomInstance  one opened file (its name and shared data set)
//   qixDicomObject    the instances of one DICOM object, in ascending
//                     In-concatenation Number (0020,9162)
//   qixDicomSeries    the series: its UID and main name, the LABEL and
//                     OVERVIEW objects, the pyramid levels by horizontal
//                     pixel spacing (finest first), each a map of objects by
//                     Instance Number, and the sorted list of its files
//
// Loading: the calling thread opens the named files; when they have taken
// it more than a millisecond (a slow disk or share), helpers join it, up to
// a bounded pool (at most the hardware threads, 8 at most), all joined
// before Load returns or throws.
// Instances are sorted in one at a time under a process-wide lock.
//
// Levels with several optical paths - in one instance, or in instances of
// one spacing that differ by Optical Path Identifier - give one pyramid per
// optical path (GetLevelImages); one optical path gives one pyramid.
//
// Failures are qixImageException 1037 ("No objects in series", "No valid
// objects in series", "Series Instance UID mismatch", "Pixel Spacing is 0",
// "No pyramid levels associated with DICOM series", "No pyramid levels",
// "No files associated with DICOM object") and the errors of the data sets,
// the value reader and the level builder.
#include "files/qixFilename.h"
#include "formats/dicom/qixDicomDataSet.h"
#include "formats/dicom/qixDicomMetadata.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class qixDicomInstance final {
 public:
  // Opens the file (partly, or whole with loadWhole); throws as the data set.
  qixDicomInstance(const qixFilename& file, bool loadWhole);

  const qixFilename& GetFilename() const { return m_file; }
  qixDicomDataSet& GetDataSet() const { return *m_dataSet; }
  // The name of the slide the file stands for: the parsed main name, or
  // the whole base name when the name ends in a part number greater than
  // the Instance Number (the number is then part of the name).
  qixString GetMainName() const;

 private:
  qixFilename m_file;
  qixDicomDataSetPtr m_dataSet;
};

class qixDicomObject final {
 public:
  // Inserted before the first instance with a greater In-concatenation
  // Number (absent: 0), under a process-wide lock.
  void AddInstance(const qixDicomInstance& instance);
  bool IsEmpty() const { return m_instances.empty(); }
  const std::vector<qixDicomInstance>& GetInstances() const { return m_instances; }
  // 1037 "No files associated with DICOM object" when empty.
  const qixDicomInstance& GetFirstInstance() const;
  // The image of a label or overview object: a sparse image over its one
  // frame; null when the object is empty or does not hold exactly one
  // frame in one plane.
  std::unique_ptr<qixImage> CreateAssociatedImage() const;

 private:
  std::vector<qixDicomInstance> m_instances;
};

using qixDicomLevelObjects = std::map<std::int32_t, qixDicomObject>;

// One optical path's pyramid levels, finest first.
struct qixDicomChannel {
  qixString identifier;
  qixString description;     // Optical Path Description (0048,0107), else empty
  float wavelength = 0.0f;   // Illumination Wave Length (0022,0055) when above 0
  bool fluorescence = false; // its illumination type names fluorescence
  std::vector<std::unique_ptr<qixImage>> levels;
  float paletteWavelength = 0.0f;  // its palette's colour as a wavelength, else 0
};

// The pool size of a load of that many files (the calling thread and its
// helpers): at most the hardware threads, 8 at most, at least 1.
std::size_t DicomLoadPoolSize(std::size_t files);

class qixDicomSeries final {
 public:
  qixDicomSeries() = default;
  // Takes the level files' data sets off the series' cache of decoded frames
  // (its entries go).
  ~qixDicomSeries();
  qixDicomSeries(const qixDicomSeries&) = delete;
  qixDicomSeries& operator=(const qixDicomSeries&) = delete;

  // Gives the data sets of every level file whose frames are JPEG 2000 one
  // cache of decoded frames for the series (MakeSlideTileCache), shared by
  // all levels; called once the series is loaded, before its levels are
  // drawn. Returns the cache (for tests and statistics).
  std::shared_ptr<qixTileCache> ShareFrameCache();
  const std::shared_ptr<qixTileCache>& GetFrameCache() const { return m_frameCache; }
  // Sorts one instance into the series. With checkUid a missing UID throws
  // and another series' UID throws "Series Instance UID mismatch"; without,
  // both are ignored. With checkSpacing a VOLUME instance whose spacings
  // are both 0 throws "Pixel Spacing is 0". Duplicate SOP Instance UIDs
  // are ignored.
  void AddInstance(const qixDicomInstance& instance, bool checkUid, bool checkSpacing);
  // Adds the given instance (if any) and every named file but the given
  // one, opened as above. Without a given instance a failing file fails
  // the load (the last failure is thrown); with one, failing files and
  // files of other series are left out.
  void Load(const qixDicomInstance* given, const std::vector<qixFilename>& names, bool loadWhole,
            bool reportErrors);
  // The series of one file: its companions when it is a companion of a
  // named series or does not exist, else the candidates of its folder.
  // Without reportErrors a failure only adds the name to the file list.
  void LoadFromFile(const qixFilename& name, bool loadWhole, bool reportErrors);

  // Level images per optical path (see the top). With two levels or more,
  // every level of a path gets the background colour of its coarsest level
  // of at least 128 x 128 pixels (the finest when none is that large): the
  // last levels of a pyramid are too small to show any glass. Throws "No pyramid levels
  // associated with DICOM series" without levels, "No pyramid levels" when
  // none yields an image.
  std::vector<qixDicomChannel> GetLevelImages() const;
  const qixDicomInstance& GetFirstInstance() const;
  // One attribute of the slide (qixDicomMetadata.h).
  qixVariant ReadAttribute(const qixDicomTag& tag, bool nested, bool check) const;
  qixDicomMetadataSources GetMetadataSources() const;
  // Bytes of the files of every level's instances.
  std::int64_t GetTotalFileSize() const;

  const qixString& GetMainName() const { return m_mainName; }
  const qixString& GetUid() const { return m_uid; }
  const std::vector<qixFilename>& GetFiles() const { return m_files; }
  const qixDicomObject& GetLabels() const { return m_labels; }
  const qixDicomObject& GetOverviews() const { return m_overviews; }
  const std::map<std::int32_t, qixDicomLevelObjects>& GetLevels() const { return m_levels; }

 private:
  qixString m_mainName;
  qixString m_uid;
  qixDicomObject m_labels;
  qixDicomObject m_overviews;
  std::set<qixString> m_sopInstances;
  std::vector<qixFilename> m_files;
  std::map<std::int32_t, qixDicomLevelObjects> m_levels;
  std::shared_ptr<qixTileCache> m_frameCache;
};
