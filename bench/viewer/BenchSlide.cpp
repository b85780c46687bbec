/*
 * Supplies the slide the viewer benchmarks open, running a shell script to build it when it is not
 * yet in the data folder. The replicated slide is looked for first; if it is absent, the sample
 * slide is located and handed to the script, whose captured output becomes the reason on failure.
 * Either way the file is opened and its levels are counted before its path is returned.
 */
#include "bench/viewer/BenchSlide.h"

#include "formats/tiff/qixTiffImage.h"
#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixImageLevels.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace qixvbench {

namespace {

std::filesystem::path TestDataDir()
{
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("QIX_TESTDATA"); dir && *dir)
    return dir;
  return QIX_BENCH_TESTDATA_DEFAULT;
}

// Whether the reader sees the slide's pyramid: a slide read as one level
// would have every zoomed-out view decoded from full resolution, and the
// figures would measure that instead of the viewer.
bool HasPyramid(const std::string& path, std::string& why)
{
  try {
    std::unique_ptr<qixFileImage> image = OpenImage(path);
    // A TIFF file's levels are those of the image it forwards to.
    const qixImage* levelled = image.get();
    // Without an inner image the levels of the outer one are counted.
    if (const auto* tiff = dynamic_cast<const qixTiffImage*>(levelled); tiff && tiff->GetInnerImage())
      levelled = tiff->GetInnerImage();
    const std::size_t levels = levelled ? ListImageLevels(*levelled).size() : 0;
    if (levels > 1) return true;
    why = path + " opens with " + std::to_string(levels) + " level(s): the reader does not see its pyramid";
  } catch (const qixException& e) {
    why = path + " does not open: " + e.GetMessage();
  }
  return false;
}

}  // namespace

int RunCommand(const std::string& command, std::string& output)
{
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return -1;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  const int status = pclose(pipe);
  // A command ended by a signal has no exit status and gives -1, as does a pipe that cannot be
  // opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SampleSlide(std::string& why)
{
  const std::filesystem::path source = TestDataDir() / "svs" / "CMU-1-Small-Region.svs";
  if (!std::filesystem::exists(source)) {
    why = "sample slide absent: " + source.string();
    return {};
  }
  return source.string();
}

std::string ReplicatedSlide(std::string& why)
{
  const std::filesystem::path slide = std::filesystem::path(QIX_BENCH_DATA_DIR) / "cmu1-small-8x8.tif";
  // An existing file is never remade, even when it lacks a pyramid: the check then gives the
  // reason on every call.
  if (std::filesystem::exists(slide))
    return HasPyramid(slide.string(), why) ? slide.string() : std::string();
  const std::string source = SampleSlide(why);
  if (source.empty())
    return {};
  std::filesystem::create_directories(slide.parent_path());
  std::fprintf(stderr, "making %s with vips (once)...\n", slide.c_str());
  std::string output;
  // popen reads standard output only, so 2>&1 is what brings the script's error text into `why`.
  const std::string command = std::string("bash '") + QIX_BENCH_SCRIPT_DIR + "/make_replicated_slide.sh' '" +
                              source + "' '" + slide.string() + "' 8 2>&1";
  if (RunCommand(command, output) != 0 || !std::filesystem::exists(slide)) {
    why = "making the slide failed: " + output;
    return {};
  }
  return HasPyramid(slide.string(), why) ? slide.string() : std::string();
}

}  // namespace qixvbench
