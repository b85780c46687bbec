#pragma once
// qixvExportScaleBar: the scale bar of an exported picture. The GUI's bar
// lives in a pane; an export is drawn off screen tile by tile, so the bar
// is laid out once for the whole picture (its length chosen from the round
// lengths as the view's bar chooses it, for the export's scale) and each
// read-back tile gets the part of it that lies over the tile.
//
// Look by style: "white" and "black" (any case, any ending) a ticked line
// with its caption in that colour, outlined in the other; any other style
// ("block") a black bar and caption on a white box. The caption uses the
// system's plain-text font; without one the bar is drawn without it.
//
// Main thread only (the exporter's).
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <vector>

class qixRawBufferImage;
struct qixvPhysicalTransform;

class qixvExportScaleBar final {
 public:
  // Margin between the bar's box and the picture's corner.
  static constexpr std::int32_t kMargin = 16;

  // scale: world pixels per output pixel; length: the output pixels the
  // bar measures over; maxWidth: the widest bar allowed; area: the part
  // of the picture written (output pixels), whose lower-left corner the
  // bar sits in. False, and nothing drawn, when the image has no physical
  // size or the bar finds no room.
  bool Layout(const qixString& style, float scale, const qixvPhysicalTransform& physical, std::int32_t length,
              std::int32_t maxWidth, const qixRect& area);
  // Blends the part of the bar over the tile (tile: its rectangle in
  // output pixels) into the tile's 8-bit RGB pixels.
  void Paint(qixRawBufferImage& tile, const qixRect& tileRect) const;

  bool IsLaidOut() const { return m_width > 0; }
  // Where the bar's box lies in output pixels.
  const qixRect& GetBox() const { return m_box; }
  std::int32_t GetBarWidth() const { return m_barWidth; }
  const qixString& GetCaption() const { return m_caption; }

 private:
  qixRect m_box;
  std::int32_t m_width = 0;
  std::int32_t m_barWidth = 0;
  qixString m_caption;
  std::vector<std::uint8_t> m_rgba;  // the box's pixels, straight alpha
};
