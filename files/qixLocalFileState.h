#pragma once
// What a local name holds, looked at before a reader opens it, so that a
// failure can say what is wrong with the file ("is empty", "is a folder")
// rather than only that it did not open or that a read came short. The
// answer is a snapshot: the file may change before it is opened.
#include "foundation/qixFilename.h"
#include "foundation/qixString.h"

struct qixLocalFileState {
  enum Kind {
    Readable,     // a regular file with bytes that this process may read
    Empty,        // a readable regular file of 0 bytes
    Missing,      // nothing of that name (or a file stands where a folder should)
    Folder,       // a folder
    NotRegular,   // a device, FIFO or socket
    NotReadable,  // a file the process may not open for reading
  };
  Kind kind = Missing;
  int error = 0;  // for NotReadable: the system's error number (EACCES ...)
};

// Never throws; follows symbolic links; never blocks on a FIFO.
qixLocalFileState GetLocalFileState(const qixFilename& name);

// A sentence on what is wrong, naming the file: "'<name>' does not exist",
// "'<name>' is a folder, not a file", "'<name>' is empty", "'<name>' is not
// a regular file", "'<name>' cannot be read: <system text>" ("Permission
// denied" for EACCES); empty for Readable.
qixString DescribeLocalFileState(const qixString& name, const qixLocalFileState& state);
