/*
 * Lists folders and search results of a slide server as browser groups, by sending a request over
 * an open connection and turning the XML reply into entries. Each entry points back to the server
 * through a URL made from the provider's own location with its query replaced, so opening a folder
 * entry yields a location whose query can be read the same way. The legacy provider walks the
 * reply itself, while the current protocol's Browse and Search both hand their reply to a
 * short-lived provider that reads the objects element. Both server providers ask whether sign-in
 * is needed before sending anything and, if so, return an empty title with no groups set.
 */
#include "viewer/browser/qixvServeFolderProviders.h"

#include "foundation/qixTextCodecs.h"
#include "viewer/browser/qixvBrowserSearchQuery.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeLegacyRequest.h"
#include "viewer/server/qixServeRequest.h"

namespace {

// A null connection fails the cast just like one of the wrong protocol, so both raise qixException
// 8. The pointer returned shares no ownership: the connection has to be kept alive elsewhere for
// as long as it is used.
template <class Connection>
Connection* Require(const std::shared_ptr<qixServeConnection>& connection, const char* what)
{
  auto* typed = dynamic_cast<Connection*>(connection.get());
  if (!typed)
    throw qixException(8, FormatString("%s needs a connection of its protocol", what));
  return typed;
}

qixString ChildText(const qixXmlNode* node, const char* name)
{
  return GetXmlElementValue(node, name, qixVariant("")).GetString(false);
}

// The fallback stands in only for an absent parameter; one that is present but empty gives the
// empty text.
qixString Parameter(const qixObjectMap<qixVariant>& parameters, const char* name, const char* fallback)
{
  const auto it = parameters.find(name);
  return it == parameters.end() ? qixString(fallback) : it->second.GetString(false);
}

// Both values are encoded here, so callers pass them plain. ID "7" with auth "x" gives
// "objectid=7&auth=x", and an empty auth leaves its parameter out altogether.
qixString ObjectQuery(const qixString& id, const qixString& auth)
{
  qixString query = "objectid=" + UrlEncode(id);
  if (!auth.empty())
    query += "&auth=" + UrlEncode(auth);
  return query;
}

// The text carries a question mark of its own. Passed through UrlWithQuery, command "ViewItem" and
// ID 5 end up as "...?ViewItem?ItemID=5".
qixString LegacyQuery(const char* command, int id)
{
  return FormatString("%s?ItemID=%d", command, id);
}

// The base URL of the connection joined with the tail.
qixString BaseJoin(qixServeCoreConnection& server, const qixString& tail)
{
  return JoinUrlPath(server.GetUrl().GetUrl(true, true), tail);
}

}  // namespace

qixString UrlWithQuery(const qixUrl& url, const qixString& encodedQuery)
{
  qixUrl bare = url;
  bare.SetQuery(qixString());
  qixString text = bare.GetUrl(false);
  if (!url.GetFragment().empty()) {
    const size_t hash = text.rfind('#');
    if (hash != qixString::npos)
      text.resize(hash);
  }
  return text + "?" + encodedQuery;
}

qixObjectMap<qixVariant> ReadLocationQuery(const qixUrl& url)
{
  return ParseQueryString(url.GetRawQuery(), true);
}

// --- legacy ---------------------------------------------------------------

qixvServeLegacyFolderProvider::qixvServeLegacyFolderProvider(const qixString& userName,
                                                             std::shared_ptr<qixServeConnection> connection,
                                                             const qixUrl& url)
    : qixvBrowserProvider(userName), m_url(url),
      m_server(Require<qixServeLegacyConnection>(connection, "qixvServeLegacyFolderProvider"))
{
  // The move has to wait for the body: the initializer of m_server reads connection, which is
  // empty afterwards.
  SetConnection(std::move(connection));
}

// Asks for one item and lists its direct subitems. The path argument, the file types and the stop
// flag are not read; the folder comes from m_url alone.
qixString qixvServeLegacyFolderProvider::Browse(const qixString&, const std::vector<qixString>&,
                                                bool includeFolders, const std::atomic<bool>*)
{
  // A location without an ItemID asks for item 0.
  const qixString itemId = Parameter(ReadLocationQuery(m_url), "ItemID", "0");
  qixServeLegacyRequest request("ItemInfo");
  request.SetParameter("ItemID", qixVariant(itemId));
  qixvBrowserGroups listing(1);
  if (m_server->IsSignInNeeded()) {
    SetOpenWithViewer();
    return qixString();
  }
  const qixXmlDocument reply = m_server->RequestXml(request);
  const qixXmlNode* info = FindXmlElement(&reply, "iteminfo");
  // An item that is missing or not a folder ends here, before path, parent path and groups are
  // set.
  if (!info || ChildText(info, "type") != "folder")
    return qixString();

  qixvBrowserGroup& group = listing.back();
  const qixXmlNode* subitems = FindXmlElement(info, "subitems");
  // Subitems that are neither folder nor slide are passed over.
  for (const qixXmlNode* item = FindXmlElement(subitems, "item"); item; item = FindXmlNextSibling(item, "item")) {
    const int id = GetXmlElementValue(item, "id", qixVariant(0)).GetInt();
    const qixString viewUrl = UrlWithQuery(m_url, LegacyQuery("ViewItem", id));
    const qixString type = ChildText(item, "type");
    if (type == "folder") {
      if (includeFolders)
        group.Entries.push_back({ChildText(item, "name"), "folder:" + viewUrl, "folder", true, {}});
    } else if (type == "slide") {
      // The view URL keeps the scheme of m_url, but the thumbnail URL is forced to plain https or
      // http.
      qixUrl thumbUrl = m_url;
      thumbUrl.SetScheme(m_url.IsHttps() ? "https" : "http");
      const qixString thumb = UrlWithQuery(thumbUrl, LegacyQuery("GetThumbnail", id));
      group.Entries.push_back(
          {ChildText(item, "name"), "file:" + viewUrl, MakeThumbnailReference(thumb, GetUserName()), false, {}});
    }
  }
  // Without a parent element the parent path is set to empty text; with one, its text is read as
  // the item number.
  const qixXmlNode* parent = FindXmlElement(info, "parent");
  SetParentPath(parent ? UrlWithQuery(m_url, LegacyQuery("ViewItem", qixVariant(ChildText(info, "parent")).GetInt()))
                       : qixString());
  SetPath(m_url.GetUrl());
  SetGroups(listing);
  const qixString title = ChildText(info, "name");
  return title.empty() || title == "root" ? m_url.GetHost() : title;
}

// --- current protocol -----------------------------------------------------

void qixvServeStandardFolderProvider::AppendObjects(qixvBrowserGroups& listing, const qixXmlDocument& reply,
                                                    const qixString& auth, const qixString& path,
                                                    const std::vector<qixString>& fileTypes, bool includeFolders,
                                                    const std::atomic<bool>* stop) const
{
  // The temporary provider only points into reply, so reply must outlive this call.
  qixvServeXmlFolderProvider xml(GetUserName(), FindXmlElement(&reply, "objects"), m_url, auth);
  xml.RunBrowse(listing, path, fileTypes, includeFolders, stop);
  // An error recorded during RunBrowse is thrown on, so that the caller stops before it sets its
  // path and groups.
  if (xml.GetLastError().GetErrorCode() != 0)
    throw xml.GetLastError();
}

qixvServeStandardFolderProvider::qixvServeStandardFolderProvider(const qixString& userName,
                                                                 std::shared_ptr<qixServeConnection> connection,
                                                                 const qixUrl& url)
    : qixvBrowserProvider(userName), m_url(url),
      m_server(Require<qixServeCoreConnection>(connection, "qixvServeStandardFolderProvider"))
{
  SetConnection(std::move(connection));
}

// Needs up to two requests: the children fill the listing, then the object's own details give
// title and parent. Without an objectid, parentid is not sent, the second request is skipped and
// the host name serves as title.
qixString qixvServeStandardFolderProvider::Browse(const qixString& path, const std::vector<qixString>& fileTypes,
                                                  bool includeFolders, const std::atomic<bool>* stop)
{
  const qixObjectMap<qixVariant> parameters = ReadLocationQuery(m_url);
  const qixString objectId = Parameter(parameters, "objectid", "");
  const qixString auth = Parameter(parameters, "auth", "");
  qixServeRequest children("getchildren");
  qixServeRequest object("getobject");
  if (!objectId.empty())
    children.SetParameter("parentid", qixVariant(objectId));
  if (!auth.empty()) {
    children.SetParameter("auth", qixVariant(auth));
    object.SetParameter("auth", qixVariant(auth));
  }
  qixvBrowserGroups listing(1);
  if (m_server->IsSignInNeeded()) {
    SetOpenWithViewer();
    return qixString();
  }
  AppendObjects(listing, RequestServeXml(*m_server, children, "getchildren"), auth, path, fileTypes, includeFolders,
                stop);
  SetPath(BaseJoin(*m_server, "serve/view?" + ObjectQuery(objectId, auth)));

  qixString title;
  if (!objectId.empty()) {
    object.SetParameter("objectid", qixVariant(objectId));
    object.SetParameter("includeparents", qixVariant(true));
    const qixXmlDocument details = RequestServeXml(*m_server, object, "getobject");
    title = GetXmlValue(&details, {"object", "name"}, qixVariant("")).GetString(false);
    const qixString parentId = GetXmlValue(&details, {"object", "parents", "object", "id"}, qixVariant("")).GetString(false);
    // Two cases are kept apart: an object whose reply names no parent gets kBrowserNoParent, while
    // a location without an objectid gets the empty path below.
    SetParentPath(parentId.empty() ? qixString(kBrowserNoParent) : UrlWithQuery(m_url, ObjectQuery(parentId, auth)));
  } else {
    SetParentPath(qixString());
  }
  SetGroups(listing);
  return title.empty() ? m_url.GetHost() : title;
}

qixString qixvServeStandardFolderProvider::Search(const qixvBrowserSearchQuery& query, const qixString& path,
                                                  const std::vector<qixString>& fileTypes, bool includeFolders,
                                                  const std::atomic<bool>* stop)
{
  // Replaces the provider's location for good, even if sign-in then stops the search. The entries
  // and a later Browse build on this new m_url.
  m_url = qixUrl(GetSearchLocation(path));
  const qixObjectMap<qixVariant> parameters = ReadLocationQuery(m_url);
  const qixString objectId = Parameter(parameters, "objectid", "");
  const qixString auth = Parameter(parameters, "auth", "");
  qixServeRequest search("search");
  // Unlike parentid in Browse, this is sent even when the ID is empty.
  search.SetParameter("in", qixVariant(objectId));
  search.SetParameter("for", qixVariant(query.Text));
  search.SetParameter("like", qixVariant(query.Like));
  search.SetParameter("and", qixVariant(query.And));
  if (!query.Metadata.empty())
    search.SetParameter("metadata", qixVariant(query.Metadata));
  if (!auth.empty())
    search.SetParameter("auth", qixVariant(auth));
  qixvBrowserGroups listing(1);
  if (m_server->IsSignInNeeded()) {
    SetOpenWithViewer();
    return qixString();
  }
  AppendObjects(listing, RequestServeXml(*m_server, search, "search"), auth, path, fileTypes, includeFolders, stop);
  // Starts with '&' because it continues the query begun by query.ToPath(). Object "7" with auth
  // "x" adds "&in=7&auth=x".
  qixString tail = "&in=" + UrlEncode(objectId);
  if (!auth.empty())
    tail += "&auth=" + UrlEncode(auth);
  SetPath(BaseJoin(*m_server, "serve/api/" + query.ToPath() + tail));
  // Going up from the results leads to the folder that was searched.
  SetParentPath(BaseJoin(*m_server, "serve/view?" + ObjectQuery(objectId, auth)));
  SetGroups(listing);
  return "[SearchResults] - " + EscapeXmlText(query.Text);
}

// --- objects element ------------------------------------------------------

qixvServeXmlFolderProvider::qixvServeXmlFolderProvider(const qixString& userName, const qixXmlNode* objects,
                                                       const qixUrl& url, const qixString& auth)
    : qixvBrowserProvider(userName), m_objects(objects), m_url(url), m_auth(auth)
{
}

// Works on the objects element handed to the constructor and sends no request. That element is
// borrowed, so its document must still exist when this runs.
qixString qixvServeXmlFolderProvider::Browse(const qixString&, const std::vector<qixString>&, bool includeFolders,
                                             const std::atomic<bool>*)
{
  qixvBrowserGroups listing(1);
  qixvBrowserGroup& group = listing.back();
  // One pass per type puts collections ahead of slides while keeping the reply's order within
  // each. Slide A, collection B, slide C are listed as B, A, C; without includeFolders the first
  // pass is skipped, leaving A, C.
  for (const char* wanted : {"collection", "slide"}) {
    const bool collections = qixString(wanted) == "collection";
    if (collections && !includeFolders)
      continue;
    for (const qixXmlNode* object = FindXmlElement(m_objects, "object"); object;
         object = FindXmlNextSibling(object, "object")) {
      if (ChildText(object, "type") != wanted)
        continue;
      // The auth of the location is repeated in every entry's URL, so that opening the entry sends
      // it again.
      const qixString url = UrlWithQuery(m_url, ObjectQuery(ChildText(object, "id"), m_auth));
      if (collections)
        group.Entries.push_back({ChildText(object, "name"), "folder:" + url, "folder", true, {}});
      else
        group.Entries.push_back(
            {ChildText(object, "name"), "file:" + url, MakeThumbnailReference(url, GetUserName()), false, {}});
    }
  }
  SetGroups(listing);
  return m_objects ? GetXmlAttribute(m_objects, "name").GetString(false) : qixString();
}
