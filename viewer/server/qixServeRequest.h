#pragma once
// One command of the slide server's current protocol, and the reading of
// its XML replies.
//
// A command is an HTTP request to JoinUrlPath(<API path>, <command>) below
// the connection's base address ("serve/api/whoami"); the API path is set
// by the connection that sends it (qixServeStandardConnection). Parameters
// travel as query parameters (SetParameter), form fields (AppendBody, kind
// 1) or one XML body (SetXmlBody). Redirects are never followed: a redirect
// reply is an error of the send.
//
// Thread-safety: a request belongs to one thread at a time.
#include "files/qixInternetRequest.h"
#include "foundation/qixXmlDocument.h"

class qixInternetConnectionBase;

class qixServeRequest final : public qixInternetRequest {
 public:
  // The command name ("getversion", "signin"...); path = the command until
  // an API path is set.
  explicit qixServeRequest(const qixString& command);

  const qixString& GetCommand() const { return m_command; }
  const qixString& GetApiPath() const { return m_apiPath; }
  // Stores the API path and makes the path JoinUrlPath(apiPath, command).
  void SetApiPath(const qixString& apiPath);

  // The body becomes an XML document with the declaration (version "1.0",
  // encoding "utf-8", standalone "yes") and the root "qixserverequest",
  // content type "text/xml", method POST:
  //   an element named elementName becomes the root's only child;
  //   any other element goes inside a child named elementName;
  //   no element (or one that does not print and parse back) leaves the root
  //   empty.
  void SetXmlBody(const qixString& elementName, const qixXmlNode* element);

 private:
  qixString m_command;
  qixString m_apiPath;
};

// The reply text parsed as XML for a command, after the size limit
// (qixLimits::kMaxXmlBytes; over it: qixInternetException 14342 naming the
// command and the size) and, while parsing, the depth limit (kXmlErrorCode).
// With lenient, text that does not parse gives an empty document (the
// command then fails on its missing element); otherwise the parser's error
// propagates. Reply sizes only, never content, reach the error texts.
qixXmlDocument ParseServeReply(const qixString& command, const qixString& text, bool lenient);
// The same for a received body, parsed into the document straight from it
// (the text is held once more, as the document's, not twice).
void ParseServeBody(const qixString& command, const qixBuffer* body, qixXmlDocument& document, bool lenient);
// The same, the document taking the body's block over as its text (the
// body is left empty): the reply is held once.
void ParseServeBodyTaken(const qixString& command, qixBuffer& body, qixXmlDocument& document, bool lenient);

// The reply to the request, sent through the connection's Send (with every
// rule of its protocol; a body over qixLimits::kMaxXmlBytes is refused while
// it arrives, 14342), parsed as ParseServeReply does (lenient; a
// slide-server connection has parsed a "text/xml" reply strictly already,
// step 6 of qixServeStandardConnection.h), from the received body, which
// the document takes over as its text. Throws
// qixRemoteException for a top-level "qixerror" element.
qixXmlDocument RequestServeXml(qixInternetConnectionBase& connection, const qixInternetRequest& request,
                               const qixString& command);

// The first top-level element named exactly "qixerror", or null.
const qixXmlNode* FindServeError(const qixXmlDocument& document);
