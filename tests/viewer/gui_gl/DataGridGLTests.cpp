// The data grid on the OpenGL device under a display: a grid of 61 rows of
// two columns is drawn and read back; the header and the odd-row stripes
// show the colours of gui/datagrid.rcss at their rectangles, and a click on
// the second column's header reverses the first column's order, both in the
// rows' texts and in the pixels of the first row. Skips without a display
// with OpenGL 3.3. Set QIXV_GUI_PNG_DIR to a folder to get the frames as
// "datagrid-gl.png" and "datagrid-gl-sorted.png".
#include "foundation/qixLanguageManager.h"
#include "rocket/Core.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GuiGLTestSupport.h"
#include "tests/viewer/gui/DataGridTestSupport.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvDataView.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using qixvgltest::Box;
using qixvgltest::Picture;
using qixvgltest::ReadBackAndPresent;
using qixvgltest::SaveInPngDir;
using qixvgltest::SetGuiDrawState;
using qixvguitest::Column;
using qixvguitest::DemoSource;

constexpr int kDataGridWidth = 480, kDataGridHeight = 1000;

class DataGridGLTest : public qixvgltest::GuiGLTest {
 protected:
  void SetUp() override
  {
    OpenGui(kDataGridWidth, kDataGridHeight, "grid");
    if (IsSkipped() || HasFatalFailure()) return;
  }

  void TearDown() override
  {
    grid.reset();
    source.reset();
    if (document != nullptr) document->RemoveReference();
    CloseGui(false);
    // The device and the GL root go with the fixture, after the system
    // interface and the render interfaces it may still keep.
    qixvMenu::s_rootMenuShown = false;
    ::unsetenv("QIX_RESOURCE_DIR");
  }

  Picture Frame()
  {
    device->BeginFrame();
    device->SetViewport({0, 0, kDataGridWidth, kDataGridHeight});
    device->Clear(qixColor(1.0f, 1.0f, 1.0f));
    SetGuiDrawState(*device, kDataGridWidth, kDataGridHeight);
    context->Update();
    context->Render();
    device->EndFrame();
    return ReadBackAndPresent(*device, {0, 0, kDataGridWidth, kDataGridHeight});
  }



  // The shown rows' first-column texts, top to bottom.
  std::vector<std::string> ShownTexts() const
  {
    std::vector<std::string> texts;
    for (Rocket::Core::Element* row : grid->GetPageRows())
      if (row->GetLocalProperty("display") != nullptr && row->GetLocalProperty("display")->ToString() == "block")
        texts.push_back(qixvDataView::TextContent(row->GetChild(0)));
    return texts;
  }

  std::unique_ptr<DemoSource> source = std::make_unique<DemoSource>();
  std::unique_ptr<qixvDataView> grid = std::make_unique<qixvDataView>();
  Rocket::Core::ElementDocument* document = nullptr;
};

TEST_F(DataGridGLTest, HeaderAndStripesAreDrawnAndAHeaderClickReversesTheRows)
{
  source->SetColumns({Column("name", "Name"), Column("order", "Order")});
  for (int i = 0; i < 61; ++i)
    source->rows.push_back(DemoSource::Plain({FormatString("Slide %02d", i), FormatString("%d", 61 - i)}));
  std::ifstream sheet(std::string(QIX_TEST_SOURCE_DIR) + "/gui/datagrid.rcss");
  std::stringstream css;
  css << sheet.rdbuf();
  document = context->LoadDocumentFromMemory(
      "<rml><head><style>body { font-family: Latin; display: block; width: 100%; height: 100%; margin: 0px; }"
      "div { display: block; }" +
      css.str() + "</style></head><body><div id='scroller'><div id='grid'></div></div></body></rml>");
  ASSERT_NE(document, nullptr);
  document->Show(0);
  grid->Build(document->GetElementById("grid"), source.get());
  const Picture before = Frame();
  SaveInPngDir(before, "datagrid-gl.png");

  const std::array<int, 4> header = Box(grid->GetHeader());
  // At the right end of the header, in the last column's gap.
  EXPECT_EQ(before.At(header[2] - 3, (header[1] + header[3]) / 2), (std::array<int, 3>{0xc9, 0xd3, 0xe3}));
  std::vector<Rocket::Core::Element*> shown;
  for (Rocket::Core::Element* row : grid->GetPageRows())
    if (row->IsClassSet("dvOdd") || row->IsClassSet("dvEven")) shown.push_back(row);
  ASSERT_GE(shown.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::array<int, 4> row = Box(shown[i]);
    const std::array<int, 3> expected =
        i % 2 == 0 ? std::array<int, 3>{0xe6, 0xed, 0xf8} : std::array<int, 3>{0xff, 0xff, 0xff};
    EXPECT_EQ(before.At(row[2] - 3, (row[1] + row[3]) / 2), expected) << i;
  }
  const std::vector<std::string> firstOrder = ShownTexts();
  ASSERT_EQ(firstOrder.size(), 60u);
  EXPECT_EQ(firstOrder.front(), "Slide 00");

  // A click on the second column's header sorts by it: 1 .. 61 reverses the
  // names.
  const std::array<int, 4> second = Box(grid->GetHeaderCells()->GetChild(1));
  context->ProcessMouseMove((second[0] + second[2]) / 2, (second[1] + second[3]) / 2, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  const Picture after = Frame();
  SaveInPngDir(after, "datagrid-gl-sorted.png");
  const std::vector<std::string> sorted = ShownTexts();
  ASSERT_EQ(sorted.size(), 60u);
  EXPECT_EQ(sorted.front(), "Slide 60");
  EXPECT_EQ(sorted.back(), "Slide 01");

  // The first row's text pixels changed; its stripe did not.
  const std::array<int, 4> firstRow = Box(grid->GetContainer()->GetChild(1));
  int changed = 0;
  for (int y = firstRow[1]; y < firstRow[3]; ++y)
    for (int x = firstRow[0]; x < firstRow[0] + 80; ++x) changed += before.At(x, y) != after.At(x, y);
  EXPECT_GT(changed, 10);
  EXPECT_EQ(after.At(firstRow[2] - 3, (firstRow[1] + firstRow[3]) / 2), (std::array<int, 3>{0xe6, 0xed, 0xf8}));
}

}  // namespace
