#pragma once
// qixBuffer: the library's owned block of raw bytes. Decoded tiles and pixels,
// file contents, XML text, encoded strings and binary variant values travel in
// it. A buffer carries a name that labels its allocation failures, refuses
// sizes beyond 32 bits, and offers an offset-checked pointer accessor.
//
// Ownership: a buffer exclusively owns its block (malloc/free) and frees it
// when destroyed. Copies are deep. Not synchronised: a buffer belongs to one
// thread at a time; buffers shared between threads are held through shared
// pointers by their users.
//
// Failures (all qixException, written to the log when raised):
//   code 2  allocation failure or a size above 4294967295 bytes; the message
//           is the label, " - requested buffer size " and the size in the
//           shell's byte-size form ("5.00 GB").
//   code 8  "qixBuffer::GetPointer": a checked offset outside the block.
//
// The text codecs (Base64, URL, XML, CSV) are in foundation/qixTextCodecs.h.
#include "foundation/qixString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class qixColor;

class qixBuffer final {
 public:
  // Largest block a buffer can hold.
  static constexpr std::uint64_t kMaxSize = 0xFFFFFFFFull;

  // A byte and a bit offset within it, for bit-packed pixel formats.
  struct BitPointer {
    std::uint8_t* byte = nullptr;
    std::int32_t bit = 0;
  };

  // Empty: no block, size 0, empty name.
  qixBuffer() noexcept = default;
  // Allocates size bytes (uninitialised). The name labels a failure only;
  // the new buffer's own name stays empty. Throws code 2.
  qixBuffer(std::uint64_t size, const qixString& name);
  // A new block with a copy of the bytes, and the name. Throws code 2.
  qixBuffer(const qixBuffer& other);
  // CopyFrom(other, other's name). Throws code 2; on failure this buffer is
  // left empty.
  qixBuffer& operator=(const qixBuffer& other);
  // Take the other's block, size and name; the other is left empty.
  qixBuffer(qixBuffer&& other) noexcept;
  qixBuffer& operator=(qixBuffer&& other) noexcept;
  ~qixBuffer();

  // Frees the old block and allocates size bytes (uninitialised); the stored
  // name is not changed, the given one labels a failure. A size of 0 yields a
  // block too. A size above kMaxSize always throws code 2; a failed
  // allocation throws code 2 with throwOnFailure and otherwise leaves the
  // buffer empty. Returns true when a block was allocated.
  bool Allocate(std::uint64_t size, const qixString& name, bool throwOnFailure = true);

  // Changes the size keeping the first min(old, new) bytes; later bytes are
  // uninitialised. The same size does nothing. On failure the old block and
  // size are kept; with throwOnFailure code 2 (labelled with the stored name)
  // is then thrown. A size above kMaxSize is always thrown. Returns true on
  // success.
  bool Resize(std::uint64_t newSize, bool throwOnFailure = true);

  // Replaces the content with a copy of size bytes and takes the name. Size 0
  // leaves the buffer empty with its name unchanged. bytes may point into
  // this buffer's own block. Throws code 2 (the buffer is then empty).
  // Returns the data pointer.
  std::uint8_t* Assign(const void* bytes, std::uint64_t size, const qixString& name);

  // Assign with the other's bytes and the given name, or the other's name
  // when the given one is empty. Self-copy keeps the bytes.
  std::uint8_t* CopyFrom(const qixBuffer& other, const qixString& name = qixString());

  // Allocates the text's length (as Allocate: the stored name is kept) and
  // copies its bytes without a terminator. Returns true when allocated.
  bool AssignText(const qixString& text, const qixString& name, bool throwOnFailure = true);

  // Frees its own block and takes the other's block, size and name; the
  // other is left with no block, size 0 and an empty name.
  void TakeFrom(qixBuffer& other) noexcept;

  // Frees the block; data null, size 0; the name stays.
  void Free() noexcept;

  // Sets every byte to 0 in a way the compiler cannot drop, so that buffers
  // that held confidential text can be wiped before they are freed.
  void ZeroFill() noexcept;

  // Writes every whole 4-byte group as the colour's 8-bit blue, green, red
  // and the alpha byte; trailing bytes of a partial group are left alone.
  void FillBGRA(const qixColor& colour, std::uint8_t alpha);

  std::uint8_t* GetData() noexcept { return m_data; }
  const std::uint8_t* GetData() const noexcept { return m_data; }
  std::uint8_t* GetEnd() noexcept { return m_data + m_size; }
  const std::uint8_t* GetEnd() const noexcept { return m_data + m_size; }
  std::uint32_t GetSize() const noexcept { return m_size; }
  bool IsAllocated() const noexcept { return m_data != nullptr; }
  const qixString& GetName() const noexcept { return m_name; }
  void SetName(const qixString& name) { m_name = name; }

  // data + offset. With check an offset outside 0..size-1 throws code 8
  // "qixBuffer::GetPointer"; without it the caller answers for the offset
  // (offset == size gives the end pointer).
  std::uint8_t* GetPointer(std::int64_t offset, bool check = true);
  const std::uint8_t* GetPointer(std::int64_t offset, bool check = true) const;

  // GetPointer(byteOffset, checked) with the bit offset.
  BitPointer GetBitPointer(std::int64_t byteOffset, std::int32_t bitOffset);

 private:
  std::uint8_t* m_data = nullptr;
  std::uint32_t m_size = 0;
  qixString m_name;
};

// Fills buffer with the registry's multi-string form: every string as UTF-16
// followed by a 16-bit zero, then one more 16-bit zero (an empty list gives a
// single zero unit). Units are in the machine's byte order. Allocates without
// throwing: returns the data pointer, or null with the buffer left empty when
// the allocation failed.
std::uint8_t* MakeMultiStringBuffer(qixBuffer& buffer, const std::vector<qixString>& strings,
                                    const qixString& name);
