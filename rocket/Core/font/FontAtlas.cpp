/*
 * Packs glyph coverage images into square pages, left to right in shelves, and mirrors each page
 * into one texture per render interface. Add writes the pixels, widens the changed rectangle of
 * the textures that already exist and advances the page's version. GetTexture compares versions
 * and uploads when they differ, so an unchanged page costs only a look-up. Glyphs are not removed
 * singly: space comes back only through Clear.
 */
#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/font/FontDetail.h"

#include <algorithm>
#include <cstring>

namespace Rocket::Core::FontDetail {

Atlas& TheAtlas()
{
  static Atlas atlas;
  return atlas;
}

bool Atlas::Add(int width, int height, const unsigned char* rows, int pitch, int& page_index,
                int& x, int& y)
{
  // One blank pixel on every side keeps filtering from reaching a neighbour.
  const int w = width + 2, h = height + 2;
  if (width <= 0 || height <= 0 || w > kPageSize || h > kPageSize) return false;
  // Only the newest page takes glyphs; gaps left on earlier pages are not filled.
  Page* page = pages.empty() ? nullptr : &pages.back();
  if (page != nullptr && page->cursor_x + w > kPageSize) {
    // Next shelf.
    page->shelf_top += page->shelf_height;
    page->shelf_height = 0;
    page->cursor_x = 0;
  }
  if (page == nullptr || page->shelf_top + h > kPageSize) {
    if (static_cast<int>(pages.size()) >= kMaxPages) {
      if (!full_logged)
        Log::Message(Log::LT_ERROR, "The glyph atlas is full (%d pages); further glyphs are not drawn.",
                     kMaxPages);
      full_logged = true;
      return false;
    }
    pages.emplace_back();
    page = &pages.back();
    page->coverage.assign(static_cast<size_t>(kPageSize) * kPageSize, 0);
  }
  page_index = static_cast<int>(pages.size()) - 1;
  // On a fresh page a 10 by 12 glyph takes a 12 by 14 cell: it lands at (1, 1), and the next glyph
  // on the shelf starts at x = 13.
  x = page->cursor_x + 1;
  y = page->shelf_top + 1;
  for (int row = 0; row < height; ++row) {
    // With a negative pitch the top row lies last in memory: for pitch -16 and height 3, row 0 is
    // read at rows + 32 and row 2 at rows itself.
    const unsigned char* source = pitch >= 0 ? rows + static_cast<std::ptrdiff_t>(row) * pitch
                                             : rows - static_cast<std::ptrdiff_t>(height - 1 - row) * pitch;
    std::memcpy(&page->coverage[static_cast<size_t>(y + row) * kPageSize + static_cast<size_t>(x)],
                source, static_cast<size_t>(width));
  }
  for (auto& [render_interface, texture] : page->textures) {
    // Equal x values mark an empty rectangle, which is replaced outright; its y values may be left
    // over from an earlier upload.
    if (texture.x0 >= texture.x1) {
      texture.x0 = x;
      texture.y0 = y;
      texture.x1 = x + width;
      texture.y1 = y + height;
    } else {
      texture.x0 = std::min(texture.x0, x);
      texture.y0 = std::min(texture.y0, y);
      texture.x1 = std::max(texture.x1, x + width);
      texture.y1 = std::max(texture.y1, y + height);
    }
  }
  page->cursor_x += w;
  page->shelf_height = std::max(page->shelf_height, h);
  ++page->version;
  ++version;
  return true;
}

TextureHandle Atlas::GetTexture(int page_index, RenderInterface* render_interface)
{
  if (page_index < 0 || page_index >= static_cast<int>(pages.size()) || render_interface == nullptr)
    return 0;
  Page& page = pages[static_cast<size_t>(page_index)];
  PageTexture& texture = page.textures[render_interface];
  if (texture.version == page.version) return texture.handle;
  const int width = texture.x1 - texture.x0, height = texture.y1 - texture.y0;
  if (texture.handle != 0 && width > 0 && height > 0) {
    // Every pixel is white and only alpha carries the coverage, so text can be tinted by its
    // vertex colour.
    std::vector<byte> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    for (int row = 0; row < height; ++row) {
      const byte* source =
          &page.coverage[static_cast<size_t>(texture.y0 + row) * kPageSize + static_cast<size_t>(texture.x0)];
      byte* target = &rgba[static_cast<size_t>(row) * static_cast<size_t>(width) * 4];
      for (int i = 0; i < width; ++i) target[i * 4 + 3] = source[i];
    }
    if (render_interface->UpdateTexture(texture.handle, rgba.data(), Vector2i(texture.x0, texture.y0),
                                        Vector2i(width, height))) {
      texture.version = page.version;
      texture.x0 = texture.x1 = 0;
      return texture.handle;
    }
  }
  // Reached when there is no texture yet or the interface declined the partial update. The page is
  // uploaded whole under a new handle, so callers must use the handle returned and not one they
  // kept.
  if (texture.handle != 0) render_interface->ReleaseTexture(texture.handle);
  texture.handle = 0;
  // Recorded before the upload, so a failed GenerateTexture is not tried again until the page
  // changes; until then the result is 0.
  texture.version = page.version;
  texture.x0 = texture.x1 = 0;
  std::vector<byte> rgba(page.coverage.size() * 4, 255);
  for (size_t i = 0; i < page.coverage.size(); ++i) rgba[i * 4 + 3] = page.coverage[i];
  TextureHandle handle = 0;
  if (render_interface->GenerateTexture(handle, rgba.data(), Vector2i(kPageSize, kPageSize)))
    texture.handle = handle;
  return texture.handle;
}

void Atlas::ReleaseTextures(RenderInterface* render_interface)
{
  for (Page& page : pages) {
    for (auto it = page.textures.begin(); it != page.textures.end();) {
      if (render_interface != nullptr && it->first != render_interface) {
        ++it;
        continue;
      }
      // The texture goes back to the interface that made it, which must therefore still exist;
      // ForgetRenderInterface is the way out when it does not.
      if (it->second.handle != 0) it->first->ReleaseTexture(it->second.handle);
      it = page.textures.erase(it);
    }
  }
}

void Atlas::ForgetRenderInterface(RenderInterface* render_interface)
{
  for (Page& page : pages) page.textures.erase(render_interface);
}

void Atlas::Clear()
{
  pages.clear();
  // Advanced and not reset, so that text built against the dropped pages is seen to be outdated.
  ++version;
  full_logged = false;
}

}  // namespace Rocket::Core::FontDetail
