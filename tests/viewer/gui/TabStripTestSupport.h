#pragma once
// What the tab strip and tab overview tests share: the UI library started
// as the viewer starts it (real fonts, the source tree's "gui" folder) with
// one context on the CPU device, tabs over test documents, an owner that
// records what the strip asks of it, an image with a file name, and
// readers of what an element shows.
#include "image/qixImage.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/StringUtilities.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvTabStrip.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tabstriptest {

// An image that has nothing but its file name.
class NamedImage final : public qixImage {
 public:
  explicit NamedImage(qixString name) : m_name(std::move(name)) {}
  qixString GetFilename() const override { return m_name; }
  qixSize GetRawPixelDimensions() const override { return {100, 100}; }
  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override { return m_class; }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return {}; }
  qixPixelFormat GetPixelFormat() const override { return qixPixelFormatDefault; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override {}
  void ScaleFromROIToROI(qixWritableImage&, const qixRect&, const qixRect&, const qixImageOptions&) override {}
  float GetWavelength(const qixImageOptions&) const override { return 0; }
  void SetWavelength(float) override {}

 private:
  qixString m_name;
  qixString m_class = "NamedImage";
};

class NullTabView final : public qixvTabView {
 public:
  void ShowMessage(const qixString&, const qixString&) override {}
  void ShowError(const qixString&, const qixException&) override {}
  void ScheduleUrl(const qixString&) override {}
};

// Records the strip's requests; CloseTab takes the tab out of the strip as
// the view does.
class RecordingOwner final : public qixvTabStripOwner {
 public:
  qixvTab* GetCurrentTab() override { return current; }
  std::vector<qixvTab*> GetTabs() override { return tabs; }
  void SwitchToTab(qixvTab* tab) override
  {
    calls.push_back("switch");
    current = tab;
  }
  void OpenNewTab() override { calls.push_back("newtab"); }
  void CloseTab(qixvTab* tab) override
  {
    calls.push_back("closetab");
    closed.push_back(tab);
    if (strip != nullptr) strip->RemoveTab(tab);
  }
  void OnTabClicked(qixvTab*, int button, const qixPoint&) override
  {
    calls.push_back("tab " + std::to_string(button));
  }
  void ShowTabOverview() override { calls.push_back("overview"); }
  void ShowWindowMenu(const qixPoint& point) override
  {
    calls.push_back("menu " + std::to_string(point.x) + "," + std::to_string(point.y));
  }
  void MinimiseWindow() override { calls.push_back("minimise"); }
  void ToggleMaximised() override { calls.push_back("maximise"); }
  void CloseWindow() override { calls.push_back("closewindow"); }

  qixvTabStrip* strip = nullptr;
  qixvTab* current = nullptr;
  std::vector<qixvTab*> tabs;
  std::vector<qixvTab*> closed;
  std::vector<std::string> calls;
};

// The UI library with a context of the given size, and tabs made on it.
class StripFixture : public qixvguitest::MenuContextTest {
 protected:
  void TearDown() override
  {
    ReleaseStrip();
    tabs.clear();
    MenuContextTest::TearDown();
  }
  // The strip or overview of a derived fixture goes before the tabs.
  virtual void ReleaseStrip() {}

  qixvTab* NewTab()
  {
    tabs.push_back(std::make_unique<qixvTab>(context, services, resources, logos, tabView));
    owner.tabs.push_back(tabs.back().get());
    if (owner.current == nullptr) owner.current = tabs.back().get();
    return tabs.back().get();
  }
  // A document in the pane; with a file name it shows an image of it.
  panetest::TestDocument* Put(qixvTab* tab, std::int32_t pane, const std::string& title, const qixString& file = "")
  {
    auto document = std::make_unique<panetest::TestDocument>(tab, nullptr, title);
    panetest::TestDocument* raw = document.get();
    if (!file.empty()) {
      images.push_back(std::make_unique<NamedImage>(file));
      raw->image = images.back().get();
    }
    tab->SetPaneDocument(pane, false, false, std::move(document), false);
    return raw;
  }

  // The text an element shows: its text nodes decoded, in order, "|" for a
  // line break; "<tag>" for any other element.
  static std::string Shown(Rocket::Core::Element* element)
  {
    std::string out;
    for (int i = 0; i < element->GetNumChildren(); ++i) {
      Rocket::Core::Element* child = element->GetChild(i);
      if (auto* text = dynamic_cast<Rocket::Core::ElementText*>(child))
        out += Rocket::Core::StringUtilities::DecodeRml(Rocket::Core::StringUtilities::ToUTF8(text->GetText()));
      else if (child->GetTagName() == "br")
        out += "|";
      else if (child->GetTagName() == "c" || child->GetTagName() == "j" || child->GetTagName() == "k")
        out += Shown(child);
      else
        out += "<" + child->GetTagName() + ">" + Shown(child);
    }
    return out;
  }

  panetest::ResourceScope resourceFolder;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  NullTabView tabView;
  RecordingOwner owner;
  std::vector<std::unique_ptr<NamedImage>> images;
  std::vector<std::unique_ptr<qixvTab>> tabs;
};

}  // namespace tabstriptest
