#pragma once
// qixvReportExporter: the export job that writes a PDF report of one image
// document. At construction it gathers the sections that need no rendering
// (introduction, slide images, overview); then, one annotation state after
// another and one step per frame, it renders a picture of the saved view
// (1.8 : 1, the printable width at 300 dpi, the UI at scale 2) through an
// inner image export job into a JPEG of a temporary GUID-named folder and
// turns it into an image section with the counts of the marks inside the
// annotation (the count tracker's row of it); count marks themselves give
// no section. At the end it adds
// the conclusion, lays the report out (BuildReportPdf), writes the PDF over
// the output file (through a temporary file), opens it with the desktop's
// default program (xdg-open, started without a shell) and removes its
// temporary folder - which the destructor also does when the job is
// abandoned.
//
// Failures: a failed picture job fails the report with its error text;
// anything that fails while building or saving gives "Failed to write PDF"
// (the earlier output file stays as it was). Main thread only; the inner
// job's writer thread writes each JPEG.
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/export/qixvReportSections.h"

#include "files/qixFilename.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class qixAnnotationState;
class qixImage;
class qixLanguageManager;
class qixRawBufferImage;
class qixvCountModel;
class qixvState;

// What the job borrows of the document and the view.
struct qixvReportContext {
  // A new inner picture job (the document's off-screen image exporter).
  std::function<std::unique_ptr<qixvImageExporter>()> makePictureJob;
  const qixLanguageManager* languages = nullptr;
  // The count tracker's rows of the document's containers, copied when
  // the report starts (CopyTrackerCounts); a container without an entry has
  // no counts line.
  std::map<const qixvState*, qixvContainerCounts> counts;
  // Opens the finished report; missing: OpenWithDesktop.
  std::function<void(const qixFilename& file)> openFile;
};

// Starts the desktop's default program for the file (xdg-open with the
// path as its one argument, no shell); false when it could not be started.
bool OpenWithDesktop(const qixFilename& file);

// Puts the report job over the document into the parts the view hands to
// its image documents (pictures by the off-screen image exporter). tracker
// gives the view's count tracker (missing or null: the counts are read by
// a model of the report's own, qixvReportCounts.h).
void AttachReportExporter(qixvImageDocumentParts& parts, std::function<const qixvCountModel*()> tracker = {});

class qixvReportExporter final : public qixvExporter {
 public:
  // The image and the states are borrowed and outlive the job. Sections
  // of the slide images and the overview are made here; image errors pass
  // on. The temporary folder is created here (qixException 3 when it
  // cannot be).
  qixvReportExporter(const qixvReportRequest& request, qixImage& image,
                     const std::vector<std::unique_ptr<qixvState>>& states, qixvReportContext context);
  ~qixvReportExporter() override;

  bool Update(qixvRenderDevice& device) override;
  std::vector<qixvTileNode*> GetCurrentTileRequests() const override;
  std::vector<qixvTileNode*> GetLaterTileRequests() const override;
  qixString GetProgressText() const override;
  float GetProgress() const override;
  bool HasFailed() const override { return m_failed; }
  qixString GetErrorText() const override { return m_error; }

  // For tests.
  const qixFilename& GetTemporaryFolder() const { return m_temporaryFolder; }
  const qixSize& GetPictureSize() const { return m_pictureSize; }
  float GetScaleFactor() const { return m_scaleFactor; }
  const std::vector<std::unique_ptr<qixvReportSection>>& GetSections() const { return m_sections; }

 private:
  qixString Term(const char* key) const;
  void AddOverview();
  void StartPicture();
  void FinishPicture();
  void Finish();

  qixvReportRequest m_request;
  qixImage& m_image;
  const std::vector<std::unique_ptr<qixvState>>& m_states;
  qixvReportContext m_context;
  qixFilename m_temporaryFolder;
  std::unique_ptr<qixvImageExporter> m_picture;
  bool m_failed = false;
  qixString m_error;
  qixSize m_pictureSize;
  float m_scaleFactor = 1;
  std::size_t m_current = 0;
  std::int32_t m_pictureNumber = 1;
  qixString m_caption;
  qixString m_details;
  qixFilename m_pictureFile;
  qixvContainerCounts m_counts;
  std::vector<std::unique_ptr<qixvReportSection>> m_sections;
};
