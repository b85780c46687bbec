/*
 * Opens a text list of image files as one multi-channel image, and lists the files that belong to
 * such a set. Opening reads the list, checks each name first as text and then as a resolved path,
 * opens the members in order and hands them over as channels only once all have opened. The file
 * set reads the same keys through the same helpers and name check, but leaves out a refused name
 * where opening throws. The registry functions at the end build an image and open it in one step.
 */
#include "image/qixImageSetImage.h"

#include "files/qixFileSystem.h"
#include "files/qixIniFile.h"
#include "foundation/qixException.h"
#include "foundation/qixStringHelpers.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"

#include <algorithm>

namespace {

const qixString kImageSetBaseClassName = "qixMultiSpectralImage";
const qixString kQixisClassName = "qixQixisImage";
const qixString kTarvisClassName = "qixTarvisImage";

bool IsImageSetExtension(const qixString& extension)
{
  return CompareNoCase(extension, "qixis") == 0 || CompareNoCase(extension, "tarvis") == 0;
}

// A part made of dots and blanks only, with two dots or more, climbs out of
// its folder on some systems ("..", ". .", "... ").
bool ClimbsUp(const qixString& part)
{
  // ". ." has two dots and nothing but dots and blanks, so it climbs; "." has one dot and "..a"
  // holds another character, so neither does.
  const auto dots = std::count(part.begin(), part.end(), '.');
  return dots >= 2 && part.find_first_not_of(". ") == qixString::npos;
}

qixString MemberName(const qixIniFile& ini, std::int32_t index)
{
  return Trimmed(ini.FindValue(FormatString("Image%d", index)).GetString());
}

std::int32_t MemberCount(const qixIniFile& ini)
{
  return ini.FindValue("NoImages").GetInt();
}

}  // namespace

// Judges the text alone and touches no file. Refusing ":" anywhere covers drive letters, and both
// slashes split the name on every platform, so "sub\..\a.png" is caught by its middle part. Open
// checks the resolved path again.
bool IsImageSetMemberName(const qixString& text)
{
  const qixString name = Trimmed(text);
  if (name.empty() || name.find(':') != qixString::npos || name.front() == '/' || name.front() == '\\')
    return false;
  for (const qixString& part : qixString::Split(name, "/\\", true)) {
    if (ClimbsUp(part))
      return false;
  }
  return !IsImageSetExtension(qixFilename(name).GetExtension(false));
}

// ---------------------------------------------------------------------------
// qixImageSetImage

qixImageSetImage::~qixImageSetImage()
{
  // The members go before the file image is closed, the same order as in Close. The call is
  // qualified because a destructor should not depend on virtual dispatch.
  ClearSubImages();
  qixFileImage::Close();
}

const qixString& qixImageSetImage::GetClassName() const
{
  return kImageSetBaseClassName;
}

void qixImageSetImage::Close()
{
  ClearSubImages();
  // Open adds the layers of its members to this list, so layers left from an earlier set would mix
  // with the new ones.
  m_layers.clear();
  qixFileImage::Close();
}

void qixImageSetImage::Open(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  Reset();
  Close();
  if (!file)
    throw qixImageException(8, GetClassName() + "::Open");
  // The list is parsed while this function still holds the file. Moving the pointer afterwards
  // does not move the file object itself.
  const qixIniFile ini(true, *file);
  SetFile(std::move(file));
  const qixFilename setName = GetImageFilename();
  // Can only be asked after SetFile, as it looks at the file the image now holds.
  if (!HasLocalFile())
    throw qixImageException(1037, "an image set opens only from a local file: " + setName);

  const std::int32_t count = MemberCount(ini);
  // Members stay in this local list until all are open: if the third of three fails, unwinding
  // destroys the first two and the set never shows part of its channels.
  SubImages members;
  std::int64_t dataSize = 0;
  // A count of 0 or less skips the loop and ends at the empty check below it.
  for (std::int32_t i = 0; i < count; ++i) {
    const qixString name = MemberName(ini, i);
    if (!IsImageSetMemberName(name))
      throw qixImageException(1037, FormatString("image set %s: member %d (\"%s\") is not an image file in the "
                                                 "set's folder",
                                                 setName.c_str(), static_cast<int>(i), name.c_str()));
    const qixFilename path = setName.GetSibling(name).GetCanonical();
    // The name check refuses the two set extensions only, so a set file with another extension
    // could still list itself. Both sides are made canonical, so that different spellings of one
    // path compare equal.
    if (CompareNoCase(path, setName.GetCanonical()) == 0)
      throw qixImageException(1037, "an image set lists itself: " + setName);
    if (!LeadsIntoFolder(path, setName.GetFolder()))
      throw qixImageException(1037, FormatString("image set %s: member %d (\"%s\") leads outside the set's folder",
                                                 setName.c_str(), static_cast<int>(i), name.c_str()));
    std::unique_ptr<qixFileImage> member = OpenImage(path, 0, options);
    // Only members that are z stacks contribute layers; a flat member adds none.
    if (const auto* stack = dynamic_cast<const qixZStackImageBase*>(member.get())) {
      for (std::int32_t z : stack->GetLayers())
        AddLayer(z);
    }
    dataSize += static_cast<std::int64_t>(member->GetDataSize());
    members.push_back(std::move(member));
  }
  if (members.empty())
    throw qixImageException(1037, setName);
  SetDataSize(dataSize);
  SetMetadata(qixImageKeys::UncompressedFileSize, qixVariant(dataSize));
  SetSubImages(std::move(members));
}

const qixString& qixQixisImage::GetClassName() const
{
  return kQixisClassName;
}

const qixString& qixTarvisImage::GetClassName() const
{
  return kTarvisClassName;
}

// ---------------------------------------------------------------------------
// The file set

qixQixisFileSet::qixQixisFileSet(const qixFilename& name) : qixImageFileSet(name)
{
  const qixIniFile ini(true, m_name);
  const std::int32_t count = MemberCount(ini);
  for (std::int32_t i = 0; i < count; ++i) {
    const qixString member = MemberName(ini, i);
    if (IsImageSetMemberName(member))
      AddFile(m_name.GetSibling(member).GetCanonical());
  }
}

// ---------------------------------------------------------------------------
// Registry functions

namespace {

// If Open throws, the half-opened image is destroyed here and the caller receives only the
// exception.
template <class T>
std::unique_ptr<qixFileImage> CreateImageSet(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  auto image = std::make_unique<T>();
  image->Open(std::move(file), options);
  return image;
}

}  // namespace

std::unique_ptr<qixFileImage> CreateQixisImage(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  return CreateImageSet<qixQixisImage>(std::move(file), options);
}

std::unique_ptr<qixFileImage> CreateTarvisImage(std::unique_ptr<qixFile> file, const qixImageOptions& options)
{
  return CreateImageSet<qixTarvisImage>(std::move(file), options);
}

std::unique_ptr<qixImageFileSet> CreateQixisFileSet(const qixFilename& name, bool)
{
  return std::make_unique<qixQixisFileSet>(name);
}
