#pragma once
// What the widget and magnifier tests share: the GUI library started as the
// viewer starts it (menus load the real "gui/menu.rml"), an image document
// over a built-in slide with the settings the widgets read, and a pane
// element ("imagearea") of 800 x 600 pixels the widgets hang in.
#include "image/qixRawBufferImage.h"
#include "tests/common/MemorySettings.h"
#include "tests/viewer/documents/ImageDocumentTestSupport.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/gui/qixvWidgetSet.h"

#include <memory>

namespace widgettest {

class WidgetSettings final : public qixtest::MemorySettings {
 public:
  WidgetSettings() : MemorySettings(ViewerTable{}) {}
};

class WidgetServices final : public qixvDocumentServices {
 public:
  qixSettingsManager* GetSettingsManager() override { return &settings; }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
  WidgetSettings settings;
};

class WidgetTest : public qixvguitest::MenuContextTest {
 protected:
  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartContext(1280, 800);
    resources.textureCache = &cache;
    container = std::make_unique<panetest::RecordingContainer>(nullptr, services, resources, logos);
    // The style sheet by its full name: a document made from memory has no
    // folder of its own that a relative one would be found in.
    pane = context->LoadDocumentFromMemory(
        "<rml><head><link type='text/rcss' href='" QIX_TEST_SOURCE_DIR "/gui/widgets.rcss'/></head>"
        "<body style='display:block;position:absolute;left:0px;top:0px;width:800px;height:600px;margin:0px;'>"
        "<div id='imagearea' style='display:block;position:absolute;left:0px;top:0px;width:800px;height:600px;'/>"
        "</body></rml>");
    ASSERT_NE(pane, nullptr);
    pane->Show(Rocket::Core::ElementDocument::NONE);
    area = pane->GetElementById("imagearea");
  }
  void ReleaseMenus() override
  {
    set.reset();
    document.reset();
    container.reset();
    if (pane != nullptr) {
      context->UnloadDocument(pane);
      pane->RemoveReference();
    }
    pane = nullptr;
  }

  // A document over the built-in slide (six focal planes) or, with flat,
  // a plain picture of one plane.
  qixvImageDocument& MakeDocument(bool flat = false, float lens = 40.0f,
                                  std::shared_ptr<const qixvImageDocumentParts> parts = nullptr)
  {
    std::unique_ptr<qixImage> image;
    if (flat)
      image = std::make_unique<qixRawBufferImage>(2048, 1536, qixPixelFormatRGB8);
    else
      image = std::make_unique<qixMandelbrotImage>(2048, 1536);
    imagedoctest::SetMeta(*image, "Lens", qixVariant(lens));
    document = std::make_unique<qixvImageDocument>(std::move(image), services, &cache, *container,
                                                   device.GetPixelFormat(), std::move(parts));
    document->Render(device, nullptr);
    return *document;
  }
  qixvWidgetSet& MakeSet(bool flat = false)
  {
    MakeDocument(flat);
    set = std::make_unique<qixvWidgetSet>(*document, &services.settings, nullptr);
    return *set;
  }
  // Frames of the set; the answer of the last Update.
  bool Frames(int n)
  {
    bool shown = false;
    for (int i = 0; i < n; ++i) {
      shown = set->Update(area, true);
      context->Update();
    }
    return shown;
  }
  void Set(int id, const qixVariant& value) { services.settings.SetSetting(id, value); }
  bool Get(int id) { return services.settings.GetSetting(id).GetBool(); }

  WidgetServices services;
  qixvTextureCache cache{256};
  qixvRenderingResources resources;
  qixvLogos logos;
  panetest::RecordingDevice device{{800, 600}};
  std::unique_ptr<panetest::RecordingContainer> container;
  std::unique_ptr<qixvImageDocument> document;
  std::unique_ptr<qixvWidgetSet> set;
  Rocket::Core::ElementDocument* pane = nullptr;
  Rocket::Core::Element* area = nullptr;
};

}  // namespace widgettest
