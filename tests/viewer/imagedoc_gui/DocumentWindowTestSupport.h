#pragma once
// A GUI window on an image document of its own, headless: a GUI context
// with the window's files copied into its gui folder, and what an image
// document is made with (services, a texture cache, a recording container
// and pane of 400 x 300).
#include "tests/viewer/documents/ImageDocumentTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"

#include <filesystem>
#include <initializer_list>

namespace imagedocguitest {

class DocumentWindowTest : public qixvguitest::GuiContextTest {
 protected:
  // Copies the files from the source tree's gui folder and starts the
  // context; call from SetUp after GuiContextTest::SetUp.
  void StartWith(std::initializer_list<const char*> files)
  {
    const std::filesystem::path source = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui";
    for (const char* file : files) std::filesystem::copy_file(source / file, folder / "gui" / file);
    StartContext(1280, 900);
    resources.textureCache = &cache;
    container = std::make_unique<panetest::RecordingContainer>(nullptr, services, resources, logos);
  }
  void TearDown() override
  {
    container.reset();
    GuiContextTest::TearDown();
  }

  imagedoctest::DocumentServices services;
  qixvTextureCache cache{256};
  qixvRenderingResources resources;
  qixvLogos logos;
  panetest::RecordingDevice pane{{400, 300}};
  std::unique_ptr<panetest::RecordingContainer> container;
};

}  // namespace imagedocguitest
