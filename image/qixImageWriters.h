#pragma once
// The writing image classes through which images are saved as plain picture
// files (qixImage::SavePng, SaveBmp, SaveJpeg, SaveTiff and SaveAs). Each is
// a writable file image constructed over a new local file in write mode; its
// CopyFromImage encodes the source into the file and destroying it closes
// the file.
//
// The table (KnownImageWriters, qixImageSave.cpp) names every format the
// library saves, in one place. The writers sit in higher layers (codecs/,
// formats/), so they attach themselves to their rows: BuiltInImageWriters
// (formats/qixBuiltInReaders.cpp) lists one a line. Rows without one are
// formats whose encoder is not in this build: saving them is refused with
// qixImageException 1028 before any file is made.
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

// Rows for PNG, BMP, JPEG and TIFF, in that order. Throws qixException 8
// when an attachment names no row.
const std::vector<qixImageWriterEntry>& KnownImageWriters();

// The row whose extensions hold the path's extension (without regard to
// case), or null.
const qixImageWriterEntry* FindImageWriterFor(const qixString& path);

// A writer for the row of the name ("PNG").
struct qixImageWriterAttachment {
  const char* name;
  qixImageWriterFactory create;
};

// The writers of this build, defined by the layer that holds them
// (formats/qixBuiltInReaders.cpp), one line each.
const std::vector<qixImageWriterAttachment>& BuiltInImageWriters();
