/*
 * Builds a PDF report step by step, driven by repeated calls of Update. The constructor fills
 * m_sections with the introduction, slide images and overview and starts the first picture;
 * StartPicture and FinishPicture then work in turn on the state at m_current, sharing the caption,
 * counts and JPEG name kept in members. When no state is left, Finish adds the conclusion and
 * saves, so the order of m_sections is the order in which the parts were made. A failure sets
 * m_failed and m_error, after which Update does no more work and returns true.
 */
#include "viewer/export/qixvReportExporter.h"

#include "annotations/qixBitmapAnnotation.h"
#include "files/qixFileSystem.h"
#include "foundation/qixAngle.h"
#include "foundation/qixGuid.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Core/Core.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/export/qixvOffscreenImageExporter.h"
#include "viewer/export/qixvReportCounts.h"

#include <cmath>
#include <filesystem>
#include <thread>


namespace {

constexpr std::int32_t kLetter = 0;

// Printable width in inches: the paper less an inch of margins.
double PrintableWidth(std::int32_t paperSize) { return (paperSize == kLetter ? 8.5 : 8.27) - 1; }

// A null annotation gives false, as dynamic_cast of a null pointer is null.
bool IsCountMark(const qixAnnotation* annotation) { return dynamic_cast<const qixCountAnnotation*>(annotation) != nullptr; }

void RemoveFolder(const qixFilename& folder)
{
  // Finish and the destructor both come here for the same folder. The second call finds nothing to
  // remove, and the error_code overload reports file system errors without throwing, as a
  // destructor needs.
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(folder.c_str()), ignored);
}

}  // namespace

bool OpenWithDesktop(const qixFilename& file)
{
  if (!file.Run()) {
    LogMessage("Could not start xdg-open for " + file);
    return false;
  }
  return true;
}

qixvReportExporter::qixvReportExporter(const qixvReportRequest& request, qixImage& image,
                                       const std::vector<std::unique_ptr<qixvState>>& states,
                                       qixvReportContext context)
    : m_request(request), m_image(image), m_states(states), m_context(std::move(context))
{
  m_temporaryFolder = GetSpecialFolder(FolderTemporary).Join(qixGuid(true).ToString());
  const double printable = PrintableWidth(m_request.paperSize);
  // On letter paper this is 7.5 x 300 = 2250 by 7.5 / 1.8 x 300 = 1250 pixels.
  m_pictureSize = {qixRounding::RoundToInt32(printable * 300), qixRounding::RoundToInt32(printable / 1.8 * 300)};
  double w = m_request.viewRect.right - m_request.viewRect.left;
  double h = m_request.viewRect.bottom - m_request.viewRect.top;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  // The view is widened or heightened to 1.8 : 1 and never cropped. A view of 1000 x 1000 becomes
  // 1800 x 1000, so on letter paper the factor is 2250 / 1800 = 1.25; the sides were raised to at
  // least 1 above to keep both divisions defined.
  if (w / h > 1.8)
    h = w / 1.8;
  else
    w = h * 1.8;
  m_scaleFactor = static_cast<float>(m_pictureSize.width) / static_cast<float>(std::max(1, qixRounding::RoundToInt32(w)));
  if (!m_temporaryFolder.CreateFolder()) throw qixException(3, m_temporaryFolder);
  qixFilename(m_request.outputFile).GetFolder().CreateFolder();

  if (!m_request.introduction.empty())
    m_sections.push_back(std::make_unique<qixvReportTextSection>(Term("ExportReportIntroduction"), m_request.introduction));
  if (m_request.includeSlideImage) {
    std::vector<qixImage*> slides;
    // The slide images are borrowed from the image's parts; null parts and parts without a slide
    // image are passed over, and with none found there is no section.
    for (qixImage* part : m_image.GetSubImages())
      if (qixImage* slide = part != nullptr ? part->GetMetaImage(qixImageKeys::SlideImage) : nullptr)
        slides.push_back(slide);
    if (!slides.empty())
      m_sections.push_back(std::make_unique<qixvReportSlideImageSection>(
          Term(slides.size() == 1 ? "ExportReportSlide" : "ExportReportSlides"), m_request.paperSize, slides));
  }
  if (m_request.includeOverview) AddOverview();
  if (!m_states.empty()) StartPicture();
}

qixvReportExporter::~qixvReportExporter()
{
  // The order matters: the picture job goes first because its writer may still be writing into the
  // folder, then the sections, whose images may have been opened from JPEGs there, and the folder
  // last.
  m_picture.reset();
  m_sections.clear();
  RemoveFolder(m_temporaryFolder);
}

qixString qixvReportExporter::Term(const char* key) const
{
  if (m_context.languages == nullptr) return key;
  const qixString term = m_context.languages->GetTerm(key);
  // A missing translation shows the key itself, so a heading is not left blank.
  return term.empty() ? qixString(key) : term;
}

void qixvReportExporter::AddOverview()
{
  const qixSize stored = m_image.GetRawPixelDimensions();
  if (stored.width < 1 || stored.height < 1) return;
  // The longer side gets the printable width at 300 dpi. On letter paper an aspect of 2 gives 2250
  // x 1125 and an aspect of 0.5 gives 1125 x 2250; a very thin image would round to 0 on its short
  // side, hence the minimum of 1.
  const double aspect = static_cast<double>(stored.width) / stored.height;
  const double printable = PrintableWidth(m_request.paperSize);
  qixSize size;
  if (aspect < 1)
    size = {qixRounding::RoundToInt32(aspect * printable * 300), qixRounding::RoundToInt32(printable * 300)};
  else
    size = {qixRounding::RoundToInt32(printable * 300), qixRounding::RoundToInt32(printable / aspect * 300)};
  size.width = std::max(1, size.width);
  size.height = std::max(1, size.height);
  auto buffer = std::make_unique<qixRawBufferImage>(size.width, size.height, qixPixelFormatDefault);
  m_image.ScaleFromROIToROI(*buffer, m_image.GetBounds(), buffer->GetBounds(), qixEmptyOptions);
  const float angle = NormalizeAngle(m_request.overviewAngle);
  // Only exact quarter turns are applied; at other angles the overview stays as stored. Turns of
  // 90 and 270 degrees need a target with the sides exchanged.
  if (angle == 90 || angle == 180 || angle == 270) {
    const bool swap = angle != 180;
    auto turned = std::make_unique<qixRawBufferImage>(swap ? size.height : size.width, swap ? size.width : size.height,
                                                      qixPixelFormatDefault);
    buffer->Rotate(*turned, angle, qixEmptyOptions);
    buffer = std::move(turned);
  }
  m_sections.push_back(std::make_unique<qixvReportImageSection>(Term("ExportReportOverview"), qixvContainerCounts(),
                                                                std::map<std::int32_t, qixString>(), "",
                                                                std::move(buffer)));
}

void qixvReportExporter::StartPicture()
{
  const qixvState& state = *m_states[m_current];
  // Cleared first, so a state without an entry does not inherit the counts of the previous
  // picture. The lookup goes by the address of the state, the key that CopyTrackerCounts used.
  m_counts = qixvContainerCounts();
  if (!m_request.countNames.empty()) {
    const auto found = m_context.counts.find(&state);
    if (found != m_context.counts.end()) m_counts = found->second;
  }
  m_caption = state.GetTitle();
  m_details = state.GetDetails();
  // An untitled state gets its annotation's name key in brackets, which FinishPicture passes
  // through TranslateText.
  if (m_caption.empty() && state.GetAnnotation() != nullptr)
    m_caption = "[" + state.GetAnnotation()->GetDisplayNameKey() + "]";
  // A fresh name for each picture keeps the JPEGs of earlier sections from being overwritten.
  m_pictureFile = m_temporaryFolder.Join(qixGuid(true).ToString() + ".jpg");

  // With a factor of 1.25, a state saved at scale 5 is drawn at 5 / 1.25 = 4.
  qixPosition position(state.GetCentre().x, state.GetCentre().y, state.GetScale() / m_scaleFactor,
                       NormalizeAngle(m_request.viewAngle));
  position.z = state.GetFocalPlane();
  position.mirror = m_request.mirror ? 1 : 0;
  m_picture = m_context.makePictureJob ? m_context.makePictureJob() : nullptr;
  if (!m_picture) {
    m_failed = true;
    m_error = "Failed to write PDF";
    return;
  }
  m_picture->Start(m_pictureFile, position, m_pictureSize, 300, {});
  // The picture draws copies of the state and of the marks counted inside
  // it, as a file would give them back.
  std::vector<const qixAnnotationState*> drawn{&state};
  if (!m_request.countNames.empty())
    for (const auto& mark : m_counts.marks) drawn.push_back(mark.get());
  m_picture->SetAnnotationStates(drawn);
  if (!m_request.scaleBarStyle.empty())
    m_picture->SetScaleBar(m_request.scaleBarStyle, m_request.scaleBarLength, 2147483647);
}

void qixvReportExporter::FinishPicture()
{
  // Destroying the job waits for its writer, so this has to come before the JPEG is opened.
  m_picture.reset();
  const qixvState& state = *m_states[m_current];
  // A count mark has been rendered like the other states, but its picture is dropped here.
  if (!IsCountMark(state.GetAnnotation())) {
    std::unique_ptr<qixImage> picture = OpenImage(m_pictureFile, 0, qixEmptyOptions);
    // The exporter's tiles are whole blocks of 8, so its file can be a few
    // pixels larger than asked: the picture is its centre.
    const qixSize written = picture->GetRawPixelDimensions();
    if (written.width > m_pictureSize.width || written.height > m_pictureSize.height) {
      auto centre = std::make_unique<qixRawBufferImage>(m_pictureSize.width, m_pictureSize.height, qixPixelFormatDefault);
      // If 2256 x 1264 pixels were written for 2250 x 1250, the copy starts at (3, 7). An axis
      // that has the exact size starts at 0.
      picture->CopyFromROI(*centre, {(written.width - m_pictureSize.width) / 2, (written.height - m_pictureSize.height) / 2},
                           qixEmptyOptions);
      picture = std::move(centre);
    }
    const qixString caption =
        m_context.languages != nullptr ? m_context.languages->TranslateText(m_caption) : m_caption;
    m_sections.push_back(std::make_unique<qixvReportImageSection>(caption, m_counts, m_request.countNames, m_details,
                                                                  std::move(picture)));
  }
  // Both advance for count marks too, so the progress covers every state.
  ++m_current;
  ++m_pictureNumber;
}

void qixvReportExporter::Finish()
{
  try {
    if (!m_request.conclusion.empty())
      m_sections.push_back(std::make_unique<qixvReportTextSection>(Term("ExportReportConclusion"), m_request.conclusion));
    std::unique_ptr<qixPdfDocument> pdf = BuildReportPdf(m_request.title, m_request.includeContents, m_sections,
                                                         m_request.paperSize, m_context.languages);
    // A failed save becomes an exception, so it ends in the same handler as a layout error: the
    // details go to the log and the user gets the general text.
    if (!pdf->Save(qixFilename(m_request.outputFile))) throw qixException(5, m_request.outputFile);
    if (m_context.openFile)
      m_context.openFile(qixFilename(m_request.outputFile));
    else
      OpenWithDesktop(qixFilename(m_request.outputFile));
  } catch (const std::exception& e) {
    LogMessage(qixString("Report export: ") + e.what());
    m_failed = true;
    m_error = "Failed to write PDF";
  }
  // Image sections may still use JPEGs in the folder, so they are released before it is removed.
  m_sections.clear();
  RemoveFolder(m_temporaryFolder);
}

bool qixvReportExporter::Update(qixvRenderDevice& device)
{
  // Also covers a first picture that could not be started in the constructor.
  if (m_failed) return true;
  bool finishedPicture = false;
  if (m_current < m_states.size() && m_picture) {
    // The pictures are drawn at UI scale 2 (icons, marks and the scale bar
    // as on a high-density screen), for this step only.
    const float previous = Rocket::Core::GetUiScale();
    // Both scales are global, so they are put back before this step ends, also when the inner job
    // throws; otherwise the rest of the UI would be drawn at scale 2.
    const float previousIcons = GetAnnotationInterfaceScale();
    Rocket::Core::SetUiScale(2.0f);
    SetAnnotationInterfaceScale(2.0f);
    bool done = false;
    try {
      done = m_picture->Update(device);
    } catch (...) {
      Rocket::Core::SetUiScale(previous);
      SetAnnotationInterfaceScale(previousIcons);
      throw;
    }
    Rocket::Core::SetUiScale(previous);
    SetAnnotationInterfaceScale(previousIcons);
    if (done && !m_picture->HasFailed()) {
      try {
        FinishPicture();
        finishedPicture = true;
      } catch (const std::exception& e) {
        // Here the exception's own text is reported, for example when the finished JPEG cannot be
        // opened.
        m_failed = true;
        m_error = e.what();
        LogMessage("Report export failed: " + m_error);
        return true;
      }
    } else if (m_picture->HasFailed()) {
      m_failed = true;
      m_error = m_picture->GetErrorText();
      LogMessage("Report export failed: " + m_error);
      return true;
    }
  }
  if (m_current < m_states.size()) {
    // The next picture is only started here and is first drawn by the next Update. StartPicture
    // can fail, so m_failed decides whether the job ends now. After the last picture this block is
    // skipped and Finish runs in the same call.
    if (finishedPicture) StartPicture();
    return m_failed;
  }
  Finish();
  if (m_failed) LogMessage("Report export failed: " + m_error);
  return true;
}

std::vector<qixvTileNode*> qixvReportExporter::GetCurrentTileRequests() const
{
  return m_picture ? m_picture->GetCurrentTileRequests() : std::vector<qixvTileNode*>();
}

std::vector<qixvTileNode*> qixvReportExporter::GetLaterTileRequests() const
{
  return m_picture ? m_picture->GetLaterTileRequests() : std::vector<qixvTileNode*>();
}

qixString qixvReportExporter::GetProgressText() const { return "[ExportReportExporting]"; }

float qixvReportExporter::GetProgress() const
{
  // Without states there is nothing to divide by. m_pictureNumber starts at 1, so with 4 states
  // and the second picture half done the result is (2 + 0.5 - 1) / 4 = 0.375.
  if (m_states.empty()) return 0;
  const float inner = m_picture ? m_picture->GetProgress() : 0.0f;
  return (static_cast<float>(m_pictureNumber) + inner - 1) / static_cast<float>(m_states.size());
}

void AttachReportExporter(qixvImageDocumentParts& parts, std::function<const qixvCountModel*()> tracker)
{
  // The tracker function is kept by value and called only when a report is made, so the counts
  // come from the tracker of that moment.
  parts.makeReportExporter = [tracker](qixvImageDocument& document,
                                       const qixvReportRequest& request) -> std::unique_ptr<qixvExporter> {
    qixImage* image = AsDocument(document).GetImage(false);
    // Without an image no job is made, and the caller gets null.
    if (image == nullptr) return nullptr;
    qixvDocumentServices* services = AsDocument(document).GetServices();
    qixLanguageManager* languages = services != nullptr ? services->GetLanguageManager() : nullptr;
    qixSettingsManager* settings = services != nullptr ? services->GetSettingsManager() : nullptr;
    qixvReportContext context;
    // Holds the document by reference and is called for each picture, so the document must outlive
    // the report job.
    context.makePictureJob = [&document, languages] {
      return std::make_unique<qixvOffscreenImageExporter>(document, languages);
    };
    context.languages = languages;
    // The rows are read only if the report asks for counts and settings are available; otherwise
    // the map stays empty and the pictures carry no counts.
    if (!request.countNames.empty() && settings != nullptr)
      context.counts = CopyTrackerCounts(tracker ? tracker() : nullptr, document, *settings, languages);
    return std::make_unique<qixvReportExporter>(request, *image, AnnotationsOf(document).GetAnnotations(), std::move(context));
  };
}
