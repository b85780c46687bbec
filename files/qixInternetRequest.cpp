#include "files/qixInternetRequest.h"

#include "files/qixUrl.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixStringHelpers.h"
#include "foundation/qixTextCodecs.h"

#include <algorithm>
#include <utility>

namespace {

// The accept-language names; built on first use, since requests may be
// made while other static objects are built.
struct Languages {
  qixCriticalSection lock;
  qixString fallback = "english";
  qixString current = "english";
};

Languages& AcceptLanguages()
{
  static Languages languages;
  return languages;
}

// The language's code; an unknown name stands as the fallback's code, and
// "en" when the fallback has none.
qixString CodeOrFallback(const qixString& name, const qixString& fallback)
{
  qixString code = GetLanguageCode(name);
  if (code.empty())
    code = GetLanguageCode(fallback);
  return code.empty() ? qixString("en") : code;
}

qixString Lowered(qixString s)
{
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return s;
}

}  // namespace

qixInternetRequest::qixInternetRequest(std::int32_t method) : m_method(method)
{
  AddStandardHeaders();
}

qixInternetRequest::qixInternetRequest(const qixString& path, const qixString& query, std::int32_t method)
    : m_method(method), m_path(path), m_parameters(ParseQueryString(query, true))
{
  AddStandardHeaders();
}

void qixInternetRequest::AddStandardHeaders()
{
  SetHeader("connection", "keep-alive");
  SetHeader("accept-language", GetAcceptLanguageHeader());
}

qixString qixInternetRequest::GetQueryString() const
{
  qixString text;
  for (const auto& [name, value] : m_parameters) {
    text += text.empty() ? "?" : "&";
    text += UrlEncode(name) + "=" + UrlEncode(value.GetString(false));
  }
  return text;
}

qixString qixInternetRequest::GetVerb() const
{
  const std::int32_t effective = m_method == MethodAutomatic ? m_automaticMethod : m_method;
  if (effective == MethodPost)
    return "POST";
  if (effective == MethodHead)
    return "HEAD";
  return "GET";
}

void qixInternetRequest::SetParameter(const qixString& name, const qixVariant& value)
{
  m_parameters.insert_or_assign(name, qixVariant(value.GetString(false)));
}

qixString qixInternetRequest::GetParameter(const qixString& name, const qixString& defaultText) const
{
  const auto it = m_parameters.find(name);
  return it == m_parameters.end() ? defaultText : it->second.GetString(false);
}

void qixInternetRequest::RemoveParameter(const qixString& name)
{
  m_parameters.erase(name);
}

void qixInternetRequest::SetHeader(const qixString& name, const qixString& value)
{
  const qixString lower = Lowered(name);
  // The map ignores case: drop the old entry so the stored name is lower case.
  m_headers.erase(lower);
  m_headers.emplace(lower, value);
}

qixString qixInternetRequest::GetHeaderText() const
{
  qixString text;
  for (const auto& [name, value] : m_headers)
    text += FormatString("%s: %s\r\n", name.c_str(), value.c_str());
  if (m_body.GetSize() > 0)
    text += FormatString("content-length: %u\r\n", m_body.GetSize());
  return text;
}

void qixInternetRequest::AppendBody(const qixString& name, const qixVariant& value, std::int32_t kind)
{
  if (kind != BodyForm)
    throw qixInternetException(8, FormatString("qixInternetRequest::AppendBody(%s) body type invalid", name.c_str()));
  if (m_bodyKind == BodyNone)
    SetBodyKind(BodyForm, qixString());
  else if (m_bodyKind != BodyForm)
    throw qixInternetException(8, FormatString("qixInternetRequest::AppendBody(%s) body type changed", name.c_str()));
  qixString text(reinterpret_cast<const char*>(m_body.GetData()), m_body.GetSize());
  if (!text.empty())
    text += "&";
  text += UrlEncode(name) + "=" + UrlEncode(value.GetString(false));
  m_body.Assign(text.data(), text.size(), "Form Body");
}

void qixInternetRequest::SetBodyKind(std::int32_t kind, const qixString& contentType)
{
  if (!contentType.empty())
    SetContentType(contentType);
  else if (kind == BodyForm)
    SetContentType("application/x-www-form-urlencoded");
  m_bodyKind = kind;
  if (kind != BodyNone && m_method == MethodAutomatic)
    m_automaticMethod = MethodPost;
}

void qixInternetRequest::SetXmlBody(const qixXmlNode* node, const qixString& contentType)
{
  const qixString text = PrintXmlNode(node);
  m_body.Free();
  m_body.SetName("XML Body");
  if (!text.empty())
    m_body.Assign(text.data(), text.size(), "XML Body");
  if (!contentType.empty())
    SetContentType(contentType);
  m_bodyKind = BodyXml;
  if (m_method == MethodAutomatic)
    m_automaticMethod = MethodPost;
}

void qixInternetRequest::Reset()
{
  m_parameters.clear();
  m_headers.clear();
  m_body.ZeroFill();
  m_body.Free();
  m_bodyKind = BodyNone;
  AddStandardHeaders();
}

qixString qixInternetResponse::FindHeader(const qixString& name, int index, bool& notFound) const
{
  notFound = false;
  size_t start = 0;
  while (start < m_headers.size()) {
    size_t end = m_headers.find('\n', start);
    if (end == qixString::npos)
      end = m_headers.size();
    const qixString line = m_headers.substr(start, end - start);
    start = end + 1;
    // "Name:" without regard to case; the space after the colon is optional.
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        CompareNoCase(line.substr(0, name.size()), name) != 0)
      continue;
    if (index-- == 0)
      return Trimmed(line.substr(name.size() + 1));
  }
  notFound = true;
  return qixString();
}

qixString qixInternetResponse::GetHeader(const qixString& name) const
{
  bool notFound = false;
  return FindHeader(name, 0, notFound);
}

void SetAcceptLanguages(const qixString& fallbackLanguage, const qixString& currentLanguage)
{
  Languages& languages = AcceptLanguages();
  qixScopedLock lock(languages.lock);
  languages.fallback = fallbackLanguage;
  languages.current = currentLanguage;
}

qixString GetAcceptLanguageHeader()
{
  Languages& languages = AcceptLanguages();
  qixScopedLock lock(languages.lock);
  if (languages.current.empty())
    return qixString();
  qixString text = CodeOrFallback(languages.current, languages.fallback);
  if (languages.fallback != languages.current)
    text += ", " + CodeOrFallback(languages.fallback, languages.fallback) + ";q=0.9";
  return text + ", *;q=0.5";
}

qixString ExtractHtmlBody(const qixString& html)
{
  qixString text = html;
  const qixString lower = Lowered(html);
  const size_t open = lower.find("<body");
  const size_t close = lower.find("</body>");
  if (open != qixString::npos && close != qixString::npos && open < close) {
    text = html.substr(open, close - open);
    const size_t tagEnd = text.find('>');
    text = tagEnd == qixString::npos ? qixString() : qixString(text.substr(tagEnd + 1));
  }
  for (size_t lt = text.find('<'); lt != qixString::npos; lt = text.find('<', lt)) {
    const size_t gt = text.find('>', lt);
    if (gt == qixString::npos)
      break;
    text.erase(lt, gt - lt + 1);
  }
  return Trimmed(text);
}
