/*
 * Answers the command runner by looking up the current tab's active document afresh on each call,
 * so no document pointer is kept between two commands. Reads go through ImageDocument, exports and
 * annotations through ExportingDocument, which narrows that result to the concrete class, and a
 * slide still inside a loader is reached through HandOverDocument. Openings, tab orders, window
 * orders and messages are passed on to the borrowed parts. Without a fitting tab or document a
 * query gives a neutral value or false, and an order does nothing.
 */
#include "viewer/app/qixvViewCommands.h"

#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/gui/qixvOpening.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/documents/qixvNavigator.h"

qixvDocument* qixvViewCommands::ImageDocument()
{
  qixvDocument* document = qixvActiveDocument(m_tabs);
  // A document that merely refers to another image document is refused, and so is one without a
  // position. Callers therefore dereference GetPosition() after testing only the returned pointer.
  if (document == nullptr || document->GetImageDocument() != document || document->GetPosition() == nullptr)
    return nullptr;
  return document;
}

void qixvViewCommands::ScheduleFrom(qixvOpenWay way, const qixString& path, std::int32_t position,
                                    std::int32_t* loadDone)
{
  // An empty path opens nothing; the opening has ended all the same.
  if (path.empty()) {
    if (loadDone != nullptr) *loadDone = 2;
    return;
  }
  // The raw loadDone pointer travels with the request, so the caller's variable must stay valid
  // for as long as the opening may write to it.
  m_opening.Open({way, {path}, position, false, 0, loadDone});
}

qixPosition qixvViewCommands::GetPosition()
{
  qixvDocument* document = ImageDocument();
  return document != nullptr ? document->GetPosition()->GetPosition() : qixPosition();
}

void qixvViewCommands::MoveTo(const qixPosition& position, std::int32_t frames)
{
  // This casts the active document directly, so ImageDocument's checks do not apply here. Zero and
  // negative frame counts are both passed on as 0.
  if (qixvImageDocument* slide = dynamic_cast<qixvImageDocument*>(qixvActiveDocument(m_tabs))) slide->MoveTo(position, frames < 1 ? 0 : frames);
}

float qixvViewCommands::GetObjectiveMagnification()
{
  qixvDocument* document = ImageDocument();
  return document != nullptr ? document->GetPosition()->GetLensMagnification() : 0.0f;
}

namespace {

// Works per axis: bounds from -1000 to 3000 over 2000 pixels give an offset of 1000 and a pixel
// size of 2.0. A null document or image gives no transform.
std::optional<qixvPhysicalTransform> PhysicalTransformOf(qixvDocument* document)
{
  qixImage* image = document != nullptr ? document->GetImage(true) : nullptr;
  if (image == nullptr) return std::nullopt;
  try {
    const qixRect bounds = image->GetPhysicalBounds();
    const qixSize size = image->GetRawPixelDimensions();
    // Rejecting empty sizes and inverted bounds here keeps the divisions below from dividing by
    // zero and the pixel sizes positive.
    if (size.width <= 0 || size.height <= 0 || bounds.right <= bounds.left || bounds.bottom <= bounds.top)
      return std::nullopt;
    qixvPhysicalTransform frame;
    // The sum is taken in 64 bits because two large edges can exceed 32 bits: 2000000000 and
    // 2100000000 add up to 4100000000, while their half, 2050000000, fits again.
    frame.offsetX = static_cast<std::int32_t>((static_cast<std::int64_t>(bounds.left) + bounds.right) / 2);
    frame.offsetY = static_cast<std::int32_t>((static_cast<std::int64_t>(bounds.top) + bounds.bottom) / 2);
    frame.sizeX = static_cast<float>(static_cast<double>(bounds.right - static_cast<std::int64_t>(bounds.left)) /
                                          size.width);
    frame.sizeY = static_cast<float>(
        static_cast<double>(bounds.bottom - static_cast<std::int64_t>(bounds.top)) / size.height);
    return frame;
  } catch (const qixException&) {
    // A qixException while reading the image counts as having no transform; other exception types
    // pass through to the caller.
    return std::nullopt;
  }
}

}  // namespace

std::optional<qixvPhysicalTransform> qixvViewCommands::GetPhysicalTransform()
{
  return PhysicalTransformOf(ImageDocument());
}

qixvImageDocument* qixvViewCommands::HandOverDocument()
{
  auto* loader = dynamic_cast<qixvLoaderDocument*>(qixvActiveDocument(m_tabs));
  // Null as well when the loader has no finished document yet, or when that document is not a
  // qixvImageDocument.
  return loader != nullptr ? dynamic_cast<qixvImageDocument*>(loader->GetFinishedDocument()) : nullptr;
}

bool qixvViewCommands::GetHandOverSlide(qixPosition& position, float& objective,
                                        std::optional<qixvPhysicalTransform>& frame)
{
  qixvImageDocument* document = HandOverDocument();
  // On false the three outputs keep their old values. On true the frame can still be empty, so
  // callers must test it separately.
  if (document == nullptr || document->GetPosition() == nullptr) return false;
  position = document->GetPosition()->GetPosition();
  objective = document->GetPosition()->GetLensMagnification();
  frame = PhysicalTransformOf(document);
  return true;
}

void qixvViewCommands::RequestTilesAt(const qixPosition& position)
{
  if (qixvImageDocument* document = HandOverDocument()) document->RequestTilesAt(position);
}

qixvImageDocument* qixvViewCommands::ExportingDocument()
{
  return dynamic_cast<qixvImageDocument*>(ImageDocument());
}

bool qixvViewCommands::IsExporting()
{
  qixvImageDocument* document = ExportingDocument();
  return document != nullptr && document->Exports().IsExporting();
}

bool qixvViewCommands::CopyImage()
{
  qixvImageDocument* document = ExportingDocument();
  // False means only that there is no image document. A slide that refuses the copy still returns
  // true, so the result does not prove that anything was copied.
  if (document == nullptr || !document->Exports().MayCopyOrExport()) return document != nullptr;
  document->Exports().ExportImage("|clipboard|", false);
  return true;
}

bool qixvViewCommands::QueueImageExport(const qixString& file)
{
  qixvImageDocument* document = ExportingDocument();
  if (document == nullptr) return false;
  if (!document->Exports().MayCopyOrExport()) return true;
  // Only the pane's extent is used, moved to the origin: a pane 800 wide and 600 high gives {0, 0,
  // 800, 600} wherever it lies in the window.
  const qixvRect view = document->GetNavigator().GetViewRect();
  return document->Exports().QueueExport(file, 1.0f, {0, 0, view.Width(), view.Height()}, 96, false);
}

bool qixvViewCommands::ExportTrackMap(const qixString& file)
{
  qixvImageDocument* document = ExportingDocument();
  if (document == nullptr) return false;
  if (!document->Exports().MayCopyOrExport()) return true;
  return document->Exports().ExportTrackMap(file);
}

bool qixvViewCommands::AddAnnotationState(const qixXmlNode& element)
{
  qixvImageDocument* document = ExportingDocument();
  if (document == nullptr) return false;
  auto state = std::make_unique<qixvState>(&element, document->Annotations().GetAnnotationTransform());
  // Tested before anything is added, so an element that yields no viewer annotation leaves the
  // document unchanged.
  if (state->GetViewerAnnotation() == nullptr) return false;
  state->SetIdentifier(qixString());
  state->SetLocalIdentifier(false);
  // Ownership passes to the document here, so the identifiers have to be reset before this call.
  document->Annotations().AddAnnotation(std::move(state), false, false);
  return true;
}

bool qixvViewCommands::HasCurrentTab() { return m_tabs.GetCurrentTab() != nullptr; }

std::int32_t qixvViewCommands::GetTabCount() { return static_cast<std::int32_t>(m_tabs.GetTabs().size()); }

std::int32_t qixvViewCommands::GetLayout()
{
  qixvTab* tab = m_tabs.GetCurrentTab();
  return tab != nullptr ? tab->GetLayout() : 0;
}

void qixvViewCommands::SetLayout(std::int32_t code)
{
  if (qixvTab* tab = m_tabs.GetCurrentTab()) tab->SetLayout(code);
}

void qixvViewCommands::SetActivePane(std::int32_t pane)
{
  if (qixvTab* tab = m_tabs.GetCurrentTab()) tab->SetActivePane(pane);
}

void qixvViewCommands::NewTab() { m_tabs.NewTab(nullptr); }

void qixvViewCommands::CloseCurrentTab()
{
  if (qixvTab* tab = m_tabs.GetCurrentTab()) m_tabs.CloseTab(tab);
}

void qixvViewCommands::CloseFirstTab()
{
  // The list is copied, so closing a tab cannot change it while it is in use.
  const std::vector<qixvTab*> tabs = m_tabs.GetTabs();
  if (!tabs.empty()) m_tabs.CloseTab(tabs.front());
}

void qixvViewCommands::ShowWindowByName(const qixString& name, std::int32_t mode)
{
  m_windows.ShowByName(name, mode);
}

void qixvViewCommands::CloseWindow()
{
  if (qixvWindow* window = m_surface.window) window->Close(false);
}

// The test is needed because calling an empty std::function throws.
void qixvViewCommands::CloseAllWindows() { if (m_exitAll) m_exitAll(); }

void qixvViewCommands::ExportScreen(const qixString& target) { m_tabs.GetHost().ExportScreen(target, qixvRect{}); }

void qixvViewCommands::ShowMessage(const qixString& kind, const qixString& text) { m_messages.ShowMessage(kind, text); }
