#include "image/qixFileImage.h"

#include "image/qixMetadataKeys.h"

qixFileImage::qixFileImage()
{
  Reset();
}

qixFileImage::~qixFileImage()
{
  m_file.reset();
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
  m_dataSize = 0;
  qixImage::Close();
}
