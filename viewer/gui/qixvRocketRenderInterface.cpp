// The render interface's drawing, texture building and custom texture map.
// The texture sources of LoadTexture are in qixvRocketTextureSources.cpp.
#include "viewer/gui/qixvRocketRenderInterface.h"

#include "foundation/qixLanguageManager.h"
#include "foundation/qixLimits.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Log.h"
#include "viewer/gui/qixvCustomRocketTexture.h"
#include "viewer/gui/qixvUiView.h"

#include <cstring>
#include <vector>

namespace {

// The handles given to the library are the addresses of this interface's own records. MakeHandle
// does the opposite cast, and handle 0 becomes a null record.
qixvRocketTextureHandle* HandleOf(Rocket::Core::TextureHandle handle)
{
  return reinterpret_cast<qixvRocketTextureHandle*>(handle);
}

qixvRocketGeometry* GeometryOf(Rocket::Core::CompiledGeometryHandle handle)
{
  return reinterpret_cast<qixvRocketGeometry*>(handle);
}

// ForgetCustomSources puts this before a registered name to get the source under which the library
// knows it.
const char kCustomPrefix[] = "custom://";

qixvRocketThumbnailFactory& ThumbnailFactory()
{
  // One factory for the whole process. Being a local static, it exists as soon as it is first
  // asked for, even if that happens during static initialisation.
  static qixvRocketThumbnailFactory factory;
  return factory;
}

// Softens the outline of the picture area {left, top, right, bottom}
// (inclusive) of an RGBA buffer: the border fades out towards the corners.
void SoftenFrame(std::uint8_t* rgba, std::int32_t width, std::int32_t height, std::int32_t left,
                 std::int32_t top, std::int32_t right, std::int32_t bottom)
{
  // Writes the alpha byte only and ignores points outside the buffer. That check is needed because
  // a picture larger than its target has edges with negative or too large coordinates.
  auto setAlpha = [&](std::int32_t x, std::int32_t y, std::uint8_t alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = alpha;
  };
  // Alpha along one edge, where n is the last position. For n = 10, positions 0, 1 and 8 to 10 get
  // 0, positions 2 and 7 get 95 and positions 3 to 6 get 127.
  auto alphaAt = [](std::int32_t k, std::int32_t n) -> std::uint8_t {
    if (k < 2 || k > n - 3) return 0;
    if (k == 2 || k == n - 3) return 95;
    return 127;
  };
  const std::int32_t columns = right - left;
  for (std::int32_t k = 0; k <= columns; ++k) {
    setAlpha(left + k, top, alphaAt(k, columns));
    setAlpha(left + k, bottom, alphaAt(k, columns));
  }
  const std::int32_t rows = bottom - top;
  // The corners are written a second time here, with the same value 0 as in the loop above.
  for (std::int32_t k = 0; k <= rows; ++k) {
    setAlpha(left, top + k, alphaAt(k, rows));
    setAlpha(right, top + k, alphaAt(k, rows));
  }
  // The pixels diagonally inside the corners get an alpha between the border's and a full 255,
  // which rounds the step into the picture.
  setAlpha(left + 1, top + 1, 171);
  setAlpha(right - 1, top + 1, 171);
  setAlpha(left + 1, bottom - 1, 171);
  setAlpha(right - 1, bottom - 1, 171);
}

}  // namespace

qixvRocketRenderInterface::qixvRocketRenderInterface(qixvRenderDevice& device, qixvUiView* view,
                                                     qixServeConnectionManager* connections,
                                                     qixSettingsManager* settings)
    : m_device(device), m_view(view), m_connections(connections), m_settings(settings)
{
  // Read once for each interface, so a factory set later does not change this one.
  if (ThumbnailFactory()) m_thumbnails = ThumbnailFactory()(*this);
  Rocket::Core::TextureHandle handle = 0;
  Rocket::Core::Vector2i dimensions;
  const qixString path = GetResourceFolder("gui").Join("qixi.tga");
  if (LoadTexture(handle, dimensions, path) && handle != 0) {
    qixvRocketTextureHandle* record = HandleOf(handle);
    // Takes the texture out of its record and deletes the record alone. ReleaseTexture would
    // delete an owned texture along with it. If loading fails, m_fallback stays null and
    // ResolveTexture may return null.
    m_fallback.reset(record->texture);
    record->texture = nullptr;
    delete record;
  }
}

qixvRocketRenderInterface::~qixvRocketRenderInterface()
{
  // Handles the library still holds (loaded sources, glyph pages) come back
  // through ReleaseTexture while this object is whole.
  Rocket::Core::ReleaseTextures(this);
  // The same order as in RemoveCustomTexture: the library lets go of its sources first, then the
  // map is emptied.
  m_customTextures.clear();
}

// The kind decides who owns the texture: ReleaseTexture deletes it for Owned and leaves it alone
// for the other kinds.
Rocket::Core::TextureHandle qixvRocketRenderInterface::MakeHandle(qixvRocketTextureHandle::Kind kind,
                                                                  qixvTexture* texture, const qixString& name)
{
  auto* record = new qixvRocketTextureHandle;
  record->kind = kind;
  record->texture = texture;
  record->name = name;
  return reinterpret_cast<Rocket::Core::TextureHandle>(record);
}

// ---------------------------------------------------------------- geometry

void qixvRocketRenderInterface::RenderGeometry(const Rocket::Core::Vertex*, int, const Rocket::Core::Index*, int,
                                               Rocket::Core::TextureHandle, const Rocket::Core::Vector2f&)
{
}

// Converts the library's vertices into device buffers once, so drawing needs only a translation.
// Empty input still gives a valid, non-zero handle, which RenderCompiledGeometry skips.
Rocket::Core::CompiledGeometryHandle qixvRocketRenderInterface::CompileGeometry(
    const Rocket::Core::Vertex* vertices, int num_vertices, const Rocket::Core::Index* indices, int num_indices,
    Rocket::Core::TextureHandle texture)
{
  const bool blueFirst = m_device.GetPixelFormat().colourModel == qixPixelFormat::ModelBGR;
  auto geometry = std::make_unique<qixvRocketGeometry>();
  // The record is kept rather than its texture, so a Named texture can be resolved at drawing
  // time. The geometry must therefore not be drawn after the record is released.
  geometry->texture = HandleOf(texture);
  if (num_vertices > 0 && vertices != nullptr) {
    std::vector<qixvVertex> converted(static_cast<std::size_t>(num_vertices));
    for (int i = 0; i < num_vertices; ++i) {
      const Rocket::Core::Vertex& in = vertices[i];
      qixvVertex& out = converted[static_cast<std::size_t>(i)];
      out.x = in.position.x;
      out.y = in.position.y;
      out.z = 0.0f;
      const std::uint32_t first = blueFirst ? in.colour.red : in.colour.blue;
      const std::uint32_t last = blueFirst ? in.colour.blue : in.colour.red;
      // Packs alpha into the top byte. Opaque red becomes 0xFFFF0000 for a BGR device and
      // 0xFF0000FF otherwise.
      out.colour = (static_cast<std::uint32_t>(in.colour.alpha) << 24) | (first << 16) |
                   (static_cast<std::uint32_t>(in.colour.green) << 8) | last;
      out.u = in.tex_coord.x;
      out.v = in.tex_coord.y;
    }
    geometry->vertices = m_device.CreateVertexBuffer(converted);
    geometry->vertexCount = num_vertices;
  }
  if (num_indices >= 3 && indices != nullptr) {
    geometry->indices = m_device.CreateIndexBuffer(indices, num_indices);
    // Left-over indices form no triangle: 7 indices give 2 triangles, and the draw call later asks
    // for 6.
    geometry->triangleCount = num_indices / 3;
  }
  // Ownership passes to the library until it calls ReleaseCompiledGeometry.
  return reinterpret_cast<Rocket::Core::CompiledGeometryHandle>(geometry.release());
}

// Looks a Named texture up on first use and keeps the result in the record. The fallback is
// returned without being kept, so a picture that is still missing is asked for again at the next
// draw.
qixvTexture* qixvRocketRenderInterface::ResolveTexture(qixvRocketTextureHandle& handle)
{
  if (handle.kind == qixvRocketTextureHandle::Named && handle.texture == nullptr) {
    if (m_thumbnails != nullptr) handle.texture = m_thumbnails->GetTexture(handle.name);
    if (handle.texture == nullptr) return m_fallback.get();
  }
  return handle.texture;
}

void qixvRocketRenderInterface::RenderCompiledGeometry(Rocket::Core::CompiledGeometryHandle handle,
                                                       const Rocket::Core::Vector2f& translation)
{
  qixvRocketGeometry* geometry = GeometryOf(handle);
  if (geometry == nullptr) return;
  qixvTexture* texture = nullptr;
  if (geometry->texture != nullptr) {
    // An Empty record suppresses the drawing altogether. A geometry without any record is
    // different: it is drawn with a null texture, in its vertex colours.
    if (geometry->texture->kind == qixvRocketTextureHandle::Empty) return;
    texture = ResolveTexture(*geometry->texture);
  }
  if (geometry->vertices == nullptr || geometry->indices == nullptr || geometry->triangleCount == 0) return;
  m_device.SetTexture(texture);
  // The offset travels in the matrix, so the same buffers serve wherever the library moves the
  // element.
  m_device.SetMatrix(1, qixvMatrix::Translation(translation.x, translation.y, 0.0f));
  m_device.SetVertexBuffer(geometry->vertices.get());
  m_device.SetIndexBuffer(geometry->indices.get());
  m_device.DrawIndexed(qixvTriangleList, geometry->triangleCount * 3);
}

void qixvRocketRenderInterface::ReleaseCompiledGeometry(Rocket::Core::CompiledGeometryHandle handle)
{
  // The texture record is not touched, because it has a handle of its own that comes back through
  // ReleaseTexture.
  delete GeometryOf(handle);
}

void qixvRocketRenderInterface::EnableScissorRegion(bool enable)
{
  m_device.EnableScissor(enable);
}

void qixvRocketRenderInterface::SetScissorRegion(int x, int y, int width, int height)
{
  // The library gives a size and the device takes edges: x = 10 with width 100 becomes left 10 and
  // right 110.
  m_device.SetScissorRect({x, y, x + width, y + height});
}

float qixvRocketRenderInterface::GetHorizontalTexelOffset()
{
  return -m_device.GetTexelOffset();
}

float qixvRocketRenderInterface::GetVerticalTexelOffset()
{
  return -m_device.GetTexelOffset();
}

void qixvRocketRenderInterface::SetCursor(const Rocket::Core::String& cursor_name)
{
  if (m_view != nullptr) m_view->SetCursorByName(cursor_name);
}

// ---------------------------------------------------------------- textures

// The library's RGBA bytes in the device's channel order.
qixvTextureData qixvRocketRenderInterface::DevicePixels(const Rocket::Core::byte* source,
                                                       const Rocket::Core::Vector2i& dimensions) const
{
  // The result is a copy, so the library's buffer is not needed after this returns. The source
  // must hold width * height * 4 bytes without row padding.
  qixvTextureData data(dimensions.x, dimensions.y, 1);
  const bool redFirst = m_device.GetPixelFormat().colourModel == qixPixelFormat::ModelRGB;
  std::uint8_t* target = data.pixels.GetData();
  // Widened before the multiplication, so a large texture does not overflow a 32-bit product.
  const std::int64_t count = static_cast<std::int64_t>(dimensions.x) * dimensions.y;
  for (std::int64_t i = 0; i < count; ++i, source += 4, target += 4) {
    // The bytes 10, 20, 30, 40 stay as they are for an RGB device and become 30, 20, 10, 40
    // otherwise. Green and alpha keep their places.
    target[0] = redFirst ? source[0] : source[2];
    target[1] = source[1];
    target[2] = redFirst ? source[2] : source[0];
    target[3] = source[3];
  }
  return data;
}

bool qixvRocketRenderInterface::GenerateTexture(Rocket::Core::TextureHandle& texture_handle,
                                                const Rocket::Core::byte* source,
                                                const Rocket::Core::Vector2i& dimensions)
{
  const qixvTextureData data = DevicePixels(source, dimensions);
  std::unique_ptr<qixvTexture> texture = m_device.CreateTexture(data, 0, "qixvRocketRenderInterface");
  texture->SetDevice(&m_device);
  // The record takes the texture over as Owned, so ReleaseTexture later deletes both.
  texture_handle = MakeHandle(qixvRocketTextureHandle::Owned, texture.release(), qixString());
  return true;
}

bool qixvRocketRenderInterface::UpdateTexture(Rocket::Core::TextureHandle handle, const Rocket::Core::byte* source,
                                              const Rocket::Core::Vector2i& position,
                                              const Rocket::Core::Vector2i& dimensions)
{
  qixvRocketTextureHandle* record = HandleOf(handle);
  // Only textures made for a handle may be changed in place, as those of the other kinds are not
  // the record's own. Empty sizes are refused before a buffer is made for them.
  if (record == nullptr || record->kind != qixvRocketTextureHandle::Owned || record->texture == nullptr ||
      dimensions.x <= 0 || dimensions.y <= 0)
    return false;
  const qixvTextureData data = DevicePixels(source, dimensions);
  return record->texture->UpdateRegion(data, position.x, position.y);
}

void qixvRocketRenderInterface::ReleaseTexture(Rocket::Core::TextureHandle handle)
{
  qixvRocketTextureHandle* record = HandleOf(handle);
  if (record == nullptr) return;
  if (record->kind == qixvRocketTextureHandle::Owned) delete record->texture;
  delete record;
}

// Places a picture with blue-first pixels on a background of the target size and makes an Owned
// texture of it. The background carries red in its lowest byte, then green, then blue. The source
// is centred horizontally, while the alignment sets only its vertical place.
bool qixvRocketRenderInterface::ComposeTexture(Rocket::Core::TextureHandle& texture_handle,
                                               const qixvSize& sourceSize, const qixvSize& targetSize,
                                               const std::uint8_t* source, std::int32_t bytesPerPixel,
                                               std::int32_t rowPadding, bool flip, bool frame,
                                               qixvTextureAlignment alignment, std::uint32_t background)
{
  if (bytesPerPixel < 3) {
    Rocket::Core::Log::Message(Rocket::Core::Log::LT_ERROR, "Only 24 and 32bit textures are supported");
    return false;
  }
  const std::int32_t tw = targetSize.width, th = targetSize.height;
  const std::int32_t sw = sourceSize.width, sh = sourceSize.height;
  // Runs before the allocation and the row arithmetic below. A source with zero width or height is
  // allowed and may have a null pointer: the result is then plain background.
  if (sw < 0 || sh < 0 || rowPadding < 0 || !qixLimits::ImageFits(tw, th, 4) ||
      (sw > 0 && sh > 0 && (source == nullptr || !qixLimits::ImageFits(sw, sh, bytesPerPixel)))) {
    Rocket::Core::Log::Message(Rocket::Core::Log::LT_ERROR, "Cannot compose a %dx%d texture of a %dx%d picture",
                               tw, th, sw, sh);
    return false;
  }
  const std::uint8_t red = background & 0xFF;
  const std::uint8_t green = (background >> 8) & 0xFF;
  const std::uint8_t blue = (background >> 16) & 0xFF;
  // Bytes from one source row to the next: 5 pixels of 3 bytes with 1 byte of padding give 16.
  const std::int64_t rowStep = static_cast<std::int64_t>(sw) * bytesPerPixel + rowPadding;
  // Where the picture's top row lands in the target.
  std::int32_t top = 0;
  // With a target height of 100 and a picture height of 60, the top row lands at 40 for bottom and
  // at 20 for centre; other alignments leave it at 0. A picture taller than the target gives a
  // negative value, so its first rows are skipped.
  if (alignment == qixvAlignBottom) top = th - sh;
  if (alignment == qixvAlignCentre) top = (th - sh) / 2;
  // A 40 wide picture in a 100 wide target gets a margin of 30 and fills columns 30 to 69. The two
  // limits keep the columns inside the target when the picture is wider.
  const std::int32_t margin = (tw - sw) / 2;
  const std::int32_t firstColumn = margin > 0 ? margin : 0;
  const std::int32_t endColumn = margin + sw < tw ? margin + sw : tw;

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(tw) * th * 4);
  for (std::int32_t i = 0; i < th; ++i) {
    // Only the output row is mirrored, so i and top keep counting from the unflipped top. In a
    // target 100 high, the row for i = 0 is written to row 99.
    const std::int32_t row = flip ? th - 1 - i : i;
    std::uint8_t* out = rgba.data() + static_cast<std::size_t>(row) * tw * 4;
    const std::int32_t sourceRow = i - top;
    const bool hasRow = sw > 0 && sourceRow >= 0 && sourceRow < sh;
    const std::uint8_t* in = hasRow ? source + rowStep * sourceRow : nullptr;
    for (std::int32_t x = 0; x < tw; ++x, out += 4) {
      // The source pointer does not advance over background pixels, so the first picture column
      // reads the first pixel of its row.
      if (!hasRow || x < firstColumn || x >= endColumn) {
        out[0] = red;
        out[1] = green;
        out[2] = blue;
        out[3] = 255;
        continue;
      }
      // Swaps red and blue, because GenerateTexture expects red first. Pixels without an alpha
      // byte become opaque.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = bytesPerPixel == 4 ? in[3] : 255;
      in += bytesPerPixel;
    }
  }
  // SoftenFrame takes inclusive edges, hence the - 1. It runs after the copy, which would
  // otherwise overwrite its alpha values.
  if (frame && sw > 0 && sh > 0)
    SoftenFrame(rgba.data(), tw, th, margin, top, margin + sw - 1, top + sh - 1);
  return GenerateTexture(texture_handle, rgba.data(), Rocket::Core::Vector2i(tw, th));
}

bool qixvRocketRenderInterface::ComposeImageTexture(Rocket::Core::TextureHandle& texture_handle,
                                                    qixRawBufferImage& image, const qixvSize& targetSize,
                                                    qixvTextureAlignment alignment, std::uint32_t background)
{
  const qixSize size = image.GetRawPixelDimensions();
  // The image must hold 3 bytes per pixel. A row step of 16 at width 5 leaves 1 byte of padding; a
  // step shorter than the pixels gives a negative padding, which ComposeTexture refuses.
  const std::int32_t padding = image.GetRowStep() - size.width * 3;
  return ComposeTexture(texture_handle, {size.width, size.height}, targetSize, image.GetBuffer().GetData(), 3,
                        padding, false, false, alignment, background);
}

// For callers that want the texture itself instead of a library handle. Returns null when
// composing fails.
std::unique_ptr<qixvTexture> qixvRocketRenderInterface::ComposeOwnedTexture(qixRawBufferImage& image,
                                                                          const qixvSize& targetSize,
                                                                          qixvTextureAlignment alignment,
                                                                          std::uint32_t background)
{
  Rocket::Core::TextureHandle handle = 0;
  if (!ComposeImageTexture(handle, image, targetSize, alignment, background) || handle == 0) return nullptr;
  qixvRocketTextureHandle* record = HandleOf(handle);
  // The texture leaves the record before the record is deleted, so the caller becomes its only
  // owner.
  std::unique_ptr<qixvTexture> texture(record->texture);
  record->texture = nullptr;
  delete record;
  return texture;
}

// ---------------------------------------------------------------- custom textures

void qixvRocketRenderInterface::ForgetCustomSources(const qixString& name)
{
  // Released even when no sources are recorded for the name, because the library may remember the
  // plain source as missing.
  Rocket::Core::ReleaseTexture(kCustomPrefix + name, this);
  auto it = m_customSources.find(name);
  if (it == m_customSources.end()) return;
  const std::set<std::string> sources = std::move(it->second);
  // The set is moved out and its entry erased before the library is called, so the loop does not
  // depend on the map while textures are being released.
  m_customSources.erase(it);
  for (const std::string& source : sources) Rocket::Core::ReleaseTexture(source, this);
}

void qixvRocketRenderInterface::SetCustomTexture(const qixString& name, qixvCustomRocketTexture* texture)
{
  auto it = m_customTextures.find(name);
  // Registering the same texture again changes nothing, which spares the library from reloading
  // its sources.
  if (it != m_customTextures.end() && it->second == texture) return;
  const bool replaced = it != m_customTextures.end();
  // The library forgets the name's sources before their texture goes (a
  // source looked up before the name was registered is remembered as
  // missing; forgetting it lets documents that are open show the picture).
  ForgetCustomSources(name);
  if (replaced) {
    m_customTextures.erase(name);
    // Compiled geometry may still point at the texture records just released, so it is dropped and
    // the library compiles it anew.
    Rocket::Core::ReleaseCompiledGeometries();
  }
  m_customTextures[name] = texture;
}

void qixvRocketRenderInterface::RemoveCustomTexture(const qixString& name)
{
  // An unknown name returns early, as releasing all compiled geometry for nothing would be costly.
  if (m_customTextures.find(name) == m_customTextures.end()) return;
  ForgetCustomSources(name);
  m_customTextures.erase(name);
  Rocket::Core::ReleaseCompiledGeometries();
}

void qixvRocketRenderInterface::RemoveCustomTexturesByPrefix(const qixString& prefix)
{
  // The names are collected first, because erasing from the map while walking it would invalidate
  // the iterator.
  std::vector<qixString> names;
  for (const auto& [name, texture] : m_customTextures)
    if (name.size() >= prefix.size() && CompareNoCase(LeftPart(name, prefix.size()), prefix) == 0)
      names.push_back(name);
  for (const qixString& name : names) {
    ForgetCustomSources(name);
    m_customTextures.erase(name);
  }
  // Done once after the loop rather than for each name, since it covers all geometry at a time.
  Rocket::Core::ReleaseCompiledGeometries();
}

qixvCustomRocketTexture* qixvRocketRenderInterface::GetCustomTexture(const qixString& name) const
{
  return m_customTextures.Get(name);
}

void qixvRocketRenderInterface::SetThumbnailFactory(qixvRocketThumbnailFactory factory)
{
  // Affects only interfaces constructed afterwards, because the constructor is where the factory
  // is called.
  ThumbnailFactory() = std::move(factory);
}

void qixvRocketRenderInterface::SetThumbnailSource(std::unique_ptr<qixvRocketThumbnailSource> source)
{
  // Replaces the source the factory made. Null is allowed: Named textures not resolved yet then
  // show the fallback.
  m_thumbnails = std::move(source);
}

void qixvRocketRenderInterface::SetSlideImage(qixImage* image, std::int32_t rotation, bool useColorProfile)
{
  // Only notes the values. Nothing is released here, so textures the library already holds stay as
  // they are.
  m_slideImage = image;
  m_slideRotation = rotation;
  m_useColorProfile = useColorProfile;
}
