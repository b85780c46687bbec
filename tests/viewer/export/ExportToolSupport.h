#pragma once
// Reading exported files back: a written picture through the format
// registry, and the output of the tools that read other files (poppler's
// pdftotext, pdfinfo, pdfimages...).
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace exporttest {

// The written picture's pixels, whole, as RGB.
inline std::unique_ptr<qixRawBufferImage> ReadWrittenPicture(const std::filesystem::path& path)
{
  std::unique_ptr<qixFileImage> file = OpenImage(path.string());
  const qixSize size = file->GetRawPixelDimensions();
  auto pixels = std::make_unique<qixRawBufferImage>(size.width, size.height, qixPixelFormatRGB8);
  file->ScaleFromROIToROI(*pixels, {0, 0, size.width, size.height}, {0, 0, size.width, size.height},
                          qixEmptyOptions);
  return pixels;
}

// A command's standard output and errors.
inline std::string RunCommand(const std::string& command)
{
  std::string out;
  if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace exporttest
