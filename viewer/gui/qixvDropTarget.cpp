#include "viewer/gui/qixvDropTarget.h"

#include "files/qixFilename.h"
#include "files/qixUrl.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixVariant.h"
#include "image/qixImageFormatRegistry.h"
#include "viewer/gui/qixvWindow.h"

#include <rapidjson/document.h>

#include <limits>

namespace win = platform::window;

namespace {

// The deepest nesting of arrays and objects, strings skipped; stops
// counting once past the limit.
int NestingDepth(const qixString& text, int limit)
{
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Strings give text; numbers a 32-bit integer when they fit one, else a
// 64-bit integer, else a double; booleans a bool; anything else null.
qixVariant JsonValueToVariant(const rapidjson::Value& value)
{
  if (value.IsString()) return qixVariant(qixString(value.GetString(), value.GetStringLength()));
  if (value.IsInt()) return qixVariant(static_cast<int>(value.GetInt()));
  if (value.IsInt64()) return qixVariant(static_cast<long long>(value.GetInt64()));
  if (value.IsNumber()) return qixVariant(value.GetDouble());
  if (value.IsBool()) return qixVariant(value.GetBool());
  return qixVariant();
}

qixVariant JsonMemberAsVariant(const rapidjson::Value& value, const char* name)
{
  if (!value.IsObject()) return qixVariant();
  const auto member = value.FindMember(name);
  return member == value.MemberEnd() ? qixVariant() : JsonValueToVariant(member->value);
}

qixString MemberText(const rapidjson::Value& value, const char* name)
{
  return JsonMemberAsVariant(value, name).GetString(false);
}

}  // namespace

qixvDropTarget::qixvDropTarget(qixvWindowView& view) : m_view(view) {}

qixvDropTarget::qixvDropTarget(qixvWindowView& view, std::vector<FileType> fileTypes)
    : m_view(view), m_fileTypes(std::move(fileTypes)), m_typesKnown(true)
{
}

std::vector<qixvDropTarget::FileType> qixvDropTarget::RegistryFileTypes()
{
  std::vector<FileType> types;
  const std::pair<std::int32_t, std::int32_t> groups[] = {
      {ImageFormatSlide, ImageFormatOtherVendor},
      {ImageFormatOtherVendor, ImageFormatCallerMask},
      {0, ImageFormatSlide}};
  for (const auto& [required, excluded] : groups)
    for (qixImageFormatListing& listing : ListImageFormats(required, excluded))
      types.push_back({std::move(listing.description), std::move(listing.extensions)});
  return types;
}

bool qixvDropTarget::Handle(const win::Event& event)
{
  switch (event.type) {
    case win::EventType::DropBegin: Begin(); return true;
    case win::EventType::DropFile: AddFile(event.text); return true;
    case win::EventType::DropText: AddText(event.text); return true;
    case win::EventType::DropComplete: Complete({event.x, event.y}); return true;
    default: return false;
  }
}

void qixvDropTarget::Begin()
{
  m_items.clear();
  m_collection.clear();
  m_text.clear();
  m_hasText = false;
  m_refused = false;
}

bool qixvDropTarget::Accepts(const qixString& path)
{
  if (!m_typesKnown) {
    m_fileTypes = RegistryFileTypes();
    m_typesKnown = true;
  }
  const qixString extension = qixFilename(path).GetExtension();
  if (extension.empty()) return false;
  for (const FileType& type : m_fileTypes)
    for (const qixString& known : type.extensions)
      if (EqualsNoCase(extension, known)) return true;
  return false;
}

void qixvDropTarget::AddFile(const qixString& path)
{
  if (path.empty() || m_refused) return;
  if (Accepts(path))
    m_items.push_back(path);
  else
    m_refused = true;
}

void qixvDropTarget::AddText(const qixString& text)
{
  // The window system may hand a text over line by line: the pieces are
  // joined and read at the drop.
  if (m_refused) return;
  if (m_text.size() + text.size() + 1 > kMaxTextBytes) {
    m_refused = true;
    m_text.clear();
    return;
  }
  if (m_hasText) m_text += '\n';
  m_text += text;
  m_hasText = true;
}

void qixvDropTarget::TakeText()
{
  if (!m_hasText || m_refused) return;
  std::vector<qixString> slides;
  qixString collection;
  if (!ParseObjectList(m_text, slides, collection)) {
    m_refused = true;
    return;
  }
  m_items.insert(m_items.end(), slides.begin(), slides.end());
  if (!collection.empty()) m_collection = collection;
}

void qixvDropTarget::Complete(const qixPoint& point)
{
  TakeText();
  const bool droppable = IsDroppable();
  const std::vector<qixString> items = std::move(m_items);
  const qixString collection = std::move(m_collection);
  Begin();
  if (!droppable) return;
  if (!collection.empty())
    m_view.SetDropFolder(collection);
  else
    m_view.SetDropFolder(qixFilename(items.front()).GetFolder());
  // A collection alone only points the browser there.
  if (!items.empty()) m_view.OnFilesDropped(items, point);
}

bool qixvDropTarget::ParseObjectList(const qixString& text, std::vector<qixString>& slides, qixString& collection)
{
  slides.clear();
  collection.clear();
  if (text.size() > kMaxTextBytes || NestingDepth(text, kMaxNesting) > kMaxNesting) return false;
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  if (document.HasParseError() || !document.IsObject()) return false;
  if (MemberText(document, "type") != "objectList") return false;
  const qixString address = MemberText(document, "address");
  const auto objects = document.FindMember("objects");
  if (address.empty() || objects == document.MemberEnd() || !objects->value.IsArray() ||
      objects->value.Empty())
    return false;

  qixObjectMap<qixVariant> parameters;
  parameters["sessionid"] = JsonMemberAsVariant(document, "session");
  parameters["auth"] = JsonMemberAsVariant(document, "auth");
  parameters["conferenceid"] = JsonMemberAsVariant(document, "conference");
  bool hasCollection = false;
  for (const rapidjson::Value& object : objects->value.GetArray())
    if (MemberText(object, "type") == "collection") hasCollection = true;
  if (!hasCollection) parameters["contextid"] = JsonMemberAsVariant(document, "context");
  const qixString query = BuildQueryString(parameters, false, true);

  for (const rapidjson::Value& object : objects->value.GetArray()) {
    if (!object.IsObject()) continue;
    const qixString type = MemberText(object, "type");
    if (type != "slide" && type != "collection") continue;
    const qixString link = query + (query.empty() ? "" : "&") + "objectid=" + UrlEncode(MemberText(object, "id"));
    const qixString url = JoinUrlPath(address, "serve/view?" + link);
    if (type == "slide")
      slides.push_back(url);
    else
      collection = url;
  }
  return !slides.empty() || !collection.empty();
}
