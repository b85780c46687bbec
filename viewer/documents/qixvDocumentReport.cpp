// The PDF report of an image document: the dialog's choices completed with the
// view's angle and the scale bar, handed to the report job.
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvImageDocument.h"

#include "foundation/qixAngle.h"
#include "foundation/qixException.h"
#include "viewer/documents/qixvDocumentContainer.h"

#include <cmath>

bool qixvDocumentExports::StartReportExport(const qixvReportRequest& choices)
{
  if (m_document.GetImage(false) == nullptr || !MayCopyOrExport()) return false;
  if (m_document.GetParts() == nullptr || !m_document.GetParts()->makeReportExporter) return false;
  qixvReportRequest request = choices;
  const qixPosition& position = m_document.GetNavigator().GetPosition();
  request.viewAngle = position.angle;
  request.mirror = position.mirror != 0;
  request.overviewAngle = NormalizeAngle(static_cast<float>(std::round(position.angle / 90.0f) * 90.0f));
  request.scaleBarStyle = m_document.Widgets().GetScaleBarStyle();
  request.scaleBarLength = static_cast<std::int32_t>(m_document.Setting(qixvImageDocument::kScaleBarLength, qixVariant(200)).GetInt());
  // The report replaces whatever export runs or waits.
  m_exportQueue.clear();
  m_exportDone = nullptr;
  m_exportJob.reset();
  std::unique_ptr<qixvExporter> job;
  try {
    job = m_document.GetParts()->makeReportExporter(m_document, request);
  } catch (const qixException& e) {
    if (qixvDocumentContainer* owner = m_document.GetOwner()) owner->ShowError("error", e);
    return false;
  }
  if (!job) return false;
  InstallExporter(std::move(job));
  return true;
}
