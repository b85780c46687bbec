/*
 * Turns each status into a string literal, so the caller never frees the text and may keep the
 * pointer.
 */
#include "codecs/jpeg/primitives/JpegPrimStatus.h"

namespace qixjpeg::prim {

const char* StatusText(Status status)
{
  switch (status) {
    case Status::Ok: return "Success";
    case Status::BadArgument: return "Bad argument";
    case Status::BadHuffmanTable: return "Bad Huffman table";
    case Status::DataError: return "Data error";
    case Status::TruncatedData: return "Truncated data";
    case Status::OutputFull: return "Output buffer too small";
    case Status::MissingCode: return "Symbol missing from Huffman table";
  }
  // Reached only by a value that matches no enumerator, such as a cast integer.
  return "Unknown status";
}

}  // namespace qixjpeg::prim
