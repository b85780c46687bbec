/*
 * Holds a title tag and a label tag in one box and decides when the box and its tags appear. In
 * each frame UpdateVisibility sets the wanted state from the show settings, the tab strip and the
 * pointer; Layout then measures, updates both tags and moves the box one step in or out. Setting
 * changes arrive in between through OnSettingVariantChanged and may hide the box without the
 * slide. m_visible is the wanted state and m_step the animation that follows it, so the two differ
 * while the box moves.
 */
#include "viewer/gui/qixvImageLabelTitleContainer.h"

#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>

namespace {

// Setting ids; all but kLabelAngle are watched by the constructor. The angle is read once, when
// Create builds the label.
constexpr int kLabelShow = 8;
constexpr int kLabelAngle = 10;
constexpr int kTitleShow = 60;
constexpr int kCaseLabels = 89;
constexpr int kSeparateLabel = 90;
constexpr int kSeparateTitle = 91;

}  // namespace

qixvImageLabelTitleContainer::qixvImageLabelTitleContainer(qixSettingsManager* settings,
                                                           std::function<void(qixImage*)> exportLabel)
    : qixSettingsChangeListener(settings, std::vector<int>{kCaseLabels, kSeparateLabel, kSeparateTitle, kTitleShow,
                                                           kLabelShow}),
      m_settings(settings),
      m_title(settings, false),
      m_label(settings, std::move(exportLabel), false)
{
}

qixvImageLabelTitleContainer::~qixvImageLabelTitleContainer()
{
  RemoveAllEventBindings(m_bindings);
  // The tags are destroyed after this body; m_label holds references of its own, so releasing the
  // box first does not take its parent away.
  if (m_element != nullptr) m_element->RemoveReference();
}

// An unset show setting counts as 2, any other id as 0, which for the angle means unturned.
std::int32_t qixvImageLabelTitleContainer::Setting(int id) const
{
  return static_cast<std::int32_t>(
      TagSetting(m_settings, id, qixVariant(id == kLabelShow || id == kTitleShow ? 2 : 0)).GetInt());
}

void qixvImageLabelTitleContainer::Create(Rocket::Core::Element* parent, qixImage* image,
                                          const qixString& fallbackTitle)
{
  // A second call does nothing, so the box keeps its first parent and image.
  if (parent == nullptr || m_element != nullptr) return;
  m_image = image;
  const qixString self = FormatString("%p", static_cast<void*>(image));
  Rocket::Core::Element* element =
      CreateChildElement(parent, "labeltitlecontainer" + self, "labeltitlecontainer", "div");
  element->SetInnerRML(FormatString("<div id='labeltitlecont%s'></div>", self.c_str()));
  element->SetProperty("display", "block");
  element->SetProperty("position", "absolute");
  element->AddReference();
  m_element = element;
  m_inner = element->GetElementById("labeltitlecont" + self);
  Rocket::Core::Element* holder = m_inner != nullptr ? m_inner : element;
  qixString title;
  if (image != nullptr) title = image->GetMetadata(qixImageKeys::Title).GetString(false);
  if (title.empty()) title = fallbackTitle;
  m_title.Build(holder, title);
  m_label.Build(holder, image, Setting(kLabelAngle));
  // Has to follow the label's Build, since HasLabel is known only then.
  RefreshTagVisibility();
  element->SetProperty("display", "none");
  for (const char* event : {"mouseover", "mouseout"}) AddEventBinding(m_bindings, element, event, this, false);
}

// Both 1 and 2 count as wanted here; UpdateVisibility makes the finer choice. A changed tag jumps
// straight to its full step or to 0 rather than growing or shrinking, so setting 8 going from 2 to
// 0 removes the label at the next Layout.
void qixvImageLabelTitleContainer::RefreshTagVisibility()
{
  const bool labelOn = m_label.HasLabel() && Setting(kLabelShow) != 0;
  const bool labelWanted = labelOn;
  const bool titleWanted = Setting(kTitleShow) != 0;
  if (labelWanted != m_label.IsShown()) {
    m_label.SetShown(labelWanted);
    if (m_label.GetElement() != nullptr) m_label.SetStep(labelWanted ? qixvImageLabel::kSteps : 0);
  }
  if (titleWanted != m_title.IsShown()) {
    m_title.SetShown(titleWanted);
    if (m_title.GetElement() != nullptr) m_title.SetStep(titleWanted ? qixvImageTitle::kSteps : 0);
  }
}

// Clears step and wanted state together, so the next Layout has no slide-out left to play.
void qixvImageLabelTitleContainer::HideAtOnce()
{
  if (m_element != nullptr) m_element->SetProperty("display", "none");
  m_step = 0;
  m_visible = false;
}

void qixvImageLabelTitleContainer::OnSettingVariantChanged(int id, const qixVariant& value)
{
  if (m_element != nullptr) {
    if (id == kLabelShow || id == kTitleShow) {
      const int other = Setting(id == kLabelShow ? kTitleShow : kLabelShow);
      // The changed setting is taken from value and the other from the store. If the label goes
      // from 1 to 2 while the title is at 2, nothing holds the box open any more and it vanishes
      // at once, until the tab strip brings it back.
      if (value.GetInt() == 2 && other == 2)
        HideAtOnce();
      else
        m_visible = Setting(kLabelShow) != 0 || Setting(kTitleShow) != 0;
    } else if (id == kCaseLabels && !value.GetBool()) {
      m_visible = Setting(kLabelShow) != 0 || Setting(kTitleShow) != 0;
    }
  }
  RefreshTagVisibility();
}

void qixvImageLabelTitleContainer::UpdateVisibility(bool tabStripShown)
{
  // While the box is wanted, a hover anywhere on it counts; otherwise just a hover on one of the
  // tags.
  const bool hoveredTags = m_visible ? m_hovered : (m_label.IsHovered() || m_title.IsHovered());
  const std::int32_t title = Setting(kTitleShow), label = Setting(kLabelShow);
  // One tag set to "always" keeps the whole box in, so a tag set to 2 must come and go by itself.
  // With title 1 and label 2 the title stands at step 8, while the label grows over eight frames
  // once the tab strip shows.
  if (title == 1 || label == 1) {
    m_visible = true;
    auto follow = [&](auto& tag, std::int32_t setting, bool has) {
      if (!has) return;
      const bool shown = setting != 0 && (setting == 1 || tabStripShown || hoveredTags);
      if (shown != tag.IsShown()) {
        tag.SetShown(shown);
        if (setting == 1) tag.SetStep(shown ? 8 : 0);
      }
    };
    follow(m_title, title, true);
    follow(m_label, label, m_label.HasLabel());
    return;
  }
  // Hovering can keep the box but not open it: if the tab strip goes while the pointer is on the
  // box, the box stays until the pointer leaves, and a hover during the slide-out does not bring
  // it back.
  m_visible = tabStripShown || (hoveredTags && m_visible);
}

// A tag that is shrinking still takes room until its step is 0. The width is that of the wider
// tag, the heights add up with a gap of 4: a title of 100 by 20 over a label of 96 by 128 gives
// 104 by 158.
qixSize qixvImageLabelTitleContainer::ComputeSize() const
{
  const bool titleShows = m_title.IsShown() || m_title.GetStep() != 0;
  const bool labelShows = m_label.HasLabel() && (m_label.IsShown() || m_label.GetStep() != 0);
  const qixSize label = m_label.HasLabel() ? m_label.GetCurrentSize() : qixSize{};
  const std::int32_t width = std::max(titleShows ? m_title.GetWidth() + 4 : 0, labelShows ? label.width + 2 : 0);
  const std::int32_t height = (labelShows ? label.height + 2 : 0) + (labelShows && titleShows ? 4 : 0) +
                              (titleShows ? m_title.GetHeight() + 4 : 0);
  return {width, height};
}

void qixvImageLabelTitleContainer::Layout(const qixPoint& insets)
{
  if (m_element == nullptr) return;
  const qixSize size = ComputeSize();
  m_width = size.width;
  m_height = size.height;
  // The title comes first because the label's top margin is derived from the title's height; once
  // the title is gone the label moves up to 0.
  m_title.Update();
  std::int32_t labelTop = 0;
  if (m_title.IsShown() || m_title.GetStep() != 0) {
    const std::int32_t titleHeight =
        m_title.GetElement() != nullptr ? static_cast<std::int32_t>(m_title.GetElement()->GetOffsetHeight()) : 0;
    labelTop = std::max(0, titleHeight + qixvDpToPixels(m_element, static_cast<float>(m_title.GetTopMargin() + 4)));
  }
  m_label.Update(labelTop);
  m_element->SetProperty("height", FormatString("%dpx", m_height));
  m_element->SetProperty("width", FormatString("%dpx", m_width));
  // An open tag menu holds the box in place even when it is no longer wanted.
  if (m_visible || m_label.GetMenu().IsVisible() || m_title.GetMenu().IsVisible()) {
    m_step = std::min(m_step + 1, kSteps);
  } else {
    m_step = std::max(m_step - 1, 0);
    if (m_step == 0) m_element->SetProperty("display", "none");
  }
  // The part still outside on the left: a width of 104 at step 2 leaves 78 pixels, at step 8 none.
  // The factor 0.125 is one eighth, so it must change together with kSteps.
  const std::int32_t slide = m_width - static_cast<std::int32_t>(m_width * m_step * 0.125);
  m_element->SetProperty("margin-left", FormatString("%dpx", insets.x + qixvDpToPixels(m_element, 4.0f) - slide));
  m_element->SetProperty("margin-top", FormatString("%dpx", insets.y));
  if (m_step > 0) m_element->SetProperty("display", "block");
}

// Tracks the pointer for UpdateVisibility and IsUnderPointer. A mouseout that bubbles up from a
// tag is ignored, so moving between the tags does not end the hover.
void qixvImageLabelTitleContainer::ProcessEvent(Rocket::Core::Event& event)
{
  const std::string& type = event.GetType();
  if (type == "mouseover")
    m_hovered = true;
  else if (type == "mouseout" && event.GetTargetElement() == m_element)
    m_hovered = false;
}
