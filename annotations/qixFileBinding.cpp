/*
 * Checks and reads slide link files: ReadSlideLinkFile takes the INI text, lets only an address
 * that passes IsHttpUrl through, and reduces the display name with PlainDisplayName before
 * returning the link.
 */
#include "annotations/qixFileBinding.h"

#include "files/qixIniFile.h"
#include "foundation/qixException.h"
#include "foundation/qixVariant.h"

namespace {

// The last part of a name given in a link file: whatever follows its last
// "/" or "\", without control characters; "." and ".." name nothing.
qixString PlainDisplayName(const qixString& text)
{
  const std::size_t cut = text.find_last_of("/\\");
  qixString name;
  const qixString last = cut == qixString::npos ? text : qixString(text.substr(cut + 1));
  for (char c : last)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
      name.push_back(c);
  // Trimming comes before the comparison, so " .. " is also turned into an empty name.
  TrimLeft(TrimRight(name));
  return name == "." || name == ".." ? qixString() : name;
}

}  // namespace

bool IsSlideLinkFile(const qixFilename& name)
{
  return CompareNoCase(name.GetExtension(), "qixh") == 0;
}

bool IsHttpUrl(const qixString& url)
{
  std::size_t start;
  if (StartsWith(url, "http://", false))
    start = 7;
  else if (StartsWith(url, "https://", false))
    start = 8;
  else
    return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
      return false;
  const std::size_t hostEnd = url.find_first_of("/?#", start);
  const qixString authority(url.substr(start, hostEnd == qixString::npos ? qixString::npos : hostEnd - start));
  const std::size_t at = authority.rfind('@');
  const qixString host(at == qixString::npos ? authority : qixString(authority.substr(at + 1)));
  return !host.empty() && host[0] != ':';
}

qixSlideLink ReadSlideLinkFile(qixFile& file)
{
  const qixIniFile ini(true, file);
  qixSlideLink link;
  link.url = ini.FindValue("URL").GetString();
  // Trimmed before both checks, since IsHttpUrl refuses blanks anywhere in the address and a
  // blank-only value must count as missing.
  TrimLeft(TrimRight(link.url));
  if (link.url.empty())
    throw qixImageException(1037, "URL is required");
  if (!IsHttpUrl(link.url))
    throw qixImageException(1037, "URL must be http or https: " + link.url);
  link.displayName = PlainDisplayName(ini.FindValue("Filename").GetString());
  const std::int64_t size = ini.FindValue("FileSize").GetInt64();
  link.fileSize = size > 0 ? size : 0;
  return link;
}
