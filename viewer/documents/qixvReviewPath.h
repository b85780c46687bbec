#pragma once
// qixvReviewPath: the tour of a guided review. It cuts the review area into
// strips one field wide (a field is what the view shows at the review's
// magnification, less the overlap), lays one scan line along each strip in
// the order and sense of the direction, and chains the lines into segments
// (qixvPathSegment.h): one constant-speed line per strip in continuous
// motion, one stop per field in stepped motion, with smooth transitions
// between them; in random order the stops of the whole area are shuffled.
//
// Use: fill in the public parameters, Build, then ask GetPositionAt for the
// frame the player shows, every rendered frame. The owner changes the
// speed by setting framesPerField and calling RebuildKeepingPlace.
//
// Units: the navigator's image coordinates (pixels from the image centre,
// x right, y down), degrees, rendered frames.
//
// Direction codes (kVertical ... kRandom): columns run top to bottom and
// are numbered left to right, rows run right to left and are numbered top
// to bottom (at angle 0; the pattern turns with the view). "up", "down",
// "left", "right" and "fly" turn the view by 180 degrees on odd lines so
// that the slide seems to travel the one way named; "fly" tilts every
// position to -60 degrees; "random" is always stepped.
//
// A path that cannot be toured (no area points, an area without width
// across the lines, a field of no positive size, no frames per field, more
// fields than kMaxFields) builds no segment and has 0 frames; the owner
// treats it as no path. Main thread only.
#include "foundation/qixPolygon.h"
#include "viewer/render/qixPosition.h"
#include "viewer/documents/qixvPathSegment.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixvReviewPath final {
 public:
  enum Direction : std::int32_t {
    kVertical = 0,
    kHorizontal = 1,
    kUp = 2,
    kDown = 3,
    kLeft = 4,
    kRight = 5,
    kScanUp = 6,
    kScanDown = 7,
    kScanLeft = 8,
    kScanRight = 9,
    kFly = 10,
    kRandom = 11,
  };
  // The most fields (stops or lines) a tour may hold; a larger one (a
  // field far smaller than the area) is refused rather than allocated.
  static constexpr std::int64_t kMaxFields = 1 << 20;
  // The first stop of a continuous tour lasts min(framesPerField, this).
  static constexpr std::int32_t kMaxFirstStop = 60;
  // The elevation of every position of "fly", degrees.
  static constexpr float kFlyElevation = -60.0f;

  qixvReviewPath() = default;
  qixvReviewPath(const qixvReviewPath&) = delete;
  qixvReviewPath& operator=(const qixvReviewPath&) = delete;

  // ---- Parameters, filled in before Build ------------------------------
  qixPolygon area;               // the review area
  float angle = 0.0f;            // view angle when the review started
  float fieldWidth = 0.0f;       // one field, image pixels
  float fieldHeight = 0.0f;
  float scale = 1.0f;            // scale of every position
  std::int32_t framesPerField = 10;  // frames per field length / per stop
  std::int32_t transitionFrames = 0;  // 0: no transitions (the view jumps)
  std::int32_t direction = kHorizontal;
  bool stepped = false;

  // (Re)builds the segments from the parameters and sets the total. In
  // random order a new order of stops is drawn.
  void Build();
  // The position of a frame of the tour; indices wrap around at both ends
  // (-1 is the last frame, GetTotalFrames() the first). A path without
  // frames gives a default position. Allocates nothing.
  qixPosition GetPositionAt(std::int32_t frame) const;
  // After a change of framesPerField: rebuilds and returns the frame of the
  // new tour nearest to where the given frame of the old one was, within
  // the same segment. The random order of stops is kept.
  std::int32_t RebuildKeepingPlace(std::int32_t frame);

  std::int32_t GetTotalFrames() const { return m_totalFrames; }
  bool IsEmpty() const { return m_segments.empty(); }
  const std::vector<std::unique_ptr<qixvPathSegment>>& GetSegments() const { return m_segments; }

  // True for the direction codes whose lines are rows.
  static bool UsesRows(std::int32_t direction);

 private:
  struct Line {
    qixPosition start;
    qixPosition end;
  };
  struct Place {
    std::size_t segment = 0;
    std::int32_t frame = 0;
  };

  void Build(bool keepOrder);
  bool MakeLines(std::vector<Line>& lines, float& along) const;
  void AddMovingLine(const Line& line, float along);
  void AddStops(const Line& line, float along, bool withTransitions);
  void Shuffle(bool keepOrder);
  void Append(std::unique_ptr<qixvPathSegment> segment);
  bool Locate(std::int32_t frame, Place& place) const;

  std::vector<std::unique_ptr<qixvPathSegment>> m_segments;
  std::int32_t m_totalFrames = 0;
  // The drawn order of the random tour: stop index in line order for each
  // place of the tour.
  std::vector<std::size_t> m_randomOrder;
};
