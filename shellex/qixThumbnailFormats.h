#pragma once
// The library registers three formats disabled: DICOM ("dcm"), TarvoPlex
// image sets ("tarvis") and OME-TIFF ("ome.tiff" and its four sibling
// extensions, one record). The thumbnail extension enables them in its
// process so that it can draw their files.
//
// Runs once per process (later calls return at once), under a one-time
// guard, so concurrent first calls do not race on the flag words; the flag
// words themselves are atomic, so lookups may run meanwhile. Only the
// disabled bit of those three records changes. A format whose reader is not
// part of this build has no record: it is noted in the log and passed over,
// so the other two are still enabled. Other failures of the format registry
// pass as its exceptions, and a later call tries again.
void AdjustFormatsForThumbnails();

// True once an AdjustFormatsForThumbnails call has completed in this process.
bool ThumbnailFormatsAdjusted();
