/*
 * Opening a slide turns its URL into a small set of item parameters, which MakeRequest then puts
 * into the item's commands. The constructor reads details, permission, overview picture and
 * annotations in that order; the first two can stop the opening, while a failure of the last two
 * leaves the image without that part. After that the fields are only read, and each region is
 * drawn by asking the server for one frame that already has the destination's size. Commands go
 * through m_legacy, a reference to the connection that m_connection keeps alive.
 */
#include "viewer/server/qixServeLegacyImage.h"

#include "annotations/qixAnnotationState.h"
#include "annotations/qixAnnotationTransform.h"
#include "codecs/qixJpegBufferImage.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixTextCodecs.h"
#include "image/qixMetadataKeys.h"
#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeLegacyRequest.h"
#include "viewer/server/qixServeRequest.h"

#include <cmath>

namespace {

const qixVersion kPermissionVersion(1, 0, 10, 0);
// More focal planes than any scanner takes: a reply asking for more is
// refused rather than filling memory.
constexpr std::int64_t kMaxPlanes = 10000;

// A null pointer fails the cast as well and ends in the same exception. The reference is valid
// only while the shared pointer's object lives.
qixServeLegacyConnection& AsLegacy(const std::shared_ptr<qixServeConnection>& connection)
{
  auto* legacy = dynamic_cast<qixServeLegacyConnection*>(connection.get());
  if (!legacy)
    throw qixImageException(8, "qixServeLegacyImage: not a legacy connection");
  return *legacy;
}

// A missing element and an empty one both give an empty text, so callers cannot tell them apart.
qixString DetailText(const qixXmlNode* details, const char* name)
{
  return GetXmlElementValue(details, name, qixVariant(qixString())).GetString(false);
}

std::int32_t DetailInt(const qixXmlNode* details, const char* name)
{
  return qixVariant(DetailText(details, name)).GetInt();
}

// A JPEG reply of exactly the size asked for, or qixImageException 1038.
std::unique_ptr<qixJpegBufferImage> CheckedFrame(qixBuffer&& body, const char* command, std::int32_t width,
                                                 std::int32_t height)
{
  // The body is moved into the image, so the caller's buffer must not be used afterwards. The size
  // has to match because the frame is later copied to a point without scaling; another size would
  // cover the wrong area.
  auto frame = std::make_unique<qixJpegBufferImage>(std::move(body), qixJpegParameters());
  const qixSize size = frame->GetRawPixelDimensions();
  if (size.width != width || size.height != height)
    throw qixImageException(1038, FormatString("%s: the frame is %d x %d, not the %d x %d asked for", command,
                                               size.width, size.height, width, height));
  return frame;
}

}  // namespace

// The cast reads the member m_connection, which the base has already filled, and not the
// parameter, which has been moved from.
qixServeLegacyImage::qixServeLegacyImage(std::shared_ptr<qixServeConnection> connection, const qixUrl& url)
    : qixServeImage(std::move(connection)), m_legacy(AsLegacy(m_connection))
{
  qixServeLegacyRequest query;
  query.SetRawQuery(url.GetRawQuery());
  // An empty value is treated like a missing one, so "ItemID=" also gives "0".
  const auto parameter = [&](const char* name) {
    const qixString value = query.GetParameter(name);
    return value.empty() ? qixString("0") : value;
  };
  if (query.GetCommand() == "PreviewItem")
    m_itemParameters = {{"BaseFolderID", parameter("BaseFolderID")}, {"ItemPath", parameter("ItemPath")}};
  else
    m_itemParameters = {{"ItemID", parameter("ItemID")}};
  // SetRawQuery decoded the values, so they are encoded again here; otherwise an "&" inside an
  // ItemPath would look like the start of another parameter.
  for (const auto& [name, value] : m_itemParameters)
    m_itemQuery += (m_itemQuery.empty() ? "" : "&") + name + "=" + UrlEncode(value);
  const qixString command = UrlEncode(query.GetCommand());
  m_filename = GetServeStoredAddress(url);
  // The query is rebuilt from command and item alone: "?ViewItem?ItemID=42&x=1" becomes
  // "?ViewItem?ItemID=42". Other parameters of the URL survive only in the Address metadata below.
  m_filename = m_filename.substr(0, m_filename.find('?')) + "?" + (command.empty() ? m_itemQuery : command + "?" + m_itemQuery);
  m_name = m_filename;
  SetMetadata(qixServeImageKeys::Address, qixVariant(GetServeStoredAddress(url)));

  GetImageDetails();
  GetAnnotations();
  m_initialised = true;
}

qixServeLegacyImage::~qixServeLegacyImage() = default;

const qixString& qixServeLegacyImage::GetClassName() const
{
  static const qixString name = "qixServeLegacyImage";
  return name;
}

// Each call builds a separate request, so callers on different threads can add their own
// parameters to it.
qixServeLegacyRequest qixServeLegacyImage::MakeRequest(const qixString& command) const
{
  qixServeLegacyRequest request(command);
  for (const auto& [name, value] : m_itemParameters)
    request.SetParameter(name, qixVariant(value));
  return request;
}

void qixServeLegacyImage::GetImageDetails()
{
  const qixXmlDocument reply = RequestServeXml(m_legacy, MakeRequest("GetImageDetails"), "GetImageDetails");
  // The element is looked up without a name: the test is whether the reply has an element at all,
  // not what it is called.
  const qixXmlNode* details = FindXmlElement(&reply, qixString());
  if (!details)
    throw qixImageException(1038, "GetImageDetails");

  m_dataSize = qixVariant(DetailText(details, "sourcefilesize")).GetInt64();
  m_pixelWidth = DetailInt(details, "pixelwidth");
  m_pixelHeight = DetailInt(details, "pixelheight");
  if (m_pixelWidth <= 0 || m_pixelHeight <= 0 || m_pixelWidth > qixLimits::kMaxImageDimension ||
      m_pixelHeight > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, FormatString("GetImageDetails: an image of %d x %d pixels", m_pixelWidth,
                                               m_pixelHeight));
  // The reply gives a centre and a size, which are turned into edges. With physicalx 1000 and
  // physicalwidth 501, half the width rounds to 251, so left is 749 and right is 1250. The sums
  // are made in 64 bits so that they can be checked against the 32-bit range before they are
  // narrowed.
  const std::int64_t cx = DetailInt(details, "physicalx");
  const std::int64_t cy = DetailInt(details, "physicaly");
  const std::int64_t w = DetailInt(details, "physicalwidth");
  const std::int64_t h = DetailInt(details, "physicalheight");
  const std::int64_t left = cx - std::llround(static_cast<double>(w) / 2.0);
  const std::int64_t top = cy - std::llround(static_cast<double>(h) / 2.0);
  if (left < INT32_MIN || top < INT32_MIN || left + w > INT32_MAX || top + h > INT32_MAX)
    throw qixImageException(1037, "GetImageDetails: physical bounds beyond the 32-bit range");
  SetPhysicalBounds({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                     static_cast<std::int32_t>(left + w), static_cast<std::int32_t>(top + h)});

  // This is the fallback and must come before the loop, where a non-empty "defaultgamma" replaces
  // it.
  SetMetadata(qixImageKeys::DefaultGamma, qixVariant(1.8));
  // Two elements serve two keys each: "name" fills Name and Title, and "viewingangle" fills the
  // default angle and the default orientation. Empty texts are skipped, so they never overwrite a
  // value.
  const struct {
    const qixMetadataKey& key;
    const char* element;
  } kTexts[] = {
      {qixImageKeys::Lens, "sourcelens"},
      {qixImageKeys::UncompressedFileSize, "uncompressedfilesize"},
      {qixImageKeys::Name, "name"},
      {qixImageKeys::Reference, "reference"},
      {qixImageKeys::Creator, "creator"},
      {qixImageKeys::DefaultViewingAngle, "viewingangle"},
      {qixImageKeys::DefaultOrientation, "viewingangle"},
      {qixImageKeys::Title, "name"},
      {qixImageKeys::DefaultGamma, "defaultgamma"},
  };
  for (const auto& entry : kTexts) {
    const qixString text = DetailText(details, entry.element);
    if (!text.empty())
      SetMetadata(entry.key, qixVariant(text));
  }
  // Needs the Title set by the loop above: a slide named "Liver" gets "Liver.qixi".
  SetMetadata(qixImageKeys::BaseFilename,
              qixVariant(qixImage::GetMetadata(qixImageKeys::Title).GetString(false) + ".qixi"));

  const std::int64_t zmin = DetailInt(details, "zmin");
  const std::int64_t zmax = DetailInt(details, "zmax");
  const std::int64_t zstep = DetailInt(details, "zstep");
  // A range of -20 to 20 with step 10 gives five planes. When the step does not divide the range,
  // the last plane lies below zmax: 0 to 25 by 10 gives 0, 10 and 20. A quotient of 9999 means
  // 10000 planes and passes; one more is refused before any layer is added. The 64-bit counter
  // cannot overflow near the top of the 32-bit range.
  if (zmax > zmin && zstep > 0) {
    if ((zmax - zmin) / zstep >= kMaxPlanes)
      throw qixImageException(1037, FormatString("GetImageDetails: %lld focal planes",
                                                 static_cast<long long>((zmax - zmin) / zstep + 1)));
    for (std::int64_t z = zmin; z <= zmax; z += zstep)
      AddLayer(static_cast<std::int32_t>(z));
  } else {
    // Without a usable range the slide still gets one layer, at zmin.
    AddLayer(static_cast<std::int32_t>(zmin));
  }

  // Stands outside the try block below, so a failure to ask for the permission stops the opening,
  // unlike a failed overview picture.
  QueryPermission();

  try {
    qixBuffer body;
    FetchServeBody(m_legacy, MakeRequest("GetMacroImage"), "GetMacroImage", body);
    SetMetaImage(qixImageKeys::SlideImage, std::make_unique<qixJpegBufferImage>(std::move(body), qixJpegParameters()));
  } catch (const qixException&) {
    // The image opens without its overview.
  }

  SetMetadata(qixServeImageKeys::Username, qixVariant(m_legacy.GetUserName()));
  SetMetadata(qixServeImageKeys::Hostname, qixVariant(m_legacy.GetUrl().GetHost()));
  SetMetadata(qixServeImageKeys::EncryptionStrength, qixVariant(m_legacy.GetEncryptionStrength()));
}

void qixServeLegacyImage::QueryPermission()
{
  qixVersion version = m_legacy.GetVersion();
  // A default version means that none has been read yet.
  if (version == qixVersion())
    version = m_legacy.ReadServerVersion();
  // A server at 1.0.9, for example, is not asked, and no restriction is recorded.
  if (version < kPermissionVersion)
    return;
  // Built without MakeRequest, so this command carries no item parameters.
  qixServeLegacyRequest request("QueryPermission");
  request.SetParameter("ID", qixVariant("10"));
  bool allowed = false;
  try {
    allowed = EqualsNoCase(m_legacy.SendToString(request, qixLimits::kMaxXmlBytes), "Yes");
  } catch (const qixImageException& e) {
    // Only the error page counts as a refusal. Other image errors, such as 1040 for a needed
    // sign-in, are passed on and end the opening.
    if (e.GetErrorCode() != 1039)
      throw;
    // The server's error page: nothing allows copying.
  }
  if (!allowed)
    SetMetadata(qixImageKeys::DenyCopyAndExport, qixVariant(true));
}

void qixServeLegacyImage::GetAnnotations()
{
  try {
    const qixXmlDocument reply = RequestServeXml(m_legacy, MakeRequest("GetAnnotations"), "GetAnnotations");
    m_description.LoadFromNode(&reply);
  } catch (const qixException&) {
    // Clearing drops whatever the failed load may have left, so the image simply has no
    // annotations.
    m_description.Clear();
  }
}

void qixServeLegacyImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                            const qixRect& destinationRect, const qixImageOptions& options)
{
  // Values below the limit are codes for extended-focus modes and not positions, so they must not
  // reach the server as "ZPos".
  const std::int32_t z = GetPhysicalZ(options);
  if (z < qixFocusCodeLimit) {
    ScaleExtendedFocus(destination, sourceRect, destinationRect, options);
    return;
  }
  qixServeLegacyRequest request = MakeRequest("Generate");
  // ClipRegion narrows both rectangles in place, so it works on copies. The sizes below must be
  // taken after it, when the region is known not to be empty.
  qixRect source = sourceRect;
  qixRect target = destinationRect;
  if (!ClipRegion(source, target, destination.GetBounds()))
    return;
  const std::int32_t srcW = source.right - source.left;
  const std::int32_t dstW = target.right - target.left;
  const std::int32_t dstH = target.bottom - target.top;
  // The server places a frame by its physical centre. Edges 100 and 300 give pixel 200; adding
  // them as doubles avoids integer overflow.
  const qixPoint centre = PixelToPhysical(
      {RoundToInt32((static_cast<double>(source.left) + source.right) / 2.0),
       RoundToInt32((static_cast<double>(source.top) + source.bottom) / 2.0)});
  // The magnification falls with the reduction: a lens of 40 with 1024 source pixels shown on 256
  // gives 10. Only the widths enter into it.
  const float lens = qixImage::GetMetadata(qixImageKeys::Lens).GetFloat() * static_cast<float>(dstW) /
                     static_cast<float>(srcW);
  request.SetParameter("FrameWidth", qixVariant(dstW));
  request.SetParameter("FrameHeight", qixVariant(dstH));
  request.SetParameter("XPos", qixVariant(centre.x));
  request.SetParameter("YPos", qixVariant(centre.y));
  request.SetParameter("ZPos", qixVariant(z));
  request.SetParameter("Lens", qixVariant(FormatString("%f", static_cast<double>(lens))));
  request.SetParameter("Quality", qixVariant(75));

  qixBuffer body;
  // A region is one tile's worth of JPEG: it has a tile's deadline.
  request.SetDeadlineMs(m_legacy.GetSettings().tileTimeoutMs);
  FetchServeBody(m_legacy, request, "Generate", body);
  auto frame = CheckedFrame(std::move(body), "Generate", dstW, dstH);
  frame->CopyToROI(destination, {target.left, target.top}, qixEmptyOptions);
}

// Errors of the download or of the picture reach the caller; no default colour is put in their
// place.
qixColor qixServeLegacyImage::CalculateBackground(const qixImageOptions&)
{
  qixBuffer body;
  FetchServeBody(m_legacy, MakeRequest("GetThumbnail"), "GetThumbnail", body);
  qixJpegBufferImage thumbnail(std::move(body), qixJpegParameters());
  return thumbnail.CalculateBackground(qixEmptyOptions);
}

qixString qixServeLegacyImage::SaveAnnotation(qixAnnotationState& state)
{
  qixServeLegacyRequest request = MakeRequest("SaveAnnotation");
  // Moves the item parameters already in the request into the XML body, so they have to be set
  // before this call.
  request.SetXmlParameters("annotation", state.ToXml(0.0f));
  const qixXmlDocument reply = RequestServeXml(m_legacy, request, "SaveAnnotation");
  return GetXmlValue(&reply, {"qixserveresponse", "itemid"}, qixVariant(qixString())).GetString(false);
}

void qixServeLegacyImage::DeleteAnnotationObject(const qixAnnotationState& state)
{
  if (!IsServerAnnotation(state))
    return;
  DeleteAnnotation(state.GetIdentifier());
}

void qixServeLegacyImage::DeleteAnnotation(const qixString& identifier)
{
  qixServeLegacyRequest request = MakeRequest("DeleteAnnotation");
  request.SetParameter("AnnotationID", qixVariant(identifier));
  // The reply text is not looked at; a refusal by the server shows as an exception from the
  // connection.
  m_legacy.SendToString(request, qixLimits::kMaxXmlBytes);
}

