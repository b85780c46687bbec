#include "viewer/server/qixServeImage.h"

#include "annotations/qixAnnotationState.h"
#include "files/qixInternetConnection.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixTextCodecs.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeLegacyImage.h"
#include "viewer/server/qixServeStandardImage.h"

#include <climits>
#include <cstring>
#include <optional>

qixServeImage::qixServeImage(std::shared_ptr<qixServeConnection> connection) : m_connection(std::move(connection))
{
}

qixServeImage::~qixServeImage()
{
  m_description.Clear();
}

const qixString& qixServeImage::GetClassName() const
{
  static const qixString name = "qixServeImage";
  return name;
}

qixPixelFormatRanges qixServeImage::GetCompatiblePixelFormats() const
{
  const auto range = [](std::int32_t model) {
    return qixPixelFormatRange{{8, 3, qixPixelFormat::PackingBytes, 0, model},
                               {8, 3, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  return {range(qixPixelFormat::ModelRGB), range(qixPixelFormat::ModelBGR)};
}

qixPixelFormat qixServeImage::GetPixelFormat() const
{
  return {GetBitsPerChannel(), GetNoChannels(), 1, 0, qixPixelFormat::ModelRGB2};
}

qixAnnotationStateList qixServeImage::LoadAnnotations()
{
  const qixXmlNode* annotations = nullptr;
  for (const qixXmlNode* node = m_description.first_node(); node; node = node->next_sibling()) {
    if (node->type() == rapidxml::node_element && node->name_size() == 11 &&
        std::memcmp(node->name(), "annotations", 11) == 0) {
      annotations = node;
      break;
    }
  }
  if (!annotations)
    return {};
  const qixDefaultView view = GetDefaultView();
  return ReadAnnotationStates(annotations,
                              {view.centreX, view.centreY, view.nmPerPixelX, view.nmPerPixelY, view.magnification});
}

bool qixServeImage::ClipRegion(qixRect& source, qixRect& target, const qixRect& destinationBounds)
{
  if (source.right - source.left <= 0 || source.bottom - source.top <= 0)
    return false;
  ClipRoiToRoi(source, GetBounds(), target, destinationBounds);
  return source.right > source.left && source.bottom > source.top && target.right > target.left &&
         target.bottom > target.top;
}

void qixServeImage::DeleteAnnotations(qixAnnotationStateList& states)
{
  qixAnnotationStateList list;
  list.swap(states);
  std::optional<qixInternetException> lastFailure;
  for (const auto& state : list) {
    if (!state)
      continue;
    try {
      DeleteAnnotationObject(*state);
    } catch (const qixInternetException& e) {
      lastFailure = e;
    }
  }
  if (lastFailure)
    throw *lastFailure;
}

void qixServeImage::ConvertTo(qixWritableImage&, const qixImageOptions&) {}

void qixServeImage::Close()
{
  qixZStackImageBase::Close();
}

bool IsServerAnnotation(const qixAnnotationState& state)
{
  return !state.GetIdentifier().empty() && !state.HasLocalIdentifier();
}

std::unique_ptr<qixImage> OpenServeImage(const std::shared_ptr<qixServeConnection>& connection, const qixUrl& url,
                                         bool logAccess)
{
  if (!connection)
    throw qixImageException(8, "OpenServeImage: no connection");
  if (dynamic_cast<qixServeCoreConnection*>(connection.get()))
    return std::make_unique<qixServeStandardImage>(connection, url, logAccess ? 1 : 0, GetServeConferenceId(url));
  return std::make_unique<qixServeLegacyImage>(connection, url);
}

qixString GetServeConferenceId(const qixUrl& url)
{
  const qixString& query = url.GetRawQuery();
  static const char kName[] = "conferenceid=";
  const size_t at = query.find(kName);
  if (at == qixString::npos)
    return qixString();
  const size_t start = at + sizeof kName - 1;
  const size_t end = query.find('&', start);
  return PercentDecode(query.substr(start, end == qixString::npos ? qixString::npos : end - start));
}

qixString GetServeStoredAddress(const qixUrl& url)
{
  static const char* const kSecret[] = {"password", "otp", "otpremember", "sessionid"};
  qixString query;
  const qixString& text = url.GetRawQuery();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == qixString::npos)
      end = text.size();
    const qixString piece = text.substr(start, end - start);
    const qixString name = PercentDecode(piece.substr(0, piece.find('=')));
    bool secret = false;
    for (const char* word : kSecret)
      secret = secret || EqualsNoCase(name, word);
    if (!piece.empty() && !secret)
      query += (query.empty() ? "" : "&") + piece;
    start = end + 1;
  }
  qixUrl stored;
  stored.SetScheme(url.GetWrittenScheme());
  stored.SetHost(url.GetHost());
  stored.SetPort(url.GetPort());
  stored.SetPath(url.GetPath());
  return stored.GetUrl(false) + (query.empty() ? qixString() : "?" + query);
}

void FetchServeBody(qixInternetConnectionBase& connection, const qixInternetRequest& request,
                    const qixString& command, qixBuffer& body)
{
  connection.SendToBuffer(request, body, qixLimits::kMaxTileBytes);
  if (static_cast<std::int64_t>(body.GetSize()) > qixLimits::kMaxTileBytes) {
    const std::uint64_t size = body.GetSize();
    body.Free();
    throw qixInternetException(14342, FormatString("%s: the reply of %llu bytes is over the limit of %lld bytes",
                                                   command.c_str(), static_cast<unsigned long long>(size),
                                                   static_cast<long long>(qixLimits::kMaxTileBytes)));
  }
}
