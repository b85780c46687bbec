// The image document's frame, handed to the frame part (Render and the tile
// request pass: qixvDocumentFrame.cpp; export stepping:
// qixvDocumentExports.cpp), the overlay pass and the view operations of the
// command runner.
#include "viewer/documents/qixvImageDocument.h"

#include "rocket/Core/Element.h"

#include "viewer/documents/qixvDocumentContainer.h"

void qixvImageDocument::ShowMessage(const qixString& kind, const qixString& text)
{
  if (qixvDocumentContainer* owner = GetOwner()) owner->ShowMessage(kind, text);
}

// ---------------------------------------------------------------------------
// The frame (the frame part draws it)

std::int32_t qixvImageDocument::Render(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  return m_frame.Render(device, element);
}

// ---------------------------------------------------------------------------
// Overlays the frame and the image exports draw alike

// The magnifier, then the overview map over the frame; neither goes into a
// copy or export of the view, but the copy of the magnifier's own picture.
std::int32_t qixvImageDocument::RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  if (IsCapturing()) {
    if (qixvDocumentMagnifier* magnifier = m_widgets.GetMagnifier(); magnifier != nullptr && magnifier->IsCopyPending())
      m_widgets.RenderMagnifier(device, element);
    return 0;
  }
  m_widgets.RenderMagnifier(device, element);
  m_widgets.RenderMapOverlay(device, element);
  return 0;
}

void qixvImageDocument::RequestTiles(qixvRenderDevice& device) { m_frame.RequestTiles(device); }

// ---------------------------------------------------------------------------
// The command runner's moves

void qixvImageDocument::RequestTilesAt(const qixPosition& position)
{
  m_frame.RequestTilesAt(position, kAheadFrames);
}

void qixvImageDocument::MoveTo(const qixPosition& position, std::int32_t frames)
{
  m_frame.StopRequestsAhead();
  if (frames < 1)
    m_navigator.JumpTo(position, true);
  else
    m_navigator.AnimateTo(position, frames);
}

void qixvImageDocument::SetCapturing(bool capturing)
{
  qixvDocument::SetCapturing(capturing);
  // The pane's furniture (widgets, magnifier frame, label and title tags,
  // player bar) stays out of the captured frame: the picture holds the
  // slide with its annotations and scale bar, as an export does.
  if (Rocket::Core::Element* element = m_frame.GetElement()) element->SetClass("imageAreaCapturing", capturing);
}

bool qixvImageDocument::IsSettled() const
{
  return !m_frame.IsFirstFramePending() && m_frame.WasLastFrameComplete() && !m_navigator.IsMoving() &&
         m_review.GetPlayback().GetPlayDirection() == 0 && m_navigator.GetBackStep() == -2 &&
         m_navigator.GetForwardStep() == -2 && !m_widgets.AreMoving();
}


