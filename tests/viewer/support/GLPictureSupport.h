#pragma once
// What the drawing tests on the OpenGL device share: a frame read back as
// RGB rows, the GUI's drawing state over the whole window, an element's
// rectangle in context pixels, and writing frames as PNG files when the
// tester asks for them.
#include "image/qixRawBufferImage.h"
#include "rocket/Core/Element.h"
#include "rocket/gl/ImageFile.h"
#include "viewer/render/qixvRenderDevice.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qixvgltest {

// A frame read back: rows top to bottom, three samples (R, G, B) a pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<int> rgb;
  std::array<int, 3> At(int x, int y) const
  {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  // One sample: c is 0 red, 1 green, 2 blue.
  int At(int x, int y, int c) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c]; }
};

inline Picture PictureOf(qixRawBufferImage& raw)
{
  Picture picture;
  raw.GetPixelDimensions(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = raw.GetPixelAddress({0, y}, false);
    picture.rgb.insert(picture.rgb.end(), row, row + picture.width * 3);
  }
  return picture;
}

// After EndFrame: reads the rectangle back (an empty one is the whole
// viewport), then presents the frame.
inline Picture ReadBackAndPresent(qixvRenderDevice& device, const qixvRect& rect)
{
  std::unique_ptr<qixRawBufferImage> raw = device.ReadBack(rect);
  Picture picture = PictureOf(*raw);
  device.Present();
  return picture;
}

// The state the GUI is drawn in: the whole window as viewport, diffuse
// drawing and a pixel projection with identity world and view matrices.
inline void SetGuiDrawState(qixvRenderDevice& device, int width, int height)
{
  device.SetViewport({0, 0, width, height});
  device.SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(width), static_cast<float>(height)));
  device.SetMatrix(1, qixvMatrix());
  device.SetMatrix(2, qixvMatrix());
}

inline void WritePicturePng(const Picture& picture, const std::string& path)
{
  Rocket::GL::Image image;
  image.width = picture.width;
  image.height = picture.height;
  for (std::size_t i = 0; i < picture.rgb.size(); i += 3)
    image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(picture.rgb[i]),
                                         static_cast<std::uint8_t>(picture.rgb[i + 1]),
                                         static_cast<std::uint8_t>(picture.rgb[i + 2]), 255});
  Rocket::GL::WritePng(path, image);
}

// Writes the picture as `name` into the folder that QIXV_GUI_PNG_DIR names;
// nothing when it is not set.
inline void SaveInPngDir(const Picture& picture, const std::string& name)
{
  const char* folder = std::getenv("QIXV_GUI_PNG_DIR");
  if (folder == nullptr) return;
  WritePicturePng(picture, (std::filesystem::path(folder) / name).string());
}

// The same for a frame as the device read it back.
inline void SaveInPngDir(qixRawBufferImage& frame, const std::string& name)
{
  if (std::getenv("QIXV_GUI_PNG_DIR") == nullptr) return;
  SaveInPngDir(PictureOf(frame), name);
}

// The element's border box in context pixels: left, top, right, bottom.
inline std::array<int, 4> Box(Rocket::Core::Element* element)
{
  const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  return {static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.x + element->GetOffsetWidth()),
          static_cast<int>(at.y + element->GetOffsetHeight())};
}

}  // namespace qixvgltest
