#pragma once
// The conversion context of a file image that waits to be written (a PNG or
// bitmap constructed for writing): the writer hands over pixels of the given
// size in a temporary raw image, which reaches the file image's
// CopyFromImage when the context is released.
#include "image/qixColorConversion.h"
#include "image/qixWritableImage.h"

#include <memory>

// The temporary takes the preferred format of the first range in the image's
// own colour model (GetPixelFormat, which such images answer unchecked), or
// of the first range. The profile is kept only with the option
// "usecolorprofile" true. Throws qixImageException 8 "<class>::
// CreateColorConversion" for no ranges or a size of 0 x 0 (an unwritten
// image has no size of its own), and what the raw image's Init throws.
std::unique_ptr<qixColorConversion> OpenWriterConversion(qixWritableImage& image, const qixPixelFormatRanges& ranges,
                                                         const qixRect& rect, const qixColorProfilePtr& profile,
                                                         const qixSize& size, const qixImageOptions& options);
