// Reading a TMA layout: 100 grids of 50 x 50 cores (250,000 cores, a file
// of some 13 KB: each grid its four corner anchors) into an empty grid set
// of a calibrated slide, and a layout of 10 grids for comparison, so that
// the time per core shows whether reading stays linear. The set is freed
// outside the timing.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixXmlDocument.h"
#include "tests/viewer/annotations/ToolTestSupport.h"
#include "viewer/tools/qixvTmaArray.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

qixAnnotationTransform Transform()
{
  qixAnnotationTransform t;
  t.nmPerPixelX = t.nmPerPixelY = 499.0f;
  t.lens = 20.0f;
  return t;
}

std::string Layout(int grids)
{
  std::string text = "<tmalayout><type>rowcol</type><angle>0.000000</angle><flipped>0</flipped><grids>";
  for (int g = 0; g < grids; ++g) {
    const int x0 = (g % 10) * 12000000;
    const int y0 = (g / 10) * 12000000;
    const int span = 49 * 225000;
    text += "<grid><cells><x>50</x><y>50</y></cells><offset><row>" + std::to_string(1 + (g / 10) * 50) +
            "</row><column>" + std::to_string(1 + (g % 10) * 50) + "</column></offset><id>" + std::to_string(g + 1) +
            "</id><radius>100000</radius><fixes>";
    for (const auto& [c, r] : {std::pair{0, 0}, std::pair{49, 0}, std::pair{0, 49}, std::pair{49, 49}})
      text += "<fix><cell><x>" + std::to_string(c) + "</x><y>" + std::to_string(r) + "</y></cell><coord><x>" +
              std::to_string(x0 + (c ? span : 0)) + "</x><y>" + std::to_string(y0 + (r ? span : 0)) +
              "</y></coord></fix>";
    text += "</fixes><hiddencells/></grid>";
  }
  return text + "</grids></tmalayout>";
}

void BM_TmaReadLayout(benchmark::State& state)
{
  const int grids = static_cast<int>(state.range(0));
  const std::string text = Layout(grids);
  qixXmlDocument xml;
  qixvTmaArray::ParseLayoutXml(xml, text);
  const qixXmlNode* root = FindXmlElement(&xml, "");
  tooltest::ImageDocumentDouble slide(Transform());
  slide.navigator.SetImageExtent({200000, 200000});
  for (auto _ : state) {
    auto array = std::make_unique<qixvTmaArray>(slide, "black");
    benchmark::DoNotOptimize(array->ReadXml(root));
    benchmark::DoNotOptimize(array->GetCoreOrder().size());
    // Freeing the cores is not part of reading them.
    state.PauseTiming();
    array.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["cores"] = benchmark::Counter(static_cast<double>(grids) * 2500.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TmaReadLayout)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
