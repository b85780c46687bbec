#pragma once
// One pyramid level of a DICOM whole-slide series as a stack of focal
// planes: each plane's frames become a grid of tiles (a qixTiledImage) when
// the series is tiled in full, or a mosaic of positioned frames (a
// qixSparseImage) when it is tiled sparsely; the planes become one
// qixZStackImage.
//
// The DICOM reader fills a qixDicomLevel with what it reads from the first
// data set of the level (sizes, origin, orientation, volume, spacing,
// organisation, profile) and with the frames it collects per focal plane
// (using DicomTileCounts for the grid), then calls BuildDicomLevelImage.
// Values in millimetres are converted to nanometres by the reader.
#include "image/qixZStackImageLayers.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A focal plane of a full tiling whose frames are made when first needed:
// its frame count and the maker of the frame at a place of the plane (row
// by row). Every frame has the level's frame size.
struct qixDicomLazyPlane {
  std::size_t frames = 0;
  std::function<std::unique_ptr<qixImage>(std::size_t place)> make;
};

struct qixDicomLevel {
  qixSize matrixSize;           // total pixel matrix columns x rows (0048,0006)/(0048,0007)
  qixSize frameSize;            // frame columns x rows (0028,0011)/(0028,0010)
  qixPoint originOffset;        // matrix origin X and Y offsets (0040,072A)/(0040,073A), nm
  bool exchangeAxes = false;    // image orientation (0048,0102)
  bool negateX = false;
  bool negateY = false;
  qixSize volumeSize;           // imaged volume width x height (0048,0001)/(0048,0002), nm
  std::optional<std::int32_t> sliceSpacing;  // (0018,0088), nm; absent counts as 1
  bool tiledFull = false;       // dimension organisation type (0020,9311) is "TILED_FULL"
  qixColorProfilePtr profile;   // the first data set's embedded profile (may be empty)
  // Frames per focal-plane key, in frame order (ascending keys).
  std::map<std::int32_t, std::vector<std::unique_ptr<qixImage>>> planes;
  // For a full tiling, instead of planes (used when not empty): the planes
  // whose frames are made on demand, per focal-plane key.
  std::map<std::int32_t, qixDicomLazyPlane> lazyPlanes;
};

// Tiles across and down: matrix size / frame size, rounded up. Throws
// qixImageException 1037 "Invalid DICOM level size" for sizes below 1 or
// beyond the image size limit.
qixSize DicomTileCounts(const qixSize& matrixSize, const qixSize& frameSize);

// The level's physical bounds: origin (axes exchanged and negated as the
// orientation says) and the imaged volume's size.
qixRect DicomLevelBounds(const qixDicomLevel& level);

// The stack of the level's planes, owned by the caller. For a full tiling
// every plane must hold exactly across x down frames (1037 "No frames in
// pyramid level", "Number of tiles mismatch"; a lazy plane's count is
// checked alike and its grid made on demand); its depth is (key - plane
// count / 2) x spacing. A sparse plane's depth is its key. Every
// layer gets qixImage.PhysicalZ and the level's bounds; the stack gets the
// bounds and the profile (with ColorProfileSource and, for a named profile,
// ColorProfileSourceDetails). A level without planes is refused by the
// stack (8 "no images in Z-stack"). On any failure the frames and the
// layers built so far are deleted.
std::unique_ptr<qixZStackImage> BuildDicomLevelImage(qixDicomLevel level);
