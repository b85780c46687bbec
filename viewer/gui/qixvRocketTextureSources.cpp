// The texture sources of the render interface: the empty texture,
// thumbnails, custom textures, the slide image, PNG and TGA files.
#include "foundation/qixBuffer.h"
#include "foundation/qixException.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixLimits.h"
#include "image/qixColorProfile.h"
#include "image/qixImage.h"
#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "files/qixFile.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/FileInterface.h"
#include "rocket/Core/Log.h"
#include "rocket/gl/ImageFile.h"
#include "viewer/gui/qixvCustomRocketTexture.h"
#include "viewer/gui/qixvRocketRenderInterface.h"

#include <exception>
#include <vector>

namespace {

using Rocket::Core::Log;

// Both the box the slide picture is fitted into and the size of the finished texture, so the
// texture is square whatever the slide's shape.
constexpr std::int32_t kSlideTextureSide = 1024;
// Files shorter than this are refused before any header byte is read by index.
constexpr std::uint32_t kTgaHeaderSize = 18;

// Puts two bytes together with the low byte first, whatever the machine's own byte order: 0x00
// 0x04 gives 1024.
std::uint16_t ReadLe16(const std::uint8_t* p)
{
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Compares the exact bytes, so letter case counts here, unlike in EndsWithNoCase. The size test
// comes first because the subtraction would wrap around for a text shorter than the suffix.
bool EndsWithBytes(const qixString& text, const char* suffix)
{
  const qixString tail(suffix);
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The side of a thumbnail texture: the decimal digits among the key's third
// to fifth characters, read from the third; 0 without any.
std::int32_t ThumbnailSide(const qixString& key)
{
  std::int32_t side = 0;
  // Stops at the first character that is no digit, so the result has at most three digits: a key
  // "ab256_x" gives 256, "ab64_x" gives 64 and "abx64" gives 0.
  for (std::size_t i = 2; i < key.size() && i < 5; ++i) {
    if (key[i] < '0' || key[i] > '9') break;
    side = side * 10 + (key[i] - '0');
  }
  return side;
}

// The whole file through the UI library's file interface (the local file
// system when none is installed); false when it cannot be opened.
bool ReadWholeFile(const qixString& path, qixBuffer& bytes)
{
  static Rocket::Core::FileInterfaceDefault localFiles;
  Rocket::Core::FileInterface* files = Rocket::Core::GetFileInterface();
  if (files == nullptr) files = &localFiles;
  const Rocket::Core::FileHandle file = files->Open(path);
  if (file == 0) return false;
  // The length is the position at the end of the file; seeking back to the start is needed before
  // the read below.
  files->Seek(file, 0, SEEK_END);
  const std::size_t length = files->Tell(file);
  files->Seek(file, 0, SEEK_SET);
  // Checked before the buffer is allocated. Like every way out after the file was opened, this one
  // closes it.
  if (length > static_cast<std::size_t>(qixLimits::kMaxAllocationBytes)) {
    files->Close(file);
    return false;
  }
  bytes.Allocate(length, "TGA Buffer");
  // An empty file skips the read and still counts as success with an empty buffer; LoadTga then
  // refuses it as too short.
  const std::size_t read = length > 0 ? files->Read(bytes.GetData(), length, file) : 0;
  files->Close(file);
  return read == length;
}

}  // namespace

qixString qixvRocketRenderInterface::ChooseTgaResolution(const qixString& source)
{
  // The ending has seven characters and six are cut, which keeps the dash: "a-lo.tga" becomes "a-"
  // and then "a-hi.tga".
  if (EndsWithNoCase(source, "-lo.tga") && Rocket::Core::GetUiScale() > 1.0f)
    return LeftPart(source, source.size() - 6) + "hi.tga";
  return source;
}

bool qixvRocketRenderInterface::LoadTexture(Rocket::Core::TextureHandle& texture_handle,
                                            Rocket::Core::Vector2i& texture_dimensions,
                                            const Rocket::Core::String& sourceText)
{
  const qixString source(sourceText);
  // Answering true with an Empty handle makes this a successful load of nothing, not a failed one.
  if (EndsWithBytes(source, "null")) {
    texture_handle = MakeHandle(qixvRocketTextureHandle::Empty, nullptr, qixString());
    texture_dimensions = Rocket::Core::Vector2i(0, 0);
    return true;
  }
  if (StartsWith(source, "thumbnail://", false)) {
    const qixString key = source.substr(12);
    // The library wants the dimensions now, long before the picture is there, so they are read
    // from the key. The handle carries only the key until a draw finds its texture.
    const std::int32_t side = ThumbnailSide(key);
    texture_handle = MakeHandle(qixvRocketTextureHandle::Named, nullptr, key);
    texture_dimensions = Rocket::Core::Vector2i(side, side);
    return true;
  }
  if (StartsWith(source, "custom://", false)) {
    const qixString name = source.substr(9);
    // Noted before the lookup, so that a name asked for too early is remembered as well and can be
    // forgotten by the library once its texture is registered. The set keeps the source as the
    // library spelled it, while the map finds it by name without case.
    m_customSources[name].insert(sourceText);
    qixvCustomRocketTexture* custom = m_customTextures.Get(name);
    if (custom == nullptr) return false;
    const qixvSize size = custom->GetSize();
    // The texture stays with the custom texture object, so the handle is Named and not Owned.
    texture_handle = MakeHandle(qixvRocketTextureHandle::Named, custom->GetTexture(), name);
    texture_dimensions = Rocket::Core::Vector2i(size.width, size.height);
    return true;
  }
  // Style sheets name it relative to themselves: ".../gui/?slideimage".
  if (source == "?slideimage" || EndsWithBytes(source, "/?slideimage"))
    return LoadSlideImage(texture_handle, texture_dimensions);
  if (EndsWithNoCase(source, "png")) return LoadPng(texture_handle, texture_dimensions, source);
  return LoadTga(texture_handle, texture_dimensions, source);
}

// Resizes the slide image, turns it, corrects its colours and composes it into the square texture,
// in that order. Resizing first keeps the later steps on at most 1024 x 1024 pixels.
bool qixvRocketRenderInterface::LoadSlideImage(Rocket::Core::TextureHandle& handle,
                                               Rocket::Core::Vector2i& dimensions)
{
  if (m_slideImage == nullptr) return false;
  qixImage& image = *m_slideImage;
  std::int32_t width = 0, height = 0;
  image.GetPixelDimensions(width, height);
  const qixSize fitted = FitSize({width, height}, {kSlideTextureSide, kSlideTextureSide});
  if (fitted.width <= 0 || fitted.height <= 0) return false;
  // The texture's rows are read as blue, green, red whatever the device.
  qixRawBufferImage resized(fitted, qixPixelFormatDefault);
  image.Resize(resized, qixEmptyOptions);
  qixRawBufferImage turned;
  qixRawBufferImage* picture = &resized;
  // A quarter turn swaps the sides: a fitted 1024 x 512 picture needs a 512 x 1024 buffer. With
  // other rotation values the resized picture is used as it is.
  if (m_slideRotation == 90 || m_slideRotation == 270) {
    turned.Init({fitted.height, fitted.width}, qixPixelFormatDefault);
    resized.Rotate(turned, m_slideRotation, qixEmptyOptions);
    picture = &turned;
  }
  const qixColorProfilePtr profile = m_useColorProfile ? image.GetColorProfile() : nullptr;
  if (profile != nullptr) {
    picture->ApplyColorProfile(*profile);
  } else {
    // The gamma applies only where no colour profile does, either because the image has none or
    // because profiles are switched off. An image with neither keeps its pixels unchanged.
    const qixVariant gamma = image.GetMetadata(qixImageKeys::DefaultGamma);
    if (gamma.IsSet()) {
      qixLut lut;
      lut.gamma = gamma.GetFloat();
      lut.Update();
      picture->ApplyLuts(lut);
    }
  }
  // The picture stands on the lower edge of the square: one of 1024 x 512 leaves the upper 512
  // rows black.
  if (!ComposeImageTexture(handle, *picture, {kSlideTextureSide, kSlideTextureSide}, qixvAlignBottom, 0))
    return false;
  dimensions = Rocket::Core::Vector2i(kSlideTextureSide, kSlideTextureSide);
  return true;
}

bool qixvRocketRenderInterface::LoadPng(Rocket::Core::TextureHandle& handle, Rocket::Core::Vector2i& dimensions,
                                        const qixString& source)
{
  // Decoded straight to red, green, blue, alpha so that transparency stays
  // (the library's PNG image composites it onto white).
  try {
    qixLocalFile file{qixFilename(source)};
    const qixBuffer bytes = file.OpenRead().ReadBuffer("PNG Buffer");
    const std::vector<std::uint8_t> data(bytes.GetData(), bytes.GetData() + bytes.GetSize());
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Rocket::GL::Image picture;
    // The size is tested first so that the comparison cannot run past the end of a shorter file.
    if (data.size() >= 8 && std::equal(kSignature, kSignature + 8, data.begin()) &&
        Rocket::GL::DecodeImage(data, picture) && picture.width > 0 && picture.height > 0) {
      dimensions = Rocket::Core::Vector2i(picture.width, picture.height);
      return GenerateTexture(handle, picture.rgba.data(), dimensions);
    }
  } catch (const std::exception&) {
  }
  // A broken or missing PNG shows nothing, without a message.
  handle = MakeHandle(qixvRocketTextureHandle::Empty, nullptr, qixString());
  dimensions = Rocket::Core::Vector2i(0, 0);
  return true;
}

bool qixvRocketRenderInterface::LoadTga(Rocket::Core::TextureHandle& handle, Rocket::Core::Vector2i& dimensions,
                                        const qixString& source)
{
  const qixString path = ChooseTgaResolution(source);
  qixBuffer file;
  if (!ReadWholeFile(path, file)) return false;
  const std::uint8_t* bytes = file.GetData();
  if (file.GetSize() < kTgaHeaderSize) {
    Log::Message(Log::LT_ERROR, "'%s' is too short for a TGA file.", path.c_str());
    return false;
  }
  // Byte 2 of the header is the image type; 2 stands for uncompressed true colour.
  if (bytes[2] != 2) {
    Log::Message(Log::LT_ERROR, "Only 24/32bit uncompressed TGAs are supported.");
    return false;
  }
  // Taken as signed 16-bit values: a stored 40000 turns into -25536 and is refused below along
  // with zero.
  const std::int32_t width = static_cast<std::int16_t>(ReadLe16(bytes + 12));
  const std::int32_t height = static_cast<std::int16_t>(ReadLe16(bytes + 14));
  const std::int32_t bytesPerPixel = bytes[16] / 8;
  // Bit 5 of the descriptor says that the top row comes first. Without it the rows run from the
  // bottom up, and ComposeTexture is asked to flip them.
  const bool topDown = (bytes[17] & 0x20) != 0;
  dimensions = Rocket::Core::Vector2i(width, height);
  if (width <= 0 || height <= 0) {
    Log::Message(Log::LT_ERROR, "'%s' has no pixels (%dx%d).", path.c_str(), width, height);
    return false;
  }
  // Pixels follow the image identifier and any colour map the header
  // announces; all of them must lie within the file.
  const std::uint64_t colourMapBytes =
      bytes[1] != 0 ? static_cast<std::uint64_t>(ReadLe16(bytes + 5)) * ((bytes[7] + 7u) / 8u) : 0;
  // With an identifier of 10 bytes and no colour map the pixels start at 18 + 10 = 28. A map of
  // 256 entries with 24 bits each would add 768.
  const std::uint64_t start = kTgaHeaderSize + bytes[0] + colourMapBytes;
  // Computed in 64 bits, since 32767 x 32767 pixels of 4 bytes exceed a 32-bit signed integer.
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(width) * height * static_cast<std::uint64_t>(bytesPerPixel);
  // Pixels of fewer than 3 bytes pass this test on purpose of the message: ComposeTexture refuses
  // them as an unsupported format. Bytes left over after the pixels are accepted.
  if (bytesPerPixel >= 3 && start + pixelBytes > file.GetSize()) {
    Log::Message(Log::LT_ERROR, "'%s' is truncated: %dx%d pixels need %llu bytes, the file has %llu.",
                 path.c_str(), width, height, static_cast<unsigned long long>(start + pixelBytes),
                 static_cast<unsigned long long>(file.GetSize()));
    return false;
  }
  // Source and target have the same size, so neither the alignment nor the background shows.
  return ComposeTexture(handle, {width, height}, {width, height}, bytes + start, bytesPerPixel, 0, !topDown, false,
                        qixvAlignBottom, 0);
}
