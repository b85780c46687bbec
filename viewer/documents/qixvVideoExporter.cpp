/*
 * Writes a list of view positions as picture files by restarting one inner image exporter for each
 * position. ExportHistoryVideo turns the answer of the save dialog into a file name pattern and
 * installs the job; the export driver then calls Update until it returns true. Update moves the
 * state on: m_current picks the position, m_framesDone numbers the file and feeds the progress,
 * and m_startNext tells whether the inner exporter is due a Start before its next step. Tile
 * requests and error texts are passed through from the inner exporter, so they belong to the frame
 * in hand.
 */
#include "viewer/documents/qixvVideoExporter.h"

#include "files/qixFileSystem.h"
#include "foundation/qixLogger.h"
#include "foundation/qixString.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"

qixvVideoExporter::qixvVideoExporter(std::unique_ptr<qixvImageExporter> inner, const qixFilename& pattern,
                                     std::vector<qixPosition> positions, const qixSize& frameSize)
    : m_inner(std::move(inner)), m_pattern(pattern), m_positions(std::move(positions)), m_frameSize(frameSize)
{
}

qixString qixvVideoExporter::FrameName(std::int32_t frame) const
{
  qixFilename name = m_pattern.GetFolder();
  const qixString extension = m_pattern.GetExtension();
  // The extension comes without its full stop, which the format supplies: for "Test.jpg", frame 12
  // gives "Test" + "00012." + "jpg".
  name.Append(m_pattern.GetNameWithoutExtension() + FormatString("%05d.", frame) + extension);
  return name;
}

bool qixvVideoExporter::Update(qixvRenderDevice& device)
{
  if (m_current >= m_positions.size() || !m_inner) return true;
  // A frame takes many Update calls but one Start; without the flag each call would begin the same
  // file again.
  if (m_startNext) {
    m_inner->Start(FrameName(m_framesDone), m_positions[m_current], m_frameSize, kDpi,
                   {0, 0, m_frameSize.width, m_frameSize.height});
    m_startNext = false;
  }
  if (!m_inner->Update(device)) return false;
  // A failed frame ends the job; the driver shows the inner error.
  if (m_inner->HasFailed()) return true;
  // Reached after a completed file, so a failed frame is not counted. With three positions the
  // third completion makes m_current 3 and ends the job.
  ++m_current;
  ++m_framesDone;
  if (m_current >= m_positions.size()) return true;
  m_startNext = true;
  return false;
}

std::vector<qixvTileNode*> qixvVideoExporter::GetCurrentTileRequests() const
{
  return m_inner ? m_inner->GetCurrentTileRequests() : std::vector<qixvTileNode*>{};
}

std::vector<qixvTileNode*> qixvVideoExporter::GetLaterTileRequests() const
{
  return m_inner ? m_inner->GetLaterTileRequests() : std::vector<qixvTileNode*>{};
}

qixString qixvVideoExporter::GetProgressText() const
{
  return FormatString("Exporting frame %d of %d...", m_framesDone, static_cast<int>(m_positions.size()));
}

float qixvVideoExporter::GetProgress() const
{
  // Moves in whole frames: one of four done gives 0.25. The empty list counts as complete, which
  // avoids dividing by zero.
  return m_positions.empty() ? 1.0f : static_cast<float>(m_framesDone) / static_cast<float>(m_positions.size());
}

// Update also returns true when there is no inner exporter; this is what marks that end as a
// failure.
bool qixvVideoExporter::HasFailed() const { return !m_inner || m_inner->HasFailed(); }

qixString qixvVideoExporter::GetErrorText() const
{
  return m_inner ? m_inner->GetErrorText() : qixString("No image exporter");
}

// ---------------------------------------------------------------------------
// The document's history as frames

qixFilename qixvDocumentExports::VideoExportPattern(const qixString& answer)
{
  qixFilename pattern(answer);
  if (pattern.GetExtension().empty()) pattern.SetName(pattern.GetName() + ".jpg");
  return pattern;
}

bool qixvDocumentExports::ExportHistoryVideo()
{
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport()) return false;
  // The folder and the frames' base name come from the save dialog; the
  // frames are JPEG pictures unless another picture type is named.
  qixvDocumentContainer* owner = m_document.GetOwner();
  qixString answer;
  // The order matters: the dialog needs an owner, and the answer is read after the dialog has
  // succeeded. Cancelling ends here without a message.
  if (owner == nullptr ||
      !owner->ShowFileDialog(answer, qixvFileImages, "[ExportHistoryVideo]", MakeExportFileComponent(m_document.GetTitle()),
                             "jpg") ||
      answer.empty())
    return false;
  const qixFilename pattern = VideoExportPattern(answer);
  if (ExportFileType(pattern).empty()) {
    m_document.ShowMessage("error", "[ExportUnknownFileType|" + EscapeTranslationArgument(pattern) + "]");
    return false;
  }
  std::unique_ptr<qixvImageExporter> inner = MakeImageExporter();
  if (!inner) {
    LogMessage("No image exporter: the history is not exported as frames");
    return false;
  }
  // The exporter holds its own list of positions, so views added to the history during the export
  // add no frames.
  InstallExporter(std::make_unique<qixvVideoExporter>(std::move(inner), pattern, m_document.GetNavigator().GetHistory().GetEntries(),
                                                      qixSize{1920, 1080}));
  return true;
}
