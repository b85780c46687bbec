/*
 * Tests plane lists, depth requests, extended focus and best-focus search of the z-stack base
 * class through a small reader that holds raw planes in memory. A request whose depth is a focus
 * code goes to the base, which renders the planes back through the reader's scaling method; others
 * are drawn from one plane. The reader records the source rectangle of each single-plane render,
 * so tests can check which regions were asked for and how often. Most focus tests share a stack
 * with known sharp quadrants, which makes the expected pixels exact.
 */
#include "ImageTestSupport.h"
#include "image/qixZStackImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using imagetest::Fill;
using imagetest::Sample;
using imagetest::Thrown;

namespace {

// A z-stack reader over raw planes: single planes are scaled from the plane
// that the request's z names; extended focus goes to the base.
class StackImage final : public qixZStackImageBase {
 public:
  // AddLayer sorts the depths and drops repeats, while planes keeps the order given. Plane() uses
  // an index of the first to address the second, so a stack that is going to be rendered needs
  // distinct depths in ascending order.
  StackImage(const qixSize& size, const qixPixelFormat& format, const std::vector<std::int32_t>& layers)
  {
    for (const std::int32_t z : layers) {
      AddLayer(z);
      planes.emplace_back(std::make_unique<qixRawBufferImage>(size, format));
      planes.back()->Cls(qixColor());
    }
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
    m_initialised = true;
  }

  std::int32_t GetNoChannels() const override { return planes.front()->GetNoChannels(); }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "StackImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override
  {
    return {qixPixelFormatRange::Single(planes.front()->GetStoredPixelFormat())};
  }
  qixPixelFormat GetPixelFormat() const override { return planes.front()->GetStoredPixelFormat(); }
  std::int32_t GetBitsPerChannel() const override { return GetPixelFormat().bits; }

  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override
  {
    // Focus codes lie strictly below the limit and come back from GetPhysicalZ unchanged, so this
    // one comparison separates them from real depths.
    if (GetPhysicalZ(options) < qixFocusCodeLimit) {
      ConvertExtendedFocus(destination, options);
      return;
    }
    Plane(options).ConvertTo(destination, options);
  }
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& source, const qixRect& target,
                         const qixImageOptions& options) override
  {
    if (GetPhysicalZ(options) < qixFocusCodeLimit) {
      ScaleExtendedFocus(destination, source, target, options);
      return;
    }
    // Recorded after the focus branch, so an extended-focus call adds the plane renders it causes
    // but not its own rectangle.
    sources.push_back(source);
    Plane(options).ScaleFromROIToROI(destination, source, target, options);
  }

  qixRawBufferImage& Plane(const qixImageOptions& options)
  {
    // A depth must match a layer exactly; any other falls back to the default layer, not to the
    // nearest.
    const int index = GetLayerIndex(GetPhysicalZ(options));
    return *planes.at(static_cast<std::size_t>(index < 0 ? GetDefaultLayerIndex() : index));
  }

  std::vector<std::unique_ptr<qixRawBufferImage>> planes;
  std::vector<qixRect> sources;
};

// 128 x 128, three planes; each quadrant is sharp (noise) in one plane and
// flat in the others: top left plane 0, top right 1, bottom left 2, bottom
// right 0.
constexpr int kSharpPlane[4] = {0, 1, 2, 0};

int Quadrant(int x, int y)
{
  // Bit 1 is the row and bit 0 the column, so (96, 32) gives 1, top right, and (32, 96) gives 2,
  // bottom left.
  return (y >= 64 ? 2 : 0) + (x >= 64 ? 1 : 0);
}

std::unique_ptr<StackImage> MakeQuadrantStack()
{
  auto stack = std::make_unique<StackImage>(qixSize{128, 128}, qixPixelFormatDefault,
                                            std::vector<std::int32_t>{-1000, 0, 1000});
  // A fixed seed gives the same noise in each run. Numbers are drawn just for sharp samples, one
  // per channel, and the flat areas have no contrast that could compete.
  std::mt19937 random(7);
  for (int p = 0; p < 3; ++p) {
    Fill(*stack->planes[static_cast<std::size_t>(p)], [&](int x, int y, int) {
      return kSharpPlane[Quadrant(x, y)] == p ? static_cast<unsigned>(random() % 256) : 120u;
    });
  }
  return stack;
}

// The centre 20 x 20 pixels of each quadrant of the destination region at
// (ox, oy) hold the pixels of that quadrant's sharp plane.
void ExpectSharpQuadrants(StackImage& stack, qixRawBufferImage& out, int ox = 0, int oy = 0)
{
  for (int q = 0; q < 4; ++q) {
    // Pixels 22 to 41 of the 64 keep 22 pixels clear of the quadrant's borders, where a
    // neighbourhood would mix sharp and flat areas. A failed ASSERT leaves this helper but not the
    // calling test.
    const int x0 = (q % 2) * 64 + 22;
    const int y0 = (q / 2) * 64 + 22;
    qixRawBufferImage& sharp = *stack.planes[static_cast<std::size_t>(kSharpPlane[q])];
    for (int y = y0; y < y0 + 20; ++y)
      for (int x = x0; x < x0 + 20; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(Sample(out, ox + x, oy + y, c), Sample(sharp, x, y, c)) << "quadrant " << q << " at " << x
                                                                             << ", " << y;
  }
}

qixImageOptions ZIndex(std::int32_t value)
{
  qixImageOptions options;
  options["zindex"] = value;
  return options;
}

}  // namespace

TEST(ZStack, PlaneListsAndDefaults)
{
  struct Case {
    std::vector<std::int32_t> layers;
    int defaultIndex;
  };
  const Case cases[] = {{{-2000, -1000, 1000, 2000}, 1}, {{-500, 0, 500}, 1}, {{}, 0}, {{700}, 0}};
  for (const Case& c : cases) {
    // Closing empties the depth list, so each case starts from nothing and may add its own layers
    // afterwards.
    StackImage stack({4, 4}, qixPixelFormatDefault, {0});
    stack.Close();
    for (const std::int32_t z : c.layers)
      stack.AddLayer(z);
    // In the first case -1000 and 1000 are equally near to 0 and the lower index, 1, wins. An
    // empty list also answers 0, so the index alone doesn't prove that a layer exists.
    EXPECT_EQ(stack.GetDefaultLayerIndex(), c.defaultIndex) << c.layers.size();
  }
  StackImage stack({4, 4}, qixPixelFormatDefault, {0, -300});
  stack.AddLayer(300);
  EXPECT_EQ(stack.GetLayers(), (std::vector<std::int32_t>{-300, 0, 300}));
  // Adding a depth that is already listed changes nothing: the count stays at 3.
  stack.AddLayer(0);
  EXPECT_EQ(stack.GetLayerCount(), 3);
  EXPECT_EQ(stack.GetLayerIndex(300), 2);
  EXPECT_EQ(stack.GetLayerIndex(5), -1);
  stack.Close();
  EXPECT_EQ(stack.GetLayerCount(), 0);
}

TEST(ZStack, PhysicalZOfARequest)
{
  StackImage stack({4, 4}, qixPixelFormatDefault, {-1000, 0, 1000});
  struct Case {
    qixVariant zIndex;
    qixVariant physicalZ;
    std::int32_t expected;
  };
  // With neither option set, the default layer's depth is returned. A focus code wins over
  // "physicalz", which in turn wins over an ordinary index. The limit itself is no longer a code,
  // so 99 is taken there.
  const Case cases[] = {
      {qixVariant(), qixVariant(), 0},
      {2, qixVariant(), 1000},
      {7, qixVariant(), 0},
      {-1, qixVariant(), 0},
      {2, 250, 250},
      {qixVariant(), -40, -40},
      {qixFocusMaxProjection, 99, qixFocusMaxProjection},
      {INT_MIN, 99, INT_MIN},
      // The last index that is not a mode code.
      {qixFocusCodeLimit, 99, 99},
  };
  for (const Case& c : cases) {
    qixImageOptions options;
    // An unset value leaves its option out altogether, so the case tests a missing key and not an
    // empty one.
    if (c.zIndex.IsSet())
      options["zindex"] = c.zIndex;
    if (c.physicalZ.IsSet())
      options["physicalz"] = c.physicalZ;
    EXPECT_EQ(stack.GetPhysicalZ(options), c.expected) << c.zIndex.GetString() << " " << c.physicalZ.GetString();
  }
  qixImageOptions tooLarge;
  tooLarge["zindex"] = std::int64_t{50000000000};
  EXPECT_EQ(Thrown([&] { stack.GetPhysicalZ(tooLarge); }).first, 9);
}

TEST(ZStack, SobelModesTakeTheSharpestPlanePerPixel)
{
  auto stack = MakeQuadrantStack();
  // INT_MIN is below the limit too, and is expected to select the sharp planes like the two Sobel
  // modes.
  for (const std::int32_t mode : {qixFocusSobel3x3, qixFocusSobel5x5, INT_MIN}) {
    qixRawBufferImage out(128, 128, qixPixelFormatDefault);
    stack->ConvertTo(out, ZIndex(mode));
    SCOPED_TRACE(mode);
    ExpectSharpQuadrants(*stack, out);
  }
  // Every plane is rendered once, from the region grown by the margin.
  stack->sources.clear();
  qixRawBufferImage out(128, 128, qixPixelFormatDefault);
  stack->ConvertTo(out, ZIndex(qixFocusSobel3x3));
  // The margin is 16 pixels on each side, so 0 to 128 becomes -16 to 144, past the image's edges.
  // Three equal entries stand for one render per plane.
  EXPECT_EQ(stack->sources, (std::vector<qixRect>(3, qixRect{-16, -16, 144, 144})));
}

TEST(ZStack, ExtendedFocusDrawsOnlyItsDestinationRegion)
{
  auto stack = MakeQuadrantStack();
  qixRawBufferImage out(200, 200, qixPixelFormatDefault);
  out.Cls(qixColor(1, 2, 3, 8));
  // Source and target are both 128 x 128, so pixels map one to one and source (22, 22) lands at
  // (72, 82).
  stack->ScaleExtendedFocus(out, {0, 0, 128, 128}, {50, 60, 178, 188}, ZIndex(qixFocusSobel5x5));
  ExpectSharpQuadrants(*stack, out, 50, 60);
  // These points lie just left of, above and right of the target; column 178 is already outside,
  // as right edges are exclusive. Channel 0 is blue, hence 3 for the colour (1, 2, 3).
  EXPECT_EQ(Sample(out, 49, 100, 0), 3u);
  EXPECT_EQ(Sample(out, 100, 59, 2), 1u);
  EXPECT_EQ(Sample(out, 178, 100, 1), 2u);

  // Regions reaching past the destination are drawn where they overlap it;
  // empty regions draw nothing.
  stack->ScaleExtendedFocus(out, {0, 0, 128, 128}, {150, 150, 278, 278}, ZIndex(qixFocusSobel3x3));
  // Only 50 x 50 pixels of the target fit into the 200 x 200 image. Position 172 is 22 past the
  // target's start at 150, so the cut must not shift the picture.
  EXPECT_EQ(Sample(out, 172, 172, 0), Sample(*stack->planes[0], 22, 22, 0));
  qixRawBufferImage untouched(16, 16, qixPixelFormatDefault);
  untouched.Cls(qixColor(9, 9, 9, 8));
  stack->sources.clear();
  // Left equals right, so the region has no width. The empty record shows that no plane is
  // rendered, not merely that nothing is written.
  stack->ScaleExtendedFocus(untouched, {0, 0, 128, 128}, {4, 4, 4, 12}, ZIndex(qixFocusSobel3x3));
  EXPECT_TRUE(stack->sources.empty());
  EXPECT_EQ(Sample(untouched, 4, 4, 0), 9u);
}

TEST(ZStack, MaximumProjectionPerChannel)
{
  StackImage colour({8, 8}, qixPixelFormatDefault, {0, 1, 2});
  const unsigned values[3][3] = {{10, 200, 50}, {100, 20, 60}, {90, 90, 250}};
  for (int p = 0; p < 3; ++p)
    Fill(*colour.planes[static_cast<std::size_t>(p)], [&](int, int, int c) { return values[p][c]; });
  qixRawBufferImage out(8, 8, qixPixelFormatDefault);
  colour.ConvertTo(out, ZIndex(qixFocusMaxProjection));
  // Each channel takes its maximum from a different plane: 100 from plane 1, 200 from plane 0 and
  // 250 from plane 2. Choosing one whole plane per pixel would fail.
  EXPECT_EQ(Sample(out, 3, 5, 0), 100u);
  EXPECT_EQ(Sample(out, 3, 5, 1), 200u);
  EXPECT_EQ(Sample(out, 3, 5, 2), 250u);

  // 16-bit samples compare unsigned: 0x8000 beats 0x7FFF.
  const qixPixelFormat grey16{16, 1, 2, 4, 3};
  StackImage deep({8, 8}, grey16, {0, 1});
  Fill(*deep.planes[0], [](int, int, int) { return 0x7FFFu; });
  // Read as signed 16-bit, 0x8000 would be -32768 and lose to 0x7FFF.
  Fill(*deep.planes[1], [](int, int, int) { return 0x8000u; });
  qixRawBufferImage deepOut(8, 8, grey16);
  deep.ConvertTo(deepOut, ZIndex(qixFocusMaxProjection));
  EXPECT_EQ(Sample(deepOut, 7, 7, 0), 0x8000u);
}

TEST(ZStack, BestFocusPlaneAtAPoint)
{
  auto stack = MakeQuadrantStack();
  EXPECT_EQ(stack->FindBestFocusLayer({32, 32}), 0);
  EXPECT_EQ(stack->FindBestFocusLayer({96, 32}), 1);
  EXPECT_EQ(stack->FindBestFocusLayer({32, 96}), 2);
  EXPECT_EQ(stack->FindBestFocusLayer({96, 96}), 0);

  // The window is moved inside the image, short of its last column and row.
  StackImage flat({100, 100}, qixPixelFormatDefault, {0, 1});
  for (auto& plane : flat.planes)
    plane->Cls(qixColor(80, 80, 80, 8));
  // Without any contrast the planes tie, and the first one is returned.
  EXPECT_EQ(flat.FindBestFocusLayer({5, 5}), 0);
  EXPECT_EQ(flat.sources.front(), (qixRect{0, 0, 32, 32}));
  flat.sources.clear();
  flat.FindBestFocusLayer({99, 99});
  // The window keeps its 32 x 32 size at the edge and is shifted to end at 99 rather than being
  // cut. Both planes are measured over the same window, so their results can be compared.
  EXPECT_EQ(flat.sources, (std::vector<qixRect>(2, qixRect{67, 67, 99, 99})));

  StackImage none({10, 10}, qixPixelFormatDefault, {0});
  none.Close();
  // With no layers left the search still answers 0 and must not touch a plane.
  EXPECT_EQ(none.FindBestFocusLayer({5, 5}), 0);
}
