#pragma once
// One command of the slide server's legacy protocol, and the program's
// general reader of URL query text.
//
// A legacy command travels in the query of the connection's base address:
// "?<command>?<name>=<value>&..." ("?<command>" without parameters, the
// pairs alone without a command). Names and values are URL-encoded once on
// the way out (UrlEncode); the path of the request stays empty.
//
// Query text is read (SetQuery) as qixUrl::GetQuery gives it, its escapes
// already decoded once: names and values are taken as they stand, so a
// value reaches the wire encoded exactly once ("auth=%2B" in a URL is sent
// as "auth=%2B"). Rules, in order:
//   - one leading "?" is skipped;
//   - a further "?" ends the command, the parameters follow it; without one,
//     text without "=" is all command, text with "=" is all parameters;
//   - parameters are cut at "&" and reading stops at the first empty part;
//     a part without "=" or starting with "=" is skipped; the name runs to
//     the first "=", the value is the rest (further "=" included); no
//     trimming; a later name replaces an earlier one (names without case).
// Parsing never fails.
//
// Thread-safety: a request belongs to one thread at a time.
#include "files/qixInternetRequest.h"

class qixServeLegacyRequest final : public qixInternetRequest {
 public:
  // Automatic method, redirects not followed, then SetQuery(query).
  explicit qixServeLegacyRequest(const qixString& query = qixString());

  // Resets the request (parameters, headers back to the standard ones,
  // body) and reads command and parameters from the text (file comment).
  void SetQuery(const qixString& query);
  // As SetQuery, for query text as written (qixUrl::GetRawQuery): the text
  // is cut into command and parameters first and each command, name and
  // value %-decoded once after, so that an escaped "?", "&" or "=" stays in
  // the part it was written in.
  void SetRawQuery(const qixString& rawQuery);
  const qixString& GetCommand() const { return m_command; }

  // The query part of the request URL: "?" + command followed by the
  // parameters' "?name=value&..." when there is a command; the parameters'
  // text alone otherwise.
  qixString GetUrl() const;
  qixString GetQueryString() const override { return GetUrl(); }

  // Moves every parameter into an XML body: a "qixserverequest" root (with
  // the standard declaration) holding one <param name=".." type="text">
  // element per parameter, in the parameters' order, then <param
  // name="<elementName>" type="xml"> with a copy of the XML text's first
  // element. The parameters are removed; the body is "text/xml", the method
  // POST. Throws kXmlErrorCode when the text is not well-formed.
  void SetXmlParameters(const qixString& elementName, const qixString& xmlText);

 private:
  void ReadQuery(const qixString& query, bool decode);

  qixString m_command;
};
