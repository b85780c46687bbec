#pragma once
// A document container that does nothing on its own, for tests and
// benchmarks that give documents an owner: no panes open or close, the
// layout stays as it is, there is no current document, dialogs are
// refused, and the errors and messages shown are kept in `messages`
// ("kind:text"). A program sets `toolManager` for the documents that ask
// for one and overrides what it wants to watch. Header only, so that the
// benchmarks use it too.
#include "foundation/qixException.h"
#include "foundation/qixString.h"
#include "viewer/documents/qixvDocumentContainer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qixvtest {

class NullDocumentContainer : public qixvDocumentContainer {
 public:
  NullDocumentContainer(qixvDocumentServices& services, qixvRenderingResources& resources, qixvLogos& logos)
      : qixvDocumentContainer(nullptr, services, resources, logos)
  {
  }
  using qixvDocumentContainer::qixvDocumentContainer;
  // The panes' documents ask their owner for its tool manager as they go:
  // they are destroyed here, while it still exists.
  ~NullDocumentContainer() override
  {
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
      ResetPaneElement(i, true);
      GetPane(i).document.reset();
    }
  }

  bool OpenInPane(const qixString&, std::int32_t*, std::int32_t) override { return false; }
  bool ClosePanes(const std::vector<qixvPaneCloseRequest>&) override { return false; }
  void UpdateActiveDocument(qixvRenderDevice&) override {}
  void AfterPane(qixvRenderDevice&, std::int32_t) override {}
  void LayoutPanes(const qixvSize&) override {}
  qixvDocument* GetCurrentDocument(bool) override { return nullptr; }
  void ShowError(const qixString& kind, const qixException& e) override { messages.push_back(kind + ":" + e.GetMessage()); }
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + ":" + text); }
  qixvDocumentReferences* GetToolManager() override { return toolManager; }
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

  qixvDocumentReferences* toolManager = nullptr;
  std::vector<qixString> messages;
};

}  // namespace qixvtest
