#pragma once
// The error a slide server reports in a "qixerror" reply element: code 16
// ("An error was received from a remote server") with the server's own error
// number, text and further information, read from the element's "code",
// "text" and "info" children. The message is the server's text.
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"

class qixRemoteException : public qixException {
 public:
  // A null element gives code 16 with empty remote fields. Written to the
  // log when built.
  explicit qixRemoteException(const qixXmlNode* errorElement);

  int GetRemoteCode() const { return m_remoteCode; }
  const qixString& GetRemoteText() const { return m_remoteText; }
  const qixString& GetRemoteInfo() const { return m_remoteInfo; }

 private:
  int m_remoteCode = 0;
  qixString m_remoteText;
  qixString m_remoteInfo;
};
