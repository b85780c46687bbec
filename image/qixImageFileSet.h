#pragma once
// qixImageFileSet: the files that make up one image on disk - the main file
// (the one the user opens) and the further files of a multi-file format, in
// the order they were added. The format registry hands one out per format;
// the plain set holds the main name alone, formats with companion files
// derive their own. With it the viewer lists a slide's files, moves its main
// file and names a free target for it.
//
// A set holds names only and opens no file (derived sets may read their
// descriptor once, in their constructor). A plain value, not synchronised.
#include "files/qixFilename.h"

#include <cstdint>
#include <vector>

class qixImageFileSet {
 public:
  // The main name, canonicalised, and no further files.
  explicit qixImageFileSet(const qixFilename& name) : m_name(name.GetCanonical()) {}
  virtual ~qixImageFileSet() = default;

  // The further files in the order added, with the main file in front when
  // it exists.
  virtual std::vector<qixFilename> GetFiles() const;
  // The main file's extension in lower case.
  virtual qixString GetExtension() const { return m_name.GetExtensionLower(); }
  // The main file's name without its folder.
  virtual qixString GetName() const { return m_name.GetName(); }
  // Moves the main file (qixFilename::RetryMove: up to attempts tries, the
  // delay between them); on success the main name becomes the new one.
  // Failure is reported by the result and changes nothing.
  virtual bool MoveTo(const qixFilename& name, int attempts, std::uint32_t delayMs);
  // A name in the target's folder that no entry there has yet, made from
  // the target's name (MakeUniqueFileName: made legal, numbered " (n)" when
  // taken).
  virtual qixFilename MakeTargetName(const qixFilename& target) const;

  // The main file's full name.
  const qixFilename& GetMainFile() const { return m_name; }
  // The further files alone, in the order added.
  const std::vector<qixFilename>& GetFurtherNames() const { return m_further; }
  // Appends a further file unless it is the main file (compared without
  // case); the same further file added twice is listed twice.
  void AddFile(const qixFilename& name);

 protected:
  qixFilename m_name;
  std::vector<qixFilename> m_further;
};
