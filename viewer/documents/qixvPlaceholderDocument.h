#pragma once
// qixvPlaceholderDocument: a plain empty document. It shows the logo
// centred in its pane and nothing else; a placeholder and empty. Free panes
// hold the empty document proper (qixvNullDocument, with its menu and
// badge, made through MakeEmptyDocument in qixvDocumentContainer.h); this
// one is what a loader draws.
//
// A loader draws it under its loading indicator: before each draw it sets
// the zoom, the opacity and the rectangle to centre the logo in (an empty
// rectangle means the viewport), and clears the rectangle after.
//
// Logo geometry, in pixels of a pane W x H: scale = min(1, 0.8 W / 512,
// 0.8 H / 256) x zoom; the quad {-256, -177.5, 256, 177.5} x scale about
// the centre, texture rows 0 to 355 of the 512 x 512 logo. The quad is
// drawn only over the parts of the pane where the logo has pixels (the
// logos' cover, qixvPictureCover): the picture is exactly the whole quad's,
// without the cost of the transparent areas in and around the logo, which
// matters while a loader grows the logo to nearly twice its size.
//
// Main thread only.
#include "viewer/documents/qixvDocument.h"
#include "viewer/render/qixvRenderDevice.h"

class qixvLogos;

class qixvPlaceholderDocument final : public qixvDocument {
 public:
  static constexpr qixvRectF kLogoQuad{-256.0f, -177.5f, 256.0f, 177.5f};
  static constexpr qixvRectF kLogoTexture{0.0f, 0.0f, 1.0f, 0.693359375f};

  qixvPlaceholderDocument(qixvDocumentContainer* owner, qixvDocumentServices* services, qixvLogos& logos);
  ~qixvPlaceholderDocument() override;

  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override;
  // Draws the logo (when the logos have one); answers 0.
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  void RequestTiles(qixvRenderDevice&) override {}
  qixString GetTitle() override { return "[NewTab]"; }
  void RequestStop() override {}
  void OnMouseEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnKey(std::int32_t, std::int32_t, std::int32_t) override {}
  bool IsPlaceholder() override { return true; }
  bool IsEmpty() override { return true; }

  // What a loader sets before each draw.
  void SetZoom(float zoom) { m_zoom = zoom; }
  void SetOpacity(float opacity) { m_opacity = opacity; }
  // An empty rectangle (left == right) centres in the viewport.
  void SetRect(const qixvRect& rect) { m_rect = rect; }
  const qixvRect& GetRect() const { return m_rect; }
  // The centre and scale of the last draw, in viewport pixels.
  float GetLastScale() const { return m_lastScale; }

 private:
  qixvLogos& m_logos;
  std::unique_ptr<qixvVertexBuffer> m_quad;
  float m_zoom = 1.0f;
  float m_opacity = 1.0f;
  qixvRect m_rect;
  float m_lastScale = 0.0f;
};
