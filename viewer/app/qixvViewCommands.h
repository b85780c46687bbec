#pragma once
// The view root as the command runner drives it (qixvCommandRunner.h).
// Openings go to the view's placing of documents; the image document is the
// current tab's active document when it is its own image document, and its
// position is read from its navigator and set through the view's moves.
// Tracking is not available yet (the runner reports so). Main thread only.
#include "viewer/app/qixvCommandRunner.h"

#include <functional>

class qixvDocument;
class qixvImageDocument;
class qixvOpening;
class qixvTabSet;
class qixvViewMessages;
class qixvWindowSet;
struct qixvViewSurface;

class qixvViewCommands final : public qixvCommandView {
 public:
  // The root's tabs, windows, opening, surface and message line, borrowed
  // (the root owns the commands); exitAll ends the program's windows.
  qixvViewCommands(qixvTabSet& tabs, qixvWindowSet& windows, qixvOpening& opening, const qixvViewSurface& surface,
                   qixvViewMessages& messages, std::function<void()> exitAll)
      : m_tabs(tabs),
        m_windows(windows),
        m_opening(opening),
        m_surface(surface),
        m_messages(messages),
        m_exitAll(std::move(exitAll))
  {
  }

  void Schedule(const qixString& path, std::int32_t position, std::int32_t* loadDone) override
  {
    ScheduleFrom(qixvOpenWay::CommandWord, path, position, loadDone);
  }
  // Through the view's opening service.
  void ScheduleFrom(qixvOpenWay way, const qixString& path, std::int32_t position, std::int32_t* loadDone) override;
  bool HasImageDocument() override { return ImageDocument() != nullptr; }
  qixPosition GetPosition() override;
  void MoveTo(const qixPosition& position, std::int32_t frames) override;
  float GetObjectiveMagnification() override;
  // From the image's physical bounds: the origin is their centre (positions
  // count from the slide's centre), the pixel size their extent over the
  // full-resolution pixels.
  std::optional<qixvPhysicalTransform> GetPhysicalTransform() override;
  // The image document's exports (a slide that denies them answers false
  // after its message).
  bool IsExporting() override;
  // The image document of a loader in the active pane, while it fades in.
  bool GetHandOverSlide(qixPosition& position, float& objective,
                        std::optional<qixvPhysicalTransform>& frame) override;
  void RequestTilesAt(const qixPosition& position) override;
  bool CopyImage() override;
  bool QueueImageExport(const qixString& file) override;
  bool ExportTrackMap(const qixString& file) override;
  // Built in the image document's annotation frame and added as new (no
  // identifier); false when it describes no viewer annotation.
  bool AddAnnotationState(const qixXmlNode& state) override;

  bool HasCurrentTab() override;
  std::int32_t GetTabCount() override;
  std::int32_t GetLayout() override;
  void SetLayout(std::int32_t code) override;
  void SetActivePane(std::int32_t pane) override;
  void NewTab() override;
  void CloseCurrentTab() override;
  void CloseFirstTab() override;

  void ShowWindowByName(const qixString& name, std::int32_t mode) override;
  void CloseWindow() override;
  // The application closes every window after the runner's step.
  void CloseAllWindows() override;
  void ExportScreen(const qixString& target) override;
  void ShowMessage(const qixString& kind, const qixString& text) override;

 private:
  qixvDocument* ImageDocument();
  qixvImageDocument* ExportingDocument();
  qixvImageDocument* HandOverDocument();

  qixvTabSet& m_tabs;
  qixvWindowSet& m_windows;
  qixvOpening& m_opening;
  const qixvViewSurface& m_surface;
  qixvViewMessages& m_messages;
  std::function<void()> m_exitAll;
};
