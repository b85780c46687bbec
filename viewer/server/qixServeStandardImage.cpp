/*
 * Opens a slide held by the server and provides its pixels, associated images, annotations and
 * metadata through requests. The constructor opens it in a fixed order: address, image server and
 * annotations, then image info, colour profile and initial position. An address names either an
 * object or a repository and file; the second is a preview, in which commands that need a parent
 * object are refused. NewRequest puts the identifying parameters into each command; object
 * commands go to the core connection, image data commands to m_imageServer. Associated images and
 * custom metadata are fetched on first demand and then kept.
 */
#include "viewer/server/qixServeStandardImage.h"

#include "annotations/qixAnnotationState.h"
#include "annotations/qixAnnotationTransform.h"
#include "codecs/qixJpegBufferImage.h"
#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixTextCodecs.h"
#include "image/qixColorProfile.h"
#include "image/qixMetadataFormat.h"
#include "image/qixMetadataKeys.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeRequest.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// More focal layers than any scanner takes: a reply asking for more is
// refused rather than filling memory.
constexpr std::int64_t kMaxLayers = 10000;

// Owner id and display name given to an annotation whose save failed, which marks it as not held
// by the server.
const char kLocalOwner[] = "__LOCAL__";
const char kLocalName[] = "[Local]";

qixServeCoreConnection& AsCore(const std::shared_ptr<qixServeConnection>& connection)
{
  // The reference returned points into the object that the shared pointer owns, so it is valid
  // only as long as a pointer to that object is kept; the image keeps one in m_connection.
  auto* core = dynamic_cast<qixServeCoreConnection*>(connection.get());
  if (!core)
    throw qixImageException(8, "qixServeStandardImage: not a current-protocol connection");
  return *core;
}

// The URL's query as written cut at "&", each piece at its first "=";
// pieces without "=" or without a name are skipped; names and values are
// %-decoded once, after the cut.
qixObjectMap<qixString> SplitQuery(const qixString& query)
{
  // Example: "auth=%26x&&objectid=5" gives auth "&x" and objectid "5". Because the cut comes
  // before the decoding, the escaped "&" stays inside its value, and the empty piece in the middle
  // is skipped without ending the loop. A repeated name keeps its last value.
  qixObjectMap<qixString> parameters;
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == qixString::npos)
      end = query.size();
    const qixString piece = query.substr(start, end - start);
    const size_t equals = piece.find('=');
    if (equals != qixString::npos && equals > 0)
      parameters[PercentDecode(piece.substr(0, equals))] = PercentDecode(piece.substr(equals + 1));
    start = end + 1;
  }
  return parameters;
}

qixString Text(const qixXmlNode* node, const qixStringVector& path)
{
  // A missing node gives an empty string, so callers test for empty text rather than for a missing
  // element.
  return GetXmlValue(node, path, qixVariant(qixString())).GetString(false);
}

std::int64_t Integer(const qixXmlNode* node, const qixStringVector& path)
{
  return qixVariant(Text(node, path)).GetInt64();
}

std::int32_t Integer32(const qixXmlNode* node, const qixStringVector& path, const char* what)
{
  // Read in 64 bits first, so that a value out of range is refused by name instead of being cut to
  // 32 bits.
  const std::int64_t value = Integer(node, path);
  if (value < INT32_MIN || value > INT32_MAX)
    throw qixImageException(1037, FormatString("getimageinfo: %s %lld is beyond the 32-bit range", what,
                                               static_cast<long long>(value)));
  return static_cast<std::int32_t>(value);
}

// A usable "metadata" element: key parts and text not empty.
bool ReadMetadataEntry(const qixXmlNode* node, qixMetadataKey& key, qixString& text)
{
  // Key and text are written even when the result is false, so callers may use them only after
  // true. The value is copied with its length because rapidxml text need not end in a zero byte.
  const qixVariant name = GetXmlAttribute(node, "name");
  key = qixMetadataKey(name.GetString(false));
  text = qixString(node->value(), node->value_size());
  return !name.IsNull() && !name.GetString(false).empty() && key.IsValid() && !text.empty();
}

// Physical bounds and metadata of an "imageinfo" element or of the element
// of an associated image, into the target image.
void ReadBoundsAndMetadata(const qixXmlNode* element, qixImage& target)
{
  const std::int64_t x = Integer32(element, {"physicalbounds", "x"}, "x");
  const std::int64_t y = Integer32(element, {"physicalbounds", "y"}, "y");
  const std::int64_t width = Integer32(element, {"physicalbounds", "width"}, "width");
  const std::int64_t height = Integer32(element, {"physicalbounds", "height"}, "height");
  // The reply's x and y are the centre of the bounds. llround takes halves away from zero: x 1000
  // and width 501 give left 1000 - 251 = 749. The right edge is left + width = 1250 rather than a
  // second rounding, so the width stays exactly 501.
  const std::int64_t left = x - std::llround(static_cast<double>(width) / 2.0);
  const std::int64_t top = y - std::llround(static_cast<double>(height) / 2.0);
  const std::int64_t right = left + width;
  const std::int64_t bottom = top + height;
  // Centre and size can each fit 32 bits while an edge does not: x 2147483647 with width 10 puts
  // the right edge at 2147483652, which is refused before the casts below.
  for (const std::int64_t edge : {left, top, right, bottom})
    if (edge < INT32_MIN || edge > INT32_MAX)
      throw qixImageException(1037, "getimageinfo: physical bounds beyond the 32-bit range");
  target.SetPhysicalBounds({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                            static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)});
  for (const qixXmlNode* node = FindXmlElement(element, "metadata"); node;
       node = FindXmlNextSibling(node, "metadata")) {
    qixMetadataKey key;
    qixString text;
    if (!ReadMetadataEntry(node, key, text))
      continue;
    // The first value of a key wins, and so does a value set before this call, such as the Title
    // the constructor took from the object. The background colour is the exception: each further
    // entry replaces it.
    if (key == qixImageKeys::BackgroundColor || target.GetMetadata(key).IsNull())
      target.SetMetadata(key, qixVariant(text));
  }
}

qixPixelFormat ReadPixelFormat(const qixXmlNode* info)
{
  const qixXmlNode* format = FindXmlElement(info, "pixelformat");
  // Without the element the image counts as 8 bits and 3 channels, with the same model as "YCbCr"
  // below.
  if (!format)
    return {8, 3, 1, 0, qixPixelFormat::ModelRGB2};
  const std::int32_t bits = Integer32(format, {"bitsperchannel"}, "bitsperchannel");
  const qixString order = Text(format, {"channelorder"});
  std::int32_t channels = 0;
  std::int32_t model = 0;
  if (order == "RGB") {
    channels = 3;
    model = qixPixelFormat::ModelRGB;
  } else if (order == "BGR") {
    channels = 3;
    model = qixPixelFormat::ModelBGR;
  } else if (order == "Y") {
    channels = 1;
    model = qixPixelFormat::ModelGrey;
  } else if (order == "YCbCr") {
    channels = 3;
    model = qixPixelFormat::ModelRGB2;
  }
  return {bits, channels, 1, 0, model};
}

// An option's value as a request parameter.
qixString OptionText(const qixVariant& value)
{
  return value.GetString(false);
}

// A JPEG reply of exactly the size asked for, or qixImageException 1038.
std::unique_ptr<qixJpegBufferImage> CheckedRegion(qixBuffer&& body, std::int32_t width, std::int32_t height)
{
  auto region = std::make_unique<qixJpegBufferImage>(std::move(body), qixJpegParameters());
  const qixSize size = region->GetRawPixelDimensions();
  // ScaleFromROIToROI puts the region into its target without scaling, so any other size would not
  // fit the rectangle.
  if (size.width != width || size.height != height)
    throw qixImageException(1038, FormatString("getregion: the region is %d x %d, not the %d x %d asked for",
                                               size.width, size.height, width, height));
  return region;
}

qixColorProfilePtr ProfileFromBody(qixBuffer&& body)
{
  return std::make_shared<const qixColorProfile>(body);
}

}  // namespace

// m_core is taken from m_connection and not from the parameter, which the base class initialiser
// has already moved from. An exception from any required request leaves the constructor, so an
// image that exists has its server, size and layers.
qixServeStandardImage::qixServeStandardImage(std::shared_ptr<qixServeConnection> connection, const qixUrl& url,
                                             int log, const qixString& conferenceId)
    : qixServeImage(std::move(connection)), m_core(AsCore(m_connection)), m_conferenceId(conferenceId)
{
  // The query as written is needed here: in an already decoded one, an escaped "&" inside the
  // token could not be told from a separator.
  const qixObjectMap<qixString> parameters = SplitQuery(url.GetRawQuery());
  qixUrl view = url;
  // The last component of the path is replaced by "view", so a path "a/b" becomes "a/view". The
  // identifying parameters are added below, depending on the kind of address; the access token is
  // not among them.
  view.PopPathComponent();
  view.SetPath(JoinUrlPath(view.GetPath(), "view"));
  view.SetScheme(url.GetWrittenScheme());
  m_viewUrl = view.GetUrl(false);
  m_accessToken = parameters.Get("auth");
  m_objectId = parameters.Get("objectid");

  // An object id takes precedence: repositoryid and fileid are not looked at when one is given.
  if (!m_objectId.empty()) {
    qixServeRequest request = NewRequest("getobject", false);
    request.SetParameter("log", qixVariant(log ? "1" : "0"));
    const qixXmlDocument object = RequestServeXml(m_core, request, "getobject");
    m_viewUrl += "?objectid=" + m_objectId;
    // The mere presence of the "copyexport" element grants the permission; its value is not read.
    // A reply without it therefore denies copy and export.
    SetMetadata(qixImageKeys::DenyCopyAndExport,
                qixVariant(FindXmlNode(&object, {"object", "permissions", "copyexport"}) == nullptr));
    // The connection belongs to the core, and the image keeps a plain pointer. The core is kept
    // alive by m_connection.
    m_imageServer =
        &m_core.GetImageServerConnection(Text(&object, {"object", "content", "image", "serveraddress"}));
    SetMetadata(qixImageKeys::Title, qixVariant(Text(&object, {"object", "name"})));
    LoadObjectAnnotations();
  } else {
    m_repositoryId = parameters.Get("repositoryid");
    m_fileId = parameters.Get("fileid");
    m_viewUrl += "?repositoryid=" + m_repositoryId + "&fileid=" + m_fileId;
    // A preview needs both ids; either one empty stops the opening before a request is sent.
    if (m_repositoryId.empty() || m_fileId.empty())
      throw qixImageException(8, "qixServeStandardImage");
    const qixXmlDocument server = RequestServeXml(m_core, NewRequest("getimageserver", false), "getimageserver");
    m_imageServer = &m_core.GetImageServerConnection(Text(&server, {"imageserver", "address"}));
    const qixXmlDocument annotations =
        RequestServeXml(*m_imageServer, NewRequest("getannotations", false), "getannotations");
    m_description = annotations;
  }

  // Set ahead of ReadImageInfo, whose metadata entries fill only keys that are still null (apart
  // from the background colour), so the server's reply does not replace this address.
  SetMetadata(qixServeImageKeys::Address, qixVariant(GetServeStoredAddress(url)));
  ReadImageInfo();
  // The profile is requested only when the image info just read names a source for one, which
  // saves a request for other images.
  if (!qixImage::GetMetadata(qixImageKeys::ColorProfileSource).IsNull())
    LoadColorProfile();
  // From here on GetMetadata may fetch custom metadata on demand. The initial position follows
  // last, because it is computed from the default view of an image whose bounds, size and
  // orientation are known.
  m_initialised = true;
  ReadInitialPosition(url);
}

qixServeStandardImage::~qixServeStandardImage() = default;

const qixString& qixServeStandardImage::GetClassName() const
{
  static const qixString name = "qixServeStandardImage";
  return name;
}

// Identifies the image in a command. For an object "7", withParent false gives "objectid=7" and
// true gives "parentid=7", which leaves "objectid" free to name a child such as an annotation. In
// a preview, withParent throws 1036 before anything is sent.
qixServeRequest qixServeStandardImage::NewRequest(const qixString& command, bool withParent) const
{
  qixServeRequest request(command);
  if (!m_objectId.empty()) {
    request.SetParameter(withParent ? "parentid" : "objectid", qixVariant(m_objectId));
    request.SetParameter("auth", qixVariant(m_accessToken));
  } else {
    if (withParent)
      throw qixImageException(1036, "not available in preview mode");
    request.SetParameter("repositoryid", qixVariant(m_repositoryId));
    request.SetParameter("fileid", qixVariant(m_fileId));
  }
  if (!m_conferenceId.empty())
    request.SetParameter("conferenceid", qixVariant(m_conferenceId));
  return request;
}

qixColor qixServeStandardImage::CalculateBackground(const qixImageOptions&)
{
  // The same value whatever the options; nothing is requested from the server for it.
  return qixColor(std::uint32_t{0});
}

// ---------------------------------------------------------------------------
// Opening

void qixServeStandardImage::LoadObjectAnnotations()
{
  // The annotations are the object's children of type "annotation". Their view states are gathered
  // below one "annotations" root, which becomes the image's description.
  qixServeRequest request = NewRequest("getchildren", true);
  request.SetParameter("type", qixVariant("annotation"));
  const qixXmlDocument reply = RequestServeXml(m_core, request, "getchildren");
  qixXmlDocument description("annotations");
  qixXmlNode* annotations = FindXmlElement(&description, "annotations");
  const qixXmlNode* objects = FindXmlElement(&reply, "objects");
  for (const qixXmlNode* object = FindXmlElement(objects, "object"); object;
       object = FindXmlNextSibling(object, "object")) {
    // A child without a stored view state has nothing to show and is left out.
    const qixXmlNode* state = FindXmlNode(object, {"content", "qixviewstate"});
    if (!state)
      continue;
    qixXmlNode* copy = CloneAndAppendXmlNode(annotations, state, &description);
    const qixString ownerId = Text(object, {"owner", "id"});
    const qixServeCoreConnection::UserInfo info = m_core.GetExtendedUserInfo(ownerId);
    // The object's id and owner are written onto the copy, as the reply holds them outside the
    // view state. The id matters for saving: SaveAnnotation sends an edit for an element that has
    // one and an add for one that has not.
    SetXmlAttribute(copy, "id", qixVariant(Text(object, {"id"})), &description);
    SetXmlAttribute(copy, "owner", qixVariant(ownerId), &description);
    SetXmlAttribute(copy, "ownername", qixVariant(Text(object, {"owner", "username"})), &description);
    SetXmlAttribute(copy, "avatar", qixVariant(info.avatar), &description);
    SetXmlAttribute(copy, "ownerfriendlyname", qixVariant(info.friendlyName), &description);
  }
  m_description = description;
}

void qixServeStandardImage::ReadImageInfo()
{
  // Kept as a member because m_metaImageIndex stores pointers to its nodes; replacing the document
  // would leave them dangling.
  m_imageInfo = RequestServeXml(*m_imageServer, NewRequest("getimageinfo", false), "getimageinfo");
  const qixXmlNode* info = FindXmlElement(&m_imageInfo, "imageinfo");

  for (const qixXmlNode* meta = FindXmlElement(FindXmlElement(info, "metaimages"), qixString()); meta;
       meta = FindXmlNextSibling(meta, qixString()))
    m_metaImageIndex[GetXmlAttribute(meta, "name").GetString(false)] = meta;

  // Has to come before the counts, the title and the orientation are looked up below, since these
  // are among the metadata it stores.
  ReadBoundsAndMetadata(info, *this);
  const qixString extension = Text(info, {"extension"});
  const std::int64_t width = Integer(info, {"pixeldimensions", "width"});
  const std::int64_t height = Integer(info, {"pixeldimensions", "height"});
  // Checked in 64 bits before the casts below, so a huge number cannot wrap into a plausible size.
  if (width <= 0 || height <= 0 || width > qixLimits::kMaxImageDimension || height > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, FormatString("getimageinfo: an image of %lld x %lld pixels",
                                               static_cast<long long>(width), static_cast<long long>(height)));
  m_pixelWidth = static_cast<std::int32_t>(width);
  m_pixelHeight = static_cast<std::int32_t>(height);
  m_pixelFormat = ReadPixelFormat(info);

  // A missing or zero layer count still gives one layer, at the minimum.
  const std::int64_t layers = std::max<std::int64_t>(Integer(info, {"zstack", "nolayers"}), 1);
  if (layers > kMaxLayers)
    throw qixImageException(1037, FormatString("getimageinfo: %lld focal layers", static_cast<long long>(layers)));
  const std::int64_t minimum = Integer32(info, {"zstack", "min"}, "min");
  const std::int64_t maximum = Integer32(info, {"zstack", "max"}, "max");
  // Whole-number division: minimum 0, maximum 1000 and 4 layers give a step of 333 and layers at
  // 0, 333, 666 and 999, so the last one may stop short of the maximum. With one layer the step is
  // 0, which avoids a division by zero.
  const std::int64_t step = layers >= 2 ? (maximum - minimum) / (layers - 1) : 0;
  for (std::int64_t i = 0; i < layers; ++i) {
    const std::int64_t z = minimum + i * step;
    AddLayer(static_cast<std::int32_t>(std::clamp<std::int64_t>(z, INT32_MIN, INT32_MAX)));
  }

  m_dataSize = GetMetadata(qixImageKeys::DataSize).GetInt64();

  // Counts are capped at the elements present: a count cannot make the
  // client allocate what the reply does not hold.
  const std::int64_t points = qixImage::GetMetadata(qixImageKeys::NoFocusPoints).GetInt64();
  // The announced count is an upper limit as well: with a count of 2 and three point elements, the
  // first two are taken.
  for (const qixXmlNode* point = FindXmlNode(info, {"focuspoints", "point"});
       point && static_cast<std::int64_t>(m_focusPoints.size()) < points; point = FindXmlNextSibling(point, "point"))
    m_focusPoints.push_back({Integer32(point, {"x"}, "x"), Integer32(point, {"y"}, "y"), Integer32(point, {"z"}, "z")});

  const std::int64_t subImages = qixImage::GetMetadata(qixImageKeys::NoSubImages).GetInt64();
  for (const qixXmlNode* sub = FindXmlElement(info, "subimage");
       sub && static_cast<std::int64_t>(m_subImageMetadata.size()) < subImages;
       sub = FindXmlNextSibling(sub, "subimage")) {
    // Added even when the element turns out to have no usable metadata, so that the position in
    // the vector stays the sub-image's number. Within one sub-image the last entry of a key wins,
    // unlike in ReadBoundsAndMetadata.
    qixObjectMap<qixVariant>& map = m_subImageMetadata.emplace_back();
    for (const qixXmlNode* node = FindXmlElement(sub, "metadata"); node; node = FindXmlNextSibling(node, "metadata")) {
      qixMetadataKey key;
      qixString text;
      if (ReadMetadataEntry(node, key, text))
        map[key.GetFullName()] = qixVariant(text);
    }
  }

  // A title "Slide 1" with the extension "tif" gives "Slide 1.tif". This and the entries below
  // replace values of the same keys from the image info.
  if (!extension.empty())
    SetMetadata(qixImageKeys::BaseFilename,
                qixVariant(qixImage::GetMetadata(qixImageKeys::Title).GetString(false) + "." + extension));

  const qixString userName = m_core.GetUserName();
  SetMetadata(qixServeImageKeys::Username, qixVariant(userName.empty() ? qixString("[Guest]") : userName));
  SetMetadata(qixServeImageKeys::Hostname, qixVariant(m_core.GetUrl().GetHost()));
  SetMetadata(qixServeImageKeys::EncryptionStrength, qixVariant(m_core.GetEncryptionStrength()));

  const qixVariant angle = qixImage::GetMetadata(qixImageKeys::DefaultViewingAngle);
  // The viewing angle is a fallback, used when the reply gave neither of the two orientations.
  if (!angle.IsNull() && qixImage::GetMetadata(qixImageKeys::Orientation).IsNull() &&
      qixImage::GetMetadata(qixImageKeys::DefaultOrientation).IsNull()) {
    static const char* const kDefaultOrientationExtensions[] = {"ome.tiff", "ome.tif", "ome.tf2", "ome.tf8", "ome.btf",
                                                                "qixi",     "qixis",   "vmu",     "vms"};
    // The whole extension is compared, without case: "OME.TIF" matches and sets the default
    // orientation, while plain "tif" does not and sets the orientation itself.
    bool useDefault = false;
    for (const char* known : kDefaultOrientationExtensions)
      useDefault = useDefault || EqualsNoCase(extension, known);
    SetMetadata(useDefault ? qixImageKeys::DefaultOrientation : qixImageKeys::Orientation,
                qixVariant(angle.GetFloat()));
  }
}

void qixServeStandardImage::LoadColorProfile()
{
  try {
    qixBuffer body;
    FetchServeBody(*m_imageServer, NewRequest("getcolorprofile", false), "getcolorprofile", body);
    // Reached only after the fetch and the reading of the profile have succeeded, so a failure in
    // either leaves the image unchanged.
    SetColorProfile(ProfileFromBody(std::move(body)));
  } catch (const std::exception&) {
    // The image opens without a profile.
  }
}

void qixServeStandardImage::ReadInitialPosition(const qixUrl& url)
{
  // Turns the view parameters of the address into one text of the form
  // "angle=90&x=160.000000&scale=2.000000". Where two parameters describe the same thing, the
  // first one tested wins, so "pixelx" hides "physicalx" and "scale" hides "lens".
  const qixObjectMap<qixVariant> parameters = url.GetQueryParameters();
  const qixDefaultView view = GetDefaultView();
  const auto has = [&](const char* name) { return parameters.find(name) != parameters.end(); };
  const auto text = [&](const char* name) { return parameters.Get(name).GetString(false); };
  std::vector<qixString> parts;
  const auto add = [&](const char* name, const qixString& value) { parts.push_back(qixString(name) + "=" + value); };

  if (has("angle"))
    add("angle", text("angle"));
  else if (has("relativeangle"))
    add("angle", text("relativeangle"));
  // A pixel position is passed on as written. A physical one is converted to an offset in pixels
  // from the default view's centre: physicalx 50000, centre 10000 and 250 nm per pixel give (50000
  // - 10000) / 250 = "160.000000".
  if (has("pixelx"))
    add("x", text("pixelx"));
  else if (has("physicalx"))
    add("x", FormatString("%f", static_cast<double>(static_cast<float>(
                                    (parameters.Get("physicalx").GetInt64() - view.centreX) / view.nmPerPixelX))));
  if (has("pixely"))
    add("y", text("pixely"));
  else if (has("physicaly"))
    add("y", FormatString("%f", static_cast<double>(static_cast<float>(
                                    (parameters.Get("physicaly").GetInt64() - view.centreY) / view.nmPerPixelY))));
  // A lens is converted by the default view's magnification: 40 with "lens=20" gives the scale
  // "2.000000".
  if (has("scale")) {
    add("scale", text("scale"));
  } else if (has("lens")) {
    // A lens of 0 (or none that reads as a number) gives no scale.
    const float scale = view.magnification / parameters.Get("lens").GetFloat();
    if (std::isfinite(scale))
      add("scale", FormatString("%f", static_cast<double>(scale)));
  }
  if (has("mirror"))
    add("mirror", text("mirror"));
  if (has("elevation"))
    add("elevation", text("elevation"));
  // Without any of these parameters the key is not set, which keeps it distinct from a position
  // with empty text.
  if (parts.empty())
    return;
  qixString joined = parts.front();
  for (size_t i = 1; i < parts.size(); ++i)
    joined += "&" + parts[i];
  SetMetadata(qixImageKeys::InitialPosition, qixVariant(joined));
}

// ---------------------------------------------------------------------------
// Regions and associated images

void qixServeStandardImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                              const qixRect& destinationRect, const qixImageOptions& options)
{
  // Fetches the source rectangle from the server, already scaled to the target's size, and places
  // it in the destination.
  const qixColorProfilePtr profile = GetColorProfile();
  qixServeRequest request = NewRequest("getregion", false);
  qixRect source = sourceRect;
  qixRect target = destinationRect;
  // Clipping changes both rectangles, so every size below is taken from the clipped ones. When
  // nothing is left, the destination stays as it is and no request is made.
  if (!ClipRegion(source, target, destination.GetBounds()))
    return;
  const std::int32_t srcW = source.right - source.left;
  const std::int32_t srcH = source.bottom - source.top;
  const std::int32_t dstW = target.right - target.left;
  const std::int32_t dstH = target.bottom - target.top;
  request.SetParameter("width", qixVariant(dstW));
  request.SetParameter("height", qixVariant(dstH));
  // The server is given the centre of the source, not its corner. The sum is made in 64 bits
  // because two large 32-bit edges could overflow; the division drops the half, so edges 101 and
  // 200 give 150.
  request.SetParameter("x", qixVariant(static_cast<std::int32_t>((static_cast<std::int64_t>(source.left) + source.right) / 2)));
  request.SetParameter("y", qixVariant(static_cast<std::int32_t>((static_cast<std::int64_t>(source.top) + source.bottom) / 2)));
  request.SetParameter("sourcewidth", qixVariant(srcW));
  request.SetParameter("sourceheight", qixVariant(srcH));
  bool applyProfile = false;
  for (const auto& [name, value] : options) {
    // This option is carried out here, after the region has arrived, and is not sent. The others
    // go to the server under their own names.
    if (name == "usecolorprofile") {
      applyProfile = profile && value.GetBool();
      continue;
    }
    request.SetParameter(name, qixVariant(OptionText(value)));
  }

  // A region is one tile's worth of JPEG: it has a tile's deadline, not
  // the whole-request bound of the connection.
  request.SetDeadlineMs(m_imageServer->GetSettings().tileTimeoutMs);
  qixBuffer body;
  FetchServeBody(*m_imageServer, request, "getregion", body);
  // A region of the wrong size throws here, before the destination has been written to.
  auto region = CheckedRegion(std::move(body), dstW, dstH);
  // A target that fills the destination is converted in one go; a partial one is copied to the
  // target's top left corner, and the pixels around it are kept.
  if (target == destination.GetBounds())
    region->ConvertTo(destination, qixEmptyOptions);
  else
    region->CopyToROI(destination, {target.left, target.top}, qixEmptyOptions);
  if (applyProfile)
    destination.ApplyColorProfile(*profile);
}

qixImage* qixServeStandardImage::GetMetaImage(const qixMetadataKey& key, const qixImageOptions& options)
{
  // Held during the requests too: a second thread asking for the same image waits, then finds the
  // name recorded and takes the stored result instead of fetching it again.
  std::lock_guard lock(m_metaImageLock);
  const qixString fullName = key.GetFullName();
  // The name alone decides, not the options: once an image was asked for, later calls get what is
  // stored, even with other options.
  if (m_requestedMetaImages.count(fullName))
    return qixImage::GetMetaImage(key, options);
  try {
    qixServeRequest request = NewRequest("getmetaimage", false);
    request.SetParameter("class", qixVariant(key.GetCategory()));
    request.SetParameter("type", qixVariant(key.GetKey()));
    for (const auto& [name, value] : options)
      request.SetParameter(name, qixVariant(OptionText(value)));
    qixBuffer body;
    FetchServeBody(*m_imageServer, request, "getmetaimage", body);
    auto image = std::make_unique<qixJpegBufferImage>(std::move(body), qixJpegParameters());
    // Bounds and metadata of the associated image come from its element in the image info. One
    // that is not listed there is still used, without them.
    const auto indexed = m_metaImageIndex.find(fullName);
    if (indexed != m_metaImageIndex.end())
      ReadBoundsAndMetadata(indexed->second, *image);
    // An image without a gamma setting of its own, or with a false one, takes over that of the
    // slide.
    if (!image->GetMetadata(qixImageKeys::DefaultGamma).GetBool())
      image->SetMetadata(qixImageKeys::DefaultGamma, qixImage::GetMetadata(qixImageKeys::DefaultGamma));
    if (key == qixImageKeys::SlideImage) {
      // Has its own handler, so that a missing profile does not discard the image already
      // received.
      try {
        qixServeRequest profileRequest = NewRequest("getcolorprofile", false);
        profileRequest.SetParameter("slideimage", qixVariant("1"));
        qixBuffer profile;
        FetchServeBody(*m_imageServer, profileRequest, "getcolorprofile", profile);
        image->SetColorProfile(ProfileFromBody(std::move(profile)));
      } catch (const std::exception&) {
        // The overview keeps no profile.
      }
    }
    // Stored only when complete, and owned by the base class from then on; the pointer returned
    // below comes from there.
    SetMetaImage(key, std::move(image));
  } catch (const std::exception&) {
    // No associated image of that name; it is not asked for again.
  }
  // Recorded after success and failure alike, which is what keeps a missing image from being
  // requested on each call.
  m_requestedMetaImages.insert(fullName);
  return qixImage::GetMetaImage(key, options);
}

// ---------------------------------------------------------------------------
// Annotations

qixString qixServeStandardImage::SaveAnnotation(qixAnnotationState& state)
{
  // Owns the element written next, so it has to live until SetXmlBody has copied it.
  qixXmlDocument scratch;
  qixXmlNode* element = state.WriteXml(&scratch, &scratch, false, 0.0f);
  const qixString id = GetXmlAttribute(element, "id").GetString(false);
  const bool edit = !id.empty();
  // Without an id the annotation is added below the image: "addobject" with "parentid". With the
  // id "42" it becomes "editobject" with "objectid=42".
  qixServeRequest request = NewRequest(edit ? "editobject" : "addobject", !edit);
  if (edit) {
    request.SetParameter("objectid", qixVariant(id));
    // The id travels as a parameter and is taken out of the stored content.
    element->remove_attribute(FindXmlAttribute(element, "id"));
  }
  qixString name = Text(element, {"title"});
  // An untitled annotation is named after its kind in brackets, or "[Annotation]" when the state
  // has no annotation object.
  if (name.empty())
    name = "[" + (state.GetAnnotation() ? state.GetAnnotation()->GetDisplayNameKey() : qixString("Annotation")) + "]";
  request.SetParameter("name", qixVariant(name));
  request.SetParameter("type", qixVariant("annotation"));
  request.SetParameter("inherit", qixVariant("0"));
  // Comes after the id is removed, because SetXmlBody prints the element at once and later changes
  // would not reach the body.
  request.SetXmlBody("content", element);

  qixString savedId;
  try {
    const qixXmlDocument reply = RequestServeXml(m_core, request, request.GetCommand());
    savedId = Text(&reply, {"object", "id"});
    // Without the object's id the reply confirms nothing: taken as stored,
    // the state could neither be edited nor deleted on the server later.
    if (savedId.empty())
      throw qixImageException(1036, request.GetCommand() + ": the reply names no object id");
  } catch (const qixException& failure) {
    // Any qixException from the send ends here, the one for a missing id included. The state is
    // marked local, and the caller gets 1036 with the text of the failure in place of its code.
    state.SetOwner(kLocalOwner, kLocalName, qixString(), kLocalName);
    throw qixImageException(1036, failure.GetDescription(qixString()));
  }
  // The server holds the annotation now: a failed lookup of the user's
  // display details must not make it look local (the next save would add
  // it a second time).
  const qixString userId = m_core.GetUserId();
  qixServeCoreConnection::UserInfo info;
  try {
    info = m_core.GetExtendedUserInfo(userId);
  } catch (const qixException&) {
    info = {};
  }
  state.SetOwner(userId, m_core.GetUserName(), info.avatar, info.friendlyName);
  // The new id is handed to the caller; it is not written into the state here.
  return savedId;
}

void qixServeStandardImage::DeleteAnnotationObject(const qixAnnotationState& state)
{
  // An annotation the server does not hold has nothing to delete there, so no request is made.
  if (!IsServerAnnotation(state))
    return;
  DeleteAnnotation(state.GetIdentifier());
}

void qixServeStandardImage::DeleteAnnotation(const qixString& identifier)
{
  // The image goes along as "parentid" and the annotation as "objectid". In a preview NewRequest
  // throws.
  qixServeRequest request = NewRequest("deleteobject", true);
  request.SetParameter("objectid", qixVariant(identifier));
  // The reply itself is not needed, but an error element in it still throws from RequestServeXml.
  RequestServeXml(m_core, request, "deleteobject");
}

// ---------------------------------------------------------------------------
// Metadata

void qixServeStandardImage::LoadCustomMetadata()
{
  // A preview has no object and hence no children; the key stays null.
  if (IsPreview())
    return;
  qixServeRequest request = NewRequest("getchildren", true);
  request.SetParameter("type", qixVariant("metadata"));
  request.SetParameter("parentid", qixVariant(m_objectId));
  const qixXmlDocument reply = RequestServeXml(m_core, request, "getchildren");
  qixXmlDocument custom("custommetadata");
  qixXmlNode* root = FindXmlElement(&custom, "custommetadata");
  // Sorts the entries by metaid, whatever order the reply had. Ids 7, 2, 7 give 2 and then the
  // last 7. The pointers refer to nodes of reply, which must outlive the map.
  std::map<std::int64_t, const qixXmlNode*> used;
  const qixXmlNode* top = FindXmlElement(&reply, qixString());
  for (const qixXmlNode* object = FindXmlElement(top, qixString()); object;
       object = FindXmlNextSibling(object, qixString())) {
    const qixXmlNode* metaid = FindXmlElement(object, "metaid");
    if (!metaid)
      continue;
    const std::int64_t id = qixVariant(Text(object, {"metaid"})).GetInt64();
    // An entry without a "visible" element counts as hidden, and one with empty content is
    // dropped, so each entry kept has text to show.
    if (id < 0 || !GetXmlElementValue(object, "visible", qixVariant(false)).GetBool() || Text(object, {"content"}).empty())
      continue;
    used[id] = object;
  }
  for (const auto& [id, object] : used) {
    qixXmlNode* entry = AppendEmptyXmlElement(root, "entry", &custom);
    // Stays plain text for an object without a name, whose entry then carries neither name nor
    // type.
    qixMetadataFormat format = qixMetadataFormatString;
    const qixXmlNode* content = FindXmlElement(object, "content");
    if (FindXmlElement(object, "name") && content) {
      const qixString type = GetXmlAttribute(content, "type").GetString(false);
      AppendXmlAttribute(entry, "name", qixVariant(Text(object, {"name"})), &custom);
      AppendXmlAttribute(entry, "type", qixVariant(type), &custom);
      format = GetMetadataFormat(type);
    }
    AppendXmlAttribute(entry, "metaid", qixVariant(Text(object, {"metaid"})), &custom);
    const qixString text = Text(object, {"content"});
    // A multiple choice is stored as one text with "|" between the parts: "a||b" becomes two value
    // elements, "a" and "b", and the empty part is dropped.
    if (format == qixMetadataFormatMultiList) {
      for (const qixString& part : qixString::Split(text, "|", false))
        if (!part.empty())
          AppendXmlElement(entry, "value", qixVariant(part), &custom);
    } else {
      SetXmlValue(entry, text, &custom);
    }
  }
  // Stored even when there are no entries: the key is then no longer null, and GetMetadata does
  // not ask the server again.
  SetMetadata(qixServeImageKeys::Custom, qixVariant(PrintXmlNode(&custom)));
}

qixVariant qixServeStandardImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // Focus points are answered from the list read at opening. PointNo counts from 0 and Axis
  // selects x, y or z by 0, 1 or 2, so PointNo 1 with Axis 2 is the z of the second point;
  // anything outside gives null.
  if (key == qixImageKeys::FocusPoint) {
    const std::int64_t point = key.GetAttribute("PointNo").GetInt64();
    const std::int64_t axis = key.GetAttribute("Axis").GetInt64();
    if (axis < 0 || axis > 2 || point < 0 || point >= static_cast<std::int64_t>(m_focusPoints.size()))
      return qixVariant();
    const FocusPoint& p = m_focusPoints[static_cast<size_t>(point)];
    return qixVariant(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
  }
  // In a preview this is an empty text, not null.
  if (key == qixImageKeys::ServeID)
    return qixVariant(m_objectId);
  const qixVariant subImage = key.GetAttribute("SubImage");
  if (subImage.IsNull()) {
    // Not while opening: the image info's own entries are being read then.
    if (key == qixServeImageKeys::Custom && m_initialised && qixImage::GetMetadata(key, options).IsNull())
      LoadCustomMetadata();
    // A size of 0 is reported as null, so callers see an unknown size instead of an empty file.
    if (key == qixImageKeys::DataSize || key == qixImageKeys::UncompressedDataSize) {
      const qixVariant value = qixImage::GetMetadata(key, options);
      return !value.IsNull() && value.GetInt64() != 0 ? value : qixVariant();
    }
    return qixImage::GetMetadata(key, options);
  }
  // Sub-images count from 0. An index out of range gives null and does not fall back to the values
  // of the whole image.
  const std::int64_t index = subImage.GetInt64();
  if (index < 0 || index >= static_cast<std::int64_t>(m_subImageMetadata.size()))
    return qixVariant();
  // The full name is the key under which ReadImageInfo stored the entry.
  return m_subImageMetadata[static_cast<size_t>(index)].Get(key.GetFullName());
}
