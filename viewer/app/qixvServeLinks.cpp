// The URL opener's slide-server links: what a link to a current-protocol
// server names ("getobject": slide, collection, conference), what a link to
// an old-protocol server names ("ItemInfo": folder, slide), and the slides
// of a multi-slide link.
//
// Values read from a link reach the server only as request parameters or
// through BuildQueryString (encoded), never pasted into a path or query.
#include "viewer/app/qixvMultiSlideLink.h"
#include "viewer/app/qixvUrlOpener.h"

#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/documents/qixvPositionTables.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeLegacyRequest.h"
#include "viewer/server/qixServeRequest.h"

#include <algorithm>

namespace {

// Splits at commas and keeps empty parts, so that an index in the result still matches a slide:
// "1,,3" gives "1", "" and "3". Empty text gives one empty part, not an empty list.
std::vector<qixString> SplitKeepingEmpty(const qixString& text)
{
  std::vector<qixString> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == qixString::npos ? qixString::npos : comma - start));
    if (comma == qixString::npos) return parts;
    start = comma + 1;
  }
}

// Drops the empty parts, so "a,,b," names two slides and text of nothing but commas names none.
std::vector<qixString> SplitIds(const qixString& text)
{
  std::vector<qixString> ids;
  for (const qixString& part : SplitKeepingEmpty(text))
    if (!part.empty()) ids.push_back(part);
  return ids;
}

// Tells parameters that belong to one slide from those of the whole link: the names in the
// position table, compared without case.
bool IsPerSlide(const qixString& name)
{
  return std::any_of(PositionFieldNames.begin(), PositionFieldNames.end(),
                     [&](const char* field) { return EqualsNoCase(name, field); });
}

// The link with another query (already encoded), its fragment kept.
qixString WithQuery(const qixUrl& link, const qixString& query)
{
  qixString text = link.GetUrl(false) + (query.empty() ? "" : "?" + query);
  if (!link.GetFragment().empty()) text += "#" + link.GetFragment();
  return text;
}

// A missing child and a child without text both come back empty, so callers cannot tell the two
// apart.
qixString ChildText(const qixXmlNode* node, const char* name)
{
  const qixXmlNode* child = FindXmlElement(node, name);
  return child != nullptr ? qixString(child->value(), child->value_size()) : qixString();
}

}  // namespace

// ------------------------------------------------------------ multi-slide

qixvMultiSlideLink::qixvMultiSlideLink(const qixUrl& link, const qixString& objectIds) : m_link(link)
{
  const qixObjectMap<qixVariant> query = link.GetQueryParameters();
  if (const auto layout = query.find("layout"); layout != query.end()) {
    m_hasLayout = true;
    m_layout = static_cast<std::int32_t>(layout->second.GetInt64());
  }
  // Empty ids are gone before the fields are matched, so values line up with the ids that remain:
  // ids "a,,b" with a field "1,2" give a the 1 and b the 2.
  const std::vector<qixString> ids = SplitIds(objectIds);
  m_slides.resize(ids.size());
  for (const char* field : PositionFieldNames) {
    const auto value = query.find(field);
    if (value == query.end()) continue;
    const qixString text = value->second.GetString(false);
    const std::vector<qixString> parts = SplitKeepingEmpty(text);
    for (std::size_t i = 0; i < m_slides.size(); ++i) {
      // A single value is shared by all slides, a list is matched by index, and a slide at an
      // empty part or past the end goes without the field. With three ids, "5" gives 5, 5, 5,
      // while "5,,7" gives 5, none, 7.
      const qixString part = parts.size() == 1 ? parts[0] : (i < parts.size() ? parts[i] : qixString());
      if (!part.empty()) m_slides[i][field] = part;
    }
  }
  for (std::size_t i = 0; i < ids.size(); ++i) m_slides[i]["objectid"] = ids[i];
}

// Makes one link for each slide from the parameters all slides share plus the slide's own. Without
// slides the list is empty.
std::vector<qixString> qixvMultiSlideLink::BuildUrls() const
{
  qixObjectMap<qixVariant> common = m_link.GetQueryParameters();
  for (auto it = common.begin(); it != common.end();) {
    // Position fields go even where a slide has no value of its own; otherwise that slide would
    // inherit the undivided list, such as "5,,7".
    if (EqualsNoCase(it->first, "objectid") || IsPerSlide(it->first))
      it = common.erase(it);
    else
      ++it;
  }
  std::vector<qixString> urls;
  for (const qixObjectMap<qixVariant>& slide : m_slides) {
    qixObjectMap<qixVariant> query = common;
    for (const auto& [name, value] : slide) query[name] = value;
    urls.push_back(WithQuery(m_link, BuildQueryString(query, true, true)));
  }
  return urls;
}

// ------------------------------------------------------------ current protocol

bool qixvUrlOpener::OpenServeLink(qixvUrlRequest& request, const qixUrl& link)
{
  // The cast to a reference throws std::bad_cast for another kind of connection, so callers must
  // come here only with a current-protocol one.
  auto& core = dynamic_cast<qixServeCoreConnection&>(*request.connection);
  const qixObjectMap<qixVariant> query = link.GetQueryParameters();
  auto param = [&query](const char* name) {
    const auto it = query.find(name);
    return it == query.end() ? qixString() : it->second.GetString(false);
  };
  const qixString conferenceId = param("conferenceid");
  const qixString viewToken = param("viewtoken");
  const qixString auth = param("auth");
  const bool caseView = qixVariant(param("caseview").empty() ? qixString("0") : param("caseview")).GetBool();
  // A browser job (-3) places its slides with target 0. The collection branch tests request.target
  // itself, because it still has to recognise the -3.
  const std::int32_t target = request.target == -3 ? 0 : request.target;

  // The token is registered ahead of the other requests made here; the reply's content is not
  // used.
  if (!viewToken.empty()) {
    qixServeRequest registration("registerviewer");
    registration.SetParameter("viewtoken", viewToken);
    RequestServeXml(core, registration, "registerviewer");
  }
  // A repository and a file id together name the document directly, so the URL is placed unchanged
  // and no object type is asked for.
  if (!param("repositoryid").empty() && !param("fileid").empty()) {
    m_host.PlaceDocument(request.url, target, request.doneFlag);
    return true;
  }

  // These two describe the link from here on. An old item id rewrites both, and they must stay in
  // step because the slides are built from the pair.
  qixUrl current = link;
  qixString objectIds = param("objectid");
  if (const qixString itemId = param("itemid"); !itemId.empty()) {
    // The old server's item, translated on the old path of the same server
    // with this connection's session.
    qixUrl legacyUrl = link;
    legacyUrl.SetPath("/QIXServe.dll");
    legacyUrl.SetQuery(qixString());
    qixServeLegacyConnection legacy(legacyUrl, core.GetSettings(), true);
    if (const qixString session = core.GetLastSession(); !session.empty()) legacy.AddSession(session, 0);
    qixServeLegacyRequest translate("GetObjectID");
    translate.SetParameter("ItemID", itemId);
    const qixXmlDocument reply = ParseServeReply("GetObjectID", legacy.SendToString(translate, qixLimits::kMaxXmlBytes), true);
    objectIds = GetXmlValue(&reply, {"object", "id"}, qixVariant(qixString())).GetString(false);
    qixObjectMap<qixVariant> rewritten = query;
    // Removing itemid, whatever its letter case, keeps the rewritten link from going through this
    // translation again when it is opened later.
    for (auto it = rewritten.begin(); it != rewritten.end();) it = EqualsNoCase(it->first, "itemid") ? rewritten.erase(it) : std::next(it);
    rewritten["objectid"] = objectIds;
    current.Parse(WithQuery(link, BuildQueryString(rewritten, true, true)));
  }

  // A link that names no object counts as a collection; with object ids the server's answer
  // replaces this.
  qixString type = "collection";
  const std::vector<qixString> ids = SplitIds(objectIds);
  if (!objectIds.empty()) {
    qixServeRequest lookup("getobject");
    // The first id decides the type for the whole list: "12,13" asks about 12 only. Text without a
    // usable id is sent as it stands.
    lookup.SetParameter("objectid", ids.empty() ? objectIds : ids.front());
    if (!auth.empty()) lookup.SetParameter("auth", auth);
    const qixXmlDocument reply = RequestServeXml(core, lookup, "getobject");
    const qixXmlNode* object = FindXmlElement(&reply, "object");
    type = object != nullptr ? ChildText(object, "type") : qixString();
  }

  if (type == "slide") {
    // Joining takes the place of opening the slides. The done flag is set here because no Place
    // call receives it on this path.
    if (!conferenceId.empty()) {
      m_host.JoinConference(core.GetConferenceConnection(), conferenceId, param("objectid"));
      if (request.doneFlag != nullptr) *request.doneFlag = 1;
      return true;
    }
    const qixvMultiSlideLink slides(current, objectIds);
    const std::vector<qixString> urls = slides.BuildUrls();
    // One slide without a layout opens as a plain document. A layout parameter sends even a single
    // slide through PlaceLinkSlides; several slides without one pass layout 0.
    if (urls.size() == 1 && !slides.HasLayout())
      m_host.PlaceDocument(urls.front(), target, request.doneFlag);
    else
      m_host.PlaceLinkSlides(urls, target, request.doneFlag, slides.HasLayout() ? slides.GetLayout() : 0);
    return true;
  }
  if (type == "collection") {
    // Unlike with a slide, joining does not end the work: the collection is still handed to the
    // browser.
    if (!conferenceId.empty()) m_host.JoinConference(core.GetConferenceConnection(), conferenceId, qixString());
    qixObjectMap<qixVariant> kept = current.GetQueryParameters();
    // The address handed on carries neither session nor conference, so opening it again does not
    // join the conference a second time.
    for (auto it = kept.begin(); it != kept.end();)
      it = EqualsNoCase(it->first, "sessionid") || EqualsNoCase(it->first, "conferenceid") ? kept.erase(it) : std::next(it);
    const qixString copy = WithQuery(current, BuildQueryString(kept, true, true));
    if (qixServeConnectionManager* manager = m_host.GetServeConnections())
      manager->MakePreferred(qixUrl(copy), core.GetUserName());
    // The browser of this program takes folders by address; a browser job
    // (-3) updates it without bringing it to the front.
    if (caseView || request.target != -3)
      m_host.ShowBrowserFolder(caseView ? request.url : copy);
    else
      m_host.SetBrowserPendingFolder(copy);
    if (request.doneFlag != nullptr) *request.doneFlag = 1;
    return true;
  }
  // The object's own id is the conference to join here, not the conferenceid parameter, and only
  // the first id of a list is used.
  if (EqualsNoCase(type, "conference")) {
    m_host.JoinConference(core.GetConferenceConnection(), ids.empty() ? objectIds : ids.front(), qixString());
    if (request.doneFlag != nullptr) *request.doneFlag = 1;
    return true;
  }
  // An empty type means the reply had no object element or no type text in it; any other type
  // reaching this point is one without a branch above.
  return Message(request, type.empty() ? "Unexpected response from server" : "We can't handle this object type", 2);
}

// ------------------------------------------------------------ old protocol

bool qixvUrlOpener::OpenLegacyServeLink(qixvUrlRequest& request, const qixUrl& link)
{
  qixServeConnection& connection = *request.connection;
  qixServeLegacyRequest read;
  read.SetRawQuery(link.GetRawQuery());
  const bool caseView = qixVariant(read.GetParameter("caseview", "0")).GetBool();
  // Text for the messages below: credentials are masked first, then the result is escaped because
  // it becomes an argument inside a bracketed message.
  const qixString masked = EscapeTranslationArgument(MaskCredentials(request.url));
  const qixString itemId = read.GetParameter("ItemID");
  // ItemID wins when the link has both forms. A base folder with its path makes a preview, which
  // skips the ItemInfo request and is placed like a slide.
  bool preview = false;
  // Only the parameters copied by name from read to send reach the server; anything else in the
  // link is left behind.
  qixServeLegacyRequest send;
  if (!itemId.empty()) {
    send.SetParameter("ItemID", itemId);
  } else if (!read.GetParameter("BaseFolderID").empty()) {
    send.SetParameter("BaseFolderID", read.GetParameter("BaseFolderID"));
    send.SetParameter("ItemPath", read.GetParameter("ItemPath"));
    preview = true;
  }
  qixString type;
  if (!preview) {
    qixServeLegacyRequest info("ItemInfo");
    for (const auto& [name, value] : send.GetParameters()) info.SetParameter(name, value);
    const qixXmlDocument reply = ParseServeReply(
        "ItemInfo", connection.GetInternetConnection().SendToString(info, qixLimits::kMaxXmlBytes), true);
    const qixXmlNode* item = FindXmlElement(&reply, "iteminfo");
    // Without an iteminfo element the job ends here. An element without a type only leaves type
    // empty, which leads to the last message of this method.
    if (item == nullptr) return Message(request, "[InvalidUrl] (" + masked + ")", 2);
    type = ChildText(item, "type");
  }
  qixServeLegacyRequest view(preview ? "PreviewItem" : "ViewItem");
  for (const auto& [name, value] : send.GetParameters()) view.SetParameter(name, value);
  // The link keeps its server and path while its whole query is replaced by the request just
  // built, so caseview and other extras are lost from it.
  qixUrl target = link;
  target.SetQuery(view.GetUrl());
  const qixString text = target.GetUrl(true, false);
  // With caseview the browser gets the URL as requested, since the rebuilt text no longer holds
  // that parameter.
  if (!preview && type == "folder") {
    m_host.ShowBrowserFolder(caseView ? request.url : text);
    if (request.doneFlag != nullptr) *request.doneFlag = 1;
    return true;
  }
  if (preview || type == "slide") {
    m_host.PlaceDocument(text, request.target, request.doneFlag);
    return true;
  }
  return Message(request, "[CantOpen|" + masked + "]", 2);
}
