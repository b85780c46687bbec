#pragma once
// The names of the files of a DICOM slide. A slide is a main name plus
// companion files: a companion suffix ("_label", "_localizer", "_slide",
// "_thumbnail") or numbered components read from the right - optionally
// ".z<n>" (a focal plane), then ".<n>" (a part, one or two digits), then
// ".c<n>" (a channel) - before the extension: slide.z2.1.c3.dcm has the
// main name slide. Numbers never start with "0".
//
// Nothing here opens a file; only folder listings are read (a missing
// folder gives an empty list).
#include "files/qixFilename.h"

#include <vector>

struct qixDicomFilenameParts {
  qixString mainName;  // no folder, no extension
  int z = -1;
  int part = -1;
  int channel = -1;
  qixString suffix;    // the companion suffix found, else empty
  bool partOnly = false;  // a part number and no z number
};

// Kind of the text between two points of a name: 1 "z" and a number, 2 a
// number of one or two digits, 3 "c" and a number, 0 anything else. Only
// the first three (z) or five (c) characters after the letter are tested;
// the number is read from the whole rest. number receives it.
int ClassifyDicomNameComponent(const qixString& component, int* number = nullptr);

class qixDicomFilename final : public qixFilename {
 public:
  using qixFilename::qixFilename;
  qixDicomFilename(const qixFilename& name) : qixFilename(name) {}

  qixDicomFilenameParts Parse() const;
  // True when this file belongs to the slide of the main file: it starts
  // with the main file's base name (its whole path or its name), followed by
  // "." or "_", a companion suffix or components whose kinds do not
  // decrease from left to right, and the main file's extension. The main
  // file itself is its own companion.
  bool IsCompanionOf(const qixFilename& mainFile) const;
};

// The files of the name's folder that are companions of the name (which
// need not exist), in listing order.
std::vector<qixFilename> GetDicomCompanionFiles(const qixFilename& name);
// Removes every file whose path or base name does not start with the prefix
// (no case), or whose extension differs from a non-empty extension (no
// case); the order of the others is kept.
void FilterDicomCandidates(std::vector<qixFilename>& files, const qixString& prefix, const qixString& extension);
// The files of the name's folder with the extension, narrowed while more
// than 50 are left by ever longer prefixes of the name's base name.
std::vector<qixFilename> GetDicomSeriesCandidates(const qixFilename& name, const qixString& extension);
