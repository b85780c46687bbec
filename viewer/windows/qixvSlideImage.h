#pragma once
// qixvSlideImage: the slide-image panel ("slideimage"), one per view. It
// shows the macro image of the active slide (meta image "SlideImage", the
// photograph of the whole glass slide) through the render interface's
// texture "?slideimage", with a frame ("scanRoi") over the scanned region,
// turned and mirrored like the view. A portrait macro image is turned to
// landscape (270 degrees, or 90 for a slide whose Orientation is 270). The
// panel keeps the picture's aspect while it is resized: dragging the top or
// bottom edge keeps the height, any other handle the width, and it never
// grows beyond the picture fitted into 1024 x 1024. A right click offers
// the export of the macro image (qixvSlideImageMenu).
//
// Document elements: "outer" (the clipped picture area, which receives
// "inner" of class "slideimageinner" plus "flipped", "mirrored" or
// "mirroredflipped", and in it "scanRoi"), "noimage" (no document) and
// "noslideimage" (a slide without macro image). The picture sits at the
// bottom of the square texture; "inner" is the square.
//
// Main thread only.
#include "foundation/qixGeometry.h"
#include "viewer/gui/qixvDocumentWindow.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvMenu.h"

#include <cstdint>
#include <memory>

class qixImage;
class qixvImageDocument;

// The one entry "export" of the panel's context menu.
class qixvSlideImageMenu final : public qixvMenu {
 public:
  using qixvMenu::qixvMenu;
  void BuildItems() override;

 private:
  bool m_built = false;
};

// The turn of a macro image of the size: 270 for a portrait picture (90
// when the slide's Orientation is 270), else 0.
std::int32_t SlideImageRotation(const qixSize& macroSize, std::int32_t slideOrientation);
// The scan frame (a rectangle in pixels of the unturned macro image) turned
// as the render interface turns the picture by the rotation (0, 90, 270;
// qixRawBufferImage::Rotate), then scaled by 1024 / the macro's larger side:
// the frame in the pixels of the picture fitted into 1024 x 1024. Corners
// are rounded half away from zero.
qixRect TurnScanFrame(const qixRect& frame, const qixSize& macroSize, std::int32_t rotation);

class qixvSlideImage final : public qixvGuiWindow, public qixvDocumentWindow, public qixvMenuListener {
 public:
  // Addressable.
  qixvSlideImage(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvSlideImage() override;
  qixString GetName() const override { return "slideimage"; }
  // Icon "slideImage", the document's "resize" and "click", and the menu.
  void BuildContent() override;
  // "resize" lays the picture out again; a right click opens the menu.
  void ProcessEvent(Rocket::Core::Event& event) override;

  // qixvDocumentWindow: the document's image (none for none); the image
  // document is kept for the export.
  void SetDocument(qixvDocument* document) override;
  // The slide (borrowed) whose macro image to show, or none. Also reads
  // "usecolorprofile" of "windows\imagecontrols" again: a change of that
  // alone builds the texture again; the same image and setting do nothing.
  void SetImage(qixImage* image);
  // The view turned by the angle (degrees) and mirrored: the picture
  // follows when the image is the panel's and a macro image is shown.
  void SetViewAngle(qixImage* image, float angle, bool mirrored);
  // Sizes the panel and places the frame (after a change, on "resize").
  void LayoutPicture();

  // qixvMenuListener: "export" exports the macro image, unless the slide
  // forbids copies.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

  qixImage* GetImage() const { return m_image; }
  bool IsPictureShown() const { return m_shown; }
  std::int32_t GetRotation() const { return m_rotation; }
  const qixSize& GetDisplaySize() const { return m_displaySize; }
  const qixRect& GetScanFrame() const { return m_scanFrame; }
  bool IsFlipped() const { return m_flipped; }
  bool IsMirrored() const { return m_mirrored; }
  qixvSlideImageMenu& GetMenu() { return m_menu; }
  // Texture builds asked of the render interface so far.
  std::int32_t GetTextureRequests() const { return m_textureRequests; }

 private:
  Rocket::Core::Element* Find(const char* id) const;
  void SetDisplay(const char* id, const char* display) const;
  void ShowPicture(qixImage& image, qixImage& macro);
  void ShowNoPicture();
  void ReloadTexture(qixImage* macro);
  qixvImageDocument* GetImageDocument() const;

  qixvSlideImageMenu m_menu;
  qixImage* m_image = nullptr;
  bool m_imageSet = false;
  bool m_shown = false;
  std::int32_t m_rotation = 0;
  bool m_useColorProfile = true;
  qixSize m_displaySize;
  qixRect m_scanFrame;
  bool m_mirrored = false;
  bool m_flipped = false;
  qixvImageDocument* m_document = nullptr;
  std::weak_ptr<int> m_documentAlive;
  std::int32_t m_textureRequests = 0;
};
