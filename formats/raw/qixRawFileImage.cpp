/*
 * Supplies the names of the uncompressed file image, whose base class does the pixel work; the
 * three-argument constructor also runs Init, which takes over the file.
 */
#include "formats/raw/qixRawFileImage.h"

#include <utility>

namespace {

const qixString kRawFileImageClassName = "qixRawFileImage";

}  // namespace

qixRawFileImage::qixRawFileImage() = default;

qixRawFileImage::qixRawFileImage(std::unique_ptr<qixFile> file, const qixSize& size, const qixPixelFormat& format)
{
  Init(std::move(file), size, format);
}

qixRawFileImage::~qixRawFileImage() = default;

const qixString& qixRawFileImage::GetClassName() const
{
  return kRawFileImageClassName;
}

qixString qixRawFileImage::GetFormatName() const
{
  return "Raw Image";
}
