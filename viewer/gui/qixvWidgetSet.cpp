/*
 * Creates the on-view widgets of an image document one by one and stacks them in a column. Update
 * drives it: it makes at most one widget, then walks the slots in order, moving each slide step
 * towards shown or hidden and passing the running top position down. Whether a widget shows is
 * asked anew in each pass from the settings, its availability and the focal planes, so no change
 * notice is needed. The index order is at once the order of creation, of stacking and of deletion.
 */
#include "viewer/gui/qixvWidgetSet.h"

#include "foundation/qixException.h"
#include "image/qixZStackImage.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvFocusWidget.h"
#include "viewer/gui/qixvGridWidget.h"
#include "viewer/gui/qixvHistoryWidget.h"
#include "viewer/gui/qixvJoystickWidget.h"
#include "viewer/gui/qixvLensWidget.h"
#include "viewer/gui/qixvViewWidget.h"

#include <algorithm>

qixvWidgetSet::qixvWidgetSet(qixvImageDocument& document, qixSettingsManager* settings,
                             const qixLanguageManager* languages)
    : m_document(&document), m_settings(settings), m_languages(languages)
{
  SetDocument(document);
}

qixvWidgetSet::~qixvWidgetSet()
{
  // Left to itself, the array would destroy its elements from last to first.
  for (std::unique_ptr<qixvWidget>& widget : m_widgets) widget.reset();
}

void qixvWidgetSet::SetDocument(qixvImageDocument& document)
{
  m_document = &document;
  // A null image or one of another type fails the cast and leaves m_multiPlane as it was.
  if (const auto* stack = dynamic_cast<const qixZStackImageBase*>(AsDocument(document).GetImage(false)))
    if (stack->GetLayerCount() >= 2) m_multiPlane = true;
}

std::unique_ptr<qixvWidget> qixvWidgetSet::MakeWidget(Index index)
{
  qixvNavigator& navigator = NavigatorOf(*m_document);
  switch (index) {
    case kLens: return std::make_unique<qixvLensWidget>(m_settings, m_languages, navigator);
    case kHistory: return std::make_unique<qixvHistoryWidget>(m_settings, *m_document);
    case kFocus: return std::make_unique<qixvFocusWidget>(m_settings, *m_document);
    case kJoystick: return std::make_unique<qixvJoystickWidget>(m_settings, *m_document);
    case kView: return std::make_unique<qixvViewWidget>(m_settings, navigator);
    case kGrid: return std::make_unique<qixvGridWidget>(m_settings, *m_document);
    // Not a widget; CreateNextWidget stops before asking for it.
    case kCount: break;
  }
  return nullptr;
}

bool qixvWidgetSet::CreateNextWidget(Rocket::Core::Element* view)
{
  // A null view makes nothing and counts nothing, so creation simply resumes when a view is
  // passed.
  if (m_created == kCount || view == nullptr) return false;
  const auto index = static_cast<Index>(m_created);
  std::unique_ptr<qixvWidget>& slot = m_widgets[static_cast<std::size_t>(index)];
  slot = MakeWidget(index);
  slot->Attach(view, slot->IsAvailable());
  // Where the widget would be had it come with the first: a shown one has
  // slid in by one step a frame since then.
  if (IsToBeShown(*slot)) slot->SetSlideStep(std::max(0, qixvWidget::kOut - m_framesSinceFirst));
  ++m_created;
  return true;
}

void qixvWidgetSet::CreateWidgets(Rocket::Core::Element* view)
{
  while (CreateNextWidget(view)) {
  }
}

bool qixvWidgetSet::ShowWidgets() const
{
  // Without settings, or when the read fails, the column counts as switched on.
  if (m_settings == nullptr) return true;
  try {
    return m_settings->GetSetting(qixvWidget::kShowWidgets).GetBool();
  } catch (const qixException&) {
    return true;
  }
}

bool qixvWidgetSet::IsToBeShown(qixvWidget& widget)
{
  // The focal plane condition touches the focus widget alone, recognised by its setting id.
  return ShowWidgets() && widget.IsAvailable() && (m_multiPlane || widget.GetSettingId() != qixvFocusWidget::kSetting);
}

bool qixvWidgetSet::Update(Rocket::Core::Element* view, bool active)
{
  // One widget a frame: the six at once (their elements, menus and the
  // style pass over them) would hold one frame far longer than the others,
  // as when a slide opens while the user drags another.
  CreateNextWidget(view);
  // The lens comes first, so an empty lens slot means there are no widgets at all.
  if (!m_widgets[kLens]) return false;
  std::int32_t top = 4;
  bool result = false;
  m_animating = m_created < kCount;
  // Counted after creation: with both shown, the second widget is made at count 1 and starts at
  // step 7, where the lens already is, and this same pass takes both to 6.
  ++m_framesSinceFirst;
  for (std::unique_ptr<qixvWidget>& slot : m_widgets) {
    if (!slot) break;  // the later ones come in later frames, below
    qixvWidget& widget = *slot;
    const std::int32_t step = widget.GetSlideStep();
    widget.SetActive(active);
    if (IsToBeShown(widget)) {
      // The step changes before Place and GetSlidHeight, which both read it; otherwise position
      // and height would lag a frame behind.
      if (widget.GetSlideStep() > 0) widget.SetSlideStep(widget.GetSlideStep() - 1);
      widget.Place(4, top);
      widget.Update();
      // The next widget follows the slid height: one of 44 dp at step 4 takes 22 + 5 = 27 dp, so
      // the column closes up smoothly.
      top += widget.GetSlidHeight() + 5;
      widget.SetVisible(true);
      result = true;
    } else {
      // The grid widget is updated even when fully slid out, unlike the others.
      if (widget.GetSettingId() == qixvGridWidget::kSetting) widget.Update();
      if (widget.GetSlideStep() < qixvWidget::kOut) widget.SetSlideStep(widget.GetSlideStep() + 1);
      // Fully out, a widget is hidden and takes no room; until then it is still placed and pushes
      // down those below it.
      if (widget.GetSlideStep() == qixvWidget::kOut) {
        widget.SetVisible(false);
      } else {
        widget.Place(4, top);
        widget.Update();
        top += widget.GetSlidHeight() + 5;
      }
    }
    if (widget.GetSlideStep() != step) m_animating = true;
  }
  // The cast holds because MakeWidget puts nothing but a grid widget in this slot. Its pane can
  // slide while all widget steps stand still, so it is asked separately.
  if (auto* grid = static_cast<qixvGridWidget*>(m_widgets[kGrid].get()); grid != nullptr && grid->GetPane().IsSliding())
    m_animating = true;
  return result;
}

bool qixvWidgetSet::IsHovered() const
{
  // Slots not yet filled are skipped, and so are hidden widgets, whose hover state could be stale.
  for (const std::unique_ptr<qixvWidget>& widget : m_widgets)
    if (widget && widget->IsVisible() && widget->IsHovered()) return true;
  return false;
}

void qixvWidgetSet::CommitGridInputs()
{
  // Does nothing until the grid widget, the last in order, has been made.
  if (auto* grid = static_cast<qixvGridWidget*>(m_widgets[kGrid].get())) grid->GetPane().CommitInputs();
}

qixSize qixvWidgetSet::GetTotalSize()
{
  qixSize size{0, 0};
  for (std::unique_ptr<qixvWidget>& widget : m_widgets)
    if (widget && IsToBeShown(*widget)) {
      size.width = widget->GetSize().width;
      // Uses the full height even during a slide, plus the gap: a lone widget of 44 dp gives 49.
      // Widgets still to be made don't count.
      size.height += widget->GetSize().height + 5;
    }
  return size;
}
