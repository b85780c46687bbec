#pragma once
// The look-up-table control line of the image controls: a transparent
// picture with the red, green and blue curves that a table gives between its
// low and high input limits (qixvLutControlLineTexture), drawn on a thread
// of its own by qixvLutControlLineGenerator. The window asks for a line with
// its current table and UI scale; the newest request wins, equal requests
// draw nothing, and the window takes the finished picture on a later frame.
#include "foundation/qixBuffer.h"
#include "foundation/qixThread.h"
#include "image/qixLut.h"
#include "viewer/gui/qixvCustomRocketTexture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class qixvLutControlLineTexture final : public qixvCustomRocketTexture {
 public:
  // round(256 x scale) by round(225 x scale) pixels (half away from zero),
  // at least 1 x 1; nothing drawn yet.
  qixvLutControlLineTexture(const qixLutSettings& settings, float scale);

  qixvSize GetSize() const override { return {m_width, m_height}; }
  qixvRocketPixels GetPixels() const override;

  // Draws the curves: every pixel transparent, then for each column from
  // the low to the high limit the table's output of that column's grey
  // level, as a run from the previous column's row (rising and falling
  // alike), 5 pixels wide (13 from a width of 512). Colours add where the
  // curves cross (red and green give yellow, all three white). A curve
  // that has reached the top row is not drawn along it. Limits outside the
  // picture are cut at its edges.
  void Draw();

  // BGRA rows from the top; empty before Draw.
  const qixBuffer& GetPixelBuffer() const { return m_pixels; }

 private:
  void Plot(int x, int y, std::uint32_t colour);
  void Or(int x, int y, std::uint32_t colour);

  std::int32_t m_width;
  std::int32_t m_height;
  qixBuffer m_pixels;
  qixLut m_table;
};

class qixvLutControlLineGenerator final {
 public:
  qixvLutControlLineGenerator();
  // Stops taking requests and waits for a drawing in progress.
  ~qixvLutControlLineGenerator();
  qixvLutControlLineGenerator(const qixvLutControlLineGenerator&) = delete;
  qixvLutControlLineGenerator& operator=(const qixvLutControlLineGenerator&) = delete;

  // Asks for a line of the settings at the UI scale. Nothing happens when
  // both equal the last request (qixLutSettings::IsSameAdjustment); else the
  // request is stored and the thread "LUT control line texture generator
  // thread" started when it is not running. Main thread. Throws when no
  // thread can be started.
  void Request(const qixLutSettings& settings, float scale);
  // The newest finished line, or null; the caller owns it. An earlier one
  // not taken was dropped when this one arrived. Any thread.
  std::unique_ptr<qixvLutControlLineTexture> TakeResult();

  // Drawings finished so far (for tests and diagnostics).
  std::int32_t GetDrawCount() const { return m_drawCount.load(); }
  // A request is pending or being drawn.
  bool IsBusy() const;

 private:
  void Run(const std::atomic<bool>& stop);

  // The parameter lock guards the next four; the result lock the result.
  // The two are never held together.
  mutable std::mutex m_parameterLock;
  qixLutSettings m_settings;
  float m_scale = 0.0f;
  bool m_pending = false;
  bool m_running = false;
  std::mutex m_resultLock;
  std::unique_ptr<qixvLutControlLineTexture> m_result;
  std::atomic<std::int32_t> m_drawCount{0};
  qixThread<qixvLutControlLineGenerator> m_thread;
};
