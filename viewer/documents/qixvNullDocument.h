#pragma once
// qixvNullDocument: the document of every pane that shows no slide (the
// free panes of a new tab, a pane whose document was closed or whose load
// failed). It draws the product logo in the middle of the pane with a
// badge that fades in beside it, offers a right-click menu whose one entry
// ("useasmap") turns the pane into an overview map of another pane, and
// closes its pane when Escape is pressed. Its tab title is "[NewTab]".
//
// Drawing, in pixels of a pane W x H (the device viewport): fit = min(0.8 W
// / 512, 0.8 H / 256), scale = min(1, fit) x the logo factor. Two quads
// about the logo centre: the logo {-256, -177.5, 256, 177.5} (texture rows
// 0 to 355 of the 512 x 512 logo texture) and the badge {240, -45.5, 450,
// 45.5} (texture columns 0 to 210, rows 355 to 446). The badge fade is one
// value for all empty documents, rising by 0.015 a frame to 1; the logo
// moves 105 logo units (105 x scale pixels) left as it rises, so that logo
// and badge stay centred together in a pane of any size. When the pane's top moves by 1 to 100
// pixels (the tab strip shown or hidden) the logo glides vertically from
// half that move back to its place over 10 frames; larger moves place it at
// once.
//
// The menu is made by the pane's container (MakeEmptyPaneMenu; the GUI's
// tab gives a qixvNullDocumentMenu) on the first frame that has a UI
// context, and opens on a "click" of button 1 at the pointer in window
// pixels. "useasmap" asks the registered map maker for a map document,
// which is handed over through GetReplacementDocument.
//
// A pane whose load failed says so in the pane itself: the failure's text
// (SetFailure) stands in a box "panefailure" below the logo until the user
// presses a mouse button or a key in the pane, or the pane gets another
// document, so that it stays readable after the message line is gone.
//
// Main thread only (the badge fade is shared without a lock for that
// reason).
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/render/qixvRenderDevice.h"

#include <functional>
#include <memory>

class qixvLogos;

// Makes the overview-map document of an empty pane for its container.
// Throws qixException for what it cannot make.
using qixvMapDocumentMaker = std::function<std::unique_ptr<qixvDocument>(
    qixvDocumentContainer& owner, qixvDocumentServices& services, qixvLogos& logos)>;

class qixvNullDocument final : public qixvDocument, public qixvMenuListener {
 public:
  static constexpr qixvRectF kLogoQuad{-256.0f, -177.5f, 256.0f, 177.5f};
  static constexpr qixvRectF kLogoTexture{0.0f, 0.0f, 1.0f, 0.693359375f};
  static constexpr qixvRectF kBadgeQuad{240.0f, -45.5f, 450.0f, 45.5f};
  static constexpr qixvRectF kBadgeTexture{0.0f, 0.693359375f, 0.41015625f, 0.87109375f};
  static constexpr std::int32_t kGlideFrames = 10;

  // The badge fade shared by every empty document, 0 at start.
  static float s_badgeFade;
  // The maker of "useasmap"'s map document (process-wide; none: the entry
  // does nothing). Set once at start-up by the image-document layer.
  static void SetMapDocumentMaker(qixvMapDocumentMaker maker);

  // Everything borrowed; owner and services may be null for a document
  // that is never shown.
  qixvNullDocument(qixvDocumentContainer* owner, qixvDocumentServices* services, qixvLogos& logos);
  ~qixvNullDocument() override;

  // A new empty document for the container, with its logos, the same logo
  // factor, alpha, previous top, glide and close flag, a menu of its own,
  // and a clone of a pending replacement.
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override;
  // Draws the logo; 1 once after Escape, else 0.
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  void RequestTiles(qixvRenderDevice&) override {}
  qixString GetTitle() override { return "[NewTab]"; }
  void RequestStop() override {}
  // A "click" (kind 4) with button 1 opens the menu at the pointer.
  void OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                    std::int32_t modifiers) override;
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  // Escape (key 81) down asks for the pane to close.
  void OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers) override;
  bool IsPlaceholder() override { return true; }
  bool IsEmpty() override { return true; }
  // The pending map document, given up (a later call answers none).
  std::unique_ptr<qixvDocument> GetReplacementDocument(bool& resetElement) override;

  // qixvMenuListener: "useasmap" makes the map document; others nothing.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

  // The text of a failed load shown in the pane; empty: none.
  void SetFailure(const qixString& text) { m_failure = text; }
  const qixString& GetFailure() const { return m_failure; }

  void SetLogoFactor(float factor) { m_logoFactor = factor; }
  void SetAlpha(float alpha) { m_alpha = alpha; }
  // The pane rectangle is taken from the viewport each frame unless set.
  void SetPaneRect(const qixvRect& rect)
  {
    m_paneRect = rect;
    m_followViewport = false;
  }

  // What the last Render drew, for the tests and the loader: the scale and
  // the logo centre in viewport pixels.
  float GetLastScale() const { return m_lastScale; }
  float GetLastCentreX() const { return m_lastX; }
  float GetLastCentreY() const { return m_lastY; }
  bool IsGliding() const { return m_glide.active; }
  bool IsCloseRequested() const { return m_closeRequested; }
  bool HasReplacement() const { return m_replacement != nullptr; }
  qixvMenuHandle* GetMenu() const { return m_menu.get(); }
  const qixvRect& GetPaneRect() const { return m_paneRect; }

 private:
  struct Glide {
    bool active = false;
    float startX = 0, startY = 0, targetX = 0, targetY = 0;
    std::int32_t step = -1;
  };

  void CreateMenu(Rocket::Core::Element* element);
  // Adds, fills or removes the failure's box in the pane element.
  void PlaceFailure(Rocket::Core::Element* element);
  void RemoveFailureBox();
  // The logo centre of this frame (viewport pixels) after the glide.
  void PlaceLogo(float& x, float& y);

  qixvLogos& m_logos;
  std::unique_ptr<qixvVertexBuffer> m_quads;
  bool m_firstFrame = true;
  bool m_menuTried = false;
  float m_logoFactor = 1.0f;
  float m_alpha = 1.0f;
  qixvRect m_paneRect;
  bool m_followViewport = true;
  std::int32_t m_previousTop = -1;
  Glide m_glide;
  std::unique_ptr<qixvMenuHandle> m_menu;
  std::unique_ptr<qixvDocument> m_replacement;
  bool m_closeRequested = false;
  qixString m_failure;
  Rocket::Core::Element* m_failureBox = nullptr;
  qixString m_failureShown;
  float m_lastScale = 0.0f;
  float m_lastX = 0.0f;
  float m_lastY = 0.0f;
};
