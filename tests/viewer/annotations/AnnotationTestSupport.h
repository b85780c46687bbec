#pragma once
// What the annotation tests share: the CPU reference device behind a
// wrapper that counts the vertex buffers it makes and can be told to fail,
// and a calibrated transform.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "tests/viewer/support/ForwardingRenderDevice.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <memory>
#include <vector>

namespace annottest {

class BufferCountingDevice final : public qixvtest::ForwardingRenderDevice {
 public:
  explicit BufferCountingDevice(const qixvSize& size = {256, 256}) : ForwardingRenderDevice(size) {}

  using ForwardingRenderDevice::CreateVertexBuffer;

  std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const qixvVertex* vertices, std::int32_t count) override
  {
    if (failBuffers)
      throw qixException(2, "vertex buffer refused by the test", false);
    ++buffersMade;
    lastVertices.assign(vertices, vertices + count);
    return inner.CreateVertexBuffer(vertices, count);
  }

  int buffersMade = 0;
  bool failBuffers = false;
  std::vector<qixvVertex> lastVertices;
};

// 250 nm per pixel, lens 20: files and states use nanometres.
inline qixAnnotationTransform CalibratedTransform()
{
  qixAnnotationTransform t;
  t.originX = 1000;
  t.originY = 2000;
  t.nmPerPixelX = 250.0f;
  t.nmPerPixelY = 250.0f;
  t.lens = 20.0f;
  return t;
}

}  // namespace annottest
