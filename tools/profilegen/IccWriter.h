#pragma once
// Big-endian ICC byte writing and the MD5 digest (RFC 1321) of the profile
// generator. Self-contained: the generator runs before the library is built.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace profilegen {

class IccWriter {
 public:
  void U8(std::uint32_t v) { m_bytes.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint32_t v)
  {
    U8(v >> 8);
    U8(v);
  }
  void U32(std::uint32_t v)
  {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  // A four-character signature.
  void Sig(const char* s)
  {
    for (int i = 0; i < 4; ++i)
      U8(static_cast<unsigned char>(s[i]));
  }
  void Zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
  void AlignTo4()
  {
    while (m_bytes.size() % 4 != 0)
      U8(0);
  }
  // Text as UTF-16BE, one unit per ASCII character, no terminator.
  void Utf16(const std::string& text)
  {
    for (unsigned char c : text)
      U16(c);
  }
  void PatchU32(std::size_t at, std::uint32_t v)
  {
    m_bytes[at] = static_cast<std::uint8_t>(v >> 24);
    m_bytes[at + 1] = static_cast<std::uint8_t>(v >> 16);
    m_bytes[at + 2] = static_cast<std::uint8_t>(v >> 8);
    m_bytes[at + 3] = static_cast<std::uint8_t>(v);
  }
  std::size_t Size() const { return m_bytes.size(); }
  std::vector<std::uint8_t>& Bytes() { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// The tag table of a profile: written with the signatures and empty
// offsets and sizes, then each Add writes one tag's data (4-byte aligned),
// in table order, and fills in its entry.
class IccTagTable {
 public:
  IccTagTable(IccWriter& writer, std::initializer_list<const char*> signatures) : m_writer(writer)
  {
    m_writer.U32(static_cast<std::uint32_t>(signatures.size()));
    m_table = m_writer.Size();
    for (const char* sig : signatures) {
      m_writer.Sig(sig);
      m_writer.U32(0);
      m_writer.U32(0);
    }
  }

  template <class Body>
  void Add(Body&& body)
  {
    m_writer.AlignTo4();
    const std::size_t begin = m_writer.Size();
    body();
    m_writer.PatchU32(m_table + 12 * m_index + 4, static_cast<std::uint32_t>(begin));
    m_writer.PatchU32(m_table + 12 * m_index + 8, static_cast<std::uint32_t>(m_writer.Size() - begin));
    ++m_index;
  }

 private:
  IccWriter& m_writer;
  std::size_t m_table = 0;
  std::size_t m_index = 0;
};

// MD5 of the bytes (RFC 1321).
std::vector<std::uint8_t> Md5(const std::vector<std::uint8_t>& data);

// Writes the profile ID: MD5 over a copy whose flags (44-47), rendering
// intent (64-67) and ID (84-99) are zero, stored at 84-99.
void StoreProfileId(std::vector<std::uint8_t>& profile);

}  // namespace profilegen
