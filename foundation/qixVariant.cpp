#include "foundation/qixVariant.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <locale.h>

namespace {

const char* const kBinaryConversionMessage = "Attempted variant conversion from binary to other type.";
constexpr std::uint64_t kFirstUnrepresentable = 1ull << 63;

// The decimal point of the user's default locale, read once per process. Two
// threads may both compute it on first use; they store the same byte.
char UserDecimalPoint()
{
  static std::atomic<char> cached{'\0'};
  char point = cached.load(std::memory_order_relaxed);
  if (point == '\0') {
    try {
      point = std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
    } catch (const std::exception&) {
      point = '.';  // the environment names a locale this system lacks
    }
    if (point == '\0')
      point = '.';
    cached.store(point, std::memory_order_relaxed);
  }
  return point;
}

// The "C" locale for parsing numbers whose separator has been made ".",
// whatever locale the runtime currently uses.
locale_t ClassicLocale()
{
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}

std::int64_t ParseInt64(const qixString& text)
{
  // strtoll skips leading white space, takes a sign, stops at the first
  // non-digit and saturates at the 64-bit limits.
  return std::strtoll(text.c_str(), nullptr, 10);
}

double ParseDouble(const qixString& text)
{
  // The leading decimal number: blanks, an optional sign, digits with ","
  // or "." as the separator, an optional exponent; 0 when there is none.
  // strtod alone would also take hexadecimal, "nan" and "inf", which a
  // stored number never means. Parsing the copy under the "C" locale gives
  // the same value whatever locale the runtime uses. A value too large for
  // a double reads as an infinity of its sign.
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
    ++p;
  qixString number;
  if (*p == '+' || *p == '-')
    number.push_back(*p++);
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; ++p, digits = true)
    number.push_back(*p);
  if (*p == '.' || *p == ',') {
    number.push_back('.');
    for (++p; *p >= '0' && *p <= '9'; ++p, digits = true)
      number.push_back(*p);
  }
  if (!digits)
    return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-')
      ++q;
    if (*q >= '0' && *q <= '9') {
      number.append(p, q);
      for (; *q >= '0' && *q <= '9'; ++q)
        number.push_back(*q);
    }
  }
  return strtod_l(number.c_str(), nullptr, ClassicLocale());
}

std::int64_t TruncateToInt64(double value)
{
  if (std::isnan(value))
    return 0;
  if (value >= 9223372036854775807.0)
    return INT64_MAX;
  if (value <= -9223372036854775808.0)
    return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

int CompareBytes(const qixBuffer& a, const qixBuffer& b)
{
  const std::uint32_t n = std::min(a.GetSize(), b.GetSize());
  const int c = n == 0 ? 0 : std::memcmp(a.GetData(), b.GetData(), n);
  if (c != 0)
    return c;
  return a.GetSize() < b.GetSize() ? -1 : a.GetSize() > b.GetSize() ? 1 : 0;
}

}  // namespace

qixVariant::qixVariant(char value) { SetInt64Value(value); }
qixVariant::qixVariant(signed char value) { SetInt64Value(value); }
qixVariant::qixVariant(unsigned char value) { SetInt64Value(value); }
qixVariant::qixVariant(short value) { SetInt64Value(value); }
qixVariant::qixVariant(unsigned short value) { SetInt64Value(value); }

qixVariant::qixVariant(int value, bool nullIfZero)
{
  if (!(nullIfZero && value == 0))
    SetInt64Value(value);
}

qixVariant::qixVariant(unsigned int value, bool nullIfZero)
{
  if (!(nullIfZero && value == 0))
    SetInt64Value(value);
}

qixVariant::qixVariant(long value, bool nullIfZero)
{
  if (!(nullIfZero && value == 0))
    SetInt64Value(value);
}

qixVariant::qixVariant(long long value, bool nullIfZero)
{
  if (!(nullIfZero && value == 0))
    SetInt64Value(value);
}

qixVariant::qixVariant(unsigned long value, bool nullIfZero)
{
  if (!(nullIfZero && value == 0))
    SetUnsignedValue(value);
}

qixVariant::qixVariant(unsigned long long value, bool nullIfZero)
{
  if (!(nullIfZero && value == 0))
    SetUnsignedValue(value);
}

qixVariant::qixVariant(float value, bool nullIfZero)
{
  if (!(nullIfZero && value == 0))
    SetDoubleValue(value);
}

qixVariant::qixVariant(double value, bool nullIfZero)
{
  if (!(nullIfZero && value == 0))
    SetDoubleValue(value);
}

qixVariant::qixVariant(bool value) { SetBoolValue(value); }

qixVariant::qixVariant(const qixString& value, bool nullIfEmpty)
{
  if (!(nullIfEmpty && value.empty()))
    SetStringValue(value);
}

qixVariant::qixVariant(const char* value, bool nullIfEmpty)
{
  if (value && !(nullIfEmpty && *value == '\0'))
    SetStringValue(value);
}

qixVariant::qixVariant(const qixWideString& value) { SetStringValue(Utf16ToUtf8(value)); }
qixVariant::qixVariant(const char16_t* value)
{
  if (value)
    SetStringValue(Utf16ToUtf8(value));
}

qixVariant::qixVariant(const qixBuffer& value) { SetBufferValue(value); }

qixVariant::qixVariant(const qixVariant& other) { CopyFrom(other); }

qixVariant::qixVariant(qixVariant&& other) noexcept : m_type(other.m_type), m_value(other.m_value)
{
  other.m_type = TypeNull;
  other.m_value.integer = 0;
}

qixVariant::~qixVariant() { Clear(); }

qixVariant& qixVariant::operator=(const qixVariant& other)
{
  CopyFrom(other);
  return *this;
}

qixVariant& qixVariant::operator=(qixVariant&& other) noexcept
{
  if (this != &other) {
    Clear();
    m_type = other.m_type;
    m_value = other.m_value;
    other.m_type = TypeNull;
    other.m_value.integer = 0;
  }
  return *this;
}

qixVariant& qixVariant::operator=(char value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(signed char value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(unsigned char value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(short value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(unsigned short value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(int value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(unsigned int value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(long value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(long long value) { SetInt64Value(value); return *this; }
qixVariant& qixVariant::operator=(unsigned long value) { SetUnsignedValue(value); return *this; }
qixVariant& qixVariant::operator=(unsigned long long value) { SetUnsignedValue(value); return *this; }
qixVariant& qixVariant::operator=(float value) { SetDoubleValue(value); return *this; }
qixVariant& qixVariant::operator=(double value) { SetDoubleValue(value); return *this; }
qixVariant& qixVariant::operator=(bool value) { SetBoolValue(value); return *this; }
qixVariant& qixVariant::operator=(const qixString& value) { SetStringValue(value); return *this; }

qixVariant& qixVariant::operator=(const char* value)
{
  if (value)
    SetStringValue(value);
  else
    Clear();
  return *this;
}

qixVariant& qixVariant::operator=(const qixWideString& value)
{
  SetStringValue(Utf16ToUtf8(value));
  return *this;
}

qixVariant& qixVariant::operator=(const char16_t* value)
{
  if (value)
    SetStringValue(Utf16ToUtf8(value));
  else
    Clear();
  return *this;
}

qixVariant& qixVariant::operator=(const qixBuffer& value)
{
  SetBufferValue(value);
  return *this;
}

void qixVariant::Set(int value, bool nullIfZero)
{
  if (nullIfZero && value == 0)
    Clear();
  else
    SetInt64Value(value);
}

void qixVariant::Set(std::int64_t value, bool nullIfZero)
{
  if (nullIfZero && value == 0)
    Clear();
  else
    SetInt64Value(value);
}

void qixVariant::Set(float value, bool nullIfZero)
{
  if (nullIfZero && value == 0)
    Clear();
  else
    SetDoubleValue(value);
}

void qixVariant::Set(double value, bool nullIfZero)
{
  if (nullIfZero && value == 0)
    Clear();
  else
    SetDoubleValue(value);
}

void qixVariant::Set(const qixString& value, bool nullIfEmpty)
{
  if (nullIfEmpty && value.empty())
    Clear();
  else
    SetStringValue(value);
}

void qixVariant::Clear() noexcept
{
  if (m_type == TypeString)
    delete m_value.text;
  else if (m_type == TypeBinary)
    delete m_value.binary;
  m_type = TypeNull;
  m_value.integer = 0;
}

void qixVariant::SetInt64Value(std::int64_t value)
{
  Clear();
  m_type = TypeInteger;
  m_value.integer = value;
}

void qixVariant::SetUnsignedValue(std::uint64_t value)
{
  Clear();
  if (value >= kFirstUnrepresentable)
    throw qixException(9, FormatString("%" PRIu64 " -> long long", value), true);
  m_type = TypeInteger;
  m_value.integer = static_cast<std::int64_t>(value);
}

void qixVariant::SetDoubleValue(double value)
{
  Clear();
  m_type = TypeDouble;
  m_value.real = value;
}

void qixVariant::SetBoolValue(bool value)
{
  Clear();
  m_type = TypeBool;
  m_value.integer = value ? 1 : 0;
}

void qixVariant::SetStringValue(const qixString& value)
{
  qixString* text = new qixString(value);  // before Clear: value may be our own text
  Clear();
  m_type = TypeString;
  m_value.text = text;
}

void qixVariant::SetBufferValue(const qixBuffer& value)
{
  qixBuffer* binary = new qixBuffer(value);
  Clear();
  m_type = TypeBinary;
  m_value.binary = binary;
}

void qixVariant::CopyFrom(const qixVariant& other)
{
  if (&other == this)
    return;
  switch (other.m_type) {
    case TypeNull: Clear(); break;
    case TypeBool: SetBoolValue(other.m_value.integer != 0); break;
    case TypeInteger: SetInt64Value(other.m_value.integer); break;
    case TypeDouble: SetDoubleValue(other.m_value.real); break;
    case TypeString: SetStringValue(*other.m_value.text); break;
    case TypeBinary: SetBufferValue(*other.m_value.binary); break;
  }
}

void qixVariant::ThrowBinaryConversion() const
{
  throw qixException(10, kBinaryConversionMessage, true);
}

std::int64_t qixVariant::GetInt64() const
{
  switch (m_type) {
    case TypeNull: return 0;
    case TypeBool:
    case TypeInteger: return m_value.integer;
    case TypeDouble: return TruncateToInt64(m_value.real);
    case TypeString: return ParseInt64(*m_value.text);
    case TypeBinary: break;
  }
  ThrowBinaryConversion();
}

std::int64_t qixVariant::GetIntegerInRange(std::int64_t minimum, std::int64_t maximum,
                                           const char* typeName) const
{
  const std::int64_t value = GetInt64();
  if (value >= minimum && value <= maximum)
    return value;
  throw qixException(9, GetString(true) + " -> " + typeName, true);
}

int qixVariant::GetInt() const
{
  return static_cast<int>(GetIntegerInRange(INT_MIN, INT_MAX, "int"));
}

std::uint16_t qixVariant::GetWord() const
{
  return static_cast<std::uint16_t>(GetIntegerInRange(0, 65535, "word"));
}

std::uint32_t qixVariant::GetDWord() const
{
  return static_cast<std::uint32_t>(GetIntegerInRange(0, 4294967295LL, "dword"));
}

double qixVariant::GetDouble() const
{
  switch (m_type) {
    case TypeNull: return 0.0;
    case TypeBool:
    case TypeInteger: return static_cast<double>(m_value.integer);
    case TypeDouble: return m_value.real;
    case TypeString: return ParseDouble(*m_value.text);
    case TypeBinary: break;
  }
  ThrowBinaryConversion();
}

bool qixVariant::GetBool() const
{
  if (m_type == TypeString) {
    const qixString& text = *m_value.text;
    if (EqualsNoCase(text, "True") || EqualsNoCase(text, "Yes") || EqualsNoCase(text, "On"))
      return true;
    if (EqualsNoCase(text, "False") || EqualsNoCase(text, "No") || EqualsNoCase(text, "Off"))
      return false;
  }
  return GetInt64() != 0;
}

qixString qixVariant::GetString(bool localised) const
{
  switch (m_type) {
    case TypeNull: return qixString();
    case TypeBool:
    case TypeInteger: return FormatString("%" PRId64, m_value.integer);
    case TypeDouble: {
      if (localised)
        return FormatString("%f", m_value.real);
      // The "." form, independent of the runtime locale.
      char text[400];
      auto result = std::to_chars(text, text + sizeof text, m_value.real, std::chars_format::fixed, 6);
      return qixString(text, result.ptr);
    }
    case TypeString: return *m_value.text;
    case TypeBinary: break;
  }
  ThrowBinaryConversion();
}

qixBuffer qixVariant::GetBuffer() const
{
  if (m_type != TypeBinary)
    throw qixException(10, kBinaryConversionMessage, true);
  return *m_value.binary;
}

qixString qixVariant::GetNumericText() const
{
  if (m_type != TypeString)
    return qixString();
  qixString text = *m_value.text;
  const char point = UserDecimalPoint();
  if (point == '.')
    std::replace(text.begin(), text.end(), ',', '.');
  else
    std::replace(text.begin(), text.end(), '.', point);
  return text;
}

std::uint32_t qixVariant::GetDataSize() const noexcept
{
  switch (m_type) {
    case TypeNull: return 0;
    case TypeBool:
    case TypeInteger:
    case TypeDouble: return 8;
    case TypeString: return static_cast<std::uint32_t>(std::min<std::size_t>(m_value.text->size(), UINT32_MAX));
    case TypeBinary: return m_value.binary->GetSize();
  }
  return 0;
}

const void* qixVariant::GetRawData() const noexcept
{
  switch (m_type) {
    case TypeNull: return nullptr;
    case TypeBool:
    case TypeInteger:
    case TypeDouble: return &m_value;
    case TypeString: return m_value.text->data();
    case TypeBinary: return m_value.binary->GetSize() == 0 ? nullptr : m_value.binary->GetData();
  }
  return nullptr;
}

bool qixVariant::operator==(const qixVariant& other) const noexcept
{
  try {
    switch (m_type) {
      case TypeNull: return other.IsNull();
      case TypeBool:
      case TypeInteger: return GetInt64() == other.GetInt64();
      case TypeDouble: return GetDouble() == other.GetDouble();
      case TypeString: return *m_value.text == other.GetString(true);
      case TypeBinary:
        return other.m_type == TypeBinary && CompareBytes(*m_value.binary, *other.m_value.binary) == 0;
    }
  } catch (...) {
    // A value that cannot be converted is simply not equal.
  }
  return false;
}

bool qixVariant::operator<(const qixVariant& other) const noexcept
{
  if (IsNull())
    return other.IsSet();
  if (other.IsNull())
    return false;
  if (m_type == TypeBinary)
    return other.m_type != TypeBinary || CompareBytes(*m_value.binary, *other.m_value.binary) < 0;
  try {
    switch (m_type) {
      case TypeBool:
      case TypeInteger: return GetInt64() < other.GetInt64();
      case TypeDouble: return GetDouble() < other.GetDouble();
      case TypeString: return *m_value.text < other.GetString(true);
      default: break;
    }
  } catch (...) {
    // A binary right operand orders before every other set value.
  }
  return false;
}

bool qixVariant::operator>(const qixVariant& other) const noexcept
{
  if (IsNull())
    return false;
  if (other.IsNull())
    return true;
  if (m_type == TypeBinary)
    return other.m_type == TypeBinary && CompareBytes(*m_value.binary, *other.m_value.binary) > 0;
  try {
    switch (m_type) {
      case TypeBool:
      case TypeInteger: return GetInt64() > other.GetInt64();
      case TypeDouble: return GetDouble() > other.GetDouble();
      case TypeString: return *m_value.text > other.GetString(true);
      default: break;
    }
  } catch (...) {
    return true;  // a binary right operand orders before every other set value
  }
  return false;
}
