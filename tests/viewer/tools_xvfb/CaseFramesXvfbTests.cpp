// A case view's coloured frames in the running application on a real X
// server (xvfb-run, OpenGL through Mesa): five slides opened together as a
// case lie in three columns, and each shows its frame in its colour on the
// captured window (#87CBFF, #FF8787, #87FF8D in the first row, #87FF8D,
// #FFF387 in the second); zooming builds the frames anew and draws them at
// the new scale, panning keeps them and draws them where the slides went.
#include "tests/viewer/tools_xvfb/ToolsXvfbSupport.h"

#include "foundation/qixColor.h"
#include "image/qixCaseViewImage.h"
#include "viewer/app/qixvOpeningService.h"
#include "viewer/render/qixvSceneView.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using qixvtoolstest::CaptureWindow;
using qixvtoolstest::ToolsXvfb;

namespace {

namespace fs = std::filesystem;

class CaseFramesXvfb : public ToolsXvfb {
 protected:
  // The case in a tab of its own, as the browser opens ticked slides.
  qixvImageDocument* OpenCase(const std::vector<fs::path>& slides)
  {
    qixString text;
    for (const fs::path& path : slides) text += (text.empty() ? "" : "|") + path.string();
    if (!view->GetOpening().Open({qixvOpenWay::BrowserCase, {text}, -2})) return nullptr;
    for (int pass = 0; pass < 6000; ++pass) {
      Pass();
      auto* shown = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
      if (shown != nullptr && dynamic_cast<qixCaseViewImage*>(shown->GetImage(false)) != nullptr &&
          shown->IsSettled())
        return shown;
      SleepMs(10);
    }
    return nullptr;
  }
  void SettleAgain(qixvImageDocument& document)
  {
    for (int pass = 0; pass < 6000 && (pass < 3 || !document.IsSettled()); ++pass) {
      Pass();
      SleepMs(10);
    }
  }

  // Whether a pixel is tinted like the colour: the frames are drawn a little
  // transparent, so over the black of a dark slide or the white of the
  // glass a frame pixel keeps the colour's hue (the way its channels stand
  // to their mean), not its brightness.
  static bool TintedLike(const std::uint8_t* c, const qixColor& colour)
  {
    const float want[3] = {colour.GetRed(), colour.GetGreen(), colour.GetBlue()};
    const float wantMean = (want[0] + want[1] + want[2]) / 3.0f;
    const float mean = (c[0] + c[1] + c[2]) / 3.0f;
    float dot = 0.0f, a = 0.0f, b = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float d = want[k] - wantMean, e = static_cast<float>(c[k]) - mean;
      dot += d * e;
      a += d * d;
      b += e * e;
    }
    return b > 15.0f * 15.0f && dot > 0.9f * std::sqrt(a * b);
  }

  // The edges of the frame (top, bottom, left, right) in the captured
  // window whose middle shows the colour (17 points along each, a pixel
  // either side across it for the rounding); `inside` counts the edges
  // whose middle lies in the window. `seen` gets the middle pixels.
  static int EdgesOfColour(qixRawBufferImage& shot, const qixvSceneView& camera, const qixPoint& pane,
                           const qixRect& frame, const qixColor& colour, int& inside, std::string& seen)
  {
    const float midX = (frame.left + frame.right) * 0.5f, midY = (frame.top + frame.bottom) * 0.5f;
    const std::pair<qixPoint, bool> edges[] = {
        {camera.ImageToScreen({midX, static_cast<float>(frame.top)}), true},
        {camera.ImageToScreen({midX, static_cast<float>(frame.bottom)}), true},
        {camera.ImageToScreen({static_cast<float>(frame.left), midY}), false},
        {camera.ImageToScreen({static_cast<float>(frame.right), midY}), false}};
    const qixSize size = shot.GetRawPixelDimensions();
    int shown = 0;
    inside = 0;
    std::ostringstream out;
    for (const auto& [at, horizontal] : edges) {
      const qixPoint middle{pane.x + at.x, pane.y + at.y};
      inside += middle.x >= 0 && middle.y >= 0 && middle.x < size.width && middle.y < size.height ? 1 : 0;
      int hits = 0;
      for (int along = -8; along <= 8; ++along) {
        bool found = false;
        for (int across = -1; across <= 1 && !found; ++across) {
          const int x = pane.x + at.x + (horizontal ? along : across);
          const int y = pane.y + at.y + (horizontal ? across : along);
          if (x < 0 || y < 0 || x >= size.width || y >= size.height) continue;
          const std::uint8_t* c = shot.GetPixelAddress({x, y}, true);
          found = TintedLike(c, colour);
          if (along == 0 && across == 0)
            out << x << "," << y << ":(" << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << ") ";
        }
        hits += found ? 1 : 0;
      }
      shown += hits >= 14 ? 1 : 0;
    }
    seen = out.str();
    return shown;
  }

  // Every frame of the document shows its colour on the captured window.
  void ExpectFramesDrawn(qixvImageDocument& document, const std::vector<qixColor>& colours, const char* step)
  {
    SCOPED_TRACE(step);
    const fs::path file = qixtest::TempDir("case-frames") / (std::string(step) + ".png");
    fs::remove(file);
    const auto shot = CaptureWindow(*view, *app, file);
    ASSERT_NE(shot, nullptr);
    const qixvRect rect = document.GetNavigator().GetViewRect();
    const qixvSceneView camera(document.GetNavigator().GetPosition(), {rect.Width(), rect.Height()});
    const qixPoint pane = InWindow({0, 0});
    const auto& frames = document.GetSubImageFrames();
    ASSERT_EQ(frames.size(), colours.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i]->GetAnnotation()->GetColour(), colours[i]) << "frame " << i;
      std::string seen;
      int inside = 0;
      const int edges = EdgesOfColour(*shot, camera, pane, frames[i]->GetAnnotation()->GetBoundingRect(), colours[i],
                                      inside, seen);
      ASSERT_GE(inside, 1) << "frame " << i << " in the window";
      EXPECT_GE(edges, std::min(inside, 2)) << "frame " << i << " in " << colours[i].GetHexString() << " (edge middles seen: " << seen
                          << ")";
    }
  }
};

TEST_F(CaseFramesXvfb, FiveSlidesShowTheirFramesInTheirColoursAndZoomingRebuildsThem)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const fs::path svs = testdata_path;
  const fs::path czi = qixtest::TestDataDir() / "czi/aicspylibczi/tiles.czi";
  if (!fs::exists(czi)) GTEST_SKIP() << "missing " << czi;
  qixvImageDocument* document = OpenCase({svs, czi, svs, czi, svs});
  ASSERT_NE(document, nullptr) << "the case did not open";
  const std::uint32_t* c = qixvImageDocument::kSubImageFrameColours;
  const std::vector<qixColor> colours{qixColor(c[0]), qixColor(c[1]), qixColor(c[2]), qixColor(c[2]),
                                      qixColor(c[3])};
  EXPECT_EQ(colours[0].GetHexString(), "#87cbff");
  EXPECT_EQ(colours[4].GetHexString(), "#fff387");
  ExpectFramesDrawn(*document, colours, "fitted");

  // Panning at the same scale keeps the frames and draws them where the
  // slides went.
  const qixvState* first = document->GetSubImageFrames().front().get();
  const qixRect fitted = first->GetAnnotation()->GetBoundingRect();
  qixPosition p = document->GetViewPosition();
  p.x += 40.0f * p.scale;
  p.y += 30.0f * p.scale;
  document->MoveTo(p, 0);
  SettleAgain(*document);
  EXPECT_EQ(document->GetSubImageFrames().front().get(), first) << "panning builds no frames";
  ExpectFramesDrawn(*document, colours, "panned");

  // Zooming in builds them anew for the new scale (their inset follows it).
  p.scale *= 0.8f;
  document->MoveTo(p, 0);
  SettleAgain(*document);
  ASSERT_FALSE(document->GetSubImageFrames().empty());
  EXPECT_NE(document->GetSubImageFrames().front()->GetAnnotation()->GetBoundingRect(), fitted)
      << "zooming builds the frames anew, inset by the new scale";
  ExpectFramesDrawn(*document, colours, "zoomed");
}

}  // namespace
