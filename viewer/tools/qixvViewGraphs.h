#pragma once
// qixvViewGraphs: one view's graphs - its graph loader and the markup of
// the annotation graphs that the view's image documents show - as the view
// hands them to its documents (qixvImageDocumentParts::graphMarkup and
// writeGraphCsv).
//
// An annotation's graph is requested on first use and again whenever the
// render state's adjustments, the focal plane, the UI scale or the
// annotation's shape changed; the markup of the last finished graph is
// shown meanwhile (the texture name of a key stays the same, so the new
// picture replaces the old one in place).
//
// Main thread only (the loader's worker aside).
#include "foundation/qixString.h"
#include "viewer/tools/qixvGraphLoader.h"

#include <cstdint>
#include <map>

class qixImage;
class qixvImageDocument;
class qixvGraph;
class qixvRocketRenderInterface;
class qixvState;

class qixvViewGraphs final {
 public:
  qixvViewGraphs() = default;
  explicit qixvViewGraphs(qixvGraphLoader::Factory factory) : m_loader(std::move(factory)) {}

  qixvGraphLoader& GetLoader() { return m_loader; }

  // The render interface the pictures go to (its UI scale sets the
  // pictures' scale: 2 above 1.1); starts the loader. Null stops it.
  void Start(qixvRocketRenderInterface* renderInterface);
  // Once per frame: finished pictures become textures.
  void GenerateTextures();

  // The graph markup of the state (empty while none has arrived, or when
  // the shape has no graph) and its width in dp.
  qixString AnnotationMarkup(qixvImageDocument& document, qixvState& state, float& widthDp);
  // Writes the state's graph numbers as CSV (qixvGraph::ExportCsv with the
  // document's adjustments and plane); false when the shape has no graph.
  // Errors of computing and writing throw.
  static bool WriteCsv(qixvImageDocument& document, qixvState& state, const qixString& file);

  // The markup of a finished graph registered under the texture name, for
  // the UI pixel ratio: the picture in an "annotationgraphimage" box with
  // its labels, inside an "annotationgraph" box.
  static qixString GraphMarkup(qixvGraph& graph, const qixString& name, float uiScale);

  // The image's document goes: its graphs are dropped (waiting for one in
  // progress).
  void ImageGoing(qixImage* image);

 private:
  struct Entry {
    qixString signature;  // of the last request
    qixString readyName;  // a finished picture whose markup is to be built
    qixString markup;
    float widthDp = 0.0f;
  };
  void CollectFinished(qixImage* image);

  qixvGraphLoader m_loader;
  qixvRocketRenderInterface* m_renderInterface = nullptr;
  std::map<std::pair<const qixImage*, const qixvState*>, Entry> m_entries;
};
