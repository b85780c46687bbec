#pragma once
// Frame placement: the frames of DICOM instances as frame images grouped by
// optical path and focal plane, ready for the level builder
// (image/qixDicomLevelImage.h).
//
// TILED_FULL instances run their frames column by column, row by row, then
// focal plane by focal plane and optical path by optical path: Total Pixel
// Matrix Focal Planes (0048,0303) planes and Number of Optical Paths
// (0048,0302) paths, both 1 when absent; Concatenation Frame Offset Number
// (0020,9228) says where a concatenation part starts. With one optical path
// every further grid of frames is a further plane key (so frames beyond the
// declared planes, or a later concatenation part, are focal planes). A
// frame's place in its plane is its position in the plane's list. Frames
// carry the bounds (0, 0, frame width, frame height) and z 0.
//
// TILED_SPARSE instances (any other organisation) place every frame of the
// Per-frame Functional Groups Sequence (5200,9230) by its X, Y and Z offsets
// in the slide coordinate system, turned by the instance's orientation; the
// plane key is Z in nanometres and the optical path the frame's Optical
// Path Identification (0048,0207), else the instance's.
//
// Optical paths are told apart by their Optical Path Identifier (0048,0106)
// (TILED_FULL: the item of the Optical Path Sequence (0048,0105) at the
// path's index); paths keep the order in which they are first met, so the
// instances of one level, placed into one map, share a path's planes.
#include "formats/dicom/qixDicomDataSet.h"

#include <map>
#include <memory>
#include <vector>

// TILED_FULL frames recorded rather than made (CollectDicomFrames): a run
// of count frames of one data set (its place among the map's sources) from
// frame number first on, at consecutive places of a plane.
struct qixDicomFrameRun {
  std::uint32_t source = 0;
  std::int32_t first = 0;
  std::size_t count = 0;
};

// What every recorded frame of one data set shares.
struct qixDicomFrameSource {
  qixDicomDataSet* dataSet = nullptr;
  qixSize frameSize;
  qixRect bounds;
};

// The recorded frames of one plane, in place order.
struct qixDicomRecordedPlane {
  std::vector<qixDicomFrameRun> runs;
  std::size_t frames = 0;  // the sum of the runs' counts
  // The run holding a place below frames, and the frame number there.
  std::pair<const qixDicomFrameRun*, std::int32_t> At(std::size_t place) const;
};

// One optical path's frames by plane key, in creation order per plane:
// frame images, and frames recorded to be made later.
struct qixDicomPathFrames {
  qixString identifier;  // empty when the instance names no optical path
  std::map<std::int32_t, std::vector<std::unique_ptr<qixImage>>> planes;
  std::map<std::int32_t, qixDicomRecordedPlane> recorded;
};

class qixDicomFrameMap final {
 public:
  // The path with that identifier, added at the end when new.
  qixDicomPathFrames& Path(const qixString& identifier);
  // Its planes.
  std::map<std::int32_t, std::vector<std::unique_ptr<qixImage>>>& Planes(const qixString& identifier)
  {
    return Path(identifier).planes;
  }
  std::vector<qixDicomPathFrames>& Paths() { return m_paths; }
  const std::vector<qixDicomPathFrames>& Paths() const { return m_paths; }
  // The data sets of the recorded frames.
  std::vector<qixDicomFrameSource>& Sources() { return m_sources; }
  const std::vector<qixDicomFrameSource>& Sources() const { return m_sources; }

 private:
  std::vector<qixDicomPathFrames> m_paths;
  std::vector<qixDicomFrameSource> m_sources;
};

// Appends the frames of one data set (loaded whole first) to the map. grid:
// frames across and down of the level (each at least 1). Throws the value
// reader's errors for missing Rows, Columns, Pixel Spacing or Number of
// Frames; 1037 for a grid or a count beyond the limits or the file, "Tiled
// sparse but Per Frame Functional Groups Sequence not present", "Could not
// read frame x-offset (0040,072a) from <file>" (y, z alike).
void CreateDicomFrames(qixDicomDataSet& dataSet, const qixSize& grid, qixDicomFrameMap& frames);
// The same, but the frames of a TILED_FULL data set are recorded (runs in
// the path's recorded planes, with one new source) instead of made: the
// work does not grow with the number of frames until they are drawn.
// Failures as CreateDicomFrames.
void CollectDicomFrames(qixDicomDataSet& dataSet, const qixSize& grid, qixDicomFrameMap& frames);
// The frame image at a place of a recorded plane, as CreateDicomFrames
// makes it.
std::unique_ptr<qixImage> MakeDicomFrame(const std::vector<qixDicomFrameSource>& sources,
                                         const qixDicomRecordedPlane& plane, std::size_t place);

// What the Optical Path Sequence (0048,0105) of a data set says of one
// optical path (the item with that identifier, else the first item when the
// identifier is empty): Optical Path Description (0048,0107), Illumination
// Wave Length (0022,0055), whether the meaning of its Illumination Type
// Code (0022,0016) names fluorescence, and the colour of the last entry of
// its palette (Palette Color Lookup Table Sequence (0048,0120): the
// descriptors (0028,1101..1103) with the segmented tables (0028,1221..1223,
// discrete and linear segments) or the plain ones (0028,1201..1203)) as a
// wavelength (WavelengthFromColour, rounded). Empty values when not found.
struct qixDicomOpticalPath {
  qixString description;
  float wavelength = 0.0f;
  bool fluorescence = false;
  float paletteWavelength = 0.0f;
};
qixDicomOpticalPath ReadDicomOpticalPath(qixDicomDataSet& dataSet, const qixString& identifier);
