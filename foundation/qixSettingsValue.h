#pragma once
// The value of one setting: a single variant, a map of named values, or an
// array of values of one kind. Values are created by the settings manager
// and its stores, shared through std::shared_ptr, compared to decide whether
// listeners hear of a change, converted to plain variants, and written as
// JSON.
//
// Every value carries a null mark (nothing stored) and a secret mark (to be
// stored enciphered). Refusals raise qixException code 8 ("Invalid
// parameter") with the operation's name as the message, logged when raised.
//
// Ownership and threads: values are owned through std::shared_ptr; map and
// array entries are shared pointers too, and may be empty pointers, which
// every operation takes as null values. Values are not locked: a value is
// changed only before it is shared (or under the settings manager's lock)
// and may then be read from any thread.
#include "foundation/qixBuffer.h"
#include "foundation/qixJsonWriter.h"
#include "foundation/qixMap.h"
#include "foundation/qixVariant.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixSettingsValue;

using qixSettingsValuePtr = std::shared_ptr<qixSettingsValue>;
// A map's entries: names compared without case; a missing name reads as an
// empty pointer.
using qixSettingsValueMap = qixObjectMap<qixSettingsValuePtr>;
using qixSettingsValueArray = std::vector<qixSettingsValuePtr>;

// How ConvertTypes types a named value.
enum qixSettingsValueTypeDetails : std::int32_t {
  qixSettingsTypeBool = 0,
  qixSettingsTypeInteger = 1,  // 64-bit
  qixSettingsTypeDouble = 2,
  qixSettingsTypeKeep = 3,     // as stored
  qixSettingsTypeObject = 4,   // an array of at most one entry reads as a map
  qixSettingsTypeNone = 5,     // no detail
};
using qixSettingsTypeDetailsMap = qixObjectMap<qixSettingsValueTypeDetails>;

class qixSettingsValue {
 public:
  enum Kind : std::int32_t { KindSingle = 1, KindMap = 2, KindArray = 3 };

  qixSettingsValue(std::int32_t kind, bool null) : m_null(null), m_kind(kind) {}
  virtual ~qixSettingsValue() = default;
  qixSettingsValue(const qixSettingsValue&) = delete;
  qixSettingsValue& operator=(const qixSettingsValue&) = delete;

  // A new null value of this kind (arrays keep entry name and sub type).
  // Refuses "qixSettingsValue::CreateNull" for a kind other than 1 to 3.
  virtual qixSettingsValuePtr CreateNull() const;

  // A new value typed by the details; this value is not changed. A single
  // value looks its own `name` up (missing: keep); a map converts each entry
  // under the entry's name; an array looks `name` up (missing: no detail):
  // detail 4 with fewer than two entries gives a map of the one entry under
  // the entry name, anything else an array of the entries converted under
  // `name`. Boolean, integer and double details use the variant's
  // conversions and pass their failures on (a binary value raises code 10).
  virtual qixSettingsValuePtr ConvertTypes(const qixSettingsTypeDetailsMap& details,
                                           const qixString& name) const = 0;

  // Writes the value as one JSON value, compact or indented as the writer
  // lays it out; false when the writer refuses (a NaN or infinite double,
  // written as null). Null values write `null`; maps and arrays leave out
  // their null entries.
  virtual bool WriteJson(qixJsonWriterBase& writer) const = 0;

  // The array's sub type (1 singles, 2 maps); other kinds refuse
  // "qixSettingsValue::GetSubType".
  virtual std::int32_t GetSubType() const;
  // The array's flags; 0 for other kinds.
  virtual std::int32_t GetArrayFlags() const;
  // Sets the secret mark; maps and arrays mark every entry (recursively)
  // instead of themselves.
  virtual void SetSecret(bool secret);
  // The array's entry name; other kinds refuse "invalid GetArrayEntryName type".
  virtual qixString GetArrayEntryName() const;

  // The array's entries; the writable form clears the null mark first.
  // Other kinds refuse "GetRawArray".
  virtual qixSettingsValueArray& GetRawArray();
  virtual const qixSettingsValueArray& GetRawArray() const;
  // The map's entries; the writable form clears the null mark first. Other
  // kinds refuse "GetRawMap".
  virtual qixSettingsValueMap& GetRawMap();
  virtual const qixSettingsValueMap& GetRawMap() const;
  // A copy of the map's entries sharing the entry objects. An array of one
  // entry gives that entry under the entry name, of none an empty map, of
  // more refuses "qixArraySettingsValue::GetRawMapResolvingAmbiguity". A
  // null single gives an empty map; a set one refuses
  // "GetRawMapResolvingAmbiguity".
  virtual qixSettingsValueMap GetRawMapResolvingAmbiguity() const;

  // Stores a copy in a single value (null mark = the variant is null).
  // Other kinds refuse "invalid set setting type (Single)".
  virtual void SetSingle(const qixVariant& value);
  // The stored form of a single value: "secret(...)" around its text
  // enciphered with the key; null for a null value. A set value of another
  // kind refuses "invalid get setting type (Single)". May raise what
  // EncodeSecretText raises.
  virtual qixVariant GetSingleSecret(const qixBuffer& cipherKey) const;
  // A single value's variant, or a copy of `defaultValue` when it is null.
  // Other kinds: null gives a null variant, set gives `defaultValue`.
  virtual qixVariant GetSingle(const qixVariant& defaultValue) const;
  // Every entry's GetSingle (null default). An array of one entry gives
  // {entry name: its variant}; of two or more refuses
  // "qixArraytSettingsValue::GetMap". Null values of any kind give an empty
  // map; other set values refuse "invalid get setting type (Map)".
  virtual qixObjectMap<qixVariant> GetMap() const;
  // Every entry's GetSingle (null default), in order. Null values of any
  // kind give an empty list; others refuse "invalid get setting type (Array)".
  virtual std::vector<qixVariant> GetArray() const;
  // Every entry's GetMap, in order. Null values of any kind give an empty
  // list; others refuse "invalid get setting type (ArrayOfObjects)".
  virtual std::vector<qixObjectMap<qixVariant>> GetArrayOfObjects() const;

  bool IsNull() const { return m_null; }
  bool HasValue() const { return !m_null; }
  std::int32_t GetType() const { return m_kind; }
  bool IsSecret() const { return m_secret; }

  // Different kinds differ. Singles compare their variants (qixVariant's
  // inequality); maps differ in size, in a name missing from the other
  // (without case) or in any entry; arrays in size or in any entry by
  // position. The null marks of maps and arrays are not compared: a null map
  // equals an empty one. Refuses "qixSettingsValue::operator!=" for an
  // unknown kind.
  bool operator!=(const qixSettingsValue& other) const;

 protected:
  void SetNullMark(bool null) { m_null = null; }

 private:
  bool m_null;
  std::int32_t m_kind;
  bool m_secret = false;
};

class qixSingleSettingsValue final : public qixSettingsValue {
 public:
  // A null value holding a null variant.
  qixSingleSettingsValue();
  explicit qixSingleSettingsValue(const qixVariant& value);
  // The form a store reads: a text in the stored secret form is deciphered
  // with the key (DecodeSecretText); every other variant is kept. A secret
  // that fails its check makes a null value. Never raises for bad input.
  qixSingleSettingsValue(const qixVariant& value, const qixBuffer& cipherKey);

  static std::shared_ptr<qixSingleSettingsValue> Create();
  static std::shared_ptr<qixSingleSettingsValue> Create(const qixVariant& value);
  static std::shared_ptr<qixSingleSettingsValue> Create(const qixVariant& value,
                                                        const qixBuffer& cipherKey);

  qixSettingsValuePtr ConvertTypes(const qixSettingsTypeDetailsMap& details,
                                   const qixString& name) const override;
  bool WriteJson(qixJsonWriterBase& writer) const override;
  void SetSingle(const qixVariant& value) override;
  qixVariant GetSingleSecret(const qixBuffer& cipherKey) const override;
  qixVariant GetSingle(const qixVariant& defaultValue) const override;

 private:
  qixVariant m_value;
};

class qixMapSettingsValue final : public qixSettingsValue {
 public:
  // A null map with no entries.
  qixMapSettingsValue();
  // Unless null, every pair becomes an entry holding a new single value.
  qixMapSettingsValue(const qixObjectMap<qixVariant>& values, bool null);

  static std::shared_ptr<qixMapSettingsValue> Create();
  static std::shared_ptr<qixMapSettingsValue> Create(const qixObjectMap<qixVariant>& values,
                                                     bool null);

  qixSettingsValuePtr ConvertTypes(const qixSettingsTypeDetailsMap& details,
                                   const qixString& name) const override;
  bool WriteJson(qixJsonWriterBase& writer) const override;
  void SetSecret(bool secret) override;
  qixSettingsValueMap& GetRawMap() override;
  const qixSettingsValueMap& GetRawMap() const override;
  qixSettingsValueMap GetRawMapResolvingAmbiguity() const override;
  qixObjectMap<qixVariant> GetMap() const override;

 private:
  qixSettingsValueMap m_entries;
};

class qixArraySettingsValue final : public qixSettingsValue {
 public:
  // An empty array.
  qixArraySettingsValue(const qixString& entryName, std::int32_t subType,
                        std::int32_t arrayFlags, bool null);
  // Sub type 1: unless null, every variant becomes a new single value.
  qixArraySettingsValue(const qixString& entryName, const std::vector<qixVariant>& values,
                        bool null);
  // Sub type 2: unless null, every map becomes a new map value.
  qixArraySettingsValue(const qixString& entryName,
                        const std::vector<qixObjectMap<qixVariant>>& maps, bool null);

  static std::shared_ptr<qixArraySettingsValue> Create(const qixString& entryName,
                                                       std::int32_t subType,
                                                       std::int32_t arrayFlags, bool null);
  static std::shared_ptr<qixArraySettingsValue> Create(const qixString& entryName,
                                                       const std::vector<qixVariant>& values,
                                                       bool null);
  static std::shared_ptr<qixArraySettingsValue> Create(
      const qixString& entryName, const std::vector<qixObjectMap<qixVariant>>& maps, bool null);

  qixSettingsValuePtr CreateNull() const override;
  qixSettingsValuePtr ConvertTypes(const qixSettingsTypeDetailsMap& details,
                                   const qixString& name) const override;
  bool WriteJson(qixJsonWriterBase& writer) const override;
  std::int32_t GetSubType() const override { return m_subType; }
  std::int32_t GetArrayFlags() const override { return m_arrayFlags; }
  void SetSecret(bool secret) override;
  qixString GetArrayEntryName() const override { return m_entryName; }
  qixSettingsValueArray& GetRawArray() override;
  const qixSettingsValueArray& GetRawArray() const override;
  qixSettingsValueMap GetRawMapResolvingAmbiguity() const override;
  qixObjectMap<qixVariant> GetMap() const override;
  std::vector<qixVariant> GetArray() const override;
  std::vector<qixObjectMap<qixVariant>> GetArrayOfObjects() const override;

 private:
  qixSettingsValueArray m_entries;
  qixString m_entryName;
  std::int32_t m_subType;
  std::int32_t m_arrayFlags;
};
