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
#include "viewer/render/qixPosition.h"
#include "viewer/documents/qixvDocumentOverlays.h"
#include "viewer/documents/qixvReviewPlayback.h"
#include "viewer/render/qixvSceneItems.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Rocket::Core {
class Element;
}
class qixAnnotation;
class qixAnnotationState;
class qixvDocument;
class qixvImageDocument;
class qixvRenderDevice;
class qixvReviewHost;
class qixvState;
class qixvTrackMap;
struct qixvTileNode;

// A scale bar drawn over the view.
class qixvScaleBar : public qixvSceneScaleBar {
 public:
  virtual ~qixvScaleBar() = default;
  // The style it draws ("block", "white", ...).
  virtual qixString GetStyleName() const = 0;
  // The document whose scale it shows (borrowed).
  virtual void SetDocument(qixvImageDocument* document) = 0;
};

// The label and title tags of the document's image (a GUI object): updated
// every frame with the tab strip's flag and the insets of the toolbar and
// tab strip over the pane (pixels).
class qixvDocumentTags {
 public:
  virtual ~qixvDocumentTags() = default;
  virtual void Update(bool tabStripShown, const qixPoint& insets) = 0;
  // The pointer is over the tags (the document then leaves it alone).
  virtual bool IsUnderPointer() const = 0;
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
  // Input that a pane without an image document of its own (the overview
  // map) leaves to the view's tool: a key it does not take, and a wheel
  // turn it did not use (pane: the pane point; image: the image point under
  // it). Nothing by default.
  virtual void OnPaneKey(std::int32_t /*kind*/, std::int32_t /*key*/, std::int32_t /*modifiers*/) {}
  virtual void OnPaneWheel(const qixPointF& /*pane*/, const qixPointF& /*image*/, std::int32_t /*delta*/,
                           std::int32_t /*modifiers*/)
  {
  }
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

  // What the scene renderer draws of the tools; the defaults draw nothing.
  struct SceneEdit {
    qixvState* state = nullptr;          // the annotation being edited
    std::vector<std::int32_t> handles;   // its handles shown selected
    std::int32_t highlighted = -1;       // the handle under the pointer
    std::vector<qixPointF> frame;        // the selection box's four corners, or none
  };
  virtual SceneEdit GetSceneEdit(const qixvDocument& /*document*/) { return {}; }
  // The current tool's outline in the document (closed, image points) and
  // its opacity; empty for none.
  virtual std::vector<qixPointF> GetSceneToolOutline(const qixvDocument& /*document*/, float& opacity)
  {
    opacity = 0.0f;
    return {};
  }
};

// ---- Exports ----------------------------------------------------------------
// One export job running frame by frame inside the document's frames on the
// main thread. The document steps it (RequestTiles) once more than three
// frames have passed since it started, hands its tile requests to its
// loader and ends it when Update answers true, when it failed or when the
// progress window was cancelled. Destroying a job stops what it started.
class qixvExporter {
 public:
  virtual ~qixvExporter() = default;
  // The next step; true once the job has ended (successfully or not).
  virtual bool Update(qixvRenderDevice& device) = 0;
  // The image tiles the job's rendering needs now and later (copies).
  virtual std::vector<qixvTileNode*> GetCurrentTileRequests() const = 0;
  virtual std::vector<qixvTileNode*> GetLaterTileRequests() const = 0;
  // A translation key with arguments for the progress window.
  virtual qixString GetProgressText() const { return {}; }
  // 0 to 1.
  virtual float GetProgress() const { return 0.0f; }
  virtual bool HasFailed() const = 0;
  virtual qixString GetErrorText() const = 0;
};

// The grid drawn over an exported image: total size in image pixels, the
// spacing in nanometres, the colour 0xAARRGGBB and the origin (image
// pixels from the image centre).
struct qixvExportGrid {
  float totalWidth = 0.0f;
  float totalHeight = 0.0f;
  std::int32_t spacing = 0;
  std::uint32_t colour = 0;
  float originX = 0.0f;
  float originY = 0.0f;
};

// A region of a view rendered off screen at an output size, tile by tile,
// and written by the file's extension (without regard to case: "bmp" or
// "dib" BMP, "tif" or "tiff" TIFF, "png" PNG, "jpg" or "jpeg" JPEG; any
// other extension fails the job before a file is made).
class qixvImageExporter : public qixvExporter {
 public:
  // position: the view to render (its scale already divided by the export
  // scale); outputSize: the whole enlarged view in output pixels; region:
  // the part of it to write, empty (narrower or lower than 1) for all of it.
  virtual void Start(const qixString& file, const qixPosition& position, const qixSize& outputSize,
                     std::uint16_t dpi, const qixRect& region) = 0;
  // Set after Start, before the first Update. The annotation list is
  // borrowed (null: none drawn).
  virtual void SetAnnotations(const std::vector<std::unique_ptr<qixvState>>* annotations) = 0;
  // Copies of the states (written to XML and read back with the job's
  // transform, as a file would give them) are drawn instead of a borrowed
  // list; the caller's states may go at once.
  virtual void SetAnnotationStates(const std::vector<const qixAnnotationState*>& states) = 0;
  virtual void SetScaleBar(const qixString& label, std::int32_t length, std::int32_t availableWidth) = 0;
  virtual void SetGrid(const qixvExportGrid& grid) = 0;
  // Borrowed; null: none drawn.
  virtual void SetTrackMap(const qixvTrackMap* trackMap) = 0;
};

// The view's progress window as an export job's owner drives it.
class qixvExportProgress {
 public:
  virtual ~qixvExportProgress() = default;
  virtual void Show(const qixString& titleKey) = 0;
  virtual void SetProgress(float fraction, const qixString& status) = 0;
  virtual bool IsCancelled() const = 0;
  virtual void Hide() = 0;
};

// The rectangle with each edge multiplied by the factor in double and
// rounded half away from zero.
qixRect ScaleRect(const qixRect& rect, double factor);

// The library's writer ("PNG", "BMP", "JPEG", "TIFF") for the path's
// extension, compared without case; empty when none writes it.
qixString ExportFileType(const qixString& path);

// One file-name component made of a text from the slide (a label or a
// sub-image name): no path separators, no "..", never empty.
qixString MakeExportFileComponent(const qixString& text);

// The document's tissue micro-array grid set, as the document holds and
// draws it (the set itself lives with the tools, viewer/tools).
class qixvDocumentTmaSet {
 public:
  virtual ~qixvDocumentTmaSet() = default;
  // The grids are to be drawn: the TMA window shows them and there is one.
  virtual bool IsDrawn() const = 0;
  // Appends the states to draw of every grid; the current core of the
  // view's tool manager (the core being scored) is left out while this is
  // its active document.
  virtual void CollectDrawStates(std::vector<qixvState*>& states) = 0;
};

// What the report dialog asks of a report export, with what the document
// adds from its view and settings.
struct qixvReportRequest {
  qixString outputFile;
  std::int32_t paperSize = 3;  // 0 Letter, 3 A4
  qixString title;
  bool includeContents = false;
  bool includeOverview = false;
  bool includeSlideImage = false;
  // Colour class (9 to 14) -> name; empty: no counts in the report.
  std::map<std::int32_t, qixString> countNames;
  qixString introduction;
  qixString conclusion;
  qixRect viewRect;  // the view's area in window pixels
  // Filled by the document: the view's angle (degrees) and mirroring, the
  // angle rounded to a multiple of 90 for the overview, the scale bar's
  // style (empty: none) and length setting.
  float viewAngle = 0;
  bool mirror = false;
  float overviewAngle = 0;
  qixString scaleBarStyle;
  std::int32_t scaleBarLength = 0;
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
  // The label and title tags of the image in the pane's element; null when
  // they cannot be made. Missing: no tags.
  std::function<std::unique_ptr<qixvDocumentTags>(qixvImageDocument& document, Rocket::Core::Element* pane)>
      makeTags;

  // ---- The windows of the annotation operations ---------------------------
  // The view's message box: title and message are markup (translation
  // keys), kind names the title icon ("info"), buttons are keys; the chosen
  // button's name in lower case goes to answer (never after the box was
  // answered or closed otherwise). Missing: nothing is asked and nothing
  // happens.
  std::function<void(const qixString& title, const qixString& kind, const qixString& message,
                     const std::vector<qixString>& buttons,
                     std::function<void(const qixString& title, const qixString& button)> answer)>
      showMessageBox;
  // Opens the annotation details window on a new state of the document,
  // which stores it from there. Missing: the document stores at once.
  std::function<void(qixvImageDocument& document, qixvState* state, bool detailsFlag)> openAnnotationDetails;
  // The view's tips window starts hiding.
  std::function<void()> hideTips;
  // The state whose row the pointer is over in the view's annotation list
  // when the list shows this document; missing or null: none.
  std::function<qixvState*(const qixvImageDocument& document)> listHoveredState;
  // The markup of a person's avatar (avatar, friendly name); missing: none.
  std::function<qixString(const qixString& avatar, const qixString& friendlyName)> avatarMarkup;
  // The annotation list's graph markup of the document's state and its
  // width in dp; missing or empty: no graph.
  std::function<qixString(qixvImageDocument& document, qixvState& state, float& widthDp)> graphMarkup;
  // Exports. makeImageExporter: the off-screen image exporter over the
  // document (null: no region exports). exportProgress: the progress window
  // (null: none shown). openExportWindow (region, magnification, zoom),
  // openAnnotationExport and writeGraphCsv (state, file, histogram) open or
  // do what the export windows and the graphs offer; missing, they do
  // nothing.
  std::function<std::unique_ptr<qixvImageExporter>(qixvImageDocument& document)> makeImageExporter;
  std::shared_ptr<qixvExportProgress> exportProgress;
  std::function<void(qixvImageDocument& document, const qixRect& region, float magnification, float zoom)>
      openExportWindow;
  std::function<void(qixvImageDocument& document)> openAnnotationExport;
  // writeGraphCsv answers whether it wrote the file.
  std::function<bool(qixvImageDocument& document, qixvState& state, const qixString& file, bool histogram)>
      writeGraphCsv;
  // The count tracker's CSV of the document written to the file; false
  // when the tracker does not show this document. Throws qixException when
  // the file cannot be written.
  std::function<bool(qixvImageDocument& document, const qixString& file)> writeCountCsv;
  // The container the pointer is over in the count tracker's rows while
  // the tracker shows this document, else null; highlighted when no tool
  // highlights a state. Missing: none.
  std::function<const qixAnnotationState*(const qixvImageDocument& document)> countTrackerHovered;
  // The document's TMA grid set, made when the document is (source null)
  // or cloned (the source's set); null when the image takes none. Missing:
  // the document has no grid set.
  std::function<std::unique_ptr<qixvDocumentTmaSet>(qixvImageDocument& document, const qixvDocumentTmaSet* source)>
      makeTmaSet;
  // The PDF report job of the document (qixvReportExporter); missing: no
  // reports. It may throw qixException when the job cannot start.
  std::function<std::unique_ptr<qixvExporter>(qixvImageDocument& document, const qixvReportRequest& request)>
      makeReportExporter;
  // The widget column and the magnifier of the document, made at its first
  // frame. Missing: the document has none.
  std::function<std::unique_ptr<qixvDocumentWidgetColumn>(qixvImageDocument& document)> makeWidgetSet;
  std::function<std::unique_ptr<qixvDocumentMagnifier>(qixvImageDocument& document)> makeMagnifier;
  // The regulation banner of the document, made and built at its first
  // frame with an image. Missing: the document has none.
  std::function<std::unique_ptr<qixvDocumentRegulationBanner>(qixvImageDocument& document)> makeRegulationBanner;
};
