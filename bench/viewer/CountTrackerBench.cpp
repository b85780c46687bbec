// The count tracker's incremental updates over a large document: 10,000
// count marks of six classes and 200 containers (rectangles, circles and
// closed outlines) on a 40,000 x 40,000 pixel slide. Each step adds one
// mark (and takes it out again) or moves one container and files it anew,
// as the annotation events of the image document ask.
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "tests/common/MemorySettings.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/tools/qixvCountModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using NoSettings = qixtest::MemorySettings;

// 250 nm per pixel on both axes, so the 40,000 pixels of the slide's side span 10 mm. Marks and
// containers share this scale.
qixAnnotationTransform Transform()
{
  qixAnnotationTransform t;
  t.nmPerPixelX = t.nmPerPixelY = 250.0f;
  return t;
}

// Takes over the annotation; the returned state is placed at the origin with the common scale.
std::unique_ptr<qixvState> Wrap(std::unique_ptr<qixAnnotation> annotation)
{
  return std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, Transform(), std::move(annotation));
}

// The icon sets a mark's class, and the index wraps at six: 10,000 marks in a row give the first
// four classes 1,667 marks each and the last two 1,666.
std::unique_ptr<qixvState> Mark(float x, float y, int classIndex)
{
  static const char* icons[] = {"redcount2", "bluecount2", "greencount2", "yellowcount2", "whitecount2", "blackcount2"};
  auto mark = std::make_unique<qixCountAnnotation>(Transform());
  mark->SetIcon(icons[classIndex % 6]);
  mark->SetPosition({x, y});
  return Wrap(std::move(mark));
}

// The slide's annotations and the count model bound to them. The containers come first in
// `states`, at indexes 0 to 199, and the marks follow from 200.
struct Document {
  Document() : languages("english", qixFilename()), model(settings, languages)
  {
    // The fixed seed repeats the same layout on each run, so that timings can be compared.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-20000.0f, 20000.0f), size(200.0f, 2000.0f);
    for (int i = 0; i < 200; ++i) {
      const float x = place(random), y = place(random), r = size(random);
      // The remainder picks the shape: 67 rectangles, 67 circles and 66 outlines.
      if (i % 3 == 0) {
        states.push_back(Wrap(std::make_unique<qixRectangleAnnotation>(x - r, y - r, x + r, y + r, 3, Transform(), 0.0f)));
      } else if (i % 3 == 1) {
        auto circle = std::make_unique<qixCircleAnnotation>(Transform(), 3);
        circle->SetCircle({x, y}, r);
        states.push_back(Wrap(std::move(circle)));
      } else {
        auto outline = std::make_unique<qixFreehandAnnotation>(Transform(), 3, true);
        std::vector<qixPointF> points;
        for (int k = 0; k < 24; ++k) {
          const float a = static_cast<float>(k) * 6.2831853f / 24.0f;
          // A dented ring of 24 points, 15 degrees apart. Only the x radius varies, between 0.6 r
          // and 0.92 r: k = 1 gives 7 % 5 = 2, hence 0.76 r.
          points.push_back({x + r * (0.6f + 0.4f * ((k * 7) % 5) / 5.0f) * std::cos(a), y + r * std::sin(a)});
        }
        outline->SetVertices(points);
        states.push_back(Wrap(std::move(outline)));
      }
    }
    for (int i = 0; i < 10000; ++i) states.push_back(Mark(place(random), place(random), i));
    // Binding comes last, when the list is complete; the model is given a pointer to it.
    model.Bind({nullptr, &states, nullptr, 0});
  }

  NoSettings settings;
  qixLanguageManager languages;
  qixvCountModel model;
  std::vector<std::unique_ptr<qixvState>> states;
};

void BM_CountTrackerAddOneMark(benchmark::State& state)
{
  Document document;
  // This mark stays out of `states`, and each pass takes it out again, so marks do not pile up
  // over the iterations.
  std::unique_ptr<qixvState> mark = Mark(100.0f, 100.0f, 2);
  for (auto _ : state) {
    document.model.AddCountMark(mark.get(), false);
    document.model.RemoveCountMark(mark.get());
  }
  state.SetLabel("add and remove; 10,000 marks, 200 containers");
}
BENCHMARK(BM_CountTrackerAddOneMark)->Unit(benchmark::kMicrosecond);

void BM_CountTrackerMoveOneContainer(benchmark::State& state)
{
  Document document;
  // Index 7 is a circle, since 7 % 3 is 1.
  qixvState* container = document.states[7].get();
  float step = 150.0f;
  for (auto _ : state) {
    container->GetAnnotation()->MoveBy({step, 0.0f});
    document.model.AddContainer(container, false);
    // Turning the step round swings the circle between two places 150 pixels apart; with a
    // constant step it would drift off the slide.
    step = -step;
  }
  state.SetLabel("moved and filed anew; 10,000 marks, 200 containers");
}
BENCHMARK(BM_CountTrackerMoveOneContainer)->Unit(benchmark::kMicrosecond);

}  // namespace
