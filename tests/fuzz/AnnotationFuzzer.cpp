// libFuzzer target of the side-car annotation files, through their own open
// path: the input is written as the side-car file of an image in a private
// folder of the run and loaded by qixAnnotationFile as a viewer loads it,
// with a calibrated and an uncalibrated image's transform. Every state read
// is written back as XML, and the first one is saved into the file again
// (the writer prints, reads back and replaces the file). Errors of the
// qixException family are the expected outcome of most inputs; anything else
// (a crash, a sanitizer report, another exception) is a finding.
#include "annotations/qixAnnotationFile.h"
#include "annotations/qixAnnotationMerge.h"
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;
// Saving rewrites the file; larger inputs are only read.
constexpr std::size_t kMaxSaved = 64 << 10;

// The run's own folder, removed when the process ends.
const std::filesystem::path& Folder()
{
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qix-annotation-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      std::abort();
    static struct Cleanup {
      std::filesystem::path path;
      ~Cleanup()
      {
        std::error_code error;
        std::filesystem::remove_all(path, error);
      }
    } cleanup{pattern};
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void Load(const qixAnnotationTransform& transform, const std::uint8_t* data, std::size_t size)
{
  const std::filesystem::path image = Folder() / "slide.svs";
  const std::filesystem::path sidecar = Folder() / "slide.svs.qixa";
  {
    std::ofstream out(sidecar, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    qixAnnotationFile file(qixFilename(image.string()));
    const qixAnnotationStateList states = file.LoadAnnotations(transform);
    qixXmlDocument written("annotations");
    for (const auto& state : states)
      state->WriteXml(GetAnnotationRoot(&written), &written, true, 0.0f);
    PrintXmlNode(&written);
    if (!states.empty() && size <= kMaxSaved)
      file.SaveAnnotation(*states.front());
  } catch (const qixException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  Load({12500000, 8000000, 250.0f, 250.0f, 20.0f}, data, size);
  Load({0, 0, 0.0f, 0.0f, 0.0f}, data, size);
  return 0;
}
