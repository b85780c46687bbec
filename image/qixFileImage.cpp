// File images: the file they own, its name in the metadata and the format
// description.
#include "image/qixFileImage.h"

#include "files/qixCacheableFile.h"
#include "image/qixMetadataKeys.h"

qixFileImage::qixFileImage()
{
  Reset();
}

qixFileImage::~qixFileImage()
{
  qixFileImage::Close();
}

qixFilename qixFileImage::GetImageFilename() const
{
  return m_file ? m_file->GetFilename() : qixFilename();
}

void qixFileImage::SetFile(std::unique_ptr<qixFile> file)
{
  m_file = std::move(file);
  if (!m_file)
    return;
  const qixFilename name = m_file->GetFilename();
  SetMetadata(qixImageKeys::Title, qixVariant(name.GetNameWithoutExtension()));
  SetMetadata(qixImageKeys::BaseFilename, qixVariant(name.GetName()));
}

bool qixFileImage::HasLocalFile() const
{
  qixFile* file = m_file.get();
  if (auto* cacheable = dynamic_cast<qixCacheableFile*>(file))
    file = &cacheable->GetWrappedFile();
  return dynamic_cast<qixPosixFile*>(file) != nullptr;
}

qixString qixFileImage::GetFilename() const
{
  return GetImageFilename();
}

qixVariant qixFileImage::GetFormatDescription() const
{
  qixString text = GetFormatName();
  if (m_file)
    text += " (" + m_file->GetFilename().GetExtensionLower() + ")";
  return qixVariant(text);
}

void qixFileImage::Close()
{
  m_file.reset();
  qixImage::Close();
}
