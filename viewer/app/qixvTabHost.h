#pragma once
// qixvTabHost: what every tab of a view asks of its view (qixvTabView): the
// message line, the tools, the bars around the panes (the toolbar on the
// left, the tab strip at the top), screen exports through the capture
// controller, file dialogs of the window, openings through the opening
// service (the tabs' drops go there too), the browser's ticked entries and neighbouring slides, and the
// GUI windows and the application told of documents that come and go.
//
// Built by the view root with the siblings it reaches; the root keeps it
// until every tab has gone. Main thread only.
#include "viewer/gui/qixvTab.h"

#include <memory>

class qixvAppBase;
class qixvCaptureController;
class qixvOpeningService;
class qixvTabSet;
class qixvToolSet;
class qixvViewGraphs;
class qixvViewMessages;
class qixvWindowSet;
struct qixvViewSurface;

class qixvTabHost final : public qixvTabView {
 public:
  // All borrowed from the view root, which outlives the host.
  struct Links {
    qixvTabSet& tabs;
    qixvToolSet& tools;
    qixvWindowSet& windows;
    qixvOpeningService& opening;
    qixvCaptureController& capture;
    const qixvViewSurface& surface;
    qixvViewMessages& messages;
    qixvAppBase& app;
    // Told of images that go.
    qixvViewGraphs& graphs;
  };

  explicit qixvTabHost(const Links& links) : m_in(links) {}
  qixvTabHost(const qixvTabHost&) = delete;
  qixvTabHost& operator=(const qixvTabHost&) = delete;

  void ShowMessage(const qixString& kind, const qixString& text) override;
  void ShowError(const qixString& kind, const qixException& e) override;
  qixvDocumentReferences* GetToolManager() override;
  // The toolbar's width on the left, the tab strip's height at the top
  // (pixels); GetInsets gives them in dp, as the documents take them.
  qixvPaneBars GetBars() override;
  qixvInsets GetInsets() override;
  // A picture of the rectangle into the file (empty: the window's save
  // dialog asks for one; "|clipboard|": the clipboard), taken by the next
  // frame.
  bool ExportScreen(const qixString& file, const qixvRect& rect) override;
  bool ShowFileDialog(qixString& result, std::int32_t kind, const qixString& titleKey, const qixString& initialName,
                      const qixString& defaultExtension) override;
  // A served slide's parent, through the opening service.
  void ScheduleUrl(const qixString& url) override;
  qixvOpening* GetOpening() override;
  void DropOnPane(Rocket::Core::Element* dragged, std::int32_t x, std::int32_t y, std::int32_t pane) override;
  void OfferNeighbourTip(qixvDocument* old, const qixString& opened) override;
  std::vector<qixString> GetTickedPaths() override;
  qixvDocument* GetApplicationDocument() override;
  void SetApplicationDocument(qixvDocument* document) override;
  void DocumentRemoved(qixvDocument* document) override;
  void InnerSlideGoing(qixvDocument* holder) override;
  void NotifyDocument(std::int32_t kind, qixvDocument* document) override;
  void SetWindowsDocument(qixvDocument* document) override;
  qixvDocument* GetWindowsDocument() override;
  void UpdateSlideImage(qixImage* image, float angle, bool mirror) override;
  void UpdateSyncButton() override;
  void DesynchroniseWindows() override;
  bool IsBeingDestroyed() override;
  void OfferMultiOpen(const std::vector<qixString>& paths, std::int32_t position, std::int32_t pane, std::int32_t x,
                      std::int32_t y) override;
  void PlaceInNewTab(const std::vector<qixString>& paths) override;

 private:
  Links m_in;
};
