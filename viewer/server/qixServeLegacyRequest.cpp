/*
 * A legacy query string is split into a command and its parameters, and GetUrl joins them again
 * for sending. ReadQuery does the splitting for plain and percent-encoded text alike and discards
 * what the request held before. For commands that carry XML, SetXmlParameters moves the parameters
 * from the URL into the body.
 */
#include "viewer/server/qixServeLegacyRequest.h"

#include "foundation/qixTextCodecs.h"
#include "foundation/qixXmlDocument.h"

qixServeLegacyRequest::qixServeLegacyRequest(const qixString& query)
{
  SetFollowRedirects(false);
  SetQuery(query);
}

void qixServeLegacyRequest::SetQuery(const qixString& query)
{
  ReadQuery(query, false);
}

void qixServeLegacyRequest::SetRawQuery(const qixString& rawQuery)
{
  ReadQuery(rawQuery, true);
}

void qixServeLegacyRequest::ReadQuery(const qixString& query, bool decode)
{
  // Decoding is applied to the parts after splitting, so an encoded "&" or "=" stays inside its
  // value.
  const auto text = [decode](const qixString& part) { return decode ? PercentDecode(part) : part; };
  Reset();
  m_command.clear();
  if (query.empty())
    return;
  const size_t start = query.front() == '?' ? 1 : 0;
  size_t parameters = start;
  // "Generate?ItemID=5" has a command and a parameter, "ItemID=5" only a parameter, and
  // "GetLicense" only a command.
  const size_t question = query.find('?', start);
  if (question != qixString::npos) {
    m_command = text(query.substr(start, question - start));
    parameters = question + 1;
  } else if (query.find('=', start) == qixString::npos) {
    m_command = text(query.substr(start));
    return;
  }
  size_t partStart = parameters;
  while (partStart < query.size()) {
    size_t partEnd = query.find('&', partStart);
    if (partEnd == qixString::npos)
      partEnd = query.size();
    // "a=1&&b=2" therefore keeps only a.
    if (partEnd == partStart)
      break;  // an empty part ends the parameters
    const qixString part = query.substr(partStart, partEnd - partStart);
    // The first "=" separates name and value, so "ItemPath=a=b" gives "a=b". Parts without a name
    // or without "=" are skipped.
    const size_t equals = part.find('=');
    if (equals != qixString::npos && equals > 0)
      SetParameter(text(part.substr(0, equals)), qixVariant(text(part.substr(equals + 1))));
    partStart = partEnd + 1;
  }
}

qixString qixServeLegacyRequest::GetUrl() const
{
  const qixString pairs = qixInternetRequest::GetQueryString();
  if (m_command.empty())
    return pairs;
  return "?" + m_command + pairs;
}

void qixServeLegacyRequest::SetXmlParameters(const qixString& elementName, const qixString& xmlText)
{
  qixXmlDocument document("qixserverequest");
  qixXmlNode* root = FindXmlElement(&document, "qixserverequest");
  for (const auto& [name, value] : GetParameters()) {
    qixXmlNode* param = AppendXmlElement(root, "param", qixVariant(value.GetString(false)), &document);
    AppendXmlAttribute(param, "name", qixVariant(name), &document);
    AppendXmlAttribute(param, "type", qixVariant("text"), &document);
  }
  qixXmlNode* xmlParam = AppendEmptyXmlElement(root, "param", &document);
  AppendXmlAttribute(xmlParam, "name", qixVariant(elementName), &document);
  AppendXmlAttribute(xmlParam, "type", qixVariant("xml"), &document);
  AppendXmlText(xmlParam, xmlText, &document);
  // Cleared only after the loop has copied them, so that they are not sent in the URL as well; the
  // command stays there.
  ClearParameters();
  SetXmlBody(&document, "text/xml");
}
