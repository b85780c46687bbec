// Drawing skips the subtrees that lie wholly outside what their clipping
// ancestors show, and still draws what escapes the clip: boxes with a
// position or a z-index of their own, "clip: none", and scroll bars.
#include "RocketTestSupport.h"

namespace {

using namespace rockettest;

// Records the translation-free top of every coloured quad drawn.
class TopRecorder final : public RenderInterface {
 public:
  std::vector<float> tops;
  void RenderGeometry(const Vertex* vertices, int count, const Index*, int, TextureHandle,
                      const Vector2f& translation) override
  {
    if (count > 0) tops.push_back(vertices[0].position.y + translation.y);
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
};

class CullingTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    context->RemoveReference();
    context = CreateContext("culling", Vector2i(800, 600), &recorder);
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override
  {
    // The context goes before the render interface it draws through.
    if (context != nullptr) context->RemoveReference();
    context = nullptr;
    RocketTest::TearDown();
  }

  // 100 rows of 20 pixels in a list 100 pixels high, scrolled to row 40.
  ElementDocument* ShowList(const String& row_extra)
  {
    String rml =
        "<rml><head><style>div { display: block; } #list { height: 100px; overflow: hidden; } "
        ".row { height: 20px; background-color: #ff0000; } "
        ".pop { position: absolute; top: 0; left: 0; width: 10px; height: 10px; "
        "background-color: #00ff00; } .free { clip: none; height: 5px; background-color: #0000ff; }"
        ".mark { height: 10px; background-color: #0000ff; }"
        "</style></head><body><div id=\"list\">";
    for (int i = 0; i < 100; ++i)
      rml += "<div class=\"row\" id=\"r" + std::to_string(i) + "\">" + (i == 5 ? row_extra : "") +
             "</div>";
    ElementDocument* document = Show(rml + "</div></body></rml>");
    if (document == nullptr) return nullptr;
    context->Update();
    document->GetElementById("list")->SetScrollTop(800);
    context->Update();
    recorder.tops.clear();
    context->Render();
    return document;
  }

  TopRecorder recorder;
};

TEST_F(CullingTest, RowsOutsideTheClipAreNotDrawn)
{
  ASSERT_NE(ShowList(""), nullptr);
  // Rows 40 to 44 show; a partly visible row is drawn too.
  ASSERT_EQ(recorder.tops.size(), 5u);
  for (size_t i = 0; i < recorder.tops.size(); ++i)
    EXPECT_FLOAT_EQ(recorder.tops[i], static_cast<float>(i) * 20);
}

TEST_F(CullingTest, WhatEscapesTheClipIsStillDrawn)
{
  // Row 5, far above the view, holds a positioned pop-up and a box that
  // ignores the clip: both draw, and so does their row.
  ASSERT_NE(ShowList("<div class=\"pop\"/><div class=\"free\"/>"), nullptr);
  EXPECT_EQ(recorder.tops.size(), 5u + 3u);
  EXPECT_NE(std::find(recorder.tops.begin(), recorder.tops.end(), 0.0f), recorder.tops.end());
}

// What lies below a row is measured once and kept between frames; every
// change below the row must show in the next frame. Each case starts from
// row 5 far above the view and brings a box of it into view.
struct KeptBoundsCase {
  const char* name;
  const char* row;
  void (*change)(ElementDocument*);
};

const KeptBoundsCase kKeptBoundsCases[] = {
    {"box_grows", "<div id=\"spacer\"/><div class=\"mark\"/>",
     [](ElementDocument* d) { d->GetElementById("spacer")->SetProperty("height", "700px"); }},
    {"box_shown", "<div id=\"spacer\" style=\"display: none; height: 700px\"/><div class=\"mark\"/>",
     [](ElementDocument* d) { d->GetElementById("spacer")->SetProperty("display", "block"); }},
    {"child_added", "",
     [](ElementDocument* d) {
       d->GetElementById("r5")->SetInnerRML("<div style=\"height: 700px\"/><div class=\"mark\"/>");
     }},
    {"child_positioned", "<div id=\"m\" class=\"mark\"/>",
     [](ElementDocument* d) {
       Element* m = d->GetElementById("m");
       m->SetProperty("position", "absolute");
       m->SetProperty("top", "0");
       m->SetProperty("width", "10px");
     }},
};

class KeptBoundsTest : public CullingTest, public ::testing::WithParamInterface<KeptBoundsCase> {};

TEST_P(KeptBoundsTest, ChangesBelowARowShowInTheNextFrame)
{
  ElementDocument* document = ShowList(GetParam().row);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(recorder.tops, (std::vector<float>{0, 20, 40, 60, 80}));
  GetParam().change(document);
  context->Update();
  recorder.tops.clear();
  context->Render();
  // Row 5 itself, 700 pixels above, and its box at the top.
  std::vector<float> tops = recorder.tops;
  std::sort(tops.begin(), tops.end());
  EXPECT_EQ(tops, (std::vector<float>{-700, 0, 0, 20, 40, 60, 80}));
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptBoundsTest, ::testing::ValuesIn(kKeptBoundsCases),
                         [](const auto& info) { return String(info.param.name); });

}  // namespace
