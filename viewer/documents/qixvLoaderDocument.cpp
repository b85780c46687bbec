/*
 * Opens a slide on a worker thread while the pane shows an animated indicator, then fades that out
 * over the finished document and gives the document to the caller. The worker resolves the source,
 * waits until the first overlay pass has published the pixel format, builds the document and
 * publishes it through the atomic m_finished. From then on the frame methods forward to it, while
 * GetReplacementDocument counts the hand-over frames. Errors are stored as text by the worker and
 * read only once it has stopped. The optional status goes from 0 to 1 on hand-over, or to 2 on an
 * error or an early end.
 */
#include "viewer/documents/qixvLoaderDocument.h"

#include "files/qixFilename.h"
#include "files/qixUrl.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixUrlScheme.h"
#include "image/qixCaseViewImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMandelbrotImage.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvPlaceholderDocument.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/server/qixServeImage.h"

#include <sched.h>

#include <algorithm>

namespace {

constexpr std::int32_t kSettingLoadParent = 50;

// Accepts ASCII letters, digits, "-", "_" and "." only, with explicit ranges so that the locale
// has no say. Empty text is refused, which is also how BuildParentUrl notices a missing context
// id.
bool IsPlainIdentifier(const qixString& text)
{
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// The query of a URL text as written: after the first "?", before "#".
qixString RawQuery(const qixString& text)
{
  const std::size_t question = text.find('?');
  if (question == qixString::npos) return qixString();
  const std::size_t hash = text.find('#', question);
  // Example: "v?a=1#x" gives "a=1"; without a "#" the rest of the text is taken.
  return text.substr(question + 1, hash == qixString::npos ? qixString::npos : hash - question - 1);
}

// A missing manager or a setting that throws gives the fallback, so an unreadable setting can't
// make the load fail.
bool ReadBool(qixSettingsManager* settings, std::int32_t id, bool fallback)
{
  if (settings == nullptr) return fallback;
  try {
    return settings->GetSetting(id).GetBool();
  } catch (const qixException&) {
    return fallback;
  }
}

bool IsBuiltInSlideName(const qixString& text)
{
  // A file that exists under this name wins over the built-in slide.
  const qixFilename name(text);
  return EqualsNoCase(name.GetBaseName(), "mandelbrot") && !name.Exists();
}

}  // namespace

qixString RedactSource(const qixString& source)
{
  // A source may join several parts with "|", and URLs and file names can be mixed, so each part
  // is judged alone. File names pass unchanged.
  const std::vector<qixString> parts = qixString::Split(source, "|", true);
  qixString out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += "|";
    out += IsSupportedUrl(parts[i]) ? qixUrl(parts[i]).GetRedactedUrl() : parts[i];
  }
  return out;
}

qixString EscapeTranslationArgument(const qixString& text)
{
  qixString out;
  out.reserve(text.size());
  // In a translation text "|" separates arguments and "]" ends the token, so a file name holding
  // either would break it; look-alike characters take their place. Both are ASCII and can't occur
  // inside a multi-byte UTF-8 sequence, so copying byte by byte keeps other characters whole.
  for (char c : text) {
    if (c == '|')
      out += "\xC2\xA6";  // U+00A6 BROKEN BAR
    else if (c == ']')
      out += "\xEF\xBC\xBD";  // U+FF3D FULLWIDTH RIGHT SQUARE BRACKET
    else
      out += c;
  }
  return out;
}

qixString CantOpenText(const qixString& source)
{
  // Redaction must come first: it splits the source at "|", and escaping replaces that character.
  return "[CantOpen|" + EscapeTranslationArgument(RedactSource(source)) + "]";
}

bool BuildParentUrl(const qixString& text, qixString& parent)
{
  // Cleared at once, so a refused context id leaves an empty result and not an older URL.
  parent.clear();
  const qixUrl url(text);
  const qixObjectMap<qixVariant> parameters = ParseQueryString(RawQuery(text), true);
  auto find = [&](const char* name) {
    auto it = parameters.find(name);
    return it == parameters.end() ? qixString() : it->second.GetString();
  };
  const qixString context = find("contextid");
  if (!IsPlainIdentifier(context)) return false;
  const qixString auth = find("auth");
  // The parent's query is built anew from two values, and all other parameters are dropped:
  // "objectid=5&contextid=7&auth=x&z=2" becomes "objectid=7&auth=x".
  qixString query = "objectid=" + UrlEncode(context);
  if (!auth.empty()) query += "&auth=" + UrlEncode(auth);
  qixUrl copy = url;
  copy.SetQuery(query);
  parent = copy.GetUrl(true, false);
  return true;
}

qixvSpritePlacement PlaceSprite(std::int32_t w, std::int32_t h, float zoom)
{
  // Fits a 512 by 256 box into 80% of the pane without ever enlarging it. A pane of 1024 by 200
  // allows 1.6 across and 0.625 down, so g is 0.625.
  const float g = std::min({1.0f, static_cast<float>(h) * 0.8f / 256.0f, static_cast<float>(w) * 0.8f / 512.0f});
  qixvSpritePlacement p;
  p.x = static_cast<float>(w) / 2.0f;
  // In panes at least 640 high the sprite sits 224 pixels below the middle, at 624 for a height of
  // 800. Lower panes keep it centred.
  p.y = static_cast<float>(h) / 2.0f + (h >= 640 ? 224.0f : 0.0f);
  p.scale = g * zoom;
  return p;
}

std::int32_t qixvLoaderDocument::HandOverLoads()
{
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this thread may run on, which can be fewer than the machine has. If the
  // call fails, 2 is assumed. Half of them are used, but at least one: 8 gives 4, 1 gives 1.
  const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 2;
  return std::max(1, processors / 2);
}

// ------------------------------------------------------------- lifecycle

qixvLoaderDocument::qixvLoaderDocument(const qixString& source, qixvDocumentServices& services,
                                       qixvRenderingResources& resources, qixvDocumentContainer& owner,
                                       qixvLogos& logos, std::int32_t* status)
    : qixvDocument(&owner, &services),
      m_source(source),
      m_logos(logos),
      m_resources(resources),
      m_status(status),
      m_thread(this, &qixvLoaderDocument::ThreadMethod, "Image document loader thread")
{
  // Started in the body, when the members named above are set, because the worker reads them
  // straight away.
  m_thread.Start();
}

qixvLoaderDocument::~qixvLoaderDocument()
{
  LogMessage("~qixvLoaderDocument() - Start");
  // The worker must be out before anything else goes: it could still publish into m_finished, and
  // a document stored after the exchange below would never be deleted.
  m_thread.Stop();
  m_spriteQuads.reset();
  m_backgroundBuffer.reset();
  // Still set only if the document was never handed over; after a hand-over this deletes null.
  delete m_finished.exchange(nullptr, std::memory_order_acq_rel);
  m_empty.reset();
  // A status still at 0 has seen neither success nor error, so whoever watches it learns here that
  // the load has ended.
  if (m_status != nullptr && *m_status == 0) *m_status = 2;
  LogMessage("~qixvLoaderDocument() - End");
}

std::unique_ptr<qixvDocument> qixvLoaderDocument::Clone(qixvDocumentContainer& container)
{
  // The clone loads the source again from the start. It gets no status pointer, so only the first
  // loader reports to that variable.
  return std::make_unique<qixvLoaderDocument>(m_source, *GetServices(), m_resources, container,
                                              container.GetLogos(), nullptr);
}

void qixvLoaderDocument::RequestStop() { m_thread.RequestStop(); }

// ----------------------------------------------------------------- thread

void qixvLoaderDocument::SetError(const qixString& text)
{
  // Runs on the worker without a lock. That holds because GetError and GetReplacementDocument look
  // at the text only when the thread no longer runs.
  m_errorText = text;
  m_errorWarning = false;
}

void qixvLoaderDocument::ThreadMethod(const std::atomic<bool>& stop)
{
  try {
    std::unique_ptr<qixImage> image = OpenSource(m_source, stop);
    if (image) {
      // The pixel format comes from the device, which RenderOverlays asks in its first pass. The
      // acquire load pairs with the release store there, so the plain m_pixelFormat may be read
      // afterwards. Without the stop test, a loader whose pane is never drawn would wait here for
      // ever.
      while (!m_pixelFormatKnown.load(std::memory_order_acquire) && !stop.load(std::memory_order_acquire))
        SleepMs(1);
      if (stop.load(std::memory_order_acquire)) {
        image.reset();
      } else {
        if (!m_resources.buildImageDocument)
          throw qixException(1028, "qixvLoaderDocument - no builder of image documents", false);
        std::unique_ptr<qixvDocument> document =
            m_resources.buildImageDocument(std::move(image), *GetServices(), m_resources, *GetOwner(), m_pixelFormat);
        // The release store makes the fully built document visible to the acquire loads of the
        // frame methods. Ownership passes to the raw pointer, until GetReplacementDocument or the
        // destructor takes it back.
        if (document) m_finished.store(document.release(), std::memory_order_release);
      }
    } else if (m_errorText.empty() && !stop.load(std::memory_order_acquire)) {
      SetError(CantOpenText(m_source));
    }
  } catch (const qixException& e) {
    // Both handlers turn the exception into text, so none leaves the thread's method. Without a
    // language manager the description is asked for in English.
    qixLanguageManager* language = GetServices()->GetLanguageManager();
    SetError(e.GetDescription(language ? language->GetLanguageName() : qixString("english")));
  } catch (...) {
    SetError(CantOpenText(m_source));
  }
  LogMessage("qixvLoaderDocument::ThreadMethod() - Exiting");
}

std::unique_ptr<qixImage> qixvLoaderDocument::OpenSource(const qixString& text, const std::atomic<bool>& stop)
{
  // Each part goes through OpenSource again; the parts hold no "|" any more, so this nests one
  // level only. A part that returns null is left out and one image is enough to go on, while a
  // part that throws ends the whole load. An error text recorded for a left-out part stays and
  // later goes out as a warning.
  if (text.find('|') != qixString::npos) {
    qixSparseImage::Images kept;
    for (const qixString& part : qixString::Split(text, "|", false)) {
      std::unique_ptr<qixImage> image = OpenSource(part, stop);
      if (image) kept.push_back(std::move(image));
    }
    if (kept.empty()) return nullptr;
    return std::make_unique<qixCaseViewImage>(std::move(kept));
  }
  if (IsSupportedUrl(text)) return OpenServerSource(text, stop);
  if (IsBuiltInSlideName(text))
    return std::make_unique<qixMandelbrotImage>(qixMandelbrotImage::kSlideWidth, qixMandelbrotImage::kSlideHeight);
  return OpenImage(text, 0);
}

std::unique_ptr<qixImage> qixvLoaderDocument::OpenServerSource(const qixString& text, const std::atomic<bool>& stop)
{
  qixUrl url(text);
  // The services' registry, which is what the tab answers too; it is
  // thread-safe, the tab is not.
  qixServeConnectionManager* connections = GetServices()->GetServeConnectionManager();
  if (connections == nullptr)
    throw qixException(1028, "No slide-server connections for " + url.GetRedactedUrl(), false);
  const qixServeConnectionManager::ConnectionPtr connection = connections->GetConnection(url);
  // Changed only after the lookup: GetConnection sees the URL as parsed, while the opening below
  // gets the written scheme.
  url.SetScheme(url.GetWrittenScheme());
  // Blocks only the worker, polling every millisecond until the sign-in is done, cancelled or the
  // loader is stopped.
  while (connection->IsSignInNeeded() && !connection->IsSignInCancelled() && !stop.load(std::memory_order_acquire))
    SleepMs(1);
  // Asked again because the loop has several ways out; only a cancelled sign-in leaves an error
  // text, a stop returns null silently.
  if (connection->IsSignInNeeded() && connection->IsSignInCancelled()) {
    SetError("[SignInCancelled]");
    return nullptr;
  }
  if (stop.load(std::memory_order_acquire)) return nullptr;

  // A slide opened with a context id also has its parent scheduled, unless setting 50 is off; an
  // unreadable setting counts as on. A refused id is only logged, and the slide itself still
  // opens.
  if (url.GetQuery().find("contextid=") != qixString::npos &&
      ReadBool(GetServices()->GetSettingsManager(), kSettingLoadParent, true)) {
    qixString parent;
    if (BuildParentUrl(text, parent))
      GetOwner()->ScheduleUrl(parent);
    else
      LogFormat("qixvLoaderDocument - refused context id of '%s'", url.GetRedactedUrl().c_str());
  }
  // An opener supplied with the resources takes precedence over the standard one.
  if (m_resources.openServeImage) return m_resources.openServeImage(connection, url);
  return OpenServeImage(connection, url, true);
}

// ------------------------------------------------------------------ frame

bool qixvLoaderDocument::IsPlaceholder() { return m_finished.load(std::memory_order_acquire) == nullptr; }

std::int32_t qixvLoaderDocument::Render(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  if (qixvDocument* finished = m_finished.load(std::memory_order_acquire)) finished->Render(device, element);
  return 0;
}

void qixvLoaderDocument::RequestTiles(qixvRenderDevice& device)
{
  qixvDocument* finished = m_finished.load(std::memory_order_acquire);
  if (finished == nullptr) return;
  // Uploads and loads are limited while the indicator is fading, so that tile work leaves time for
  // the animation. Once the fade count is full, zeros are passed in place of these limits.
  // Documents of another type have no such budgets and are just asked for their tiles.
  if (auto* image = dynamic_cast<qixvImageDocument*>(finished)) {
    const bool fading = m_handOver < kHandOverFrames;
    image->Frame().SetTileBudgets(fading ? kHandOverUploads : 0, fading ? HandOverLoads() : 0);
  }
  finished->RequestTiles(device);
}

void qixvLoaderDocument::SetInsets(std::int32_t left, std::int32_t top)
{
  if (qixvDocument* finished = m_finished.load(std::memory_order_acquire)) finished->SetInsets(left, top);
}

std::unique_ptr<qixvDocument> qixvLoaderDocument::GetReplacementDocument(bool& resetElement)
{
  resetElement = false;
  // The fade can't begin before a document is there, so m_handOver stays 0 for as long as loading
  // takes.
  if (m_finished.load(std::memory_order_acquire) == nullptr) return nullptr;
  // Each call moves the fade on by one frame and returns null, so the caller should ask once per
  // frame. The zoom step itself grows by 0.004 a call: from a step of 0, three calls add 0.004,
  // 0.008 and 0.012, in all 0.024.
  if (m_handOver < kHandOverFrames) {
    ++m_handOver;
    m_zoomStep += 0.004f;
    m_zoom += m_zoomStep;
    return nullptr;
  }
  // The exchange leaves null behind, so the destructor can't delete the document the caller now
  // owns.
  std::unique_ptr<qixvDocument> document(m_finished.exchange(nullptr, std::memory_order_acq_rel));
  LogMessage("qixvLoaderDocument::GetReplacementDocument() - Returned a replacement document");
  if (m_status != nullptr) *m_status = 1;
  // An error recorded beside the opened slide goes out with it, as a
  // warning (GetError, same frame).
  if (!m_thread.IsRunning() && !m_errorText.empty()) m_pendingWarning = m_errorText;
  return document;
}

qixvDocumentError qixvLoaderDocument::GetError()
{
  // While the worker runs it may still write the text, so nothing is reported yet.
  if (m_thread.IsRunning()) return {qixString(), true};
  // Goes out once. m_reported then stops the same text from coming back as a plain error in later
  // frames, when m_finished is null again.
  if (!m_pendingWarning.empty()) {
    qixvDocumentError warning{m_pendingWarning, true};
    m_pendingWarning.clear();
    m_reported = true;
    LogFormat("qixvLoaderDocument::GetError() - Returning: '%s'", warning.text.c_str());
    return warning;
  }
  // Beside a finished document (or after its hand-over) the error waits
  // for the hand-over frame.
  if (m_finished.load(std::memory_order_acquire) != nullptr || m_reported || (m_status && *m_status == 1))
    return {qixString(), true};
  if (!m_errorText.empty()) {
    LogFormat("qixvLoaderDocument::GetError() - Returning: '%s'", m_errorText.c_str());
    if (m_status != nullptr) *m_status = 2;
  }
  return {m_errorText, m_errorWarning};
}

void qixvLoaderDocument::ReleaseStatus()
{
  // For an owner whose status variable is about to go away: an undecided load is marked 2, and
  // dropping the pointer prevents later writes.
  if (m_status != nullptr && *m_status == 0) *m_status = 2;
  m_status = nullptr;
}

// -------------------------------------------------------------- indicator

void qixvLoaderDocument::BuildIndicatorQuads(qixvRenderDevice& device)
{
  // All 16 quads are the same 128-pixel square around the origin; only the texture cell differs,
  // taken from a sheet of 4 by 4 pictures. Quad 6 is column 2, row 1: 0.5 to 0.75 across and 0.25
  // to 0.5 down. With four vertices each, quad k starts at vertex 4k, which RenderOverlays counts
  // on.
  std::vector<qixvRectF> rects(16, qixvRectF{-64.0f, -64.0f, 64.0f, 64.0f});
  std::vector<qixvRectF> cells;
  for (std::int32_t k = 0; k < 16; ++k) {
    const float column = static_cast<float>(k % 4);
    const float row = static_cast<float>(k / 4);
    cells.push_back({column * 0.25f, row * 0.25f, (column + 1.0f) * 0.25f, (row + 1.0f) * 0.25f});
  }
  m_spriteQuads = device.CreateVertexBuffer(qixvRenderDevice::MakeQuadListVertices(rects, cells));
}

// Rebuilds the pane's part of the stretched picture as a triangle list whose vertex colours carry
// the image, so no texture is needed to draw it. Positions count from the pane's corner. A pane or
// picture without area, or pixel data shorter than 4 bytes a texel, gives an empty mesh.
std::vector<qixvVertex> BackgroundMesh(const qixvTextureData& picture, const qixvSize& backBuffer,
                                       const qixvRect& pane, std::uint8_t alpha)
{
  const std::int32_t w = pane.Width();
  const std::int32_t h = pane.Height();
  const std::int32_t tw = picture.width;
  const std::int32_t th = picture.height;
  if (w <= 0 || h <= 0 || tw <= 0 || th <= 0 || picture.pixels.GetSize() < static_cast<std::size_t>(tw) * th * 4u)
    return {};
  const float bw = static_cast<float>(std::max(1, backBuffer.width));
  const float bh = static_cast<float>(std::max(1, backBuffer.height));
  const std::uint8_t* texels = picture.pixels.GetData();
  // The bilinear sample at a back-buffer point: texel centres at
  // (i + 0.5) texels, edges clamped.
  const auto sample = [&](float x, float y) {
    // With a back buffer 1000 wide and a picture 500 wide, x = 101 gives 50.5 - 0.5 = 50, the
    // centre of texel 50. The clamp keeps x0 inside the picture, and x1 is limited to the last
    // texel.
    const float u = std::clamp(x / bw * static_cast<float>(tw) - 0.5f, 0.0f, static_cast<float>(tw - 1));
    const float v = std::clamp(y / bh * static_cast<float>(th) - 0.5f, 0.0f, static_cast<float>(th - 1));
    const auto x0 = static_cast<std::int32_t>(u);
    const auto y0 = static_cast<std::int32_t>(v);
    const std::int32_t x1 = std::min(x0 + 1, tw - 1);
    const std::int32_t y1 = std::min(y0 + 1, th - 1);
    const float fx = u - static_cast<float>(x0);
    const float fy = v - static_cast<float>(y0);
    // Alpha comes from the argument; the picture's own fourth byte is not read.
    std::uint32_t colour = static_cast<std::uint32_t>(alpha) << 24;
    for (std::int32_t c = 0; c < 3; ++c) {
      const auto at = [&](std::int32_t tx, std::int32_t ty) {
        return static_cast<float>(texels[(static_cast<std::size_t>(ty) * tw + tx) * 4u + c]);
      };
      const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
      const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
      const auto value = static_cast<std::uint32_t>(std::lround(top + (bottom - top) * fy));
      colour |= std::min<std::uint32_t>(value, 255u) << (8 * c);
    }
    return colour;
  };
  // The cell limits in pixels: the pixel sizes, and the texel limits as
  // the stretch shows them.
  const std::int32_t cellWidth = std::max<std::int32_t>(
      1, std::min<std::int32_t>(kBackgroundCellWidth, static_cast<std::int32_t>(kBackgroundCellTexels * bw / tw)));
  // The lower limit of 1 matters when the picture has far more texels than the buffer has pixels:
  // the cast would give 0, and the row count below divides by this value.
  const std::int32_t cellHeight = std::max<std::int32_t>(
      1,
      std::min<std::int32_t>(kBackgroundCellHeight, static_cast<std::int32_t>(2 * kBackgroundCellTexels * bh / th)));
  // Rounded up so the cells cover the whole pane: 1000 pixels in cells of 64 need 16 columns.
  const std::int32_t columns = (w + cellWidth - 1) / cellWidth;
  const std::int32_t rows = (h + cellHeight - 1) / cellHeight;
  std::vector<qixvVertex> grid;
  grid.reserve(static_cast<std::size_t>(columns + 1) * (rows + 1));
  for (std::int32_t j = 0; j <= rows; ++j) {
    // Multiplying before dividing puts the first line on 0 and the last exactly on h, with the
    // remainder spread between them. The 64-bit product can't overflow.
    const float y = static_cast<float>(static_cast<std::int64_t>(h) * j / rows);
    for (std::int32_t i = 0; i <= columns; ++i) {
      const float x = static_cast<float>(static_cast<std::int64_t>(w) * i / columns);
      // The picture spans the whole back buffer, so the pane's origin is added for the sample but
      // not for the position.
      grid.push_back({x, y, 1.0f, sample(static_cast<float>(pane.left) + x, static_cast<float>(pane.top) + y), 0.0f,
                      0.0f});
    }
  }
  std::vector<qixvVertex> mesh;
  mesh.reserve(static_cast<std::size_t>(columns) * rows * 6u);
  for (std::int32_t j = 0; j < rows; ++j) {
    for (std::int32_t i = 0; i < columns; ++i) {
      const qixvVertex& a = grid[static_cast<std::size_t>(j) * (columns + 1) + i];
      const qixvVertex& b = grid[static_cast<std::size_t>(j) * (columns + 1) + i + 1];
      const qixvVertex& c = grid[static_cast<std::size_t>(j + 1) * (columns + 1) + i];
      const qixvVertex& d = grid[static_cast<std::size_t>(j + 1) * (columns + 1) + i + 1];
      // Two triangles share the diagonal from a to d and wind the same way, six vertices a cell,
      // matching the reserve above.
      mesh.insert(mesh.end(), {a, b, d, a, d, c});
    }
  }
  return mesh;
}

void qixvLoaderDocument::DrawHandOverBackground(qixvRenderDevice& device, const qixvRect& viewport, float alpha,
                                                float g)
{
  // The background is stretched over the whole back buffer, as the
  // container draws it; only the pane's part of it is drawn, as the vertex
  // colours of its mesh.
  const qixvSize size = device.GetSize();
  m_logos.GetBackground(device);
  const auto opacity = static_cast<std::uint8_t>(alpha * 255.0f);
  if (const qixvTextureData* picture = m_logos.GetBackgroundPixels()) {
    // Sampling the picture is the costly part, so it is repeated only when the pane or the back
    // buffer changes. During the fade only the alpha byte of the existing vertices is rewritten;
    // the buffer is made again in both cases.
    const bool remake = !(m_targetPane == viewport) || !(m_targetSize == size);
    if (remake) {
      m_backgroundMesh = BackgroundMesh(*picture, size, viewport, opacity);
      m_targetPane = viewport;
      m_targetSize = size;
    } else if (opacity != m_backgroundAlpha) {
      for (qixvVertex& vertex : m_backgroundMesh) vertex.colour = (vertex.colour & 0x00FFFFFFu) | (opacity << 24);
    }
    if (remake || opacity != m_backgroundAlpha || !m_backgroundBuffer) {
      m_backgroundBuffer.reset();
      if (!m_backgroundMesh.empty())
        m_backgroundBuffer =
            device.CreateVertexBuffer(m_backgroundMesh.data(), static_cast<std::int32_t>(m_backgroundMesh.size()));
      m_backgroundAlpha = opacity;
    }
  }
  const float texel = device.GetTexelOffset();
  const std::uint32_t colour = (static_cast<std::uint32_t>(opacity) << 24) | 0x00FFFFFFu;
  device.SetMatrix(2, qixvMatrix::Identity());
  device.SetMatrix(1, qixvMatrix::Translation(texel, texel));
  if (m_backgroundBuffer) {
    device.SetTexture(nullptr);
    device.SetDrawMode(qixvDrawDiffuse, 0);
    device.SetVertexBuffer(m_backgroundBuffer.get());
    device.Draw(qixvTriangleList, 0, static_cast<std::int32_t>(m_backgroundMesh.size()));
  }
  device.SetDrawMode(qixvDrawFactor, colour);
  // Unlike the mesh, whose vertices already count from the pane's corner, the logo quad has the
  // pane's origin subtracted here.
  device.SetMatrix(1, qixvMatrix::Translation(texel - static_cast<float>(viewport.left),
                                              texel - static_cast<float>(viewport.top)));
  device.SetMatrix(2, qixvMatrix::Scaling(g, g));
  if (qixvTexture* logo = m_logos.GetLogo()) {
    if (qixvVertexBuffer* quad = GetOwner()->GetLogoQuad()) {
      device.SetTexture(logo);
      device.SetVertexBuffer(quad);
      device.Draw(qixvTriangleStrip, 0, 4);
    }
  }
  // Reset so that the logo's scale doesn't carry over into later draws.
  device.SetMatrix(2, qixvMatrix::Identity());
}

std::int32_t qixvLoaderDocument::RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  qixvDocument* finished = m_finished.load(std::memory_order_acquire);
  // Drawn first, so the fading indicator lies above the slide's own overlays.
  if (finished != nullptr) finished->RenderOverlays(device, element);

  const qixvRect viewport = device.GetViewport();
  const std::int32_t w = viewport.Width();
  const std::int32_t h = viewport.Height();
  // A rectangle without width stands for "no pane recorded yet".
  if (m_firstRect.left == m_firstRect.right) {
    m_firstRect = viewport;
    m_currentRect = viewport;
  } else if (!(viewport == m_firstRect)) {
    m_currentRect = viewport;
  }
  const float g = std::min({1.0f, static_cast<float>(h) * 0.8f / 256.0f, static_cast<float>(w) * 0.8f / 512.0f});

  // Relaxed is enough here because this thread is the one that sets the flag. The format must be
  // written before the release store, since the waiting worker reads it as soon as it sees true.
  if (!m_pixelFormatKnown.load(std::memory_order_relaxed)) {
    m_pixelFormat = device.GetPixelFormat();
    m_pixelFormatKnown.store(true, std::memory_order_release);
  }
  if (!m_spriteQuads) BuildIndicatorQuads(device);
  if (!m_empty) {
    m_empty = std::make_unique<qixvPlaceholderDocument>(GetOwner(), GetServices(), m_logos);
    m_currentRect = viewport;
  }

  // Falls evenly from 1 at the start of the hand-over to 0 at its end, and stays 1 while loading.
  const float alpha = static_cast<float>(kHandOverFrames - m_handOver) / static_cast<float>(kHandOverFrames);
  if (finished != nullptr && !(alpha > 0.0f)) {
    // The hand-over's last frame shows the slide alone: every layer above
    // it would be drawn at zero opacity.
    m_lastSprite = PlaceSprite(w, h, m_zoom);
    ++m_frames;
    return 0;
  }
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(w), static_cast<float>(h)));
  if (finished != nullptr) DrawHandOverBackground(device, viewport, alpha, g);

  // The empty document centres its logo in the pane's rectangle, in
  // viewport pixels.
  m_empty->SetZoom(m_zoom);
  m_empty->SetOpacity(alpha);
  m_empty->SetRect(m_currentRect);
  m_empty->Render(device, element);
  // The rectangle applies to this one draw and is emptied again afterwards.
  m_empty->SetRect(qixvRect());

  const std::uint32_t colour = (static_cast<std::uint32_t>(alpha * 255.0f) << 24) | 0x00FFFFFFu;
  device.SetDrawMode(qixvDrawFactor, colour);
  // Set again, so the indicator doesn't depend on the matrices left by the empty document's
  // drawing.
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(w), static_cast<float>(h)));
  m_lastSprite = PlaceSprite(w, h, m_zoom);
  const float s = m_lastSprite.scale;
  // A pane without area gives a scale of 0, by which the translation below would divide.
  if (s > 0.0f) {
    const float texel = device.GetTexelOffset();
    device.SetMatrix(2, qixvMatrix::Scaling(s, s));
    // The position is divided by s because the scale applies to the translation too: 400 at a
    // scale of 0.8 is passed as 500 and ends at 400.
    device.SetMatrix(1, qixvMatrix::Translation(m_lastSprite.x / s + texel, m_lastSprite.y / s + texel));
    if (qixvTexture* working = m_logos.GetWorking()) {
      device.SetTexture(working);
      device.SetVertexBuffer(m_spriteQuads.get());
      // Each picture stays for two frames, so the 16 pictures repeat after 32. Frame 7 shows quad
      // 3, which starts at vertex 12.
      device.Draw(qixvTriangleStrip, ((m_frames % 32) / 2) * 4, 4);
    }
    device.SetMatrix(2, qixvMatrix::Identity());
  }
  ++m_frames;
  return 0;
}
