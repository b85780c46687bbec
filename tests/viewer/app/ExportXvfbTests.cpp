// The annotation export and the PDF report in the running viewer, driven as
// a user drives them (xdotool) over a copy of a sample slide whose side-car
// file holds two rectangles and three count marks inside the first: Alt+E
// shows the export window with its preview, its copy button puts the CSV on
// the clipboard (read back with xclip); the annotate menu's Export > Report
// shows the report dialog, whose OK writes the PDF through the file dialog
// and hands it to a recording xdg-open found first on PATH; the PDF holds
// every section and the pictures, the temporary folder is gone.
#include "annotations/qixAnnotationState.h"
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "image/qixImage.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qixtest::Picture;

std::string ShellOutput(const std::string& command)
{
  std::string out;
  if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

bool ExportNear(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// The longest run of the window title bar's colour (#2b3440) in any row;
// its row and first column too.
int TitleBar(const Picture& p, int* row = nullptr, int* left = nullptr)
{
  int best = 0;
  for (int y = 0; y < p.height; ++y) {
    int run = 0;
    for (int x = 0; x < p.width; ++x) {
      run = ExportNear(p.At(x, y), 0x2b, 0x34, 0x40, 8) ? run + 1 : 0;
      if (run > best) {
        best = run;
        if (row != nullptr) *row = y;
        if (left != nullptr) *left = x - run + 1;
      }
    }
  }
  return best;
}

// The centres of the buttons (#dde1ea runs of 40 pixels or more) in the
// lowest row below `top` that has any, between the columns.
std::vector<std::pair<int, int>> Buttons(const Picture& p, int top, int left, int right)
{
  for (int y = p.height - 1; y > top; --y) {
    std::vector<std::pair<int, int>> found;
    int run = 0;
    for (int x = std::max(0, left); x <= std::min(p.width, right); ++x) {
      const bool on = x < std::min(p.width, right) && ExportNear(p.At(x, y), 0xdd, 0xe1, 0xea, 3);
      if (on) {
        ++run;
      } else {
        if (run >= 40) found.emplace_back(x - run / 2, y);
        run = 0;
      }
    }
    if (!found.empty()) return found;
  }
  return {};
}

std::set<std::string> GuidFolders(const fs::path& folder)
{
  static const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::set<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.is_directory() && std::regex_match(entry.path().filename().string(), guid))
      found.insert(entry.path().filename().string());
  return found;
}

class ExportXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    for (const char* tool : {"xclip", "pdftotext", "pdfimages"})
      if (ShellOutput(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " is not installed";
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    fs::create_directories(folder / "slides");
    fs::create_directories(folder / "bin");
    slide = folder / "slides" / "CMU-1-Small-Region.svs";
    fs::copy_file(testdata_path, slide, fs::copy_options::overwrite_existing);
    fs::permissions(slide, fs::perms::owner_write, fs::perm_options::add);
    WriteSideCar();
    opened = folder / "opened.txt";
    std::ofstream(folder / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(folder / "bin" / "xdg-open", fs::perms::owner_all);
    path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", ((folder / "bin").string() + ":" + path).c_str(), 1);
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
  }
  void TearDown() override
  {
    if (viewer) viewer->Stop();
    if (!path.empty()) ::setenv("PATH", path.c_str(), 1);
  }

  // Two rectangles (green and magenta) left of and below the slide's centre,
  // two red marks and a blue one inside the first, in the slide's frame
  // (pixel 0 at the image centre).
  void WriteSideCar()
  {
    std::unique_ptr<qixFileImage> image = OpenImage(slide.string(), 0, qixEmptyOptions);
    const qixDefaultView view = image->GetDefaultView();
    const qixAnnotationTransform t{view.centreX, view.centreY, view.nmPerPixelX, view.nmPerPixelY, view.magnification};
    qixXmlDocument document("annotations");
    qixXmlNode* root = FindXmlElement(&document, "annotations");
    const auto rectangle = [&](float x1, float y1, float x2, float y2, const char* title, const qixColor& colour) {
      auto shape = std::make_unique<qixRectangleAnnotation>(x1, y1, x2, y2, 0, t, 0.0f);
      shape->SetColour(colour);
      qixAnnotationState state(t, {(x1 + x2) / 2, (y1 + y2) / 2}, 1.0f, std::move(shape));
      state.SetTitle(title);
      state.SetDetails(std::string("Details of ") + title);
      state.WriteXml(root, &document, false, 0.0f);
    };
    const auto mark = [&](float x, float y, const char* icon) {
      auto shape = std::make_unique<qixCountAnnotation>(t);
      shape->SetIcon(icon);
      shape->SetPosition({x, y});
      qixAnnotationState(t, {x, y}, 1.0f, std::move(shape)).WriteXml(root, &document, false, 0.0f);
    };
    rectangle(-900, -1000, -100, -200, "Tumour area", qixColor(0.0f, 1.0f, 0.0f));
    rectangle(100, 200, 900, 1000, "Second area", qixColor(1.0f, 0.0f, 1.0f));
    mark(-700, -800, "redcount2");
    mark(-500, -600, "redcount2");
    mark(-300, -400, "bluecount2");
    std::ofstream(slide.string() + ".qixa", std::ios::binary) << PrintXmlNode(&document);
  }

  bool Open()
  {
    if (!viewer->Start({slide.string(), "-setscale", "1"}) || viewer->WaitForWindow().empty()) return false;
    const Picture shown = viewer->CaptureUntil([](const Picture& p) { return Green(p).second > 100; });
    return Green(shown).second > 100;
  }
  // The green rectangle's outline: its bounding box's centre and its pixel
  // count.
  static std::pair<std::pair<int, int>, long> Green(const Picture& p)
  {
    long n = 0, sx = 0, sy = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* c = p.At(x, y);
        if (c[1] > 180 && c[0] < 90 && c[2] < 90) {
          ++n;
          sx += x;
          sy += y;
        }
      }
    return {{n ? static_cast<int>(sx / n) : 0, n ? static_cast<int>(sy / n) : 0}, n};
  }

  // The first of two equal captures (the view at rest).
  Picture Settled()
  {
    Picture previous;
    return viewer->CaptureUntil([&](const Picture& p) {
      const bool same = !previous.Empty() && p.CountDifferent(previous, 2) == 0;
      previous = p;
      return same;
    });
  }
  // Whether at least the fraction of the rectangle's pixels differ from
  // the reference by more than 16 levels.
  static std::function<bool(const Picture&)> Changed(const Picture& reference, int left, int top, int width,
                                                     int height, double fraction)
  {
    const Picture before = reference.Crop(left, top, width, height);
    return [before, left, top, width, height, fraction](const Picture& p) {
      return static_cast<double>(p.Crop(left, top, width, height).CountDifferent(before, 16)) >=
             fraction * width * height;
    };
  }

  fs::path folder, slide, opened;
  std::string path;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(ExportXvfb, AltEExportsTheTableAndTheAnnotateMenuWritesTheReport)
{
  ASSERT_TRUE(Open()) << viewer->Output();
  // Where the rectangle stands once the opening's zoom to scale one is over.
  const std::pair<int, int> green = Green(Settled()).first;

  // Alt+E: the export window with text in its preview.
  viewer->Key("alt+e");
  int row = 0, left = 0;
  Picture window = viewer->CaptureUntil([&](const Picture& p) { return TitleBar(p, &row, &left) >= 400; });
  qixtest::WritePicture(window, folder / "exportannotations.png");
  const int width = TitleBar(window, &row, &left);
  ASSERT_GE(width, 400) << "no export window";
  long white = 0, ink = 0;
  for (int y = row + 330; y < std::min(window.height, row + 600); ++y)
    for (int x = left + 12; x < left + width - 12; ++x) {
      const std::uint8_t* c = window.At(x, y);
      white += c[0] > 250 && c[1] > 250 && c[2] > 250;
      ink += c[0] < 110 && c[1] < 110 && c[2] < 110;
    }
  EXPECT_GT(white, 20000) << "no preview box";
  EXPECT_GT(ink, 300) << "no text in the preview";

  // Copy: the middle button; the clipboard holds the whole table.
  const std::vector<std::pair<int, int>> buttons = Buttons(window, row + 300, left, left + width);
  ASSERT_EQ(buttons.size(), 3u) << "save, copy, cancel";
  viewer->Click(buttons[1].first, buttons[1].second);
  std::string clipboard;
  for (int i = 0; i < 60 && clipboard.find("1,Rectangle") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    clipboard = ShellOutput("xclip -o -selection clipboard");
  }
  EXPECT_EQ(clipboard.rfind("Index,TypeName,AnnotationTitle,Details,Colour,AnnotationX (\xC2\xB5m)", 0), 0u) << clipboard;
  EXPECT_NE(clipboard.find("\r\n0,Rectangle,\"Tumour area\",\"Details of Tumour area\",#00ff00,"), std::string::npos)
      << clipboard;
  EXPECT_NE(clipboard.find("\r\n1,Rectangle,\"Second area\""), std::string::npos) << clipboard;
  EXPECT_LT(TitleBar(viewer->CaptureUntil([](const Picture& p) { return TitleBar(p) < 400; })), 400)
      << "the window stays open after copy";

  // The annotate menu inside the green rectangle: Export, then Report.
  const std::set<std::string> before = GuidFolders(viewer->TempFolder());
  const int x = green.first - 60, y = green.second - 60;
  // Each step waits for what it shows: the menu over the slide at rest,
  // the submenu beside it, the report entry lit under the pointer.
  const Picture rest = Settled();
  viewer->Click(x, y, 3);
  const Picture menu = viewer->CaptureUntil(Changed(rest, x + 5, y + 5, 180, 190, 0.5));
  ASSERT_TRUE(Changed(rest, x + 5, y + 5, 180, 190, 0.5)(menu)) << "no annotate menu";
  viewer->PointAt(x + 55, y + 92);
  viewer->PointAt(x + 80, y + 93);
  const Picture submenu = viewer->CaptureUntil(Changed(menu, x + 200, y + 80, 230, 150, 0.3));
  qixtest::WritePicture(submenu, folder / "menu.png");
  ASSERT_TRUE(Changed(menu, x + 200, y + 80, 230, 150, 0.3)(submenu)) << "no export submenu";
  viewer->PointAt(x + 220, y + 92);
  viewer->PointAt(x + 271, y + 123);
  const Picture lit = viewer->CaptureUntil(Changed(submenu, x + 200, y + 112, 230, 22, 0.3));
  ASSERT_TRUE(Changed(submenu, x + 200, y + 112, 230, 22, 0.3)(lit)) << "the report entry is not lit";
  viewer->Click(x + 271, y + 123);
  Picture dialog = viewer->CaptureUntil([&](const Picture& p) { return TitleBar(p, &row, &left) >= 400; });
  qixtest::WritePicture(dialog, folder / "exportreport.png");
  ASSERT_GE(TitleBar(dialog, &row, &left), 400) << "no report dialog";
  const std::vector<std::pair<int, int>> ok = Buttons(dialog, row + 100, left, left + TitleBar(dialog));
  ASSERT_EQ(ok.size(), 1u);

  // OK: the file dialog takes the name, the report is written and opened.
  const fs::path pdf = folder / "report.pdf";
  std::thread user([&] {
    ShellOutput("xdotool search --sync --onlyvisible --name 'Export report' windowfocus --sync sleep 1 key "
                "--clearmodifiers ctrl+a type --delay 40 '" +
                pdf.string() + "'");
    ShellOutput("xdotool key Return");
  });
  viewer->Click(ok[0].first, ok[0].second);
  user.join();
  std::string heard;
  for (int i = 0; i < 600 && heard.empty(); ++i) {
    // Moving the pointer now and then, as a user waiting would.
    if (i % 10 == 0) viewer->PointAt(20 + i % 7, 400);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ifstream in(opened);
    std::getline(in, heard);
  }
  ASSERT_EQ(heard, pdf.string()) << viewer->Log();
  const std::string text = ShellOutput("pdftotext '" + pdf.string() + "' -");
  for (const char* part : {"1. Tumour area", "2. Second area", "Red (2), Blue (1)", "Details of Second area"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  const std::string images = ShellOutput("pdfimages -list '" + pdf.string() + "'");
  std::size_t pictures = 0;
  for (std::size_t at = images.find(" 2181  1212 "); at != std::string::npos; at = images.find(" 2181  1212 ", at + 1))
    ++pictures;
  EXPECT_EQ(pictures, 2u) << images;
  const std::set<std::string> after = GuidFolders(viewer->TempFolder());
  for (const std::string& name : after) EXPECT_TRUE(before.count(name)) << "left behind: " << name;
  std::string more;
  std::ifstream in(opened);
  std::getline(in, more);
  EXPECT_FALSE(std::getline(in, more)) << "opened twice";
}

}  // namespace
