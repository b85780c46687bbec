#pragma once
// What a file image records about the file it is bound to, and the reader of
// slide link files.
//
// A slide link file (extension "qixh") stands for a slide on a web server:
// INI text whose keys are looked up in whichever section holds them:
//   "URL"      the slide file's address: http or https only;
//   "Filename" the slide's name, for display only (reduced to a plain file
//              name: never a folder, so it cannot decide where anything
//              local is read or written);
//   "FileSize" the slide file's size in bytes (leading decimal number;
//              missing, negative or unreadable: 0, unknown).
// The image-opening code turns the result into an HTTP file and opens that.
// A file image over an HTTP file has no local side-car annotation file.
//
// Pure functions apart from reading the given file; thread-safe.
#include "files/qixFile.h"
#include "files/qixFilename.h"
#include "foundation/qixString.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"

#include <cstdint>

// qixSlideLink, IsSlideLinkFile and ReadSlideLinkFile are declared with the
// format registry that opens link files (image/qixImageFormatRegistry.h).

// True for an http:// or https:// URL (scheme without case) with a host and
// no blank or control character.
bool IsHttpUrl(const qixString& url);
