// Saving images as PNG, BMP, JPEG and TIFF files: the image base never
// encodes pixels itself, it builds the format's writing image on a new local
// file and lets it copy the image in.
#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "image/qixImageWriters.h"

#include <algorithm>

namespace {

// Works on its own copy of the rows: each attachment is looked up by name and its factory stored
// in the matching row. A row that no attachment names keeps its null factory.
std::vector<qixImageWriterEntry> AttachWriters(std::vector<qixImageWriterEntry> rows)
{
  for (const qixImageWriterAttachment& writer : BuiltInImageWriters()) {
    // Both names are plain character pointers, so one is wrapped in a qixString to compare the
    // text rather than the addresses.
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const qixImageWriterEntry& entry) { return qixString(entry.name) == writer.name; });
    if (row == rows.end())
      throw qixException(8, qixString("KnownImageWriters: no row for the writer of ") + writer.name);
    // If two attachments carry the same name, the later one wins.
    row->create = writer.create;
  }
  return rows;
}

}  // namespace

// Built on the first call and kept until the program ends, so pointers to its rows stay valid. If
// building throws, the static stays unbuilt and the next call tries again.
const std::vector<qixImageWriterEntry>& KnownImageWriters()
{
  // The writers (constructed over the file with the read flag false) are
  // attached to their rows.
  static const std::vector<qixImageWriterEntry> writers = AttachWriters({
      {"PNG", "png", nullptr},
      {"BMP", "bmp|dib", nullptr},
      {"JPEG", "jpg|jpeg", nullptr},
      {"TIFF", "tif|tiff", nullptr},
  });
  return writers;
}

namespace {

// The row number is the position in the list above, and the save methods below rely on it:
// reordering the rows would make SavePng write another format.
const qixImageWriterEntry& Writer(std::size_t row)
{
  return KnownImageWriters().at(row);
}

bool HasWriterExtension(const qixImageWriterEntry& writer, const qixString& extension)
{
  for (const qixString& own : qixString::Split(writer.extensions, "|", false)) {
    if (CompareNoCase(own, extension) == 0)
      return true;
  }
  return false;
}

void SaveThrough(qixImage& image, const qixImageWriterEntry& writer, const qixString& path,
                 const qixImageOptions& options)
{
  if (writer.create == nullptr)
    throw qixImageException(1028, FormatString("%s files cannot be written in this build: %s", writer.name,
                                               path.c_str()));
  // The writer takes over the file and is destroyed when target leaves scope, also when
  // CopyFromImage throws.
  std::unique_ptr<qixWritableImage> target = writer.create(std::make_unique<qixLocalFile>(qixFilename(path)));
  target->CopyFromImage(image, options);
}

}  // namespace

void qixImage::SavePng(const qixString& path, const qixImageOptions& options)
{
  CheckOperation("SavePng", true);
  SaveThrough(*this, Writer(0), path, options);
}

void qixImage::SaveBmp(const qixString& path, const qixImageOptions& options)
{
  CheckOperation("SaveBmp", true);
  SaveThrough(*this, Writer(1), path, options);
}

void qixImage::SaveJpeg(const qixString& path, const qixImageOptions& options)
{
  CheckOperation("SaveJpeg", true);
  SaveThrough(*this, Writer(2), path, options);
}

void qixImage::SaveTiff(const qixString& path, const qixImageOptions& options)
{
  CheckOperation("SaveTiff", true);
  SaveThrough(*this, Writer(3), path, options);
}

// A row found here may still have a null create: a match tells that the extension is known, not
// that this build can write it.
const qixImageWriterEntry* FindImageWriterFor(const qixString& path)
{
  const qixString extension = qixFilename(path).GetExtension(false);
  if (extension.empty())
    return nullptr;
  for (const qixImageWriterEntry& row : KnownImageWriters())
    if (HasWriterExtension(row, extension))
      return &row;
  return nullptr;
}

// Goes through the public save methods, so the operation check runs under the chosen format's
// name. "scan.JPEG" matches "jpg|jpeg" without regard to case and ends in SaveJpeg.
void qixImage::SaveAs(const qixString& path, const qixImageOptions& options)
{
  const qixString extension = qixFilename(path).GetExtension(false);
  if (HasWriterExtension(Writer(0), extension))
    SavePng(path, options);
  else if (HasWriterExtension(Writer(1), extension))
    SaveBmp(path, options);
  else if (HasWriterExtension(Writer(2), extension))
    SaveJpeg(path, options);
  else if (HasWriterExtension(Writer(3), extension))
    SaveTiff(path, options);
  else
    throw qixImageException(1028, path);
}
