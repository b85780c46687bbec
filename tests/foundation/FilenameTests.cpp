/*
 * Checks how a path is normalised, split, renamed and joined. Construction and assignment bring
 * the input to a normal form with forward slashes, without outer quotes, blanks or trailing
 * slashes, and with file URLs decoded. Name, folder and extension are cut from that form, while
 * "." and ".." stay in it until the canonical form is asked for. The temporary-file operations add
 * or remove the suffix ".ktsctmp", and the free functions at the end work on plain names and
 * digits.
 */
#include "foundation/qixFilename.h"

#include <gtest/gtest.h>

namespace {

TEST(Filename, NormalFormPartsAndCanonicalForm)
{
  // The normal column is what the one-argument constructor holds. The canonical column must come
  // out both from the constructor with true and from GetCanonical.
  struct Case {
    const char* input;
    const char* normal;
    const char* name;
    const char* folder;
    const char* extension;
    const char* canonical;
  };
  const Case cases[] = {
      {"/home/u/a b.svs", "/home/u/a b.svs", "a b.svs", "/home/u", "svs", "/home/u/a b.svs"},
      {"file:///home/u/a%20b.svs", "/home/u/a b.svs", "a b.svs", "/home/u", "svs", "/home/u/a b.svs"},
      {"./x/../y.svs", "./x/../y.svs", "y.svs", "./x/..", "svs", "y.svs"},
      {"C:\\slides\\a.svs", "C:/slides/a.svs", "a.svs", "C:/slides", "svs", "C:/slides/a.svs"},
      {"/data/x.OME.TIFF", "/data/x.OME.TIFF", "x.OME.TIFF", "/data", "ome.tiff", "/data/x.OME.TIFF"},
      {"/d/x.ome.tif.KTSCTMP", "/d/x.ome.tif.KTSCTMP", "x.ome.tif.KTSCTMP", "/d", "ome.tif",
       "/d/x.ome.tif.KTSCTMP"},
      {"/d/x.ome.btf", "/d/x.ome.btf", "x.ome.btf", "/d", "ome.btf", "/d/x.ome.btf"},
      {"/d/tiff", "/d/tiff", "tiff", "/d", "", "/d/tiff"},
      {"file:///C:/My%20Slides/a.qixi", "C:/My Slides/a.qixi", "a.qixi", "C:/My Slides", "qixi",
       "C:/My Slides/a.qixi"},
      {"file://server/share/a.qixi", "//server/share/a.qixi", "a.qixi", "//server/share", "qixi",
       "//server/share/a.qixi"},
      {"file:////localhost/D:/x", "D:/x", "x", "D:", "", "D:/x"},
      {"file://localhost/home/u/x.tif", "/home/u/x.tif", "x.tif", "/home/u", "tif", "/home/u/x.tif"},
      {"file:/home/u/x.tif", "/home/u/x.tif", "x.tif", "/home/u", "tif", "/home/u/x.tif"},
      {"file:////server/share/x", "//server/share/x", "x", "//server/share", "", "//server/share/x"},
      {"FILE:///C:/x%20y", "C:/x y", "x y", "C:", "", "C:/x y"},
      {"file:///C:/100%.svs", "C:/100%.svs", "100%.svs", "C:", "svs", "C:/100%.svs"},
      {"file:///a+b%2bc%zz", "/a+b+c%zz", "a+b+c%zz", "/", "", "/a+b+c%zz"},
      {" \"C:\\x\\\" ", "C:/x", "x", "C:", "", "C:/x"},
      {"\\\\?\\C:\\x", "C:/x", "x", "C:", "", "C:/x"},
      {"\\\\?\\UNC\\srv\\sh", "//srv/sh", "sh", "//srv", "", "//srv/sh"},
      {"C:\\", "C:", "C:", "", "", "C:"},
      {"/", "/", "", "", "", "/"},
      {"//", "/", "", "", "", "/"},
      {"/a/b/", "/a/b", "b", "/a", "", "/a/b"},
      {"/a.txt", "/a.txt", "a.txt", "/", "txt", "/a.txt"},
      {"x.txt", "x.txt", "x.txt", "", "txt", "x.txt"},
      {"  \"\"  ", "", "", "", "", ""},
      {"", "", "", "", "", ""},
      {"/a/./b/../c", "/a/./b/../c", "c", "/a/./b/..", "", "/a/c"},
      {"/../a", "/../a", "a", "/..", "", "/a"},
      {"../a", "../a", "a", "..", "", "../a"},
      {"a/../../b", "a/../../b", "b", "a/../..", "", "../b"},
      {"C:\\a\\..\\..\\b", "C:/a/../../b", "b", "C:/a/../..", "", "C:/b"},
      {"C:\\a\\.\\b\\..\\c", "C:/a/./b/../c", "c", "C:/a/./b/..", "", "C:/a/c"},
      {"\\\\server\\share\\..\\x", "//server/share/../x", "x", "//server/share/..", "", "//server/x"},
      {"/a//b", "/a//b", "b", "/a", "", "/a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const qixFilename f(c.input);
    EXPECT_EQ(f, c.normal);
    EXPECT_EQ(f.GetName(), c.name);
    EXPECT_EQ(f.GetFolder(), c.folder);
    EXPECT_EQ(f.GetExtension(), c.extension);
    EXPECT_EQ(qixFilename(c.input, true), c.canonical);
    EXPECT_EQ(f.GetCanonical(), c.canonical);
    // Absolute paths stay absolute, whatever canonicalisation resolves.
    if (f.size() > 0 && f[0] == '/') {
      EXPECT_EQ(f.GetCanonical()[0], '/');
    }
  }
}

TEST(Filename, ExtensionsAndTemporaryNames)
{
  struct Case {
    const char* path;
    const char* extension;
    const char* withTemporary;
    const char* lastExtension;
    const char* withoutExtension;
    const char* withoutLastExtension;
  };
  // A double extension such as "ome.tiff" counts as one, except for the functions that ask for the
  // last extension. In "/d.x/.config" the folder's dot is ignored and the name's leading dot
  // starts an extension, which leaves an empty base name. A trailing dot, as in "x.", starts no
  // extension and stays in the name.
  const Case cases[] = {
      {"slide.QIXI", "QIXI", "QIXI", "QIXI", "slide", "slide"},
      {"x.ome.tiff", "ome.tiff", "ome.tiff", "tiff", "x", "x.ome"},
      {"a.tif.ktsctmp", "tif", "tif.ktsctmp", "ktsctmp", "a", "a.tif"},
      {"a.ktsctmp", "", "ktsctmp", "ktsctmp", "a", "a"},
      {"README", "", "", "", "README", "README"},
      {"/d.x/.config", "config", "config", "config", "", ""},
      {"/d/x.", "", "", "", "x.", "x."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const qixFilename f(c.path);
    EXPECT_EQ(f.GetExtension(false), c.extension);
    EXPECT_EQ(f.GetExtension(true), c.withTemporary);
    EXPECT_EQ(f.GetLastExtension(), c.lastExtension);
    EXPECT_EQ(f.GetNameWithoutExtension(), c.withoutExtension);
    EXPECT_EQ(f.GetBaseName(), c.withoutExtension);
    EXPECT_EQ(f.GetNameWithoutLastExtension(), c.withoutLastExtension);
  }
  // HasExtension compares without case and counts the temporary suffix as part of the extension,
  // so "tif" alone does not match here.
  EXPECT_FALSE(qixFilename("a.tif.ktsctmp").HasExtension("tif"));
  EXPECT_TRUE(qixFilename("a.tif.ktsctmp").HasExtension("TIF.KTSCTMP"));
  EXPECT_TRUE(qixFilename("/s/a.SVS").HasExtension("svs"));
  EXPECT_EQ(qixFilename("/s/a.SVS").GetExtensionLower(), "svs");

  qixFilename f("/s/a.tif");
  EXPECT_FALSE(f.IsTemporary());
  EXPECT_EQ(f.GetTemporaryName(), "/s/a.tif.ktsctmp");
  f.MakeTemporary();
  // The second call must change nothing, or the suffix would be doubled. MakeFinal below is held
  // to the same rule.
  f.MakeTemporary();
  EXPECT_EQ(f, "/s/a.tif.ktsctmp");
  EXPECT_TRUE(qixFilename("/s/a.tif.KtscTmp").IsTemporary());
  EXPECT_EQ(f.GetFinalName(), "/s/a.tif");
  f.MakeFinal();
  f.MakeFinal();
  EXPECT_EQ(f, "/s/a.tif");
}

TEST(Filename, BuildingPaths)
{
  // The normal forms "C:" and "/" must both end up with exactly one slash before the part, and an
  // empty path must not gain one, or "x" would become absolute.
  EXPECT_EQ(qixFilename("C:\\").Join("x"), "C:/x");
  EXPECT_EQ(qixFilename("/").Join("x"), "/x");
  EXPECT_EQ(qixFilename("").Join("x"), "x");
  // Trailing blanks and slashes of the part are cut. If nothing is left, as in the next line, no
  // separator is added either. A leading slash of the part is kept, hence "/a//x".
  EXPECT_EQ(qixFilename("/a").Join("b/ "), "/a/b");
  EXPECT_EQ(qixFilename("/a").Join("\\ "), "/a");
  EXPECT_EQ(qixFilename("/a").Join("/x"), "/a//x");
  // With true the part is first made a legal name: ":" becomes "-", "/" a blank and "?" a dot, so
  // the part cannot add a folder level.
  EXPECT_EQ(qixFilename("/a").Join("x:y/z?", true), "/a/x-y z.");
  EXPECT_EQ(qixFilename("/a").JoinParts({"b", "", "c"}), "/a/b/c");
  EXPECT_EQ(qixFilename("/a/b.svs").GetSibling("c.svs"), "/a/c.svs");
  EXPECT_EQ(qixFilename("/a/b.svs").GetSiblingParts({"d", "e.svs"}), "/a/d/e.svs");

  qixFilename noFolder("a");
  // SetName leaves a path without a folder as it is.
  noFolder.SetName("b");
  EXPECT_EQ(noFolder, "a");
  qixFilename f("/s/old.ome.tiff");
  // The whole double extension is kept, and RemoveExtension below cuts it in one go.
  f.ReplaceBaseName("new");
  EXPECT_EQ(f, "/s/new.ome.tiff");
  f.RemoveExtension();
  EXPECT_EQ(f, "/s/new");
  f.RemoveExtension();
  EXPECT_EQ(f, "/s/new");
  f.ReplaceBaseName("plain");
  EXPECT_EQ(f, "/s/plain");
  qixFilename windows("C:/a/b");
  // From here on the object holds backslashes, not the normal form.
  windows.ToBackslashes();
  EXPECT_EQ(windows, "C:\\a\\b");

  qixFilename assigned;
  assigned = "\"/x/y/\"";
  EXPECT_EQ(assigned, "/x/y");
  EXPECT_TRUE(qixFilename("").GetWidePath().empty());
  // The wide path is UTF-16: "é" takes two bytes in the UTF-8 text and one unit here.
  EXPECT_EQ(qixFilename("/é").GetWidePath(), u"/é");
}

TEST(Filename, AbbreviationLegalNamesAndNumbers)
{
  // The number decides whether to shorten and does not bound the result: the file name is kept
  // whole, so ".../file.txt" has 12 characters against a limit of 10.
  EXPECT_EQ(qixFilename("C:\\very\\long\\path\\file.txt").GetAbbreviated(10), ".../file.txt");
  EXPECT_EQ(qixFilename("/a/b").GetAbbreviated(10), "/a/b");
  EXPECT_EQ(qixFilename("/a/averyveryverylongname").GetAbbreviated(5), ".../averyveryverylongname");
  // Length is counted in characters: this path has 5 of them in 8 bytes, so a limit of 5 leaves it
  // alone.
  EXPECT_EQ(qixFilename("/ää/ö").GetShortenedPath(5), "/ää/ö");

  // Each illegal character is replaced by exactly one other, so the length does not change.
  EXPECT_EQ(MakeLegalFileName("a\\b/c<d>e\"f?g:h*i|j"), "a b c(d)e'f.g-h i j");
  EXPECT_EQ(MakeSafeFileName("ok name.txt"), "ok name.txt");

  // The second argument limits the digits: 2 admits "12" and refuses "123", while 0 sets no limit.
  // The text "0" is refused, as are a sign, a letter and empty text.
  EXPECT_FALSE(IsPlainNumber("0", 0));
  EXPECT_FALSE(IsPlainNumber("123", 2));
  EXPECT_TRUE(IsPlainNumber("12", 0));
  EXPECT_TRUE(IsPlainNumber("12", 2));
  EXPECT_FALSE(IsPlainNumber("", 0));
  EXPECT_FALSE(IsPlainNumber("1a", 0));
  EXPECT_FALSE(IsPlainNumber("-1", 0));
}

}  // namespace
