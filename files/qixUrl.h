#pragma once
// qixUrl: the library's value type for web addresses (the base address of
// every HTTP connection, remote files, and the slides, servers and folders
// the viewer opens), and the free helpers for 'name=value&...' query text
// and URL paths.
//
// Besides "http" and "https" it knows two further forms: "tcp:host:port",
// and the program's own URL schemes (qix, rvo, ktmd, each also with "s"),
// which stand for HTTP or HTTPS while the URL keeps showing the scheme it
// was written with. Everything that talks to a server uses the transport
// scheme (GetScheme); the written scheme reappears only in GetUrl.
//
// Parsing and building never fail: a text that is not an http(s) URL leaves
// the parts empty (its query is still the text after its first "?"), and a
// port that is not a number in 0..65535 reads as 0.
//
// User names, passwords and credential-like query parameters must never
// reach the log or an error text: use GetRedactedUrl there.
//
// A plain value: copied member by member, not synchronised.
#include "foundation/qixMap.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

#include <cstdint>

class qixUrl final {
 public:
  qixUrl() = default;
  // Copies the text and parses it.
  explicit qixUrl(const qixString& text);
  explicit qixUrl(const char* text) : qixUrl(qixString(text ? text : "")) {}

  // Replaces every part with those of the text (see the file comment).
  void Parse(const qixString& text);

  const qixString& GetHost() const { return m_host; }
  std::uint16_t GetPort() const { return m_port; }
  // The query without "?", with its %-escapes decoded. An escaped "&" or
  // "=" looks like a separator here: split the raw query (or use
  // GetQueryParameters) to read parameters.
  const qixString& GetQuery() const { return m_query; }
  // The query without "?" as written, escapes kept (SetQuery's text with
  // the characters GetUrl escapes escaped).
  const qixString& GetRawQuery() const { return m_rawQuery; }
  // The path with its %-escapes decoded; begins with "/" when there is one.
  const qixString& GetPath() const { return m_path; }
  const qixString& GetUserName() const { return m_userName; }
  const qixString& GetPassword() const { return m_password; }
  // The text after the first "#", as written.
  const qixString& GetFragment() const { return m_fragment; }
  // The custom scheme word ("qix", "rvo", "ktmd") the URL was written with,
  // or the empty text.
  const qixString& GetCustomScheme() const { return m_customScheme; }
  // The scheme as written, in lower case ("qixs", "http", "tcp").
  const qixString& GetWrittenScheme() const { return m_scheme; }

  // The transport scheme: the written one, or for a custom scheme "https"
  // when it ends in "s" and "http" otherwise.
  qixString GetScheme() const;
  bool IsHttps() const { return GetScheme() == "https"; }

  // The raw query split at "&" into name = value, then names and values
  // %-decoded each (so an escaped "&" or "=" stays inside its value) and
  // values trimmed; pieces without "=" are dropped.
  qixObjectMap<qixVariant> GetQueryParameters() const;

  // The URL as text: the written scheme, "://", user and password when set,
  // the host, the port unless it is the scheme's default, the path
  // %-escaped; the query after "?" when includeQuery is set (%-escaped with
  // escapeQuery, else as it stands); then "#" and the fragment %-encoded.
  // A "tcp" URL is always "tcp:host:port".
  qixString GetUrl(bool includeQuery = true, bool escapeQuery = true) const;

  // GetUrl(true, true) with the user name, the password and the values of
  // credential-like query and fragment parameters (session, token, password,
  // user, otp, key, secret, auth, signature ...) replaced by "***". The form
  // for logs and error texts.
  qixString GetRedactedUrl() const;

  // The scheme becomes the text in lower case; the custom scheme is derived
  // from it again.
  void SetScheme(const qixString& scheme);
  // Turns a custom-scheme URL into its plain "http" or "https" form.
  void UseTransportScheme() { SetScheme(GetScheme()); }
  void SetPath(const qixString& path) { m_path = path; }
  // The decoded query; one leading "?" is dropped.
  void SetQuery(const qixString& query);
  void SetHost(const qixString& host) { m_host = host; }
  void SetPort(std::uint16_t port) { m_port = port; }
  // Port 0 becomes 80 for the transport scheme "http" and 443 for "https".
  void ApplyDefaultPort();

  // Removes every "/" at the end of the path, then returns the text after
  // the last "/" and leaves the path before it ('/a/b/' gives "b", leaving
  // "/a"). A path without "/" is returned whole and left empty.
  qixString PopPathComponent();

 private:
  qixString m_customScheme;
  qixString m_scheme;
  qixString m_userName;
  qixString m_password;
  qixString m_host;
  std::uint16_t m_port = 0;
  qixString m_path;
  qixString m_query;
  qixString m_rawQuery;
  qixString m_fragment;
};

// Splits 'name=value&...' (the text after its first "?", or the whole text)
// into a map: empty pieces and pieces without "=" are dropped, names are
// kept as written, values trimmed and, with decode, URL-decoded ("+" as a
// space). Later names replace earlier ones (compared without case).
qixObjectMap<qixVariant> ParseQueryString(const qixString& text, bool decode);

// 'name=value' pieces joined by "&" in the map's order, without "?"; with
// encode both sides are URL-encoded. Without includeEmpty, null values and
// empty texts are left out.
qixString BuildQueryString(const qixObjectMap<qixVariant>& parameters, bool includeEmpty, bool encode);

// The base (trimmed, one trailing "/" or "\" dropped) and the tail (one
// leading "/" or "\" dropped) joined by one "/"; an empty tail gives the
// base unchanged.
qixString JoinUrlPath(const qixString& base, const qixString& tail);

// The path as it stands in a request line: controls, space, non-ASCII and
// " # % < > ? \ ^ ` { | } %-escaped ("/a b%" gives "/a%20b%25").
qixString EscapeUrlPath(const qixString& path);

// "a=1&b=2" with the values of names that look like secrets (passwords,
// codes, sessions, tokens, keys, users …) replaced by "***"; order and
// everything else kept. GetRedactedUrl applies it to the query.
qixString RedactQueryPairs(const qixString& query);

// True when the two zero-terminated UTF-16 texts are equal without regard to
// ASCII case. Null pointers are equal only to each other.
bool EqualNoCaseWide(const char16_t* a, const char16_t* b);
