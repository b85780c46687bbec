#pragma once
// The view as most window tests set it up: the app on the fake window
// system, a view drawn on the CPU device at the fixture's size, shown in a
// plain window. The test starts the app (StartApp, after its own resource
// folder) and makes the view with MakeView; TearDown ends the view, its
// window and the app in that order and forgets the resource folder.
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "viewer/app/qixvView.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <cstdlib>
#include <memory>

namespace qixvtest {

class PlainViewTest : public SettingsTest {
 protected:
  explicit PlainViewTest(const qixvSize& viewSize) : size(viewSize), device(viewSize) {}

  // The view over the started app, in its plain window, set up at the size.
  void MakeView()
  {
    view = std::make_unique<qixvView>(*app, app->GetServices());
    window = std::make_unique<PlainWindow>(*app);
    window->view = view.get();
    view->Setup(*window, device, size.width, size.height);
  }
  void TearDown() override
  {
    view.reset();
    window.reset();
    app.reset();
    ::unsetenv("QIX_RESOURCE_DIR");
    SettingsTest::TearDown();
  }

  const qixvSize size;
  platform::window::FakeWindowSystem system;
  std::unique_ptr<qixvApp> app;
  qixvSoftwareRenderDevice device;
  std::unique_ptr<PlainWindow> window;
  std::unique_ptr<qixvView> view;
};

}  // namespace qixvtest
