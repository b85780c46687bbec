#pragma once
// A tagged value: what attributes and event parameters hold.
//
// Values convert on read: numbers to and from text (locale-independent,
// "10px" reads as the integer 10), integers to and from floats, flags as 0
// and 1. A read that cannot convert fails (GetInto returns false) and
// leaves the target unchanged.
#include "rocket/Core/Types.h"

#include <variant>

namespace Rocket::Core {

class Variant {
 public:
  enum Type {
    NONE = '-',
    BYTE = '1',
    CHAR = 'c',
    FLOAT = 'f',
    INT = 'i',
    STRING = 's',
    WORD = 'w',
    VECTOR2 = '2',
    COLOURB = 'b',
    VOIDPTR = '*',
  };

  Variant() = default;
  Variant(byte value) : data(value) {}
  Variant(char value) : data(value) {}
  Variant(float value) : data(value) {}
  Variant(double value) : data(static_cast<float>(value)) {}
  Variant(int value) : data(value) {}
  Variant(bool value) : data(value ? 1 : 0) {}
  Variant(const String& value) : data(value) {}
  Variant(String&& value) : data(std::move(value)) {}
  Variant(const char* value) : data(String(value != nullptr ? value : "")) {}
  Variant(word value) : data(value) {}
  Variant(const Vector2f& value) : data(value) {}
  Variant(const Colourb& value) : data(value) {}
  Variant(void* value) : data(value) {}

  Type GetType() const;
  void Clear() { data = std::monostate(); }

  bool GetInto(byte& value) const;
  bool GetInto(char& value) const;
  bool GetInto(float& value) const;
  bool GetInto(int& value) const;
  bool GetInto(bool& value) const;
  bool GetInto(String& value) const;
  bool GetInto(word& value) const;
  bool GetInto(Vector2f& value) const;
  bool GetInto(Colourb& value) const;
  bool GetInto(void*& value) const;

  // The value converted to T, or T's default when it does not convert.
  template <typename T>
  T Get() const
  {
    T value{};
    GetInto(value);
    return value;
  }

  bool operator==(const Variant& other) const { return data == other.data; }

 private:
  std::variant<std::monostate, byte, char, float, int, String, word, Vector2f, Colourb, void*> data;
};

}  // namespace Rocket::Core
