#pragma once
// JpegTableSet: the coding tables of a JPEG stream copied out of a JPEG
// library record after a header read, so that later decodes start from
// them: the shared tables of abbreviated streams (a TIFF file's JPEG
// tables, handed to every tile image) and the tables a JPEG image caches
// with its header.
//
// A set is a plain owned value; it is read by any number of decodes at the
// same time and changed by none. Whoever makes a set owns it (images that
// are handed one borrow it and never free it).
#include "codecs/jpeg/JpegLibrary.h"

#include <memory>

struct JpegTableSet {
  struct Quant {
    int precision16 = 0;
    int id = 0;
    int defined = 0;
    std::uint16_t values[64] = {};  // the record's steps, natural order
  };
  struct Huffman {
    int tableClass = 0;
    int id = 0;
    int defined = 0;
    std::unique_ptr<vjl::HuffmanCoding> coding;  // null: slot not filled
  };

  // The record's counts; the slot counts are -1 in an empty set.
  int quantTableCount = 0;
  int quantSlotCount = -1;
  int acTableCount = 0;
  int dcTableCount = 0;
  int huffmanSlotCount = -1;
  Quant quant[4];
  Huffman ac[4];
  Huffman dc[4];

  bool IsEmpty() const { return quantSlotCount < 0 && huffmanSlotCount < 0; }
};

// An owned set with every defined table of the record (the record as a
// header read leaves it). Throws qixException 2 when memory runs out.
std::unique_ptr<JpegTableSet> CloneJpegTables(const JPEG_PROPERTIES& rec);

// Copies the set into a record prepared by vjlInit: the counts, then each
// filled slot's fields, defined flag and table contents into the record's
// own slot storage. An empty set changes nothing.
void CopyJpegTables(const JpegTableSet& set, JPEG_PROPERTIES& rec);

// Frees the filled slots and marks the set empty.
void ClearJpegTables(JpegTableSet& set);
