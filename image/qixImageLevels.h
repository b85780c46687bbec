#pragma once
// Images drawn from a list of resolution levels (pyramids and the slide
// readers that keep their own list) say so through this small interface, so
// that a caller holding only a qixImage can list the levels without knowing
// the reader. Level 0 is the full resolution; the order is the reader's.
// The levels belong to the image and live as long as it stays open.
#include "foundation/qixGeometry.h"

#include <memory>
#include <vector>

class qixImage;

class qixImageLevels {
 public:
  virtual ~qixImageLevels() = default;
  virtual std::vector<const qixImage*> GetLevelImages() const = 0;
};

// The level to draw at the scale (output pixels per full-resolution pixel; 1
// or more counts as 1), shared by every pyramid reader: the smallest level
// whose size ratio - its larger side over the larger side of fullSize -
// times 1.05 still reaches the scale; of equal ratios the first. Null when
// no level does (or there are none).
qixImage* FindLevel(const std::vector<std::unique_ptr<qixImage>>& levels, const qixSize& fullSize, float scale);

// The plain pointers of a reader's owned level list, for GetLevelImages.
std::vector<const qixImage*> LevelPointers(const std::vector<std::unique_ptr<qixImage>>& levels);

// The levels of the image: a levelled image's list, else the image alone.
// Never throws beyond allocation.
std::vector<const qixImage*> ListImageLevels(const qixImage& image);
