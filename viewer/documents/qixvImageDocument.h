#pragma once
// qixvImageDocument: the document of one open slide in one pane. It owns
// the slide, the view navigator, the image adjustments the tile loaders
// read and the grid, and the parts that do the rest, each with its own
// state (the frame part holds one tile loader and one set of scene assets
// per render device that drew it). The parts reach the document through its
// public operations only:
//   qixvDocumentFrame        the frame: loaders and assets per device, the
//                            scene of a frame, the thumbnail, the frame's
//                            state (Frame())
//   qixvDocumentAnnotations  annotation editing (Annotations())
//   qixvDocumentExports      export jobs, stepped by RequestTiles (Exports())
//   qixvDocumentReview       review playback and the player bar (Review())
//   qixvDocumentInput        input routing and focus planes (Input())
//   qixvDocumentTrackMap     the track map (TrackMap(), GetTrackMapControl)
//   qixvDocumentWidgets      map, tags, scale bar, widgets, magnifier
//                            (Widgets())
// Windows and tools that need only one of them include its header and
// reach it through qixvImageDocumentAccess.h, without this one.
//
// Sources of the document itself, by topic:
//   qixvImageDocument.cpp        construction, Clone, CleanUp, recent list,
//                                channels of the image adjustments
//   qixvImageDocumentRender.cpp  the frame: Render, RequestTiles, view moves
//   qixvImageDocumentInput.cpp   input hand-over, view queries, own pan tool
//   qixvImageDocumentUpdate.cpp  Update, overlay state, tooltip
//   qixvImageDocumentReview.cpp  settings and navigator listeners
//
// Lifecycle: built on the image-document loader thread (Builder), which
// owns the image until then; handed to the main thread and used only there.
// The first Render completes the set-up. Clone moves the slide, the review
// path and the navigator's state into a document for another container; the
// source is then destroyed without an image. The destructor stops every
// tile loader (waiting for its workers) before the image goes.
#include "foundation/qixSettingsManager.h"
#include "image/qixImage.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixPosition.h"
#include "viewer/documents/qixvAnnotationEventListener.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvDocumentFrame.h"
#include "viewer/documents/qixvDocumentInput.h"
#include "viewer/documents/qixvDocumentReview.h"
#include "viewer/documents/qixvDocumentTrackMap.h"
#include "viewer/documents/qixvDocumentWidgets.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/documents/qixvImageGrid.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/documents/qixvReviewHost.h"
#include "viewer/documents/qixvReviewPath.h"
#include "viewer/documents/qixvReviewPlayback.h"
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
                                public qixvReviewHost {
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

  // The frame part: loaders and assets per device, the scene of a frame,
  // the overlays exports draw too, the thumbnail, the frame's state.
  qixvDocumentFrame& Frame() { return m_frame; }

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

  // ---- Input handling and focus planes (qixvDocumentInput.cpp) ----------
  qixvDocumentInput& Input() { return m_input; }

  // ---- Review playback (qixvDocumentReview.cpp), track map --------------
  qixvDocumentReview& Review() { return m_review; }
  // qixvReviewHost: what the review settings window reads of the slide,
  // and the path it hands back (played by the review playback).
  const qixvNavigator& GetReviewNavigator() const override { return m_navigator; }
  qixSize GetReviewImageSize() const override;
  qixAnnotationTransform GetReviewTransform() const override;
  void SetReviewPath(std::unique_ptr<qixvReviewPath> path) override { m_review.SetReviewPath(std::move(path)); }

  // ---- Listeners ---------------------------------------------------------
  void OnSettingVariantChanged(int id, const qixVariant& value) override;
  void OnNavigate() override;

  // ---- The command runner's view operations ------------------------------
  // Moves to the position at once (frames < 1) or over the frames.
  void MoveTo(const qixPosition& position, std::int32_t frames);
  // For the next kAheadFrames frames the document loads the tiles of that
  // position instead of those of the one it shows (a command's position
  // coming after the slide's fade-in); asked again, the frames start anew.
  // MoveTo ends it.
  static constexpr std::int32_t kAheadFrames = 3;
  void RequestTilesAt(const qixPosition& position);
  const qixPosition& GetViewPosition() const { return m_navigator.GetPosition(); }
  // The first frame is drawn, nothing moves and every visible tile showed.
  bool IsSettled() const;

  // ---- Annotations (qixvDocumentAnnotations.cpp) -------------------------
  // The annotation list and its editing.
  qixvDocumentAnnotations& Annotations() { return m_annotations; }
  const qixvDocumentAnnotations& Annotations() const { return m_annotations; }

  // ---- Update, overlays, tooltip (qixvImageDocumentUpdate.cpp) -----------
  void Update(qixvRenderDevice& device) override;
  bool IsOverlayActive() override;
  qixvDocumentTooltip GetTooltip(qixAnnotationState* state) override;
  // Drawn once, by the next frame (emptied by Update); borrowed.
  void AddTransientState(qixvState* state) { m_transientStates.push_back(state); }
  // The coloured frames around the sub-images of a case view.
  const std::vector<std::unique_ptr<qixvState>>& GetSubImageFrames() const { return m_subImageFrames; }
  // The four frame colours as 0x00BBGGRR.
  static const std::uint32_t kSubImageFrameColours[4];

  // ---- Exports (qixvDocumentExports.cpp) ---------------------------------
  qixvDocumentExports& Exports() { return m_exports; }


 public:
  // ---- State, for the view, the parts and the tests ----------------------
  // A text in the tab strip's message line ("error", "warning", "info").
  void ShowMessage(const qixString& kind, const qixString& text);
  // The viewer setting by id; the fallback without a settings manager or
  // when the id is not registered.
  qixVariant Setting(int id, const qixVariant& fallback) const;
  qixvNavigator& GetNavigator() { return m_navigator; }
  // The view's services given at construction (null when none).
  const qixvImageDocumentParts* GetParts() const { return m_parts.get(); }
  qixvTileRenderState& GetRenderSettings() { return m_renderSettings; }

  // The track map and what an overview map of this slide switches.
  qixvDocumentTrackMap& TrackMap() { return m_trackMap; }
  qixvTrackMapControl* GetTrackMapControl() override { return &m_trackMap; }
  const qixDefaultView& GetDefaultView() const { return m_defaultView; }
  void RequestClose() { m_frame.RequestClose(); }
  // The inertia decay of setting 22's value.
  static float InertiaDecay(std::int32_t value);

  // ---- What hangs over the pane (qixvDocumentWidgets.cpp) -------------------
  qixvDocumentWidgets& Widgets() { return m_widgets; }
  const qixvDocumentWidgets& Widgets() const { return m_widgets; }

  // ---- Tissue micro-array ---------------------------------------------------
  // The grid set (made by the view's parts when the document is; null for
  // a case view, an image without a pixel size, or no maker).
  qixvDocumentTmaSet* GetTmaSet() const { return m_tmaSet.get(); }

  // ---- The pointer tool's context menus ----------------------------------
  // The grid over the slide (its cell under the pointer, what it shows).
  qixvImageGrid& GetGrid() { return m_grid; }

 private:
  qixvImageDocument(qixvImageDocument& source, qixvDocumentContainer& owner);

  // The ids the settings listener hears (22, 23 and 72), registered once
  // the members exist.
  static std::vector<int> SettingIds() { return {kInertia, kMinimumScale, kAnnotationsShown}; }
  void InitialPosition();
  void InitImageControls();

  // Order of the members: what the tile loaders' workers read (the image
  // and the adjustments) comes before the frame part that owns the loaders,
  // so that they go after it; the other parts come after the frame, so that
  // they go before it (they may reach its element as they go).
  std::shared_ptr<const qixvImageDocumentParts> m_parts;
  std::unique_ptr<qixImage> m_image;
  qixvNavigator m_navigator;
  qixDefaultView m_defaultView;
  qixvTileRenderState m_renderSettings;
  qixvDocumentFrame m_frame;
  qixvDocumentTrackMap m_trackMap{*this};
  qixvImageGrid m_grid;
  qixvDocumentReview m_review{*this};
  std::vector<qixvState*> m_transientStates;
  std::vector<std::unique_ptr<qixvState>> m_subImageFrames;
  float m_frameScale = 0.0f;
  // Lives as long as the document: answers of windows check it first.
  std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
  qixvDocumentInput m_input{*this};
  qixvDocumentAnnotations m_annotations{*this};
  qixvDocumentExports m_exports{*this};
  // Its states go before the document's own parts (the widgets, declared
  // after it, go first, as they did).
  std::unique_ptr<qixvDocumentTmaSet> m_tmaSet;
  qixvDocumentWidgets m_widgets{*this};

 public:
  // Expires when the document goes (for windows that list its data).
  std::weak_ptr<int> GetLifeToken() const { return m_lifeToken; }
};
