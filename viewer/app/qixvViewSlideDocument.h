#pragma once
// qixvViewSlideDocument: the document of an opened slide in one pane, as the
// view shows it until the image document proper takes its place. It draws
// the slide's tiles with the scene renderer into its pane, follows a left
// drag (pan) and the wheel (zoom about the pointer), and moves to positions
// given by the command runner, at once or over a number of frames; the
// arrow keys pan and + and - zoom.
//
// Built on the loader thread (Builder): the tile loader is made over the
// rendering resources' texture cache and loads the root tile there; the
// first frame on the main thread builds the scene assets, starts the
// loader's workers and fits the slide into the pane. Everything else runs
// on the main thread.
#include "viewer/documents/qixPosition.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvTileLoader.h"
#include "viewer/render/qixvTileRenderState.h"

#include <cstdint>
#include <memory>

class qixImage;

class qixvViewSlideDocument final : public qixvDocument {
 public:
  static constexpr float kWheelStep = 1.25f;  // zoom factor per wheel notch

  // Takes the image; builds the tile loader (threads: its worker count) and
  // loads the root tile on the calling thread. Errors of the image pass on.
  qixvViewSlideDocument(std::unique_ptr<qixImage> image, qixvDocumentServices& services,
                        qixvRenderingResources& resources, qixvDocumentContainer& container,
                        const qixPixelFormat& format, std::int32_t threads);
  ~qixvViewSlideDocument() override;

  // The builder the view puts into its rendering resources; the worker
  // count comes from the services' settings (setting 38).
  static qixvImageDocumentBuilder Builder();

  // qixvDocument
  // A slide document is not copied into another tab (the pane stays empty).
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override;
  void Update(qixvRenderDevice& device) override;
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  void RequestTiles(qixvRenderDevice& device) override;
  qixvDocument* GetImageDocument() override { return this; }
  qixString GetTitle() override;
  void RequestStop() override;
  void OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                    std::int32_t modifiers) override;
  void OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers) override;
  // Key presses: the arrows pan by a tenth of the pane, + and - zoom about
  // its centre by 2.
  void OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers) override;
  bool IsPlaceholder() override { return false; }
  qixvNavigator* GetPosition() override { return &m_navigator; }
  qixvTileRenderState* GetRenderState() override { return &m_state; }
  qixImage* GetImage(bool atPointer) override;

  // The command runner's moves. frames < 1 jumps.
  void MoveTo(const qixPosition& position, std::int32_t frames);
  const qixPosition& GetViewPosition() const { return m_navigator.GetPosition(); }
  // True when the last frame showed every visible tile current.
  bool IsComplete() const { return m_complete; }
  // True when the next frame would show the same.
  bool IsSettled() const { return m_started && m_animationFrames == 0 && !m_moved && m_complete; }
  qixvTileLoader* GetLoader() const { return m_loader.get(); }

 private:
  void Start(qixvRenderDevice& device);
  void AdvanceAnimation();
  void SetViewPosition(const qixPosition& position);
  float FitScale() const;
  void ZoomAbout(std::int32_t x, std::int32_t y, float factor);

  std::unique_ptr<qixImage> m_image;
  qixvTileRenderState m_state;
  std::unique_ptr<qixvTileLoader> m_loader;
  qixvSceneRendererAssets m_assets;
  qixSize m_size;
  qixvNavigator m_navigator;
  qixvRect m_viewport;
  bool m_started = false;
  bool m_positioned = false;
  bool m_complete = false;
  bool m_moved = true;
  qixPosition m_animationStart;
  qixPosition m_animationEnd;
  std::int32_t m_animationFrames = 0;
  std::int32_t m_animationFrame = 0;
  qixPoint m_dragFrom;
  bool m_dragging = false;
};
