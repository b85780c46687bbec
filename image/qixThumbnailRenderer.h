#pragma once
// Drawing one thumbnail from an opened slide: which picture it shows, how it
// is fitted, corrected, turned and mirrored. The result is a working image
// in the library's default colour format (blue, green, red, 8 bits each,
// rows padded to 4 bytes, top row first), which is byte for byte the pixel
// array of a top-down 24-bit bitmap of its size.
//
// - Type "macro" shows the slide's overview ("SlideImage"), "label" its
//   label ("LabelImage"), both compared without case and turned by the
//   rotation setting (degrees, counter-clockwise as shown). Any other type,
//   the empty one included, and a slide without the asked-for picture show
//   the slide itself: fitted, then corrected with its "DefaultGamma" (unless
//   it is 0 or 1, or the working image carries a colour profile) and turned
//   by its "DefaultViewingAngle" rounded to quarter turns (90 turns a
//   quarter clockwise as shown). A label, which may carry a patient's name,
//   is therefore shown only when it is asked for by name: where an overview
//   carries its label rectangle (LabelLeft/Top/Right/Bottom), a label strip
//   along an edge is cut off the macro picture and a label inside it is
//   painted white.
// - The picture is scaled once, straight to the size whose turned box fits
//   the requested box; pixels of a turned image that no source pixel
//   reaches are white.
// - "DefaultMirror" of the slide mirrors the result left to right,
//   whichever picture it shows.
//
// Throws what the image operations throw; a box or fitted size with a side
// below 1 is refused with qixImageException 8 by the working image.
#include "image/qixImage.h"
#include "image/qixRawBufferImage.h"

#include <functional>
#include <memory>

// The picture a thumbnail type selects.
enum class qixThumbnailPicture { Slide, Macro, Label };
qixThumbnailPicture ThumbnailPictureOfType(const qixString& type);

// The slide's own angle (degrees, counter-clockwise as shown) rounded to a
// multiple of 90, halves away from zero, and negated: 90 gives -90, 44 gives
// 0, 45 gives -90, -90 gives 90.
int SlideTurnAngle(float viewingAngle);

// The steps of the drawing, for thumbnails whose picture, size and angle
// are chosen elsewhere (the viewer's slide browser):
// The picture scaled into a new white working image of the size.
std::unique_ptr<qixRawBufferImage> ThumbnailScaledInto(qixImage& picture, const qixSize& size,
                                                       const qixImageOptions& options);
// The overview fitted into the box without its label (see "macro" above).
std::unique_ptr<qixRawBufferImage> ThumbnailMacroInto(qixImage& overview, const qixSize& box);
// The working image turned by the angle (degrees as qixImage::Rotate takes
// them) into a new one of the turned box, corners white; none for a
// multiple of 360.
std::unique_ptr<qixRawBufferImage> ThumbnailTurned(qixRawBufferImage& working, int angle);
// Mirrors the working image in place, left to right.
void ThumbnailMirrored(qixRawBufferImage& working);

// rotation is asked only when a macro or label picture is drawn.
std::unique_ptr<qixRawBufferImage> RenderThumbnail(qixImage& slide, const qixSize& box, const qixString& type,
                                                   const std::function<int()>& rotation);
