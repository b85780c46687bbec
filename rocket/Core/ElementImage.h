#pragma once
// The "img" element: draws a texture that the render interface loads.
//
// Attributes: "src" (the image, relative to the document's file), "width"
// and "height" (pixels; one alone keeps the proportions), "coords" (the
// part of the texture to show: "left, top, right, bottom" in texels). Its
// natural size is the size of the shown part of the texture; the layout
// treats it as a replaced box of that size unless "width"/"height" styles
// say otherwise. The texture comes from the TextureDatabase, loaded on
// first use for the render interface of the element's context. An image
// that does not load is logged once and has no size. Main thread only.
#include "rocket/Core/Element.h"

namespace Rocket::Core {

class RenderInterface;

class ElementImage : public Element {
 public:
  explicit ElementImage(const String& tag);
  ~ElementImage() override;

  bool GetIntrinsicDimensions(Vector2f& dimensions) override;
  void OnRender() override;

 protected:
  void OnAttributeChange(const AttributeNameList& changed_attributes) override;
  void OnLayout() override;

 private:
  bool LoadTexture();
  void ReleaseTexture();

  TextureHandle texture = 0;
  Vector2i texture_size;
  RenderInterface* texture_owner = nullptr;  // the interface the texture was loaded for
  unsigned texture_generation = 0;           // TextureDatabase generation of the load
  bool texture_tried = false;
  std::unique_ptr<Geometry> image;
};

}  // namespace Rocket::Core
