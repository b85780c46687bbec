#include "foundation/qixUrlScheme.h"

const char* const CustomUrlSchemes[3] = {"qix", "rvo", "ktmd"};

namespace {

bool EndsWithS(const qixString& text)
{
  return !text.empty() && (text.back() == 's' || text.back() == 'S');
}

}  // namespace

bool IsSupportedUrl(const qixString& text)
{
  for (const char* word : CustomUrlSchemes) {
    const qixString plain = qixString(word) + "://";
    const qixString secure = qixString(word) + "s://";
    if (StartsWith(text, plain.c_str(), false) || StartsWith(text, secure.c_str(), false))
      return true;
  }
  return StartsWith(text, "http://", false) || StartsWith(text, "https://", false);
}

qixString NormaliseUrlScheme(const qixString& scheme)
{
  qixString word = scheme;
  MakeLower(word);
  if (EndsWithS(word))
    word.pop_back();
  for (const char* custom : CustomUrlSchemes) {
    if (word == custom)
      return word;
  }
  return qixString();
}

qixString SplitCustomUrl(qixString& url)
{
  const size_t separator = url.find("://");
  if (url.size() < 3 || separator == qixString::npos || separator == 0)
    return qixString();
  const qixString scheme = url.substr(0, separator);
  qixString word = NormaliseUrlScheme(scheme);
  if (word.empty())
    return word;
  // A secure link stays secure whatever the case of its "s".
  url = (EndsWithS(scheme) ? "https" : "http") + url.substr(separator);
  return word;
}

qixString MapUrlScheme(const qixString& customWord, const qixString& scheme)
{
  if (customWord.empty())
    return scheme;
  if (scheme == "http")
    return customWord;
  if (scheme == "https")
    return customWord + "s";
  return scheme;
}

qixString HttpSchemeFor(const qixString& customWord, const qixString& scheme)
{
  if (customWord.empty())
    return scheme;
  return EndsWithS(scheme) ? "https" : "http";
}
