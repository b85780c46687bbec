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

#include <cstdint>

// The metadata texts a file image stores when it takes its file: "Title"
// (the name without folder and extension, compound extensions included) and
// "BaseFilename" (the name without folder).
struct qixFileTitles {
  qixString title;
  qixString baseFilename;
};
qixFileTitles GetFileTitles(const qixFilename& name);

struct qixSlideLink {
  qixString url;
  qixString displayName;
  std::int64_t fileSize = 0;
};

// The extension is "qixh", compared without case.
bool IsSlideLinkFile(const qixFilename& name);

// Reads a slide link file. Throws qixImageException 1037 "URL is required"
// when "URL" is missing or empty, and 1037 with "URL must be http or https:
// <url>" for any other scheme, a missing host, or blanks or control
// characters in it; the open and read errors of the file (INI files over
// 1 MiB are refused with code 6).
qixSlideLink ReadSlideLinkFile(qixFile& file);

// True for an http:// or https:// URL (scheme without case) with a host and
// no blank or control character.
bool IsHttpUrl(const qixString& url);
