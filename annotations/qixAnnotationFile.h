#pragma once
// qixAnnotationFile: the side-car annotation file of an image read from a
// local file, and the one writer of such files. The file image keeps one
// object per image (created on its first annotation operation with its file
// name) and forwards its annotation operations to it: LoadAnnotations (with
// the image's default-view transform), SaveAnnotation, DeleteAnnotation,
// DeleteAnnotationObject and DeleteAnnotations.
//
// The file: the image's full file name, ".", and the extension "qixa"; the
// fallback "tarva" is read when there is no "qixa" file, never written. It
// holds an XML document whose root "annotations" has one "qixviewstate"
// element (qixAnnotationState) per stored annotation under a decimal "id"
// (see qixAnnotationMerge.h for how identifiers compare), in the order they
// were first stored. Everything else in the file (other elements, unknown
// annotation types, other attributes) is written back as it was read.
// Files are read as UTF-8 (with or without a byte-order mark), UTF-16 with
// its mark, or in the encoding their declaration names when that is
// ISO-8859-1 or Windows-1252; they are written as UTF-8 without a mark,
// declaring "utf-8", one node per line, children indented by tabs
// (PrintXmlNode). Text that is not well-formed UTF-8, and characters that
// XML 1.0 does not allow (raw or as references such as "&#0;"), make the
// file refused; characters that cannot be written are dropped by the
// printer. An empty file (0 bytes) holds no annotations; the next change
// writes a whole document in its place.
//
// Writing: the whole document is printed, checked against the size limit
// and read back (so that no save leaves a file its own reader refuses),
// written to a temporary file beside the side-car file (beside the file a
// symbolic link leads to, so that the link stays), flushed to the disk and
// renamed over it, so a crash leaves the old file or the new one, never
// half of one. Temporary files are named "<side-car>.<host>.<pid>.<n>.tmp",
// or, when that would not fit in a folder entry of 255 bytes (a slide with
// a long name), ".<hash>.<host>.<pid>.<n>.tmp" with the 64-bit hash of the
// side-car's name in 16 hexadecimal digits;
// the first load and each save remove those of this host whose process no
// longer runs and any older than a day. Writers serialise on an exclusive lock of the
// side-car file. Before each change the file on disk is read again and,
// when another program changed it, its version replaces the one in memory
// before our change is applied, so two viewers on a shared folder neither
// erase each other's annotations nor bring back those the other deleted.
// When a write fails the error propagates, the file stays as it was, and
// the next operation reads it again (the change is not kept in memory). When no annotation and no other element is left the side-car
// file is deleted, or, when a "tarva" file exists, replaced by an empty
// document so that the fallback's annotations do not return.
//
// Failures (qixException and qixImageException):
//   1    "Invalid annotation XML (no annotations base tag found)": a
//        well-formed file without the root; the file is left alone;
//   3    a side-car file that exists but does not open, is not a regular
//        file (a FIFO, a folder), or cannot be written when a change is
//        to be saved (read-only file); a temporary file that cannot be
//        created;
//   4, 5 reading or writing (flushing, renaming) failed;
//   7    a side-car file, or the text of a save, larger than the size
//        limit (SetMaxFileBytes) or of more nodes than kMaxSideCarNodes;
//        the file is left alone;
//   9    a bad value in a state being loaded (a number out of range, a
//        negative radius): the whole file is refused;
//   1036 "Could not save annotation": changes to an image whose name is not
//        a local absolute path (such as a slide opened over HTTP, whose name
//        only names it for display);
//   kXmlErrorCode: malformed or too deeply nested XML, invalid UTF-8, a
//        character XML does not allow, an unsupported declared encoding;
//        the message names the file and the byte offset; the file is left
//        alone.
//
// Thread-safety: an object is used by one thread at a time. Several
// objects, threads or processes may work on one side-car file.
#include "annotations/qixAnnotationState.h"
#include "annotations/qixAnnotationXml.h"
#include "files/qixFilename.h"
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The side-car extensions in the order reading tries them; writing and
// deleting use only the first.
inline constexpr const char* kAnnotationFileExtensions[2] = {"qixa", "tarva"};

// Thrown by a load that left out states it could not read: the message
// (code 9, a value out of range) names each of them by its place among the
// file's states, its identifier and title, and the value; the states that
// were read come with it.
class qixAnnotationsPartlyReadException final : public qixException {
 public:
  qixAnnotationsPartlyReadException(const qixString& message, qixAnnotationStateList states)
      : qixException(9, message), m_states(std::move(states))
  {
  }
  const qixAnnotationStateList& GetStates() const { return m_states; }

 private:
  qixAnnotationStateList m_states;
};

class qixAnnotationFile final {
 public:
  // imageFilename: the image file's full name. Nothing is read yet.
  explicit qixAnnotationFile(const qixFilename& imageFilename);
  // Releases the document, its text zero-filled.
  ~qixAnnotationFile();
  qixAnnotationFile(const qixAnnotationFile&) = delete;
  qixAnnotationFile& operator=(const qixAnnotationFile&) = delete;

  // The image's name, ".", and the extension.
  qixFilename GetAnnotationFilename(const qixString& extension) const;

  // The states of the file with an annotation, in file order (states whose
  // annotation type is unknown stay in the file but are left out). No file:
  // an empty list, and nothing is created. A state that cannot be read (a
  // coordinate of 1e309, a number past its range) is left out too and stays
  // in the file as it is; when there are such states the list comes with
  // qixAnnotationsPartlyReadException instead, which names them.
  qixAnnotationStateList LoadAnnotations(const qixAnnotationTransform& transform);

  // Stores the state and returns its identifier. A state whose identifier
  // names a stored annotation replaces it in its place (the identifier is
  // returned in plain decimal); any other state (no identifier, a locally
  // made one, or one that names nothing stored, for example because another
  // viewer deleted it) is appended under a new identifier, which is
  // returned. The state itself is not changed.
  qixString SaveAnnotation(const qixAnnotationState& state);
  // Removes the first annotation stored under the identifier (compared as
  // an integer); nothing when none is.
  void DeleteAnnotation(const qixString& identifier);
  void DeleteAnnotationObject(const qixAnnotationState& state);
  // Removes each in list order, then writes once.
  void DeleteAnnotations(const std::vector<qixString>& identifiers);
  void DeleteAnnotations(const qixAnnotationStateList& states);

  // The document as last read or written; null before the first operation
  // and after a failed write until the next operation reads the file.
  const qixXmlDocument* GetDocument() const { return m_document.get(); }

  // Called with the temporary file's name after the new text is flushed to
  // it and before it replaces the side-car file. For tests that stop or
  // fail a writer at that point; an exception from it fails the write.
  using ReplaceHook = std::function<void(const qixFilename& temporary)>;
  void SetBeforeReplaceHook(ReplaceHook hook) { m_beforeReplace = std::move(hook); }

  // Largest side-car file, in bytes, that is read or written (by default
  // kMaxSideCarBytes). A save whose text would be larger, or would hold more
  // than kMaxSideCarNodes elements and attributes, fails with code 7 and
  // leaves the file as it was; a file over either limit is not read.
  void SetMaxFileBytes(std::int64_t maxBytes) { m_maxBytes = maxBytes; }

  // What was found on disk: which file, its size and a fingerprint of its
  // bytes.
  struct DiskVersion {
    int source = 0;  // 0 none, 1 the "qixa" file, 2 the "tarva" fallback
    std::int64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const DiskVersion&) const = default;
  };

 private:
  class Lock;
  // The change applied to the document; sets changed when it changed
  // anything. Returns the operation's result text.
  using Change = std::function<qixString(qixXmlDocument& document, bool& changed)>;

  qixString Mutate(const Change& change);
  bool IsLocal() const;
  // Fingerprints the file on disk, and reads its bytes when asked.
  DiskVersion ReadDisk(const Lock* lock, qixString* bytes) const;
  void SyncWith(const DiskVersion& disk, qixString&& bytes);
  // Makes the document the file's current version; returns that version.
  DiskVersion SyncWithDisk(const Lock* lock);
  // Writes the document in place of the target file (the side-car or the
  // file its link leads to); false when the file changed on disk meanwhile
  // (the caller starts again). Sets written to the new disk version and
  // stored to the document read back from the written text.
  bool WriteDocument(std::unique_ptr<qixXmlDocument> document, const qixFilename& target,
                     const Lock& lock, const DiskVersion& seen, DiskVersion& written,
                     std::unique_ptr<qixXmlDocument>& stored);
  // False when the file changed on disk meanwhile.
  bool ReplaceFile(qixString&& text, const qixFilename& target, const Lock& lock,
                   const DiskVersion& seen, DiskVersion& written,
                   std::unique_ptr<qixXmlDocument>& stored);
  enum class Removal { kRemoved, kChangedOnDisk, kFailed };
  Removal RemoveFile(const qixFilename& target, const Lock& lock, const DiskVersion& seen);

  qixFilename m_imageFilename;
  std::unique_ptr<qixXmlDocument> m_document;
  DiskVersion m_base;
  std::int64_t m_maxBytes = kMaxSideCarBytes;
  ReplaceHook m_beforeReplace;
  bool m_staleRemoved = false;  // the first load removed killed writers' files
};
