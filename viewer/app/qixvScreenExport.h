#pragma once
// Writing a frame read back from a window to a picture file, the writer
// chosen by the end of the file name compared without case: "bmp" a Windows
// bitmap, "tif" or "tiff" TIFF, "png" PNG, anything else JPEG (default
// parameters). The library's writers of qixImage do the work; their errors
// (qixException) pass on, and a file begun before an error stays.
#include "foundation/qixString.h"

class qixImage;

void WriteScreenImage(qixImage& image, const qixString& path);
