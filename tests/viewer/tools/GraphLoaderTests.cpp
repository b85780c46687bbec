// The graph loader with a test factory: one computation per key with the
// latest parameters, removal during a computation, late results of older
// requests, textures handed to the render interface, destruction.
#include "tests/viewer/tools/GraphTestSupport.h"
#include "tests/viewer/support/WaitFor.h"

#include "image/qixPixelFormat.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvImageControlsState.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/tools/qixvGraph.h"
#include "viewer/tools/qixvGraphLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using qixvtest::WaitFor;

// A factory whose computations can be held at a gate; it records the
// gamma and the drawing options each computation saw and makes real
// (render false) histograms.
struct GatedFactory {
  std::mutex lock;
  std::condition_variable changed;
  bool open = true;
  int waiting = 0;
  std::vector<float> gammas;
  std::vector<qixImageOptions> options;

  qixvGraphLoader::Factory Make()
  {
    return [this](qixImage& image, qixvState* state, std::int32_t scale, const qixvImageControlsState& controls,
                  std::int32_t zIndex) -> std::unique_ptr<qixvGraph> {
      std::unique_lock<std::mutex> guard(lock);
      gammas.push_back(controls.parameters.gamma);
      options.emplace_back();
      controls.ToRenderProperties(options.back());
      ++waiting;
      changed.notify_all();
      changed.wait(guard, [&] { return open; });
      --waiting;
      auto graph = std::make_unique<qixvHistogram>(image, state, scale, false, controls, zIndex);
      qixBuffer counts(3 * 256 * 4, "counts");
      counts.ZeroFill();
      graph->Render(counts);
      return graph;
    };
  }
  void Close()
  {
    std::lock_guard<std::mutex> guard(lock);
    open = false;
  }
  void Open()
  {
    {
      std::lock_guard<std::mutex> guard(lock);
      open = true;
    }
    changed.notify_all();
  }
  bool WaitUntilHeld()
  {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(30), [&] { return waiting > 0; });
  }
  std::size_t Count()
  {
    std::lock_guard<std::mutex> guard(lock);
    return gammas.size();
  }
};

struct GraphLoaderTest : ::testing::Test {
  qixvSoftwareRenderDevice device{qixvSize{64, 64}};
  qixvRocketRenderInterface renderInterface{device, nullptr};
  qixRawBufferImage image{8, 8, qixPixelFormatDefault};
  qixRawBufferImage other{8, 8, qixPixelFormatDefault};
  GatedFactory factory;
  qixvImageControlsState controls;

  qixvImageControlsState WithGamma(float gamma)
  {
    qixvImageControlsState copy(controls);
    copy.parameters.gamma = gamma;
    return copy;
  }
};

}  // namespace

TEST_F(GraphLoaderTest, RequestsOfOneKeyComputeOnceWithTheLaterParameters)
{
  qixvGraphLoader loader(factory.Make());
  // Queued before the worker starts: both requests are pending together.
  const qixString first = loader.RequestGraph(&image, nullptr, -1, WithGamma(1.2f), 0, 1);
  const qixString second = loader.RequestGraph(&image, nullptr, -1, WithGamma(2.0f), 0, 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, qixvGraphLoader::MakeKey(&image, nullptr, -1) + "0");
  // Index 0 is a key of its own.
  EXPECT_NE(loader.RequestGraph(&image, nullptr, 0, controls, 0, 1), first);
  loader.Start(&renderInterface);
  ASSERT_TRUE(WaitFor([&] { return loader.IsIdle(); }));
  EXPECT_EQ(factory.Count(), 2u);
  EXPECT_EQ(factory.gammas[0], 2.0f);  // names in order: "...a-1..." before "...a0..."

  EXPECT_FALSE(loader.IsGraphReady(&image, -1));
  loader.GenerateTextures();
  EXPECT_TRUE(loader.IsGraphReady(&image, -1));
  qixString name;
  qixvGraph* graph = loader.TakeGraph(&image, -1, name);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(name, first);
  EXPECT_EQ(renderInterface.GetCustomTexture(name), graph);
  EXPECT_FALSE(loader.IsGraphReady(&image, -1));
  // Unknown index: null and no name.
  EXPECT_EQ(loader.TakeGraph(&image, 5, name), nullptr);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(loader.TakeGraph(&other, -1, name), nullptr);
}

// A one-channel image described by a wavelength is drawn as its view draws
// it, whole image and channel alike: with the wavelength only. A job that
// lost the mark drew the channel with its value -1 as weight, all black.
TEST_F(GraphLoaderTest, AOneChannelImagesJobsDrawItByItsWavelength)
{
  controls.AddSubImage("EGFP", 1.0f, -1.0f, 509.0f, 16, true);
  qixvGraphLoader loader(factory.Make());
  loader.RequestGraph(&image, nullptr, -1, controls, 0, 1);
  loader.RequestGraph(&image, nullptr, 0, controls, 0, 1);
  loader.Start(&renderInterface);
  ASSERT_TRUE(WaitFor([&] { return loader.IsIdle() && factory.Count() == 2; }));
  for (const qixImageOptions& seen : factory.options) {
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen.Get("wavelength").GetFloat(), 509.0f);
    EXPECT_TRUE(seen.Get("subimage0").IsNull());
  }
}

TEST_F(GraphLoaderTest, RemoveGraphsWaitsForTheComputationAndDropsIt)
{
  qixvGraphLoader loader(factory.Make());
  loader.Start(&renderInterface);
  factory.Close();
  loader.RequestGraph(&image, nullptr, -1, controls, 0, 1);
  ASSERT_TRUE(factory.WaitUntilHeld());
  loader.RequestGraph(&other, nullptr, -1, controls, 0, 1);
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    loader.RemoveGraphs(&image);
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(removed.load());  // still computing
  factory.Open();
  remover.join();
  ASSERT_TRUE(WaitFor([&] { return loader.IsIdle(); }));
  loader.GenerateTextures();
  // Only the other image's graph arrives.
  EXPECT_FALSE(loader.IsGraphReady(&image, -1));
  EXPECT_TRUE(loader.IsGraphReady(&other, -1));
  loader.RemoveGraphs(nullptr);  // nothing
  EXPECT_TRUE(loader.IsGraphReady(&other, -1));
}

TEST_F(GraphLoaderTest, ALateOlderComputationNeverReplacesANewerRequest)
{
  qixvGraphLoader loader(factory.Make());
  loader.Start(&renderInterface);
  factory.Close();
  loader.RequestGraph(&image, nullptr, -1, WithGamma(1.1f), 0, 1);
  ASSERT_TRUE(factory.WaitUntilHeld());
  // Asked again while the first computation runs.
  loader.RequestGraph(&image, nullptr, -1, WithGamma(3.0f), 0, 1);
  factory.Open();
  ASSERT_TRUE(WaitFor([&] { return loader.IsIdle() && factory.Count() == 2; }));
  EXPECT_EQ(factory.gammas.back(), 3.0f);
  loader.GenerateTextures();
  EXPECT_TRUE(loader.IsGraphReady(&image, -1));
  qixString name;
  EXPECT_NE(loader.TakeGraph(&image, -1, name), nullptr);
  EXPECT_EQ(loader.GetComputeCount(), 2);
}

TEST_F(GraphLoaderTest, AnnotationGraphsAndCancelling)
{
  const auto state = qixgraphtest::Rectangle(-2, -2, 2, 2);
  qixvGraphLoader loader(factory.Make());
  loader.Start(&renderInterface);
  const qixString annotation = loader.RequestGraph(&image, state.get(), -1, controls, 0, 2);
  const qixString cancelled = loader.RequestGraph(&other, state.get(), -1, controls, 0, 1);
  ASSERT_TRUE(WaitFor([&] { return loader.IsIdle(); }));
  loader.CancelGraph(cancelled);
  loader.GenerateTextures();
  EXPECT_TRUE(loader.HasAnnotationGraphs(&image));
  EXPECT_FALSE(loader.HasAnnotationGraphs(&other));
  const auto results = loader.TakeAnnotationGraphs(&image);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].name, annotation);
  EXPECT_EQ(results[0].state, state.get());
  ASSERT_NE(results[0].graph, nullptr);
  EXPECT_EQ(results[0].graph->GetSize(), (qixvSize{512, 450}));
  EXPECT_FALSE(loader.HasAnnotationGraphs(&image));
  EXPECT_EQ(renderInterface.GetCustomTexture(cancelled), nullptr);
}

TEST_F(GraphLoaderTest, DestructionStopsAWaitingOrWorkingThread)
{
  {
    qixvGraphLoader idle(factory.Make());
    idle.Start(&renderInterface);
    ASSERT_TRUE(WaitFor([&] { return idle.IsRunning(); }));
  }
  {
    qixvGraphLoader busy(factory.Make());
    busy.Start(&renderInterface);
    for (int i = 0; i < 20; ++i) busy.RequestGraph(&image, nullptr, i, controls, 0, 1);
    ASSERT_TRUE(WaitFor([&] { return factory.Count() > 0; }));
  }
  // Leaving the scopes joined both workers (a leaked thread would touch
  // freed memory under the sanitizers).
  SUCCEED();
}
