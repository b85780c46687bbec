#pragma once
// The slide description of an MRXS slide: "Slidedat.ini" in the slide's
// data folder (a folder named like the ".mrxs" file beside it, else the
// ".mrxs" file's own folder), and the companion files it names.
//
// The description is organised in layers. A hierarchical layer ("Slide zoom
// level", "Slide filter level") keeps its records in the hierarchical part
// of the index file, a non-hierarchical one ("Scan data layer",
// "VIMSLIDE_POSITION_BUFFER", "StitchingIntensityLayer") in the other part.
// Each value of a layer names an INI section with its settings. Values are
// numbered across all layers of one kind (layer 0's values 0 .. n0 - 1,
// layer 1's from n0 on, ...); these numbers index the index file's root
// tables.
//
// File names from the description ("INDEXFILE", "FILE_%i" of "DATAFILE")
// must be plain names in the folder of Slidedat.ini: a separator, "." or
// "..", a drive or a name that leads out of the folder through a link is
// refused with qixImageException 1037 naming the key before any file is
// opened, and the file set lists no such name.
//
// Failures: the qixIniFile errors for a missing or unreadable Slidedat.ini;
// 1037 for more than kMaxMrxsLayers layers or kMaxMrxsValues values of a
// kind, and
// "Section missing (%s%s)" for a required layer or value that is absent.
// Threads: used by the opening thread only; the data files are read later
// through their own accessors (thread-safe).
#include "files/qixFile.h"
#include "files/qixIniFile.h"
#include "image/qixImageFileSet.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

inline constexpr int kMaxMrxsLayers = 4096;
inline constexpr int kMaxMrxsValues = 65536;

// One layer, or one value of a layer. As a value, the map holds every pair
// of the value's INI section (names compared without case).
class qixMrxsSection : public qixObjectMap<qixString> {
 public:
  qixString name;
  // A layer: the number of its first value; a value: its own number.
  std::int32_t index = 0;
  // A layer's values in file order; empty for a value.
  std::vector<qixMrxsSection> values;

  // The text of a key ("" when absent).
  qixString Text(const qixString& key) const { return Get(key); }
  // A key as a decimal integer (0 when absent, empty or not a number; a
  // value beyond 32 bits is clamped).
  std::int32_t Int(const qixString& key) const;
};

class qixMrxsSlidedat final {
 public:
  qixMrxsSlidedat() = default;
  ~qixMrxsSlidedat();
  qixMrxsSlidedat(const qixMrxsSlidedat&) = delete;
  qixMrxsSlidedat& operator=(const qixMrxsSlidedat&) = delete;

  // Locates and loads Slidedat.ini for the slide file and reads every
  // layer, hierarchical ones first.
  void Open(const qixFilename& slideFilename);
  // The layer N of a kind, with its values and their sections.
  std::unique_ptr<qixMrxsSection> ReadLayer(bool hierarchical, int layer) const;
  // The sum of the value counts of layers 0 .. N - 1 of the kind.
  std::int32_t GetLayerBase(bool hierarchical, int layer) const;
  // The layer (empty value name) or its value: the first layer of the name
  // (no case) among the hierarchical layers, then among the others. Null,
  // or 1037 "Section missing (%s%s)" when required.
  const qixMrxsSection* FindSection(const qixString& layer, const qixString& value, bool required) const;
  // The hierarchical layer named exactly "Slide zoom level", or null.
  const qixMrxsSection* GetZoomLevels() const;
  // "VIMSLIDE_POSITION_BUFFER", else "StitchingIntensityLayer", else null.
  const qixMrxsSection* FindCameraPositionLayer() const;
  // "Slide filter level", required.
  const qixMrxsSection* FindFilterLayer() const;

  // A value of section "GENERAL" ("" or 0 when absent).
  qixString GetGeneralText(const qixString& key) const;
  std::int32_t GetGeneralInt(const qixString& key) const;

  // "FILE_COUNT" of "DATAFILE" (negative counts read as 0).
  std::int32_t GetDataFileCount() const;
  // The index file in the folder of Slidedat.ini; 1037 for a name that is
  // not a plain file name.
  qixFilename GetIndexFilename() const;
  // Data file n (0 .. GetDataFileCount() - 1), created on first use and
  // owned by the description; not opened here. 1037 for a number outside
  // the count, an absent name or one that is not a plain file name.
  qixFile& GetDataFile(std::int32_t n);
  // The data file's size, asked once and remembered.
  std::int64_t GetDataFileSize(std::int32_t n);

  // Frees the INI text and the layers; the data files stay open.
  void Release();

  const qixFilename& GetSlideFilename() const { return m_slideFilename; }
  const qixFilename& GetSlidedatFilename() const { return m_slidedatFilename; }
  const std::vector<std::unique_ptr<qixMrxsSection>>& GetHierarchicalLayers() const { return m_hierarchical; }
  const std::vector<std::unique_ptr<qixMrxsSection>>& GetNonHierarchicalLayers() const { return m_nonHierarchical; }
  const qixIniFile* GetIni() const { return m_ini.get(); }

 private:
  std::int32_t ReadCount(const qixString& key, int limit) const;
  std::unique_ptr<qixMrxsSection> ReadLayerAt(bool hierarchical, int layer, std::int32_t base) const;
  const qixIniFile& Ini() const;

  std::unique_ptr<qixIniFile> m_ini;
  qixFilename m_slideFilename;
  qixFilename m_slidedatFilename;
  std::map<std::int32_t, std::unique_ptr<qixLocalFile>> m_dataFiles;
  std::map<std::int32_t, std::int64_t> m_dataFileSizes;
  std::vector<std::unique_ptr<qixMrxsSection>> m_hierarchical;
  std::vector<std::unique_ptr<qixMrxsSection>> m_nonHierarchical;
};

// Slidedat.ini of a slide file: folder + the slide's name without extension
// + "/Slidedat.ini" when that exists, else "Slidedat.ini" beside the slide.
qixFilename FindMrxsSlidedat(const qixFilename& slideFilename);

// A plain file name of the description resolved in the folder of
// Slidedat.ini; 1037 "Mirax file name not allowed (%s=%s)" otherwise.
qixFilename ResolveMrxsMember(const qixFilename& slidedat, const qixString& key, const qixString& value);

// Checks that a member file of the slide (its index or a data file, named
// by role) can be opened for reading; otherwise qixImageException 3 "Mirax
// <role> <file> is missing" or "... cannot be opened (<reason>)".
void RequireMrxsMember(const qixFilename& name, const char* role);

// The slide file, then Slidedat.ini, the index file and the data files
// 0 .. FILE_COUNT - 1. Names that are not plain file names are left out.
class qixMrxsFileSet final : public qixImageFileSet {
 public:
  explicit qixMrxsFileSet(const qixFilename& slideFilename);
};

std::unique_ptr<qixImageFileSet> CreateMrxsFileSet(const qixFilename& name, bool flag);
