#pragma once
// Image sets: a small INI-style text file that lists several image files,
// one per channel, which together form one multi-channel slide:
//
//   NoImages=3
//   Image0=dapi.png
//   Image1=fitc.png
//   Image2=tritc.png
//
// Keys are found in any section. Each listed image may be of any registered
// format (opened by its own extension) and becomes a channel of the set, in
// the listed order; the set then draws, scales and converts like any
// qixMultiSpectralImage. Two registered formats read this layout:
// qixQixisImage ("qixis") and qixTarvisImage ("tarvis").
//
// Members are named relative to the set file's folder and must stay inside
// it: a name that is absolute, holds ":" or climbs with ".." is refused, and
// so is a member that is itself an image set (or the set file), so opening
// never recurses. A set opens only from a local file, since its members are
// looked up beside it.
//
// Failures (qixImageException): 1037 with the set file's name for a set
// listing no image (NoImages missing, 0 or negative); 1037 for refused
// member names and for a set that is not a local file; the errors of
// OpenImage and of the members' readers; qixException 9 for a NoImages
// beyond 32 bits. A set that fails to open destroys what it opened.
//
// Ownership: the set owns its members (as channels) and its file.
// Threads: as qixMultiSpectralImage once open.
#include "image/qixFileImage.h"
#include "image/qixImageFileSet.h"
#include "image/qixMultiSpectralImage.h"

class qixImageSetImage : public qixMultiSpectralImage, public qixFileImage {
 public:
  // Deletes the members, then closes the file image.
  ~qixImageSetImage() override;

  // Closes, takes the set file and opens every listed member (see the top).
  void Open(std::unique_ptr<qixFile> file, const qixImageOptions& options);

  // The stored sum of the members' data sizes (also the metadata
  // qixImage.UncompressedFileSize).
  std::uint64_t GetDataSize() const override { return static_cast<std::uint64_t>(m_dataSize); }
  // "qixMultiSpectralImage"; the formats answer their own names.
  const qixString& GetClassName() const override;
  // Deletes the members, then closes the file image.
  void Close() override;

 protected:
  qixImageSetImage() = default;
};

class qixQixisImage final : public qixImageSetImage {
 public:
  qixQixisImage() = default;
  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "Ostrel Digital Pathology Image Set"; }
};

class qixTarvisImage final : public qixImageSetImage {
 public:
  qixTarvisImage() = default;
  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "TarvoPlex Image Set"; }
};

// The files of an image set: the set file, then each listed member that
// the set would open (names it would refuse are left out), in order.
class qixQixisFileSet final : public qixImageFileSet {
 public:
  // Reads the set file (local); its open, read and INI errors pass on.
  explicit qixQixisFileSet(const qixFilename& name);
};

// True when a set may open the member of that name: a relative name that
// stays inside the set's folder and names no image set.
bool IsImageSetMemberName(const qixString& name);

// The registry's functions of both image-set formats.
std::unique_ptr<qixFileImage> CreateQixisImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
std::unique_ptr<qixFileImage> CreateTarvisImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
std::unique_ptr<qixImageFileSet> CreateQixisFileSet(const qixFilename& name, bool flag);
