#pragma once
// The export jobs of an image document: the pane or one grid cell as an
// image, the queue of image exports (one file, or one per sub-image) run
// as jobs inside the document's frames, the label and slide images, the
// track map, the position history, the PDF report, the annotations window,
// the count tracker's and an annotation's CSV. The document owns one and
// steps its job before each tile request pass.
//
// Every entry point refuses a slide whose metadata "DenyCopyAndExport" is
// true ("[CopyExportDisabled]", kind "info"; annotations silently). Main
// thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "files/qixFilename.h"
#include "viewer/documents/qixvImageDocumentParts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class qixImage;
class qixvImageDocument;
class qixvRenderDevice;
class qixvState;

class qixvDocumentExports {
 public:
  static constexpr int kExportScale = 6, kClipboardScale = 7;

  explicit qixvDocumentExports(qixvImageDocument& document);
  qixvDocumentExports(const qixvDocumentExports&) = delete;
  qixvDocumentExports& operator=(const qixvDocumentExports&) = delete;

  qixvImageDocument& GetDocument() const { return m_document; }

  // target: a file name, "|clipboard|", or empty for the export window;
  // gridCell: the image grid's cell under the pointer. Image, writer and
  // clipboard errors are shown (ShowError), not thrown at the menu.
  void ExportImage(const qixString& target, bool gridCell);
  // Ends any running job and queues the file (or one file per sub-image,
  // "folder/name - sub-image.ext"); false when refused or nothing started.
  bool QueueExport(const qixString& file, float scale, const qixRect& region, std::int32_t dpi,
                   bool perSubImage);
  // Starts the first queued job; with an empty queue the saved sub-image
  // flags are put back and the answer is false.
  bool StartNextExport();
  qixString GetImageFilename() const;
  // null: the document's image.
  void ExportLabel(qixImage* image);
  void ExportSlideImage(qixImage* image);
  void AskExportTrackMap();
  // The whole slide with its track map, fitted into 1024 x 1024 at the
  // view's angle rounded to a quarter turn; false when refused.
  bool ExportTrackMap(const qixString& target);
  void ExportAnnotations();
  // Starts the PDF report of the dialog's choices as the document's export
  // job, replacing a running export and the queue; false (nothing started)
  // when the slide forbids copying and exporting, no report job is
  // available or it cannot start (the error is shown).
  bool StartReportExport(const qixvReportRequest& request);
  void ExportGraphCsv(qixvState* state);
  // The count tracker's CSV: a file dialog ("[CountTrackerExport]"), then
  // the tracker writes it; "[CountTrackerExported|<path>]" on success.
  void ExportCounts();
  // The navigator's history as a recording file named in the file dialog
  // (kind 3), with the slide's file name (a server slide: its title).
  void ExportHistory();
  // Asks the save dialog for the frames' folder and base name, then
  // replaces a running export by the frame sequence of the history's
  // positions (qixvVideoExporter, qixvVideoExporter.cpp), 1920 x 1080 at
  // 96 dpi, named after VideoExportPattern; false when refused (a slide
  // that denies export), cancelled, of an unknown picture type, or no
  // image exporter is available.
  bool ExportHistoryVideo();
  // The dialog's answer as the frames' name pattern (".jpg" added to a
  // name without an extension).
  static qixFilename VideoExportPattern(const qixString& answer);
  // Runs the job inside the next frames; done (may be null) becomes true
  // when it finishes and false when it fails or is cancelled.
  void StartExport(std::unique_ptr<qixvExporter> job, bool* done);
  bool IsExporting() const { return m_exportJob != nullptr; }
  // While a job runs, and for the frame after it ended: what the step did
  // after its frame was drawn (the progress window hidden, an error shown)
  // is only seen in the next one.
  bool NeedsFrames() const { return m_exportJob != nullptr || m_endShown; }
  // False (after the message) when the slide denies copy and export.
  bool MayCopyOrExport(bool quiet = false);
  struct ExportJob {
    qixString file;
    std::int32_t subImage = -1;
  };
  const std::vector<ExportJob>& GetExportQueue() const { return m_exportQueue; }
  float GetExportScale() const { return m_exportScale; }
  const qixRect& GetExportRegion() const { return m_exportRegion; }
  std::int32_t GetExportDpi() const { return m_exportDpi; }

  // One step of the running job with the device (after the first three
  // frames); the next queued job starts when it ends. The document's
  // frame calls it before its tile request pass.
  void StepExport(qixvRenderDevice& device);

 private:
  friend class qixvImageDocument;
  // The running job and the queue end (the document closes).
  void Stop();
  std::unique_ptr<qixvImageExporter> MakeImageExporter();
  void ExportGridCell(const qixString& target);
  void ExportMetaImage(qixImage* image, const char* termKey, const char* titleKey, const char* metaImage);
  void SetSubImageEnabled(std::int32_t index, bool enabled);
  void InstallExporter(std::unique_ptr<qixvExporter> job);
  qixString DefaultExportName(const qixString& termKey, bool withTime);
  qixString Term(const qixString& key) const;

  qixvImageDocument& m_document;
  std::unique_ptr<qixvExporter> m_exportJob;
  bool* m_exportDone = nullptr;
  std::vector<ExportJob> m_exportQueue;
  std::map<std::int32_t, bool> m_savedSubImageFlags;
  float m_exportScale = 1.0f;
  qixRect m_exportRegion;
  std::int32_t m_exportDpi = 96;
  std::int32_t m_exportFrames = 0;
  bool m_endShown = false;  // a job ended after the last frame was drawn
};

// The export jobs of the image document (for code that knows the document
// only by name).
qixvDocumentExports& GetDocumentExports(qixvImageDocument& document);
