#pragma once
// Files opened by name and read, written and positioned through a handle,
// for code that does its own buffering (the JPEG library reads and writes
// its streams 4096 bytes at a time).
//
// Names are UTF-16, as the callers hold them; an unpaired surrogate makes
// the name unusable and Open fails. Reading opens an existing file; writing
// creates the file or empties an existing one. Other processes may read a
// file while it is open (for reading or writing).
//
// Every call reports failure through its result and never throws. A handle
// belongs to one thread at a time; different handles are independent.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::filehandle {

// An open file, or none. Default-constructed handles hold none.
struct Handle {
  int fd = -1;
  bool IsOpen() const { return fd >= 0; }
};

enum class Access {
  Read,       // an existing file, read only
  ReadWrite,  // created, or emptied when it exists; read and written
};

enum class Origin { Begin, Current };

// Opens the file `path` (UTF-16, no terminating NUL needed). A handle that
// holds none when the file cannot be opened.
Handle Open(std::u16string_view path, Access access);

// Reads up to `size` bytes at the file position and advances it. bytesRead
// is 0 at the end of the file. False on a read error.
bool Read(Handle handle, void* buffer, std::size_t size, std::size_t& bytesRead);

// Writes all `size` bytes at the file position and advances it. written
// holds the bytes that reached the file; false when that is not all of them.
bool Write(Handle handle, const void* data, std::size_t size, std::size_t& written);

// Moves the file position by `offset` bytes from the origin; newPosition
// (when not null) receives the position from the beginning. False when the
// result would be negative or the handle cannot seek.
bool Seek(Handle handle, std::int64_t offset, Origin origin, std::int64_t* newPosition = nullptr);

// Closes the handle and sets it to none. Closing a handle that holds none
// succeeds. False when the system reports an error (buffered data may be
// lost); the handle is closed all the same.
bool Close(Handle& handle);

}  // namespace platform::filehandle
