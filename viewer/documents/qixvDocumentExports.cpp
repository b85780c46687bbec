// The export jobs of an image document: the pane or one grid cell as an image, the
// export queue stepped inside the frames, the label and slide images, the
// track map, the position history, the annotations and an annotation's
// graph data.
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvImageDocument.h"

#include "files/qixFilename.h"
#include "foundation/qixAngle.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "foundation/qixWaitCursor.h"
#include "image/qixImageWriters.h"
#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvLoaderDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Turns export requests into files, either inside the call or as a job spread over frames. Grid
// cells, label and slide images, the history and the CSV files are handled within the call. Queued
// images and the track map become an exporter in m_exportJob, which StepExport advances from the
// frame's tile request pass. QueueExport fills the queue, StartNextExport takes its front, and the
// end of a job leads back to StartNextExport until nothing waits. A per-sub-image run switches the
// same sub-image flags the pane is drawn with, so they are saved beforehand and put back when the
// queue runs dry.
const char* const kClipboardTarget = "|clipboard|";

}  // namespace

// Rounds the four edges, not the width and height, so rectangles that share an edge still share it
// after scaling. The size can therefore differ from the rounded product: edges 11 and 22 at factor
// 0.4 become 4 and 9, a width of 5, although 11 * 0.4 rounds to 4.
qixRect ScaleRect(const qixRect& rect, double factor)
{
  return {qixRounding::RoundToInt32(rect.left * factor), qixRounding::RoundToInt32(rect.top * factor), qixRounding::RoundToInt32(rect.right * factor),
          qixRounding::RoundToInt32(rect.bottom * factor)};
}

// Makes one path component out of free text such as a title or a sub-image name. The result is
// never empty, holds no ".." and starts with neither a dot nor a space.
qixString MakeExportFileComponent(const qixString& text)
{
  qixString safe = MakeSafeFileName(text);
  // Each pass shortens the text by one character, so the loop ends, and searching again from the
  // start catches longer runs: "a...b" becomes "a..b", then "a.b".
  for (std::size_t at = safe.find(".."); at != qixString::npos; at = safe.find(".."))
    safe.replace(at, 2, ".");
  while (!safe.empty() && (safe.front() == '.' || safe.front() == ' ')) safe.erase(0, 1);
  while (!safe.empty() && safe.back() == ' ') safe.pop_back();
  // A name made up of nothing but dots and spaces ends up empty here and still needs something to
  // be saved under.
  return safe.empty() ? qixString("image") : safe;
}

// The writer's name for the path, or an empty string when no writer matches or the matching entry
// cannot create one. Callers use the empty answer to refuse a file type.
qixString ExportFileType(const qixString& path)
{
  const qixImageWriterEntry* writer = FindImageWriterFor(path);
  return writer != nullptr && writer->create != nullptr ? qixString(writer->name) : qixString();
}

// ---------------------------------------------------------------------------
// Helpers

qixvDocumentExports::qixvDocumentExports(qixvImageDocument& document) : m_document(document) {}

qixvDocumentExports& GetDocumentExports(qixvImageDocument& document) { return document.Exports(); }

// Forgets the done pointer without writing to it, so whoever passed it to StartExport gets no
// answer from a job ended this way.
void qixvDocumentExports::Stop()
{
  m_exportQueue.clear();
  m_exportDone = nullptr;
  m_exportJob.reset();
}

// Tests the document's own slide only; ExportMetaImage checks another image separately. With quiet
// set the refusal is returned without a message.
bool qixvDocumentExports::MayCopyOrExport(bool quiet)
{
  if (!DeniesCopyAndExport(m_document.GetImage(false))) return true;
  if (!quiet) m_document.ShowMessage("info", "[CopyExportDisabled]");
  return false;
}

qixString qixvDocumentExports::GetImageFilename() const
{
  const qixImage* image = m_document.GetImage(false);
  return image != nullptr ? image->GetFilename() : qixString();
}

// Falls back to the key itself when there are no services, no language manager or no translation,
// so a proposed file name always has its middle part.
qixString qixvDocumentExports::Term(const qixString& key) const
{
  qixvDocumentServices* services = m_document.GetServices();
  qixLanguageManager* languages = services != nullptr ? services->GetLanguageManager() : nullptr;
  if (languages == nullptr) return key;
  const qixString term = languages->GetTerm(key);
  return term.empty() ? key : term;
}

qixString qixvDocumentExports::DefaultExportName(const qixString& termKey, bool withTime)
{
  qixString name = m_document.GetTitle() + " - " + Term(termKey);
  if (withTime) name += " - " + qixDateTime::Now().Format(15, 0);
  // The joined name is cleaned as a whole, because the title and the translated term can both hold
  // characters that do not belong in a file name.
  return MakeExportFileComponent(name);
}

// Null when the document has no parts or they supply no exporter factory; callers must check
// before using the result.
std::unique_ptr<qixvImageExporter> qixvDocumentExports::MakeImageExporter()
{
  if (m_document.GetParts() == nullptr || !m_document.GetParts()->makeImageExporter) return nullptr;
  return m_document.GetParts()->makeImageExporter(m_document);
}

void qixvDocumentExports::SetSubImageEnabled(std::int32_t index, bool enabled)
{
  // An index outside the present list is ignored, so putting back saved flags does no harm if the
  // list has become shorter since.
  if (index < 0 || index >= m_document.GetRenderSettings().GetSubImageCount()) return;
  qixLutSettings& subImage = m_document.GetRenderSettings().subImages[static_cast<std::size_t>(index)];
  if (subImage.enabled == enabled) return;
  subImage.enabled = enabled;
  // The revision goes up only on a real change; a flag that already has the wanted value returns
  // above and marks nothing as changed.
  ++m_document.GetRenderSettings().revision;
  m_document.GetRenderSettings().MarkChanged();
}

// ---------------------------------------------------------------------------
// The pane or a grid cell

void qixvDocumentExports::ExportImage(const qixString& target, bool gridCell)
{
  // The image test comes first, so without an image no message about copying appears.
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport()) return;
  if (gridCell) {
    ExportGridCell(target);
    return;
  }
  const qixvRect view = m_document.GetNavigator().GetViewRect();
  // A named target goes to the container, which exports the view rectangle of the screen. Only an
  // empty target opens the export window.
  if (!target.empty()) {
    if (qixvDocumentContainer* owner = m_document.GetOwner()) owner->ExportScreen(target, view);
    return;
  }
  if (m_document.GetParts() == nullptr || !m_document.GetParts()->openExportWindow) return;
  const qixPosition& position = m_document.GetNavigator().GetPosition();
  // The scale counts stored pixels per screen pixel, so a lens of 40 at scale 4 shows the slide at
  // 10 times. A scale of 0 gives 0 instead of a division by zero.
  const float magnification = position.scale > 0 ? m_document.GetNavigator().GetLensMagnification() / position.scale : 0.0f;
  const float minimum = m_document.GetNavigator().GetMinimumScale();
  // How far the present scale lies above the smallest one: scale 4 with a minimum of 0.5 gives 8.
  // Without a usable minimum the factor is 1.
  const float zoom = minimum > 0 ? position.scale / minimum : 1.0f;
  m_document.GetParts()->openExportWindow(m_document, {0, 0, view.Width(), view.Height()}, magnification, zoom);
}

void qixvDocumentExports::ExportGridCell(const qixString& requested)
{
  if (!m_document.GetGrid().IsActive()) return;
  const qixvPointerRecords& records = m_document.Input().GetPointerRecords();
  // The cell is the one under the last pointer position recorded for this document. If the pointer
  // was never recorded here there is no cell to export, and the call ends silently.
  const auto pointer = records.last.find(&m_document);
  if (pointer == records.last.end()) return;
  const qixString cell = m_document.GetGrid().GetCellName(static_cast<float>(pointer->second.x),
                                            static_cast<float>(pointer->second.y));
  if (cell.empty()) return;
  qixString target = requested;
  // An empty target asks the user; a cancelled dialog or an empty answer ends the export without a
  // message.
  if (target.empty()) {
    qixvDocumentContainer* owner = m_document.GetOwner();
    if (owner == nullptr || !owner->ShowFileDialog(target, qixvFileImages, "[ExportImage]", "", "") ||
        target.empty())
      return;
  }
  const bool clipboard = target == kClipboardTarget;
  // An unknown file type is refused before anything is rendered or written.
  if (!clipboard && ExportFileType(target).empty()) {
    m_document.ShowMessage("error", "[ExportUnknownFileType|" + EscapeTranslationArgument(target) + "]");
    return;
  }
  try {
    const qixSize stored = m_document.GetImage(false)->GetRawPixelDimensions();
    // The grid counts from the middle of the image while the copy below counts from its top left
    // corner, hence the added half size. In an image 1000 wide, a centre at x = -200 lies at
    // stored pixel 300.
    const qixvGridPoint centre = m_document.GetGrid().GetCellCentre(cell);
    const qixPoint middle{qixRounding::RoundToInt32(centre.x + qixRounding::RoundToInt32(stored.width / 2.0)),
                          qixRounding::RoundToInt32(centre.y + qixRounding::RoundToInt32(stored.height / 2.0))};
    const qixSize cellSize{qixRounding::RoundToInt32(m_document.GetGrid().GetCellWidth()),
                           qixRounding::RoundToInt32(m_document.GetGrid().GetCellHeight())};
    const qixRect source = CentredRect(middle, cellSize);
    qixSize output = cellSize;
    // Cell sizes are rounded to whole pixels, so a very small cell can come out as 0 and has no
    // picture to give.
    if (output.width < 1 || output.height < 1) return;
    // The clipboard and files have separate settings for the longest side. The default is
    // negative, which means the cell is exported at its stored size.
    const std::int64_t limit =
        m_document.Setting(clipboard ? kClipboardScale : kExportScale, qixVariant(static_cast<std::int64_t>(-6000))).GetInt();
    qixWaitCursor wait;
    // A limit of 0 would ask for an empty picture: only a positive limit
    // scales.
    const bool scaled = limit > 0 && (output.width > limit || output.height > limit);
    // The longer side becomes the limit and the other follows the aspect: 3000 x 1500 with a limit
    // of 1000 gives 1000 x 500. A very thin cell such as 5000 x 2 would round to a height of 0, so
    // both sides are held at 1 or more.
    if (scaled) {
      const double l = static_cast<double>(limit);
      if (output.width < output.height)
        output = {qixRounding::RoundToInt32(l * output.width / output.height), static_cast<std::int32_t>(limit)};
      else
        output = {static_cast<std::int32_t>(limit), qixRounding::RoundToInt32(l * output.height / output.width)};
      output.width = std::max(output.width, 1);
      output.height = std::max(output.height, 1);
    }
    // The buffer has 8 bits per channel whatever the slide's depth, which is why the window is
    // converted further down before it is applied.
    qixRawBufferImage raw(output, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
    qixImageOptions options;
    m_document.GetRenderSettings().ToRenderProperties(options);
    options["zindex"] = m_document.GetRenderSettings().GetZIndex();
    if (scaled)
      m_document.GetImage(false)->ScaleFromROIToROI(raw, source, {0, 0, output.width, output.height}, options);
    else
      m_document.GetImage(false)->CopyFromROI(raw, {source.left, source.top}, options);

    // The display adjustments, the window taken from the state's depth to
    // the picture's 8 bits.
    qixLutSettings look = m_document.GetRenderSettings().parameters;
    // The largest value of the input depth, 4095 for 12 bits. A high of 2048 then becomes 2048 *
    // 255 / 4095 = 127, with the fraction cut off. The products are formed in 64 bits because a
    // 30-bit value times 255 does not fit into 32.
    const std::int64_t top = (std::int64_t{1} << std::clamp(look.inputBits, 1, 30)) - 1;
    look.low = static_cast<std::int32_t>(static_cast<std::int64_t>(look.low) * 255 / top);
    look.high = static_cast<std::int32_t>(static_cast<std::int64_t>(look.high) * 255 / top);
    // Must change together with low and high: they are now on the 0 to 255 scale and would be read
    // wrongly against the old depth.
    look.inputBits = 8;
    qixLut lut(look);
    lut.SetBitDepths(8, 8);
    raw.ApplyLuts(lut);

    // Escaped because the name becomes an argument inside a message whose parts are separated by
    // "|".
    const qixString name = EscapeTranslationArgument(cell);
    if (clipboard) {
      raw.CopyToClipboard(qixEmptyOptions);
      m_document.ShowMessage("info", scaled ? "[GridCellCopiedScaled|" + name + "|" + std::to_string(output.width) + "|" +
                                       std::to_string(output.height) + "]"
                                 : "[GridCellCopied|" + name + "]");
      return;
    }
    raw.SaveAs(target, qixEmptyOptions);
    const qixString file = EscapeTranslationArgument(target);
    m_document.ShowMessage("info", scaled ? "[GridCellExportedScaled|" + name + "|" + file + "|" +
                                     std::to_string(output.width) + "|" + std::to_string(output.height) + "]"
                               : "[GridCellExported|" + name + "|" + file + "]");
  } catch (const qixException& e) {
    if (qixvDocumentContainer* owner = m_document.GetOwner()) owner->ShowError("error", e);
  }
}

// ---------------------------------------------------------------------------
// The export queue

bool qixvDocumentExports::QueueExport(const qixString& file, float scale, const qixRect& region, std::int32_t dpi,
                                    bool perSubImage)
{
  // Refused before anything is touched, so a rejected request leaves a running export and its
  // queue as they were.
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport()) return false;
  // A running per-sub-image export gives the flags back before anything
  // new saves them again.
  m_exportQueue.clear();
  m_exportDone = nullptr;
  m_exportJob.reset();
  for (const auto& [index, enabled] : m_savedSubImageFlags) SetSubImageEnabled(index, enabled);
  m_savedSubImageFlags.clear();

  const std::int32_t count = m_document.GetRenderSettings().GetSubImageCount();
  // A sub-image index of -1 marks a job that leaves the flags alone and exports the slide as it is
  // shown. An image without sub-images takes this path even if one file per sub-image was asked
  // for.
  if (!perSubImage || count == 0) {
    m_exportQueue.push_back({file, -1});
  } else {
    // One file per sub-image next to the requested one: "scans/a.png" with a sub-image named "Red"
    // gives "scans/a - Red.png".
    const qixFilename path(file);
    const qixString stem = path.GetNameWithoutExtension();
    const qixString extension = path.GetExtension(true);
    for (std::int32_t i = 0; i < count; ++i) {
      qixString name = stem + " - " + MakeExportFileComponent(m_document.GetRenderSettings().GetSubImageName(i));
      if (!extension.empty()) name += "." + extension;
      m_exportQueue.push_back({path.GetSibling(name), i});
      // Taken before the first job starts, since that job already switches the other sub-images
      // off.
      m_savedSubImageFlags[i] = m_document.GetRenderSettings().subImages[static_cast<std::size_t>(i)].enabled;
    }
  }
  m_exportScale = scale;
  m_exportRegion = region;
  // StartNextExport casts this to 16 bits: 70000 would wrap to 4464 without the clamp, and 0 is
  // raised to 1.
  m_exportDpi = std::clamp(dpi, 1, 65535);
  return StartNextExport();
}

// Takes the view, scale bar, annotations and grid at the moment a job starts, not when it was
// queued. If the user moves the view between two files of a queue, the later file shows the new
// place.
bool qixvDocumentExports::StartNextExport()
{
  if (m_exportQueue.empty()) {
    for (const auto& [index, enabled] : m_savedSubImageFlags) SetSubImageEnabled(index, enabled);
    m_savedSubImageFlags.clear();
    return false;
  }
  const ExportJob job = m_exportQueue.front();
  std::unique_ptr<qixvImageExporter> exporter = MakeImageExporter();
  // Written as a negation so that a scale that is not a number is refused along with 0 and
  // negative ones; the position's scale is divided by it below.
  if (!exporter || !(m_exportScale > 0)) {
    LogMessage("No image exporter: the export queue is dropped");
    m_exportQueue.clear();
    // Calls itself once more with the queue now empty, which puts the saved flags back and returns
    // false.
    return StartNextExport();
  }
  // Only the job's own sub-image stays on. The next job sets all flags anew, so nothing has to be
  // restored between two files.
  if (job.subImage != -1)
    for (std::int32_t i = 0; i < m_document.GetRenderSettings().GetSubImageCount(); ++i) SetSubImageEnabled(i, i == job.subImage);

  // The scale is divided and the size multiplied by the same factor, so the export covers the same
  // part of the slide with more pixels. An 800 wide pane at scale 4 exported at factor 2 is 1600
  // wide at scale 2; both span 3200 stored pixels.
  qixPosition position = m_document.GetNavigator().GetPosition();
  position.scale /= m_exportScale;
  const qixvRect view = m_document.GetNavigator().GetViewRect();
  const qixPoint size = ScalePointRounded({view.Width(), view.Height()}, m_exportScale);
  exporter->Start(job.file, position, {size.x, size.y}, static_cast<std::uint16_t>(m_exportDpi),
                  ScaleRect(m_exportRegion, m_exportScale));
  if (m_document.Annotations().AreAnnotationsShown()) exporter->SetAnnotations(&m_document.Annotations().GetAnnotations());
  // The bar the view shows by its settings, whether or not a bar widget
  // is drawn over the pane.
  if (const qixString style = m_document.Widgets().GetScaleBarStyle(); !style.empty())
    exporter->SetScaleBar(style, static_cast<std::int32_t>(m_document.Setting(qixvImageDocument::kScaleBarLength, qixVariant(200)).GetInt()),
                          view.Width());
  // The pane's own frame fills its grid through the same call, so the grid is exported under the
  // same conditions and with the same geometry as it is shown.
  if (qixvExportGrid grid; m_document.Frame().GetSceneGrid(grid)) exporter->SetGrid(grid);
  InstallExporter(std::move(exporter));
  // The entry leaves the queue once its job is installed, so GetExportQueue lists the waiting
  // files without the running one.
  m_exportQueue.erase(m_exportQueue.begin());
  return true;
}

// The one way a job becomes the running one. It replaces and destroys any earlier job and restarts
// the frame count, so each new job gets its own settling frames. The progress window is optional.
void qixvDocumentExports::InstallExporter(std::unique_ptr<qixvExporter> job)
{
  m_exportJob = std::move(job);
  m_exportFrames = 0;
  const qixvImageDocumentParts* parts = m_document.GetParts();
  if (parts != nullptr && parts->exportProgress) parts->exportProgress->Show("[ExportProgressTitle]");
}

// The pointer is kept, not copied from, so the flag must stay alive until the job ends or is
// replaced. It is set after the install, and an earlier job's pointer is overwritten without an
// answer.
void qixvDocumentExports::StartExport(std::unique_ptr<qixvExporter> job, bool* done)
{
  InstallExporter(std::move(job));
  m_exportDone = done;
}

void qixvDocumentExports::StepExport(qixvRenderDevice& device)
{
  // The first frames settle the view before an export reads it.
  if (!m_exportJob) {
    // Reached one step after the last job ended. Until then the flag keeps NeedsFrames true, so
    // the frame that shows the hidden progress window or the error does get drawn.
    m_endShown = false;
    return;
  }
  // Three calls only count; the fourth is the first to update the job.
  if (++m_exportFrames <= 3) return;
  const qixvImageDocumentParts* parts = m_document.GetParts();
  qixvExportProgress* progress = parts != nullptr ? parts->exportProgress.get() : nullptr;
  const bool cancelled = progress != nullptr && progress->IsCancelled();
  // Cancelling is tested first, so a cancelled job does no further work in this step.
  const bool ended = cancelled || m_exportJob->Update(device);
  if (!ended && !m_exportJob->HasFailed()) {
    if (progress != nullptr) progress->SetProgress(m_exportJob->GetProgress(), m_exportJob->GetProgressText());
    std::vector<qixvTileNode*> now = m_exportJob->GetCurrentTileRequests();
    std::vector<qixvTileNode*> later = m_exportJob->GetLaterTileRequests();
    // While a job runs the frame's Render sets no requests of its own, so the job's tiles are what
    // the loader processes right after this step. An export that waits for tiles would not advance
    // without this.
    m_document.Frame().GetCurrentTileLoader()->SetRequests(now, later);
    return;
  }
  const bool failed = m_exportJob->HasFailed();
  if (failed && !cancelled) m_document.ShowMessage("error", m_exportJob->GetErrorText());
  // A cancelled export did not deliver its file either; the rest of the
  // queue goes with it.
  if (m_exportDone != nullptr) *m_exportDone = !failed && !cancelled;
  // Cleared before the next job starts, so the end of a later file cannot write to a flag that
  // belonged to this one.
  m_exportDone = nullptr;
  m_exportJob.reset();
  m_endShown = true;
  // Must come before StartNextExport, which then finds nothing waiting and puts the sub-image
  // flags back.
  if (cancelled) m_exportQueue.clear();
  // A failed job does not stop the queue: the next file still starts. The progress window is
  // hidden only when no job follows.
  if (!StartNextExport() && progress != nullptr) progress->Hide();
}

// ---------------------------------------------------------------------------
// Label and slide images

void qixvDocumentExports::ExportMetaImage(qixImage* image, const char* termKey, const char* titleKey,
                                        const char* metaImage)
{
  // A given image may be another one than the document's slide; null stands for the slide.
  qixImage* source = image != nullptr ? image : m_document.GetImage(false);
  // Both the document's slide and the source must allow the export. MayCopyOrExport has already
  // shown the message if the slide forbids it, so the message below is for the case where only the
  // given image does, and it appears once.
  if (source == nullptr || !MayCopyOrExport() || DeniesCopyAndExport(source)) {
    qixImage* slide = m_document.GetImage(false);
    if (source != nullptr && source != slide && DeniesCopyAndExport(source) && !DeniesCopyAndExport(slide))
      m_document.ShowMessage("info", "[CopyExportDisabled]");
    return;
  }
  qixString base;
  if (image != nullptr) {
    // Another image is named by its base file name without folder and extension, while the
    // document's own slide uses its title.
    qixFilename name(source->GetMetadata(qixImageKeys::BaseFilename).GetString(false));
    name.RemoveExtension();
    base = qixFilename(name).GetName();
  } else {
    base = m_document.GetTitle();
  }
  const qixString proposed = MakeExportFileComponent(base + " - " + Term(termKey));
  qixvDocumentContainer* owner = m_document.GetOwner();
  qixString target;
  if (owner == nullptr || !owner->ShowFileDialog(target, qixvFileImages, titleKey, proposed, "") || target.empty())
    return;
  try {
    qixImage* picture = source->GetMetaImage(qixMetadataKey("qixImage", metaImage));
    // A source without such an image ends silently, after the dialog has been answered.
    if (picture == nullptr) return;
    if (ExportFileType(target).empty()) {
      m_document.ShowMessage("error", "[ExportUnknownFileType|" + EscapeTranslationArgument(target) + "]");
      return;
    }
    picture->SaveAs(target, qixEmptyOptions);
  } catch (const qixException& e) {
    // The owner cannot be null here, since the dialog above was shown through it.
    owner->ShowError("error", e);
  }
}

void qixvDocumentExports::ExportLabel(qixImage* image)
{
  ExportMetaImage(image, "DefaultExportLabelName", "[ExportLabel]", "LabelImage");
}

void qixvDocumentExports::ExportSlideImage(qixImage* image)
{
  ExportMetaImage(image, "DefaultExportSlideImageName", "[ExportSlideImage]", "SlideImage");
}

// ---------------------------------------------------------------------------
// Track map

void qixvDocumentExports::AskExportTrackMap()
{
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport()) return;
  qixvDocumentContainer* owner = m_document.GetOwner();
  qixString target;
  if (owner == nullptr ||
      !owner->ShowFileDialog(target, qixvFileImages, "[ExportImage]", DefaultExportName("DefaultFilenameTrackMap", true),
                             "") ||
      target.empty())
    return;
  ExportTrackMap(target);
}

// Can also be called without the dialog, so it repeats the checks of AskExportTrackMap.
bool qixvDocumentExports::ExportTrackMap(const qixString& target)
{
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport()) return false;
  const qixSize stored = m_document.GetImage(false)->GetRawPixelDimensions();
  if (stored.width < 1 || stored.height < 1) return false;
  // The view's angle goes to the nearest quarter turn: 130 degrees is 1.44 quarters, so 1, and the
  // map is drawn at 90.
  const double quarterTurns = qixRounding::RoundToInt32(m_document.GetNavigator().GetPosition().angle / 90.0);
  const float angle = NormalizeAngle(static_cast<float>(quarterTurns * 90.0));
  // The scale brings the longer side to 1024 pixels: a slide of 40000 x 20000 gets 39.06 stored
  // pixels per output pixel.
  const qixPosition position(0.0f, 0.0f, static_cast<float>(std::max(stored.width, stored.height) / 1024.0), angle);
  m_exportDone = nullptr;
  m_exportJob.reset();
  std::unique_ptr<qixvImageExporter> exporter = MakeImageExporter();
  if (!exporter) return false;
  const qixSize fitted = FitSize(stored, {1024, 1024});
  // A quarter turn swaps the sides and can make them negative: 1024 x 512 turned by 90 degrees has
  // the extents 512 and 1024. The absolute values below make them usable as a size.
  const qixPoint turned = RotateVector({fitted.width, fitted.height}, angle);
  exporter->Start(target, position, {std::abs(turned.x), std::abs(turned.y)}, 96, {});
  exporter->SetTrackMap(&m_document.TrackMap().GetTrackMapData());
  InstallExporter(std::move(exporter));
  return true;
}

// ---------------------------------------------------------------------------
// History

void qixvDocumentExports::ExportHistory()
{
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport()) return;
  qixvDocumentContainer* owner = m_document.GetOwner();
  qixString target;
  if (owner == nullptr || !owner->ShowFileDialog(target, qixvFileHistory, "[ExportHistory]", "", "") ||
      target.empty())
    return;
  // A slide without a file (one of a server) is named by its title, which
  // carries none of the link's credentials.
  const qixString file = GetImageFilename();
  // A name containing "://" counts as a server slide; any other is cut down to the file's own
  // name, so the recording holds no local folder.
  const qixString slideName = file.find("://") != qixString::npos ? m_document.GetTitle() : qixFilename(file).GetName();
  try {
    m_document.GetNavigator().GetHistory().Export(qixFilename(target), slideName);
  } catch (const qixException& e) {
    owner->ShowError("error", e);
  }
}

// ---------------------------------------------------------------------------
// Annotations and graph data

void qixvDocumentExports::ExportAnnotations()
{
  // Asks quietly, so a slide that forbids exporting gets no message here, unlike in the other
  // exports.
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport(true)) return;
  if (m_document.Annotations().GetAnnotations().empty()) {
    m_document.ShowMessage("warning", "[NoAnnotationsToExport]");
    return;
  }
  const qixvImageDocumentParts* parts = m_document.GetParts();
  if (parts != nullptr && parts->openAnnotationExport) parts->openAnnotationExport(m_document);
}

void qixvDocumentExports::ExportCounts()
{
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport()) return;
  const qixString proposed = DefaultExportName("DefaultFilenameCount", true);
  qixvDocumentContainer* owner = m_document.GetOwner();
  qixString target;
  if (owner == nullptr || !owner->ShowFileDialog(target, qixvFileCsv, "[CountTrackerExport]", proposed, "csv") ||
      target.empty())
    return;
  // Without a writer the call ends silently even though a file was chosen.
  if (m_document.GetParts() == nullptr || !m_document.GetParts()->writeCountCsv) return;
  try {
    // Success is reported only when the writer returns true; false ends without a message, and an
    // exception is shown as an error.
    if (m_document.GetParts()->writeCountCsv(m_document, target))
      m_document.ShowMessage("info", "[CountTrackerExported|" + EscapeTranslationArgument(target) + "]");
  } catch (const qixException& e) {
    owner->ShowError("error", e);
  }
}

void qixvDocumentExports::ExportGraphCsv(qixvState* state)
{
  // The permission is asked last, so a missing or unmeasurable annotation does not bring up the
  // message about copying.
  if (state == nullptr || m_document.GetImage(false) == nullptr || !state->IsMeasurable() || !MayCopyOrExport()) return;
  // Read once before the dialog, so the proposed name and the written data are of the same kind, a
  // histogram or a line profile.
  const bool histogram = state->GetShowHistogram();
  const qixString proposed = DefaultExportName(histogram ? "DefaultFilenameHistogram" : "DefaultFilenameLineProfile", true);
  qixvDocumentContainer* owner = m_document.GetOwner();
  qixString target;
  if (owner == nullptr || !owner->ShowFileDialog(target, qixvFileCsv, "[ExportCSV]", proposed, "csv") ||
      target.empty())
    return;
  if (m_document.GetParts() == nullptr || !m_document.GetParts()->writeGraphCsv) return;
  try {
    if (m_document.GetParts()->writeGraphCsv(m_document, *state, target, histogram))
      m_document.ShowMessage("info", "[GraphExported|" + EscapeTranslationArgument(target) + "]");
  } catch (const qixException& e) {
    owner->ShowError("error", e);
  }
}
