// Running-viewer tests that draw on a slide: a writable copy of the slide,
// and settings under which each new shape is stored at once, in green.
#pragma once

#include "platform/registry/Registry.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <filesystem>
#include <functional>
#include <string>

namespace qixtest {

// Settings written before the start into the viewer's store, as the
// program reads them.
inline void StoreViewerSettings(RunningViewer& viewer, const std::function<void(qixvSettingsManager&)>& write)
{
  platform::registry::SetStoreFolder(viewer.ConfigFolder() / "registry");
  {
    qixvSettingsManager settings;
    write(settings);
  }
  platform::registry::SetStoreFolder({});
}

// The stored place of a window (its "windows\\<name>" left and top).
inline void PlaceViewerWindow(RunningViewer& viewer, const char* name, int left, int top)
{
  StoreViewerSettings(viewer, [&](qixvSettingsManager& s) {
    s.SetSettingByName(std::string("windows\\") + name, "left", qixVariant(left));
    s.SetSettingByName(std::string("windows\\") + name, "top", qixVariant(top));
  });
}

// Copies source into folder/"slides" (writable, without a side-car file) and
// answers the copy's path. For the viewer's settings: no details window asks
// for a new shape's title first, and new shapes take the details window's
// colour, green, which stands out on a stained slide.
inline std::filesystem::path PrepareDrawingRun(const std::filesystem::path& source,
                                               const std::filesystem::path& folder, RunningViewer& viewer)
{
  namespace fs = std::filesystem;
  fs::create_directories(folder / "slides");
  const fs::path slide = folder / "slides" / source.filename();
  fs::copy_file(source, slide, fs::copy_options::overwrite_existing);
  fs::permissions(slide, fs::perms::owner_write, fs::perm_options::add);
  fs::remove(slide.string() + ".qixa");
  StoreViewerSettings(viewer, [](qixvSettingsManager& settings) {
    settings.SetSettingByName("annotations", "showannodetails", qixVariant(false));
    settings.SetSettingByName("windows\\annotationdetails", "color", qixVariant("green"));
  });
  return slide;
}

}  // namespace qixtest
