// File images: the file they own, its name in the metadata, the format
// description and the side-car annotations.
#include "image/qixFileImage.h"

#include "files/qixCacheableFile.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"

qixFileTitles GetFileTitles(const qixFilename& name)
{
  return {name.GetNameWithoutExtension(), name.GetName()};
}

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
  const qixFileTitles titles = GetFileTitles(m_file->GetFilename());
  SetMetadata(qixImageKeys::Title, qixVariant(titles.title));
  SetMetadata(qixImageKeys::BaseFilename, qixVariant(titles.baseFilename));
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
  m_annotations.reset();
  m_file.reset();
  qixImage::Close();
}

// ---------------------------------------------------------------------------
// Side-car annotations

qixSideCarAnnotations& qixFileImage::AnnotationFile()
{
  // The side-car name comes from the image's own local file only: the name
  // of a remote slide is for display and must not decide where anything
  // local is written.
  if (!HasLocalFile())
    throw qixImageException(1036, "no local file to keep annotations beside: " + GetFilename());
  if (!m_annotations)
    m_annotations = OpenSideCarAnnotations(GetImageFilename());
  return *m_annotations;
}

qixString qixFileImage::SaveAnnotation(qixAnnotationState& state)
{
  return AnnotationFile().Save(state);
}

qixAnnotationStateList qixFileImage::LoadAnnotations()
{
  if (!HasLocalFile())
    return {};
  return AnnotationFile().Load(GetDefaultView());
}

void qixFileImage::DeleteAnnotationObject(const qixAnnotationState& state)
{
  AnnotationFile().DeleteObject(state);
}

void qixFileImage::DeleteAnnotation(const qixString& identifier)
{
  AnnotationFile().Delete(identifier);
}

void qixFileImage::DeleteAnnotations(qixAnnotationStateList& states)
{
  AnnotationFile().DeleteAll(states);
  states.clear();
}
