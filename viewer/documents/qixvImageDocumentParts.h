#pragma once
// What the image document reaches through small interfaces rather than
// through the headers of the layers above it: the review player bar, the
// review settings window and the scale bar (GUI windows), the view's tool
// manager (pointer bookkeeping and the current tool) and the export jobs.
// The view fills a qixvImageDocumentParts and hands it to the document
// builder; tests hand their own doubles. Every part may be missing: the
// document then works without it (a bar that only keeps the speed, no
// scale bar, its own pan and zoom tool).
//
// Main thread only, like the documents.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "viewer/documents/qixvReviewPlayback.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Rocket::Core {
class Element;
}
class qixAnnotation;
class qixvDocument;
class qixvImageDocument;
class qixvRenderDevice;
class qixvReviewHost;
class qixvState;
struct qixvTileNode;

// A scale bar drawn over the view.
class qixvScaleBar {
 public:
  virtual ~qixvScaleBar() = default;
  // The style it draws ("block", "white", ...).
  virtual qixString GetStyleName() const = 0;
  // The document whose scale it shows (borrowed).
  virtual void SetDocument(qixvImageDocument* document) = 0;
};

// Where the view's tool manager keeps the pointer per document: the last
// image point of the pointer over each document and the one before it
// (image pixels from the image centre), the last pane point and the
// document under the pointer. Documents drop themselves when destroyed.
struct qixvPointerRecords {
  std::map<const qixvDocument*, qixPointF> last;
  std::map<const qixvDocument*, qixPointF> previous;
  qixPoint lastPanePoint;
  qixvDocument* underPointer = nullptr;

  void Forget(const qixvDocument* document);
  // A pointer event over the document: its last point becomes the one
  // before (the first event leaves none before), then the new points and
  // the document under the pointer.
  void Record(qixvDocument* document, const qixPoint& pane, const qixPointF& image);
};

// A tool of the view that takes the image document's input.
class qixvImageTool {
 public:
  virtual ~qixvImageTool() = default;
  // pane: pixels from the pane's top left; image: image pixels from the
  // image centre.
  virtual void OnMouseEvent(qixvImageDocument& document, std::int32_t kind, const qixPoint& pane,
                            const qixPointF& image, std::int32_t button, std::int32_t modifiers) = 0;
  virtual void OnMouseWheel(qixvImageDocument& document, const qixPointF& pane, const qixPointF& image,
                            std::int32_t delta, std::int32_t modifiers) = 0;
  // kind 1 down, 2 up.
  virtual void OnKey(qixvImageDocument& document, std::int32_t kind, std::int32_t key, std::int32_t modifiers) = 0;
};

// What the view's tool manager offers image documents; the document finds
// it by asking the owner's tool manager (qixvDocumentReferences) for this
// interface. Without one the documents of the process share one set of
// records and use their own pan and zoom tool.
class qixvImageToolHost {
 public:
  virtual ~qixvImageToolHost() = default;
  virtual qixvPointerRecords& GetPointerRecords() = 0;
  // Null: the document's own pan and zoom tool.
  virtual qixvImageTool* GetCurrentTool() = 0;
  // The pointer moved over another document: the host checks where new
  // annotation states go.
  virtual void CheckStateDocument() {}

  // What the document's annotation operations ask of the tools. The
  // defaults answer as a host without tools would.
  virtual std::int32_t GetCurrentToolId() const { return 0; }
  // Switches tools without construct parameters (sticky).
  virtual void SetTool(std::int32_t /*id*/) {}
  // The drawing tool prepares the next annotation of the same kind.
  virtual void OnAnnotationComplete() {}
  // The state the pointer tool holds (carried or hovered), else null.
  virtual qixvState* GetPointerToolState() { return nullptr; }
  // The state being drawn, placed or edited, else null.
  virtual qixvState* GetEditedState() { return nullptr; }
  // Takes the state over for editing or carrying.
  virtual void BeginAnnotationEdit(std::unique_ptr<qixvState> /*state*/, bool /*movesWithPointer*/,
                                   qixvDocument& /*document*/) {}
  // The current tool's mouse move (no button, no modifier).
  virtual void SendMouseMove(qixvImageDocument& /*document*/, const qixPoint& /*pane*/,
                             const qixPointF& /*image*/) {}
  // The image document the tools work on now (the pointer's first).
  virtual qixvDocument* GetCurrentImageDocument() { return nullptr; }
  // The pointer's pane and image points over that document; false when
  // unknown.
  virtual bool GetPointerPoints(qixPoint& /*pane*/, qixPointF& /*image*/) { return false; }
};

// One export running frame by frame inside the document's frames. The
// export task supplies the jobs; the document steps them (RequestTiles) and
// hands their tile requests to its loader.
class qixvImageExportJob {
 public:
  virtual ~qixvImageExportJob() = default;
  virtual void Step(qixvRenderDevice& device) = 0;
  virtual bool IsFinished() const = 0;
  virtual bool IsFailed() const = 0;
  virtual qixString GetErrorText() const = 0;
  // The tiles the job needs now and next (emptied by the loader).
  virtual std::vector<qixvTileNode*>& NowRequests() = 0;
  virtual std::vector<qixvTileNode*>& LaterRequests() = 0;
};

struct qixvImageDocumentParts {
  // The player bar in the pane element for the playback; null when it
  // cannot be made.
  std::function<std::unique_ptr<qixvReviewPlayerView>(qixvReviewPlayback& playback, Rocket::Core::Element* pane)>
      makePlayerBar;
  // Opens the view's review settings for the document (the area may be
  // null); with startAtOnce the window hands a path over without showing.
  std::function<void(qixvReviewHost& document, const qixAnnotation* area, bool startAtOnce)> openReviewSettings;
  // A scale bar of the style in the element; recognised false when the
  // style was not known (the bar then draws its own, GetStyleName).
  std::function<std::unique_ptr<qixvScaleBar>(Rocket::Core::Element* element, const qixString& style,
                                              bool& recognised)>
      makeScaleBar;
};
