#pragma once
// Scanner model codes ("K22317", "K22317-01MD") and the read-only table of
// the maker's scanner models: the display name of a model and the gamma its
// images are encoded with. Plain values and a constant table; thread-safe.
#include "foundation/qixString.h"

// One row of the table.
struct qixScannerModelInfo {
  qixString modelName;
  qixString medicalSuffix;
  bool gamma22 = true;
  bool medicalGamma22 = true;
};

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
  bool UsesGamma22() const;
  // 0 for a code that is not known; else 2.2 or 1.8.
  float GetDefaultGamma() const;

 private:
  qixString m_code;
  qixString m_suffix;
  bool m_medical = false;
};
