/*
 * Writes a large picture as BMP, TIFF, JPEG or PNG from tiles, on a thread of its own. Queue puts
 * the tiles into a locked queue; Run takes them out row by row, lets PrepareTile convert each for
 * the format and hands complete rows to WriteTileRow, between one WriteHeader and one Finish. File
 * name, tile counts, tile size and dpi have to be set before Start, since the writer reads them
 * without a lock. The output goes to a temporary file that takes the target's name only when
 * complete. Fail and Stop both work through m_stop, which the loops test.
 */
#include "viewer/export/qixTiledImageBuilder.h"

#include "codecs/qixJpegBufferImage.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixTimer.h"
#include "image/qixRawBufferImage.h"

#include <png.h>

#include <csetjmp>
#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

namespace {

// Low byte first whatever the machine's own order: 0x1234 becomes 34 12.
void Put16(std::uint8_t* at, std::uint32_t value)
{
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value)
{
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

void PutBig16(std::uint8_t* at, std::uint32_t value)
{
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

qixPixelFormat PackedFormat(bool bgr)
{
  return {8, 3, qixPixelFormat::PackingBytes, 0, bgr ? qixPixelFormat::ModelBGR : qixPixelFormat::ModelRGB};
}

}  // namespace

// ---------------------------------------------------------------------------
// The writer

qixTiledImageBuilder::qixTiledImageBuilder(qixLanguageManager* languages)
    : m_languages(languages), m_thread(this, &qixTiledImageBuilder::Run, "Tiled Image Builder")
{
}

qixTiledImageBuilder::~qixTiledImageBuilder()
{
  Stop();
  m_thread.Stop();
}

void qixTiledImageBuilder::Start()
{
  // An earlier writer has to be gone before its results are reset.
  m_thread.Stop();
  m_failed = false;
  m_stop = false;
  m_progress = 0.0f;
  m_errorText.clear();
  {
    qixScopedLock lock(m_lock);
    m_mostQueued = 0;
  }
  // Set before the thread starts. Set afterwards, it could overwrite the false of a writer that
  // had already finished, and Stop would wait for ever; and a Stop right after Start could take
  // the writer for finished while it was just opening the file.
  m_writerRunning = true;
  try {
    m_thread.Start();
  } catch (const qixException& e) {
    // No thread will run to clear the flag, so it is cleared here, or Stop would never return.
    m_writerRunning = false;
    Fail(e.GetDescription(m_languages != nullptr ? m_languages->GetLanguageName() : qixString("english")));
  }
}

// Takes ownership and refuses no tile: kMaxQueued binds only callers that ask IsQueueFull first.
// Tiles must come in the order Run takes them, left to right and the top row first.
void qixTiledImageBuilder::Queue(std::unique_ptr<qixImage> tile)
{
  qixScopedLock lock(m_lock);
  m_queue.push_back(std::move(tile));
  m_mostQueued = std::max(m_mostQueued, m_queue.size());
}

bool qixTiledImageBuilder::IsQueueFull() const
{
  qixScopedLock lock(m_lock);
  return m_queue.size() >= kMaxQueued;
}

std::size_t qixTiledImageBuilder::GetMostQueued() const
{
  qixScopedLock lock(m_lock);
  return m_mostQueued;
}

void qixTiledImageBuilder::Stop()
{
  // Also breaks off an unfinished export, so whoever wants the picture waits for the writer to end
  // before calling this. It can be called twice, as happens when the PNG builder is destroyed:
  // once in its own destructor, once in the base class's.
  m_stop = true;
  while (m_writerRunning) Pause();
  {
    qixScopedLock lock(m_lock);
    m_queue.clear();
  }
  // Whatever was not renamed into place goes; the target is untouched.
  if (!filename.empty()) {
    const qixFilename temporary = GetTemporaryFile();
    if (temporary.Exists()) temporary.Delete();
  }
}

qixString qixTiledImageBuilder::GetErrorText() const
{
  qixScopedLock lock(m_lock);
  return m_errorText;
}

// Does not leave the caller: it records the text and sets m_stop, and the writer's loops end at
// their next test. The text is stored before m_failed is set, so it is there for a thread that
// sees the failure. A later failure replaces it.
void qixTiledImageBuilder::Fail(const qixString& text)
{
  {
    qixScopedLock lock(m_lock);
    m_errorText = text;
  }
  m_failed = true;
  m_stop = true;
}

// Waits for the next tile by polling and returns null when the export is stopping. m_stop is
// tested before the queue, so tiles still waiting then stay there until Stop clears them.
std::unique_ptr<qixImage> qixTiledImageBuilder::TakeTile()
{
  for (;;) {
    {
      qixScopedLock lock(m_lock);
      if (m_stop) return nullptr;
      if (!m_queue.empty()) {
        std::unique_ptr<qixImage> tile = std::move(m_queue.front());
        m_queue.pop_front();
        return tile;
      }
    }
    // Outside the lock, so that Queue can add the awaited tile meanwhile.
    Pause();
  }
}

void qixTiledImageBuilder::Run(const std::atomic<bool>& stopRequested)
{
  try {
    const qixFilename temporary = GetTemporaryFile();
    bool complete = false;
    {
      qixSimpleFile file(temporary, FileWrite);
      // A temporary file left over from an earlier run may be longer than the new picture; this
      // empties it.
      file.Seek(0, SeekBegin);
      file.SetEof();
      // Filled by WriteHeader and handed to each PrepareTile; the JPEG builder passes its restart
      // interval this way.
      qixObjectMap<qixVariant> options;
      WriteHeader(file, options);
      std::vector<std::unique_ptr<qixImage>> row(static_cast<std::size_t>(std::max(tilesAcross, 0)));
      for (std::int32_t r = 0; r < tilesDown && !m_stop && !stopRequested; ++r) {
        for (std::int32_t c = 0; c < tilesAcross && !m_stop; ++c) {
          std::unique_ptr<qixImage> tile = TakeTile();
          row[static_cast<std::size_t>(c)] = tile && !m_stop ? PrepareTile(file, std::move(tile), options, c) : nullptr;
        }
        // An interrupted row has empty places, which WriteTileRow would report as an error of its
        // own.
        if (!m_stop) m_progress = WriteTileRow(file, r, row);
        for (auto& tile : row) tile.reset();
      }
      if (!m_stop && !stopRequested) {
        Finish(file);
        // A stop that arrives during Finish still prevents the rename.
        complete = !m_stop;
      }
    }
    // The file is closed: the complete picture takes the target's name,
    // replacing an earlier file in one step.
    if (complete && ::rename(temporary.c_str(), filename.c_str()) != 0)
      Fail("The finished picture could not be renamed to " + qixString(filename) + ": " + std::strerror(errno));
  } catch (const qixException& e) {
    Fail(e.GetDescription(m_languages != nullptr ? m_languages->GetLanguageName() : qixString("english")));
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail("An unknown error occurred while creating the composite image");
  }
  // Comes last, after a caught exception too: Stop waits for this flag, then deletes the temporary
  // file, and the object may be destroyed after that.
  m_writerRunning = false;
}

std::unique_ptr<qixImage> qixTiledImageBuilder::ToPacked(std::unique_ptr<qixImage> tile, bool bgr)
{
  const qixPixelFormat wanted = PackedFormat(bgr);
  const qixPixelFormat format = tile->GetPixelFormat();
  // Tiles already in the wanted layout pass through without a copy. A rowAlignment of 0 or 1 means
  // no padding bytes, which the writers need because they look for line n at byte n * tileWidth *
  // 3.
  if (format.bits == 8 && format.channels == 3 && format.packing == qixPixelFormat::PackingBytes &&
      format.rowAlignment <= 1 && format.colourModel == wanted.colourModel && dynamic_cast<qixRawBufferImage*>(tile.get()))
    return tile;
  auto packed = std::make_unique<qixRawBufferImage>(tile->GetRawPixelDimensions(), wanted);
  tile->ConvertTo(*packed, qixEmptyOptions);
  return packed;
}

const qixBuffer& qixTiledImageBuilder::BufferOf(qixImage& tile)
{
  // A tile of another class makes the cast throw std::bad_cast, which Run turns into an export
  // error.
  return dynamic_cast<qixBufferImage&>(tile).GetBuffer();
}

std::unique_ptr<qixImage> qixTiledImageBuilder::PrepareTile(qixFileAccessor&, std::unique_ptr<qixImage> tile,
                                                            qixObjectMap<qixVariant>&, std::int32_t)
{
  return ToPacked(std::move(tile), false);
}

float qixTiledImageBuilder::WriteTileRow(qixFileAccessor& file, std::int32_t row,
                                         std::vector<std::unique_ptr<qixImage>>& tiles)
{
  const std::size_t lineBytes = static_cast<std::size_t>(tileWidth) * 3;
  const std::size_t outputLine = lineBytes * tiles.size();
  // Whole output lines gathered into writes of about 4 MB: one call per
  // tile line would be millions of small writes for a large picture.
  const std::size_t linesPerWrite = std::max<std::size_t>(1, (std::size_t{4} << 20) / std::max<std::size_t>(outputLine, 1));
  std::vector<std::uint8_t> chunk;
  chunk.reserve(std::min<std::size_t>(linesPerWrite, static_cast<std::size_t>(std::max(tileHeight, 1))) * outputLine);
  float progress = m_progress;
  for (std::int32_t line = 0; line < tileHeight && !m_stop; ++line) {
    for (std::size_t c = 0; c < tiles.size(); ++c) {
      if (!tiles[c]) throw qixException(1, "a tile of the row is missing");
      const qixBuffer& buffer = BufferOf(*tiles[c]);
      const std::uint64_t offset = static_cast<std::uint64_t>(line) * lineBytes;
      // A buffer with less than tileHeight lines of tileWidth pixels ends the export here instead
      // of being read past its end.
      if (offset + lineBytes > buffer.GetSize()) throw qixException(6, "tile buffer out of range");
      chunk.insert(chunk.end(), buffer.GetData() + offset, buffer.GetData() + offset + lineBytes);
    }
    if (chunk.size() >= linesPerWrite * outputLine || line + 1 == tileHeight) {
      file.Write(chunk.data(), static_cast<std::uint32_t>(chunk.size()), "tile row");
      chunk.clear();
    }
    // Stays just below 1: two rows of 256 lines end at 511 / 512.
    progress = static_cast<float>(static_cast<double>(row) * tileHeight + line) /
               (static_cast<double>(tileHeight) * tilesDown);
  }
  return progress;
}

void qixTiledImageBuilder::Finish(qixFileAccessor&) {}

// ---------------------------------------------------------------------------
// BMP

void qixTiledBmpBuilder::WriteHeader(qixFileAccessor& file, qixObjectMap<qixVariant>&)
{
  const std::uint64_t pixels = static_cast<std::uint64_t>(GetWidth()) * GetHeight() * 3;
  // The header's size fields are 32 bits: a larger picture is refused
  // rather than written with a wrapped size.
  if (54 + pixels > 0xFFFFFFFFull) {
    Fail("[ExportProgressTooLarge]");
    return;
  }
  std::array<std::uint8_t, 14> head{};
  head[0] = 'B';
  head[1] = 'M';
  Put32(&head[2], static_cast<std::uint32_t>(54 + pixels));
  Put32(&head[10], 54);
  std::array<std::uint8_t, 40> info{};
  // 300 dpi give 300 * 39.3701, rounded to 11811 pixels per metre.
  const std::uint32_t perMetre = static_cast<std::uint32_t>(std::lround(dpi * 39.3701));
  Put32(&info[0], 40);
  Put32(&info[4], static_cast<std::uint32_t>(GetWidth()));
  // A negative height tells readers that the first line is the top one, matching the order in
  // which the tiles arrive.
  Put32(&info[8], static_cast<std::uint32_t>(-static_cast<std::int32_t>(GetHeight())));
  Put16(&info[12], 1);
  Put16(&info[14], 24);
  Put32(&info[24], perMetre);
  Put32(&info[28], perMetre);
  file.Write(head.data(), 14, "BitmapFileHeader");
  file.Write(info.data(), 40, "DibHeader");
}

std::unique_ptr<qixImage> qixTiledBmpBuilder::PrepareTile(qixFileAccessor&, std::unique_ptr<qixImage> tile,
                                                          qixObjectMap<qixVariant>&, std::int32_t)
{
  // The exporter's tiles are packed red-green-blue: their bytes are
  // swapped in place (the general conversion is several times slower).
  std::unique_ptr<qixImage> packed = ToPacked(std::move(tile), false);
  auto* raw = dynamic_cast<qixRawBufferImage*>(packed.get());
  if (raw == nullptr) return ToPacked(std::move(packed), true);
  const qixSize size = raw->GetRawPixelDimensions();
  std::uint8_t* p = raw->GetPixelAddress({0, 0}, true);
  // Runs over all pixels as one block, which works because packed rows have no padding.
  for (std::size_t i = 0, n = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height); i < n;
       ++i, p += 3)
    std::swap(p[0], p[2]);
  return packed;
}

// ---------------------------------------------------------------------------
// TIFF

namespace {

// One directory entry. Finish stores it field by field in 12 bytes, so the struct's own padding
// does not matter. For a RATIONAL, which needs 8 bytes, value is the file offset of the data.
struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG, 5 RATIONAL
  std::uint32_t count;
  std::uint32_t value;
};

}  // namespace

void qixTiledTiffBuilder::WriteHeader(qixFileAccessor& file, qixObjectMap<qixVariant>&)
{
  const double bytes = static_cast<double>(static_cast<float>(GetWidth()) * static_cast<float>(GetHeight()) * 3.0f);
  if (bytes > 4294899968.0) {
    Fail("[ExportProgressTooLarge]");
    return;
  }
  // Bytes 0 to 7 are the TIFF file header, 12 to 59 six rationals for tag 532 and 60 to 75 the two
  // resolutions; the pixels begin at 76. Finish refers to these places by number. Bytes 4 to 7,
  // the directory's offset, stay 0 until Finish knows it.
  std::array<std::uint8_t, 76> header{};
  header[0] = header[1] = 0x49;
  Put16(&header[2], 42);
  const std::uint32_t blackWhite[6] = {0, 255, 0, 255, 0, 255};
  for (int i = 0; i < 6; ++i) {
    Put32(&header[12 + 8 * i], blackWhite[i]);
    Put32(&header[16 + 8 * i], 1);
  }
  Put32(&header[60], dpi);
  Put32(&header[64], 1);
  Put32(&header[68], dpi);
  Put32(&header[72], 1);
  file.Write(header.data(), 76, "TiffHeader buffer to file");
}

void qixTiledTiffBuilder::Finish(qixFileAccessor& file)
{
  const std::uint32_t w = static_cast<std::uint32_t>(GetWidth());
  const std::uint32_t h = static_cast<std::uint32_t>(GetHeight());
  // The whole picture is a single strip: it starts at 76 and has h rows and 3 * w * h bytes, a
  // product that fits 32 bits because WriteHeader refused larger pictures.
  std::vector<TiffEntry> entries = {
      {256, 4, 1, w},       {257, 4, 1, h},  {258, 3, 1, 8},        {259, 3, 1, 1}, {262, 3, 1, 2},
      {273, 4, 1, 76},      {277, 3, 1, 3},  {278, 4, 1, h},        {279, 4, 1, 3 * w * h},
      {282, 5, 1, 60},      {283, 5, 1, 68}, {296, 3, 1, 2},        {532, 5, 6, 12}};
  // TIFF wants the entries in ascending tag order.
  std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  const std::int64_t position = file.Tell();
  if (position < 0 || position > 0xFFFFFFFFll) throw qixException(7, "TIFF directory beyond 4 GiB");
  // A 2-byte count, 12 bytes per entry and a 4-byte zero that says no further directory follows:
  // 162 bytes for 13 entries.
  std::vector<std::uint8_t> directory(2 + 12 * entries.size() + 4, 0);
  Put16(directory.data(), static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* at = directory.data() + 2 + 12 * i;
    Put16(at, entries[i].tag);
    Put16(at + 2, entries[i].type);
    Put32(at + 4, entries[i].count);
    if (entries[i].type == 3)
      Put16(at + 8, entries[i].value);
    else
      Put32(at + 8, entries[i].value);
  }
  file.Write(directory.data(), static_cast<std::uint32_t>(directory.size()), "TIFF directory");
  std::uint8_t offset[4];
  Put32(offset, static_cast<std::uint32_t>(position));
  file.Seek(4, SeekBegin);
  file.Write(offset, 4, "TIFF directory offset");
}

// ---------------------------------------------------------------------------
// JPEG

void qixTiledJpegBuilder::WriteHeader(qixFileAccessor&, qixObjectMap<qixVariant>& options)
{
  if (std::max(GetWidth(), GetHeight()) > 65535) Fail("[ExportProgressTooLarge]");
  m_offsets.assign(static_cast<std::size_t>(std::max(tilesAcross, 0)), 0);
  // One restart interval then covers one row of 8 x 8 blocks of a tile, 32 blocks at a tile width
  // of 256. Decoding starts afresh at a restart marker, so intervals of neighbouring tiles can be
  // put side by side without encoding again.
  options["restartinterval"] = tileWidth / 8;
}

std::unique_ptr<qixImage> qixTiledJpegBuilder::PrepareTile(qixFileAccessor& file, std::unique_ptr<qixImage> tile,
                                                           qixObjectMap<qixVariant>& options, std::int32_t column)
{
  auto jpeg = std::make_unique<qixJpegBufferImage>();
  const qixSize size = tile->GetRawPixelDimensions();
  jpeg->CopyFromImage(*tile, {0, 0, size.width, size.height}, options);
  tile.reset();
  // Only the first tile's header reaches the file. The other tiles skip theirs by the same length,
  // so all must be encoded with equal options and tables.
  if (m_headerLength == 0) WriteJpegHeader(file, jpeg->GetBuffer());
  m_offsets[static_cast<std::size_t>(column)] = m_headerLength;
  return jpeg;
}

void qixTiledJpegBuilder::WriteJpegHeader(qixFileAccessor& file, const qixBuffer& stream)
{
  const std::uint8_t* data = stream.GetData();
  const std::size_t size = stream.GetSize();
  std::size_t frame = 0, density = 0, length = 0;
  // Finds the frame header (FF C0), the JFIF segment (FF E0) and the scan header (FF DA), where
  // the search ends. With FF DA at byte 600 and a segment length of 12, length becomes 614, where
  // the compressed data begin. A stream without a baseline frame is rejected below.
  for (std::size_t i = 0; size >= 5 && i + 4 < size && length == 0; ++i) {
    if (data[i] != 0xFF) continue;
    if (data[i + 1] == 0xC0) frame = i + 5;
    if (data[i + 1] == 0xE0) density = i + 11;
    if (data[i + 1] == 0xDA) length = i + 2 + ((static_cast<std::size_t>(data[i + 2]) << 8) | data[i + 3]);
  }
  if (frame == 0 || density == 0 || length == 0 || length > size || density + 5 > length || frame + 4 > length) {
    Fail("Invalid JPEG header");
    return;
  }
  std::vector<std::uint8_t> header(data, data + length);
  // The tile's size gives way to that of the whole picture, height first.
  PutBig16(&header[frame], static_cast<std::uint32_t>(GetHeight()));
  PutBig16(&header[frame + 2], static_cast<std::uint32_t>(GetWidth()));
  header[density] = 1;
  PutBig16(&header[density + 1], dpi);
  PutBig16(&header[density + 3], dpi);
  file.Write(header.data(), static_cast<std::uint32_t>(header.size()), "Export JPEG Header");
  m_headerLength = length;
}

float qixTiledJpegBuilder::WriteTileRow(qixFileAccessor& file, std::int32_t row,
                                        std::vector<std::unique_ptr<qixImage>>& tiles)
{
  float progress = m_progress;
  const std::int32_t bands = tileHeight / 8;
  for (std::int32_t band = 0; band < bands && !IsStopping(); ++band) {
    for (std::size_t c = 0; c < tiles.size() && !IsStopping(); ++c) {
      if (!tiles[c]) throw qixException(1, "a tile of the row is missing");
      const qixBuffer& stream = BufferOf(*tiles[c]);
      const std::uint8_t* data = stream.GetData();
      const std::size_t size = stream.GetSize();
      std::size_t& from = m_offsets[c];
      // Looks for the marker that ends this interval. In compressed data a data byte FF is
      // followed by 00, so FF with D0 to D9 is a marker: a restart, or the end of image after the
      // tile's last interval.
      std::size_t at = from;
      while (at + 1 < size && !(data[at] == 0xFF && data[at + 1] >= 0xD0 && data[at + 1] <= 0xD9)) ++at;
      if (at + 1 >= size) throw qixException(1, "JPEG tile stream has fewer restart intervals than bands");
      const bool last = row == tilesDown - 1 && band == bands - 1 && c + 1 == tiles.size();
      // Each tile numbers its markers for itself, but a decoder expects them to run from D0 to D7
      // in a cycle through the whole file, so they are written anew. The picture's last interval
      // gets the end-of-image marker.
      const std::uint8_t marker[2] = {0xFF, last ? std::uint8_t{0xD9} : m_marker};
      file.Write(data + from, static_cast<std::uint32_t>(at - from), "JPEG band");
      file.Write(marker, 2, "JPEG marker");
      // Kept in m_offsets, so the next band carries on behind the marker just skipped.
      from = at + 2;
      m_marker = m_marker == 0xD7 ? 0xD0 : static_cast<std::uint8_t>(m_marker + 1);
    }
    progress = static_cast<float>((static_cast<double>(row) * tileHeight + 8.0 * band) /
                                  (static_cast<double>(tileHeight) * tilesDown));
  }
  return progress;
}

// ---------------------------------------------------------------------------
// PNG

// libpng reports errors by a long jump: every call into it runs inside
// Guarded, whose frame holds the jump target and nothing to destroy, and
// file errors are carried across as text.
struct qixTiledPngEncoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  qixFileAccessor* file = nullptr;
  qixString error;

  ~qixTiledPngEncoder() { png_destroy_write_struct(&png, &info); }
};

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
  auto* sink = static_cast<qixTiledPngEncoder*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    while (length > 0) {
      const std::uint32_t part = static_cast<std::uint32_t>(std::min<png_size_t>(length, 1u << 30));
      sink->file->Write(data, part, "PNG data");
      data += part;
      length -= part;
    }
  } catch (const qixException& e) {
    sink->error = e.GetMessage();
    failed = true;
  } catch (const std::exception& e) {
    sink->error = e.what();
    failed = true;
  }
  // Called after the handler has ended, because png_error jumps away and would skip the
  // destruction of the caught exception.
  if (failed) png_error(png, "write failed");
}

// Not left null, since libpng's default flush would treat the io pointer as a FILE*.
void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp message)
{
  auto* error = static_cast<qixString*>(png_get_error_ptr(png));
  // Keeps the first message, so the file's own error is not replaced by "write failed".
  if (error != nullptr && error->empty()) *error = message;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Sets a new jump target for each use, since jumping into a function that has returned is
// undefined. False means that the call was cut short.
template <class F>
bool Guarded(png_structp png, F&& call)
{
  if (setjmp(png_jmpbuf(png))) return false;
  call();
  return true;
}

}  // namespace

// The writer thread calls this class's overrides and uses m_encoder, both gone by the time the
// base destructor runs, so it has to end here.
qixTiledPngBuilder::~qixTiledPngBuilder() { Stop(); }

void qixTiledPngBuilder::WriteHeader(qixFileAccessor& file, qixObjectMap<qixVariant>&)
{
  if (GetWidth() > 0x7FFFFFFF || GetHeight() > 0x7FFFFFFF) {
    Fail("[ExportProgressTooLarge]");
    return;
  }
  m_encoder = std::make_unique<qixTiledPngEncoder>();
  m_encoder->file = &file;
  // libpng keeps the address of error, which stays put because the encoder lives on the heap.
  m_encoder->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_encoder->error, PngError, PngWarning);
  if (m_encoder->png == nullptr) throw qixException(2, "PNG writer");
  m_encoder->info = png_create_info_struct(m_encoder->png);
  if (m_encoder->info == nullptr) throw qixException(2, "PNG writer");
  qixTiledPngEncoder* sink = m_encoder.get();
  png_structp png = m_encoder->png;
  png_infop info = m_encoder->info;
  const png_uint_32 width = static_cast<png_uint_32>(GetWidth());
  const png_uint_32 height = static_cast<png_uint_32>(GetHeight());
  const png_uint_32 perMetre = static_cast<png_uint_32>(std::lround(dpi * 39.3701));
  const bool written = Guarded(png, [&] {
    png_set_write_fn(png, sink, PngWrite, PngFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
  });
  if (!written) throw qixException(1, "PNG header: " + m_encoder->error);
}

float qixTiledPngBuilder::WriteTileRow(qixFileAccessor&, std::int32_t row,
                                       std::vector<std::unique_ptr<qixImage>>& tiles)
{
  std::vector<std::uint8_t> line(static_cast<std::size_t>(GetWidth()) * 3);
  const std::size_t lineBytes = static_cast<std::size_t>(tileWidth) * 3;
  float progress = m_progress;
  png_structp png = m_encoder->png;
  for (std::int32_t y = 0; y < tileHeight && !IsStopping(); ++y) {
    for (std::size_t c = 0; c < tiles.size(); ++c) {
      if (!tiles[c]) throw qixException(1, "a tile of the row is missing");
      const qixBuffer& buffer = BufferOf(*tiles[c]);
      if ((y + 1) * lineBytes > buffer.GetSize()) throw qixException(6, "tile buffer out of range");
      std::memcpy(line.data() + c * lineBytes, buffer.GetData() + y * lineBytes, lineBytes);
    }
    std::uint8_t* data = line.data();
    if (!Guarded(png, [png, data] { png_write_row(png, data); }))
      throw qixException(1, "PNG rows: " + m_encoder->error);
    progress = static_cast<float>((static_cast<double>(row) * tileHeight + y) /
                                  (static_cast<double>(tileHeight) * tilesDown));
  }
  return progress;
}

void qixTiledPngBuilder::Finish(qixFileAccessor&)
{
  if (!m_encoder) return;
  png_structp png = m_encoder->png;
  const bool ended = Guarded(png, [png] { png_write_end(png, nullptr); });
  // Copied out first, as the reset destroys it.
  const qixString error = m_encoder->error;
  m_encoder.reset();
  if (!ended) throw qixException(1, "PNG end: " + error);
}

// ---------------------------------------------------------------------------

std::unique_ptr<qixTiledImageBuilder> MakeTiledImageBuilder(const qixString& file, qixLanguageManager* languages)
{
  const qixString extension = qixFilename(file).GetExtension(false);
  if (EqualsNoCase(extension, "bmp") || EqualsNoCase(extension, "dib"))
    return std::make_unique<qixTiledBmpBuilder>(languages);
  if (EqualsNoCase(extension, "tif") || EqualsNoCase(extension, "tiff"))
    return std::make_unique<qixTiledTiffBuilder>(languages);
  if (EqualsNoCase(extension, "png")) return std::make_unique<qixTiledPngBuilder>(languages);
  if (EqualsNoCase(extension, "jpg") || EqualsNoCase(extension, "jpeg"))
    return std::make_unique<qixTiledJpegBuilder>(languages);
  // An unsupported extension gives null, which the caller must handle.
  return nullptr;
}
