#pragma once
// What the benchmarks of an image document share: services without
// settings, language or server connections, and a container with nothing
// to show but its documents.
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/render/qixvTextureCache.h"

namespace qixvbench {

class BenchServices final : public qixvDocumentServices {
 public:
  qixSettingsManager* GetSettingsManager() override { return nullptr; }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
};

// A container with nothing to show but the one document.
class BenchContainer final : public qixvDocumentContainer {
 public:
  BenchContainer(qixvDocumentServices& services, qixvRenderingResources& resources, qixvLogos& logos)
      : qixvDocumentContainer(nullptr, services, resources, logos)
  {
  }
  // The panes' documents ask their owner for its tool manager as they go.
  ~BenchContainer() override
  {
    for (std::int32_t i = 0; i < kPaneCount; ++i) GetPane(i).document.reset();
  }
  bool OpenInPane(const qixString&, std::int32_t*, std::int32_t) override { return false; }
  bool ClosePanes(const std::vector<qixvPaneCloseRequest>&) override { return false; }
  void UpdateActiveDocument(qixvRenderDevice&) override {}
  void AfterPane(qixvRenderDevice&, std::int32_t) override {}
  void LayoutPanes(const qixvSize&) override {}
  qixvDocument* GetCurrentDocument(bool) override { return nullptr; }
  void ShowError(const qixString&, const qixException&) override {}
  void ShowMessage(const qixString&, const qixString&) override {}
  qixvDocumentReferences* GetToolManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
  bool ExportScreen(const qixString&, const qixvRect&) override { return false; }
  bool ShowFileDialog(qixString&, std::int32_t, const qixString&, const qixString&, const qixString&) override
  {
    return false;
  }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  bool AcceptsDrops() override { return false; }
  void OnDragEvent(Rocket::Core::Event&, std::int32_t) override {}
  void ReplaceDocument(std::int32_t, std::unique_ptr<qixvDocument>, bool) override {}
  void ShowPaneError(std::int32_t, const qixvDocumentError&) override {}
  qixvInsets GetInsets() override { return {}; }
  void SetActivePane(std::int32_t) override {}
  void ScheduleUrl(const qixString&) override {}
};

// What an image document of a benchmark needs around it: the services, a
// texture cache of 1024 textures and a container.
struct BenchDocumentHost {
  struct Resources : qixvRenderingResources {
    explicit Resources(qixvTextureCache* textures) { textureCache = textures; }
  };
  BenchServices services;
  qixvTextureCache cache{1024};
  Resources resources{&cache};
  qixvLogos logos;
  BenchContainer container{services, resources, logos};
};

}  // namespace qixvbench
