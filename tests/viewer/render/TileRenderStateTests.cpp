// Display generations of the tile render state and the tile path's share
// of the image adjustments.
#include "viewer/render/qixvTileRenderState.h"

#include <gtest/gtest.h>

namespace {

// Each distinct combination of settings gets its own number, handed out in the order first asked
// for. Returning to an earlier combination gives its old number back, so numbers are not a count
// of changes.
TEST(TileRenderState, GenerationsFollowTheSettingsAndComeBack)
{
  qixvTileRenderState state;
  // Asking twice without a change in between must not use up a number.
  EXPECT_EQ(state.GetGeneration(), 1);
  EXPECT_EQ(state.GetGeneration(), 1);

  {
    qixScopedLock lock(state.GetLock());
    state.SetSharpen(true);
  }
  EXPECT_EQ(state.GetGeneration(), 2);
  {
    qixScopedLock lock(state.GetLock());
    state.SetSharpen(false);
  }
  EXPECT_EQ(state.GetGeneration(), 1);

  state.SetZIndex(3);
  EXPECT_EQ(state.GetGeneration(), 3);
  state.SetZIndex(0);
  EXPECT_EQ(state.GetGeneration(), 1);
  // Plane 3 is known by now and gets 3 again. The grid switched on while plane 3 is shown is a
  // fourth combination, hence 4 below.
  state.SetZIndex(3);
  EXPECT_EQ(state.GetGeneration(), 3);

  state.SetDebugTileGrid(true);
  EXPECT_EQ(state.GetGeneration(), 4);
}

TEST(TileRenderState, WholeImageValuesShapeTilesOnlyOfDeepSlides)
{
  qixvTileRenderState eight;
  const std::int32_t before = eight.GetGeneration();
  {
    qixScopedLock lock(eight.GetLock());
    eight.parameters.gamma = 2.2f;
    // The edit is announced both ways, so an unchanged generation means gamma is left out of it,
    // not that the edit went unnoticed.
    eight.MarkChanged();
    ++eight.revision;
  }
  EXPECT_EQ(eight.GetGeneration(), before) << "8-bit slides take gamma at draw time";

  qixvTileRenderState deep;
  {
    qixScopedLock lock(deep.GetLock());
    deep.parameters.inputBits = 16;
    deep.parameters.high = 65535;
    ++deep.revision;
  }
  // Taken after the depth is set, so that gamma is the only difference between the two generations
  // compared.
  const std::int32_t first = deep.GetGeneration();
  {
    qixScopedLock lock(deep.GetLock());
    deep.parameters.gamma = 2.2f;
    ++deep.revision;
  }
  EXPECT_NE(deep.GetGeneration(), first);
}

TEST(TileRenderState, SignatureListsThePlaneSwitchesChannelsAndGrid)
{
  qixvTileRenderState state;
  EXPECT_EQ(state.BuildSignature(), "0#0##1###0#");
  state.AddSubImage("DAPI", 1.0f, 1.0f, 461.0f, 8, false);
  // The second channel is a disabled copy of the first. With both arguments false its five fields
  // are written as zeros; with both true it keeps its real values and eight more fields follow the
  // channels.
  state.subImages.push_back(state.subImages.front());
  state.subImages.back().enabled = false;
  EXPECT_EQ(state.GetSubImageSignature(false, false),
            "1.000000#1.000000#0#255#461.000000#0.000000#0.000000#0#0#0.000000#");
  EXPECT_EQ(state.GetSubImageSignature(true, true),
            "1.000000#1.000000#0#255#461.000000#1.000000#1.000000#0#255#461.000000#"
            "1.000000#0.000000#1.000000#1.000000#1.000000#1.000000#0#255#");
}

TEST(TileRenderState, RenderPropertiesPerChannelOrOneWavelength)
{
  qixvTileRenderState multi;
  multi.AddSubImage("DAPI", 1.0f, 1.0f, 461.0f, 12, false);
  multi.AddSubImage("[Brightfield]", 1.0f, 1.0f, -1.0f, 12, false);
  multi.subImages[1].enabled = false;
  qixImageOptions options;
  multi.ToRenderProperties(options);
  EXPECT_FLOAT_EQ(options.Get("subimage0").GetFloat(), 1.0f);
  // 12 bits give 2^12 - 1 = 4095. The disabled channel below keeps this maximum and only its
  // weight drops to 0.
  EXPECT_EQ(options.Get("subimagelutmax0").GetInt(), 4095);
  EXPECT_FLOAT_EQ(options.Get("subimagewavelength0").GetFloat(), 461.0f);
  EXPECT_FLOAT_EQ(options.Get("subimage1").GetFloat(), 0.0f);
  EXPECT_EQ(options.Get("subimagelutmax1").GetInt(), 4095);
  EXPECT_TRUE(options.Get("subimagewavelength1").IsNull());

  qixvTileRenderState single;
  single.AddSubImage("", 1.0f, -1.0f, 520.0f, 8, true);
  qixImageOptions one;
  single.ToRenderProperties(one);
  // No per-channel entries appear here: the wavelength is the sole property.
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FLOAT_EQ(one.Get("wavelength").GetFloat(), 520.0f);
}

TEST(TileRenderState, ListenerHearsOfThePlane)
{
  struct Listener : qixvTileRenderStateListener {
    void* seen = nullptr;
    int calls = 0;
    void OnTileRenderStateChanged(void* context) override
    {
      seen = context;
      ++calls;
    }
  } listener;
  qixvTileRenderState state;
  int context = 0;
  state.SetChangeListener(&listener, &context);
  state.SetZIndex(2);
  // Checked without waiting: the listener has been called, once, by the time SetZIndex returns.
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.seen, &context);
  EXPECT_EQ(state.GetZIndex(), 2);
}

}  // namespace
