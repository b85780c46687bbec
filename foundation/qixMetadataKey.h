#pragma once
// qixMetadataKey: the address of one metadata value of an image, made of a
// category and a key name (full name "category.key"), both compared without
// case, plus optional attributes that qualify one use of the key ("SubImage":
// the sub-image index, "Axis", "PointNo"). Attributes never take part in
// equality. The built-in keys are constants shared by all image formats.
//
// A plain value: copies are deep, nothing fails (a missing attribute reads as
// a null variant). Constants are read-only and may be read from any thread.
#include "foundation/qixMap.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

class qixMetadataKey final {
 public:
  qixMetadataKey() = default;
  qixMetadataKey(const qixString& category, const qixString& key);
  // Split at the first ".": "Image.Width.Unit" gives "Image" and
  // "Width.Unit"; a text without "." gives the whole text as both parts.
  explicit qixMetadataKey(const qixString& fullName);

  // Categories and keys equal without case; attributes ignored.
  bool operator==(const qixMetadataKey& other) const;
  bool operator!=(const qixMetadataKey& other) const { return !(*this == other); }

  // category + "." + key.
  qixString GetFullName() const;
  qixString GetCategory() const { return m_category; }
  qixString GetKey() const { return m_key; }
  // Both parts non-empty.
  bool IsValid() const { return !m_category.empty() && !m_key.empty(); }

  // Sets or replaces an attribute (names compare without case).
  void SetAttribute(const qixString& name, const qixVariant& value);
  // The attribute's value, or a null variant.
  qixVariant GetAttribute(const qixString& name) const;
  // Returns the number removed (0 or 1).
  std::size_t RemoveAttribute(const qixString& name);
  const qixObjectMap<qixVariant>& GetAttributes() const { return m_attributes; }

 private:
  qixString m_category;
  qixString m_key;
  qixObjectMap<qixVariant> m_attributes;
};
