/*
 * Small conversions between DCMTK's world and the reader's: the data dictionary check, the reading
 * of numbers from DICOM text values, and readable transfer syntax names. Both number parsers pass
 * their text through Trimmed and then demand that std::from_chars consumes all of what remains.
 * They write to the caller's variable only on success, so a default set beforehand survives bad
 * text.
 */
#include "formats/dicom/qixDicomDcmtk.h"

#include "foundation/qixException.h"

#include <dcmtk/oflog/oflog.h>

#include <charconv>
#include <cmath>

// The static initialiser runs once, even with several threads calling, while the dictionary test
// is repeated on each call. A failed load therefore throws again on the next call.
void EnsureDicomDictionary()
{
  // DCMTK reports parse problems on its logger too; ours go into the
  // exceptions, so its own output is kept to fatal errors.
  static const bool quiet = [] {
    OFLog::getLogger("dcmtk.dcmdata").setLogLevel(OFLogger::FATAL_LOG_LEVEL);
    return true;
  }();
  (void)quiet;
  // dcmDataDict loads the dictionary on first use under its own lock.
  if (!dcmDataDict.isDictionaryLoaded())
    throw qixImageException(1037, "The DICOM data dictionary could not be loaded (DCMDICTPATH)");
}

namespace {

// The text without leading and trailing blanks.
std::string_view Trimmed(const qixString& text)
{
  // The view points into text and copies nothing, so it must not outlive the caller's string.
  std::string_view view(text);
  // NUL counts as a blank because DICOM pads some text values to an even length with it.
  while (!view.empty() && (view.front() == ' ' || view.front() == '\0'))
    view.remove_prefix(1);
  while (!view.empty() && (view.back() == ' ' || view.back() == '\0'))
    view.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign, which DICOM numbers may carry: "+12.5" is
  // handed on as "12.5".
  if (!view.empty() && view.front() == '+')
    view.remove_prefix(1);
  return view;
}

}  // namespace

bool ParseDicomNumber(const qixString& text, double& value)
{
  const std::string_view view = Trimmed(text);
  if (view.empty())
    return false;
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), parsed);
  // Comparing end with the end of the view rejects a number with anything after it, such as
  // "12abc". The isfinite test is needed because from_chars also reads "inf" and "nan".
  if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

bool ParseDicomInteger(const qixString& text, std::int64_t& value)
{
  const std::string_view view = Trimmed(text);
  if (view.empty())
    return false;
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), parsed);
  // A decimal point stops the integer parser, so "3.0" gives false. A value beyond 64 bits sets
  // error and gives false too.
  if (error != std::errc() || end != view.data() + view.size())
    return false;
  value = parsed;
  return true;
}

qixString DicomTransferSyntaxName(E_TransferSyntax syntax)
{
  struct Named {
    E_TransferSyntax syntax;
    const char* name;
  };
  static const Named kNames[] = {
      {EXS_LittleEndianImplicit, "Implicit VR Little Endian"},
      {EXS_LittleEndianExplicit, "Explicit VR Little Endian"},
      {EXS_BigEndianExplicit, "Explicit VR Big Endian"},
      {EXS_DeflatedLittleEndianExplicit, "Deflated Explicit VR Little Endian"},
      {EXS_JPEGProcess1, "JPEG Baseline (Process 1)"},
      {EXS_JPEGProcess2_4, "JPEG Extended (Process 2 & 4)"},
      {EXS_JPEGProcess14, "JPEG Lossless, Non-Hierarchical (Process 14)"},
      {EXS_JPEGProcess14SV1, "JPEG Lossless, Non-Hierarchical, First-Order Prediction"},
      {EXS_JPEGLSLossless, "JPEG-LS Lossless Image Compression"},
      {EXS_JPEGLSLossy, "JPEG-LS Lossy (Near-Lossless) Image Compression"},
      {EXS_JPEG2000LosslessOnly, "JPEG 2000 Image Compression (Lossless Only)"},
      {EXS_JPEG2000, "JPEG 2000 Image Compression"},
      {EXS_RLELossless, "RLE Lossless"},
  };
  for (const Named& named : kNames) {
    if (named.syntax == syntax)
      return named.name;
  }
  // Syntaxes outside the table get DCMTK's name followed by the UID, which keeps the message
  // unambiguous.
  const DcmXfer xfer(syntax);
  return FormatString("%s, %s", xfer.getXferName(), xfer.getXferID());
}
