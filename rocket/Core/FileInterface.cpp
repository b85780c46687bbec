#include "rocket/Core/FileInterface.h"

namespace Rocket::Core {

FileInterface::FileInterface() : ReferenceCountable(0) {}

FileInterface::~FileInterface() = default;

size_t FileInterface::Length(FileHandle file)
{
  const size_t current = Tell(file);
  if (!Seek(file, 0, SEEK_END)) return 0;
  const size_t length = Tell(file);
  Seek(file, static_cast<long>(current), SEEK_SET);
  return length;
}

void FileInterface::Release() {}

void FileInterface::OnReferenceDeactivate()
{
  Release();
}

FileHandle FileInterfaceDefault::Open(const String& path)
{
  return reinterpret_cast<FileHandle>(std::fopen(path.c_str(), "rb"));
}

void FileInterfaceDefault::Close(FileHandle file)
{
  if (file != 0) std::fclose(reinterpret_cast<FILE*>(file));
}

size_t FileInterfaceDefault::Read(void* buffer, size_t size, FileHandle file)
{
  return file == 0 ? 0 : std::fread(buffer, 1, size, reinterpret_cast<FILE*>(file));
}

bool FileInterfaceDefault::Seek(FileHandle file, long offset, int origin)
{
  return file != 0 && std::fseek(reinterpret_cast<FILE*>(file), offset, origin) == 0;
}

size_t FileInterfaceDefault::Tell(FileHandle file)
{
  if (file == 0) return 0;
  const long position = std::ftell(reinterpret_cast<FILE*>(file));
  return position < 0 ? 0 : static_cast<size_t>(position);
}

}  // namespace Rocket::Core
