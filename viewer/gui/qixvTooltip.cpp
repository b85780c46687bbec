/*
 * Turns a markup string into a sized and positioned tooltip, using a single Rocket document that
 * is loaded once and reused. SetMarkup rebuilds the content, picks a sizing rule from the marker
 * id it finds and lays the document out. Place then reads the resulting width and height to keep
 * the box off the view's right and bottom edges, so new content has to be set before it is placed.
 * Show records the wanted visibility in m_shown; SetCapturing hides the document without touching
 * that flag, so the earlier state can return.
 */
#include "viewer/gui/qixvTooltip.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Stream.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

constexpr float kMaxTagTextWidth = 1000.0f;
constexpr std::int32_t kEdgeMargin = 20;

// Every element below the root (root excluded) with the tag, breadth-first.
void CollectByTag(Rocket::Core::Element* root, const char* tag, std::vector<Rocket::Core::Element*>& out)
{
  std::deque<Rocket::Core::Element*> queue{root};
  while (!queue.empty()) {
    Rocket::Core::Element* element = queue.front();
    queue.pop_front();
    for (int i = 0; i < element->GetNumChildren(); ++i) {
      Rocket::Core::Element* child = element->GetChild(i);
      if (child->GetTagName() == tag) out.push_back(child);
      queue.push_back(child);
    }
  }
}

}  // namespace

qixvTooltip::qixvTooltip(Rocket::Core::Context* context) : m_context(context)
{
  const qixFilename path = GetResourceFolder("gui").Join("tooltip.rml");
  if (context == nullptr) throw qixViewException(8, "qixvTooltip: no context");
  auto* stream = new Rocket::Core::StreamFile();
  if (stream->Open(path)) m_document = context->LoadDocument(stream);
  // LoadDocument does not take over the reference that came with new, so it is released here
  // whether or not the load worked.
  stream->RemoveReference();
  if (m_document == nullptr) throw qixViewException(6, path, true);
  m_box = m_document->GetElementById("annotationTag");
  if (m_box == nullptr) {
    // The destructor does not run for an object whose constructor throws, so the loaded document
    // is closed and its reference given back here.
    m_document->Close();
    m_document->RemoveReference();
    m_document = nullptr;
    throw qixViewException(6, path + " (annotationTag)", true);
  }
  m_document->Hide();
}

qixvTooltip::~qixvTooltip()
{
  if (m_document != nullptr) m_document->RemoveReference();
}

void qixvTooltip::SetMarkup(const qixString& markup)
{
  if (markup == m_markup) return;
  m_markup = markup;
  ++m_builds;
  while (m_document->GetNumChildren() > 0) m_document->RemoveChild(m_document->GetChild(0));
  m_document->SetInnerRML(markup);
  // A provisional size, so that the measuring below does not depend on what the previous content
  // left behind. Each branch then replaces or removes the height.
  m_document->SetProperty("width", "512dp");
  m_document->SetProperty("height", "2048px");

  if (m_document->GetElementById("tooltipPreview") != nullptr) {
    m_box->SetClassNames("");
    m_box->SetId("tooltipPrev");
    m_document->SetProperty("width", "834dp");
    m_document->RemoveProperty("height");
  } else if (Rocket::Core::Element* text = m_document->GetElementById("tagtext")) {
    m_box->SetClassNames("");
    m_box->SetId("annotationTag");
    // The text's width is known only once it is laid out at the wide box.
    m_document->UpdateLayout();
    // A text of several lines is as wide as its widest.
    const float width = std::min(std::floor(qixvGui::WidestLine(*text)), kMaxTagTextWidth);
    // The width is cut to whole pixels and then capped: a widest line of 187.6 gives 187px, one of
    // 1234.5 gives 1000px.
    m_document->SetProperty("width", qixvGui::Length(width, "px"));
    if (const Rocket::Core::Property* height = text->GetProperty("height"))
      m_document->SetProperty("height", *height);
    else
      m_document->RemoveProperty("height");
  } else if (m_document->GetElementById("tagtextpadded") != nullptr) {
    m_box->SetClassNames("tooltip");
    m_box->SetId("annotationTag");
    m_document->UpdateLayout();
    std::vector<Rocket::Core::Element*> spans;
    CollectByTag(m_document, "span", spans);
    // A span's right edge is its offset plus its content position plus its width, for example 10 +
    // 4 + 120 = 134. The largest edge becomes the box width.
    float right = 0;
    for (Rocket::Core::Element* span : spans)
      right = std::max(right, span->GetOffsetLeft() + span->GetBox().GetPosition(Rocket::Core::Box::CONTENT).x + span->GetOffsetWidth());
    m_document->SetProperty("width", qixvGui::Length(right, "px"));
    m_document->SetProperty("height", "auto");
  } else {
    // Plain markup: a box as tall as its text. A fixed 2048 px box would
    // cover the view and, kept inside it, start far above it.
    m_document->SetProperty("height", "auto");
  }
  // Place reads the offset sizes, which match the final width and height only after this layout.
  m_document->UpdateLayout();
}

void qixvTooltip::Place(std::int32_t x, std::int32_t y, std::int32_t viewWidth, std::int32_t viewHeight)
{
  // Compared with the point asked for, not with m_left and m_top, which may hold a shifted
  // position.
  if (m_placed && x == m_requestX && y == m_requestY) return;
  m_placed = true;
  m_requestX = x;
  m_requestY = y;
  const auto width = static_cast<std::int32_t>(m_document->GetOffsetWidth());
  // A box of automatic height has no height of its own: its laid-out
  // height keeps it inside the view as well.
  const Rocket::Core::Property* declared = m_document->GetProperty("height");
  const auto height = static_cast<std::int32_t>(declared != nullptr && declared->unit == Rocket::Core::Property::PX
                                                    ? declared->number
                                                    : m_document->GetOffsetHeight());
  // With a view 800 wide, a box 200 wide and x = 700, 780 is less than 900, so x becomes 580 and
  // the box ends at 780.
  if (viewWidth - kEdgeMargin < width + x) x = viewWidth - width - kEdgeMargin;
  if (viewHeight - kEdgeMargin < height + y) y = viewHeight - height - kEdgeMargin;
  m_left = x;
  m_top = y;
  m_document->SetProperty("left", qixvGui::Length(static_cast<float>(x), "px"));
  m_document->SetProperty("top", qixvGui::Length(static_cast<float>(y), "px"));
}

void qixvTooltip::SetMinimumWidth(std::int32_t pixels)
{
  m_document->SetProperty("min-width", qixvGui::Length(static_cast<float>(pixels), "px"));
}

void qixvTooltip::Show(bool shown)
{
  if (shown == m_shown) return;
  m_shown = shown;
  if (shown) {
    m_document->Show(Rocket::Core::ElementDocument::NONE);
    m_document->PullToFront();
  } else {
    m_document->Hide();
  }
}

void qixvTooltip::SetCapturing(bool capturing)
{
  if (capturing)
    m_document->Hide();
  else if (m_shown)
    m_document->Show(Rocket::Core::ElementDocument::NONE);
}
