// libFuzzer target of slide link files, through their own open path: the
// input is a link file held in memory, opened by the format registry as a
// slide the user names. The remote opener of this target sends no request:
// it checks what the link reader promises and hands back an empty file
// under the link's display name (or none when the link names none), which
// the registry then opens by that name's extension (another link file is
// refused there). Errors of the qixException family are the expected
// outcome; anything else (a crash, a sanitizer report, another exception)
// is a finding.
#include "foundation/qixException.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

std::unique_ptr<qixFile> OpenEmpty(const qixSlideLink& link)
{
  // What the reader promises of every link it returns.
  if (link.url.empty() || link.fileSize < 0 || link.displayName.find('/') != qixString::npos)
    std::abort();
  if (link.displayName.empty())
    return nullptr;
  static const std::uint8_t kNothing[1] = {0};
  static qixString name;
  name = link.displayName;
  return std::make_unique<qixfuzz::FuzzFile>(kNothing, 0, name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  SetRemoteFileOpener(&OpenEmpty);
  try {
    auto file = std::make_unique<qixfuzz::FuzzFile>(data, size, "fuzz.qixh");
    OpenCacheableImageFile(std::move(file), 0, qixEmptyOptions);
  } catch (const qixException&) {
  }
  return 0;
}
