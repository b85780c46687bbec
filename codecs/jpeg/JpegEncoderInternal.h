#pragma once
// The encoder's part of vjlWrite: the frame set-up from the caller fields,
// the header segments and the baseline scan. Each returns a status of the
// library (JpegLibrary.h).
#include "codecs/jpeg/JpegLibrary.h"

namespace vjl::detail {

// The Annex K tables of ITU-T T.81 as the tables an encode writes: two
// quantisation tables (ids 0 and 1), DC and AC Huffman tables 0 (and 1 for
// more than one component), selectors 0 for the first scan component and 1
// for the others.
void SetDefaultTables(JPEG_PROPERTIES& rec);

// Components, sampling factors, MCU geometry from jpegChannels,
// jpegSubsampling, jpegWidth and jpegHeight.
int SetUpWriteFrame(JPEG_PROPERTIES& rec);
// SOI, JFIF, COM, DQT, DHT into the output stream; prepares the coding tables.
int WriteHeaders(JPEG_PROPERTIES& rec);
// SOF0, DRI, SOS, the scan and EOI.
int EncodeBaseline(JPEG_PROPERTIES& rec);

}  // namespace vjl::detail
