// The kept annotation layer through the OpenGL device: after a pan, a zoom,
// an edit, a selection and a newly drawn shape it shows what direct drawing
// shows (AnnotationLayerScenario.h). Skips without a display or OpenGL 3.3.
#include "tests/viewer/render/AnnotationLayerScenario.h"
#include "tests/viewer/support/GLTestDevice.h"

#include <gtest/gtest.h>

namespace {

TEST(AnnotationLayerGLTest, ShowsWhatDirectDrawingShowsAfterEachChange)
{
  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
  Rocket::Core::String error;
  if (!gltest::OpenDevice(window, root, device, "viewer_annotation_layer_gl_tests", 256, 192, error))
    GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
  layertest::RunSteps(*device, 2);
  device.reset();
}

}  // namespace
