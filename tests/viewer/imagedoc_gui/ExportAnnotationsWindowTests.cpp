// The annotation export window on an image document (the GUI's window on
// its own document, headless): it shows the document's shapes, and once the
// document has gone (its tab or slide closed under it) it closes and reads
// nothing of it.
#include "tests/viewer/imagedoc_gui/DocumentWindowTestSupport.h"

#include "viewer/export/qixvExportAnnotations.h"

namespace {

class ExportAnnotationsWindow : public imagedocguitest::DocumentWindowTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    StartWith({"exportannotations.rml", "exportannotations.rcss", "base.rcss", "window-lo.css", "dialogs.rcss"});
  }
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
