#include "viewer/server/qixServeRequest.h"

#include "files/qixInternetConnection.h"
#include "files/qixRemoteException.h"
#include "files/qixUrl.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"

#include <cstring>

qixServeRequest::qixServeRequest(const qixString& command) : m_command(command)
{
  SetPath(command);
  SetFollowRedirects(false);
}

void qixServeRequest::SetApiPath(const qixString& apiPath)
{
  m_apiPath = apiPath;
  SetPath(JoinUrlPath(apiPath, m_command));
}

void qixServeRequest::SetXmlBody(const qixString& elementName, const qixXmlNode* element)
{
  qixXmlDocument document("qixserverequest");
  qixXmlNode* root = FindXmlElement(&document, "qixserverequest");
  qixXmlDocument scratch;
  const qixXmlNode* copy = nullptr;
  if (element && scratch.Parse(PrintXmlNode(element), false))
    copy = FindXmlElement(&scratch, qixString());
  if (copy) {
    const qixString name(copy->name(), copy->name_size());
    qixXmlNode* parent = root;
    if (name != elementName)
      parent = AppendEmptyXmlElement(root, elementName, &document);
    CloneAndAppendXmlNode(parent, copy, &document);
  }
  qixInternetRequest::SetXmlBody(&document, "text/xml");
}

qixXmlDocument ParseServeReply(const qixString& command, const qixString& text, bool lenient)
{
  if (static_cast<std::int64_t>(text.size()) > qixLimits::kMaxXmlBytes)
    throw qixInternetException(14342, FormatString("%s: the XML reply of %zu bytes is over the limit of %lld bytes",
                                                   command.c_str(), text.size(),
                                                   static_cast<long long>(qixLimits::kMaxXmlBytes)));
  qixXmlDocument document;
  document.Parse(text, !lenient);
  return document;
}

const qixXmlNode* FindServeError(const qixXmlDocument& document)
{
  for (const qixXmlNode* node = document.first_node(); node; node = node->next_sibling()) {
    if (node->type() == rapidxml::node_element && node->name_size() == 8 &&
        std::memcmp(node->name(), "qixerror", 8) == 0)
      return node;
  }
  return nullptr;
}

qixXmlDocument RequestServeXml(qixInternetConnectionBase& connection, const qixInternetRequest& request,
                               const qixString& command)
{
  qixXmlDocument document = ParseServeReply(command, connection.SendToString(request, qixLimits::kMaxXmlBytes), true);
  if (const qixXmlNode* error = FindServeError(document))
    throw qixRemoteException(error);
  return document;
}
