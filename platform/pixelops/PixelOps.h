#pragma once
// Pixel operations on uncompressed images in memory: resizing, rotation,
// mirroring, copies and channel shuffles, sharpening, box blur, Sobel edges,
// look-up tables, 8/16-bit conversion, alpha and statistics.
//
// Every operation works on caller-owned pixels described by a view; nothing
// here owns or keeps pixel memory. Results come back as a Status; no function
// throws and none aborts on bad arguments: every view, rectangle and parameter
// is checked before a pixel is touched, and a refused call writes nothing.
// StatusText gives a short English text for the library's error messages.
//
// Thread-safety: the operations are reentrant and keep no state; calls may
// run concurrently as long as no thread writes pixels that another reads or
// writes. A source that overlaps its destination is copied first, so
// overlapping views give the result of the non-overlapping case.
//
// Samples are unsigned 8- or 16-bit integers in native byte order, channels
// interleaved (1 grey; 3 colour in whatever order the caller keeps; 4 colour
// plus alpha last). Rectangles and sizes are in pixels, strides in bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::pixelops {

enum class Status : int {
  Ok = 0,
  NullPointer,       // a view without pixels, or a missing table
  BadSize,           // width or height below 1 or above kMaxDimension
  BadStride,         // stride shorter than a row, above INT_MAX, or odd for 16-bit
  BadAlignment,      // 16-bit samples that do not start at an even address
  BadFormat,         // a channel count or depth the operation does not take
  FormatMismatch,    // views that must agree in depth or channels do not
  SizeMismatch,      // views that must agree in width and height do not
  BadRoi,            // a rectangle that is empty or not inside its image
  BadInterpolation,  // an interpolation the operation does not offer
  BadFactor,         // a scale factor that is not finite and positive, or an
                     // enlarging factor with super-sampling
  BadArgument,       // an angle, shift or parameter out of its range
  BadMask,           // a filter mask size the operation does not take
  BadChannel,        // a channel index outside the view's channels
  BadLut,            // a look-up table with too few entries
  NotSupported,      // a valid request this layer cannot carry out
  NoMemory,          // a temporary buffer could not be allocated
  Internal,          // the imaging library failed unexpectedly
};

// A short English description of the status ("Ok" for Status::Ok), for error
// messages. Never null; static storage.
const char* StatusText(Status status) noexcept;

// How many threads one call may spread its work over: 1 keeps every call on
// its calling thread (for callers that already run one call per core, such as
// tile loaders), n > 1 allows n, and 0 or less restores the default of one per
// core. Process-wide; takes effect for calls that start afterwards.
void SetWorkerThreads(int count) noexcept;

// Largest width or height accepted, in pixels.
inline constexpr int kMaxDimension = 1 << 24;

struct Size {
  int width = 0;
  int height = 0;
};

// Pixels {x, y} to {x + width - 1, y + height - 1}.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ConstImageView {
  const void* data = nullptr;  // first sample of the top row
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;   // bytes from one row's start to the next's
  int channels = 0;            // 1, 3 or 4
  int depth = 0;               // bits per sample: 8 or 16
};

struct ImageView {
  void* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
  int channels = 0;
  int depth = 0;

  operator ConstImageView() const noexcept { return {data, width, height, stride, channels, depth}; }
};

// The view of a rectangle inside an image (same stride, channels, depth).
// A rectangle that is empty or not inside the image gives a view without
// pixels, which every operation refuses with Status::NullPointer.
ImageView SubView(const ImageView& image, const Rect& rect) noexcept;
ConstImageView SubView(const ConstImageView& image, const Rect& rect) noexcept;

// ---------------------------------------------------------------------------
// Geometry

// Interpolations, numbered as the library's interpolation option numbers them.
enum class Interpolation : int {
  Nearest = 1,  // the pixel whose area holds the sampled point (a point on
                // the border between two pixels may take either)
  Linear = 2,
  Cubic = 4,    // Keys cubic with a = -0.75
  Super = 8,    // super-sampling: every destination pixel averages the source
                // area it covers; shrinking only
  Lanczos = 16, // 8 x 8 Lanczos window
};

// Reads an interpolation option number: 1, 2, 4, 8 and 16 as above; 5, 6 and
// 7 (two-parameter cubic variants) read as Cubic. Bit 31 (the smooth-edge
// flag of rotation) is ignored: Rotate writes exactly the pixels the source
// covers and does not blend that rim with the background. Returns false for
// any other number.
bool ParseInterpolation(int code, Interpolation* out) noexcept;

// The square-pixel mapping of Resize: the source pixel area [x, x + 1) lands
// on [xFactor * x + xShift, xFactor * (x + 1) + xShift) of the destination,
// and likewise vertically. Coordinates are those of the whole views.
struct ResizeMap {
  double xFactor = 1.0;
  double yFactor = 1.0;
  double xShift = 0.0;
  double yShift = 0.0;
};

// Resizes the pixels of srcRoi (in src) through `map` into dst, writing only
// the destination pixels inside dstRoi that the source rectangle covers;
// pixels of srcRoi's neighbourhood outside srcRoi are never read (edges
// replicate). src and dst agree in channels and depth. Super needs both
// factors at most 1 and a source rectangle that maps onto whole destination
// pixels (as it does when dstRoi is srcRoi scaled and shifted by whole
// pixels), else BadFactor or NotSupported; clipped by dstRoi, its whole
// result must fit in 1 GiB, else NoMemory (8-bit pixels, unless each side is
// halved or kept, are averaged by a road of this layer's own that writes
// only the clipped part, within one of the imaging library's area resize,
// and have no such limit).
Status Resize(const ConstImageView& src, const Rect& srcRoi, const ImageView& dst, const Rect& dstRoi,
              const ResizeMap& map, Interpolation interpolation);

// Resizes the whole of src onto the whole of dst.
Status Resize(const ConstImageView& src, const ImageView& dst, Interpolation interpolation);

// Rotates by `angleDegrees` and shifts: the source pixel centre (x, y) lands on
// (x cos a + y sin a + xShift, -x sin a + y cos a + yShift), so with rows
// running downwards a positive angle turns the picture counter-clockwise.
// Coordinates are those of the whole views; only source pixels inside srcRoi
// are read and only destination pixels inside dstRoi written. Written are the
// destination pixels whose centre falls on srcRoi's area (interpolation taps
// beyond it repeat srcRoi's edge pixels); the others keep their values.
// Super is refused (BadInterpolation).
Status Rotate(const ConstImageView& src, const Rect& srcRoi, const ImageView& dst, const Rect& dstRoi,
              double angleDegrees, double xShift, double yShift, Interpolation interpolation);

// Mirror axes, numbered as the library numbers them.
enum class Axis : int {
  Horizontal = 0,  // about the horizontal axis: upside down
  Vertical = 1,    // about the vertical axis: left and right exchange
  Both = 2,
};

// Mirrors the image in place. An axis outside the enumeration is BadArgument.
Status Mirror(const ImageView& image, Axis axis);

// Copies src into dst; both agree in size, channels and depth.
Status Copy(const ConstImageView& src, const ImageView& dst);

// ---------------------------------------------------------------------------
// Channels, depth and look-up tables

// Copies channel srcChannel of every pixel into channel dstChannel of dst
// (the other channels of dst are kept). Same size and depth.
Status CopyChannel(const ConstImageView& src, int srcChannel, const ImageView& dst, int dstChannel);

// Interleaves one-channel planes into dst: plane i becomes channel i. As many
// planes as dst has channels, all of dst's size and depth.
Status MergePlanes(std::span<const ConstImageView> planes, const ImageView& dst);

// The reverse of MergePlanes: channel i of src goes to plane i.
Status SplitPlanes(const ConstImageView& src, std::span<const ImageView> planes);

// Exchanges the first and third channel (RGB <-> BGR); alpha stays. src and
// dst: same size, depth and channels, 3 or 4; they may be the same view.
Status SwapRedBlue(const ConstImageView& src, const ImageView& dst);

enum class ChannelOrder : int { Keep, SwapRedBlue };

// One or three channels plus a constant alpha (taken at dst's depth) into a
// four-channel dst; grey is repeated into the three colour channels.
Status AddAlpha(const ConstImageView& src, const ImageView& dst, int alpha, ChannelOrder order = ChannelOrder::Keep);

// Four channels into three, dropping alpha.
Status DropAlpha(const ConstImageView& src, const ImageView& dst, ChannelOrder order = ChannelOrder::Keep);

// dst = src x 2^shift per sample, shift in -16..16: a negative shift divides
// and truncates (floor), results above dst's largest value saturate. Same size
// and channels; depths may differ (8 <-> 16).
Status ConvertDepth(const ConstImageView& src, const ImageView& dst, int shift);

// Per-channel look-up tables. Table c maps the samples written to channel c
// of the destination; entries are uint8_t for an 8-bit destination and
// uint16_t for a 16-bit one, indexed by the full source sample, so each table
// holds at least 256 (8-bit source) or 65,536 (16-bit source) entries.
struct Lut {
  std::array<const void*, 4> tables{};
  int entries = 0;  // entries in each table
};

// dst channel c = tables[c][src sample]; src has dst's channels, or one
// channel whose sample feeds every table. Same size; depths may differ.
Status ApplyLut(const ConstImageView& src, const ImageView& dst, const Lut& lut);

// ---------------------------------------------------------------------------
// Filters

// How 16-bit samples are read by Sharpen.
enum class Sample16 : int {
  Unsigned,  // 0..65535, as they are stored
  Signed,    // as -32768..32767 (two's complement of the same bits)
};

// 3 x 3 sharpening of the pixels of roi (in src) into dst (roi's size):
// 2 x centre - 1/8 x each of the eight neighbours, rounded to nearest and
// saturated. Neighbours outside roi are read from src; beyond src's edges the
// edge pixels repeat.
Status Sharpen(const ConstImageView& src, const Rect& roi, const ImageView& dst,
               Sample16 sample16 = Sample16::Unsigned);

// Box blur of mask.width x mask.height (each 1..255, anchor at ((w-1)/2,
// (h-1)/2)): every pixel becomes the mean of its window, rounded to nearest.
// Pixels beyond src's edges repeat the edge pixels (nothing outside src is
// read), so a uniform image stays uniform. src and dst: same format and size;
// they may be the same view.
Status BoxFilter(const ConstImageView& src, const ImageView& dst, Size mask);

enum class SobelMask : int {
  Mask3x3 = 33,
  Mask5x5 = 55,
};

// Sobel edge magnitude sqrt(gx^2 + gy^2) of the pixels of roi in an 8-bit
// one-channel src, rounded and saturated to 0..32767, into a 16-bit
// one-channel dst of roi's size. The mask reads src around roi (give roi a
// margin of half the mask for true neighbours); beyond src's edges the edge
// pixels repeat.
Status Sobel(const ConstImageView& src, const Rect& roi, const ImageView& dst, SobelMask mask);

// ---------------------------------------------------------------------------
// Statistics; channel c of each result array, unused channels 0.

Status Mean(const ConstImageView& src, std::array<double, 4>* mean);

// Population standard deviation (divides by the pixel count).
Status MeanStdDev(const ConstImageView& src, std::array<double, 4>* mean, std::array<double, 4>* stddev);

Status MinMax(const ConstImageView& src, std::array<int, 4>* min, std::array<int, 4>* max);

// Counts samples: counts holds `channels` consecutive arrays of 2^depth bins
// (256 or 65,536); array c counts channel c. The counts are zeroed first.
// A span shorter than that is BadArgument.
Status Histogram(const ConstImageView& src, std::span<std::uint32_t> counts);

}  // namespace platform::pixelops
