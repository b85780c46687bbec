#pragma once
// Helpers of the DICOM tests: the real sample files, pydicom and PIL as the
// independent reader (dicom_oracle.py beside these tests, run by the
// system's Python 3), and fixtures derived from the samples into a
// temporary folder.
#include "formats/dicom/qixDicomDataSet.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dicomtest {

using tifftest::Bytes;

inline const char* const kJpeg = "dicom/gcp-wsi2dcm-tests/jpeg.dcm";
inline const char* const kJpeg2000 = "dicom/gcp-wsi2dcm-tests/jpeg2000.dcm";
inline const char* const kRaw = "dicom/gcp-wsi2dcm-tests/raw.dcm";
inline const char* const kBpaec = "dicom/wg26-BPAEC/5_0.dcm";

inline std::filesystem::path Sample(const std::string& rel)
{
  return qixtest::TestDataDir() / rel;
}

// Every DICOM sample file, sorted.
inline std::vector<std::filesystem::path> AllSamples()
{
  std::vector<std::filesystem::path> files;
  const std::filesystem::path root = qixtest::TestDataDir() / "dicom";
  if (qixtest::TestDataDir().empty() || !std::filesystem::is_directory(root))
    return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".dcm")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline bool HavePydicom()
{
  return tifftest::RunCommand("/usr/bin/python3 -c 'import pydicom, PIL, numpy'") == 0;
}

inline int Oracle(const std::string& arguments)
{
  return tifftest::RunCommand(std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/dicom/dicom_oracle.py " +
                              arguments);
}

// The folder of the derived fixtures of jpeg.dcm (made once per run).
inline std::filesystem::path Derived()
{
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = qixtest::TempDir("dicom-derived");
    Oracle("derive " + tifftest::Quote(Sample(kJpeg)) + " " + tifftest::Quote(d));
    return d;
  }();
  return dir;
}

// A copy of a sample with the JSON list of edits applied (see
// dicom_oracle.py), under the given name in a temporary folder.
inline std::filesystem::path Edited(const std::string& rel, const std::string& name, const std::string& edits)
{
  static const std::filesystem::path dir = qixtest::TempDir("dicom-edited");
  const std::filesystem::path out = dir / name;
  Oracle("edit " + tifftest::Quote(Sample(rel)) + " " + tifftest::Quote(out) + " '" + edits + "'");
  return out;
}

// pydicom's frames of a file: encoded bytes ("frames") or decoded pixels
// ("pixels"), frame k at index k - 1.
inline std::vector<Bytes> OracleFrames(const std::filesystem::path& file, const std::string& kind)
{
  const std::filesystem::path dir = qixtest::TempDir(("dicom-" + kind + "-" + file.stem().string()).c_str());
  std::vector<Bytes> frames;
  if (Oracle(kind + " " + tifftest::Quote(file) + " " + tifftest::Quote(dir)) != 0)
    return frames;
  const char* suffix = kind == "frames" ? ".bin" : ".raw";
  for (int k = 1;; ++k) {
    const std::filesystem::path p = dir / ("frame_" + std::to_string(k) + suffix);
    if (!std::filesystem::exists(p))
      break;
    frames.push_back(tifftest::ReadFile(p));
  }
  return frames;
}

// An expected error as tifftest::Thrown gives it.
inline std::pair<int, std::string> Error(int code, const std::string& message)
{
  return {code, message};
}

inline std::string Text(const qixVariant& value)
{
  return value.IsNull() ? "<null>" : value.GetString(false);
}

}  // namespace dicomtest

#define QIX_REQUIRE_PYDICOM()      \
  if (!dicomtest::HavePydicom()) \
  GTEST_SKIP() << "pydicom, PIL or numpy absent"
