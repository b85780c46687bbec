/*
 * Draws a look-up table's red, green and blue curves into a small picture on a worker thread. A
 * request is stored under the parameter lock and starts the worker if none runs; the worker copies
 * it, draws with no lock held and leaves the picture under the result lock to be taken. Each
 * column joins the row reached so far to the table's output for the column's right edge.
 */
#include "viewer/tools/qixvLutControlLine.h"

#include "foundation/qixColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// At least one pixel, even for a zero scale. Halves round away from zero: a height of 225 at scale
// 1.5 is 337.5 and gives 338.
std::int32_t RoundedSize(float scale, float base)
{
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(static_cast<double>(scale) * base)));
}

}  // namespace

// ---------------------------------------------------------------------------
// qixvLutControlLineTexture

qixvLutControlLineTexture::qixvLutControlLineTexture(const qixLutSettings& settings, float scale)
    : m_width(RoundedSize(scale, 256.0f)), m_height(RoundedSize(scale, 225.0f)), m_table(settings)
{
}

qixvRocketPixels qixvLutControlLineTexture::GetPixels() const
{
  qixvRocketPixels pixels;
  pixels.sourceSize = {m_width, m_height};
  pixels.targetSize = pixels.sourceSize;
  pixels.pixels = m_pixels.GetData();
  pixels.bytesPerPixel = 4;
  return pixels;
}

void qixvLutControlLineTexture::Or(int x, int y, std::uint32_t colour)
{
  std::uint8_t* p = m_pixels.GetPointer((static_cast<std::int64_t>(y) * m_width + x) * 4 + 3) - 3;
  std::uint32_t value = 0;
  std::memcpy(&value, p, 4);
  // The three colours carry full alpha, so the first dot also makes a transparent pixel opaque;
  // red with green added is 0xFFFFFF00.
  value |= colour;
  std::memcpy(p, &value, 4);
}

void qixvLutControlLineTexture::Plot(int x, int y, std::uint32_t colour)
{
  const int W = m_width, H = m_height;
  if (x < 0 || x >= W || y < 0 || y >= H) return;
  Or(x, y, colour);
  if (y < H - 1) Or(x, y + 1, colour);
  if (y > 0) Or(x, y - 1, colour);
  if (x < W - 1) Or(x + 1, y, colour);
  if (x > 0) Or(x - 1, y, colour);
  if (W < 512) return;
  for (const int dx : {-1, 1})
    for (const int dy : {-1, 1})
      if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H) Or(x + dx, y + dy, colour);
  if (y < H - 2) Or(x, y + 2, colour);
  if (y > 1) Or(x, y - 2, colour);
  if (x < W - 2) Or(x + 2, y, colour);
  if (x > 1) Or(x - 2, y, colour);
}

void qixvLutControlLineTexture::Draw()
{
  const int W = m_width, H = m_height;
  m_pixels.Allocate(static_cast<std::uint64_t>(W) * H * 4, "LUT Control line buffer");
  m_pixels.ZeroFill();
  // The largest input code, 255 for 8 bits. With W 256 a limit of 51 gives 51.2 and so column 51;
  // a limit of 255 gives 256, one past the last column, as the half-open loop below expects.
  const auto maxIn = static_cast<float>(std::ldexp(1.0, m_table.inputBits) - 1.0);
  if (!(maxIn > 0.0f)) return;
  const auto column = [&](std::int32_t limit) {
    const float x = static_cast<float>(limit) / maxIn * static_cast<float>(W);
    return static_cast<int>(std::clamp<long>(std::lround(x), 0, W));
  };
  const int xStart = column(m_table.low), xEnd = column(m_table.high);
  if (xStart >= xEnd) return;

  constexpr std::uint32_t colours[3] = {kRed, kGreen, kBlue};
  // The curves start on the bottom row, so a table already above zero at its low limit begins with
  // a vertical run.
  int rows[3] = {H - 1, H - 1, H - 1};
  for (int x = xStart; x < xEnd; ++x) {
    int next[3] = {rows[0], rows[1], rows[2]};
    // With W 256, column 127 stands for level 32767.5, rounded to 32768; an output of 32768 with H
    // 225 lies 112 rows above the bottom. The last column has no right neighbour and keeps its
    // row.
    if (x < W - 1) {
      const float level = static_cast<float>(x + 1) / static_cast<float>(W) * 65535.0f;
      const int grey = static_cast<int>(std::lround(level));
      const qixColor out = m_table.Apply(qixColor(grey, grey, grey, 16));
      const unsigned values[3] = {out.GetRed16(), out.GetGreen16(), out.GetBlue16()};
      for (int c = 0; c < 3; ++c)
        next[c] = (H - 1) - static_cast<int>(std::lround(static_cast<float>(values[c]) / 65535.0f *
                                                         static_cast<float>(H - 1)));
    }
    for (int c = 0; c < 3; ++c) {
      const int r = rows[c], n = next[c];
      // A curve that reached the top is not drawn along the top edge.
      if (r != 0) {
        if (n == r) {
          Plot(x, r, colours[c]);
        } else if (n < r) {
          for (int y = r; y > n && y >= 0; --y) Plot(x, y, colours[c]);
        } else {
          // A falling curve (an inverted table) is drawn as well.
          for (int y = r; y < n && y < H; ++y) Plot(x, y, colours[c]);
        }
      }
      rows[c] = n;
    }
  }
}

// ---------------------------------------------------------------------------
// qixvLutControlLineGenerator

qixvLutControlLineGenerator::qixvLutControlLineGenerator()
    : m_thread(this, &qixvLutControlLineGenerator::Run, "LUT control line texture generator thread")
{
}

qixvLutControlLineGenerator::~qixvLutControlLineGenerator()
{
  {
    std::lock_guard<std::mutex> guard(m_parameterLock);
    m_pending = false;
  }
  // The parameter lock is released by now: the worker needs it once more to see that nothing is
  // pending and to end.
  m_thread.Stop();
}

void qixvLutControlLineGenerator::Request(const qixLutSettings& settings, float scale)
{
  std::lock_guard<std::mutex> guard(m_parameterLock);
  if (settings.IsSameAdjustment(m_settings) && scale == m_scale) return;
  m_pending = true;
  m_settings = settings;
  m_scale = scale;
  // A running worker checks m_pending again under this lock before it ends, so it will find this
  // request itself.
  if (m_running) return;
  m_running = true;
  try {
    // The earlier run has cleared its flag under this lock and only ends.
    m_thread.Start();
  } catch (...) {
    m_running = false;
    m_pending = false;
    throw;
  }
}

bool qixvLutControlLineGenerator::IsBusy() const
{
  std::lock_guard<std::mutex> guard(m_parameterLock);
  return m_pending || m_running;
}

std::unique_ptr<qixvLutControlLineTexture> qixvLutControlLineGenerator::TakeResult()
{
  std::lock_guard<std::mutex> guard(m_resultLock);
  return std::move(m_result);
}

void qixvLutControlLineGenerator::Run(const std::atomic<bool>& stop)
{
  for (;;) {
    qixLutSettings settings;
    float scale = 0.0f;
    {
      std::lock_guard<std::mutex> guard(m_parameterLock);
      // Finding no request and clearing m_running happen under one lock, so a request either
      // precedes this check and is drawn or follows it and starts the thread again.
      if (!m_pending || stop.load()) {
        m_running = false;
        return;
      }
      m_pending = false;
      settings = m_settings;
      scale = m_scale;
    }
    std::unique_ptr<qixvLutControlLineTexture> texture;
    try {
      texture = std::make_unique<qixvLutControlLineTexture>(settings, scale);
      texture->Draw();
    } catch (const std::exception&) {
      texture.reset();
    }
    if (texture) {
      std::lock_guard<std::mutex> guard(m_resultLock);
      m_result = std::move(texture);
    }
    ++m_drawCount;
  }
}
