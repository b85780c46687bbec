/*
 * Writes a search as a location text and reads it back. ReadSearchParameters cuts the text into a
 * map of values that are still encoded, and small readers decode one parameter each, so
 * ParseSearchPath and GetSearchLocation follow the same rules. ToPath leaves the location to its
 * caller, who appends it as "&in=".
 */
#include "viewer/browser/qixvBrowserSearchQuery.h"

#include "foundation/qixMap.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixVariant.h"

namespace {

qixObjectMap<qixVariant> ReadSearchParameters(const qixString& path)
{
  const size_t question = path.find('?');
  if (question == qixString::npos)
    return {};
  qixString text = path.substr(question + 1);
  const size_t hash = text.find('#');
  if (hash != qixString::npos)
    text.resize(hash);
  qixObjectMap<qixVariant> parameters;
  for (const qixString& part : qixString::Split(text, "&", false)) {
    // Only the first "=" separates name and value: "in=a=b" gives the name "in" and the value
    // "a=b".
    const size_t equals = part.find('=');
    if (equals == qixString::npos)
      continue;
    qixString value = part.substr(equals + 1);
    TrimLeft(TrimRight(value));
    parameters[part.substr(0, equals)] = qixVariant(value);
  }
  return parameters;
}

qixString TextParameter(const qixObjectMap<qixVariant>& parameters, const char* name)
{
  const auto it = parameters.find(name);
  if (it == parameters.end())
    return qixString();
  // Decoding comes after the split, so an encoded "&" cannot end a parameter. The second trim is
  // needed because decoding can bring blanks to the ends: "%20cell%20" reads as "cell".
  qixString text = PercentDecode(it->second.GetString(false));
  TrimLeft(TrimRight(text));
  return text;
}

bool FlagParameter(const qixObjectMap<qixVariant>& parameters, const char* name)
{
  const auto it = parameters.find(name);
  return it != parameters.end() && it->second.GetBool();
}

qixString LocationParameter(const qixObjectMap<qixVariant>& parameters)
{
  const auto it = parameters.find("in");
  // Unlike the text parameters, the location is not trimmed after decoding.
  return it == parameters.end() ? qixString() : UrlDecode(it->second.GetString(false));
}

}  // namespace

qixString qixvBrowserSearchQuery::ToPath() const
{
  qixString path = "search?for=" + UrlEncode(Text) + "&like=" + (Like ? "1" : "0") + "&and=" + (And ? "1" : "0");
  // An empty Metadata is written too, as "&metadata=", and reads back as empty.
  if (Metadata != "everywhere")
    path += "&metadata=" + UrlEncode(Metadata);
  return path;
}

qixString ParseSearchPath(qixvBrowserSearchQuery& query, const qixString& path)
{
  const qixObjectMap<qixVariant> parameters = ReadSearchParameters(path);
  query.IsSearch = true;
  query.Text = TextParameter(parameters, "for");
  query.Like = FlagParameter(parameters, "like");
  query.And = FlagParameter(parameters, "and");
  query.Metadata = TextParameter(parameters, "metadata");
  return LocationParameter(parameters);
}

qixString GetSearchLocation(const qixString& path)
{
  return LocationParameter(ReadSearchParameters(path));
}

bool IsSearchPath(const qixString& path)
{
  return StartsWith(path, "search?", false);
}
