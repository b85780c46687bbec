/*
 * Implements the read loop shared by all streams and two sources of bytes: a copy in memory with
 * its own position, and a file reached through the file interface. ReadAll relies on Length, Tell
 * and Read of the source it is called on. A file source works between Open and Close; outside that
 * span it reports length and position 0 and reads 0 bytes.
 */
#include "rocket/Core/Stream.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/FileInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Rocket::Core {

Stream::Stream() = default;

Stream::~Stream() = default;

void Stream::OnReferenceDeactivate()
{
  // Must run before the delete: here the virtual call still reaches the derived Close.
  Close();
  delete this;
}

bool Stream::ReadAll(String& out, size_t limit)
{
  const size_t length = Length();
  const size_t position = Tell();
  const size_t remaining = length > position ? length - position : 0;
  if (remaining > limit) return false;
  String text(remaining, '\0');
  size_t done = 0;
  // Read may deliver less than asked, so the loop continues until the rest is in. The text is
  // local, so a failed read leaves out as it was.
  while (done < remaining) {
    const size_t n = Read(text.data() + done, remaining - done);
    if (n == 0) return false;
    done += n;
  }
  out = std::move(text);
  return true;
}

StreamMemory::StreamMemory(const byte* buffer, size_t size)
    : data(reinterpret_cast<const char*>(buffer), size)
{
}

StreamMemory::StreamMemory(const String& text) : data(text) {}

bool StreamMemory::Seek(long offset, int origin)
{
  long base = 0;
  if (origin == SEEK_CUR) base = static_cast<long>(position);
  else if (origin == SEEK_END) base = static_cast<long>(data.size());
  else if (origin != SEEK_SET) return false;
  const long target = base + offset;
  // The end itself is allowed, so position stays at or below data.size() and the subtraction in
  // Read cannot wrap.
  if (target < 0 || static_cast<size_t>(target) > data.size()) return false;
  position = static_cast<size_t>(target);
  return true;
}

size_t StreamMemory::Read(void* buffer, size_t bytes)
{
  const size_t n = std::min(bytes, data.size() - position);
  if (n > 0) std::memcpy(buffer, data.data() + position, n);
  position += n;
  return n;
}

StreamFile::~StreamFile()
{
  StreamFile::Close();
}

bool StreamFile::Open(const String& path)
{
  Close();
  FileInterface* interface = GetFileInterface();
  if (interface == nullptr) return false;
  const FileHandle handle = interface->Open(path);
  if (handle == 0) return false;
  files = interface;
  files->AddReference();
  file = handle;
  length = files->Length(file);
  SetSourceURL(path);
  return true;
}

void StreamFile::Close()
{
  if (file == 0) return;
  files->Close(file);
  // The fields are reset before the reference is dropped, so a second Close, such as the one in
  // the destructor, returns at once.
  file = 0;
  length = 0;
  FileInterface* interface = files;
  files = nullptr;
  interface->RemoveReference();
}

size_t StreamFile::Tell() const
{
  return file == 0 ? 0 : files->Tell(file);
}

bool StreamFile::Seek(long offset, int origin)
{
  return file != 0 && files->Seek(file, offset, origin);
}

size_t StreamFile::Read(void* buffer, size_t bytes)
{
  return file == 0 ? 0 : files->Read(buffer, bytes, file);
}

}  // namespace Rocket::Core
