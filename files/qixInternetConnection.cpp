#include "files/qixInternetConnection.h"

#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "files/qixFileSystem.h"
#include "foundation/qixVersion.h"

#include <algorithm>
#include <cstring>

qixInternetConnectionBase::qixInternetConnectionBase(const qixUrl& baseUrl,
                                                     const qixInternetConnectionSettings& settings)
    : m_baseUrl(baseUrl), m_settings(settings)
{
}

void qixInternetConnectionBase::Send(const qixInternetRequest& request, qixInternetResponse& response)
{
  Perform(request, response);
  const int status = response.GetStatus();
  const int limit = m_redirectIsError.load() ? 300 : 400;
  if (status == -1 || status >= limit)
    ThrowHttpError(response);
}

void qixInternetConnectionBase::ThrowHttpError(const qixInternetResponse& response)
{
  if (response.GetStatus() == -1)
    throw qixInternetException(14341, m_baseUrl.GetHost());
  // The exception keeps the start of the page only: a hostile or broken
  // server may send an endless one.
  constexpr std::size_t kMaxKeptBytes = 64 * 1024;
  const qixBuffer* body = response.GetBody();
  const qixString text = body && body->GetData()
                             ? qixString(reinterpret_cast<const char*>(body->GetData()),
                                         std::min<std::size_t>(body->GetSize(), kMaxKeptBytes))
                             : qixString();
  throw qixInternetException(14337, ExtractHtmlBody(text));
}

void qixInternetConnectionBase::SetUserAgent(const qixString& userAgent)
{
  std::lock_guard lock(m_userAgentMutex);
  m_userAgent = userAgent;
}

qixString qixInternetConnectionBase::GetUserAgent()
{
  std::lock_guard lock(m_userAgentMutex);
  if (m_userAgent.empty())
    m_userAgent = BuildUserAgent(qixString());
  return m_userAgent;
}

void qixInternetConnectionBase::SendToBuffer(const qixInternetRequest& request, qixBuffer& buffer,
                                             std::uint64_t maxBytes)
{
  qixInternetResponse response(&buffer);
  response.SetMaxBodyBytes(maxBytes);
  Send(request, response);
}

qixString qixInternetConnectionBase::SendToString(const qixInternetRequest& request, std::uint64_t maxBytes)
{
  qixBuffer buffer;
  SendToBuffer(request, buffer, maxBytes);
  return buffer.GetData() ? qixString(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize())
                          : qixString();
}

qixXmlDocument qixInternetConnectionBase::RequestXml(const qixInternetRequest& request)
{
  const qixString text = SendToString(request);
  qixXmlDocument document;
  try {
    document.Parse(text, true);
  } catch (const qixException& e) {
    // A reply that is not XML is a failure, not an empty answer.
    throw qixInternetException(
        14342, FormatString("%s: %s", JoinUrlPath(m_baseUrl.GetPath(), request.GetPath()).c_str(),
                            e.GetMessage().c_str()));
  }
  for (const qixXmlNode* node = document.first_node(); node; node = node->next_sibling()) {
    if (node->type() == rapidxml::node_element && node->name_size() == 8 &&
        std::memcmp(node->name(), "qixerror", 8) == 0)
      throw qixRemoteException(node);
  }
  return document;
}

qixString qixInternetConnectionBase::GetCookie(const qixInternetResponse& response, const qixString& cookieName)
{
  const qixString prefix = cookieName + "=";
  for (int index = 0;; ++index) {
    bool notFound = false;
    const qixString header = response.FindHeader("Set-cookie", index, notFound);
    if (notFound)
      return qixString();
    if (!StartsWith(header, prefix.c_str(), false))
      continue;
    qixString value = header.substr(prefix.size());
    TrimLeft(TrimRight(value));
    value = value.substr(0, value.find(';'));
    TrimLeft(TrimRight(value));
    if (!value.empty())
      return value;
  }
}

qixString BuildUserAgent(const qixString& name)
{
  qixString product = name;
  if (product.empty()) {
    for (const char c : GetProductName())
      if (c != ' ' && (c < '0' || c > '9'))
        product += c;
  }
  const qixString version = GetProductVersion(GetModuleFilename()).ToString(0);
  return FormatString("%s/%s (%s)", product.c_str(), version.c_str(), "Linux");
}
