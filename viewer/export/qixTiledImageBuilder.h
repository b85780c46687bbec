#pragma once
// Tiled image builders: an exported picture arrives as a grid of equal
// tiles (8-bit red-green-blue raw images, row-major, tile sides multiples
// of 8) and a writer thread streams them into the output file one row of
// tiles at a time, so only one row of tiles and the queue are in memory.
//
//   qixTiledBmpBuilder   Windows bitmap, 24 bits, top-down (negative height)
//   qixTiledTiffBuilder  baseline TIFF, one uncompressed RGB strip
//   qixTiledJpegBuilder  baseline JPEG: every tile encoded on its own with a
//                        restart interval of one block row of the tile, the
//                        tiles' bands interleaved under the first tile's
//                        header with the restart markers renumbered
//   qixTiledPngBuilder   PNG, rows compressed as they come
//
// Use (main thread): make a builder, fill in the set-up fields, Start;
// Queue tiles in row-major order while the queue is not full (IsQueueFull:
// at most kMaxQueued tiles wait, so a slow disk holds back the rendering
// instead of filling the memory); poll IsWriterRunning / HasFailed; the
// destructor stops the writer (Stop). Errors of the writer are kept as
// text (GetErrorText), never thrown across threads.
//
// The writer streams into a temporary file beside the target (the
// target's name with the temporary suffix) and renames it to the target
// only after the last byte: a file of the target's name is replaced by a
// complete picture or not at all. Stopping before the end, or a failure,
// deletes the temporary file.
#include "files/qixFilename.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixString.h"
#include "foundation/qixThread.h"
#include "foundation/qixVariant.h"
#include "image/qixImage.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class qixFileAccessor;
struct qixTiledPngEncoder;
class qixLanguageManager;

class qixTiledImageBuilder {
 public:
  // The language in which exception texts are rendered (null: the default).
  explicit qixTiledImageBuilder(qixLanguageManager* languages);
  // Stop, then the thread is joined.
  virtual ~qixTiledImageBuilder();
  qixTiledImageBuilder(const qixTiledImageBuilder&) = delete;
  qixTiledImageBuilder& operator=(const qixTiledImageBuilder&) = delete;

  // Set-up before Start.
  qixFilename filename;
  std::int32_t tilesAcross = 0;
  std::int32_t tilesDown = 0;
  std::int32_t tileWidth = 0;
  std::int32_t tileHeight = 0;
  std::uint16_t dpi = 96;

  // Clears the failed and stop flags, sets the writer running and starts
  // the thread "Tiled Image Builder".
  void Start();
  // Tiles that may wait for the writer at once.
  static constexpr std::size_t kMaxQueued = 4;

  // Appends a tile (taken over) under the lock. The caller asks
  // IsQueueFull first; a tile queued beyond the limit is still kept.
  void Queue(std::unique_ptr<qixImage> tile);
  bool IsQueueFull() const;
  // The most tiles that waited at once since Start.
  std::size_t GetMostQueued() const;
  // Sets the stop flag, waits for the writer, releases the queued tiles
  // and deletes the temporary file when the target was not written.
  void Stop();
  // Where the writer streams to before the rename.
  qixFilename GetTemporaryFile() const { return filename.GetTemporaryName(); }

  bool IsWriterRunning() const { return m_writerRunning; }
  bool HasFailed() const { return m_failed; }
  // Read after HasFailed or once the writer stopped.
  qixString GetErrorText() const;
  float GetProgress() const { return m_progress; }
  // Output size: tiles across x tile width by tiles down x tile height.
  std::int64_t GetWidth() const { return static_cast<std::int64_t>(tilesAcross) * tileWidth; }
  std::int64_t GetHeight() const { return static_cast<std::int64_t>(tilesDown) * tileHeight; }

 protected:
  // The writer's steps; options start empty and pass from call to call.
  virtual void WriteHeader(qixFileAccessor& file, qixObjectMap<qixVariant>& options) = 0;
  virtual std::unique_ptr<qixImage> PrepareTile(qixFileAccessor& file, std::unique_ptr<qixImage> tile,
                                                qixObjectMap<qixVariant>& options, std::int32_t column);
  virtual float WriteTileRow(qixFileAccessor& file, std::int32_t row,
                             std::vector<std::unique_ptr<qixImage>>& tiles);
  virtual void Finish(qixFileAccessor& file);

  // Sets the error text, then the failed and stop flags.
  void Fail(const qixString& text);
  bool IsStopping() const { return m_stop; }
  // The tile's pixels as rows of 3 x tile width bytes (red, green, blue,
  // or blue, green, red when bgr); converted when the tile is of another
  // form.
  static std::unique_ptr<qixImage> ToPacked(std::unique_ptr<qixImage> tile, bool bgr);
  // The pixels or stream of a raw or JPEG buffer tile.
  static const qixBuffer& BufferOf(qixImage& tile);

  std::atomic<float> m_progress{0.0f};

 private:
  void Run(const std::atomic<bool>& stopRequested);
  std::unique_ptr<qixImage> TakeTile();

  qixLanguageManager* m_languages;
  mutable qixCriticalSection m_lock;
  std::deque<std::unique_ptr<qixImage>> m_queue;
  std::size_t m_mostQueued = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_writerRunning{false};
  std::atomic<bool> m_failed{false};
  qixString m_errorText;
  qixThread<qixTiledImageBuilder> m_thread;
};

class qixTiledBmpBuilder final : public qixTiledImageBuilder {
 public:
  using qixTiledImageBuilder::qixTiledImageBuilder;
  ~qixTiledBmpBuilder() override { Stop(); }

 protected:
  void WriteHeader(qixFileAccessor& file, qixObjectMap<qixVariant>& options) override;
  std::unique_ptr<qixImage> PrepareTile(qixFileAccessor& file, std::unique_ptr<qixImage> tile,
                                        qixObjectMap<qixVariant>& options, std::int32_t column) override;
};

class qixTiledTiffBuilder final : public qixTiledImageBuilder {
 public:
  using qixTiledImageBuilder::qixTiledImageBuilder;
  ~qixTiledTiffBuilder() override { Stop(); }

 protected:
  void WriteHeader(qixFileAccessor& file, qixObjectMap<qixVariant>& options) override;
  void Finish(qixFileAccessor& file) override;
};

class qixTiledJpegBuilder final : public qixTiledImageBuilder {
 public:
  using qixTiledImageBuilder::qixTiledImageBuilder;
  ~qixTiledJpegBuilder() override { Stop(); }

 protected:
  void WriteHeader(qixFileAccessor& file, qixObjectMap<qixVariant>& options) override;
  std::unique_ptr<qixImage> PrepareTile(qixFileAccessor& file, std::unique_ptr<qixImage> tile,
                                        qixObjectMap<qixVariant>& options, std::int32_t column) override;
  float WriteTileRow(qixFileAccessor& file, std::int32_t row, std::vector<std::unique_ptr<qixImage>>& tiles) override;

 private:
  void WriteJpegHeader(qixFileAccessor& file, const qixBuffer& stream);

  std::vector<std::size_t> m_offsets;
  std::size_t m_headerLength = 0;
  std::uint8_t m_marker = 0xD0;
};

class qixTiledPngBuilder final : public qixTiledImageBuilder {
 public:
  using qixTiledImageBuilder::qixTiledImageBuilder;
  ~qixTiledPngBuilder() override;

 protected:
  void WriteHeader(qixFileAccessor& file, qixObjectMap<qixVariant>& options) override;
  float WriteTileRow(qixFileAccessor& file, std::int32_t row, std::vector<std::unique_ptr<qixImage>>& tiles) override;
  void Finish(qixFileAccessor& file) override;

 private:
  std::unique_ptr<qixTiledPngEncoder> m_encoder;
};

// The builder for the file's extension, compared without case: "bmp" or
// "dib" BMP, "tif" or "tiff" TIFF, "png" PNG, "jpg" or "jpeg" JPEG; null for
// any other.
std::unique_ptr<qixTiledImageBuilder> MakeTiledImageBuilder(const qixString& file, qixLanguageManager* languages);
