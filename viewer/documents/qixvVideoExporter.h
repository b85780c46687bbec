#pragma once
// qixvVideoExporter: the view positions of a document's history written as
// a sequence of still frames, one picture file per position, by an inner
// image exporter started once per frame. The frames are named after a
// pattern: its folder, its name without the extension, the frame number in
// five digits and a full stop, and its extension ("Test.jpg" gives
// "Test00000.jpg", "Test00001.jpg", ...). A frame starts only after the
// previous file is complete. Errors are the inner exporter's; cancelling
// leaves the frames written so far. Main thread only, stepped by the
// document's export driver.
#include "foundation/qixFilename.h"
#include "foundation/qixGeometry.h"
#include "viewer/render/qixPosition.h"
#include "viewer/documents/qixvImageDocumentParts.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixvVideoExporter final : public qixvExporter {
 public:
  static constexpr std::uint16_t kDpi = 96;

  // The inner exporter is owned (null: the job fails at its first step).
  qixvVideoExporter(std::unique_ptr<qixvImageExporter> inner, const qixFilename& pattern,
                    std::vector<qixPosition> positions, const qixSize& frameSize);

  // Starts the current position's frame when due, steps the inner
  // exporter, and moves on once its file is written; true after the last
  // frame (at once for an empty list, which has nothing to render).
  bool Update(qixvRenderDevice& device) override;
  std::vector<qixvTileNode*> GetCurrentTileRequests() const override;
  std::vector<qixvTileNode*> GetLaterTileRequests() const override;
  // "Exporting frame <finished> of <positions>..." (plain text).
  qixString GetProgressText() const override;
  float GetProgress() const override;
  bool HasFailed() const override;
  qixString GetErrorText() const override;

  // The file name of the frame with that number.
  qixString FrameName(std::int32_t frame) const;
  std::int32_t GetFramesDone() const { return m_framesDone; }

 private:
  std::unique_ptr<qixvImageExporter> m_inner;
  qixFilename m_pattern;
  std::vector<qixPosition> m_positions;
  std::size_t m_current = 0;
  qixSize m_frameSize;
  std::int32_t m_framesDone = 0;
  bool m_startNext = true;
};
