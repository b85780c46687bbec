#pragma once
// qixImageFileSet: the files that make up one image - a main name and the
// further files of a multi-file format. Formats with companion files derive
// their own sets; the default holds the main name alone. A plain value.
#include "files/qixFilename.h"

#include <vector>

class qixImageFileSet {
 public:
  // The main name, canonicalised, and no further files.
  explicit qixImageFileSet(const qixFilename& name) : m_name(name.GetCanonical()) {}
  virtual ~qixImageFileSet() = default;

  const qixFilename& GetName() const { return m_name; }
  const std::vector<qixFilename>& GetFurtherNames() const { return m_further; }
  void AddFurtherName(const qixFilename& name) { m_further.push_back(name); }

 protected:
  qixFilename m_name;
  std::vector<qixFilename> m_further;
};
