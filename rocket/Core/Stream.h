#pragma once
// A readable source of bytes with the name (source URL) of what it holds;
// documents are loaded from streams. A stream starts with one reference
// owned by its creator and deletes itself at the last RemoveReference.
#include "rocket/Core/ReferenceCountable.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class Stream : public ReferenceCountable {
 public:
  Stream();
  ~Stream() override;

  // The path or name the content came from; documents resolve relative
  // paths against it.
  const String& GetSourceURL() const { return url; }
  void SetSourceURL(const String& source_url) { url = source_url; }

  virtual size_t Length() const = 0;
  virtual size_t Tell() const = 0;
  // origin is SEEK_SET, SEEK_CUR or SEEK_END; false when out of range.
  virtual bool Seek(long offset, int origin) = 0;
  virtual size_t Read(void* buffer, size_t bytes) = 0;
  virtual bool IsEOF() const { return Tell() >= Length(); }
  virtual void Close() {}

  // Reads everything from the current position into `out`. False (out
  // untouched) when the rest is longer than `limit` bytes or a read fails.
  bool ReadAll(String& out, size_t limit);

 protected:
  void OnReferenceDeactivate() override;

 private:
  String url;
};

// A stream over a copy of bytes in memory.
class StreamMemory final : public Stream {
 public:
  StreamMemory() = default;
  StreamMemory(const byte* buffer, size_t size);
  explicit StreamMemory(const String& text);

  size_t Length() const override { return data.size(); }
  size_t Tell() const override { return position; }
  bool Seek(long offset, int origin) override;
  size_t Read(void* buffer, size_t bytes) override;

 private:
  String data;
  size_t position = 0;
};

// A stream over a file opened through the file interface installed at the
// time of Open; it keeps using that interface until closed.
class FileInterface;
class StreamFile final : public Stream {
 public:
  StreamFile() = default;
  ~StreamFile() override;

  // Opens the file (closing any file open before); false when it cannot be
  // opened. The source URL becomes the path.
  bool Open(const String& path);
  void Close() override;

  size_t Length() const override { return length; }
  size_t Tell() const override;
  bool Seek(long offset, int origin) override;
  size_t Read(void* buffer, size_t bytes) override;

 private:
  FileInterface* files = nullptr;  // referenced while a file is open
  FileHandle file = 0;
  size_t length = 0;
};

}  // namespace Rocket::Core
