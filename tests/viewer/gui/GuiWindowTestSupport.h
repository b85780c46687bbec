#pragma once
// What the tests of GUI documents and windows share: settings kept in
// memory, and a fixture that points the resource folder at a fresh
// temporary folder (documents are written to its "gui" folder), starts the
// UI library with its form controls and makes one context of a chosen size
// drawing through the viewer's render interface on the CPU device.
#include "foundation/qixSettingsManager.h"
#include "foundation/qixLanguageManager.h"
#include "rocket/Controls/Controls.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "tests/common/MemorySettings.h"
#include "tests/common/TestData.h"
#include "tests/viewer/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qixvguitest {

// Settings by section and key in memory; no registered ids.
using MemorySettings = qixtest::MemorySettings;

class GuiContextTest : public ::testing::Test {
 protected:
  GuiContextTest() : languages("english", qixFilename()) {}

  // The resource folder and the UI library; the context comes with
  // StartContext.
  void SetUp() override
  {
    folder = qixtest::TempDir("gui-windows");
    std::filesystem::create_directories(folder / "gui");
    ::setenv("QIX_RESOURCE_DIR", folder.c_str(), 1);
    Rocket::Core::SetSystemInterface(&log);
    ASSERT_TRUE(Rocket::Core::Initialise());
    ASSERT_TRUE(Rocket::Controls::Initialise());
  }

  void TearDown() override
  {
    if (context != nullptr) context->RemoveReference();
    context = nullptr;
    Rocket::Core::Shutdown();
    renderInterface.reset();
    device.reset();
    Rocket::Core::SetSystemInterface(nullptr);
    Rocket::Core::SetUiScale(1.0f);
    ::unsetenv("QIX_RESOURCE_DIR");
  }

  // A context of width x height pixels at the UI scale.
  void StartContext(int width, int height, float scale = 1.0f)
  {
    Rocket::Core::SetUiScale(scale);
    device = std::make_unique<CountingDevice>(qixvSize{width, height});
    renderInterface = std::make_unique<qixvRocketRenderInterface>(*device, nullptr);
    context = Rocket::Core::CreateContext("windows", Rocket::Core::Vector2i(width, height), renderInterface.get());
    ASSERT_NE(context, nullptr);
  }

  // Writes gui/<name>.rml.
  void WriteDocument(const std::string& name, const std::string& rml) const
  {
    std::ofstream(folder / "gui" / (name + ".rml"), std::ios::binary) << rml;
  }

  std::filesystem::path folder;
  LogKeeper log;
  qixLanguageManager languages;
  MemorySettings settings;
  std::unique_ptr<CountingDevice> device;
  std::unique_ptr<qixvRocketRenderInterface> renderInterface;
  Rocket::Core::Context* context = nullptr;
};

// The list a select element opens (its "selectbox" part), or null.
inline Rocket::Core::Element* SelectBoxOf(Rocket::Core::Element* select)
{
  for (int i = 0; select != nullptr && i < select->GetNumChildren(true); ++i)
    if (select->GetChild(i)->GetTagName() == "selectbox") return select->GetChild(i);
  return nullptr;
}

}  // namespace qixvguitest
