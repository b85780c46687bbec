#pragma once
// One HTTP request (verb, path, query parameters, headers, body), the reply
// record a connection fills, and the process-wide "accept-language" value
// that every request carries.
//
// Failures: qixInternetException code 8 (written to the log when raised)
//   "qixInternetRequest::AppendBody(<name>) body type invalid": a kind
//     other than 1 (URL-encoded form);
//   "qixInternetRequest::AppendBody(<name>) body type changed": a form field
//     added to an XML body.
//
// Thread-safety: requests and responses belong to one thread at a time.
// SetAcceptLanguages and GetAcceptLanguageHeader may be called from any
// thread (one process-wide lock).
#include "foundation/qixBuffer.h"
#include "foundation/qixMap.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>

namespace platform::http {
class CancelToken;
}

class qixInternetRequest {
 public:
  // Explicit methods; any other value means GET.
  enum Method : std::int32_t { MethodAutomatic = 0, MethodGet = 1, MethodPost = 2, MethodHead = 3 };
  // What the body holds.
  enum BodyKind : std::int32_t { BodyNone = 0, BodyForm = 1, BodyXml = 2 };

  // An empty path, no parameters, the two standard headers ("connection:
  // keep-alive" and "accept-language"), no body, redirects followed.
  explicit qixInternetRequest(std::int32_t method = MethodAutomatic);
  // As above, then the path, and the parameters parsed from the query text
  // (the text after its first "?", or all of it; values URL-decoded).
  qixInternetRequest(const qixString& path, const qixString& query, std::int32_t method = MethodAutomatic);
  virtual ~qixInternetRequest() = default;
  qixInternetRequest(const qixInternetRequest&) = default;
  qixInternetRequest& operator=(const qixInternetRequest&) = default;

  // "?" and every parameter as URL-encoded name=value, joined by "&" in the
  // map's order (empty values included); the empty text without
  // parameters. Requests of other protocols replace it.
  virtual qixString GetQueryString() const;

  // "POST" for the effective method 2 (the explicit one, or the automatic
  // one while the explicit one is 0), "HEAD" for 3, else "GET".
  qixString GetVerb() const;
  std::int32_t GetMethod() const { return m_method; }

  const qixString& GetPath() const { return m_path; }
  void SetPath(const qixString& path) { m_path = path; }

  // Stores the value's text (numbers with ".") under the name, replacing an
  // earlier value; names compare without case.
  void SetParameter(const qixString& name, const qixVariant& value);
  // The parameter's text, or the default when there is none of that name.
  qixString GetParameter(const qixString& name, const qixString& defaultText = qixString()) const;
  void RemoveParameter(const qixString& name);
  void ClearParameters() { m_parameters.clear(); }
  const qixObjectMap<qixVariant>& GetParameters() const { return m_parameters; }

  // The name is lower-cased; an earlier header of that name is replaced.
  void SetHeader(const qixString& name, const qixString& value);
  void SetContentType(const qixString& type) { SetHeader("content-type", type); }
  const qixObjectMap<qixString>& GetHeaders() const { return m_headers; }
  // "name: value\r\n" per header in the map's order, then
  // "content-length: <n>\r\n" when the body is not empty.
  qixString GetHeaderText() const;

  // Adds "name=value" (both URL-encoded, "&" before all but the first) to a
  // form body; the first call makes the body a form with the content type
  // "application/x-www-form-urlencoded" and the automatic method POST.
  // Throws code 8 for a kind other than BodyForm or a body of another kind.
  void AppendBody(const qixString& name, const qixVariant& value, std::int32_t kind);
  // Sets the body kind; a non-empty content type is set as "content-type",
  // an empty one with BodyForm sets the form type. A kind other than 0 makes
  // the automatic method POST while the explicit one is 0.
  void SetBodyKind(std::int32_t kind, const qixString& contentType);
  // The node printed as XML (nothing for null) becomes the body, labelled
  // "XML Body", of kind BodyXml; a non-empty content type is set.
  void SetXmlBody(const qixXmlNode* node, const qixString& contentType);
  const qixBuffer& GetBody() const { return m_body; }
  std::int32_t GetBodyKind() const { return m_bodyKind; }

  void SetFollowRedirects(bool follow) { m_followRedirects = follow; }
  bool GetFollowRedirects() const { return m_followRedirects; }
  // Milliseconds within which the whole exchange must end (a time-out,
  // 14341, otherwise), below the connection's own bounds; 0: those alone.
  void SetDeadlineMs(std::int32_t deadlineMs) { m_deadlineMs = deadlineMs; }
  std::int32_t GetDeadlineMs() const { return m_deadlineMs; }
  // A token that cancels the request from another thread, also while it
  // waits for the server (borrowed: it must outlive the sending); null for
  // none. A cancelled request fails as a transport failure.
  void SetCancelToken(const platform::http::CancelToken* token) { m_cancel = token; }
  const platform::http::CancelToken* GetCancelToken() const { return m_cancel; }

  // Empties parameters, headers and the body, sets the body kind 0 and adds
  // the two standard headers again; method, path and the redirect setting
  // stay. A reused request thus never sends an earlier body.
  void Reset();

 private:
  void AddStandardHeaders();

  std::int32_t m_method = MethodAutomatic;
  std::int32_t m_automaticMethod = MethodGet;
  qixString m_path;
  qixObjectMap<qixVariant> m_parameters;
  qixObjectMap<qixString> m_headers;
  qixBuffer m_body;
  std::int32_t m_bodyKind = BodyNone;
  bool m_followRedirects = true;
  std::int32_t m_deadlineMs = 0;
  const platform::http::CancelToken* m_cancel = nullptr;
};

// The reply to one request. The body buffer belongs to the caller.
class qixInternetResponse final {
 public:
  explicit qixInternetResponse(qixBuffer* body) : m_body(body) {}

  // -1 until a reply status was read.
  int GetStatus() const { return m_status; }
  void SetStatus(int status) { m_status = status; }
  // The raw headers, status line first, lines ending in CR LF.
  const qixString& GetHeaders() const { return m_headers; }
  void SetHeaders(const qixString& text) { m_headers = text; }
  qixBuffer* GetBody() const { return m_body; }
  // Largest body taken: a reply announcing more is refused before its body
  // is read, one running past it is cut off (qixInternetException 14342);
  // error pages are kept shorter still. Set before sending.
  std::uint64_t GetMaxBodyBytes() const { return m_maxBodyBytes; }
  void SetMaxBodyBytes(std::uint64_t bytes) { m_maxBodyBytes = bytes; }

  // The value of the index-th header line of that name (counting from 0;
  // names without case), trimmed; the empty text with notFound set when
  // there is none.
  qixString FindHeader(const qixString& name, int index, bool& notFound) const;
  qixString GetHeader(const qixString& name) const;

 private:
  int m_status = -1;
  qixString m_headers;
  qixBuffer* m_body;
  std::uint64_t m_maxBodyBytes = qixBuffer::kMaxSize;
};

// Stores the fallback and the current language names ("english",
// "japanese"...). Both start as "english".
void SetAcceptLanguages(const qixString& fallbackLanguage, const qixString& currentLanguage);
// 'ja, en;q=0.9, *;q=0.5' for a Japanese user, 'en, *;q=0.5' for an
// English one; the empty text while the current name is empty. Codes come
// from GetLanguageCode (foundation/qixLanguageManager.h); a name without a
// code stands as the fallback language's code, or "en" when that has none
// either.
qixString GetAcceptLanguageHeader();

// The text inside the body element of an HTML page (the whole text when it
// has none), with every tag removed and white space trimmed at both ends.
qixString ExtractHtmlBody(const qixString& text);
