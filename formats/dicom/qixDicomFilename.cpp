/*
 * Reads the roles encoded in DICOM file names and finds the files that belong together by name. A
 * base name may end in a companion suffix or in dotted components for z, part and channel, which
 * ClassifyDicomNameComponent numbers 1, 2 and 3. Parse strips them from the right, while
 * IsCompanionOf checks them from the left, so both expect the order z, part, channel. The folder
 * searches at the end build on these name rules or on a plain prefix.
 */
#include "formats/dicom/qixDicomFilename.h"

#include "files/qixFileSystem.h"
#include "foundation/qixStringHelpers.h"

#include <array>
#include <cstdlib>

namespace {

const std::array<const char*, 4> kCompanionSuffixes = {"_label", "_localizer", "_slide", "_thumbnail"};
constexpr std::size_t kMaxCandidates = 50;

bool EndsWithNoCase(const qixString& text, const qixString& suffix)
{
  // The length test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the suffix.
  return text.size() >= suffix.size() && CompareNoCase(text.substr(text.size() - suffix.size()), suffix) == 0;
}

// With whole set the text must equal a suffix, otherwise it need only end in one. The result is
// the table's own spelling, whatever the case of the text, and null when nothing fits.
const char* CompanionSuffixOf(const qixString& text, bool whole)
{
  for (const char* suffix : kCompanionSuffixes) {
    if (whole ? CompareNoCase(text, suffix) == 0 : EndsWithNoCase(text, suffix))
      return suffix;
  }
  return nullptr;
}

int NumberAfter(const qixString& text, std::size_t start)
{
  return std::atoi(text.c_str() + start);
}

}  // namespace

// Kind 0 means the component is none of the three, and number then receives -1. Callers compare
// the kinds by size, so their numeric order is part of the naming rule.
int ClassifyDicomNameComponent(const qixString& component, int* number)
{
  int kind = 0;
  int value = -1;
  if (component.size() > 1 && component[0] == 'z' && IsPlainNumber(component.substr(1, 3), 0)) {
    kind = 1;
    value = NumberAfter(component, 1);
  } else if (IsPlainNumber(component, 2)) {
    kind = 2;
    value = NumberAfter(component, 0);
  } else if (component.size() > 1 && component[0] == 'c' && IsPlainNumber(component.substr(1, 5), 0)) {
    kind = 3;
    value = NumberAfter(component, 1);
  }
  if (number != nullptr)
    *number = value;
  return kind;
}

qixDicomFilenameParts qixDicomFilename::Parse() const
{
  qixDicomFilenameParts parts;
  qixString w = GetBaseName();
  // A companion suffix ends the parsing: "scan_label" gives main name "scan" and suffix "_label",
  // and dotted components before the suffix stay in the main name.
  if (const char* suffix = CompanionSuffixOf(w, false)) {
    parts.suffix = suffix;
    parts.mainName = w.substr(0, w.size() - parts.suffix.size());
    return parts;
  }
  int previous = 0;
  for (int round = 0; round < 3; ++round) {
    const std::size_t point = w.rfind('.');
    // A point at position 0 is not split off, as that would leave an empty main name.
    if (point == qixString::npos || point == 0)
      break;
    int number = -1;
    const int kind = ClassifyDicomNameComponent(w.substr(point + 1), &number);
    // Going leftwards the kind must fall strictly, for example 3, then 2, then 1. A repeated or
    // misplaced component stops the loop and remains part of the main name.
    if (kind == 0 || (previous != 0 && kind >= previous))
      break;
    (kind == 1 ? parts.z : kind == 2 ? parts.part : parts.channel) = number;
    w.erase(point);
    previous = kind;
  }
  parts.mainName = w;
  parts.partOnly = parts.z == -1 && parts.part != -1;
  return parts;
}

bool qixDicomFilename::IsCompanionOf(const qixFilename& mainFile) const
{
  const qixString base = mainFile.GetBaseName();
  const qixString extension = mainFile.GetExtension();
  qixString rest;
  const qixString name = GetName();
  // The base carries no folder, so the whole path is tried first and then the name alone.
  if (StartsWithNoCase(*this, base))
    rest = substr(base.size());
  else if (StartsWithNoCase(name, base))
    rest = name.substr(base.size());
  else
    return false;
  if (rest.empty() || (rest[0] != '.' && rest[0] != '_') || !EndsWithNoCase(rest, extension))
    return false;
  qixString r = rest;
  if (!extension.empty()) {
    // The extension must be a separate last component. For "_label.dcm" (10 characters, extension
    // 3) the point is expected at index 6, and erasing from there leaves "_label".
    if (r.size() < extension.size() + 1 || r[r.size() - extension.size() - 1] != '.')
      return false;
    r.erase(r.size() - extension.size() - 1);
  }
  if (CompanionSuffixOf(r, true) != nullptr)
    return true;
  int previous = 0;
  // For the main file itself nothing is left to split, so it counts as its own companion.
  for (const qixString& piece : qixString::Split(r, ".", false)) {
    if (piece.empty())
      continue;
    const int kind = ClassifyDicomNameComponent(piece);
    // Kinds may not fall from left to right, but equal neighbours pass here, whereas Parse stops
    // at them.
    if (kind == 0 || kind < previous)
      return false;
    previous = kind;
  }
  return true;
}

std::vector<qixFilename> GetDicomCompanionFiles(const qixFilename& name)
{
  std::vector<qixFilename> companions;
  for (const qixFilename& file : name.GetFolder().GetFolderContents(FolderNoError)) {
    if (qixDicomFilename(file).IsCompanionOf(name))
      companions.push_back(file);
  }
  return companions;
}

void FilterDicomCandidates(std::vector<qixFilename>& files, const qixString& prefix, const qixString& extension)
{
  std::erase_if(files, [&](const qixFilename& file) {
    const bool named = StartsWithNoCase(file, prefix) || StartsWithNoCase(file.GetBaseName(), prefix);
    return !named || (!extension.empty() && CompareNoCase(file.GetExtension(), extension) != 0);
  });
}

std::vector<qixFilename> GetDicomSeriesCandidates(const qixFilename& name, const qixString& extension)
{
  std::vector<qixFilename> files = name.GetFolder().GetFolderContents(FolderNoError);
  const qixString base = name.GetBaseName();
  qixString prefix;
  // The prefix starts empty and takes one more character of the base name per round, until at most
  // 50 files remain. The folder is listed once and the same list is narrowed further. When the
  // base name is used up, substr returns the same prefix and the loop ends, so the result can
  // still exceed 50.
  for (;;) {
    FilterDicomCandidates(files, prefix, extension);
    if (files.size() <= kMaxCandidates)
      break;
    const qixString longer = base.substr(0, prefix.size() + 1);
    if (longer == prefix)
      break;
    prefix = longer;
  }
  return files;
}
