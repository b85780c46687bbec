// Choosing a slide's default profile: keys from the scanner model, part,
// serial number and gamma; profile files before the built-in table; keys
// that are not plain names never reach the file system.
#include "ColourTestSupport.h"
#include "ProfileBytes.h"

using namespace colourtest;

TEST(ColourProfileChoice, KeysFromModelPartSerialAndGamma)
{
  struct Case {
    const char* model;
    int part, illumination, serial;
    bool gammaProfiles;
    float gamma;
    const char* primary;
    const char* fallback;
  };
  const Case cases[] = {
      {"K22418", 1, 0, 157, false, 0.0f, "K22418_MA_00", "K22418_MA_00"},
      {"K22418", 1, 0, 158, false, 0.0f, "K22418_MA_01", "K22418_MA_01"},
      {"K22418", 0, 0, 158, false, 0.0f, "K22418_MI_00", "K22418_MI_00"},
      {"K22317", 2, 12, 1, false, 1.8f, "K22317_LA_00", "K22317_LA_00"},
      {"K22317-01MD", 0, 16, 1, false, 0.0f, "K22317MD_MI_00", "K22317MD_MI_00"},
      {"K23519-01MD", 0, 0, 1, false, 0.0f, "K23519_MI_00", "K23519_MI_00"},
      {"K12345", 0, 0, 1, true, 1.0f, "", "GAMMA_1_0"},   // default 2.2: no model key
      {"K22317", 0, 0, 1, true, 2.2f, "", "GAMMA_2_2"},
      {"K22317", 0, 0, 1, true, 1.8f, "K22317_MI_00", "GAMMA_1_8"},
      {"K22317", 0, 0, 1, true, 2.0f, "", ""},            // no gamma profile either
      {"K22317", 0, 1, 1, true, 0.0f, "", ""},            // fluorescence
      {"K22317", 3, 0, 1, true, 0.0f, "", ""},            // no such part
      {"", 0, 0, 1, true, 2.2f, "", ""},                  // no model
  };
  for (const Case& c : cases) {
    const qixColorProfileChoice choice =
        SelectBuiltInColorProfile(c.model, c.part, c.illumination, c.serial, c.gammaProfiles, c.gamma);
    EXPECT_EQ(choice.primary, c.primary) << c.model << " part " << c.part << " gamma " << c.gamma;
    EXPECT_EQ(choice.fallback, c.fallback) << c.model << " part " << c.part << " gamma " << c.gamma;
  }
}

TEST(ColourProfileChoice, DefaultProfilesComeFromFilesThenTheTable)
{
  const ScopedProfileFolder folder("choice");
  EXPECT_EQ(GetDefaultColorProfile("K22317", 0, 0, 1, false, 0.0f).get(),
            FindBuiltInColorProfile("K22317_MI_00").get());
  EXPECT_FALSE(GetDefaultColorProfile("K22317", 1, 0, 1, false, 0.0f));  // no macro profile
  EXPECT_FALSE(GetDefaultColorProfile("K22317", 0, 1, 1, true, 0.0f));
  const qixColorProfilePtr gamma = GetDefaultColorProfile("K22317", 1, 0, 1, true, 1.8f);
  ASSERT_TRUE(gamma);
  EXPECT_EQ(gamma->GetName(), "Gamma 1.8");

  // A file of the folder replaces the built-in profile of its key.
  WriteFile(folder.Icc() / "GAMMA_2_2.icc", BytesOf("GAMMA_1_0"));
  const qixColorProfilePtr file = MakeColorProfile("GAMMA_2_2");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetSourceKind(), qixColorProfile::SourceFile);
  EXPECT_EQ(file->GetName(), "GAMMA_2_2.icc");
  EXPECT_EQ(file->GetSourceDetails(), "GAMMA_2_2.icc");
  EXPECT_EQ(file->GetBytes().GetSize(), 728u);
  // Keys compare with case in the table, but file names are the file
  // system's business; an unknown key finds nothing.
  EXPECT_FALSE(MakeColorProfile("K99999_MI_00"));
  EXPECT_EQ(MakeColorProfile("GAMMA_1_8").get(), FindBuiltInColorProfile("GAMMA_1_8").get());
}

TEST(ColourProfileChoice, KeysThatAreNotPlainNamesNeverBecomePaths)
{
  const ScopedProfileFolder folder("paths");
  WriteFile(folder.Root() / "outside.icc", BytesOf("GAMMA_2_2"));
  std::filesystem::create_directories(folder.Icc() / "sub");
  WriteFile(folder.Icc() / "sub" / "inner.icc", BytesOf("GAMMA_2_2"));
  for (const char* key : {"../outside", "sub/inner", "sub\\inner", "./GAMMA_X", "..", "a.b", "C:x", "",
                          "GAMMA_2_2 ", "/etc/passwd"}) {
    EXPECT_FALSE(IsValidColorProfileKey(key)) << key;
    EXPECT_FALSE(MakeColorProfile(key)) << key;
  }
  for (const char* key : {"K22317_MI_00", "K22317MD_MA_01", "GAMMA_2_2", "a-b"})
    EXPECT_TRUE(IsValidColorProfileKey(key)) << key;
  EXPECT_FALSE(IsValidColorProfileKey(std::string(65, 'K')));
}

TEST(ColourProfileChoice, SourceDetailsShowModelNames)
{
  EXPECT_EQ(qixColorProfile("K22317", {1, 2, 3}).GetSourceDetails(), "Ostrel A4 (K22317)");
  EXPECT_EQ(qixColorProfile("GAMMA_2_2", {1}).GetSourceDetails(), "GAMMA_2_2");
  EXPECT_EQ(FindBuiltInColorProfile("GAMMA_2_2")->GetSourceDetails(), "Gamma 2.2");
  qixBuffer bytes;
  bytes.Assign("x", 1, "x");
  const qixColorProfile embedded(bytes);
  EXPECT_EQ(embedded.GetSourceKind(), qixColorProfile::SourceEmbedded);
  EXPECT_EQ(embedded.GetSourceDetails(), "");
}
