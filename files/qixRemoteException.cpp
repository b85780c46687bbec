#include "files/qixRemoteException.h"

namespace {

qixVariant ChildValue(const qixXmlNode* element, const char* name)
{
  return GetXmlElementValue(element, name, qixVariant());
}

}  // namespace

qixRemoteException::qixRemoteException(const qixXmlNode* errorElement)
    : qixException(16, qixString(), false),
      m_remoteCode(ChildValue(errorElement, "code").GetInt()),
      m_remoteText(ChildValue(errorElement, "text").GetString(false)),
      m_remoteInfo(ChildValue(errorElement, "info").GetString(false))
{
  // Logged only now, so that the line reads this class's texts. The empty
  // language name matches no table: the text part is the server's own.
  if (qixExceptionLogHook hook = GetExceptionLogHook())
    hook(FormatString("qixRemoteException thrown with error %i: %s", 16, GetDescription(qixString()).c_str()));
}

qixString qixRemoteException::GetErrorText(const qixString& language) const
{
  qixString text = LookupErrorText(m_remoteCode, language, false);
  return text.empty() ? m_remoteText : text;
}
