// The MRXS slide description: where Slidedat.ini is found, how layers and
// values are numbered and looked up, and which companion files a slide has.
#include "formats/mrxs/qixMrxsSlidedat.h"
#include "foundation/qixException.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using tifftest::Thrown;

// A slide "a.mrxs" in a new folder with the given Slidedat.ini text, inside
// the folder "a" or beside the slide.
std::filesystem::path MakeSlide(const char* name, const std::string& ini, bool inside = true)
{
  // The folder "a" carries the slide's name without ".mrxs". Beyond the slide and Slidedat.ini
  // nothing is written, so any index or data file the tests name does not exist on disk.
  const std::filesystem::path dir = qixtest::TempDir(name);
  std::ofstream(dir / "a.mrxs") << "";
  std::filesystem::path data = dir;
  if (inside) {
    data = dir / "a";
    std::filesystem::create_directories(data);
  }
  // The unnamed stream closes at the end of this statement, so the text is on disk before a test
  // opens the slide.
  std::ofstream(data / "Slidedat.ini") << ini;
  return dir / "a.mrxs";
}

// Layer 0 declares 10 values but names only two, and layer 1 declares 4 but names its first and
// last: numbering must follow the declared counts, not the names present. HIER_1, HIER_2 and
// NONHIER_1 share one name apart from case, which the lookup test relies on. There is no INDEXFILE
// key, so the index gets its default name.
const char* const kLayers =
    "[HIERARCHICAL]\n"
    "HIER_COUNT=3\n"
    "HIER_0_NAME=Slide zoom level\nHIER_0_COUNT=10\n"
    "HIER_0_VAL_0=ZoomLevel_0\nHIER_0_VAL_0_SECTION=LEVEL0\n"
    "HIER_0_VAL_1=ZoomLevel_1\nHIER_0_VAL_1_SECTION=NOSUCHSECTION\n"
    "HIER_1_NAME=Slide Filter Level\nHIER_1_COUNT=4\n"
    "HIER_1_VAL_0=FilterLevel_0\nHIER_1_VAL_3=FilterLevel_3\n"
    "HIER_2_NAME=slide filter level\nHIER_2_COUNT=1\nHIER_2_VAL_0=Other\n"
    "NONHIER_COUNT=2\n"
    "NONHIER_0_NAME=Scan data layer\nNONHIER_0_COUNT=2\n"
    "NONHIER_0_VAL_0=ScanDataLayer_SlideThumbnail\nNONHIER_0_VAL_1=ScanDataLayer_SlideBarcode\n"
    "NONHIER_1_NAME=Slide filter level\nNONHIER_1_COUNT=1\nNONHIER_1_VAL_0=Other\n"
    "[LEVEL0]\nDIGITIZER_WIDTH=256\nIMAGE_FORMAT=JPEG\n"
    "[DATAFILE]\nFILE_COUNT=2\nFILE_0=Data0000.dat\nFILE_1=Data0001.dat\n";

TEST(MrxsSlidedat, FindsSlidedatInsideTheSlideFolderElseBesideTheSlide)
{
  for (const bool inside : {true, false}) {
    const auto slide = MakeSlide(inside ? "mrxs-slidedat-inside" : "mrxs-slidedat-beside", kLayers, inside);
    const std::filesystem::path expected =
        inside ? slide.parent_path() / "a" / "Slidedat.ini" : slide.parent_path() / "Slidedat.ini";
    EXPECT_EQ(qixString(FindMrxsSlidedat(qixFilename(slide.string()))), expected.string());
    qixMrxsSlidedat slidedat;
    slidedat.Open(qixFilename(slide.string()));
    EXPECT_EQ(qixString(slidedat.GetSlidedatFilename()), expected.string());
    // Index.dat is expected in whichever folder Slidedat.ini was found, not always in the slide's
    // own folder.
    EXPECT_EQ(qixString(slidedat.GetIndexFilename()), (expected.parent_path() / "Index.dat").string());
  }
}

TEST(MrxsSlidedat, NumbersValuesAcrossLayersAndCopiesSections)
{
  qixMrxsSlidedat slidedat;
  slidedat.Open(qixFilename(MakeSlide("mrxs-slidedat-layers", kLayers).string()));
  ASSERT_EQ(slidedat.GetHierarchicalLayers().size(), 3u);
  const qixMrxsSection& filters = *slidedat.GetHierarchicalLayers()[1];
  // Layer 0 takes numbers 0 to 9 by its count of 10, so layer 1 starts at 10.
  EXPECT_EQ(filters.index, 10);
  ASSERT_EQ(filters.values.size(), 4u);
  EXPECT_EQ(filters.values[0].index, 10);
  // Values 1 and 2 of this layer have no name but still use up 11 and 12, which puts value 3 at 10
  // + 3 = 13.
  EXPECT_EQ(filters.values[3].index, 13);
  EXPECT_EQ(filters.values[3].name, "FilterLevel_3");
  EXPECT_EQ(slidedat.GetHierarchicalLayers()[2]->index, 14);
  // Non-hierarchical layers are numbered from 0 again: the first holds 2 values, so the second
  // starts at 2, whatever the hierarchical total of 15.
  EXPECT_EQ(slidedat.GetNonHierarchicalLayers()[1]->index, 2);

  const qixMrxsSection* zoom = slidedat.GetZoomLevels();
  ASSERT_NE(zoom, nullptr);
  // The settings come from [LEVEL0], the section that HIER_0_VAL_0_SECTION names; the key is found
  // although the file writes it in capitals.
  EXPECT_EQ(zoom->values[0].Int("digitizer_width"), 256);
  EXPECT_EQ(zoom->values[0].Text("IMAGE_FORMAT"), "JPEG");
  // A value whose section is absent has no settings; numbers read as 0.
  EXPECT_TRUE(zoom->values[1].empty());
  EXPECT_EQ(zoom->values[1].Int("DIGITIZER_WIDTH"), 0);
  EXPECT_EQ(slidedat.GetDataFileCount(), 2);
}

TEST(MrxsSlidedat, FindSectionLooksAtTheFirstLayerOfANameOfEachKind)
{
  qixMrxsSlidedat slidedat;
  slidedat.Open(qixFilename(MakeSlide("mrxs-slidedat-find", kLayers).string()));
  // Names compare without case; only the first hierarchical layer of the
  // name is searched, then the first non-hierarchical one.
  const qixMrxsSection* layer = slidedat.FindSection("SLIDE FILTER LEVEL", "", false);
  // An empty value name asks for the layer itself. Index 10 shows that HIER_1 was taken; HIER_2,
  // equal but for case, would give 14.
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->index, 10);
  const qixMrxsSection* other = slidedat.FindSection("Slide filter level", "other", false);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->index, 2);  // the non-hierarchical value, not HIER_2's
  // The last argument decides what a miss does: false returns null, true throws 1037 with both
  // names in the message.
  EXPECT_EQ(slidedat.FindSection("Scan data layer", "ScanDataLayer_ScanMap", false), nullptr);
  EXPECT_EQ(Thrown([&] { slidedat.FindSection("Scan data layer", "ScanDataLayer_ScanMap", true); }),
            std::make_pair(1037, std::string("Section missing (Scan data layer, ScanDataLayer_ScanMap)")));
  // Thrown gives -1 when nothing was thrown, so the filter layer is found here.
  EXPECT_EQ(Thrown([&] { slidedat.FindFilterLayer(); }).first, -1);
  EXPECT_EQ(slidedat.FindCameraPositionLayer(), nullptr);
}

TEST(MrxsSlidedat, LayerCountsAndZoomLayerName)
{
  struct Case {
    const char* name;
    std::string ini;
    std::size_t hierarchical;
    bool zoom;
    // Code of the exception expected from Open, or -1 for none; the layer count and zoom flag are
    // compared only in the latter case.
    int code;
  };
  // Without HIER_COUNT the HIER_0 keys are not read as a layer. The zoom layer's name must match
  // in case, unlike names given to FindSection. In the last case the two counts add up to 1 +
  // 65536 = 65537 values.
  const Case cases[] = {
      {"no-hier-count", "[HIERARCHICAL]\nHIER_0_NAME=Slide zoom level\nHIER_0_COUNT=1\n", 0, false, -1},
      {"zoom-lower-case", "[HIERARCHICAL]\nHIER_COUNT=1\nHIER_0_NAME=slide zoom level\nHIER_0_COUNT=1\n", 1, false, -1},
      {"zoom-exact", "[HIERARCHICAL]\nHIER_COUNT=1\nHIER_0_NAME=Slide zoom level\nHIER_0_COUNT=1\n", 1, true, -1},
      {"absurd-layer-count", "[HIERARCHICAL]\nHIER_COUNT=2000000000\n", 0, false, 1037},
      {"absurd-value-count", "[HIERARCHICAL]\nHIER_COUNT=1\nHIER_0_COUNT=2000000000\n", 0, false, 1037},
      {"negative-value-count", "[HIERARCHICAL]\nNONHIER_COUNT=1\nNONHIER_0_COUNT=-5\n", 0, false, 1037},
      {"too-many-values", "[HIERARCHICAL]\nHIER_COUNT=2\nHIER_0_COUNT=1\nHIER_1_COUNT=65536\n", 0, false, 1037},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qixMrxsSlidedat slidedat;
    const auto slide = MakeSlide((std::string("mrxs-slidedat-") + c.name).c_str(), c.ini);
    const auto thrown = Thrown([&] { slidedat.Open(qixFilename(slide.string())); });
    EXPECT_EQ(thrown.first, c.code) << thrown.second;
    if (c.code != -1)
      continue;
    EXPECT_EQ(slidedat.GetHierarchicalLayers().size(), c.hierarchical);
    EXPECT_EQ(slidedat.GetZoomLevels() != nullptr, c.zoom);
  }
}

TEST(MrxsSlidedat, FileNamesMustBePlainNamesInTheSlideFolder)
{
  struct Case {
    const char* name;
    const char* ini;
    // Selects the getter to call and must also appear in the error text, so that the message tells
    // which entry was refused.
    const char* key;
  };
  const Case cases[] = {
      {"index-parent", "[HIERARCHICAL]\nINDEXFILE=../x\n[DATAFILE]\nFILE_COUNT=1\nFILE_0=Data0000.dat\n", "INDEXFILE"},
      {"index-absolute", "[HIERARCHICAL]\nINDEXFILE=/etc/passwd\n[DATAFILE]\nFILE_COUNT=1\nFILE_0=Data0000.dat\n",
       "INDEXFILE"},
      {"data-folder", "[DATAFILE]\nFILE_COUNT=1\nFILE_0=sub/Data0000.dat\n", "FILE_0"},
      {"data-network", "[DATAFILE]\nFILE_COUNT=1\nFILE_0=\\\\server\\share\\Data0000.dat\n", "FILE_0"},
      {"data-absent", "[DATAFILE]\nFILE_COUNT=1\n", "FILE_0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto slide = MakeSlide((std::string("mrxs-names-") + c.name).c_str(), c.ini);
    qixMrxsSlidedat slidedat;
    // Open stands outside Thrown because it must accept these descriptions; a bad name is refused
    // only when its getter is called.
    slidedat.Open(qixFilename(slide.string()));
    const auto thrown = Thrown([&] {
      if (std::string(c.key) == "INDEXFILE")
        slidedat.GetIndexFilename();
      else
        slidedat.GetDataFile(0);
    });
    EXPECT_EQ(thrown.first, 1037);
    EXPECT_NE(thrown.second.find(c.key), std::string::npos) << thrown.second;
    // The file set names nothing outside the slide's folder.
    qixMrxsFileSet set(qixFilename(slide.string()));
    for (const qixFilename& file : set.GetFurtherNames())
      EXPECT_EQ(qixString(file.GetFolder()), (slide.parent_path() / "a").string()) << file;
  }
  qixMrxsSlidedat slidedat;
  slidedat.Open(qixFilename(MakeSlide("mrxs-names-range", kLayers).string()));
  // FILE_COUNT is 2, so 0 and 1 are the valid numbers; these calls try the first one past each
  // end.
  EXPECT_EQ(Thrown([&] { slidedat.GetDataFile(2); }).first, 1037);
  EXPECT_EQ(Thrown([&] { slidedat.GetDataFile(-1); }).first, 1037);
}

TEST(MrxsFileSet, ListsSlidedatIndexAndDataFilesInOrder)
{
  const auto slide = MakeSlide("mrxs-fileset", kLayers);
  qixMrxsFileSet set(qixFilename(slide.string()));
  const std::filesystem::path data = slide.parent_path() / "a";
  // The vectors are compared whole, so order counts as well as content. Only Slidedat.ini exists
  // here: the other names are listed from the description without the files being present.
  const std::vector<std::string> expected = {(data / "Slidedat.ini").string(), (data / "Index.dat").string(),
                                             (data / "Data0000.dat").string(), (data / "Data0001.dat").string()};
  std::vector<std::string> names;
  for (const qixFilename& file : set.GetFurtherNames())
    names.emplace_back(file);
  EXPECT_EQ(names, expected);

  const auto empty = MakeSlide("mrxs-fileset-empty", "[HIERARCHICAL]\nINDEXFILE=Other.idx\n[DATAFILE]\nFILE_COUNT=0\n");
  qixMrxsFileSet small(qixFilename(empty.string()));
  // With FILE_COUNT=0 just Slidedat.ini and the index remain, and INDEXFILE replaces the default
  // index name.
  ASSERT_EQ(small.GetFurtherNames().size(), 2u);
  EXPECT_EQ(small.GetFurtherNames()[1].GetName(), "Other.idx");
}

}  // namespace
