#pragma once
// The format registry: the library never looks into a file to choose its
// format, only at its name's extension. One ordered list of format records
// maps extensions to the functions that construct the reader, and
// OpenImage turns a path (or a list of files, or a slide link file) into an
// image through it.
//
// The list lives in one table (KnownImageFormats, qixImageFormatRegistry.cpp)
// in lookup order: specific formats before generic ones, generic TIFF last.
// The readers sit in higher layers (codecs/, formats/), so they attach
// themselves to their rows: BuiltInImageReaders (formats/qixBuiltInReaders.cpp)
// lists one attachment a line, and the table takes them when it is first
// built. Rows without a reader are formats not in this build and are left
// out of the process registry. Tests build registries of their own from
// records with test readers.
//
// Link files ("qixh"): an INI text naming a slide on a web server, read by
// ReadSlideLinkFile (annotations/qixFileBinding.h: the URL must be http or
// https, the name is a plain file name for display). The URL is only ever
// read through the remote-file opener, never used as a local path; a link
// that leads to another link file is refused (no chains). Images of remote
// slides keep no side-car files (qixFileImage::HasLocalFile).
//
// Failures are qixImageException (logged): 1028 "This file is not
// supported" (unknown or disabled extension, lists for formats without list
// support, remote slides without an opener), 3 "Failed to open a file" for
// a path of a known format that holds no readable file - missing (for a
// format that cannot open by name), a folder, a device, a file that may not
// be read - with a message saying which (DescribeLocalFileState,
// files/qixLocalFileState.h), 1037 "The file is invalid" (bad link files).
// An empty file goes to its reader (an empty MRXS file is a slide); when the
// reader refuses it, its code stays and the message says the file is empty. The open functions own the files handed to
// them and destroy them on every failure path. A reader's own failure passes
// on with its class (qixException, qixImageException, qixDatabaseException,
// qixInternetException) and code, its message "'<file>' (<format
// description>): <the reader's message>" naming the file and the format;
// exceptions of other classes pass unchanged.
//
// Threads: the process registry is built on first use (thread-safe static)
// and afterwards only read, so OpenImage runs on any number of threads;
// EnableImageFormat flips a flag atomically and is meant for start-up.
#include "files/qixFile.h"
#include "image/qixFileImage.h"
#include "image/qixImageFileSet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Record flags.
enum qixImageFormatFlags : std::int32_t {
  ImageFormatSlide = 0x01,        // a whole-slide format rather than a plain picture
  ImageFormatOtherVendor = 0x02,  // another vendor's slide format
  ImageFormatCallerMask = 0x08,   // set by no record; callers exclude with it
  ImageFormatDisabled = 0x10,     // skipped by every lookup and list
  ImageFormatOwnSet = 0x20,       // the maker's own image sets and DICOM (not tested)
  ImageFormatMultiFile = 0x40,    // images spanning several files (not tested)
};

// OpenImage flags.
enum qixOpenImageFlags : int {
  OpenImageQuiet = 0x01,  // failures give null instead of an exception
};

using qixImageFileList = std::vector<std::unique_ptr<qixFile>>;
using qixImageFromFile = std::unique_ptr<qixFileImage> (*)(std::unique_ptr<qixFile> file,
                                                           const qixImageOptions& options);
using qixImageFromFileList = std::unique_ptr<qixFileImage> (*)(qixImageFileList files,
                                                               const qixImageOptions& options);
using qixImageFromName = std::unique_ptr<qixFileImage> (*)(const qixFilename& name,
                                                           const qixImageOptions& options);
using qixImageFileSetFactory = std::unique_ptr<qixImageFileSet> (*)(const qixFilename& name, bool flag);

// One row of the built-in table.
struct qixImageFormatEntry {
  const char* description;
  const char* extensions;  // "|" between them: "bmp|dib"
  std::int32_t flags;
  qixImageFromFile fromFile;  // null: the reader is not in this build
  qixImageFromFileList fromFileList = nullptr;
  qixImageFromName fromName = nullptr;
  qixImageFileSetFactory fileSet = nullptr;  // null: the default set
};

// The built-in table, every known format in lookup order, with or without
// its reader. Throws qixException 8 when an attachment names no row.
const std::vector<qixImageFormatEntry>& KnownImageFormats();

// A reader's functions for the row whose first extension is the given one.
struct qixImageReaderAttachment {
  const char* extension;  // the row's first extension: "svs", "j2k", "tif"
  qixImageFromFile fromFile;
  qixImageFromFileList fromFileList = nullptr;
  qixImageFromName fromName = nullptr;
  qixImageFileSetFactory fileSet = nullptr;  // null: the default set
};

// The readers of this build, defined by the layer that holds them
// (formats/qixBuiltInReaders.cpp), one line per format family.
const std::vector<qixImageReaderAttachment>& BuiltInImageReaders();

// A format record. Create functions receive ownership of what they are
// given; the image they return owns its files. fromFile is always set.
class qixImageFormat final {
 public:
  using FromFile = std::function<std::unique_ptr<qixFileImage>(std::unique_ptr<qixFile>, const qixImageOptions&)>;
  using FromFileList = std::function<std::unique_ptr<qixFileImage>(qixImageFileList, const qixImageOptions&)>;
  using FromName = std::function<std::unique_ptr<qixFileImage>(const qixFilename&, const qixImageOptions&)>;
  using FileSet = std::function<std::unique_ptr<qixImageFileSet>(const qixFilename&, bool)>;

  // extensions: "|" between them. Throws qixException 8 without fromFile.
  qixImageFormat(const qixString& description, const qixString& extensions, std::int32_t flags, FromFile fromFile,
                 FromFileList fromFileList = nullptr, FromName fromName = nullptr, FileSet fileSet = nullptr);
  explicit qixImageFormat(const qixImageFormatEntry& entry);
  qixImageFormat(const qixImageFormat& other);

  const qixString& GetDescription() const { return m_description; }
  // Ordered and unique without regard to case.
  const std::vector<qixString>& GetExtensions() const { return m_extensions; }
  bool HasExtension(const qixString& extension) const;
  std::int32_t GetFlags() const { return m_flags.load(std::memory_order_relaxed); }
  bool IsEnabled() const { return (GetFlags() & ImageFormatDisabled) == 0; }
  void Enable() { m_flags.fetch_and(~static_cast<std::int32_t>(ImageFormatDisabled)); }

  const FromFile& GetFromFile() const { return m_fromFile; }
  const FromFileList& GetFromFileList() const { return m_fromFileList; }
  const FromName& GetFromName() const { return m_fromName; }
  // The format's factory, or the default set of the name alone.
  std::unique_ptr<qixImageFileSet> MakeFileSet(const qixFilename& name, bool flag) const;

 private:
  qixString m_description;
  std::vector<qixString> m_extensions;
  std::atomic<std::int32_t> m_flags;
  FromFile m_fromFile;
  FromFileList m_fromFileList;
  FromName m_fromName;
  FileSet m_fileSet;
};

// One entry of ListImageFormats.
struct qixImageFormatListing {
  qixString description;
  std::vector<qixString> extensions;
};

// Slide link files, read by the annotation files' link reader
// (annotations/qixFileBinding.cpp), which sits above the registry.
struct qixSlideLink {
  qixString url;
  qixString displayName;
  std::int64_t fileSize = 0;
};

// The extension is "qixh", compared without case.
bool IsSlideLinkFile(const qixFilename& name);

// Reads a slide link file. Throws qixImageException 1037 "URL is required"
// when "URL" is missing or empty, and 1037 with "URL must be http or https:
// <url>" for any other scheme, a missing host, or blanks or control
// characters in it; the open and read errors of the file (INI files over
// 1 MiB are refused with code 6).
qixSlideLink ReadSlideLinkFile(qixFile& file);

// Makes the file through which a remote slide is read: by default an HTTP
// file read by byte ranges; tests may install another. The file it returns
// must only read (it is never written).
using qixRemoteFileOpener = std::unique_ptr<qixFile> (*)(const qixSlideLink& link);
void SetRemoteFileOpener(qixRemoteFileOpener opener);

class qixImageFormatRegistry final {
 public:
  explicit qixImageFormatRegistry(std::vector<qixImageFormat> formats);
  qixImageFormatRegistry(const qixImageFormatRegistry&) = delete;
  qixImageFormatRegistry& operator=(const qixImageFormatRegistry&) = delete;

  // The process registry: the rows of KnownImageFormats that have a reader.
  static qixImageFormatRegistry& Instance();

  const std::vector<std::unique_ptr<qixImageFormat>>& GetFormats() const { return m_formats; }

  // The first record, in list order, holding the extension and - unless
  // required is -1 - having every required bit and none of the excluded
  // bits nor the disabled bit. Otherwise null when quiet, else 1028 with
  // the name text as message (the extension when it is empty).
  const qixImageFormat* FindImageFormat(const qixString& extension, std::int32_t required, std::int32_t excluded,
                                        const qixString& name, bool quiet) const;
  // FindImageFormat(extension, 0, 0, name, quiet): enabled records only.
  const qixImageFormat* FindImageFormatByExtension(const qixString& extension, bool quiet,
                                                   const qixString& name = qixString()) const;
  // Every enabled record with all required and none of the excluded bits.
  std::vector<qixImageFormatListing> ListImageFormats(std::int32_t required, std::int32_t excluded) const;
  // Clears the disabled bit of the first record holding the extension;
  // 1028 with the extension when none does.
  void EnableImageFormat(const qixString& extension);

  // A path, or a file list: the format's extension and one file name per
  // line, separated by CR LF. Readable files are read through a cacheable
  // local file; a missing one can only be opened by a format that opens by
  // name; a folder or an unreadable file is refused before any reader looks
  // at it. Null (quiet) or an exception on failure; see the top.
  std::unique_ptr<qixFileImage> OpenImage(const qixString& path, int flags, const qixImageOptions& options) const;
  // Opens an image from a file, which it owns from then on. A link file
  // opens the slide it names, without the caller's flags and options, and
  // its failures are thrown even when quiet.
  std::unique_ptr<qixFileImage> OpenCacheableImageFile(std::unique_ptr<qixFile> file, int flags,
                                                       const qixImageOptions& options) const;
  // Null entries stand for files that do not exist. 1028 "cannot
  // instantiate <ext> file from list" for formats without list support.
  std::unique_ptr<qixFileImage> OpenImageFromFileList(qixImageFileList files, const qixString& extension,
                                                      int flags, const qixImageOptions& options) const;
  // The files making up the image of the name; the name alone when no
  // format knows it or the format's set fails.
  std::unique_ptr<qixImageFileSet> GetImageFileSet(const qixFilename& name) const;

 private:
  std::unique_ptr<qixFileImage> OpenFile(std::unique_ptr<qixFile> file, int flags, const qixImageOptions& options,
                                         bool followLinks) const;

  std::vector<std::unique_ptr<qixImageFormat>> m_formats;
};

// The remote file of a link file (ReadSlideLinkFile, whose errors pass
// on), through the installed opener; 1028 when no opener is installed.
std::unique_ptr<qixFile> OpenLinkFile(qixFile& file);

// The process registry's operations under the names the system calls.
const qixImageFormat* FindImageFormat(const qixString& extension, std::int32_t required, std::int32_t excluded,
                                      const qixString& name, bool quiet);
const qixImageFormat* FindImageFormatByExtension(const qixString& extension, bool quiet,
                                                 const qixString& name = qixString());
std::vector<qixImageFormatListing> ListImageFormats(std::int32_t required, std::int32_t excluded);
void EnableImageFormat(const qixString& extension);
std::unique_ptr<qixFileImage> OpenImage(const qixString& path, int flags = 0,
                                        const qixImageOptions& options = qixEmptyOptions);
std::unique_ptr<qixFileImage> OpenCacheableImageFile(std::unique_ptr<qixFile> file, int flags,
                                                     const qixImageOptions& options);
std::unique_ptr<qixFileImage> OpenImageFromFileList(qixImageFileList files, const qixString& extension, int flags,
                                                    const qixImageOptions& options);
std::unique_ptr<qixImageFileSet> GetImageFileSet(const qixFilename& name);
