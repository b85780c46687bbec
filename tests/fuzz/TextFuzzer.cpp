// libFuzzer targets of the text readers every format and the annotation
// files build on: the INI reader (QIX_FUZZ_INI: VMS and VMU headers, link
// files, language tables) and the XML reader (otherwise: SCN descriptions,
// annotation files). Errors of the qixException family are expected; any
// other outcome is a finding.
#include "files/qixIniFile.h"
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > (1 << 20))
    return 0;
  try {
#ifdef QIX_FUZZ_INI
    qixfuzz::FuzzFile file(data, size, "fuzz.ini");
    qixIniFile ini(false, file);
    ini.FindValue("NoLayers", 0).GetInt64();
    ini.FindValue("ImageFile").GetString(false);
#else
    qixXmlDocument document;
    document.Parse(qixString(reinterpret_cast<const char*>(data), size), false);
#endif
  } catch (const qixException&) {
  }
  return 0;
}
