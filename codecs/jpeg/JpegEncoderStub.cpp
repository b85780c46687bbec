// Stand-in for the encoder until it is built: writes are refused with
// kErrNotSupported after the checks and the default tables.
#include "codecs/jpeg/JpegEncoderInternal.h"

namespace vjl::detail {

int SetUpWriteFrame(JPEG_PROPERTIES&) { return kErrNotSupported; }
int WriteHeaders(JPEG_PROPERTIES&) { return kErrNotSupported; }
int EncodeBaseline(JPEG_PROPERTIES&) { return kErrNotSupported; }

}  // namespace vjl::detail
