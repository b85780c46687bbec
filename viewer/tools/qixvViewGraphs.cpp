/*
 * Keeps one entry per image and state and moves it from request to finished texture name to markup
 * as the caller keeps asking. AnnotationMarkup collects what the loader has finished, requests a
 * new graph when the signature differs, and then builds markup from a ready name. It never waits
 * for a picture, so it returns the previous markup or an empty string meanwhile. Start must have
 * run with a render interface before graphs are requested, and ImageGoing drops an image's
 * entries. WriteCsv stands apart: it computes its graph on the spot.
 */
#include "viewer/tools/qixvViewGraphs.h"

#include "foundation/qixCriticalSection.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/render/qixvTileRenderState.h"
#include "viewer/tools/qixvGraph.h"

#include <memory>

namespace {

// The adjustments and plane of the document's render state, copied under
// its lock.
bool CopyControls(qixvImageDocument& document, std::unique_ptr<qixvImageControlsState>& controls,
                  std::int32_t& zIndex, std::int32_t& generation)
{
  qixvTileRenderState* state = AsDocument(document).GetRenderState();
  if (state == nullptr) return false;
  // Held over the copy and both reads, so that adjustments, plane and generation belong to the
  // same moment.
  qixScopedLock lock(state->GetLock());
  controls = std::make_unique<qixvImageControlsState>(*state);
  controls->singleChannel = state->singleChannel;  // a copy drops the mark
  zIndex = state->GetZIndex();
  generation = state->GetGeneration(true);
  return true;
}

}  // namespace

qixString qixvViewGraphs::GraphMarkup(qixvGraph& graph, const qixString& name, float uiScale)
{
  // The picture at its own size in dp (the texture holds scale times as
  // many pixels); the vertical labels before it, the horizontal ones under
  // it.
  const qixvSize base = graph.GetBaseSize();
  // A base of 200 by 100 at a UI scale of 1.5 becomes 300 by 150 px.
  const double width = static_cast<double>(uiScale * static_cast<float>(base.width));
  const double height = static_cast<double>(uiScale * static_cast<float>(base.height));
  const qixString after = graph.GetXAxisMarkup();
  // The horizontal labels go inside the picture's box, before its closing div, so they share its
  // left margin and width.
  return "<div class='annotationgraph'>" + graph.GetYAxisMarkup() +
         FormatString("<div class='annotationgraphimage' style='margin-left: 3px; width:%fpx;'>"
                      "<img width='%f' height='%f' src='custom://%s' />",
                      width, width, height, name.c_str()) +
         after + "</div><div class='clear'></div></div><div class='clear'/>";
}

void qixvViewGraphs::Start(qixvRocketRenderInterface* renderInterface)
{
  m_renderInterface = renderInterface;
  // Dropping the signatures makes each graph be requested afresh for the new interface.
  m_entries.clear();
  if (renderInterface == nullptr) {
    m_loader.Stop();
    return;
  }
  m_loader.Start(renderInterface);
}

void qixvViewGraphs::GenerateTextures() { m_loader.GenerateTextures(); }

void qixvViewGraphs::ImageGoing(qixImage* image)
{
  if (image == nullptr) return;
  m_loader.RemoveGraphs(image);
  // Compares only the image half of the key, so the entries of all its states go. erase returns
  // the next position, which keeps the loop valid.
  for (auto it = m_entries.begin(); it != m_entries.end();)
    it = it->first.first == image ? m_entries.erase(it) : std::next(it);
}

void qixvViewGraphs::CollectFinished(qixImage* image)
{
  for (const qixvGraphLoader::Result& result : m_loader.TakeAnnotationGraphs(image)) {
    Entry& entry = m_entries[{image, result.state}];
    // The graph belongs to the render interface; its markup is built when
    // its state is asked about (and so alive).
    entry.readyName = result.graph != nullptr ? result.name : qixString();
    // A finished request without a graph also clears the old markup, so a shape that lost its
    // graph stops showing one.
    if (result.graph == nullptr) {
      entry.markup.clear();
      entry.widthDp = 0.0f;
    }
  }
}

qixString qixvViewGraphs::AnnotationMarkup(qixvImageDocument& document, qixvState& state, float& widthDp)
{
  widthDp = 0.0f;
  qixImage* image = AsDocument(document).GetImage(false);
  const qixAnnotation* annotation = state.GetAnnotation();
  if (image == nullptr || annotation == nullptr || !m_loader.IsRunning()) return {};
  std::unique_ptr<qixvImageControlsState> controls;
  std::int32_t zIndex = 0, generation = 0;
  if (!CopyControls(document, controls, zIndex, generation)) return {};
  const float uiScale = m_renderInterface != nullptr ? m_renderInterface->GetUiScale() : 1.0f;
  // Exactly 1.1 still gives 1, while 1.25 gives 2.
  const std::int32_t scale = uiScale > 1.1f ? 2 : 1;

  CollectFinished(image);
  const qixRect bounds = annotation->GetBoundingRect();
  // The measurement text is included because a shape can change while its bounding box stays the
  // same.
  const qixString signature = FormatString("%d|%d|%d|%d,%d,%d,%d|", generation, zIndex, scale, bounds.left,
                                           bounds.top, bounds.right, bounds.bottom) +
                              annotation->GetMeasurementText();
  Entry& entry = m_entries[{image, &state}];
  if (entry.signature != signature) {
    // The last picture stays shown until the new one replaces it.
    m_loader.RequestGraph(image, &state, -1, *controls, zIndex, scale);
    // Recorded at the request, not at arrival, so repeated calls with unchanged values don't queue
    // the same graph again.
    entry.signature = signature;
  }
  if (!entry.readyName.empty() && m_renderInterface != nullptr) {
    const qixString name = entry.readyName;
    // Cleared before the lookup: the markup is built once per finished picture, and a name that
    // yields no graph keeps the old markup.
    entry.readyName.clear();
    if (auto* graph = dynamic_cast<qixvGraph*>(m_renderInterface->GetCustomTexture(name))) {
      entry.markup = GraphMarkup(*graph, name, uiScale);
      // The line profile's margin is known once its labels are built.
      entry.widthDp = static_cast<float>(graph->GetBaseSize().width + graph->GetLabelMargin() + 36);
    }
  }
  widthDp = entry.widthDp;
  return entry.markup;
}

bool qixvViewGraphs::WriteCsv(qixvImageDocument& document, qixvState& state, const qixString& file)
{
  qixImage* image = AsDocument(document).GetImage(false);
  if (image == nullptr) return false;
  std::unique_ptr<qixvImageControlsState> controls;
  std::int32_t zIndex = 0, generation = 0;
  // Without a render state the numbers come from default adjustments and plane 0.
  if (!CopyControls(document, controls, zIndex, generation)) controls = std::make_unique<qixvImageControlsState>();
  std::unique_ptr<qixvGraph> graph = qixvGraph::Create(*image, &state, 1, false, *controls, zIndex);
  if (!graph) return false;
  graph->ExportCsv(file, *controls, zIndex);
  return true;
}
