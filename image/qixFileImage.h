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
// Side-car annotations: an image read from a local file keeps the user's
// annotations in the side-car file next to it (its file name + ".qixa",
// read from ".tarva" when there is no ".qixa"), through the one side-car
// writer, qixAnnotationFile (annotations/qixAnnotationFile.h: identifiers,
// atomic writes, merging with other writers, deleting the empty file),
// reached through qixSideCarAnnotations below. An
// image whose file is not local (a slide reached over HTTP through a link
// file) has no side-car file: it loads no annotations, and saving or
// deleting is refused with qixImageException 1036, so nothing is ever
// written where a remote slide's name would point.
//
// Threads: filled by the thread that opens it, then only read; the
// annotation operations run on one thread (the viewer's main thread).
#include "files/qixFile.h"
#include "image/qixImage.h"

#include <cstdint>
#include <memory>

// The metadata texts a file image stores when it takes its file: "Title"
// (the name without folder and extension, compound extensions included) and
// "BaseFilename" (the name without folder).
struct qixFileTitles {
  qixString title;
  qixString baseFilename;
};
qixFileTitles GetFileTitles(const qixFilename& name);

// The side-car annotation file of one local image file, as a file image
// uses it. OpenSideCarAnnotations is defined by the annotation files
// (annotations/qixAnnotationFile.cpp), which sit above the image model;
// nothing is read until the first call. Failures are those of
// qixAnnotationFile.
class qixSideCarAnnotations {
 public:
  virtual ~qixSideCarAnnotations() = default;
  // The stored annotations, placed with the image's default view.
  virtual qixAnnotationStateList Load(const qixDefaultView& view) = 0;
  virtual qixString Save(const qixAnnotationState& state) = 0;
  virtual void Delete(const qixString& identifier) = 0;
  virtual void DeleteObject(const qixAnnotationState& state) = 0;
  virtual void DeleteAll(const qixAnnotationStateList& states) = 0;
};
std::unique_ptr<qixSideCarAnnotations> OpenSideCarAnnotations(const qixFilename& imageFilename);

class qixFileImage : public virtual qixImage {
 public:
  qixFileImage();
  // Close, then the qixImage part.
  ~qixFileImage() override;
  qixFileImage(const qixFileImage&) = delete;
  qixFileImage& operator=(const qixFileImage&) = delete;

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
  // Releases the side-car document (its text wiped) and destroys the file,
  // then qixImage::Close.
  void Close() override;

  // Side-car annotations (see the top). The first operation reads the
  // side-car file; later ones work on the document kept in memory and
  // write each change. Errors of the side-car writer pass on.
  qixString SaveAnnotation(qixAnnotationState& state) override;
  // The stored states in file order, in this image's default view; empty
  // without a side-car file or a local file.
  qixAnnotationStateList LoadAnnotations() override;
  void DeleteAnnotationObject(const qixAnnotationState& state) override;
  void DeleteAnnotation(const qixString& identifier) override;
  // Deletes each state's annotation, writes once, and empties the list.
  void DeleteAnnotations(qixAnnotationStateList& states) override;

 protected:
  void SetDataSize(std::int64_t bytes) { m_dataSize = bytes; }

  std::int64_t m_dataSize = 0;

 private:
  // The side-car writer over this image's file name; 1036 without a local
  // file.
  qixSideCarAnnotations& AnnotationFile();

  std::unique_ptr<qixFile> m_file;
  std::unique_ptr<qixSideCarAnnotations> m_annotations;
};
