#pragma once
// The UI library's render interface over one render device: every GUI
// document of a view's context is drawn through one of these (the image
// exporter makes one of its own for its off-screen document).
//
// Drawing. The UI library compiles all its geometry once
// (CompileGeometry) and draws it with a translation; vertex colours are
// packed for the device's channel order, the object matrix (1) carries the
// translation. Draw mode, projection and view matrix are the caller's: the
// view sets mode 3 (vertex colour times texture), matrix 2 to the identity
// and matrix 0 to the pixel projection of its viewport before it renders
// the context.
//
// Texture sources (LoadTexture), checked in this order:
//   ".../null"           the empty texture: elements using it draw nothing;
//   "thumbnail://<key>"  a slide's thumbnail, fetched from the thumbnail
//                        source when first drawn; the fallback picture
//                        ("gui/qixi.tga") stands in while there is none;
//   "custom://<name>"    a picture the program registered under the name
//                        (SetCustomTexture, see qixvCustomRocketTexture.h);
//   "?slideimage"        the current slide's overview picture
//                        (SetSlideImage), fitted into 1024 x 1024;
//   "*.png"              a PNG file, with its alpha channel;
//   anything else        an uncompressed 24- or 32-bit TGA file; a name
//                        ending "-lo.tga" is read from "-hi.tga" when the
//                        UI scale is above 1.
//
// Texture handles given to the library point at qixvRocketTextureHandle
// records; compiled geometry handles at qixvRocketGeometry records.
//
// Ownership: the device, the view and the slide image are borrowed; the
// interface owns the fallback texture, the custom textures, the thumbnail
// source and every record it hands out until the library releases it.
// Destroying the interface releases whatever the library still holds of it.
//
// Errors: unsupported pixel sizes and TGA types are written to the UI
// library's log as errors and load nothing; device failures pass on as the
// device's exceptions. Main thread only.
#include "foundation/qixMap.h"
#include "foundation/qixString.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class qixImage;
class qixRawBufferImage;
class qixServeConnectionManager;
class qixSettingsManager;
class qixvCustomRocketTexture;
class qixvUiView;

// What a texture handle of this interface stands for.
struct qixvRocketTextureHandle {
  enum Kind : std::int32_t {
    Owned = 0,  // a texture that the handle owns
    Named = 1,  // a named source whose texture belongs to someone else
    Empty = 2,  // the empty texture: nothing is drawn
  };
  Kind kind = Empty;
  qixvTexture* texture = nullptr;  // none for Empty, and for Named until found
  qixString name;                  // the thumbnail key or custom name (Named)
};

// A compiled geometry handle: the buffers and the texture handle given at
// compilation (borrowed from the library).
struct qixvRocketGeometry {
  std::unique_ptr<qixvVertexBuffer> vertices;
  std::int32_t vertexCount = 0;
  std::unique_ptr<qixvIndexBuffer> indices;
  std::int32_t triangleCount = 0;  // index count / 3, rounded down
  qixvRocketTextureHandle* texture = nullptr;
};

// Where thumbnail textures come from: the slide thumbnail loader. GetTexture
// answers the finished texture of the key (owned by the source) or none
// while it is not ready, queuing the key as the source sees fit.
class qixvRocketThumbnailSource {
 public:
  virtual ~qixvRocketThumbnailSource() = default;
  virtual qixvTexture* GetTexture(const qixString& key) = 0;
  // Main thread, once per frame of the view before its UI is updated and
  // drawn: turns the pictures finished since into textures.
  virtual void UploadFinished() {}
};

class qixvRocketRenderInterface;
// Makes the thumbnail source of a new render interface, from what the
// interface offers (its device and pixel format, connection and settings
// managers). Installed once by the program that has a thumbnail loader.
using qixvRocketThumbnailFactory =
    std::function<std::unique_ptr<qixvRocketThumbnailSource>(qixvRocketRenderInterface&)>;

// The vertical placement of a smaller source inside a taller target.
enum qixvTextureAlignment : std::int32_t {
  qixvAlignTop = 0,
  qixvAlignBottom = 1,
  qixvAlignCentre = 2,
};

class qixvRocketRenderInterface final : public Rocket::Core::RenderInterface {
 public:
  // Loads the fallback picture "qixi.tga" from the "gui" resource folder
  // (none when it is missing or unreadable). The connection and settings
  // managers are only handed on to the thumbnail loader; either may be null.
  qixvRocketRenderInterface(qixvRenderDevice& device, qixvUiView* view,
                            qixServeConnectionManager* connections = nullptr,
                            qixSettingsManager* settings = nullptr);
  ~qixvRocketRenderInterface() override;

  // Rocket::Core::RenderInterface. RenderGeometry draws nothing: the
  // library always compiles.
  void RenderGeometry(const Rocket::Core::Vertex* vertices, int num_vertices,
                      const Rocket::Core::Index* indices, int num_indices,
                      Rocket::Core::TextureHandle texture,
                      const Rocket::Core::Vector2f& translation) override;
  Rocket::Core::CompiledGeometryHandle CompileGeometry(const Rocket::Core::Vertex* vertices,
                                                       int num_vertices,
                                                       const Rocket::Core::Index* indices,
                                                       int num_indices,
                                                       Rocket::Core::TextureHandle texture) override;
  void RenderCompiledGeometry(Rocket::Core::CompiledGeometryHandle geometry,
                              const Rocket::Core::Vector2f& translation) override;
  void ReleaseCompiledGeometry(Rocket::Core::CompiledGeometryHandle geometry) override;
  void EnableScissorRegion(bool enable) override;
  // The device's scissor rectangle {x, y, x + width, y + height}.
  void SetScissorRegion(int x, int y, int width, int height) override;
  bool LoadTexture(Rocket::Core::TextureHandle& texture_handle,
                   Rocket::Core::Vector2i& texture_dimensions,
                   const Rocket::Core::String& source) override;
  // Always true; device failures throw.
  bool GenerateTexture(Rocket::Core::TextureHandle& texture_handle,
                       const Rocket::Core::byte* source,
                       const Rocket::Core::Vector2i& source_dimensions) override;
  void ReleaseTexture(Rocket::Core::TextureHandle texture) override;
  // Owned textures whose device can replace a region (the glyph atlas).
  bool UpdateTexture(Rocket::Core::TextureHandle texture_handle, const Rocket::Core::byte* source,
                     const Rocket::Core::Vector2i& position, const Rocket::Core::Vector2i& dimensions) override;
  float GetHorizontalTexelOffset() override;
  float GetVerticalTexelOffset() override;
  // Passed to the view's cursor setter; nothing without a view.
  void SetCursor(const Rocket::Core::String& cursor_name) override;

  // The view is going away: cursor names go nowhere from now on.
  void ForgetView() { m_view = nullptr; }

  // Builds an RGBA texture of the target size from rows of blue, green, red
  // (and alpha with 4 bytes per pixel) pixels, rows top to bottom and
  // width x bytesPerPixel + rowPadding bytes apart. The source is placed by
  // the alignment vertically and centred horizontally; the rest takes the
  // background colour (red in bits 0-7, green 8-15, blue 16-23), opaque.
  // flip writes the rows bottom to top; frame softens the picture's
  // outline. Fewer than 3 bytes per pixel log "Only 24 and 32bit textures
  // are supported" and answer false, as do sizes that are negative or
  // beyond the image limits; otherwise GenerateTexture's answer.
  bool ComposeTexture(Rocket::Core::TextureHandle& texture_handle, const qixvSize& sourceSize,
                      const qixvSize& targetSize, const std::uint8_t* source,
                      std::int32_t bytesPerPixel, std::int32_t rowPadding, bool flip, bool frame,
                      qixvTextureAlignment alignment, std::uint32_t background);
  // ComposeTexture of a whole 8-bit blue-green-red raw image.
  bool ComposeImageTexture(Rocket::Core::TextureHandle& texture_handle, qixRawBufferImage& image,
                           const qixvSize& targetSize, qixvTextureAlignment alignment,
                           std::uint32_t background);

  // ComposeImageTexture into a texture of the caller's; none when it is
  // refused.
  std::unique_ptr<qixvTexture> ComposeOwnedTexture(qixRawBufferImage& image, const qixvSize& targetSize,
                                                   qixvTextureAlignment alignment, std::uint32_t background);

  // The picture of "?slideimage": the image (borrowed; null for none), its
  // rotation (0, 90 or 270 degrees) and whether its colour profile applies.
  // The caller then lets the library forget "?slideimage".
  void SetSlideImage(qixImage* image, std::int32_t rotation, bool useColorProfile);

  // Custom textures by name, names without case. The map takes ownership.
  // Registering another texture under a name (or a name that was not
  // registered) makes the library load "custom://" + name again; removing
  // does the same and makes it compile its geometry again.
  void SetCustomTexture(const qixString& name, qixvCustomRocketTexture* texture);
  void RemoveCustomTexture(const qixString& name);
  void RemoveCustomTexturesByPrefix(const qixString& prefix);
  // The registered texture of the name, or none.
  qixvCustomRocketTexture* GetCustomTexture(const qixString& name) const;

  // The thumbnail loader: made at construction by the installed factory;
  // none without one (thumbnails then draw the fallback picture).
  void SetThumbnailSource(std::unique_ptr<qixvRocketThumbnailSource> source);
  qixvRocketThumbnailSource* GetThumbnailSource() const { return m_thumbnails.get(); }
  // The factory of every render interface made from now on (main thread;
  // an empty function removes it).
  static void SetThumbnailFactory(qixvRocketThumbnailFactory factory);

  qixvRenderDevice& GetDevice() const { return m_device; }
  qixvUiView* GetView() const { return m_view; }
  qixServeConnectionManager* GetConnectionManager() const { return m_connections; }
  qixSettingsManager* GetSettingsManager() const { return m_settings; }
  qixvTexture* GetFallbackTexture() const { return m_fallback.get(); }

  // "-lo.tga" names read "-hi.tga" above UI scale 1.
  static qixString ChooseTgaResolution(const qixString& source);

 private:
  qixvTextureData DevicePixels(const Rocket::Core::byte* source, const Rocket::Core::Vector2i& dimensions) const;
  bool LoadSlideImage(Rocket::Core::TextureHandle& handle, Rocket::Core::Vector2i& dimensions);
  bool LoadPng(Rocket::Core::TextureHandle& handle, Rocket::Core::Vector2i& dimensions,
               const qixString& source);
  bool LoadTga(Rocket::Core::TextureHandle& handle, Rocket::Core::Vector2i& dimensions,
               const qixString& source);
  // The texture of a geometry's handle for this draw; null for none.
  qixvTexture* ResolveTexture(qixvRocketTextureHandle& handle);
  // Lets the library forget every spelling of "custom://" + name that it
  // asked for, so that no handle keeps a texture that is going away.
  void ForgetCustomSources(const qixString& name);
  static Rocket::Core::TextureHandle MakeHandle(qixvRocketTextureHandle::Kind kind,
                                                qixvTexture* texture, const qixString& name);

  qixvRenderDevice& m_device;
  qixvUiView* m_view = nullptr;
  qixServeConnectionManager* m_connections = nullptr;
  qixSettingsManager* m_settings = nullptr;
  qixImage* m_slideImage = nullptr;
  std::int32_t m_slideRotation = 0;
  bool m_useColorProfile = true;
  std::unique_ptr<qixvRocketThumbnailSource> m_thumbnails;
  std::unique_ptr<qixvTexture> m_fallback;
  qixOwnedPtrMap<qixvCustomRocketTexture> m_customTextures;
  // The sources ("custom://" and a name in any letter case) that the
  // library looked up, by name without case.
  qixObjectMap<std::set<std::string>> m_customSources;
};
