#pragma once
// Status codes of the JPEG coding primitives. The primitives never throw and
// never allocate; every operation that can meet bad input returns one of
// these, and the JPEG library above turns them into its own codes or
// exceptions.

namespace qixjpeg::prim {

enum class Status : int {
  Ok = 0,
  // A pointer, size or parameter outside its documented range.
  BadArgument = -1,
  // Code-length counts and symbols that do not form a Huffman code:
  // more than 256 symbols, too few symbol bytes, or more codes of some
  // length than the length allows.
  BadHuffmanTable = -2,
  // Entropy-coded data that names no code of the table, a coefficient index
  // past 63, or a DC difference category above 15. The block is completed
  // with zeros; decoding may go on, but the pixels are wrong.
  DataError = -3,
  // The block needed more bits than the input held before its end or before
  // a marker; the missing bits were read as zeros.
  TruncatedData = -4,
  // The output has too little room for the coded block; nothing was written
  // and the coder state is unchanged, so the caller may make room and retry.
  OutputFull = -5,
  // Encoding: a symbol that the Huffman table does not code (a coefficient
  // too large for the table, or a table without that run/size pair).
  MissingCode = -6,
};

// Fixed English text of a status, for messages ("Data error").
const char* StatusText(Status status);

}  // namespace qixjpeg::prim
