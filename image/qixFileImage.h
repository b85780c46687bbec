#pragma once
// qixFileImage: the capability of every image read from (or written to) a
// file. It owns the opened qixFile, knows the format's name and describes
// the format for the user, records the file's name in the metadata and keeps
// the size of the image's stored data.
//
// Ownership: the file handed to SetFile belongs to the image from then on;
// SetFile(nullptr), Close and the destructor destroy it. A reader whose
// constructor throws therefore destroys the file with the half-built image:
// callers hand the file over and do not use it again.
//
// The side-car annotation operations keep the image base's answers until the
// annotation model is built.
//
// Threads: as qixImage (filled by the thread that opens it, then read).
#include "files/qixFile.h"
#include "files/qixFilename.h"
#include "image/qixImage.h"

#include <cstdint>
#include <memory>

class qixFileImage : public virtual qixImage {
 public:
  qixFileImage();
  ~qixFileImage() override;

  // The format's description in the registry ("Windows Bitmap", "JPEG
  // Image", ...).
  virtual qixString GetFormatName() const = 0;
  // The held file's name; empty without a file.
  virtual qixFilename GetImageFilename() const;

  // Destroys the file held so far and takes this one. With a file, stores
  // the metadata "Title" (the name without its extension) and
  // "BaseFilename" (the name with it) as texts.
  void SetFile(std::unique_ptr<qixFile> file);
  // The held file or null; owned by the image.
  qixFile* GetFile() const { return m_file.get(); }

  // The stored data size (bytes), set by the reader.
  std::uint64_t GetDataSize() const override { return m_dataSize; }
  void SetDataSize(std::uint64_t bytes) { m_dataSize = bytes; }

  qixString GetFilename() const override { return qixString(GetImageFilename()); }
  // GetFormatName, followed with a file by " (", the lower-cased extension
  // and ")": "JPEG Image (jpg)".
  qixVariant GetFormatDescription() const override;
  // Destroys the file, then the image base's Close.
  void Close() override;

 private:
  std::uint64_t m_dataSize = 0;
  std::unique_ptr<qixFile> m_file;
};
