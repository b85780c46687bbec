// qixJpegFileImage: JPEG files and JPEG streams in file ranges, read and
// written by the JPEG library through their paths.
#include "codecs/qixJpegFileImage.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "codecs/qixJpegBufferImage.h"
#include "files/qixCacheableFile.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"

namespace {

// Reads and writes JPEG streams in files by giving the JPEG library a path and, for reading, the
// stream's offset in the file. UnderlyingFile supplies that offset by unwrapping cacheable files
// and regions. Encoding accepts only a plain local file, while decoding also works inside a range.
// A standalone stream from another file image is copied byte by byte in CopyStreamFrom, and buffer
// images fetch theirs with ReadStream.
const qixString kJpegFileImageClassName = "qixJpegFileImage";

// Copies go through a block of at most 1 MiB, so memory use does not grow with the stream.
constexpr std::uint32_t kCopyChunk = 1u << 20;

// The file that the library opens by path, seen through cacheable files,
// and the offset of the stream in it (regions of regions add up).
qixFile* UnderlyingFile(qixFile* file, std::int64_t& offset)
{
  // A region at 1000 inside a region at 500 gives 1500; cacheable wrappers add nothing. A null
  // file gives null and offset 0.
  offset = 0;
  while (file) {
    if (auto* cacheable = dynamic_cast<qixCacheableFile*>(file)) {
      file = &cacheable->GetWrappedFile();
    } else if (auto* region = dynamic_cast<qixFileRegion*>(file)) {
      offset += region->GetOffset();
      file = region->GetUnderlyingFile();
    } else {
      break;
    }
  }
  return file;
}

}  // namespace

qixJpegFileImage::qixJpegFileImage(std::unique_ptr<qixFile> file, bool forReading,
                                   const qixJpegParameters& parameters)
{
  SetFile(std::move(file));
  if (GetFile())
    m_path = GetFile()->GetFilename().GetWidePath();
  // A writer keeps only its file and path here; size and m_initialised are set once a stream is
  // copied in.
  if (!forReading)
    return;
  m_pixelWidth = parameters.pixelSize.width;
  m_pixelHeight = parameters.pixelSize.height;
  SetColorCode(parameters.colorCode);
  SetSamplingCode(parameters.samplingCode);
  m_skipPositionPass = parameters.skipPositionPass;
  SetBorrowedTables(parameters.tables);
  // Opens the file to measure it, even when the caller gave the pixel size.
  SetDataSize(StreamSize());
  if (parameters.pixelSize == qixSize{})
    ReadHeaderOnce();
  m_initialised = true;
}

qixJpegFileImage::~qixJpegFileImage() = default;

const qixString& qixJpegFileImage::GetClassName() const
{
  return kJpegFileImageClassName;
}

int qixJpegFileImage::GetVjlIOType(int mode) const
{
  switch (mode) {
    case ModeHeader:
      return vjl::kReadParamsFile;
    case ModeFull:
      return vjl::kReadFile;
    case ModeHalf:
      return vjl::kReadHalfFile;
    case ModeQuarter:
      return vjl::kReadQuarterFile;
    case ModeEighth:
      return vjl::kReadEighthFile;
    default:
      throw qixImageException(8, GetClassName() + "::GetVjlIOType");
  }
}

void qixJpegFileImage::EncodeJpeg(JPEG_PROPERTIES& rec)
{
  std::int64_t offset = 0;
  // Any wrapper makes the unwrapped pointer differ from GetFile(), so regions and cacheable files
  // are refused. The library writes to a path and is given no offset here. After Close the path is
  // empty, which is refused as well.
  qixFile* file = UnderlyingFile(GetFile(), offset);
  if (file != GetFile() || dynamic_cast<qixPosixFile*>(file) == nullptr || m_path.empty())
    throw qixImageException(8, GetClassName() + "::EncodeJpeg: only a whole local file can be written");
  rec.jpegFile = m_path.c_str();
  CheckStatus("EncodeJpeg(vjlWrite)", vjlWrite(&rec, vjl::kWriteFile));
  SetDataSize(rec.jpegSize);
}

void qixJpegFileImage::DecodeJpeg(JPEG_PROPERTIES& rec, int mode)
{
  // Found before the file is checked, so an unknown mode gives error 8 even without a file.
  const int type = GetVjlIOType(mode);
  if (!GetFile())
    throw qixImageException(1029, GetClassName() + "::DecodeJpeg");
  std::int64_t offset = 0;
  UnderlyingFile(GetFile(), offset);
  // Held in a local because the record stores only a pointer, which must stay valid throughout
  // vjlRead.
  const qixWideString path = GetFile()->GetFilename().GetWidePath();
  rec.jpegFile = path.c_str();
  rec.fileOffset = offset;
  const int status = vjlRead(&rec, type);
  // The name is this call's; a file left open (a region read) keeps its
  // handle, not the name.
  rec.jpegFile = nullptr;
  // Checked only after the name is cleared, so an exception cannot leave the record pointing at
  // the destroyed path.
  CheckStatus("DecodeJpeg(vjlRead)", status);
}

void qixJpegFileImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  // JPEG destinations take the stream over (a file by copying its bytes, a
  // buffer by reading them); others are decoded into.
  if (dynamic_cast<qixJpegFileImage*>(&destination) ||
      (dynamic_cast<qixJpegBufferImage*>(&destination) && IsStandaloneStream(*this))) {
    // A file destination needs no test for a standalone stream here, because its CopyFromImage
    // makes that test and encodes instead.
    destination.CopyFromImage(*this, qixEmptyOptions);
    return;
  }
  qixJpegImage::ConvertTo(destination, options);
}

void qixJpegFileImage::Close()
{
  qixJpegImage::Close();
  qixFileImage::Close();
  m_path.clear();
  m_skipPositionPass = false;
  m_tileCache = nullptr;
  ResetParameters();
}

void qixJpegFileImage::CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options)
{
  if (&source == this)
    return;
  auto* file = dynamic_cast<qixJpegFileImage*>(&source);
  if (!file || !IsStandaloneStream(*file)) {
    qixJpegImage::CopyFromImage(source, rect, options);
    return;
  }
  // The source is checked and its header read before this image's file is opened for writing, so a
  // source that fails here leaves the file's bytes as they were.
  file->CheckOperation("CopyFromImage", true);
  file->ReadHeaderOnce();
  CopyStreamFrom(*file);
  ReleaseHeaderState();
  // The call goes to the qixImage base on purpose: this class's own Close would also clear m_path
  // and run qixFileImage::Close, though the image goes on using its file.
  qixImage::Close();
  SetBorrowedTables(nullptr);
  m_pixelWidth = file->m_pixelWidth;
  m_pixelHeight = file->m_pixelHeight;
  SetColorCode(file->GetColorCode());
  SetSamplingCode(file->GetSamplingCode());
  SetPhysicalBounds(file->GetPhysicalBounds());
  SetWavelength(file->GetWavelength());
  ShareColorProfile(*file);
  m_initialised = true;
}

void qixJpegFileImage::CopyStreamFrom(qixJpegFileImage& source)
{
  if (!GetFile())
    throw qixImageException(8, GetClassName() + "::CopyFromImage: no file to write");
  std::int64_t sourceOffset = 0;
  std::int64_t ownOffset = 0;
  qixFile* from = UnderlyingFile(source.GetFile(), sourceOffset);
  qixFile* to = UnderlyingFile(GetFile(), ownOffset);
  if (!from)
    throw qixImageException(8, GetClassName() + "::CopyFromImage: the source has no file");
  // Must be decided before OpenWrite, since source and target would otherwise be one file, read
  // and written at once. It holds only when both streams start at 0 and the target is not wrapped.
  if (sourceOffset == ownOffset && from->GetFilename().GetCanonical() == to->GetFilename().GetCanonical() &&
      ownOffset == 0 && to == GetFile()) {
    SetDataSize(source.StreamSize());
    return;  // the same file: its bytes are already there
  }
  const std::int64_t size = source.StreamSize();
  qixFileAccessor in = source.GetFile()->OpenRead(0, 0);
  qixFileAccessor out = GetFile()->OpenWrite();
  // A stream of 2.5 MiB takes reads of 1048576, 1048576 and 524288 bytes. An empty one gives an
  // empty block and skips the loop.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(size, kCopyChunk)));
  for (std::int64_t done = 0; done < size;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(size - done, kCopyChunk));
    // A short read throws before its block is written, but blocks from earlier rounds are already
    // in the target.
    const std::uint32_t got = in.Read(chunk.data(), n, "JPEG stream");
    if (got != n)
      throw qixImageException(8, FormatString("%s::CopyFromImage: read %u of %u bytes of the source",
                                              GetClassName().c_str(), got, n));
    out.Write(chunk.data(), n, "JPEG stream");
    done += n;
  }
  out.SetEof();
  out.Close();
  SetDataSize(size);
}

std::int64_t qixJpegFileImage::StreamSize() const
{
  // No file counts as an empty stream here, whereas ReadStream throws 1029.
  if (!GetFile())
    return 0;
  qixFileAccessor accessor = GetFile()->OpenRead(0, 0);
  return accessor.GetSize();
}

qixBuffer qixJpegFileImage::ReadStream(const qixString& label) const
{
  if (!GetFile())
    throw qixImageException(1029, GetClassName() + "::ReadStream");
  qixFileAccessor accessor = GetFile()->OpenRead(0, 0);
  const std::int64_t size = accessor.GetSize();
  // Memory streams pass their length to the library as an int, so a 3 GiB file is refused before
  // any memory is taken for it.
  if (size > INT_MAX)
    throw qixImageException(8, FormatString("%s::ReadStream: a stream of %lld bytes does not fit a memory stream",
                                            GetClassName().c_str(), static_cast<long long>(size)));
  qixBuffer stream = accessor.ReadBuffer(label, size);
  // A file that yields fewer bytes than it reported is an error, so callers never adopt a
  // truncated stream.
  if (stream.GetSize() != static_cast<std::uint64_t>(size))
    throw qixImageException(8, FormatString("%s::ReadStream: read %u of %lld bytes", GetClassName().c_str(),
                                            stream.GetSize(), static_cast<long long>(size)));
  return stream;
}

std::unique_ptr<qixFileImage> CreateJpegFileImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  // The image options are not used; the stream is described by the default parameters alone.
  return std::make_unique<qixJpegFileImage>(std::move(file), true);
}

std::unique_ptr<qixWritableImage> CreateJpegFileWriter(std::unique_ptr<qixFile> file)
{
  return std::make_unique<qixJpegFileImage>(std::move(file), false);
}
