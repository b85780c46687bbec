// The member lists of VMS and VMU slides.
#include "formats/vms/qixVmsFileSets.h"
#include "foundation/qixException.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// The names of the set's further files, without their folder.
std::vector<std::string> Members(const qixImageFileSet& set)
{
  // The names come out in the set's own order, which the tests compare exactly; the header itself
  // is not among them.
  std::vector<std::string> names;
  for (const qixFilename& name : set.GetFurtherNames())
    names.push_back(name.GetName());
  return names;
}

// The stream is a temporary, closed at the end of its statement, so the text is on disk before a
// caller opens the header.
fs::path WriteHeader(const char* dir, const char* name, const std::string& text)
{
  const fs::path path = qixtest::TempDir(dir) / name;
  std::ofstream(path) << text;
  return path;
}

}  // namespace

TEST(VmsFileSet, ListsLayersGridsMapsAndMacro)
{
  // A plain key means layer 0. With two arguments ImageFile takes column and row, with three it
  // takes layer, column and row. Only the header is written, so the list comes from its keys and
  // not from files found in the folder.
  const fs::path header = WriteHeader("vms-set", "slide.vms",
                                      "[Virtual Microscope Specimen]\nNoLayers=3\nNoJpegColumns=2\nNoJpegRows=1\n"
                                      "OptimisationFile=opt.opt\nImageFile=a.jpg\nImageFile(1,0)=b.jpg\nMapFile=m.jpg\n"
                                      "ImageFile(-1,0,0)=c.jpg\nImageFile(-1,1,0)=d.jpg\nMapFile(-1)=m-1.jpg\n"
                                      "ImageFile(1,0,0)=e.jpg\nImageFile(1,1,0)=f.jpg\nMapFile(1)=m1.jpg\n"
                                      "MacroImage=macro.jpg\n");
  qixVmsFileSet set(qixFilename(header.string()));
  // The optimisation file leads and the macro closes the list. Between them each layer gives its
  // tiles and then its map, in the layer order 0, -1, 1, not in ascending order.
  EXPECT_EQ(Members(set), (std::vector<std::string>{"opt.opt", "a.jpg", "b.jpg", "m.jpg", "c.jpg", "d.jpg", "m-1.jpg",
                                                    "e.jpg", "f.jpg", "m1.jpg", "macro.jpg"}));
  // Layer order for four layers: 0, -1, 1, 2.
  EXPECT_EQ((std::vector<int>{VmsLayerIndex(0, 4), VmsLayerIndex(1, 4), VmsLayerIndex(2, 4), VmsLayerIndex(3, 4)}),
            (std::vector<int>{0, -1, 1, 2}));
}

TEST(VmsFileSet, SkipsMissingSelfAndOutsideNames)
{
  // SLIDE.VMS is the header in other letter case, so the check for a self reference must ignore
  // case. The other two names lead out of the slide's folder, one by a relative and one by an
  // absolute path. All three are dropped without an exception.
  const fs::path header = WriteHeader("vms-set2", "slide.vms",
                                      "[S]\nImageFile=SLIDE.VMS\nMapFile=../elsewhere/m.jpg\nOptimisationFile=/etc/passwd\n");
  qixVmsFileSet set(qixFilename(header.string()));
  EXPECT_TRUE(Members(set).empty());
  // A grid too large to list is refused rather than listed.
  const fs::path huge = WriteHeader("vms-set3", "slide.vms", "[S]\nNoJpegColumns=100000\nNoJpegRows=100000\n");
  // 100000 * 100000 is 10^10 tiles, more than 32 bits can count, so the grid has to be judged
  // before any name is built.
  EXPECT_THROW(qixVmsFileSet(qixFilename(huge.string())), qixException);
  // A header that does not exist fails in the constructor, not at the first use of the list.
  EXPECT_THROW(qixVmsFileSet(qixFilename((qixtest::TempDir("vms-none") / "no.vms").string())), qixException);
}

TEST(VmuFileSet, ListsOddLayersSideFilesAndScanInfo)
{
  // Four layers give the indices -1, 0 and 1, so ImageFile(2) is left out. In the VMS numbering
  // checked above, four layers do include 2. The layers are listed in ascending order here, with
  // the single map after them.
  const fs::path header = WriteHeader("vmu-set", "slide.vmu",
                                      "[S]\nNoLayers=4\nImageFile(-1)=a.raw\nImageFile(0)=b.raw\nImageFile(1)=c.raw\n"
                                      "ImageFile(2)=never.raw\nMapFile=map.raw\nMacroImage=macro.jpg\n"
                                      "BlobMapImage=blob.raw\nCalibrationInfoFile=cal.xml\n");
  // This set is built before the scan information exists, so its list ends with the calibration
  // file.
  qixVmuFileSet without(qixFilename(header.string()));
  EXPECT_EQ(Members(without), (std::vector<std::string>{"a.raw", "b.raw", "c.raw", "map.raw", "macro.jpg", "blob.raw",
                                                        "cal.xml"}));
  // No header key names this file. It is found on disk by the header's base name, slide, plus
  // _scaninfo.xml, so a second set is built once it is there.
  std::ofstream(header.parent_path() / "slide_scaninfo.xml") << "<x/>";
  qixVmuFileSet with(qixFilename(header.string()));
  EXPECT_EQ(Members(with).back(), "slide_scaninfo.xml");

  // Written under a temporary name: every member carries the suffix.
  const fs::path temporary = WriteHeader("vmu-set-tmp", "slide.vmu.ktsctmp", "[S]\nImageFile(0)=a.raw\nMapFile=m.raw\n");
  // The scan information must carry the suffix on disk too, since it is looked up beside a header
  // that has it.
  std::ofstream(temporary.parent_path() / "slide_scaninfo.xml.ktsctmp") << "<x/>";
  qixVmuFileSet tmp(qixFilename(temporary.string()));
  // The header text says a.raw and m.raw; the set adds the suffix to these names itself.
  EXPECT_EQ(Members(tmp), (std::vector<std::string>{"a.raw.ktsctmp", "m.raw.ktsctmp", "slide_scaninfo.xml.ktsctmp"}));
}

TEST(VmuFileSet, MovesTheWholeSlideOrNothing)
{
  const fs::path dir = qixtest::TempDir("vmu-move");
  const fs::path header = dir / "slide.vmu";
  // Every member begins with the header's base name, slide, which is what lets the move turn
  // slide_0.raw into case_0.raw.
  std::ofstream(header) << "[S]\nImageFile(0)=slide_0.raw\nMapFile=slide_map.raw\nMacroImage=slide_macro.jpg\n";
  for (const char* f : {"slide_0.raw", "slide_map.raw", "slide_macro.jpg"})
    std::ofstream(dir / f) << f;
  const fs::path target = qixtest::TempDir("vmu-move-target");

  // The third member is missing: the first two come back, the header keeps its names.
  fs::remove(dir / "slide_macro.jpg");
  {
    // The inner scope ends this set and closes the input stream before the second attempt rewrites
    // and moves the same files.
    qixVmuFileSet set(qixFilename(header.string()));
    // A failed move is reported by the return value, and whatever had been moved by then is put
    // back.
    EXPECT_FALSE(set.MoveTo(qixFilename((target / "case.vmu").string()), 1, 0));
    EXPECT_TRUE(fs::exists(dir / "slide_0.raw"));
    EXPECT_TRUE(fs::exists(dir / "slide_map.raw"));
    EXPECT_TRUE(fs::exists(header));
    std::ifstream in(header);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ImageFile(0)=slide_0.raw"), std::string::npos);
    // Nothing may stay behind in the target, neither a member nor a header with the new names.
    EXPECT_TRUE(fs::is_empty(target));
  }
  // With the third member back in place, the same move goes through.
  std::ofstream(dir / "slide_macro.jpg") << "m";
  qixVmuFileSet set(qixFilename(header.string()));
  ASSERT_TRUE(set.MoveTo(qixFilename((target / "case.vmu").string()), 1, 0));
  for (const char* f : {"case.vmu", "case_0.raw", "case_map.raw", "case_macro.jpg"})
    EXPECT_TRUE(fs::exists(target / f)) << f;
  std::ifstream in(target / "case.vmu");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Renaming the files is not enough: the header's text must name them anew, or the moved slide
  // would point to members that no longer exist.
  EXPECT_NE(text.find("MapFile=case_map.raw"), std::string::npos);
  // The set object follows the move, so later calls work on the new header.
  EXPECT_EQ(set.GetMainFile().GetName(), "case.vmu");
}

TEST(VmuFileSet, UniqueTargetNamesAvoidMemberCollisions)
{
  const fs::path dir = qixtest::TempDir("vmu-unique");
  const fs::path header = dir / "slide.vmu";
  std::ofstream(header) << "[S]\nImageFile(0)=slide_0.raw\n";
  const fs::path target = qixtest::TempDir("vmu-unique-target");
  qixVmuFileSet set(qixFilename(header.string()));
  // Both case.vmu and case_0.raw are free, so the wish is met as it stands. Only a name is worked
  // out; no file moves.
  EXPECT_EQ(set.MakeTargetName(qixFilename((target / "case.vmu").string())).GetName(), "case.vmu");
  // The header's name is free but a member's new name is not: a numbered name.
  std::ofstream(target / "case_0.raw") << "x";
  // The exact numbering is left open: the name must differ from the wish and still contain its
  // base.
  const qixString second = set.MakeTargetName(qixFilename((target / "case.vmu").string())).GetName();
  EXPECT_NE(second, "case.vmu");
  EXPECT_NE(second.find("case"), qixString::npos);

  // A member that does not carry the set's base name cannot be renamed.
  std::ofstream(header) << "[S]\nImageFile(0)=other.raw\n";
  // The header was rewritten, so a new set has to read it. other.raw does not start with slide, so
  // no new name can be derived and the call throws.
  qixVmuFileSet odd(qixFilename(header.string()));
  EXPECT_THROW(odd.MakeTargetName(qixFilename((target / "x.vmu").string())), qixException);
}
