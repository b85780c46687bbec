// Opens a slide through the format registry (the file's extension picks the
// reader), prints its levels, their sizes, the pixel size and the associated
// images, and writes one region of full-resolution pixels as a PNG file.
//   qix_slide_info SLIDE [OUT.png [X Y WIDTH HEIGHT]]
#include "image/qixImageFormatRegistry.h"
#include "image/qixImageLevels.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
  if (argc != 2 && argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: %s SLIDE [OUT.png [X Y WIDTH HEIGHT]]\n", argv[0]);
    return 2;
  }
  try {
    std::unique_ptr<qixFileImage> slide = OpenImage(argv[1]);
    std::printf("format: %s\n", slide->GetFormatDescription().GetString(false).c_str());

    const std::vector<const qixImage*> levels = ListImageLevels(*slide);
    std::printf("levels: %zu\n", levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const qixSize size = levels[i]->GetRawPixelDimensions();
      std::printf("level %zu: %d x %d\n", i, size.width, size.height);
    }

    // Physical bounds are in nanometres; none means the pixel size is unknown.
    const qixRect bounds = slide->GetPhysicalBounds();
    if (bounds.right > bounds.left)
      std::printf("microns per pixel: %.4f x %.4f\n",
                  (bounds.right - bounds.left) / 1000.0 / slide->GetPixelWidth(),
                  (bounds.bottom - bounds.top) / 1000.0 / slide->GetPixelHeight());
    else
      std::printf("microns per pixel: unknown\n");

    const struct { const char* name; const qixMetadataKey& key; } associated[] = {
        {"macro", qixImageKeys::SlideImage}, {"label", qixImageKeys::LabelImage}};
    for (const auto& [name, key] : associated)
      if (qixImage* image = slide->GetMetaImage(key))
        std::printf("associated: %s %d x %d\n", name, image->GetPixelWidth(), image->GetPixelHeight());

    if (argc >= 3) {
      qixRect region{0, 0, std::min(slide->GetPixelWidth(), 512), std::min(slide->GetPixelHeight(), 512)};
      if (argc == 7) {
        region.left = std::atoi(argv[3]);
        region.top = std::atoi(argv[4]);
        region.right = region.left + std::atoi(argv[5]);
        region.bottom = region.top + std::atoi(argv[6]);
      }
      const int width = region.right - region.left;
      const int height = region.bottom - region.top;
      qixRawBufferImage out(width, height, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
      out.Cls(qixColor(1.0f, 1.0f, 1.0f));
      slide->ScaleFromROIToROI(out, region, {0, 0, width, height}, qixEmptyOptions);
      out.SavePng(argv[2], qixEmptyOptions);
      std::printf("region: %d %d %d x %d -> %s\n", region.left, region.top, width, height, argv[2]);
    }
    return 0;
  } catch (const std::exception& e) {  // the library's errors are standard exceptions
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
}
