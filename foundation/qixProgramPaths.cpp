// The program's module, its version block values and the temporary folder
// (foundation/qixProgramPaths.h).
#include "foundation/qixProgramPaths.h"

#include <cstdlib>
#include <link.h>
#include <unistd.h>
#include <vector>

namespace {

struct ModuleSearch {
  const void* address;
  qixString path;
  bool found = false;
};

// Finds the loaded object whose segments hold the address; the program
// itself has an empty name there.
int FindModule(dl_phdr_info* info, size_t, void* data)
{
  auto* search = static_cast<ModuleSearch*>(data);
  const auto address = reinterpret_cast<ElfW(Addr)>(search->address);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD)
      continue;
    const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
    if (address >= start && address < start + segment.p_memsz) {
      search->path = info->dlpi_name ? info->dlpi_name : "";
      search->found = true;
      return 1;
    }
  }
  return 0;
}

qixString ExecutablePath()
{
  std::vector<char> buffer(260);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0)
      return qixString();
    if (static_cast<size_t>(n) < buffer.size())
      return qixString(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

qixFilename GetModuleFilename()
{
  ModuleSearch search{reinterpret_cast<const void*>(&GetModuleFilename), qixString()};
  ::dl_iterate_phdr(FindModule, &search);
  const qixString path = search.found && !search.path.empty() ? search.path : ExecutablePath();
  return qixFilename(path, true);
}

qixFilename GetProgramFile(const qixString& name)
{
  return GetModuleFilename().GetFolder().Join(name);
}

qixFilename GetTemporaryFolder()
{
  const char* tmp = std::getenv("TMPDIR");
  return qixFilename(tmp && tmp[0] == '/' ? qixString(tmp) : qixString("/tmp"));
}

qixString GetVersionString(const qixFilename& module, const qixString& key,
                           const qixString& defaultValue)
{
  if (!module.empty() && module != GetModuleFilename())
    return defaultValue;
  return GetModuleVersionString(key, defaultValue);
}

qixVersion GetProductVersion(const qixFilename& module)
{
  return qixVersion(GetVersionString(module, "ProductVersion", qixVersion(0, 0, 0, 1).ToString(1)));
}
