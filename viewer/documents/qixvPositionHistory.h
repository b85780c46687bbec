#pragma once
// qixvPositionHistory: the trail of positions one view has passed through
// (see qixvNavigator), and its recording file (extension "qixvr").
//
// Recording file, little-endian throughout:
//   0   "QVR*"
//   4   u32  20, the header size
//   8   u16  0x0101, the version
//   10  u16  0, reserved
//   12  u32  32, the record size
//   16  u32  offset of the first record (20 + bytes of the slide name)
//   20  the slide's file name as UTF-8, no terminator
//   then one 32-byte record per entry, oldest first:
//     u32 0; float x; float y; i32 z plane; float scale; float angle;
//     float elevation; u8 mirror; u8 kept; u16 0.
#include "files/qixFilename.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"
#include "viewer/documents/qixHistoryStack.h"
#include "viewer/render/qixPosition.h"

#include <vector>

class qixvPositionHistory : public qixHistoryStack<qixPosition> {
 public:
  ~qixvPositionHistory() override = default;

  // Writes the recording file, creating or replacing it. The file layer's
  // exceptions (cannot create, short write) pass on; a file cut short
  // stays on disk.
  void Export(const qixFilename& file, const qixString& slideName) const;
};

// The bytes of a recording file for the entries and slide name.
qixBuffer BuildPositionRecording(const std::vector<qixPosition>& entries, const qixString& slideName);

// A recording read back.
struct qixvPositionRecording {
  qixString slideName;
  std::vector<qixPosition> entries;
};

// Parses the bytes of a recording file. A file that is not one (short
// header, wrong signature, version or record size, a first-record offset
// outside the file, or a trailing partial record) throws qixException code
// 8 naming what is wrong; nothing is read past the bytes given.
qixvPositionRecording ParsePositionRecording(const qixBuffer& bytes);
