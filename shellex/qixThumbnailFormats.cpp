/*
 * Looks up three extensions in the format registry and enables those that have a record, once per
 * process, then raises a flag that any thread can read.
 */
#include "shellex/qixThumbnailFormats.h"

#include "foundation/qixLogger.h"
#include "image/qixImageFormatRegistry.h"

#include <atomic>
#include <mutex>

namespace {

std::once_flag g_adjustOnce;
std::atomic<bool> g_adjusted{false};

void EnableForThumbnails(const char* extension)
{
  // Required -1: any record holding the extension, disabled or not.
  if (FindImageFormat(extension, -1, 0, qixString(), true) == nullptr) {
    LogFormat("Thumbnails: the format of \"%s\" is not part of this build", extension);
    return;
  }
  EnableImageFormat(extension);
}

}  // namespace

void AdjustFormatsForThumbnails()
{
  std::call_once(g_adjustOnce, [] {
    EnableForThumbnails("dcm");
    EnableForThumbnails("tarvis");
    EnableForThumbnails("ome.tiff");
    // Reached only when no call above threw, so a failed run leaves the flag false.
    g_adjusted.store(true);
  });
}

bool ThumbnailFormatsAdjusted()
{
  return g_adjusted.load();
}
