#pragma once
// A slide with many annotations, as a pathologist's cell count or a tumour
// outline drawn point by point leaves it: a copy of a sample slide in a
// folder and, beside it, a side-car of `shapes` closed freehand outlines of
// four points each (small squares on a grid over the image, in pixels from
// the image centre). The text is written directly, in the form the
// library's writer gives, so that making 50,000 shapes costs milliseconds.
//
//   const fs::path slide = qixtest::WriteShapeSlide(source, folder, 50000);
//
// The slide keeps the source's file name; an existing copy is replaced.
// Returns the copy's path (its side-car is that path + ".qixa"); throws
// std::filesystem::filesystem_error when the copy fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace qixtest {

// The side-car's text: `shapes` squares of side `size` pixels on a grid of
// `columns` columns with a pitch of `pitch` pixels, centred on the image
// centre.
inline std::string ShapeSideCarText(int shapes, int columns = 200, float pitch = 10.0f, float size = 6.0f)
{
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<annotations>\n";
  text.reserve(static_cast<std::size_t>(shapes) * 720 + 128);
  const int rows = (shapes + columns - 1) / (columns > 0 ? columns : 1);
  char buffer[160];
  for (int i = 0; i < shapes; ++i) {
    const float left = (static_cast<float>(i % columns) - static_cast<float>(columns) / 2) * pitch;
    const float top = (static_cast<float>(i / columns) - static_cast<float>(rows) / 2) * pitch;
    std::snprintf(buffer, sizeof buffer, "\t<qixviewstate id=\"%d\">\n", i + 1);
    text += buffer;
    text +=
        "\t\t<title/>\n\t\t<details/>\n\t\t<coordformat>pixels</coordformat>\n"
        "\t\t<scale>1.000000</scale>\n";
    std::snprintf(buffer, sizeof buffer, "\t\t<x>%f</x>\n\t\t<y>%f</y>\n", left + size / 2, top + size / 2);
    text += buffer;
    text +=
        "\t\t<z>0</z>\n\t\t<showtitle>0</showtitle>\n\t\t<showhistogram>0</showhistogram>\n"
        "\t\t<showlineprofile>0</showlineprofile>\n"
        "\t\t<annotation type=\"freehand\" displayname=\"AnnotationFreehand\" color=\"#00ff00\">\n"
        "\t\t\t<measuretype>0</measuretype>\n\t\t\t<closed>1</closed>\n\t\t\t<pointlist>\n";
    const float xs[4] = {left, left + size, left + size, left};
    const float ys[4] = {top, top, top + size, top + size};
    for (int k = 0; k < 4; ++k) {
      std::snprintf(buffer, sizeof buffer, "\t\t\t\t<point>\n\t\t\t\t\t<x>%f</x>\n\t\t\t\t\t<y>%f</y>\n\t\t\t\t</point>\n",
                    xs[k], ys[k]);
      text += buffer;
    }
    text += "\t\t\t</pointlist>\n\t\t</annotation>\n\t</qixviewstate>\n";
  }
  text += "</annotations>\n";
  return text;
}

// Copies the slide into the folder (made when missing) and writes the
// side-car of `shapes` outlines beside the copy; no side-car for 0.
inline std::filesystem::path WriteShapeSlide(const std::filesystem::path& source, const std::filesystem::path& folder,
                                             int shapes)
{
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const fs::path slide = folder / source.filename();
  fs::copy_file(source, slide, fs::copy_options::overwrite_existing);
  fs::permissions(slide, fs::perms::owner_write, fs::perm_options::add);
  const fs::path sideCar = slide.string() + ".qixa";
  std::error_code ignored;
  fs::remove(sideCar, ignored);
  if (shapes > 0) std::ofstream(sideCar, std::ios::binary) << ShapeSideCarText(shapes);
  return slide;
}

}  // namespace qixtest
