#pragma once
// The writing image classes through which images are saved as plain picture
// files (qixImage::SavePng, SaveBmp, SaveJpeg, SaveTiff and SaveAs). Each is
// a writable file image constructed over a new local file in write mode; its
// CopyFromImage encodes the source into the file and destroying it closes
// the file.
//
// The table (qixImageWriters.cpp) names every format the library saves, in
// one place; a codec adds its writer by putting its create function into its
// row. Rows without one are formats whose encoder is not in this build:
// saving them is refused with qixImageException 1028 before any file is made.
#include "files/qixFile.h"
#include "image/qixWritableImage.h"

#include <memory>
#include <vector>

using qixImageWriterFactory = std::unique_ptr<qixWritableImage> (*)(std::unique_ptr<qixFile> file);

struct qixImageWriterEntry {
  const char* name;        // "PNG", for messages
  const char* extensions;  // "|" between them, the first being the usual one
  qixImageWriterFactory create;  // null: no writer in this build
};

// Rows for PNG, BMP, JPEG and TIFF, in that order.
const std::vector<qixImageWriterEntry>& KnownImageWriters();
