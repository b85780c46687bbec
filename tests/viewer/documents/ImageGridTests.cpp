// The image grid: cells from the spacing and the image's geometry, refused
// spacings, cell names and centres, and the grid settings.
#include "tests/common/MemorySettings.h"
#include "viewer/documents/qixvImageGrid.h"

#include "foundation/qixSettingsValue.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The viewer's settings in memory with their defaults (the grid reads 3, 4 and 5).
class GridSettings final : public qixtest::MemorySettings {
 public:
  GridSettings() : MemorySettings(ViewerTable{}) {}
};

class ImageGridTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // 50,000 x 30,000 pixels at 250 nm, centred on the image centre (0, 0).
    grid.SetImageGeometry(50000, 30000, 250.0f, 250.0f);
  }
  GridSettings settings;
  qixvImageGrid grid{&settings};
};

TEST_F(ImageGridTest, WholeCellsOfTheSpacing)
{
  EXPECT_EQ(grid.GetSpacing(), 1000000);
  EXPECT_FLOAT_EQ(grid.GetCellWidth(), 4000.0f);
  EXPECT_FLOAT_EQ(grid.GetCellHeight(), 4000.0f);
  EXPECT_EQ(grid.GetColumns(), 12);
  EXPECT_EQ(grid.GetRows(), 7);
  EXPECT_FLOAT_EQ(grid.GetGridWidth(), 48000.0f);
  EXPECT_FLOAT_EQ(grid.GetGridHeight(), 28000.0f);
  EXPECT_EQ(grid.GetCellName(-24000.0f + 1, -14000.0f + 1), "A0");
  EXPECT_EQ(grid.GetCellName(24000.0f - 1, 14000.0f - 1), "L6");
  EXPECT_EQ(grid.GetCellName(24000.0f + 1, 0), "");

  // Refused spacings leave the cells as they were.
  for (int refused : {5001, -1, -1000}) {
    SCOPED_TRACE(refused);
    settings.SetSetting(4, qixVariant(refused));
    EXPECT_EQ(grid.GetColumns(), 12);
    EXPECT_EQ(grid.GetSpacing(), 1000000);
  }
  settings.SetSetting(4, qixVariant(5000));
  EXPECT_EQ(grid.GetColumns(), 2);
  EXPECT_EQ(grid.GetRows(), 1);
}

TEST_F(ImageGridTest, NoSpacingOrNoPixelSizeGivesNoGrid)
{
  settings.SetSetting(4, qixVariant(0));
  EXPECT_EQ(grid.GetColumns(), 0);
  EXPECT_EQ(grid.GetRows(), 0);
  EXPECT_EQ(grid.GetCellName(0, 0), "");
  EXPECT_FLOAT_EQ(grid.GetCellCentre("A0").x, 0.0f);

  settings.SetSetting(4, qixVariant(1000));
  EXPECT_EQ(grid.GetColumns(), 12);
  grid.SetImageGeometry(50000, 30000, 0.0f, 0.0f);
  EXPECT_EQ(grid.GetColumns(), 0);
  EXPECT_EQ(grid.GetCellName(0, 0), "");
}

TEST_F(ImageGridTest, ColumnLetters)
{
  const std::map<int, std::string> cases = {{0, "A"},    {25, "Z"},    {26, "AA"},    {27, "AB"},
                                            {51, "AZ"},  {52, "BA"},   {701, "ZZ"},   {702, "AAA"},
                                            {18277, "ZZZ"}, {-1, ""}};
  for (const auto& [index, letters] : cases) EXPECT_EQ(qixvImageGrid::ColumnLetters(index), letters) << index;
}

TEST_F(ImageGridTest, CornerEdgesAndCentres)
{
  // The exact top-left corner is A0; one pixel to its left is no cell.
  EXPECT_EQ(grid.GetCellName(-24000.0f, -14000.0f), "A0");
  EXPECT_EQ(grid.GetCellName(-24001.0f, -14000.0f), "");
  EXPECT_EQ(grid.GetCellName(-24000.0f, -14001.0f), "");
  EXPECT_EQ(grid.GetCellName(-20000.0f, -14000.0f), "B0");
  EXPECT_EQ(grid.GetCellName(-24000.0f, -10000.0f), "A1");

  const qixvGridPoint c4 = grid.GetCellCentre("C4");
  EXPECT_FLOAT_EQ(c4.x, -24000.0f + 2.5f * 4000.0f);
  EXPECT_FLOAT_EQ(c4.y, -14000.0f + 4.5f * 4000.0f);
  EXPECT_EQ(grid.GetCellName(c4.x, c4.y), "C4");
  EXPECT_NE(grid.GetCellCentre("c4").x, c4.x);
  const qixvGridPoint origin = grid.GetCellCentre("");
  EXPECT_FLOAT_EQ(origin.x, 0.0f);
  EXPECT_FLOAT_EQ(origin.y, 0.0f);

  // Every cell's centre names that cell, about another grid centre too.
  grid.SetCentre(1000.0f, -500.0f);
  for (int column = 0; column < grid.GetColumns(); ++column)
    for (int row = 0; row < grid.GetRows(); ++row) {
      const qixString name = qixvImageGrid::ColumnLetters(column) + std::to_string(row);
      const qixvGridPoint centre = grid.GetCellCentre(name);
      EXPECT_EQ(grid.GetCellName(centre.x, centre.y), name);
    }
  // A very long row number does not overflow.
  EXPECT_TRUE(std::isfinite(grid.GetCellCentre("A99999999999999999999").y));
}

TEST_F(ImageGridTest, ShownAndColourFollowTheirSettings)
{
  // White at first (the viewer's default is red), so that the red below is a change.
  settings.SetSetting(qixvImageGrid::kColourSetting, qixVariant(qixString("#ffffff")));
  EXPECT_FALSE(grid.IsActive());
  EXPECT_EQ(grid.GetColour(), 0xFFFFFFFFu);
  settings.SetSetting(3, qixVariant(true));
  EXPECT_TRUE(grid.IsActive());
  settings.SetSetting(5, qixVariant(qixString("#ff0000")));
  EXPECT_EQ(grid.GetColour() & 0xFF000000u, 0xFF000000u);
  EXPECT_NE(grid.GetColour(), 0xFFFFFFFFu);
}

}  // namespace
