#include "foundation/qixMetadataKey.h"

#include <gtest/gtest.h>

namespace {

TEST(MetadataKey, FullNameSplitsAtTheFirstDot)
{
  struct Case { const char* fullName; const char* category; const char* key; const char* rebuilt; };
  const Case cases[] = {
      {"Image.Width.Unit", "Image", "Width.Unit", "Image.Width.Unit"},
      {"Width", "Width", "Width", "Width.Width"},
      {"", "", "", "."},
      {".Key", "", "Key", ".Key"},
      {"Cat.", "Cat", "", "Cat."},
      {"qixImage.SlideImage", "qixImage", "SlideImage", "qixImage.SlideImage"},
  };
  for (const Case& c : cases) {
    const qixMetadataKey key(qixString(c.fullName));
    EXPECT_EQ(key.GetCategory(), c.category) << c.fullName;
    EXPECT_EQ(key.GetKey(), c.key) << c.fullName;
    EXPECT_EQ(key.GetFullName(), c.rebuilt) << c.fullName;
  }
  EXPECT_EQ(qixMetadataKey("qixImage", "Lens").GetFullName(), "qixImage.Lens");
}

TEST(MetadataKey, EqualityIgnoresCaseAndAttributes)
{
  qixMetadataKey other("image", "WIDTH");
  other.SetAttribute("SubImage", 2);
  EXPECT_TRUE(qixMetadataKey("Image", "Width") == other);
  EXPECT_FALSE(qixMetadataKey("Image", "Width") != other);
  EXPECT_TRUE(qixMetadataKey(qixString("Image.Width")) == qixMetadataKey(qixString("IMAGE.width")));
  EXPECT_FALSE(qixMetadataKey("Image", "Width") == qixMetadataKey("Image", "Height"));
  EXPECT_FALSE(qixMetadataKey("Image", "Width") == qixMetadataKey("Label", "Width"));
  // The split matters, not the full text.
  EXPECT_FALSE(qixMetadataKey("a.b", "c") == qixMetadataKey("a", "b.c"));
}

TEST(MetadataKey, AttributesByNameWithoutCase)
{
  qixMetadataKey key("qixImage", "FocusPoint");
  EXPECT_TRUE(key.GetAttribute("SubImage").IsNull());
  key.SetAttribute("SubImage", 3);
  EXPECT_EQ(key.GetAttribute("subimage").GetInt(), 3);
  key.SetAttribute("SUBIMAGE", "4");
  EXPECT_EQ(key.GetAttributes().size(), 1u);
  EXPECT_EQ(key.GetAttribute("SubImage").GetString(), "4");
  key.SetAttribute("Axis", "x");

  qixMetadataKey copy = key;
  copy.SetAttribute("Axis", "y");
  EXPECT_EQ(key.GetAttribute("Axis").GetString(), "x");  // copies are deep
  copy = copy;
  EXPECT_EQ(copy.GetAttribute("axis").GetString(), "y");

  EXPECT_EQ(key.RemoveAttribute("subImage"), 1u);
  EXPECT_EQ(key.RemoveAttribute("SubImage"), 0u);
  EXPECT_TRUE(key.GetAttribute("SubImage").IsNull());
  EXPECT_EQ(key.GetAttributes().size(), 1u);
}

TEST(MetadataKey, ValidOnlyWithBothParts)
{
  EXPECT_TRUE(qixMetadataKey("Image", "Width").IsValid());
  EXPECT_FALSE(qixMetadataKey("", "Width").IsValid());
  EXPECT_FALSE(qixMetadataKey("Image", "").IsValid());
  EXPECT_FALSE(qixMetadataKey().IsValid());
  EXPECT_TRUE(qixMetadataKey(qixString("Width")).IsValid());
}

}  // namespace
