// The image document's construction, Clone, CleanUp, the recent list and
// the channels of its image adjustments.
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvMap.h"

#include "annotations/qixAnnotationState.h"
#include "files/qixFilename.h"
#include "files/qixUrl.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixMetadataKey.h"
#include "image/qixZStackImage.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocumentPanTool.h"
#include "viewer/documents/qixvLoaderDocument.h"

#include <cmath>
#include <limits>

namespace {

qixVariant Meta(qixImage& image, const char* key)
{
  return image.GetMetadata(qixMetadataKey("qixImage", key));
}

qixVariant SubMeta(qixImage& image, const char* key, std::int32_t subImage)
{
  qixMetadataKey k("qixImage", key);
  k.SetAttribute("SubImage", subImage);
  return image.GetMetadata(k);
}

// A source as the recent list and the title may show it: credentials of a
// URL redacted, and the values of query parameters that look like secrets
// masked also where the text is no URL; the other parameters stay so that
// the entry still names the slide.
qixString SafeSourceName(const qixString& source)
{
  const qixString redacted = RedactSource(source);
  const std::size_t query = redacted.find('?');
  if (query == qixString::npos) return redacted;
  return redacted.substr(0, query + 1) + RedactQueryPairs(redacted.substr(query + 1));
}

bool IsBrightfieldMode(std::int32_t mode) { return mode == 0 || mode == 12 || mode == 16; }

// Perceived brightness below the middle: a fluorescence-like background.
bool IsDarkColour(const qixVariant& value)
{
  if (value.IsNull()) return false;
  const std::int64_t rgb = value.GetInt64();
  const std::int64_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r * 299 + g * 587 + b * 114 < 128 * 1000;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

qixvImageDocument::qixvImageDocument(std::unique_ptr<qixImage> image, qixvDocumentServices& services,
                                     qixvTextureCache* textureCache, qixvDocumentContainer& owner,
                                     const qixPixelFormat& pixelFormat,
                                     std::shared_ptr<const qixvImageDocumentParts> parts)
    : qixvDocument(&owner, &services),
      // Heard only from the end of the constructor (ListenTo below): the
      // document is built on the loader thread, and a change made meanwhile
      // on the main thread must not reach members that are not there yet.
      qixSettingsChangeListener(services.GetSettingsManager(), std::vector<int>{}),
      m_parts(parts ? std::move(parts) : std::make_shared<qixvImageDocumentParts>()),
      m_image(std::move(image)),
      m_frame(*this, textureCache, pixelFormat),
      m_grid(services.GetSettingsManager())
{
  if (!m_image) throw qixException(8, "qixvImageDocument: no image");
  m_defaultView = m_image->GetDefaultView();
  m_review.GetPlayback().SetSettingsManager(services.GetSettingsManager());
  InitialPosition();
  m_annotations.LoadStates();
  InitImageControls();
  m_frame.StartSpareTileLoader(true);
  // Read the label now, on the loader thread, rather than in the first frame.
  try {
    m_image->GetMetaImage(qixMetadataKey("qixImage", "LabelImage"));
  } catch (const qixException& e) {
    LogFormat("No label image: %s", e.GetMessage().c_str());
  }
  if (m_parts->makeTmaSet) m_tmaSet = m_parts->makeTmaSet(*this, nullptr);
  // Every member is built: from here a change is heard (on the thread that
  // makes it, under the manager's lock), and Refresh reads what was changed
  // before.
  ListenTo(SettingIds());
  Refresh();
}

qixvImageDocumentBuilder qixvImageDocument::Builder(std::shared_ptr<const qixvImageDocumentParts> parts)
{
  return [parts](std::unique_ptr<qixImage> image, qixvDocumentServices& services, qixvRenderingResources& resources,
                 qixvDocumentContainer& container, const qixPixelFormat& format) -> std::unique_ptr<qixvDocument> {
    return std::make_unique<qixvImageDocument>(std::move(image), services, resources.textureCache, container,
                                               format, parts);
  };
}

qixVariant qixvImageDocument::Setting(int id, const qixVariant& fallback) const
{
  qixSettingsManager* settings = GetServices() != nullptr ? GetServices()->GetSettingsManager() : nullptr;
  if (settings == nullptr) return fallback;
  try {
    return settings->GetSetting(id);
  } catch (const qixException&) {
    return fallback;  // not registered (a settings store of another program)
  }
}

void qixvImageDocument::InitialPosition()
{
  const qixString orientation = Setting(kOrientation, qixVariant("source")).GetString(false);
  float base = 0.0f;
  if (orientation == "source") {
    base = Meta(*m_image, "DefaultOrientation").GetFloat();
  } else {
    if (EqualsNoCase(orientation, "right")) base = 180.0f;
    else if (EqualsNoCase(orientation, "top")) base = 90.0f;
    else if (EqualsNoCase(orientation, "bottom")) base = 270.0f;
    base += Meta(*m_image, "Orientation").GetFloat();
  }
  const qixObjectMap<qixVariant> query = ParseQueryString(Meta(*m_image, "InitialPosition").GetString(false), true);
  auto value = [&](const char* name, const qixVariant& fallback) {
    auto it = query.find(name);
    return it == query.end() ? fallback : it->second;
  };
  float angle = 0.0f;
  if (query.find("relativeangle") != query.end())
    angle = -base - value("relativeangle", qixVariant()).GetFloat();
  else
    angle = -value("angle", qixVariant(static_cast<double>(base))).GetFloat();

  const qixSize size = m_image->GetRawPixelDimensions();
  m_navigator.SetImageExtent({size.width, size.height});
  m_navigator.SetLensMagnification(Meta(*m_image, "Lens").GetFloat());
  m_navigator.SetElevationMinimum(-60.0f);
  // Without a view rectangle the fit scale is infinite; the first frame's
  // clamp turns it into the scale at which the whole image fits.
  const float fit = m_navigator.ImageFitScale();
  const float scale = query.find("scale") != query.end() ? value("scale", qixVariant()).GetFloat() : fit;
  const qixPointF centre{value("x", qixVariant(0)).GetFloat(), value("y", qixVariant(0)).GetFloat()};
  m_navigator.SetPosition(centre, scale, angle, value("elevation", qixVariant(0)).GetFloat(),
                          value("mirror", qixVariant(false)).GetBool());
  m_navigator.SetListener(this);
}

void qixvImageDocument::InitImageControls()
{
  qixImage& image = *m_image;
  const qixVariant gammaValue = Meta(image, "DefaultGamma");
  const float gamma = gammaValue.IsNull() ? 1.0f : gammaValue.GetFloat();
  const std::int32_t bits = image.GetBitsPerChannel();
  {
    qixScopedLock lock(m_renderSettings.GetLock());
    qixLutSettings& p = m_renderSettings.parameters;
    const qixLutSettings defaults;
    const float stored = gamma;
    p = defaults;
    // The slide's gamma is what a reset of the adjustments returns to; the
    // view starts at gamma 1 so that the pixels shown are the pixels the
    // library decodes (with or without a colour profile).
    p.defaultGamma = stored;
    p.gamma = 1.0f;
    m_renderSettings.subImages.clear();
    m_renderSettings.MarkChanged();
    ++m_renderSettings.revision;
  }
  auto* zstack = dynamic_cast<qixZStackImageBase*>(&image);
  m_renderSettings.SetZIndex(zstack != nullptr ? zstack->GetDefaultLayerIndex() : 0);
  m_renderSettings.SetBitDepth(bits);

  qixScopedLock lock(m_renderSettings.GetLock());
  const qixVariant count = Meta(image, "NoSubImages");
  const std::int32_t n = count.IsNull() ? 1 : static_cast<std::int32_t>(count.GetInt64());
  if (n <= 1) {
    const qixVariant modeValue = Meta(image, "IlluminationMode");
    const std::int32_t mode = static_cast<std::int32_t>(modeValue.GetInt64());
    qixString name = Meta(image, "FilterSetName").GetString(false);
    if (name.empty()) name = IsBrightfieldMode(mode) ? qixString("[Brightfield]") : Meta(image, "Title").GetString(false);
    const qixVariant wavelength = Meta(image, "WaveLength");
    if (modeValue.IsNull()) {
      if (IsDarkColour(Meta(image, "BackgroundColor")))
        m_renderSettings.AddSubImage(name, 1.0f, -1.0f, wavelength.IsNull() ? -1.0f : wavelength.GetFloat(), bits,
                                     true);
    } else if (mode >= 1 && mode <= 18 && mode != 3 && mode != 8 && mode != 12 && mode != 16) {
      m_renderSettings.AddSubImage(name, 1.0f, -1.0f, wavelength.IsNull() ? 0.0f : wavelength.GetFloat(), bits, true);
    }
  } else {
    const bool mirax = Meta(image, "Format").GetString(false) == "Mirax MRXS Image (mrxs)";
    for (std::int32_t v = 0; v < n; ++v) {
      const std::int32_t mode = static_cast<std::int32_t>(SubMeta(image, "IlluminationMode", v).GetInt64());
      qixString name = SubMeta(image, "FilterSetName", v).GetString(false);
      if (name.empty())
        name = IsBrightfieldMode(mode) ? qixString("[Brightfield]") : SubMeta(image, "Title", v).GetString(false);
      std::int32_t subBits = static_cast<std::int32_t>(SubMeta(image, "BitsPerChannel", v).GetInt64());
      if (subBits == 0) subBits = 8;
      const bool noWavelength = name.rfind("[Brightfield]", 0) == 0 || mirax;
      const float wavelength = noWavelength ? -1.0f : SubMeta(image, "WaveLength", v).GetFloat();
      m_renderSettings.AddSubImage(name, 1.0f, 1.0f, wavelength, subBits, false);
    }
  }
  m_renderSettings.SetDirtyLocked();
}

// ---------------------------------------------------------------------------
// Clone

qixvImageDocument::qixvImageDocument(qixvImageDocument& source, qixvDocumentContainer& owner)
    : qixvDocument(&owner, source.GetServices()),
      qixSettingsChangeListener(source.GetServices() != nullptr ? source.GetServices()->GetSettingsManager()
                                                                : nullptr,
                                std::vector<int>{}),
      m_parts(source.m_parts),
      m_image(std::move(source.m_image)),
      m_navigator(source.m_navigator),
      m_defaultView(source.m_defaultView),
      m_renderSettings(),
      m_frame(*this, source.m_frame),
      m_grid(source.GetServices() != nullptr ? source.GetServices()->GetSettingsManager() : nullptr),
      m_review(*this, source.m_review),
      m_annotations(*this, source.m_annotations)
{
  {
    qixScopedLock lock(source.m_renderSettings.GetLock());
    m_renderSettings.Assign(source.m_renderSettings);
    m_renderSettings.singleChannel = source.m_renderSettings.singleChannel;
  }
  m_renderSettings.SetZIndex(source.m_renderSettings.GetZIndex());
  m_navigator.SetListener(this);
  if (qixvSynchroniser* synchroniser = m_navigator.GetSynchroniser())
    synchroniser->ReplaceNavigator(source.m_navigator, m_navigator);
  if (m_image) m_frame.StartSpareTileLoader(false);  // on the main thread
  if (m_parts->makeTmaSet && source.m_tmaSet) m_tmaSet = m_parts->makeTmaSet(*this, source.m_tmaSet.get());
  ListenTo(SettingIds());
  Refresh();
}

std::unique_ptr<qixvDocument> qixvImageDocument::Clone(qixvDocumentContainer& container)
{
  if (!m_image) return nullptr;
  // The source's loaders read the image: they stop before it moves.
  m_frame.StopTileLoaders();
  std::unique_ptr<qixvDocument> copy(new qixvImageDocument(*this, container));
  m_image.reset();
  return copy;
}

// ---------------------------------------------------------------------------
// Clean-up

qixvImageDocument::~qixvImageDocument()
{
  // No change is heard while the parts go.
  Detach();
  CleanUp();
  m_navigator.SetListener(nullptr);
  m_review.ReleaseBar();
  m_input.GetPointerRecords().Forget(this);
}

void qixvImageDocument::CleanUp()
{
  // Workers read the image and the adjustments: they end first.
  m_frame.ReleaseLoadersAndAssets();
  m_annotations.Clear(m_image != nullptr);
  m_subImageFrames.clear();
  m_transientStates.clear();
  if (m_image) AddToRecentList();
  m_widgets.Release();
  m_image.reset();
  m_frame.ReleaseFrameState();
  m_review.SetReviewPath(nullptr);
  m_exports.Stop();
}

void qixvImageDocument::AddToRecentList()
{
  qixSettingsManager* settings = GetServices() != nullptr ? GetServices()->GetSettingsManager() : nullptr;
  if (settings == nullptr || !m_image) return;
  const qixString file = SafeSourceName(m_image->GetFilename());
  if (file.empty()) return;  // a synthetic slide cannot be opened again
  qixString carried = file + ".|." + GetTitle() + ".|." + file;
  const qixString entry = carried;
  try {
    for (int id = kRecentFirst; id <= kRecentLast; ++id) {
      const qixString old = settings->GetSetting(id).GetString(false);
      if (id == kRecentFirst && EqualsNoCase(old, entry)) return;
      settings->SetSetting(id, qixVariant(carried));
      if (old.empty() || EqualsNoCase(old, entry)) return;
      carried = old;
    }
  } catch (const qixException& e) {
    LogFormat("Recent list not updated: %s", e.GetMessage().c_str());
  }
}

qixString qixvImageDocument::GetTitle()
{
  if (!m_image) return {};
  const qixString title = Meta(*m_image, "Title").GetString(false);
  if (!title.empty()) return title;
  const qixString name = SafeSourceName(m_image->GetName());
  if (name.empty()) return "Mandelbrot";
  // The last part of the path, without a URL's query.
  return qixFilename(name.substr(0, name.find('?'))).GetName();
}

qixSize qixvImageDocument::GetReviewImageSize() const
{
  return m_image ? m_image->GetRawPixelDimensions() : qixSize{};
}

qixAnnotationTransform qixvImageDocument::GetReviewTransform() const
{
  qixAnnotationTransform t;
  const qixSize size = GetReviewImageSize();
  t.nmPerPixelX = m_defaultView.nmPerPixelX;
  t.nmPerPixelY = m_defaultView.nmPerPixelY;
  t.lens = m_defaultView.magnification;
  if (std::isfinite(t.nmPerPixelX) && std::isfinite(t.nmPerPixelY)) {
    t.originX = static_cast<std::int32_t>(std::lround(m_defaultView.centreX - t.nmPerPixelX * size.width * 0.5));
    t.originY = static_cast<std::int32_t>(std::lround(m_defaultView.centreY - t.nmPerPixelY * size.height * 0.5));
  }
  return t;
}
