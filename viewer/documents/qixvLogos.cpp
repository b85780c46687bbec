#include "viewer/documents/qixvLogos.h"

#include "files/qixFilename.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"

std::unique_ptr<qixvTexture> LoadGuiTexture(qixvRenderDevice& device, const qixString& name,
                                            std::unique_ptr<qixvTextureData>* pixels)
{
  const qixFilename path = GetResourceFolder("gui").Join(name);
  if (!EqualsNoCase(path.GetExtension(), "bmp")) return device.CreateTgaTexture(qixString(path));
  std::unique_ptr<qixFileImage> image = OpenImage(qixString(path));
  if (!image) throw qixException(6, qixString(path), true);
  if (pixels == nullptr) return device.CreateTexture(*image);
  auto data = std::make_unique<qixvTextureData>(device.MakeTextureData(*image));
  std::unique_ptr<qixvTexture> texture = device.CreateTexture(*data, 0, "LoadGuiTexture");
  texture->SetDevice(&device);
  *pixels = std::move(data);
  return texture;
}

qixvLogos::~qixvLogos() { Release(); }

void qixvLogos::Release()
{
  m_logo.reset();
  m_background.reset();
  m_backgroundPixels.reset();
  m_working.reset();
}

void qixvLogos::Load(qixvRenderDevice& device)
{
  m_device = &device;
  m_logo = LoadGuiTexture(device, qixString("logos") + ".tga");
  m_working = LoadGuiTexture(device, "working.tga");
}

qixvTexture* qixvLogos::GetBackground(qixvRenderDevice& device)
{
  if (!m_background) m_background = LoadGuiTexture(device, "background.bmp", &m_backgroundPixels);
  return m_background.get();
}
