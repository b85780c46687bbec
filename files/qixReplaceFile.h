#pragma once
// Writing a whole file so that a failure never leaves it half written: the
// bytes go to a temporary file beside the target, which is flushed and then
// renamed over the target. A failed write keeps the earlier file as it was;
// a shorter text leaves no tail of the earlier one.
//
// Failures are qixException (files/qixFile.h's codes), all naming the
// target: 3 when the temporary file cannot be created (the folder is
// missing or not writable; "Failed to open file %s (%s)" is logged), 5 when
// writing, flushing or renaming fails. The temporary file is removed on
// every failure. The target keeps its permission bits when it existed.
//
// Thread-safety: any thread; two writers of one target race as rename does
// (the last one wins, each file whole).
#include "foundation/qixFilename.h"
#include "foundation/qixString.h"

#include <cstddef>

void ReplaceFileContents(const qixFilename& target, const void* data, std::size_t size);
void ReplaceFileContents(const qixFilename& target, const qixString& bytes);
