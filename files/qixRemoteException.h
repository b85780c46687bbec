#pragma once
// The error a slide server reports in a "qixerror" reply element, a member
// of the qixException family so that callers handle server refusals with
// the catch they use for local failures.
//
// The base holds code 16 ("An error was received from a remote server") and
// an empty message; the server's own number, text and further information
// come from the element's "code", "text" and "info" children (exact names,
// the first match counts). The virtual getters answer with the server's
// fields:
//   GetErrorCode   the server's number (not 16);
//   GetErrorText   the error table's text for that number in the language,
//                  without falling back to English; the server's text when
//                  the table has none;
//   GetMessage     the server's "info".
// So GetDescription shows "User not authenticated (info)" for 5637 in
// English, and the server's own text for a number the table lacks.
//
// Construction writes "qixRemoteException thrown with error 16: <server
// text> (<info>)" to the process log: the number is the base code and the
// text is always the server's own, never a translation.
//
// Failures: a "code" outside the 32-bit range throws the variant's
// conversion error (code 9) in place of the remote error. A "code" that
// does not start with a number reads as 0.
//
// A plain value: copies answer every getter alike.
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"

class qixRemoteException : public qixException {
 public:
  // From the "qixerror" element of a parsed reply; a null element gives
  // code 0 with empty texts.
  explicit qixRemoteException(const qixXmlNode* errorElement);
  qixRemoteException(const qixRemoteException&) = default;
  qixRemoteException& operator=(const qixRemoteException&) = default;
  ~qixRemoteException() override = default;

  qixString GetMessage() const override { return m_remoteInfo; }
  int GetErrorCode() const override { return m_remoteCode; }
  qixString GetErrorText(const qixString& language) const override;

  int GetRemoteCode() const { return m_remoteCode; }
  const qixString& GetRemoteText() const { return m_remoteText; }
  const qixString& GetRemoteInfo() const { return m_remoteInfo; }

 private:
  int m_remoteCode = 0;
  qixString m_remoteText;
  qixString m_remoteInfo;
};
