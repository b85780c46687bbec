// The format registry: the table of known formats, lookups by extension,
// and opening images from paths, file lists and slide link files.
#include "image/qixImageFormatRegistry.h"

#include "files/qixCacheableFile.h"
#include "files/qixHttpFile.h"
#include "files/qixIniFile.h"
#include "files/qixLocalFileState.h"
#include "files/qixUrl.h"
#include "foundation/qixException.h"
#include "image/qixImageSetImage.h"

#include <algorithm>
#include <typeinfo>

namespace {

// Puts each attached reader's functions into the row of its extension.
std::vector<qixImageFormatEntry> AttachReaders(std::vector<qixImageFormatEntry> rows)
{
  for (const qixImageReaderAttachment& reader : BuiltInImageReaders()) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const qixImageFormatEntry& entry) {
      return qixString::Split(entry.extensions, "|", false).front() == reader.extension;
    });
    if (row == rows.end())
      throw qixException(8, qixString("KnownImageFormats: no format row for the reader of ") + reader.extension);
    row->fromFile = reader.fromFile;
    row->fromFileList = reader.fromFileList;
    row->fromName = reader.fromName;
    row->fileSet = reader.fileSet;
  }
  return rows;
}

}  // namespace

// The one ordered list of formats. Lookups take the first record that
// matches, so specific formats come first and generic TIFF last. The image
// sets' readers are of this layer and stand in their rows; the others are
// attached (BuiltInImageReaders). A row without a create function stays out
// of the registry until its reader is built.
const std::vector<qixImageFormatEntry>& KnownImageFormats()
{
  static const std::vector<qixImageFormatEntry> formats = AttachReaders({
      {"Windows Bitmap", "bmp|dib", 0x00, nullptr},
      {"Zeiss", "czi", 0x03, nullptr},
      {"DICOM Image", "dcm", 0x31, nullptr},
      {"Ostrel Digital Pathology Image Set", "qixis", 0x21, &CreateQixisImage, nullptr, nullptr, &CreateQixisFileSet},
      {"TarvoPlex Image Set", "tarvis", 0x11, &CreateTarvisImage, nullptr, nullptr, &CreateQixisFileSet},
      {"JPEG 2000 Image", "j2k|jp2", 0x00, nullptr},
      {"JPEG Image", "jpg|jpeg", 0x00, nullptr},
      {"JPEG XR Image", "jxr|hdp|wdp", 0x00, nullptr},
      {"Mirax Image", "mrxs", 0x43, nullptr},
      {"Ostrel Digital Pathology Image", "qixi", 0x21, nullptr},
      {"Ostrel Generic Raw", "ngr", 0x00, nullptr},
      {"OME-TIFF", "ome.tiff|ome.tif|ome.tf2|ome.tf8|ome.btf", 0x13, nullptr},
      {"Portable Network Graphics", "png", 0x00, nullptr},
      {"Leica SCN Image", "scn", 0x03, nullptr},
      {"ScanScope Virtual Slide", "svs", 0x03, nullptr},
      {"Virtual Microscope Specimen", "vms", 0x41, nullptr},
      {"Uncompressed Virtual Microscope Specimen", "vmu", 0x41, nullptr},
      {"Olympus VSI", "vsi", 0x43, nullptr},
      {"Tagged Image File Format", "tif|tiff", 0x00, nullptr},
  });
  return formats;
}

namespace {

// Slides named by link files are read over HTTP by byte ranges.
std::unique_ptr<qixFile> OpenHttpFile(const qixSlideLink& link)
{
  return std::make_unique<qixHttpFile>(qixUrl(link.url), link.displayName, link.fileSize);
}

std::atomic<qixRemoteFileOpener> g_remoteOpener{&OpenHttpFile};

// A reader's failure passed on naming the file and the format: the same
// class and code, the reader's message kept whole after them. It is not
// logged again (the reader's exception was). Exceptions of other classes
// (those with texts of their own, the standard ones) pass unchanged.
[[noreturn]] void RethrowNamed(const qixException& failure, const qixString& file, const qixImageFormat& format)
{
  const int code = failure.GetErrorCode();
  const qixString message = FormatString("'%s' (%s): %s", file.c_str(), format.GetDescription().c_str(),
                                         failure.GetMessage().c_str());
  const std::type_info& type = typeid(failure);
  if (type == typeid(qixImageException))
    throw qixImageException(code, message, false);
  if (type == typeid(qixException))
    throw qixException(code, message, false);
  if (type == typeid(qixDatabaseException))
    throw qixDatabaseException(code, message, false);
  if (type == typeid(qixInternetException))
    throw qixInternetException(code, message, false);
  throw;
}

bool IsQuiet(int flags)
{
  return (flags & OpenImageQuiet) != 0;
}

std::unique_ptr<qixFile> MakeCacheableLocalFile(const qixFilename& name)
{
  return std::make_unique<qixCacheableFile>(std::make_unique<qixLocalFile>(name));
}

}  // namespace

// ---------------------------------------------------------------------------
// qixImageFormat

qixImageFormat::qixImageFormat(const qixString& description, const qixString& extensions, std::int32_t flags,
                               FromFile fromFile, FromFileList fromFileList, FromName fromName, FileSet fileSet)
    : m_description(description),
      m_flags(flags),
      m_fromFile(std::move(fromFile)),
      m_fromFileList(std::move(fromFileList)),
      m_fromName(std::move(fromName)),
      m_fileSet(std::move(fileSet))
{
  if (!m_fromFile)
    throw qixException(8, "qixImageFormat: no create function for " + description);
  for (const qixString& extension : qixString::Split(extensions, "|", false)) {
    if (!HasExtension(extension))
      m_extensions.push_back(extension);
  }
  std::sort(m_extensions.begin(), m_extensions.end(),
            [](const qixString& a, const qixString& b) { return CompareNoCase(a, b) < 0; });
}

qixImageFormat::qixImageFormat(const qixImageFormatEntry& entry)
    : qixImageFormat(entry.description, entry.extensions, entry.flags, entry.fromFile,
                     entry.fromFileList ? FromFileList(entry.fromFileList) : FromFileList(),
                     entry.fromName ? FromName(entry.fromName) : FromName(),
                     entry.fileSet ? FileSet(entry.fileSet) : FileSet())
{
}

qixImageFormat::qixImageFormat(const qixImageFormat& other)
    : m_description(other.m_description),
      m_extensions(other.m_extensions),
      m_flags(other.GetFlags()),
      m_fromFile(other.m_fromFile),
      m_fromFileList(other.m_fromFileList),
      m_fromName(other.m_fromName),
      m_fileSet(other.m_fileSet)
{
}

bool qixImageFormat::HasExtension(const qixString& extension) const
{
  return std::any_of(m_extensions.begin(), m_extensions.end(),
                     [&](const qixString& own) { return CompareNoCase(own, extension) == 0; });
}

std::unique_ptr<qixImageFileSet> qixImageFormat::MakeFileSet(const qixFilename& name, bool flag) const
{
  if (m_fileSet)
    return m_fileSet(name, flag);
  return std::make_unique<qixImageFileSet>(name);
}

// ---------------------------------------------------------------------------
// Lookups

qixImageFormatRegistry::qixImageFormatRegistry(std::vector<qixImageFormat> formats)
{
  m_formats.reserve(formats.size());
  for (const qixImageFormat& format : formats)
    m_formats.push_back(std::make_unique<qixImageFormat>(format));
}

qixImageFormatRegistry& qixImageFormatRegistry::Instance()
{
  static qixImageFormatRegistry registry([] {
    std::vector<qixImageFormat> formats;
    for (const qixImageFormatEntry& entry : KnownImageFormats()) {
      if (entry.fromFile != nullptr)
        formats.emplace_back(entry);
    }
    return formats;
  }());
  return registry;
}

const qixImageFormat* qixImageFormatRegistry::FindImageFormat(const qixString& extension, std::int32_t required,
                                                              std::int32_t excluded, const qixString& name,
                                                              bool quiet) const
{
  for (const auto& format : m_formats) {
    if (!format->HasExtension(extension))
      continue;
    if (required != -1) {
      const std::int32_t flags = format->GetFlags();
      if ((flags & required) != required || (flags & (excluded | ImageFormatDisabled)) != 0)
        continue;
    }
    return format.get();
  }
  if (quiet)
    return nullptr;
  throw qixImageException(1028, name.empty() ? extension : name);
}

const qixImageFormat* qixImageFormatRegistry::FindImageFormatByExtension(const qixString& extension, bool quiet,
                                                                         const qixString& name) const
{
  return FindImageFormat(extension, 0, 0, name, quiet);
}

std::vector<qixImageFormatListing> qixImageFormatRegistry::ListImageFormats(std::int32_t required,
                                                                            std::int32_t excluded) const
{
  std::vector<qixImageFormatListing> list;
  for (const auto& format : m_formats) {
    const std::int32_t flags = format->GetFlags();
    if ((flags & required) == required && (flags & (excluded | ImageFormatDisabled)) == 0)
      list.push_back({format->GetDescription(), format->GetExtensions()});
  }
  return list;
}

void qixImageFormatRegistry::EnableImageFormat(const qixString& extension)
{
  for (const auto& format : m_formats) {
    if (format->HasExtension(extension)) {
      format->Enable();
      return;
    }
  }
  throw qixImageException(1028, extension);
}

// ---------------------------------------------------------------------------
// Opening

std::unique_ptr<qixFileImage> qixImageFormatRegistry::OpenImage(const qixString& path, int flags,
                                                                const qixImageOptions& options) const
{
  if (path.find("\r\n") != qixString::npos) {
    const std::vector<qixString> parts = qixString::Split(path, "\r\n", false);
    qixImageFileList files;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const qixFilename name(parts[i]);
      files.push_back(name.Exists() ? MakeCacheableLocalFile(name) : nullptr);
    }
    return OpenImageFromFileList(std::move(files), parts.empty() ? qixString() : parts.front(), flags, options);
  }
  const qixFilename name(path);
  const qixLocalFileState state = GetLocalFileState(name);
  // Link files keep their own reader's messages (an empty one lacks its URL).
  if (state.kind == qixLocalFileState::Readable || (state.kind != qixLocalFileState::Missing && IsSlideLinkFile(name)))
    return OpenCacheableImageFile(MakeCacheableLocalFile(name), flags, options);
  // An empty file may be a slide (an MRXS slide keeps its data in the
  // folder beside it), so its reader decides. When the reader of a
  // one-file format refuses, its short read says less than that the file is
  // empty; a format that spans several files reads the others and its
  // reason (a missing data folder, a bad index) is kept.
  const qixImageFormat* emptyFormat = state.kind == qixLocalFileState::Empty
                                          ? FindImageFormatByExtension(name.GetExtension(false), true)
                                          : nullptr;
  if (emptyFormat != nullptr) {
    try {
      return OpenCacheableImageFile(MakeCacheableLocalFile(name), flags, options);
    } catch (const qixException& failure) {
      if ((emptyFormat->GetFlags() & ImageFormatMultiFile) != 0)
        throw;
      throw qixImageException(failure.GetErrorCode(), DescribeLocalFileState(path, state));
    }
  }
  // A name no format knows stays "not supported"; for a known one the
  // failure says what is wrong with the file, where no reader would say
  // more than that a read came short ("Reading ...#TIFF Header failed").
  try {
    const qixImageFormat* format = FindImageFormatByExtension(name.GetExtension(true), IsQuiet(flags), name);
    if (format != nullptr && format->GetFromName() && state.kind == qixLocalFileState::Missing) {
      try {
        return format->GetFromName()(name, options);
      } catch (const qixException& failure) {
        if (IsQuiet(flags))
          return nullptr;
        RethrowNamed(failure, name, *format);
      }
    }
  } catch (...) {
    if (IsQuiet(flags))
      return nullptr;
    throw;
  }
  if (IsQuiet(flags))
    return nullptr;
  // The code is the one the file layer raises for a file that does not open.
  throw qixImageException(3, DescribeLocalFileState(path, state));
}

std::unique_ptr<qixFileImage> qixImageFormatRegistry::OpenCacheableImageFile(std::unique_ptr<qixFile> file,
                                                                             int flags,
                                                                             const qixImageOptions& options) const
{
  return OpenFile(std::move(file), flags, options, true);
}

std::unique_ptr<qixFileImage> qixImageFormatRegistry::OpenFile(std::unique_ptr<qixFile> file, int flags,
                                                               const qixImageOptions& options,
                                                               bool followLinks) const
{
  if (!file)
    throw qixException(8, "qixImageFormatRegistry::OpenCacheableImageFile");
  const qixFilename name = file->GetFilename();
  const qixString extension = name.GetExtension(false);
  if (IsSlideLinkFile(name)) {
    // A link leads to one slide on a web server; a link naming another link
    // is refused rather than followed, so links cannot chain or loop.
    if (!followLinks)
      throw qixImageException(1037, "a slide link file names another link file: " + name);
    std::unique_ptr<qixFile> remote = OpenLinkFile(*file);
    file.reset();
    return OpenFile(std::move(remote), 0, qixEmptyOptions, false);
  }
  try {
    const qixImageFormat* format = FindImageFormatByExtension(extension, IsQuiet(flags), name);
    if (format == nullptr)
      return nullptr;
    try {
      return format->GetFromFile()(std::move(file), options);
    } catch (const qixException& failure) {
      if (IsQuiet(flags))
        return nullptr;
      RethrowNamed(failure, name, *format);
    }
  } catch (...) {
    if (IsQuiet(flags))
      return nullptr;
    throw;
  }
}

std::unique_ptr<qixFileImage> qixImageFormatRegistry::OpenImageFromFileList(qixImageFileList files,
                                                                            const qixString& extension, int flags,
                                                                            const qixImageOptions& options) const
{
  try {
    const qixImageFormat* format = FindImageFormatByExtension(extension, IsQuiet(flags));
    if (format != nullptr && format->GetFromFileList()) {
      const qixString first = !files.empty() && files.front() ? qixString(files.front()->GetFilename()) : extension;
      try {
        return format->GetFromFileList()(std::move(files), options);
      } catch (const qixException& failure) {
        if (IsQuiet(flags))
          return nullptr;
        RethrowNamed(failure, first, *format);
      }
    }
    if (IsQuiet(flags))
      return nullptr;
    throw qixImageException(1028, FormatString("cannot instantiate %s file from list", extension.c_str()));
  } catch (...) {
    if (IsQuiet(flags))
      return nullptr;
    throw;
  }
}

std::unique_ptr<qixImageFileSet> qixImageFormatRegistry::GetImageFileSet(const qixFilename& name) const
{
  try {
    if (const qixImageFormat* format = FindImageFormatByExtension(name.GetExtension(false), true)) {
      if (auto set = format->MakeFileSet(name, true))
        return set;
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): the name alone stands for the image
  }
  return std::make_unique<qixImageFileSet>(name);
}

// ---------------------------------------------------------------------------
// Link files

void SetRemoteFileOpener(qixRemoteFileOpener opener)
{
  g_remoteOpener.store(opener);
}

std::unique_ptr<qixFile> OpenLinkFile(qixFile& file)
{
  const qixSlideLink link = ReadSlideLinkFile(file);
  const qixRemoteFileOpener opener = g_remoteOpener.load();
  if (opener == nullptr)
    throw qixImageException(1028, "slides on web servers cannot be opened in this build");
  std::unique_ptr<qixFile> remote = opener(link);
  if (!remote)
    throw qixImageException(1028, link.url);
  return remote;
}

// ---------------------------------------------------------------------------
// The process registry under the system's names

const qixImageFormat* FindImageFormat(const qixString& extension, std::int32_t required, std::int32_t excluded,
                                      const qixString& name, bool quiet)
{
  return qixImageFormatRegistry::Instance().FindImageFormat(extension, required, excluded, name, quiet);
}

const qixImageFormat* FindImageFormatByExtension(const qixString& extension, bool quiet, const qixString& name)
{
  return qixImageFormatRegistry::Instance().FindImageFormatByExtension(extension, quiet, name);
}

std::vector<qixImageFormatListing> ListImageFormats(std::int32_t required, std::int32_t excluded)
{
  return qixImageFormatRegistry::Instance().ListImageFormats(required, excluded);
}

void EnableImageFormat(const qixString& extension)
{
  qixImageFormatRegistry::Instance().EnableImageFormat(extension);
}

std::unique_ptr<qixFileImage> OpenImage(const qixString& path, int flags, const qixImageOptions& options)
{
  return qixImageFormatRegistry::Instance().OpenImage(path, flags, options);
}

std::unique_ptr<qixFileImage> OpenCacheableImageFile(std::unique_ptr<qixFile> file, int flags,
                                                     const qixImageOptions& options)
{
  return qixImageFormatRegistry::Instance().OpenCacheableImageFile(std::move(file), flags, options);
}

std::unique_ptr<qixFileImage> OpenImageFromFileList(qixImageFileList files, const qixString& extension, int flags,
                                                    const qixImageOptions& options)
{
  return qixImageFormatRegistry::Instance().OpenImageFromFileList(std::move(files), extension, flags, options);
}

std::unique_ptr<qixImageFileSet> GetImageFileSet(const qixFilename& name)
{
  return qixImageFormatRegistry::Instance().GetImageFileSet(name);
}
