#pragma once
// qixVariant: the one dynamically typed value of the system. Metadata values,
// settings, XML attribute and element values, SQL parameters and cells, URL
// query values and option maps hold variants. A variant is null or holds a
// bool, a signed 64-bit integer, a double, a UTF-8 string or a byte block,
// and converts between them on demand with fixed rules.
//
// Ownership: a string or binary variant owns exactly one heap object; copies
// are deep (a copied binary value keeps the buffer's name). Null, bool,
// integer and double values never allocate.
//
// Numbers in text: parsing accepts both "," and "." as the decimal separator
// in every locale ("1,5" and "1.5" both read as 1.5; a thousands separator
// spoils the value: "1,000.5" reads as 1). Doubles are written with "%f",
// using the runtime locale's separator unless asked for the "." form.
//
// Failures (qixException, written to the log when raised):
//   code 10 "Attempted variant conversion from binary to other type.":
//           reading a binary value as a number, bool or text, and GetBuffer
//           of any value that is not binary.
//   code 9  "<value> -> long long" for an unsigned 64-bit value of 2^63 or
//           more (the variant is then null); "<value text> -> int" (or
//           "word", "dword") from GetInt, GetWord, GetDWord out of range.
//
// Thread-safety: a plain value, not synchronised. The locale's decimal point
// is read once per process, on first use.
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <type_traits>

class qixVariant final {
 public:
  enum Type : std::int32_t {
    TypeNull = 0,
    TypeBool = 1,
    TypeInteger = 2,
    TypeDouble = 3,
    TypeString = 4,
    TypeBinary = 5,
  };

  qixVariant() noexcept = default;
  // Integers: signed values sign-extended, unsigned ones zero-extended. The
  // flag nullIfZero leaves the variant null for the value 0.
  qixVariant(char value);
  qixVariant(signed char value);
  qixVariant(unsigned char value);
  qixVariant(short value);
  qixVariant(unsigned short value);
  qixVariant(int value, bool nullIfZero = false);
  qixVariant(unsigned int value, bool nullIfZero = false);
  qixVariant(long value, bool nullIfZero = false);
  qixVariant(long long value, bool nullIfZero = false);
  // Throws code 9 for 2^63 or more.
  qixVariant(unsigned long value, bool nullIfZero = false);
  qixVariant(unsigned long long value, bool nullIfZero = false);
  // Held as a double; nullIfZero leaves the variant null for a value equal
  // to 0 (a NaN is stored).
  qixVariant(float value, bool nullIfZero = false);
  qixVariant(double value, bool nullIfZero = false);
  qixVariant(bool value);
  // Text is copied; nullIfEmpty leaves the variant null for an empty text.
  qixVariant(const qixString& value, bool nullIfEmpty = false);
  qixVariant(const char* value, bool nullIfEmpty = false);  // null pointer: null variant
  // UTF-16 text, held as UTF-8.
  qixVariant(const qixWideString& value);
  qixVariant(const char16_t* value);  // null pointer: null variant
  // Any other pointer would silently become a bool.
  template <class T>
  qixVariant(const T* value) = delete;
  // Binary: a copy of the block and its name.
  qixVariant(const qixBuffer& value);

  qixVariant(const qixVariant& other);
  qixVariant(qixVariant&& other) noexcept;
  ~qixVariant();

  // Every assignment releases the old payload first; assigning a variant to
  // itself keeps its value. The unsigned 64-bit forms throw code 9 for 2^63
  // or more and leave the variant null.
  qixVariant& operator=(const qixVariant& other);
  qixVariant& operator=(qixVariant&& other) noexcept;
  qixVariant& operator=(char value);
  qixVariant& operator=(signed char value);
  qixVariant& operator=(unsigned char value);
  qixVariant& operator=(short value);
  qixVariant& operator=(unsigned short value);
  qixVariant& operator=(int value);
  qixVariant& operator=(unsigned int value);
  qixVariant& operator=(long value);
  qixVariant& operator=(long long value);
  qixVariant& operator=(unsigned long value);
  qixVariant& operator=(unsigned long long value);
  qixVariant& operator=(float value);
  qixVariant& operator=(double value);
  qixVariant& operator=(bool value);
  qixVariant& operator=(const qixString& value);
  qixVariant& operator=(const char* value);
  qixVariant& operator=(const qixWideString& value);
  qixVariant& operator=(const char16_t* value);
  template <class T>
  qixVariant& operator=(const T* value) = delete;
  qixVariant& operator=(const qixBuffer& value);

  // Flagged setters: the value, or null for 0 (or the empty text) when the
  // flag is set.
  void Set(int value, bool nullIfZero);
  void Set(std::int64_t value, bool nullIfZero);
  void Set(long long value, bool nullIfZero) { Set(static_cast<std::int64_t>(value), nullIfZero); }
  void Set(float value, bool nullIfZero);
  void Set(double value, bool nullIfZero);
  void Set(const qixString& value, bool nullIfEmpty);

  Type GetType() const noexcept { return m_type; }
  bool IsNull() const noexcept { return m_type == TypeNull; }
  bool IsSet() const noexcept { return m_type != TypeNull; }
  // Releases the payload; the variant becomes null.
  void Clear() noexcept;

  // null 0; bool and integer as held; double truncated toward zero (NaN 0,
  // beyond the 64-bit range the nearest limit); text: leading white space
  // and a sign accepted, digits up to the first non-digit, none gives 0,
  // beyond the range the nearest limit. Binary throws code 10.
  std::int64_t GetInt64() const;
  long long GetLongLong() const { return GetInt64(); }
  // GetInt64 checked against the type's range; outside it throws code 9
  // with GetString() + " -> " + typeName.
  std::int64_t GetIntegerInRange(std::int64_t minimum, std::int64_t maximum,
                                 const char* typeName) const;
  int GetInt() const;                  // range of int, "int"
  std::uint16_t GetWord() const;       // 0..65535, "word"
  std::uint32_t GetDWord() const;      // 0..4294967295, "dword"

  // null 0.0; bool and integer converted; text: the longest prefix that reads
  // as a number, 0.0 when none. Binary throws code 10.
  double GetDouble() const;
  float GetFloat() const { return static_cast<float>(GetDouble()); }

  // Text "True", "Yes", "On" give true and "False", "No", "Off" false,
  // compared without case; every other value is GetInt64() != 0 (so "2" is
  // true, "0.5" and "abc" false). Binary throws code 10.
  bool GetBool() const;

  // null the empty text; bool and integer in signed decimal ("1"/"0" for a
  // bool); double "%f" with the runtime locale's separator, or with "." when
  // localised is false; text a copy. Binary throws code 10.
  qixString GetString(bool localised = true) const;

  // A copy of the binary payload (same bytes, same name); any other type
  // throws code 10.
  qixBuffer GetBuffer() const;

  // The string payload prepared for the runtime's number parsers: with the
  // user locale's decimal point "." every "," becomes "."; otherwise every
  // "." becomes that decimal point. Empty for a value that is not text.
  qixString GetNumericText() const;

  // Payload size in bytes: 8 for bool, integer and double, the buffer's size
  // for binary, the text's length in bytes for a string (0 exactly when it is
  // empty), 0 for null.
  std::uint32_t GetDataSize() const noexcept;
  // The payload's bytes: the 8-byte payload for bool, integer and double; the
  // buffer's first byte for binary (null when empty); the text's characters
  // for a string; null for null. Valid until the variant changes.
  const void* GetRawData() const noexcept;

  operator int() const { return GetInt(); }
  operator unsigned short() const { return GetWord(); }
  operator unsigned int() const { return GetDWord(); }
  operator long() const { return GetInt64(); }
  operator long long() const { return GetLongLong(); }
  operator float() const { return GetFloat(); }
  operator double() const { return GetDouble(); }
  operator bool() const { return GetBool(); }
  operator qixString() const { return GetString(true); }

  // Equality by the left operand's type: null equals only null; bool and
  // integer compare GetInt64 (so 1, true and "1" are equal); double compares
  // GetDouble (NaN never equal); text compares GetString byte for byte (case
  // matters); binary equals only binary with the same bytes. A conversion
  // failure inside the comparison (a binary right operand) gives false.
  // Never throws.
  bool operator==(const qixVariant& other) const noexcept;
  bool operator!=(const qixVariant& other) const noexcept { return !(*this == other); }

  // Ordering: null before every set value, then binary values (by bytes),
  // then the rest compared by the left operand's type: bool and integer by
  // GetInt64, double by GetDouble (false when either is NaN), text by
  // GetString bytewise (a proper prefix is less). A conversion failure inside
  // the comparison (a binary right operand) makes "<" false and ">" true.
  // Never throws.
  bool operator<(const qixVariant& other) const noexcept;
  bool operator>(const qixVariant& other) const noexcept;

 private:
  void SetInt64Value(std::int64_t value);
  void SetUnsignedValue(std::uint64_t value);
  void SetDoubleValue(double value);
  void SetBoolValue(bool value);
  void SetStringValue(const qixString& value);
  void SetBufferValue(const qixBuffer& value);
  void CopyFrom(const qixVariant& other);
  [[noreturn]] void ThrowBinaryConversion() const;

  Type m_type = TypeNull;
  union Payload {
    std::int64_t integer;
    double real;
    qixString* text;
    qixBuffer* binary;
  } m_value{0};
};

// Comparisons with plain numbers, so that "v == 5" picks the variant rule
// rather than a built-in comparison through a conversion operator. They throw
// only where building a variant from the number throws.
template <class T>
  requires std::is_arithmetic_v<T>
bool operator==(const qixVariant& a, T b)
{
  return a == qixVariant(b);
}
template <class T>
  requires std::is_arithmetic_v<T>
bool operator!=(const qixVariant& a, T b)
{
  return !(a == qixVariant(b));
}
template <class T>
  requires std::is_arithmetic_v<T>
bool operator<(const qixVariant& a, T b)
{
  return a < qixVariant(b);
}
template <class T>
  requires std::is_arithmetic_v<T>
bool operator>(const qixVariant& a, T b)
{
  return a > qixVariant(b);
}
template <class T>
  requires std::is_arithmetic_v<T>
bool operator<(T a, const qixVariant& b)
{
  return qixVariant(a) < b;
}
template <class T>
  requires std::is_arithmetic_v<T>
bool operator>(T a, const qixVariant& b)
{
  return qixVariant(a) > b;
}
