#include "files/qixUrl.h"

#include "foundation/qixTextCodecs.h"
#include "foundation/qixUrlScheme.h"

#include <algorithm>
#include <cstring>

namespace {

char AsciiLower(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

qixString AsciiLowered(qixString s)
{
  std::transform(s.begin(), s.end(), s.begin(), AsciiLower);
  return s;
}

// Escapes the bytes that may not stand in a URL as they are: controls,
// space, non-ASCII and " # % < > \ ^ ` { | }. With extra, further
// characters of the set are escaped too (user names and passwords).
qixString PercentEscape(const qixString& s, const char* extra = "")
{
  static const char kHex[] = "0123456789ABCDEF";
  qixString out;
  out.reserve(s.size());
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unsafe = c <= 0x20 || c >= 0x7F || std::strchr("\"#%<>\\^`{|}", ch) != nullptr ||
                        (ch != '\0' && std::strchr(extra, ch) != nullptr);
    if (unsafe) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool ParsePort(const qixString& text, std::uint16_t& port)
{
  if (text.empty()) {
    port = 0;
    return true;
  }
  if (text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long value = std::stol(text);
  if (value > 65535)
    return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::uint16_t DefaultPortFor(const qixString& transportScheme)
{
  if (transportScheme == "http")
    return 80;
  if (transportScheme == "https")
    return 443;
  return 0;
}

// A parameter name that may carry a secret (matched without case).
bool IsSecretName(const qixString& name)
{
  static const char* const kParts[] = {"pass", "pwd", "token", "session", "secret", "otp", "auth",
                                       "key", "sig", "user", "credential", "cookie", "code"};
  const qixString lower = AsciiLowered(name);
  return std::any_of(std::begin(kParts), std::end(kParts),
                     [&](const char* part) { return lower.find(part) != qixString::npos; });
}

}  // namespace

qixString RedactQueryPairs(const qixString& text)
{
  qixString out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == qixString::npos)
      end = text.size();
    const qixString piece = text.substr(start, end - start);
    const size_t equals = piece.find('=');
    if (equals != qixString::npos && IsSecretName(piece.substr(0, equals)))
      out += piece.substr(0, equals + 1) + "***";
    else
      out += piece;
    if (end < text.size())
      out += '&';
    start = end + 1;
  }
  return out;
}

qixUrl::qixUrl(const qixString& text)
{
  Parse(text);
}

void qixUrl::Parse(const qixString& input)
{
  *this = qixUrl();
  qixString text = input;
  const size_t hash = text.find('#');
  if (hash != qixString::npos) {
    m_fragment = text.substr(hash + 1);
    text.erase(hash);
  } else if (StartsWith(text, "tcp:", false)) {
    m_scheme = "tcp";
    const size_t colon = text.rfind(':');
    m_host = colon > 4 ? text.substr(4, colon - 4) : qixString();
    const std::int64_t port = qixVariant(text.substr(colon + 1)).GetInt64();
    m_port = (port >= 0 && port <= 65535) ? static_cast<std::uint16_t>(port) : 0;
    return;
  }

  m_customScheme = SplitCustomUrl(text);

  // Whatever follows the splitter's verdict, the query of a text that is no
  // URL (a search path) is the text after its first "?".
  const size_t question = text.find('?');
  const size_t schemeEnd = text.find("://");
  const qixString scheme = schemeEnd == qixString::npos ? qixString() : AsciiLowered(text.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") {
    if (question != qixString::npos)
      m_query = m_rawQuery = text.substr(question + 1);
    m_customScheme.clear();
    return;
  }

  const size_t authorityStart = schemeEnd + 3;
  size_t authorityEnd = text.find_first_of("/?", authorityStart);
  if (authorityEnd == qixString::npos)
    authorityEnd = text.size();
  qixString authority = text.substr(authorityStart, authorityEnd - authorityStart);
  qixString userName;
  qixString password;
  const size_t at = authority.rfind('@');
  if (at != qixString::npos) {
    const qixString userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    userName = userInfo.substr(0, colon);
    if (colon != qixString::npos)
      password = userInfo.substr(colon + 1);
    authority.erase(0, at + 1);
  }
  // The port follows the last ":" outside an IPv6 literal's brackets.
  qixString host = authority;
  qixString portText;
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon != qixString::npos && (bracket == qixString::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    portText = authority.substr(colon + 1);
  }
  std::uint16_t port = 0;
  if (host.empty() || !ParsePort(portText, port)) {
    m_customScheme.clear();
    if (question != qixString::npos)
      m_query = m_rawQuery = text.substr(question + 1);
    return;
  }

  const size_t pathEnd = std::min(text.find('?', authorityEnd), text.size());
  m_scheme = MapUrlScheme(m_customScheme, scheme);
  m_userName = PercentDecode(userName);
  m_password = PercentDecode(password);
  m_host = AsciiLowered(host);
  m_port = port;
  m_path = PercentDecode(text.substr(authorityEnd, pathEnd - authorityEnd));
  if (pathEnd < text.size()) {
    m_rawQuery = text.substr(pathEnd + 1);
    m_query = PercentDecode(m_rawQuery);
  }
  if (m_port == 0)
    ApplyDefaultPort();
}

qixString qixUrl::GetScheme() const
{
  return HttpSchemeFor(m_customScheme, m_scheme);
}

qixObjectMap<qixVariant> qixUrl::GetQueryParameters() const
{
  // Split first, decode each part after: an escaped "&" or "=" belongs to
  // its value.
  qixObjectMap<qixVariant> parameters;
  for (const qixString& piece : qixString::Split(m_rawQuery, "&", false)) {
    const size_t equals = piece.find('=');
    if (piece.empty() || equals == qixString::npos)
      continue;
    qixString value = PercentDecode(piece.substr(equals + 1));
    TrimLeft(TrimRight(value));
    parameters[PercentDecode(piece.substr(0, equals))] = qixVariant(value);
  }
  return parameters;
}

qixString qixUrl::GetUrl(bool includeQuery, bool escapeQuery) const
{
  if (EqualsNoCase(m_scheme, "tcp"))
    return "tcp:" + m_host + ":" + std::to_string(m_port);

  qixString text;
  if (!m_host.empty()) {
    const qixString transport = GetScheme();
    text = m_scheme + "://";
    if (!m_userName.empty()) {
      text += PercentEscape(m_userName, ":@/?");
      if (!m_password.empty())
        text += ":" + PercentEscape(m_password, ":@/?");
      text += "@";
    }
    text += m_host;
    if (m_port != 0 && m_port != DefaultPortFor(transport))
      text += ":" + std::to_string(m_port);
    text += EscapeUrlPath(m_path);
  }
  if (includeQuery && !m_query.empty())
    text += "?" + (escapeQuery ? PercentEscape(m_query) : m_query);
  if (!m_fragment.empty())
    text += "#" + UrlEncode(m_fragment);
  return text;
}

qixString qixUrl::GetRedactedUrl() const
{
  qixUrl copy = *this;
  if (!copy.m_userName.empty())
    copy.m_userName = "***";
  if (!copy.m_password.empty())
    copy.m_password = "***";
  copy.m_query = RedactQueryPairs(m_query);
  qixString text = copy.GetUrl(true, true);
  if (!m_fragment.empty()) {
    // The fragment is written encoded; redact it before that.
    copy.m_fragment.clear();
    text = copy.GetUrl(true, true) + "#" + UrlEncode(RedactQueryPairs(m_fragment));
  }
  return text;
}

void qixUrl::SetScheme(const qixString& scheme)
{
  m_scheme = AsciiLowered(scheme);
  m_customScheme = NormaliseUrlScheme(m_scheme);
}

void qixUrl::SetQuery(const qixString& query)
{
  m_query = (!query.empty() && query.front() == '?') ? qixString(query.substr(1)) : query;
  m_rawQuery = PercentEscape(m_query);
}

void qixUrl::ApplyDefaultPort()
{
  if (m_port == 0)
    m_port = DefaultPortFor(GetScheme());
}

qixString qixUrl::PopPathComponent()
{
  while (!m_path.empty() && m_path.back() == '/')
    m_path.pop_back();
  const size_t slash = m_path.rfind('/');
  if (slash == qixString::npos) {
    qixString whole;
    whole.swap(m_path);
    return whole;
  }
  qixString last = m_path.substr(slash + 1);
  m_path.erase(slash);
  return last;
}

qixObjectMap<qixVariant> ParseQueryString(const qixString& text, bool decode)
{
  qixObjectMap<qixVariant> parameters;
  const size_t question = text.find('?');
  const qixString query = question == qixString::npos ? text : qixString(text.substr(question + 1));
  for (const qixString& piece : qixString::Split(query, "&", false)) {
    const size_t equals = piece.find('=');
    if (piece.empty() || equals == qixString::npos)
      continue;
    qixString value = piece.substr(equals + 1);
    TrimLeft(TrimRight(value));
    if (decode)
      value = UrlDecode(value);
    parameters[piece.substr(0, equals)] = qixVariant(value);
  }
  return parameters;
}

qixString BuildQueryString(const qixObjectMap<qixVariant>& parameters, bool includeEmpty, bool encode)
{
  qixString text;
  for (const auto& [name, value] : parameters) {
    if (!includeEmpty && (value.IsNull() || (value.GetType() == qixVariant::TypeString && value.GetString().empty())))
      continue;
    const qixString valueText = value.GetString();
    if (!text.empty())
      text += "&";
    text += encode ? UrlEncode(name) + "=" + UrlEncode(valueText) : name + "=" + valueText;
  }
  return text;
}

qixString JoinUrlPath(const qixString& base, const qixString& tail)
{
  if (tail.empty())
    return base;
  qixString head = base;
  TrimLeft(TrimRight(head));
  if (!head.empty() && (head.back() == '/' || head.back() == '\\'))
    head.pop_back();
  const bool lead = tail.front() == '/' || tail.front() == '\\';
  return head + "/" + (lead ? qixString(tail.substr(1)) : tail);
}

qixString EscapeUrlPath(const qixString& path)
{
  return PercentEscape(path, "?");
}

bool EqualNoCaseWide(const char16_t* a, const char16_t* b)
{
  if (!a || !b)
    return a == b;
  auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (; *a; ++a, ++b)
    if (lower(*a) != lower(*b))
      return false;
  return *b == 0;
}
