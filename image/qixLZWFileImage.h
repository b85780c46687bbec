#pragma once
// qixLZWFileImage: one LZW-compressed strip or tile of a TIFF-family file
// (TIFF compression 5), decoded whenever it is drawn. The decoder follows
// TIFF 6.0 section 13: codes of 9 to 12 bits, most significant bit first,
// Clear 256, end of information 257, the code width growing one code early.
// Samples of 9 to 15 bits are widened to 16 bits ((v x 65535 + m / 2) / m,
// m = 2^bits - 1) after the differencing is undone on their own depth.
//
// See image/qixCompressedStripImage.h for the decoded data, predictor,
// failures and threads.
#include "image/qixCompressedStripImage.h"

#include <vector>

class qixLZWFileImage final : public qixCompressedStripImage {
 public:
  // Takes the file (the strip's bytes) and opens. Refused with
  // qixImageException 1028 "Invalid bits per channel (%d): Only LZW files
  // with 8-16 bits per channel are supported" and "Invalid number of
  // channels (%d): Only LZW files with 1 or 3 channels are supported" (the
  // file is destroyed then). 16-bit samples follow the file's byte order.
  qixLZWFileImage(std::unique_ptr<qixFile> file, const qixSize& size, bool predictor, std::int32_t bits,
                  std::int32_t channels, bool littleEndian = true);
  ~qixLZWFileImage() override;

  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "LZW Image"; }

 protected:
  // Data shorter than the image: 1037 "decompressed LZW data smaller than
  // the image"; a code beyond the table: 1037 "LZW code table out of
  // bounds". Output beyond the image's rows is dropped.
  qixBuffer Decode() override;
  const char* GetCompressionName() const override { return "LZW"; }
};

// Decodes a TIFF LZW stream into output (at most its size); returns the
// bytes written. Throws 1037 "LZW code table out of bounds".
std::uint64_t DecodeTiffLzw(const std::uint8_t* input, std::uint64_t inputBytes, std::uint8_t* output,
                            std::uint64_t outputBytes);
