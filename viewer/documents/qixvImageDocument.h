#pragma once
// qixvImageDocument: the document of one open slide in one pane. It owns
// the slide, the view navigator, one tile loader and one set of scene
// assets per render device that drew it, the image adjustments the tile
// loaders read, the track map, the review playback and the parts drawn over
// the view that exist so far (scale bar, player bar, grid).
//
// Sources, by topic:
//   qixvImageDocument.cpp        construction, Clone, CleanUp, recent list,
//                                channels of the image adjustments
//   qixvImageDocumentRender.cpp  the frame: Render, RequestTiles, loaders and
//                                assets per device, scale bar, thumbnail
//   qixvImageDocumentInput.cpp   input routing, view queries, focus planes
//   qixvImageDocumentReview.cpp  review playback, track map reset, listeners
//   qixvImageDocumentAnnotations.cpp  the annotation list and its operations
//
// Lifecycle: built on the image-document loader thread (Builder), which
// owns the image until then; handed to the main thread and used only there.
// The first Render completes the set-up. Clone moves the slide, the review
// path and the navigator's state into a document for another container; the
// source is then destroyed without an image. The destructor stops every
// tile loader (waiting for its workers) before the image goes.
//
// Exports run as jobs inside the frames (StartExport, StepExport); the
// operations that start them are in qixvImageDocumentExport.cpp.
#include "foundation/qixSettingsManager.h"
#include "image/qixImage.h"
#include "viewer/annotations/qixvAnnotationHost.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixPosition.h"
#include "viewer/documents/qixvAnnotationEventListener.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/documents/qixvImageGrid.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/documents/qixvReviewHost.h"
#include "viewer/documents/qixvReviewPath.h"
#include "viewer/documents/qixvReviewPlayback.h"
#include "viewer/documents/qixvTrackMap.h"
#include "viewer/documents/qixvTrackMapControl.h"
#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvTileLoader.h"
#include "viewer/render/qixvTileRenderState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Rocket::Core {
class Event;
}
class qixAnnotationState;
class qixvImageDocumentPanTool;
class qixvMap;
class qixvSceneRenderer;

class qixvImageDocument final : public qixvDocument,
                                public qixSettingsChangeListener,
                                public qixvNavigatorListener,
                                public qixvPlayerControlsListener,
                                public qixvReviewHost,
                                public qixvTrackMapControl,
                                public qixvAnnotationHost {
 public:
  // Setting ids the document reads.
  static constexpr int kScaleBarShow = 0, kScaleBarStyle = 1, kScaleBarLength = 2;
  static constexpr int kInertia = 22, kMinimumScale = 23, kAutoTrack = 25, kShowTrackMap = 26;
  static constexpr int kOrientation = 28, kThreads = 38, kMapShown = 70, kAnnotationsShown = 72;
  static constexpr int kSyncPointsShown = 73, kRecentFirst = 78, kRecentLast = 87;
  // Frames a newly highlighted annotation state is animated for.
  static constexpr std::int32_t kHighlightFrames = 30;
  // Flattened views of a z-stack: every focus index below this.
  static constexpr std::int32_t kFlattenedLimit = -2147483644;

  // Takes the image (null refused with qixViewException 8). Reads the
  // initial position, loads the stored annotation count, sets up the
  // channels and starts a tile loader whose tree (root tile) is built on
  // the calling thread. Errors pass on with nothing left running.
  qixvImageDocument(std::unique_ptr<qixImage> image, qixvDocumentServices& services,
                    qixvTextureCache* textureCache, qixvDocumentContainer& owner, const qixPixelFormat& pixelFormat,
                    std::shared_ptr<const qixvImageDocumentParts> parts = nullptr);
  ~qixvImageDocument() override;

  // The builder the view puts into its rendering resources.
  static qixvImageDocumentBuilder Builder(std::shared_ptr<const qixvImageDocumentParts> parts = nullptr);

  // ---- Lifecycle -------------------------------------------------------
  // Moves the slide, the review path and the view into a new document for
  // the container; this one keeps no image.
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override;
  // Stops and deletes the loaders and assets, adds the slide to the recent
  // list while it is still held, then releases it. A second call finds
  // nothing left.
  void CleanUp();
  // Puts "file.|.title.|.file" at the head of settings 78 to 87 (the
  // entry already at the head leaves the list as it is; the walk stops at
  // the first empty or equal entry, else setting 87's old value is
  // dropped). Passwords, codes and session ids of a server address are left
  // out.
  void AddToRecentList();

  // ---- Frame (qixvDocument) ---------------------------------------------
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  std::int32_t RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  void SetCapturing(bool capturing) override;
  void RequestTiles(qixvRenderDevice& device) override;
  // The tile-overview thumbnail: the whole image fitted into the viewport.
  void DrawOverviewThumbnail(qixvRenderDevice& device);
  // The loader and assets of the device, made on first use (the loader
  // started by the constructor serves the first device).
  qixvTileLoader& GetTileLoader(qixvRenderDevice& device);
  qixvSceneRendererAssets& GetSceneAssets(qixvRenderDevice& device);

  // ---- Input and queries (qixvDocument) --------------------------------
  void OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                    std::int32_t modifiers) override;
  void OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers) override;
  void OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers) override;
  qixvDocument* GetImageDocument() override { return this; }
  // Metadata "Title"; the file's name (or "Mandelbrot") when it has none.
  qixString GetTitle() override;
  // Every worker of every loader is asked to stop; nothing waits.
  void RequestStop() override;
  bool IsPlaceholder() override { return false; }
  // The navigator, its plane refreshed from the focus index.
  qixvNavigator* GetPosition() override;
  // The adjustments, once a device has drawn the document; else null.
  qixvTileRenderState* GetRenderState() override;
  // With atPointer after the first frame: the sub-image under the pointer.
  qixImage* GetImage(bool atPointer) override;

  // ---- Focus planes ------------------------------------------------------
  // Steps the plane (clamped to the list; silent at the ends).
  void StepFocus(std::int32_t delta);
  // A plane index or one of the flattened-view codes; shows the change in
  // the message line. Nothing on a plane-less image or a locked view.
  void SetFocusPlane(std::int32_t index);
  // The sharpest plane under the point (image pixels from the centre).
  void FocusAtPoint(const qixPoint& point);

  // ---- Review, track map -----------------------------------------------
  void StartReviewPlayback();
  // qixvReviewHost
  const qixvNavigator& GetReviewNavigator() const override { return m_navigator; }
  qixSize GetReviewImageSize() const override;
  qixAnnotationTransform GetReviewTransform() const override;
  void SetReviewPath(std::unique_ptr<qixvReviewPath> path) override;
  void OpenReviewSettings(const qixAnnotation* area, bool startAtOnce);
  void ResetTrackMap() override;

  // ---- Listeners ---------------------------------------------------------
  void OnSettingVariantChanged(int id, const qixVariant& value) override;
  void OnNavigate() override;
  void OnPlayerControlsEvent(int code, std::int32_t value) override;

  // ---- The command runner's view operations ------------------------------
  // Moves to the position at once (frames < 1) or over the frames.
  void MoveTo(const qixPosition& position, std::int32_t frames);
  // For the next kAheadFrames frames the document loads the tiles of that
  // position instead of those of the one it shows (a command's position
  // coming after the slide's fade-in); asked again, the frames start anew.
  // MoveTo ends it.
  static constexpr std::int32_t kAheadFrames = 3;
  void RequestTilesAt(const qixPosition& position);
  bool IsRequestingAhead() const { return m_aheadFrames > 0; }
  const qixPosition& GetViewPosition() const { return m_navigator.GetPosition(); }
  // The first frame is drawn, nothing moves and every visible tile showed.
  bool IsSettled() const;

  // ---- Annotations (qixvImageDocumentAnnotations.cpp) -------------------
  // qixvAnnotationHost
  qixAnnotationTransform GetAnnotationTransform() const override;
  void AddAnnotation(std::unique_ptr<qixvState> state, bool detailsFlag, bool offerDetails) override;
  // Stores through the image; a failure gives a local identifier and one
  // warning (later failures of the same state only log). A state with a
  // local identifier is stored as new; after a store that worked, the
  // other states still waiting are stored too (and once more when the
  // document closes). A state not listed yet is appended and taken over.
  void SaveAnnotation(qixvState* state);
  // keepState: only the stored copy goes; the caller keeps the state.
  void DeleteAnnotation(qixvState* state, bool keepState);
  void DeleteAnnotations(const std::vector<qixvState*>& states);
  // Asks (message box "[AnnotateDeleteAll]") and deletes on the answer.
  void ConfirmDeleteAllAnnotations();
  void OnMessageBoxButton(const qixString& title, const qixString& button);
  // image: image pixels from the centre; view: pixels in the pane.
  qixvState* GetAnnotationAt(const qixPointF& image, const qixPoint& view);
  // Lifts the state out of the list for the current tool to carry.
  void MoveAnnotation(qixvState* state, bool moveToMouse);
  // Empty text: the clipboard's. Size and nesting are checked before the
  // text is parsed; errors pass on with nothing changed. Without tools the
  // state is added under the pointer at once.
  void PasteAnnotation(const qixString& text);
  void GoToAnnotation(qixvState* state);
  // The list in drawing order (the last is drawn last and picked first).
  const std::vector<std::unique_ptr<qixvState>>& GetAnnotations() const { return m_annotations; }
  // Hidden one by one (annotation list window): neither drawn nor picked.
  void SetAnnotationHidden(qixvState* state, bool hidden);
  bool IsAnnotationHidden(const qixvState* state) const { return m_hiddenStates.count(state) != 0; }
  void AddAnnotationEventListener(qixvAnnotationEventListener* listener);
  void RemoveAnnotationEventListener(qixvAnnotationEventListener* listener);
  // Storage's own states (a conference's): listed or replaced by
  // identifier like AddAnnotation, never stored again.
  void AddStoredAnnotation(std::unique_ptr<qixvState> state);
  // Takes the state out of the list (listeners told) without touching the
  // image's stored copy: a conference participant removed it, and its
  // storage is that participant's.
  void RemoveStoredAnnotation(qixvState* state);
  // A count mark is listed (the count tracker's question, answered from
  // the list).
  bool HasCountMarks() const;

  // ---- Update, overlays, tooltip (qixvImageDocumentUpdate.cpp) -----------
  void Update(qixvRenderDevice& device) override;
  bool IsOverlayActive() override;
  qixvDocumentTooltip GetTooltip(qixAnnotationState* state) override;
  // The event's "mouse_x", "mouse_y" less the image area's border-box
  // offset, truncated.
  qixPoint GetMousePosition(Rocket::Core::Event& event) const;
  // Drawn once, by the next frame (emptied by Update); borrowed.
  void AddTransientState(qixvState* state) { m_transientStates.push_back(state); }
  // The coloured frames around the sub-images of a case view.
  const std::vector<std::unique_ptr<qixvState>>& GetSubImageFrames() const { return m_subImageFrames; }
  // The four frame colours as 0x00BBGGRR.
  static const std::uint32_t kSubImageFrameColours[4];

  // ---- Exports (qixvImageDocumentExport.cpp) -----------------------------
  // Every entry point refuses a slide whose metadata "DenyCopyAndExport" is
  // true ("[CopyExportDisabled]", kind "info"; annotations silently).
  static constexpr int kExportScale = 6, kClipboardScale = 7;
  // target: a file name, "|clipboard|", or empty for the export window;
  // gridCell: the image grid's cell under the pointer. Image, writer and
  // clipboard errors are shown (ShowError), not thrown at the menu.
  void ExportImage(const qixString& target, bool gridCell);
  // Ends any running job and queues the file (or one file per sub-image,
  // "folder/name - sub-image.ext"); false when refused or nothing started.
  bool QueueExport(const qixString& file, float scale, const qixRect& region, std::int32_t dpi,
                   bool perSubImage);
  // Starts the first queued job; with an empty queue the saved sub-image
  // flags are put back and the answer is false.
  bool StartNextExport();
  qixString GetImageFilename() const;
  // null: the document's image.
  void ExportLabel(qixImage* image);
  void ExportSlideImage(qixImage* image);
  void AskExportTrackMap();
  // The whole slide with its track map, fitted into 1024 x 1024 at the
  // view's angle rounded to a quarter turn; false when refused.
  bool ExportTrackMap(const qixString& target);
  void ExportAnnotations();
  // Starts the PDF report of the dialog's choices as the document's export
  // job, replacing a running export and the queue; false (nothing started)
  // when the slide forbids copying and exporting, no report job is
  // available or it cannot start (the error is shown).
  bool StartReportExport(const qixvReportRequest& request);
  void ExportGraphCsv(qixvState* state);
  // The count tracker's CSV: a file dialog ("[CountTrackerExport]"), then
  // the tracker writes it; "[CountTrackerExported|<path>]" on success.
  void ExportCounts();
  // The navigator's history as a recording file named in the file dialog
  // (kind 3), with the slide's file name (a server slide: its title).
  void ExportHistory();
  // Asks the save dialog for the frames' folder and base name, then
  // replaces a running export by the frame sequence of the history's
  // positions (qixvVideoExporter, qixvVideoExporter.cpp), 1920 x 1080 at
  // 96 dpi, named after VideoExportPattern; false when refused (a slide
  // that denies export), cancelled, of an unknown picture type, or no
  // image exporter is available.
  bool ExportHistoryVideo();
  // The dialog's answer as the frames' name pattern (".jpg" added to a
  // name without an extension).
  static qixFilename VideoExportPattern(const qixString& answer);
  // Runs the job inside the next frames; done (may be null) becomes true
  // when it finishes and false when it fails or is cancelled.
  void StartExport(std::unique_ptr<qixvExporter> job, bool* done);
  bool IsExporting() const { return m_exportJob != nullptr; }
  // False (after the message) when the slide denies copy and export.
  bool MayCopyOrExport(bool quiet = false);
  struct ExportJob {
    qixString file;
    std::int32_t subImage = -1;
  };
  const std::vector<ExportJob>& GetExportQueue() const { return m_exportQueue; }
  float GetExportScale() const { return m_exportScale; }
  const qixRect& GetExportRegion() const { return m_exportRegion; }
  std::int32_t GetExportDpi() const { return m_exportDpi; }
  qixvImageGrid& GetGrid() { return m_grid; }

  // ---- Overlays the frame and the image exports draw alike ---------------
  // World pixels to nanometres by the default view's pixel size (the grid's
  // spacing and the scale bar's lengths are in nanometres).
  struct qixvPhysicalTransform GetPhysicalTransform() const;
  // The grid as drawn over the slide; false when it is hidden, has no cells
  // or the image has no physical size. Origin: the grid's offset from the
  // image centre plus half a cell on an axis with an odd count.
  bool GetSceneGrid(qixvExportGrid& grid) const;
  static void SetSceneGrid(qixvSceneRenderer& renderer, const qixvExportGrid& grid);
  // Appends the states of the list that are not hidden (nor skip), each once.
  void AddShownAnnotations(std::vector<qixvSceneAnnotation*>& out,
                           const std::vector<std::unique_ptr<qixvState>>& states,
                           const qixvState* skip = nullptr) const;
  // The renderer draws this document's track map when show is set.
  void SetSceneTrackMap(qixvSceneRenderer& renderer, bool show);
  // The scale bar's style when one is shown (setting 0 on, the image with a
  // physical size): setting 1 without a "ticked" ending; else empty.
  qixString GetSceneScaleBarStyle() const;

 private:
  std::unique_ptr<qixvImageExporter> MakeImageExporter();
  void ExportGridCell(const qixString& target);
  void ExportMetaImage(qixImage* image, const char* termKey, const char* titleKey, const char* metaImage);
  void SetSubImageEnabled(std::int32_t index, bool enabled);
  void InstallExporter(std::unique_ptr<qixvExporter> job);
  qixString DefaultExportName(const qixString& termKey, bool withTime);
  qixString Term(const qixString& key) const;

  std::vector<ExportJob> m_exportQueue;
  std::map<std::int32_t, bool> m_savedSubImageFlags;
  float m_exportScale = 1.0f;
  qixRect m_exportRegion;
  std::int32_t m_exportDpi = 96;
  std::int32_t m_exportFrames = 0;

 public:
  // ---- State, for the view and the tests ---------------------------------
  qixvNavigator& GetNavigator() { return m_navigator; }
  // The view's services given at construction (null when none).
  const qixvImageDocumentParts* GetParts() const { return m_parts.get(); }
  qixvTileRenderState& GetRenderSettings() { return m_renderSettings; }
  qixvReviewPlayback& GetPlayback() { return m_player; }
  qixvReviewPath* GetReviewPath() const { return m_reviewPath.get(); }
  qixvTrackMap& GetTrackMapData() { return m_trackMap; }

  // qixvTrackMapControl: what an overview map of this slide switches. The
  // track map is handed out while it is shown; exporting it comes with the
  // exports.
  qixvTrackMapControl* GetTrackMapControl() override { return this; }
  bool IsTracking() override { return m_trackMap.IsRecording(); }
  void SetTracking(bool on) override { m_trackMap.SetRecording(on); }
  bool IsTrackMapShown() override { return m_trackMapShown; }
  void SetTrackMapShown(bool shown) override { m_trackMapShown = shown; }
  void ExportTrackMap() override { AskExportTrackMap(); }
  qixvTrackMap* GetTrackMap() override { return m_trackMapShown ? &m_trackMap : nullptr; }
  void SuppressSmallMap(std::int32_t frames) override { m_smallMapSuppressed = frames; }
  qixvScaleBar* GetScaleBar() const { return m_scaleBar.get(); }
  // The overview map in the pane's corner; null before the first overlay
  // pass.
  qixvMap* GetMap() const { return m_map.get(); }
  const qixDefaultView& GetDefaultView() const { return m_defaultView; }
  bool IsFirstFrame() const { return m_firstFrame; }
  bool AreAnnotationsShown() const { return m_annotationsShown; }
  std::int32_t GetHighlightFrame() const { return m_highlightFrame; }
  const qixAnnotationState* GetHighlightedState() const { return m_highlightedState; }
  std::int32_t GetFrameCount() const { return m_frameCounter; }
  // Frames whose scene requests went to the tile loader (none while an
  // export runs).
  std::int32_t GetRequestFrameCount() const { return m_requestFrames; }
  bool IsPlayerDriven() const { return m_playerDriven; }
  std::size_t GetTileLoaderCount() const { return m_tileLoaders.size(); }
  void RequestClose() { m_closeRequested = true; }
  // The pointer records of the view's tool host, or the process's own.
  qixvPointerRecords& GetPointerRecords() const;
  // The step of a review at the player's speed: int(8 x 1.5^(10 - speed)).
  static std::int32_t ReviewStep(std::int32_t speed);
  // The inertia decay of setting 22's value.
  static float InertiaDecay(std::int32_t value);

  // ---- The widget column and the magnifier (qixvImageDocumentWidgets.cpp)
  // Null until the first frame, and without the view's parts.
  qixvDocumentWidgetColumn* GetWidgetColumn() const { return m_widgetColumn.get(); }
  qixvDocumentMagnifier* GetMagnifier() const { return m_magnifier.get(); }
  // The document is the tool manager's current image document (true
  // without tools).
  bool IsToolsDocument();

  // ---- Tissue micro-array ---------------------------------------------------
  // The grid set (made by the view's parts when the document is; null for
  // a case view, an image without a pixel size, or no maker).
  qixvDocumentTmaSet* GetTmaSet() const { return m_tmaSet.get(); }

  // ---- The pointer tool's context menus ----------------------------------
  // The grid over the slide (its cell under the pointer, what it shows).
  qixvImageGrid& GetImageGrid() { return m_grid; }

 private:
  qixvImageDocument(qixvImageDocument& source, qixvDocumentContainer& owner);

  // The ids the settings listener hears (22, 23 and 72), registered once
  // the members exist.
  static std::vector<int> SettingIds() { return {kInertia, kMinimumScale, kAnnotationsShown}; }
  void InitialPosition();
  void InitImageControls();
  void LoadAnnotationStates();
  std::unique_ptr<qixvTileLoader> StartTileLoader();
  void FirstFrameSetup(qixvRenderDevice& device);
  void PlayReview();
  void PrepareSceneRenderer(qixvSceneRenderer& renderer, qixvRenderDevice& device);
  void UpdateHighlight();
  void FeedTrackMap(const qixvSceneRenderer& renderer);
  void UpdateScaleBar(Rocket::Core::Element* element);
  // The overview map's frame (made on the first pass) and the label and
  // title tags (made on the first frame with a pane element);
  // qixvImageDocumentWidgets.cpp.
  void RenderMapOverlay(qixvRenderDevice& device, Rocket::Core::Element* element);
  // The device rectangles of the pane that the magnifier's and the map's
  // opaque pictures will cover in this frame's overlay pass.
  void CollectCoveredRects(qixvRenderDevice& device, std::vector<qixvRect>& rects);
  void UpdateTags(Rocket::Core::Element* element);
  void RequestReviewLookAhead(qixvRenderDevice& device);
  void StepExport(qixvRenderDevice& device);
  void ShowMessage(const qixString& kind, const qixString& text);
  void EnsurePlayerBar();
  qixvImageToolHost* GetToolHost() const;
  qixPointF ToImagePoint(const qixPoint& pane) const;
  void RecordPointer(const qixPoint& pane, const qixPointF& image);
  qixvImageTool& GetCurrentTool();
  qixVariant Setting(int id, const qixVariant& fallback) const;
  void AnnounceNavigation();

  std::shared_ptr<const qixvImageDocumentParts> m_parts;
  qixvRenderDevice* m_currentDevice = nullptr;
  std::unique_ptr<qixImage> m_image;
  qixvNavigator m_navigator;
  qixDefaultView m_defaultView;
  qixvTextureCache* m_textureCache = nullptr;
  qixPixelFormat m_pixelFormat;
  std::map<std::int32_t, std::unique_ptr<qixvTileLoader>> m_tileLoaders;
  qixvTileLoader* m_currentTileLoader = nullptr;
  std::unique_ptr<qixvTileLoader> m_spareTileLoader;
  std::map<std::int32_t, std::unique_ptr<qixvSceneRendererAssets>> m_sceneAssets;
  qixvSceneRendererAssets* m_currentSceneAssets = nullptr;
  qixvTileRenderState m_renderSettings;
  bool m_annotationsShown = true;
  std::int32_t m_highlightFrame = -1;
  const qixAnnotationState* m_highlightedState = nullptr;
  qixvTrackMap m_trackMap;
  bool m_trackMapShown = false;
  std::int32_t m_smallMapSuppressed = 0;
  bool m_firstFrame = true;
  bool m_closeRequested = false;
  std::unique_ptr<qixvScaleBar> m_scaleBar;
  std::unique_ptr<qixvMap> m_map;
  std::unique_ptr<qixvDocumentTags> m_tags;
  bool m_tagsTried = false;
  qixvImageGrid m_grid;
  qixvReviewPlayback m_player;
  std::unique_ptr<qixvReviewPlayerView> m_playerBar;
  std::unique_ptr<qixvExporter> m_exportJob;
  bool* m_exportDone = nullptr;
  std::int32_t m_frameCounter = 0;
  std::int32_t m_requestFrames = 0;
  // RequestTilesAt: the position, the frames left, and whether this
  // frame's requests were that position's.
  qixPosition m_aheadPosition;
  std::int32_t m_aheadFrames = 0;
  bool m_requestedAhead = false;
  Rocket::Core::Element* m_element = nullptr;
  std::unique_ptr<qixvReviewPath> m_reviewPath;
  std::unique_ptr<qixvVertexBuffer> m_overviewQuad;
  qixvSize m_overviewSize;
  bool m_playerDriven = false;
  std::int32_t m_nextAnnotationNumber = 1;
  bool m_lastComplete = false;
  std::unique_ptr<qixvImageDocumentPanTool> m_panTool;
  // ---- Right-button drags made from mouse moves (qixvImageDocumentInput.cpp)
  // The GUI engine drags with the left button only: while the right button
  // is held over the pane, moves make the tool's drag, and the click after
  // its release is not passed on (the drag's end decided already).
  void FollowRightDrag(std::int32_t kind, const qixPoint& pane, const qixPointF& image, std::int32_t button,
                       std::int32_t modifiers, bool& passOn);
  struct RightDrag {
    bool held = false;
    bool running = false;
    bool swallowClick = false;
    qixPoint from;
    qixPointF fromImage;
  } m_rightDrag;
  std::vector<std::unique_ptr<qixvState>> m_annotations;
  std::set<const qixvState*> m_hiddenStates;
  std::vector<qixvAnnotationEventListener*> m_annotationListeners;
  // Annotation helpers and state (qixvImageDocumentAnnotations.cpp,
  // qixvImageDocumentUpdate.cpp).
  void StoreState(qixvState& state);
  void StorePendingStates(const qixvState* except);
  void ShowAnnotationWarning(const qixException& e);
  void TakeAnnotation(std::unique_ptr<qixvState> state, bool store, bool detailsFlag, bool offerDetails);
  std::unique_ptr<qixvState> RemoveFromList(const qixvState* state);
  // Edits of stored states that could not be stored yet: they keep their
  // identifier and are sent again as edits.
  std::set<const qixvState*> m_unsavedEdits;
  std::vector<qixvState*> m_transientStates;
  std::vector<std::unique_ptr<qixvState>> m_subImageFrames;
  float m_frameScale = 0.0f;
  // Lives as long as the document: answers of windows check it first.
  std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
  // Last: its states go before the document's own parts.
  std::unique_ptr<qixvDocumentTmaSet> m_tmaSet;
  // The widget column and the magnifier (qixvImageDocumentWidgets.cpp).
  void UpdateWidgetColumn(Rocket::Core::Element* element);
  void RenderMagnifier(qixvRenderDevice& device, Rocket::Core::Element* element);
  bool IsOwnOverlayHovered() const;
  // A widget or the magnifier slides, or the magnifier waits for tiles.
  bool AreOwnOverlaysMoving() const;
  std::unique_ptr<qixvDocumentWidgetColumn> m_widgetColumn;
  std::unique_ptr<qixvDocumentMagnifier> m_magnifier;
  bool m_widgetsActive = false;
  std::unique_ptr<qixvDocumentRegulationBanner> m_regulationBanner;

 public:
  // Expires when the document goes (for windows that list its data).
  std::weak_ptr<int> GetLifeToken() const { return m_lifeToken; }
};
