#pragma once
// How the engine opens the files that documents name. The default reads
// the local file system; a host may install its own (SetFileInterface).
// The engine holds a reference while an interface is installed; Release
// runs at the last one (default: nothing).
#include "rocket/Core/ReferenceCountable.h"
#include "rocket/Core/Types.h"

#include <cstdio>

namespace Rocket::Core {

class FileInterface : public ReferenceCountable {
 public:
  FileInterface();
  ~FileInterface() override;

  // Opens for reading (binary); 0 when the file cannot be opened.
  virtual FileHandle Open(const String& path) = 0;
  virtual void Close(FileHandle file) = 0;
  // Reads up to `size` bytes; returns the count read.
  virtual size_t Read(void* buffer, size_t size, FileHandle file) = 0;
  // origin is SEEK_SET, SEEK_CUR or SEEK_END.
  virtual bool Seek(FileHandle file, long offset, int origin) = 0;
  virtual size_t Tell(FileHandle file) = 0;
  // The file's length in bytes; the default seeks to the end and back.
  virtual size_t Length(FileHandle file);

  virtual void Release();

 protected:
  void OnReferenceDeactivate() override;
};

// Reads local files through the C library.
class FileInterfaceDefault final : public FileInterface {
 public:
  // Opens regular files only, and never waits: a FIFO, a device or a
  // directory is refused with a logged error (documents, sheets and images
  // all open through here).
  FileHandle Open(const String& path) override;
  void Close(FileHandle file) override;
  size_t Read(void* buffer, size_t size, FileHandle file) override;
  bool Seek(FileHandle file, long offset, int origin) override;
  size_t Tell(FileHandle file) override;
};

}  // namespace Rocket::Core
