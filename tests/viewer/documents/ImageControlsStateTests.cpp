// The tile path's share of the image adjustments: copies, change marks,
// revisions, the per-device look-up textures and when tiles may skip them.
#include "viewer/render/qixvImageControlsState.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageControlsState, NewStateHasTheWholeImageDefaults)
{
  qixvImageControlsState state;
  EXPECT_FLOAT_EQ(state.parameters.defaultGamma, 1.8f);
  EXPECT_FLOAT_EQ(state.parameters.gamma, 1.0f);
  EXPECT_EQ(state.parameters.high, 255);
  EXPECT_EQ(state.parameters.inputBits, 8);
  EXPECT_FALSE(state.sharpen);
  EXPECT_TRUE(state.useColorProfile);
  // Starting as changed makes the first use build the table; there is no earlier one to fall back
  // on.
  EXPECT_TRUE(state.lutChanged);
  EXPECT_EQ(state.revision, 1);
  EXPECT_EQ(state.GetSubImageCount(), 0);
}

TEST(ImageControlsState, CopyTakesTheSharedValuesAndCountsAChange)
{
  qixvImageControlsState source;
  // Writing a parameter directly counts nothing: the revision of 2 below comes from SetSharpen
  // alone. Whoever writes directly has to call MarkChanged.
  source.parameters.gamma = 2.0f;
  source.SetSharpen(true);
  EXPECT_EQ(source.revision, 2);
  source.SetSharpen(true);
  EXPECT_EQ(source.revision, 2) << "no change, no count";
  source.AddSubImage("FITC", 1.0f, -1.0f, 520.0f, 12, true);

  qixvImageControlsState copy(source);
  EXPECT_FLOAT_EQ(copy.parameters.gamma, 2.0f);
  EXPECT_TRUE(copy.sharpen);
  ASSERT_EQ(copy.GetSubImageCount(), 1);
  // The highest level follows from the bit depth: 12 bits give 4096 values, 0 to 4095.
  EXPECT_EQ(copy.subImages[0].high, 4095);
  EXPECT_FALSE(copy.singleChannel) << "not copied";
  EXPECT_EQ(copy.revision, 2);
  // The copy does not take over a finished table; it builds its own on first use.
  EXPECT_TRUE(copy.lutChanged);
}

TEST(ImageControlsState, LookUpTexturePerDeviceUntilTheNextChange)
{
  // The devices are declared before the state and so outlive it, along with the textures it made
  // on them.
  qixvSoftwareRenderDevice first({4, 4});
  qixvSoftwareRenderDevice second({4, 4});
  qixvImageControlsState state;
  state.parameters.gamma = 0.5f;
  qixvTexture* a = state.GetLutTexture(first);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetDevice(), &first);
  // Without a change in between, the same device gets the same texture back and nothing is
  // rebuilt.
  EXPECT_EQ(state.GetLutTexture(first), a);
  EXPECT_FALSE(state.lutChanged) << "the 8-bit table was brought up to date";
  // A table built separately from the same parameters shows that the state's own holds the gamma
  // of 0.5 and not its defaults.
  qixLut expected;
  expected.Update(state.parameters, 8);
  EXPECT_EQ(state.lut.GetEntry(1, 100), expected.GetEntry(1, 100));

  qixvTexture* b = state.GetLutTexture(second);
  EXPECT_EQ(b->GetDevice(), &second);
  state.MarkChanged();
  EXPECT_TRUE(state.lutChanged);
  // After a change the earlier pointers may be stale, so only the new texture is looked at. Its
  // width of 256 is one entry for each 8-bit value.
  qixvTexture* rebuilt = state.GetLutTexture(first);
  EXPECT_EQ(rebuilt->GetDevice(), &first);
  EXPECT_EQ(rebuilt->GetWidth(), 256);
}

// Tiles skip the look-up texture exactly while its table is the identity:
// each control that leaves the identity brings the table back on the next
// rebuild, and going back to the identity drops it again.
TEST(ImageControlsState, TilesSkipTheTableOnlyWhileItIsTheIdentity)
{
  // A plain function pointer is enough, because the changes capture nothing.
  struct Case {
    const char* name;
    void (*change)(qixLutSettings&);
  };
  const Case cases[] = {
      {"gamma", [](qixLutSettings& p) { p.gamma = 0.5f; }},
      {"brightness", [](qixLutSettings& p) { p.brightness = 0.2f; }},
      {"contrast", [](qixLutSettings& p) { p.contrast = 1.5f; }},
      {"intensity", [](qixLutSettings& p) { p.intensity = 0.5f; }},
      {"red factor", [](qixLutSettings& p) { p.red = 0.8f; }},
      {"blue factor", [](qixLutSettings& p) { p.blue = 1.2f; }},
      {"levels low", [](qixLutSettings& p) { p.low = 20; }},
      {"levels high", [](qixLutSettings& p) { p.high = 230; }},
  };
  qixvSoftwareRenderDevice device({4, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qixvImageControlsState state;
    // Null tells the caller to draw the tile without a table, which saves a look-up for each pixel
    // that would return its own value.
    EXPECT_EQ(state.GetTileLutTexture(device), nullptr) << "a new state's table is the identity";
    ASSERT_NE(state.GetLutTexture(device), nullptr) << "the texture itself is still there";

    c.change(state.parameters);
    // The parameters were written directly, so without this mark the state would go on answering
    // from the identity table.
    state.MarkChanged();
    qixvTexture* table = state.GetTileLutTexture(device);
    EXPECT_NE(table, nullptr) << "a control left the identity";
    EXPECT_EQ(table, state.GetLutTexture(device));

    // Resets every parameter, so whichever control the case moved is back.
    state.parameters = qixLutSettings();
    state.MarkChanged();
    EXPECT_EQ(state.GetTileLutTexture(device), nullptr) << "back at the identity";
  }
}

// Deeper slides are mapped while their tiles are converted: whatever the
// controls, their tiles are drawn as they are.
TEST(ImageControlsState, DeepSlidesNeverDrawThroughTheTable)
{
  qixvSoftwareRenderDevice device({4, 4});
  qixvImageControlsState state;
  // 16 bits reach up to 65535, so the levels cover the full range and only the gamma leaves the
  // identity.
  state.parameters.inputBits = 16;
  state.parameters.high = 65535;
  state.parameters.gamma = 0.7f;
  state.MarkChanged();
  // An 8-bit slide with this gamma would get its table. Here the tiles already carry the mapping,
  // and a table would apply it twice.
  EXPECT_EQ(state.GetTileLutTexture(device), nullptr);
  // The texture can still be had, so the null above comes from the bit depth and not from a failed
  // build.
  EXPECT_NE(state.GetLutTexture(device), nullptr);
}

}  // namespace
