#include "rocket/Core/RenderInterface.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/TextureDatabase.h"

#include <cmath>

namespace Rocket::Core {

RenderInterface::RenderInterface() : ReferenceCountable(0) {}

RenderInterface::~RenderInterface()
{
  TextureDatabase::ForgetRenderInterface(this);
}

CompiledGeometryHandle RenderInterface::CompileGeometry(const Vertex*, int, const Index*, int,
                                                        TextureHandle)
{
  return 0;
}

void RenderInterface::RenderCompiledGeometry(CompiledGeometryHandle, const Vector2f&) {}

void RenderInterface::ReleaseCompiledGeometry(CompiledGeometryHandle) {}

bool RenderInterface::LoadTexture(TextureHandle&, Vector2i&, const String&)
{
  return false;
}

bool RenderInterface::GenerateTexture(TextureHandle&, const byte*, const Vector2i&)
{
  return false;
}

void RenderInterface::ReleaseTexture(TextureHandle) {}

bool RenderInterface::UpdateTexture(TextureHandle, const byte*, const Vector2i&, const Vector2i&)
{
  return false;
}

float RenderInterface::GetHorizontalTexelOffset()
{
  return 0;
}

float RenderInterface::GetVerticalTexelOffset()
{
  return 0;
}

float RenderInterface::GetPixelsPerInch()
{
  return 96;
}

float RenderInterface::GetUiScale()
{
  return Core::GetUiScale();
}

float RenderInterface::PixelsToDp(float length)
{
  return length / GetUiScale();
}

int RenderInterface::DpToPixels(float length)
{
  return static_cast<int>(std::ceil(length * GetUiScale()));
}

void RenderInterface::Release() {}

void RenderInterface::SetCursor(const String&) {}

void RenderInterface::OnReferenceDeactivate()
{
  Release();
}

}  // namespace Rocket::Core
