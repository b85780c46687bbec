// The graph textures: histogram and line-profile pictures, their labels,
// both CSV files, and the numbers against OpenSlide and numpy on a real
// slide.
#include "tests/common/TestData.h"
#include "tests/viewer/tools/GraphTestSupport.h"

#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixPixelFormat.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvImageControlsState.h"
#include "viewer/tools/qixvGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace fs = std::filesystem;
using namespace qixgraphtest;

namespace {

using Counts = std::array<std::array<std::uint32_t, 256>, 3>;

// A small solid image (blue-green-red rows) for graphs that need pixels.
std::unique_ptr<qixRawBufferImage> SolidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
  auto image = std::make_unique<qixRawBufferImage>(width, height, qixPixelFormatDefault);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image->GetPixelAddress({x, y}, true);
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  return image;
}

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct GraphTest : ::testing::Test {
  qixvImageControlsState controls;
  std::unique_ptr<qixRawBufferImage> image = SolidImage(64, 48, 200, 100, 50);
};

}  // namespace

TEST_F(GraphTest, HistogramPictures)
{
  struct Case {
    const char* name;
    int scale;
    int bin;           // the only bin with counts; -1 none
    std::uint32_t red;
    int firstColumn;
  };
  const Case cases[] = {
      {"zero counts", 1, -1, 0, 0},
      {"single bin", 1, 100, 1000, 100},
      {"scale 2", 2, 7, 50, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qixvHistogram graph(*image, nullptr, c.scale, false, controls, 0);
    Counts counts{};
    if (c.bin >= 0) counts[0][static_cast<std::size_t>(c.bin)] = c.red;
    graph.Render(HistogramData(counts));
    const qixvSize size = graph.GetSize();
    ASSERT_EQ(size.width, 256 * c.scale);
    ASSERT_EQ(size.height, 225 * c.scale);
    const qixBuffer& pixels = graph.GetPixelBuffer();
    ASSERT_EQ(pixels.GetSize(), static_cast<std::uint32_t>(size.width * size.height * 4));
    EXPECT_EQ(graph.firstUsedColumn, c.firstColumn);
    EXPECT_EQ(graph.lastUsedColumn, c.firstColumn);
    // Black top and bottom rows, grid lines every 32 x scale, background.
    EXPECT_EQ(Pixel(pixels, size.width, 5, 0), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(pixels, size.width, 5, size.height - 1), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(pixels, size.width, 3, 32 * c.scale),
              (std::array<int, 4>{200, 200, 200, 255}));
    EXPECT_EQ(Pixel(pixels, size.width, 3, 5), (std::array<int, 4>{70, 70, 70, 254}));
    if (c.bin < 0) continue;
    // A count above the scale reference is cut at the top: the bar fills
    // the block from the bottom to row 1, red only, brightness (b+1)/3+155.
    const int value = (c.bin + 1) / 3 + 155;
    for (int dx = 0; dx < c.scale; ++dx) {
      EXPECT_EQ(Pixel(pixels, size.width, c.firstColumn + dx, 1), (std::array<int, 4>{0, 0, value, 255}));
      EXPECT_EQ(Pixel(pixels, size.width, c.firstColumn + dx, size.height - 3), (std::array<int, 4>{0, 0, value, 255}));
    }
    EXPECT_EQ(Pixel(pixels, size.width, c.firstColumn + c.scale, 1), (std::array<int, 4>{70, 70, 70, 254}));
  }
}

TEST_F(GraphTest, HistogramBarsAddAndMeetTheGrid)
{
  qixvHistogram graph(*image, nullptr, 1, false, controls, 0);
  Counts counts{};
  for (int b = 0; b < 256; ++b)
    for (int c = 0; c < 3; ++c) counts[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)] = 100;
  counts[0][64] = 0;  // bin 64 without red
  graph.Render(HistogramData(counts));
  // R = (10 + 100) x 3 / 3 = 110: a bar of 100 reaches 225 - trunc(225 x 100 / 110) = 21.
  const qixBuffer& pixels = graph.GetPixelBuffer();
  const int grey = 11 / 3 + 155;
  EXPECT_EQ(Pixel(pixels, 256, 10, 21), (std::array<int, 4>{grey, grey, grey, 255}));
  EXPECT_EQ(Pixel(pixels, 256, 10, 20), (std::array<int, 4>{70, 70, 70, 254}));
  // Green and blue without red give cyan; a grid line over a bar is lighter.
  const int v64 = 65 / 3 + 155;
  const int lighter = static_cast<int>(v64 * 0.6f + 80.0f);
  EXPECT_EQ(Pixel(pixels, 256, 64, 100), (std::array<int, 4>{lighter, lighter, 80, 255}));
  EXPECT_EQ(graph.firstUsedColumn, 0);
  EXPECT_EQ(graph.lastUsedColumn, 255);
}

TEST_F(GraphTest, LineProfilePictures)
{
  const auto state = Ruler({0, 0}, {10, 0});
  // 64 samples for 256 columns: each sample spans four columns. Red jumps
  // from 20 to 230 at sample 33 (column 132); green and blue stay at 200.
  qixBuffer samples(64 * 3, "samples");
  for (int i = 0; i < 64; ++i) {
    samples.GetData()[i * 3] = i < 33 ? 20 : 230;
    samples.GetData()[i * 3 + 1] = 200;
    samples.GetData()[i * 3 + 2] = 200;
  }
  qixvLineProfile graph(*image, state.get(), 1, false, controls, 0);
  graph.Render(samples);
  const qixBuffer& pixels = graph.GetPixelBuffer();
  ASSERT_EQ(graph.GetSize(), (qixvSize{256, 256}));
  // A value v lies v rows above the bottom row: green and blue at 200 mix
  // to cyan, red alone is pure red.
  EXPECT_EQ(Pixel(pixels, 256, 10, 255 - 200), (std::array<int, 4>{255, 255, 0, 255}));
  EXPECT_EQ(Pixel(pixels, 256, 10, 255 - 20), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(pixels, 256, 200, 255 - 230), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(pixels, 256, 10, 255), (std::array<int, 4>{0, 0, 0, 255}));  // frame
  // The jump is one vertical run: its lower half in column 131, its upper
  // half in column 132.
  EXPECT_EQ(Pixel(pixels, 256, 131, 255 - 30)[2], 255);
  EXPECT_EQ(Pixel(pixels, 256, 132, 255 - 220)[2], 255);
  EXPECT_NE(Pixel(pixels, 256, 131, 255 - 220)[2], 255);
  EXPECT_NE(Pixel(pixels, 256, 132, 255 - 30)[2], 255);
  // No samples: no picture.
  qixvLineProfile empty(*image, state.get(), 1, false, controls, 0);
  EXPECT_THROW(empty.Render(qixBuffer()), qixException);
}

TEST_F(GraphTest, CreateChoosesByShape)
{
  const auto rectangle = Rectangle(-10, -10, 10, 10);
  const auto ruler = Ruler({-10, 0}, {10, 0});
  const auto line = Freehand({{-10, 0}, {0, 5}, {10, 0}}, false);
  EXPECT_NE(dynamic_cast<qixvHistogram*>(qixvGraph::Create(*image, nullptr, 1, true, controls, 0).get()), nullptr);
  EXPECT_NE(dynamic_cast<qixvHistogram*>(qixvGraph::Create(*image, rectangle.get(), 1, true, controls, 0).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qixvLineProfile*>(qixvGraph::Create(*image, ruler.get(), 2, true, controls, 0).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qixvLineProfile*>(qixvGraph::Create(*image, line.get(), 1, true, controls, 0).get()),
            nullptr);
  // A whole-image histogram of the solid image: all pixels in one bin each.
  auto whole = qixvGraph::Create(*image, nullptr, 1, true, controls, 0);
  auto* histogram = dynamic_cast<qixvHistogram*>(whole.get());
  ASSERT_NE(histogram, nullptr);
  EXPECT_EQ(histogram->firstUsedColumn, 50);
  EXPECT_EQ(histogram->lastUsedColumn, 200);
}

TEST_F(GraphTest, AxisLabels)
{
  qixvHistogram histogram(*image, nullptr, 1, false, controls, 0);
  EXPECT_NE(histogram.GetXAxisMarkup().find("<div class='agmlast'>100%</div>"), qixString::npos);
  EXPECT_EQ(histogram.GetYAxisMarkup(), "");
  EXPECT_EQ(histogram.GetLabelMargin(), 16);

  struct Case {
    const char* name;
    float nmPerPixel;
    float length;  // pixels
    const char* labels[4];
  };
  const Case cases[] = {
      {"12,345 nm in micrometres", 1000.0f, 12.345f, {"3.09", "6.17", "9.26", "12.3 µm"}},
      {"pixels without resolution", 0.0f, 100.0f, {"25", "50", "75", "100 px"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ruler = Ruler({0, 0}, {c.length, 0}, Transform(c.nmPerPixel));
    qixvLineProfile profile(*image, ruler.get(), 1, false, controls, 0);
    const qixString markup = profile.GetXAxisMarkup();
    const qixString expected = FormatString(
        "<div class='annotationgraphmeasuresx'><div class='agmfirst'>0</div><div>%s</div><div>%s</div>"
        "<div>%s</div><div class='agmlast'>%s</div></div>",
        c.labels[0], c.labels[1], c.labels[2], c.labels[3]);
    EXPECT_EQ(markup, expected);
    EXPECT_EQ(profile.GetLabelMargin(), 28 + 4 * static_cast<int>(std::strlen(c.labels[3])));
    EXPECT_EQ(profile.GetXAxisMarkup(), markup);
  }
}

TEST_F(GraphTest, CsvFilesRoundTripThroughPythonsCsvModule)
{
  const fs::path folder = qixtest::TempDir("graphcsv");
  const auto rectangle = Rectangle(-10, -8, 10, 8);
  const auto ruler = Ruler({-20, 0}, {20, 0}, Transform(500.0f));
  // A file name with a comma, a quote and a line break.
  const fs::path histogramFile = folder / "hist, \"one\"\nof two.csv";
  const fs::path profileFile = folder / "profile.csv";
  std::ofstream(histogramFile) << "an older, longer file that must go away entirely\n";

  auto histogram = qixvGraph::Create(*image, rectangle.get(), 1, false, controls, 0);
  ASSERT_NE(histogram, nullptr);
  histogram->ExportCsv(histogramFile.string(), controls, 0);
  auto profile = qixvGraph::Create(*image, ruler.get(), 1, false, controls, 0);
  ASSERT_NE(profile, nullptr);
  profile->ExportCsv(profileFile.string(), controls, 0);

  const std::string text = ReadFile(histogramFile);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(text.substr(3, 26), "Intensity,Red,Green,Blue\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 257);
  // The rectangle's pixels: red all at 200, blue all at 50, as many.
  const auto redAt200 = text.find("\r\n200,");
  ASSERT_NE(redAt200, std::string::npos);
  const std::string inside = text.substr(redAt200 + 6, text.find(',', redAt200 + 6) - redAt200 - 6);
  EXPECT_GT(std::stoi(inside), 250);
  EXPECT_NE(text.find("\r\n200," + inside + ",0,0\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n50,0,0," + inside + "\r\n"), std::string::npos);
  // No temporary file is left beside the target.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2);

  // The script finds the oddly named file itself.
  const std::string script = R"(
import csv, os, sys
folder = sys.argv[1]
name = [n for n in os.listdir(folder) if n.startswith('hist')][0]
assert name == 'hist, "one"\nof two.csv', repr(name)
with open(os.path.join(folder, name), newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
assert rows[0] == ['Intensity', 'Red', 'Green', 'Blue'], rows[0]
assert len(rows) == 257, len(rows)
assert rows[201][2:] == ['0', '0'] and rows[51][1:] == ['0', '0', rows[201][1]], rows[201]
with open(os.path.join(folder, 'profile.csv'), newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
assert rows[0] == ['Position (\u00b5m)', 'Red', 'Green', 'Blue'], rows[0]
n = len(rows) - 1
assert n > 10, n
assert all(r[1:] == ['200', '100', '50'] for r in rows[1:]), rows[1:3]
assert float(rows[-1][0].replace(',', '.')) == 20.0, rows[-1]
)";
  const fs::path scriptFile = folder / "check.py";
  std::ofstream(scriptFile) << script;
  const std::string command = "/usr/bin/python3 '" + scriptFile.string() + "' '" + folder.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;

  // A folder that cannot be written: an error naming the file, no crash.
  EXPECT_THROW(histogram->ExportCsv((folder / "missing" / "x.csv").string(), controls, 0), qixException);
}

// ---------------------------------------------------------------------------
// Against OpenSlide and numpy

namespace {

struct SlideGraphTest : ::testing::Test {
  void SetUp() override
  {
    slide = qixtest::TestDataDir() / "svs/CMU-1-Small-Region.svs";
    if (qixtest::TestDataDir().empty() || !fs::exists(slide)) GTEST_SKIP() << "sample slide absent";
    image = OpenImage(qixString(slide.string()));
    ASSERT_NE(image, nullptr);
    size = image->GetRawPixelDimensions();
    folder = qixtest::TempDir("graphoracle");
  }

  // Counts per channel (red, green, blue) of a histogram computed now.
  Counts Histogram(qixvState* state)
  {
    auto graph = qixvGraph::Create(*image, state, 1, false, controls, 0);
    EXPECT_NE(graph, nullptr);
    const fs::path csv = folder / "h.csv";
    graph->ExportCsv(csv.string(), controls, 0);
    Counts counts{};
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    for (int i = 0; i < 256 && std::getline(in, line); ++i) {
      unsigned bin = 0, r = 0, g = 0, b = 0;
      std::sscanf(line.c_str(), "%u,%u,%u,%u", &bin, &r, &g, &b);
      counts[0][bin] = r;
      counts[1][bin] = g;
      counts[2][bin] = b;
    }
    return counts;
  }

  // The largest share of the pixels by which a channel's histogram differs
  // from the reference's.
  static double WorstDifference(const Counts& got, const std::vector<std::vector<long>>& reference)
  {
    double worst = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
      double total = 0.0, diff = 0.0;
      for (std::size_t b = 0; b < 256; ++b) {
        total += static_cast<double>(reference[c][b]);
        diff += std::abs(static_cast<double>(got[c][b]) - static_cast<double>(reference[c][b]));
      }
      worst = std::max(worst, diff / std::max(total, 1.0));
    }
    return worst;
  }

  // Annotation coordinates of a level-0 pixel position.
  qixPointF At(float x, float y) const
  {
    // The centre is half the size rounded half away from zero.
    return {x - std::round(static_cast<float>(size.width) / 2.0f), y - std::round(static_cast<float>(size.height) / 2.0f)};
  }

  fs::path slide;
  fs::path folder;
  std::unique_ptr<qixFileImage> image;
  qixSize size;
  qixvImageControlsState controls;
};

}  // namespace

TEST_F(SlideGraphTest, HistogramsMatchNumpy)
{
  // A 900 x 700 rectangle and a closed polygon on level 0, neutral controls.
  const qixPointF a = At(400, 600), b = At(1300, 1300);
  const auto rectangle = Rectangle(a.x, a.y, b.x, b.y);
  auto reference = Oracle(slide, folder / "rect.txt", "rect 400 600 900 700");
  if (reference.size() != 3) GTEST_SKIP() << "OpenSlide, numpy or PIL missing";
  const double rectangleDifference = WorstDifference(Histogram(rectangle.get()), reference);
  EXPECT_LE(rectangleDifference, 0.005);

  const std::vector<std::pair<float, float>> corners = {{500, 700}, {1400, 800}, {1100, 1600}, {700, 1400}};
  std::vector<qixPointF> points;
  std::string arguments = "poly";
  for (const auto& [x, y] : corners) {
    points.push_back(At(x, y));
    arguments += FormatString(" %g,%g", x, y);
  }
  const auto polygon = Freehand(points, true);
  reference = Oracle(slide, folder / "poly.txt", arguments);
  ASSERT_EQ(reference.size(), 3u);
  const double polygonDifference = WorstDifference(Histogram(polygon.get()), reference);
  EXPECT_LE(polygonDifference, 0.005);

  // The whole slide (2967 pixels high) reduced to 1024 against PIL's box
  // reduction. Reductions differ by filter, and histograms show it (PIL's
  // own bilinear and box filters are 6.6 % apart on this slide). The
  // library decodes the JPEG tiles at half size (2 x 2 averages) and then
  // averages areas of 1.45 of those pixels: 3.3 % from PIL's single box of
  // 2.9 pixels. The same area averaging from full size would lie 1.8 %
  // from it; numpy's 2 x 2 averages followed by exact area averaging give
  // the library's picture within 0.12 levels (3.5 % from PIL's).
  reference = Oracle(slide, folder / "whole.txt", "whole 1024");
  ASSERT_EQ(reference.size(), 3u);
  const double reducedDifference = WorstDifference(Histogram(nullptr), reference);
  EXPECT_LE(reducedDifference, 0.035);
  std::printf("histogram differences: rectangle %.4f, polygon %.4f, reduced %.4f\n", rectangleDifference,
              polygonDifference, reducedDifference);
}

TEST_F(SlideGraphTest, RulerProfileFollowsTheRow)
{
  const int x0 = 300, y = 1500, length = 1024;
  const auto ruler = Ruler(At(x0 + 0.5f, y + 0.5f), At(x0 + length + 0.5f, y + 0.5f));
  const auto reference = Oracle(slide, folder / "row.txt", FormatString("row %d %d %d", x0, y, length + 1));
  if (reference.size() != 3) GTEST_SKIP() << "OpenSlide, numpy or PIL missing";
  auto graph = qixvGraph::Create(*image, ruler.get(), 1, false, controls, 0);
  ASSERT_NE(graph, nullptr);
  const fs::path csv = folder / "p.csv";
  graph->ExportCsv(csv.string(), controls, 0);
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  std::vector<std::array<int, 3>> samples;
  while (std::getline(in, line)) {
    const auto comma = line.rfind("\",");
    const std::string values = comma == std::string::npos ? line.substr(line.find(',') + 1) : line.substr(comma + 2);
    std::array<int, 3> s{};
    std::sscanf(values.c_str(), "%d,%d,%d", &s[0], &s[1], &s[2]);
    samples.push_back(s);
  }
  ASSERT_GT(samples.size(), 100u);
  // Sample i lies i / (N - 1) of the way from the first to the last pixel.
  int worst = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto x = static_cast<std::size_t>(
        std::lround(static_cast<double>(i) * length / static_cast<double>(samples.size() - 1)));
    for (std::size_t c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(samples[i][c] - static_cast<int>(reference[c][x])));
  }
  EXPECT_LE(worst, 2);
}
