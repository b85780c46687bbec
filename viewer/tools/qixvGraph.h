#pragma once
// Graphs shown as "custom://" textures: the red, green and blue histogram of
// the pixels inside a closed annotation or of a whole image (qixvHistogram),
// and the red, green and blue intensity profile along a ruler or an open
// line (qixvLineProfile). The annotation list and the image controls show
// them; the image document exports their numbers as CSV.
//
// A graph is made once (qixvGraph::Create) and never drawn again: new
// controls, another focal plane or a changed annotation make a new graph.
// After rendering, its owner calls Generate and hands it to the render
// interface's custom-texture registry, which owns it from then on.
//
// Pictures are BGRA rows from the top; the histogram is 256 x 225 and the
// profile 256 x 256 per unit of scale (1 or 2).
//
// Threads: a graph is made and rendered on any one thread (the graph
// loader's worker); Generate runs on the main thread afterwards.
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"
#include "image/qixGraphData.h"
#include "viewer/gui/qixvCustomRocketTexture.h"

#include <cstdint>
#include <memory>

class qixImage;
class qixvImageControlsState;
class qixvState;

class qixvGraph : public qixvCustomRocketTexture {
 public:
  // A histogram for a whole image (state null), for a state whose annotation
  // is no viewer annotation, or for a closed outline or circle; a line
  // profile for an open line or ruler; null for other shapes. With render
  // set the numbers are computed with the controls and the focal plane and
  // drawn; a qixException on the way gives null. The image and state are
  // borrowed and must outlive the graph.
  static std::unique_ptr<qixvGraph> Create(qixImage& image, qixvState* state, std::int32_t scale, bool render,
                                           const qixvImageControlsState& controls, std::int32_t zIndex);

  ~qixvGraph() override;

  // GetBaseSize times the scale.
  qixvSize GetSize() const override;
  qixvRocketPixels GetPixels() const override;

  virtual qixvSize GetBaseSize() const = 0;
  // Markup of the labels under and beside the picture.
  virtual qixString GetXAxisMarkup() = 0;
  virtual qixString GetYAxisMarkup() const = 0;
  // The dp the labels need beside the picture (a profile's is valid once
  // GetXAxisMarkup ran).
  virtual std::int32_t GetLabelMargin() const = 0;

  // Computes the numbers afresh with the controls and plane and writes them
  // as CSV (UTF-8 with a byte-order mark, CRLF lines, fields quoted as
  // RFC 4180 asks). The file is written under a temporary name beside it and
  // then replaces the target whole, so a failure leaves the old file as it
  // was. Errors of computing or writing throw qixException naming the file.
  void ExportCsv(const qixString& path, const qixvImageControlsState& controls, std::int32_t zIndex);

  // The CSV text of computed numbers (without the byte-order mark).
  virtual qixString FormatCsv(const qixBuffer& data) const = 0;
  // Draws the picture from computed numbers (histogram: three tables of 256
  // 32-bit counts, blue, green, red; profile: red, green, blue bytes per
  // sample). Throws qixException for data that cannot be drawn.
  virtual void Render(const qixBuffer& data) = 0;

  qixImage& GetImage() const { return m_image; }
  qixvState* GetState() const { return m_state; }
  std::int32_t GetScale() const { return m_scale; }
  // The drawn pixels; empty before Render.
  const qixBuffer& GetPixelBuffer() const { return m_pixels; }

 protected:
  qixvGraph(qixImage& image, qixvState* state, std::int32_t scale, std::unique_ptr<qixGraphData> data);
  // The numbers for the controls and plane at this graph's size.
  void Compute(qixBuffer& out, const qixvImageControlsState& controls, std::int32_t zIndex);
  // Every pixel (70, 70, 70) with alpha 254.
  void AllocatePixels(const char* name);
  // The frame and the grid every 32 x scale pixels; frameColumns adds the
  // outermost columns to the frame.
  void DrawGrid(bool frameColumns);

  std::unique_ptr<qixGraphData> m_data;
  qixBuffer m_pixels;
  qixImage& m_image;
  qixvState* m_state;
  std::int32_t m_scale;
};

class qixvHistogram final : public qixvGraph {
 public:
  qixvHistogram(qixImage& image, qixvState* state, std::int32_t scale, bool render,
                const qixvImageControlsState& controls, std::int32_t zIndex);

  qixvSize GetBaseSize() const override { return {256, 225}; }
  qixString GetXAxisMarkup() override;
  qixString GetYAxisMarkup() const override { return {}; }
  std::int32_t GetLabelMargin() const override { return 16; }
  qixString FormatCsv(const qixBuffer& data) const override;
  void Render(const qixBuffer& data) override;

  // Picture columns of the first and last bin that holds a pixel of any
  // channel (bin b starts at column b x scale); 0 until rendered.
  std::int32_t firstUsedColumn = 0;
  std::int32_t lastUsedColumn = 0;
};

class qixvLineProfile final : public qixvGraph {
 public:
  qixvLineProfile(qixImage& image, qixvState* state, std::int32_t scale, bool render,
                  const qixvImageControlsState& controls, std::int32_t zIndex);

  qixvSize GetBaseSize() const override { return {256, 256}; }
  // The line's length at the quarters, the unit after the last label only;
  // built once.
  qixString GetXAxisMarkup() override;
  qixString GetYAxisMarkup() const override;
  std::int32_t GetLabelMargin() const override { return 28 + m_labelMargin; }
  qixString FormatCsv(const qixBuffer& data) const override;
  // The samples of one column are averaged (the scale of the CSV values).
  void Render(const qixBuffer& data) override;

 private:
  // The annotation's length rounded (nanometres when calibrated, else
  // pixels) and its unit for labels.
  std::int32_t LineLength(bool& calibrated) const;

  qixString m_xAxisMarkup;
  std::int32_t m_labelMargin = 0;
};
