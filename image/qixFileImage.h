#pragma once
// qixFileImage: the capability of every image read from a file. Each reader
// of the format registry (image/qixImageFormatRegistry.h) derives from it.
// It owns the opened qixFile, names its format, describes the format for the
// user and records the file's name in the metadata ("Title" and
// "BaseFilename").
//
// Ownership: the image owns its file from SetFile on; Close and the
// destructor destroy it. A reader's constructor takes the file it is given
// (std::unique_ptr), calls SetFile at once and then reads; when it throws,
// the file is destroyed exactly once on the way out (by the file image
// part), so callers never hold a file they handed to a reader.
//
// Threads: filled by the thread that opens it, then only read; the
// annotation operations run on one thread (the viewer's main thread).
#include "files/qixFile.h"
#include "image/qixImage.h"

#include <cstdint>
#include <memory>

class qixFileImage : public virtual qixImage {
 public:
  qixFileImage();
  // Close, then the qixImage part.
  ~qixFileImage() override;

  // The format's registry description ("JPEG Image", "Windows Bitmap").
  virtual qixString GetFormatName() const = 0;
  // The held file's name, or the empty name without a file.
  virtual qixFilename GetImageFilename() const;

  // Replaces the held file (the old one is destroyed). A file that is not
  // null stores "Title" (the name without folder and extension) and
  // "BaseFilename" (the name without folder) as texts.
  void SetFile(std::unique_ptr<qixFile> file);
  // The held file or null, for readers that read further parts of it.
  qixFile* GetFile() const { return m_file.get(); }
  // True when the held file is a local file, directly or inside a cacheable
  // file: only such images keep side-car files next to their file. Files
  // reached over HTTP (slide link files) are not local.
  bool HasLocalFile() const;

  // qixImage
  std::uint64_t GetDataSize() const override { return static_cast<std::uint64_t>(m_dataSize); }
  // The text of GetImageFilename.
  qixString GetFilename() const override;
  // GetFormatName, then " (" + the file's extension in lower case + ")"
  // when a file is held: "JPEG Image (jpg)".
  qixVariant GetFormatDescription() const override;
  // Destroys the file, then qixImage::Close.
  void Close() override;

 protected:
  void SetDataSize(std::int64_t bytes) { m_dataSize = bytes; }

  std::int64_t m_dataSize = 0;

 private:
  std::unique_ptr<qixFile> m_file;
};
