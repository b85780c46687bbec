/*
 * Turns any text into a legal file name and finds a variant of it that is not yet taken in a
 * folder. SanitizeFileName replaces characters, trims, shortens and then sidesteps device names,
 * in that order; MakeUniqueFileName starts from its result and counts up until nothing collides.
 * Names are only computed; nothing is created on disk.
 */
#include "foundation/qixLegalFileName.h"

#include <algorithm>
#include <iterator>
#include <sys/stat.h>

namespace {

// Maps one UTF-16 unit to one unit. Surrogates reach the default case unchanged, so characters
// outside the basic plane survive.
char16_t ReplacementOf(char16_t c)
{
  switch (c) {
    case u'<':
      return u'(';
    case u'>':
      return u')';
    case u'"':
      return u'\'';
    case u':':
      return u'-';
    case u'?':
      return u'.';
    case u'/':
    case u'\\':
    case u'|':
    case u'*':
    case u'\u00A5':
      return u' ';
    default:
      return (c < 0x20 || (c >= 0x7F && c <= 0x9F)) ? u' ' : c;
  }
}

bool IsTrailingJunk(char c)
{
  return c == '.' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void TrimTrailingDotsAndBlanks(qixString& s)
{
  while (!s.empty() && IsTrailingJunk(s.back()))
    s.pop_back();
}

// An extension of 1 to 31 bytes is kept and the base pays for the cut: with "tiff" it gets the
// limit less 5 bytes, four for the extension and one for the dot. A longer extension is cut like
// any other text.
qixString Shorten(const qixString& name)
{
  if (name.size() <= kMaxSanitizedNameBytes)
    return name;
  const qixString extension = qixFilename(name).GetExtension(true);
  qixString shortened;
  if (!extension.empty() && extension.size() < 32) {
    shortened = qixString(name.substr(0, name.size() - extension.size() - 1))
                    .LeftUtf8(static_cast<int>(kMaxSanitizedNameBytes - extension.size() - 1));
    // The cut may leave a dot or blank at the new end, so the trimming is repeated.
    TrimTrailingDotsAndBlanks(shortened);
    shortened += "." + extension;
  } else {
    shortened = name.LeftUtf8(static_cast<int>(kMaxSanitizedNameBytes));
    TrimTrailingDotsAndBlanks(shortened);
  }
  return shortened;
}

qixString WithExtension(const qixString& base, const qixString& extension)
{
  return extension.empty() ? base : qixString(base + "." + extension);
}

bool EntryExists(const qixFilename& folder, const qixString& name)
{
  // lstat does not follow links, so a dangling symbolic link still counts as a taken name.
  struct stat info;
  return ::lstat(folder.Join(name).c_str(), &info) == 0;
}

}  // namespace

bool IsReservedDeviceName(const qixString& name)
{
  static const char* const kNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                       "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
                                       "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                       "LPT6", "LPT7", "LPT8", "LPT9"};
  // Compares the whole name, so the caller must remove the extension first; "COM10" does not
  // match.
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const char* reserved) { return EqualsNoCase(name, reserved); });
}

qixFilename SanitizeFileName(const qixString& text)
{
  // NUL ends the UTF-16 conversion, so control bytes go first; UTF-8
  // sequences hold no byte below 0x80, so this touches no character.
  qixString bytes = text;
  for (char& c : bytes)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = ' ';

  qixWideString wide = Utf8ToUtf16(bytes);
  for (char16_t& c : wide)
    c = ReplacementOf(c);
  TrimWideLeft(wide);
  TrimWideRight(wide);
  qixString cleaned = Utf16ToUtf8(wide);
  // Windows drops trailing dots and blanks itself, and "." and ".." would
  // name the folder or its parent.
  TrimTrailingDotsAndBlanks(cleaned);
  cleaned = Shorten(cleaned);
  // Text made up of dots and blanks alone, such as "..", ends up here.
  if (cleaned.empty())
    return qixFilename("_");

  const qixFilename name(cleaned);
  qixString base = name.GetNameWithoutExtension();
  // "con.txt" becomes "con_.txt": the underscore goes on the base, as the extension does not lift
  // the reservation.
  if (IsReservedDeviceName(base)) {
    MakeLower(base, std::locale::classic());
    return qixFilename(WithExtension(base + "_", name.GetExtension(true)));
  }
  return name;
}

qixFilename MakeUniqueFileName(const qixFilename& folder, const qixString& text,
                               std::uint32_t* counter)
{
  const qixFilename legal = SanitizeFileName(text);
  const qixString base = legal.GetNameWithoutExtension();
  std::vector<qixString> extensions;
  // A candidate must be free under both extensions. The order matters, since the last one forms
  // the returned name.
  if (legal.IsTemporary())
    extensions = {legal.GetExtension(false), legal.GetExtension(true)};
  else
    extensions = {legal.GetExtension(true)};

  const std::vector<qixFilename> entries =
      folder.GetFolderContents(FolderNoError | FolderListFolders | FolderListBoth);

  // A counter of 0 or 1 tries the plain name first; 5 starts directly at "base (5)".
  std::uint32_t n = counter ? *counter : 1;
  qixString candidate = n < 2 ? base : qixString(base + FormatString(" (%u)", n));
  if (n < 1)
    n = 1;
  auto collides = [&] {
    for (const qixString& extension : extensions) {
      const qixString wanted = WithExtension(candidate, extension);
      // Asks the disk about the exact name, while the listing, read once, finds entries that
      // differ only in case, such as "Scan.tif" for "scan.tif".
      if (EntryExists(folder, wanted))
        return true;
      for (const qixFilename& entry : entries)
        if (EqualsNoCase(entry.GetName(), wanted))
          return true;
    }
    return false;
  };
  // With "scan.tif" and "scan (2).tif" present, the result is "scan (3).tif" and the counter holds
  // 3, so a next call can resume there. Without a collision the counter is left untouched.
  while (collides()) {
    ++n;
    candidate = base + FormatString(" (%u)", n);
    if (counter)
      *counter = n;
  }
  return qixFilename(WithExtension(candidate, extensions.back()));
}
