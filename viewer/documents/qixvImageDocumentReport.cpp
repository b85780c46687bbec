// The image document's PDF report: the dialog's choices completed with the
// view's angle and the scale bar, handed to the report job.
#include "viewer/documents/qixvImageDocument.h"

#include "foundation/qixAngle.h"
#include "foundation/qixException.h"
#include "viewer/documents/qixvDocumentContainer.h"

#include <cmath>

bool qixvImageDocument::StartReportExport(const qixvReportRequest& choices)
{
  if (!m_image || !MayCopyOrExport()) return false;
  if (!m_parts || !m_parts->makeReportExporter) return false;
  qixvReportRequest request = choices;
  const qixPosition& position = m_navigator.GetPosition();
  request.viewAngle = position.angle;
  request.mirror = position.mirror != 0;
  request.overviewAngle = NormalizeAngle(static_cast<float>(std::round(position.angle / 90.0f) * 90.0f));
  request.scaleBarStyle = m_scaleBar ? m_scaleBar->GetStyleName() : GetSceneScaleBarStyle();
  request.scaleBarLength = static_cast<std::int32_t>(Setting(kScaleBarLength, qixVariant(200)).GetInt());
  // The report replaces whatever export runs or waits.
  m_exportQueue.clear();
  m_exportDone = nullptr;
  m_exportJob.reset();
  std::unique_ptr<qixvExporter> job;
  try {
    job = m_parts->makeReportExporter(*this, request);
  } catch (const qixException& e) {
    if (qixvDocumentContainer* owner = GetOwner()) owner->ShowError("error", e);
    return false;
  }
  if (!job) return false;
  InstallExporter(std::move(job));
  return true;
}
