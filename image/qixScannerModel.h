#pragma once
// Scanner model codes ("K22317", "K22317-01MD") and the read-only table of
// the maker's scanner models: the display name of a model and the gamma its
// images are encoded with. Plain values and a constant table; thread-safe.
#include "foundation/qixMap.h"
#include "foundation/qixString.h"

// One row of the table. A default row (for codes without one) has no names
// and uses gamma 2.2.
struct qixScannerModelInfo {
  qixString modelName;
  qixString medicalSuffix;  // "MD" or empty
  bool gamma22 = true;        // images of the plain model use gamma 2.2
  bool medicalGamma22 = true; // images of the medical variant use gamma 2.2
};

// Codes compare without case; a missing code reads as the default row.
using qixScannerModelTable = qixObjectMap<qixScannerModelInfo>;

// The fifteen known models, built on the first call (thread-safe) and never
// changed.
const qixScannerModelTable& GetScannerModelTable();

// A model code parsed at its hyphens: code (before the first "-"), suffix
// (up to the next "-"), medical variant (the suffix contains "MD", case
// matters).
class qixScannerModelCode final {
 public:
  explicit qixScannerModelCode(const qixString& text);

  // code + "-" + suffix with full and a suffix, else the code.
  qixString GetCode(bool full) const;
  // In the table, or "K" followed by five decimal digits.
  bool IsKnown() const;
  // The row of the full form, else of the bare code, else the default row.
  qixScannerModelInfo GetInfo() const;
  // The row's model name, with the medical suffix for a medical variant;
  // empty for a model without a row.
  qixString GetModelName() const;
  // The model name, " (", the bare code and ")"; the bare code alone when
  // the model name is empty ("K12345", "GAMMA_2_2").
  qixString GetDisplayName() const;
  // The model part of factory-profile keys: the bare code, with "MD" added
  // for a medical variant of a model whose two gamma flags differ
  // ("K22317-01MD" gives "K22317MD", "K23519-01MD" gives "K23519").
  qixString GetProfileKey() const;
  // False for a code that is not known; else the medical or plain gamma flag.
  bool UsesGamma22() const;
  // 0 for a code that is not known; else 2.2 or 1.8.
  float GetDefaultGamma() const;

 private:
  qixString m_code;
  qixString m_suffix;
  bool m_medical = false;
};
