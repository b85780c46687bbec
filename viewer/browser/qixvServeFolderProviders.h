#pragma once
// The folders and slides of a slide server as browser listings:
//   qixvServeLegacyFolderProvider   legacy protocol: "ItemInfo" of the item
//                                   that the location's "ItemID" names;
//   qixvServeStandardFolderProvider current protocol: "getchildren" and
//                                   "getobject" of the location's "objectid"
//                                   (with its "auth" token), and "search";
//   qixvServeXmlFolderProvider      an "objects" element of a reply as
//                                   entries: collections first, then slides.
//
// Location forms (entry paths, parents): the provider's URL with the query
// "ViewItem?ItemID=<n>" (legacy; thumbnails "GetThumbnail?ItemID=<n>" with
// the scheme in lower case), or "objectid=<id>" followed by "&auth=<token>"
// when there is a token (current). Ids and tokens come from the server's
// replies and are URL-encoded wherever they enter a query, so a reply
// cannot add parameters to a path; queries are read back with their values
// decoded once.
//
// While the connection's sign-in is outstanding nothing is sent: the
// provider sets OpenWithViewer (the browser hands the location to the
// viewer's opener) and gives an empty listing.
//
// Failures: the connection's (HTTP, time-outs, refused redirects and
// certificates, XML that does not parse, "qixerror") and code 9 for a
// legacy id beyond 32 bits end the run; entries read so far are dropped.
// Missing elements give fewer entries, not errors.
#include "files/qixUrl.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/browser/qixvBrowserProvider.h"

class qixServeLegacyConnection;
class qixServeCoreConnection;

class qixvServeLegacyFolderProvider final : public qixvBrowserProvider {
 public:
  // The connection must be a legacy one (else qixException 8).
  qixvServeLegacyFolderProvider(const qixString& userName, std::shared_ptr<qixServeConnection> connection,
                                const qixUrl& url);
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;

 private:
  qixUrl m_url;
  qixServeLegacyConnection* m_server;
};

class qixvServeStandardFolderProvider final : public qixvBrowserProvider {
 public:
  // The connection must be a current-protocol one (else qixException 8).
  qixvServeStandardFolderProvider(const qixString& userName, std::shared_ptr<qixServeConnection> connection,
                                  const qixUrl& url);
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;
  qixString Search(const qixvBrowserSearchQuery& query, const qixString& path,
                   const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;

 private:
  // The reply's "objects" as entries (qixvServeXmlFolderProvider), appended
  // to the listing; its error passes on.
  void AppendObjects(qixvBrowserGroups& listing, const qixXmlDocument& reply, const qixString& auth,
                     const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                     const std::atomic<bool>* stop) const;

  qixUrl m_url;
  qixServeCoreConnection* m_server;
};

class qixvServeXmlFolderProvider final : public qixvBrowserProvider {
 public:
  // objects may be null; it must outlive the provider.
  qixvServeXmlFolderProvider(const qixString& userName, const qixXmlNode* objects, const qixUrl& url,
                             const qixString& auth);
  // Returns the "name" attribute of the objects element.
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;

 private:
  const qixXmlNode* m_objects;
  qixUrl m_url;
  qixString m_auth;
};

// The URL's text with its query replaced by the given query text (already
// encoded as it should travel); a fragment is dropped.
qixString UrlWithQuery(const qixUrl& url, const qixString& encodedQuery);
// The parameters of a location's query, values decoded once: the raw query
// after its command ("ViewItem?ItemID=12" gives "ItemID").
qixObjectMap<qixVariant> ReadLocationQuery(const qixUrl& url);
