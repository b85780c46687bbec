/*
 * Turns pixel statistics of an image, or of one annotation on it, into either a BGRA picture or
 * CSV text. The derived constructors run Compute and then Render when a picture is wanted;
 * ExportCsv runs Compute again and hands the numbers to FormatCsv, so it works on a graph that was
 * not drawn. Render fills the background first, plots next and draws the grid last. That order
 * matters because DrawGrid reads the alpha byte to tell plotted pixels from untouched ones.
 */
#include "viewer/tools/qixvGraph.h"

#include "annotations/qixAnnotationGraphShape.h"
#include "foundation/qixException.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixUnits.h"
#include "foundation/qixGeometry.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixvImageControlsState.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

constexpr std::uint8_t kBackground = 70;
// Plotted pixels get alpha 255, so 254 marks a pixel no plot has touched. DrawGrid depends on the
// difference: with 255 here it would blend its lines into the background instead of painting them.
constexpr std::uint8_t kBackgroundAlpha = 254;

// The viewer annotation of a state; null for none or a model annotation.
qixvAnnotation* ViewerAnnotation(const qixvState* state)
{
  // dynamic_cast of a null pointer gives null, so a state without an annotation needs no separate
  // test.
  return state != nullptr ? dynamic_cast<qixvAnnotation*>(state->GetAnnotation()) : nullptr;
}

// Writes the text with a byte-order mark under a temporary name beside the
// path, then renames it over the path.
void ReplaceFileWithText(const qixString& path, const qixString& text)
{
  // The temporary file lies in the target's directory, so the rename stays within one file system
  // and swaps the file in one step. The process id keeps two processes exporting to one path
  // apart.
  const qixString temporary = path + FormatString(".%d.tmp", static_cast<int>(::getpid()));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
      throw qixException(3, "cannot create \"" + temporary + "\": " + std::strerror(errno));
    out.write("\xEF\xBB\xBF", 3);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered bytes may fail only when they reach the disk. Flushing here brings such an error
    // into the stream state before the rename; the destructor would swallow it.
    out.flush();
    if (!out) {
      out.close();
      std::remove(temporary.c_str());
      throw qixException(3, "cannot write \"" + temporary + "\"");
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // errno is saved first because std::remove may overwrite it.
    const int error = errno;
    std::remove(temporary.c_str());
    throw qixException(3, "cannot replace \"" + path + "\": " + std::strerror(error));
  }
}

qixString CsvLine(std::initializer_list<qixString> fields)
{
  qixString line;
  for (const qixString& field : fields) {
    if (!line.empty()) line += ',';
    line += QuoteCsvField(field);
  }
  return line + "\r\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// qixvGraph

std::unique_ptr<qixvGraph> qixvGraph::Create(qixImage& image, qixvState* state, std::int32_t scale, bool render,
                                             const qixvImageControlsState& controls, std::int32_t zIndex)
{
  // Histogram wins when the state offers both kinds. With render set, the constructors compute and
  // draw, so their qixException also ends here as null; other exception types pass on to the
  // caller.
  try {
    if (state == nullptr || ViewerAnnotation(state) == nullptr)
      return std::make_unique<qixvHistogram>(image, state, scale, render, controls, zIndex);
    bool histogram = false, lineProfile = false;
    state->GetGraphAvailability(histogram, lineProfile);
    if (histogram) return std::make_unique<qixvHistogram>(image, state, scale, render, controls, zIndex);
    if (lineProfile) return std::make_unique<qixvLineProfile>(image, state, scale, render, controls, zIndex);
  } catch (const qixException&) {
  }
  return nullptr;
}

// A scale below 1 becomes 1. The histogram's column loop advances by the scale and DrawGrid
// divides by 32 times it, so 0 would mean an endless loop and a division by zero.
qixvGraph::qixvGraph(qixImage& image, qixvState* state, std::int32_t scale, std::unique_ptr<qixGraphData> data)
    : m_data(std::move(data)), m_image(image), m_state(state), m_scale(scale < 1 ? 1 : scale)
{
}

qixvGraph::~qixvGraph() = default;

// Relies on the pure virtual GetBaseSize, so it must not be called from the qixvGraph constructor.
// The derived constructors may call it, directly or through Compute. A histogram at scale 2 is 512
// x 450.
qixvSize qixvGraph::GetSize() const
{
  const qixvSize base = GetBaseSize();
  const qixPoint scaled = ScalePointRounded({base.width, base.height}, m_scale);
  return {scaled.x, scaled.y};
}

qixvRocketPixels qixvGraph::GetPixels() const
{
  const qixvSize size = GetSize();
  qixvRocketPixels pixels;
  pixels.sourceSize = size;
  pixels.targetSize = size;
  // Points into m_pixels, so the result is valid only while the graph lives and its buffer is not
  // allocated again.
  pixels.pixels = m_pixels.GetData();
  pixels.bytesPerPixel = 4;
  return pixels;
}

// Without a viewer annotation the shape stays null and Calculate gets no outline to restrict it.
// The numbers go to the caller's buffer and m_pixels is left alone, so exporting does not disturb
// a drawn picture.
void qixvGraph::Compute(qixBuffer& out, const qixvImageControlsState& controls, std::int32_t zIndex)
{
  qixImageOptions properties;
  controls.ToRenderProperties(properties);
  qixvAnnotation* annotation = ViewerAnnotation(m_state);
  std::unique_ptr<qixAnnotationGraphShape> shape;
  if (annotation != nullptr) shape = std::make_unique<qixAnnotationGraphShape>(*annotation);
  const qixvSize size = GetSize();
  m_data->Calculate(out, m_image, shape.get(), controls.parameters, properties, zIndex, {size.width, size.height});
}

void qixvGraph::AllocatePixels(const char* name)
{
  const qixvSize size = GetSize();
  // The cast makes the whole product 64 bits wide, so it cannot overflow int before reaching
  // Allocate.
  m_pixels.Allocate(static_cast<std::uint64_t>(size.width) * size.height * 4, name);
  std::uint8_t* p = m_pixels.GetData();
  for (std::uint32_t i = 0; i < m_pixels.GetSize(); i += 4) {
    p[i] = p[i + 1] = p[i + 2] = kBackground;
    p[i + 3] = kBackgroundAlpha;
  }
}

// Without frameColumns, column 0 still gets an ordinary grid line, since 0 % spacing is 0, while
// the last column gets none: at scale 1, 255 % 32 is 31.
void qixvGraph::DrawGrid(bool frameColumns)
{
  const qixvSize size = GetSize();
  const int spacing = 32 * m_scale;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      std::uint8_t* p = m_pixels.GetPointer((static_cast<std::int64_t>(y) * size.width + x) * 4);
      const bool frame =
          y == 0 || y == size.height - 1 || (frameColumns && (x == 0 || x == size.width - 1));
      if (frame) {
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
      } else if (y % spacing == 0 || x % spacing == 0) {
        // Over a plot the line is blended as 60% of the pixel plus 40% of the grid's 200, so the
        // curve shows through: 255 becomes 233 and 0 becomes 80. Untouched background takes the
        // plain grid colour.
        if (p[3] == 255) {
          for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * 0.6f + 80.0f);
        } else {
          p[0] = p[1] = p[2] = 200;
          p[3] = 255;
        }
      }
    }
}

void qixvGraph::ExportCsv(const qixString& path, const qixvImageControlsState& controls, std::int32_t zIndex)
{
  // The numbers are computed before any file is touched, so a failure here leaves nothing to tidy
  // up.
  qixBuffer data;
  Compute(data, controls, zIndex);
  ReplaceFileWithText(path, FormatCsv(data));
}

// ---------------------------------------------------------------------------
// qixvHistogram

qixvHistogram::qixvHistogram(qixImage& image, qixvState* state, std::int32_t scale, bool render,
                             const qixvImageControlsState& controls, std::int32_t zIndex)
    : qixvGraph(image, state, scale, std::make_unique<qixHistogramData>())
{
  if (!render) return;
  qixBuffer data;
  Compute(data, controls, zIndex);
  Render(data);
}

namespace {

// Count of channel c (0 blue, 1 green, 2 red) in bin b; 0 past the data.
std::uint32_t Count(const qixBuffer& data, int channel, int bin)
{
  // Three tables of 256 four-byte counts follow one another: red (2), bin 5 lies at (512 + 5) * 4
  // = 2068. memcpy reads the value without asking for alignment.
  const std::int64_t offset = (static_cast<std::int64_t>(channel) * 256 + bin) * 4;
  if (offset + 4 > data.GetSize()) return 0;
  std::uint32_t value = 0;
  std::memcpy(&value, data.GetData() + offset, 4);
  return value;
}

}  // namespace

void qixvHistogram::Render(const qixBuffer& data)
{
  const qixvSize size = GetSize();
  const int W = size.width, H = size.height;
  // The counts as floats, per channel blue, green, red; the scale reference
  // is a third of the sum of each channel's tenth of the maximum and mean.
  float counts[3][256];
  float reference = 0.0f;
  for (int c = 0; c < 3; ++c) {
    float maximum = 0.0f, mean = 0.0f;
    for (int b = 0; b < 256; ++b) {
      counts[c][b] = static_cast<float>(Count(data, c, b));
      maximum = std::max(maximum, counts[c][b]);
      mean += counts[c][b] / 256.0f;
    }
    // Example: if every channel has maximum 1000 and mean 50, each adds 100 + 50 and the reference
    // is 150. On 225 rows a count of 75 then gives 112 rows, and counts from 150 up fill the
    // height. A single tall spike thus cannot flatten the rest.
    reference += maximum / 10.0f + mean;
  }
  reference /= 3.0f;

  AllocatePixels("Histogram graph buffer");
  firstUsedColumn = 0;
  lastUsedColumn = 0;
  bool anyUsed = false;
  for (int x = 0; x < W; x += m_scale) {
    const int bin = x / m_scale;
    int top[3];
    for (int c = 0; c < 3; ++c) {
      // With no counts at all the reference is 0; the test gives empty bars instead of a division
      // by zero.
      const float quotient = reference > 0.0f ? static_cast<float>(H) * counts[c][bin] / reference : 0.0f;
      // Capped before the conversion to int, because a spike can be many times the reference and
      // an out-of-range conversion is undefined.
      const double bar = std::min<double>(quotient, H);
      // The first filled row; H means no bar, as the drawing loop below starts at H - 1.
      top[c] = std::clamp(H - static_cast<int>(bar), 0, H);
    }
    const int highest = std::min({top[0], top[1], top[2]});
    // Brightness rises with intensity, from 155 at bin 0 to 85 + 155 = 240 at bin 255.
    const auto value = static_cast<std::uint8_t>((bin + 1) / 3 + 155);
    // Tests the counts and not the bar heights, so a bin whose bar rounds down to no rows still
    // counts as used.
    if (counts[0][bin] > 0 || counts[1][bin] > 0 || counts[2][bin] > 0) {
      if (!anyUsed) firstUsedColumn = x;
      anyUsed = true;
      lastUsedColumn = x;
    }
    // Below its own top a channel gets the value, above it 0, so overlapping bars mix: red with
    // green gives yellow, all three give grey. Rows above the highest bar keep the background and
    // its alpha.
    for (int y = H - 1; y >= highest; --y)
      for (int dx = 0; dx < m_scale && x + dx < W; ++dx) {
        std::uint8_t* p = m_pixels.GetPointer((static_cast<std::int64_t>(y) * W + x + dx) * 4);
        for (int c = 0; c < 3; ++c) p[c] = y >= top[c] ? value : 0;
        p[3] = 255;
      }
  }
  DrawGrid(false);
}

qixString qixvHistogram::GetXAxisMarkup()
{
  return "<div class='annotationgraphmeasuresx'><div class='agmfirst'>0%</div><div>25%</div><div>50%</div>"
         "<div>75%</div><div class='agmlast'>100%</div></div>";
}

// The tables are stored blue, green, red, hence the channel order 2, 1, 0 for the columns. Bins
// missing from short data are written as 0.
qixString qixvHistogram::FormatCsv(const qixBuffer& data) const
{
  qixString text = CsvLine({"Intensity", "Red", "Green", "Blue"});
  for (int i = 0; i < 256; ++i)
    text += FormatString("%d,%u,%u,%u\r\n", i, Count(data, 2, i), Count(data, 1, i), Count(data, 0, i));
  return text;
}

// ---------------------------------------------------------------------------
// qixvLineProfile

qixvLineProfile::qixvLineProfile(qixImage& image, qixvState* state, std::int32_t scale, bool render,
                                 const qixvImageControlsState& controls, std::int32_t zIndex)
    : qixvGraph(image, state, scale, std::make_unique<qixLineProfileData>())
{
  if (!render) return;
  qixBuffer data;
  Compute(data, controls, zIndex);
  Render(data);
}

namespace {

// The plotted colour of column x: the mean of its samples.
void ColumnColour(const qixBuffer& data, std::int64_t samples, float step, int x, int out[3])
{
  // Column x covers the samples from x * step up to (x + 1) * step. The j == first test gives a
  // column one sample even when step is below 1: with 100 samples on 256 columns, column 1 spans
  // 0.39 to 0.78 and takes sample 0. With 1024 samples, column 1 averages samples 4 to 7.
  const auto first = static_cast<std::int64_t>(static_cast<float>(x) * step);
  const float end = static_cast<float>(x + 1) * step;
  int sums[3] = {0, 0, 0};
  int count = 0;
  for (std::int64_t j = first; j < samples && (j == first || static_cast<float>(j) < end); ++j) {
    // Asking for the sample's last byte lets the buffer's range check cover all three bytes.
    const std::uint8_t* sample = data.GetPointer(j * 3 + 2) - 2;
    for (int c = 0; c < 3; ++c) sums[c] += sample[c];
    ++count;
  }
  // Channels in picture order: blue, green, red.
  for (int c = 0; c < 3; ++c) out[c] = count > 0 ? (sums[2 - c] + count / 2) / count : 0;
}

}  // namespace

void qixvLineProfile::Render(const qixBuffer& data)
{
  const qixvSize size = GetSize();
  const int W = size.width, H = size.height;
  const std::int64_t samples = data.GetSize() / 3;
  const float step = static_cast<float>(samples) / static_cast<float>(W);
  // The last column's sample must exist (none: code 8 from the buffer).
  (void)data.GetPointer(static_cast<std::int64_t>(static_cast<float>(W - 1) * step) * 3 + 2);
  if (samples == 0) throw qixException(8, "qixvLineProfile::Render - the line has no samples");

  AllocatePixels("Line Profile graph buffer");
  // Intensity units per row: 1 at height 256 and 0.5 at 512, where value 128 lands on row 511 -
  // 256 = 255. Larger values lie higher.
  const float rowUnit = 256.0f / static_cast<float>(H);
  const auto row = [&](int value) { return H - 1 - static_cast<int>(static_cast<float>(value) / rowUnit); };
  const auto plot = [&](int x, int value, int channel) {
    const int y = std::clamp(row(value), 0, H - 1);
    std::uint8_t* p = m_pixels.GetPointer((static_cast<std::int64_t>(y) * W + x) * 4);
    // Other channels are cleared only while they still hold the background value. A channel
    // already set to 255 by another curve stays, so crossing curves mix their colours.
    for (int c = 0; c < 3; ++c)
      if (c != channel && p[c] == kBackground) p[c] = 0;
    p[channel] = 255;
    p[3] = 255;
  };
  int previous[3] = {0, 0, 0};
  for (int x = 0; x < W; ++x) {
    int current[3];
    ColumnColour(data, samples, step, x, current);
    for (int c = 0; c < 3; ++c) {
      plot(x, current[c], c);
      if (x == 0) continue;
      // A jump becomes a vertical run, split between the two columns.
      const int p = previous[c], v = current[c];
      const int d = std::abs(p - v);
      const int direction = p > v ? 1 : -1;
      // Walks from the new value towards the old one, leaving out the old one, which the previous
      // column has plotted. From 10 to 20, d is 10: values 20 to 15 go into column x and 14 to 11
      // into x - 1. The first column skips this, so x - 1 is never negative.
      for (int u = v; u != p; u += direction) plot((d - std::abs(u - p)) > d / 2 ? x - 1 : x, u, c);
    }
    std::copy(current, current + 3, previous);
  }
  DrawGrid(true);
}

std::int32_t qixvLineProfile::LineLength(bool& calibrated) const
{
  calibrated = false;
  const qixAnnotation* annotation = m_state != nullptr ? m_state->GetAnnotation() : nullptr;
  if (annotation == nullptr) return 0;
  // Set before the length is checked, so a length rejected as negative or not finite returns 0 but
  // keeps its unit.
  calibrated = annotation->GetTransform().WritesNanometres();
  bool isArea = false;
  const double length = annotation->Measure(kMeasureLength, isArea);
  if (!std::isfinite(length) || length < 0) return 0;
  return static_cast<std::int32_t>(std::min(std::lround(length), 2147483647L));
}

qixString qixvLineProfile::GetXAxisMarkup()
{
  // The text is built once, and m_labelMargin is set on the same pass; before that GetLabelMargin
  // returns just 28.
  if (!m_xAxisMarkup.empty()) return m_xAxisMarkup;
  bool calibrated = false;
  const std::int32_t L = LineLength(calibrated);
  qixString unit = "px";
  // The unit follows the full length in nanometres and is shared by the quarter labels: 1500
  // selects µm, 1000000 selects mm.
  if (calibrated) unit = std::abs(L) >= 1000000 ? "mm" : std::abs(L) >= 1000 ? "µm" : "nm";
  const qixString last = FormatLength(L, unit, true);
  m_labelMargin = 4 * static_cast<std::int32_t>(last.size());
  // The three-quarter label multiplies in 64 bits, since 3 * L can exceed int for long lines.
  // Division drops fractions: L = 1001 gives 250, 500 and 750.
  m_xAxisMarkup = FormatString(
      "<div class='annotationgraphmeasuresx'><div class='agmfirst'>0</div><div>%s</div><div>%s</div><div>%s</div>"
      "<div class='agmlast'>%s</div></div>",
      EscapeXmlText(FormatLength(L / 4, unit, false)).c_str(), EscapeXmlText(FormatLength(L / 2, unit, false)).c_str(),
      EscapeXmlText(FormatLength(static_cast<int>(3LL * L / 4), unit, false)).c_str(), EscapeXmlText(last).c_str());
  return m_xAxisMarkup;
}

qixString qixvLineProfile::GetYAxisMarkup() const
{
  return "<div class='annotationgraphmeasures' style='width:40dp;'><div>100%</div><div>75%</div><div>50%</div>"
         "<div>25%</div><div class='agmlast'>0%</div></div>";
}

qixString qixvLineProfile::FormatCsv(const qixBuffer& data) const
{
  bool calibrated = false;
  const std::int32_t L = LineLength(calibrated);
  // The unit stays µm for any calibrated length, unlike the axis labels, which change with the
  // size.
  const qixString unit = calibrated ? "µm" : "px";
  qixString text = CsvLine({"Position (" + unit + ")", "Red", "Green", "Blue"});
  const std::uint32_t samples = data.GetSize() / 3;
  for (std::uint32_t i = 0; i < samples; ++i) {
    // Positions mark the end of each sample's share: with 4 samples and L = 1000 the rows read
    // 250, 500, 750 and 1000 before formatting. With no samples the loop does not run, so only the
    // header is written and nothing is divided by zero.
    const float fraction = static_cast<float>(i + 1) / static_cast<float>(samples);
    const auto position = static_cast<int>(fraction * static_cast<float>(L));
    const std::uint8_t* sample = data.GetData() + static_cast<std::size_t>(i) * 3;
    text += CsvLine({FormatLength(position, unit, false, 5), FormatString("%u", sample[0]),
                     FormatString("%u", sample[1]), FormatString("%u", sample[2])});
  }
  return text;
}
