#include "files/qixRemoteException.h"

namespace {

qixString ChildText(const qixXmlNode* element, const char* name)
{
  return GetXmlElementValue(element, name).GetString(false);
}

}  // namespace

qixRemoteException::qixRemoteException(const qixXmlNode* errorElement)
    : qixException(16, ChildText(errorElement, "text")),
      m_remoteCode(static_cast<int>(GetXmlElementValue(errorElement, "code").GetInt64())),
      m_remoteText(ChildText(errorElement, "text")),
      m_remoteInfo(ChildText(errorElement, "info"))
{
}
