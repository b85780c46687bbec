// The annotation export window on an image document (the GUI's window on
// its own document, headless): it shows the document's shapes, and once the
// document has gone (its tab or slide closed under it) it closes and reads
// nothing of it.
#include "tests/viewer/documents/ImageDocumentTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"

#include "viewer/export/qixvExportAnnotations.h"

#include <filesystem>

namespace {

class ExportAnnotationsWindow : public qixvguitest::GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    const std::filesystem::path source = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui";
    for (const char* file :
         {"exportannotations.rml", "exportannotations.rcss", "base.rcss", "window-lo.css", "dialogs.rcss"})
      std::filesystem::copy_file(source / file, folder / "gui" / file);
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

TEST_F(ExportAnnotationsWindow, ClosesAndLetsGoOnceItsDocumentHasGone)
{
  auto document = std::make_unique<qixvImageDocument>(std::make_unique<qixMandelbrotImage>(4096, 3072), services,
                                                      &cache, *container, pane.GetPixelFormat());
  ASSERT_EQ(document->Render(pane, nullptr), 0);
  auto window = std::make_unique<qixvExportAnnotations>(nullptr, settings, languages);
  window->Load(context);
  window->OpenFor(*document);
  ASSERT_TRUE(window->IsVisible());
  window->Update(pane);
  EXPECT_TRUE(window->IsVisible()) << "stays open while its document lives";

  document.reset();
  window->Update(pane);
  EXPECT_FALSE(window->IsVisible()) << "closed with its document";
  window->UpdatePreview(true);  // reads no shape of the gone document
  EXPECT_EQ(window->GetOutput().find("<annotation"), std::string::npos);
}

}  // namespace
