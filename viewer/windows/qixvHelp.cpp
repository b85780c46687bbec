/*
 * Builds the help pages from compact tables and feeds the chosen one into the window piece by
 * piece. Page holds a table of runs for an id, and Expand turns it into single items with complete
 * translation keys. A selection passes through OnCategorySelected to ShowItems, which refills the
 * queue and clears the pane; Update then takes one item off the queue per call and has
 * HelpItemMarkup write it. The markup depends on the item that follows, so the queue must keep
 * page order. m_queue and m_settleFrames together tell the view whether further frames are needed.
 */
#include "viewer/windows/qixvHelp.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Factory.h"

#include <algorithm>

namespace {

using Kind = qixvHelpItem::Kind;

// The spacers, made before the program starts and never changed.
const qixString kTitleParagraphSpacer = "<div class=\"helptitleparagraphspacer\"/>";
const qixString kParagraphTitleSpacer = "<div class=\"helpparagraphtitlespacer\"/>";
const qixString kParagraphParagraphSpacer = "<div class=\"helpparagraphparagraphspacer\"/>";
const qixString kBulletSpacer = "<div class=\"helpbulletspacer\"/>";

// A run of items of one kind: the key's stem and its numbers, "[stem10]"...
struct Run {
  Kind kind;
  const char* stem;
  std::vector<int> numbers;  // empty: the key is "[stem]"
};

// Turns runs into items in the order given. {P, "HelpPanning", Tens(10, 30)} becomes the
// paragraphs "[HelpPanning10]", "[HelpPanning20]" and "[HelpPanning30]"; {T, "HelpPanningTitle",
// {}} becomes the one title "[HelpPanningTitle]".
std::vector<qixvHelpItem> Expand(std::initializer_list<Run> runs)
{
  std::vector<qixvHelpItem> items;
  for (const Run& run : runs) {
    // An empty list stands for one key without a number; the loop below then adds nothing, so the
    // run yields exactly one item.
    if (run.numbers.empty()) items.push_back({run.kind, qixString("[") + run.stem + "]"});
    for (int n : run.numbers) items.push_back({run.kind, FormatString("[%s%d]", run.stem, n)});
  }
  return items;
}

// Both ends are included: Tens(10, 40) gives 10, 20, 30, 40. If first is above last the result is
// empty, which Expand would read as a key without a number.
std::vector<int> Tens(int first, int last)
{
  std::vector<int> numbers;
  for (int n = first; n <= last; n += 10) numbers.push_back(n);
  return numbers;
}

constexpr Kind T = qixvHelpItem::Title, P = qixvHelpItem::Paragraph, B = qixvHelpItem::Bullet;

// The ids tested here have to match those in HelpCategoryIds letter for letter. A category listed
// there without a branch here would get an empty page. The list is built anew on each call, so the
// caller owns it.
std::vector<qixvHelpItem> Page(const qixString& id)
{
  if (id == "helpOpening")
    return Expand({{T, "HelpFromTheFileBrowserTitle", {}},
                   {P, "HelpFromTheFileBrowser", Tens(10, 40)},
                   {B, "HelpFromTheFileBrowser", Tens(50, 70)},
                   {T, "HelpFromWindowsTitle", {}},
                   {P, "HelpFromWindows", {10}}});
  if (id == "helpNav")
    return Expand({{T, "HelpPanningTitle", {}},
                   {P, "HelpPanning", Tens(10, 30)},
                   {T, "HelpZoomingTitle", {}},
                   {P, "HelpZooming", Tens(10, 80)},
                   {T, "HelpRotationTitle", {}},
                   {P, "HelpRotation", Tens(10, 30)},
                   {T, "HelpMirrorAndFlipTitle", {}},
                   {P, "HelpMirrorAndFlip", Tens(10, 30)},
                   {T, "HelpBirdsEyeViewTitle", {}},
                   {P, "HelpBirdsEyeView", Tens(10, 20)}});
  if (id == "helpMap")
    return Expand({{P, "HelpOverviewMap", {10}},
                   {T, "HelpAppearanceOfOverviewMapTitle", {}},
                   {P, "HelpAppearanceOfOverviewMap", Tens(10, 20)},
                   {T, "HelpNavigatingWithOverviewMapTitle", {}},
                   {P, "HelpNavigatingWithOverviewMap", Tens(10, 30)},
                   {T, "HelpMapViewTitle", {}},
                   {P, "HelpMapView", Tens(10, 40)}});
  if (id == "helpScaleBar") return Expand({{P, "HelpScaleBar", Tens(10, 40)}});
  if (id == "helpTabs")
    return Expand({{P, "HelpTabs", Tens(10, 20)},
                   {T, "HelpCreateANewTabTitle", {}},
                   {P, "HelpCreateANewtab", {10}},
                   {B, "HelpCreateANewtab", Tens(20, 40)},
                   {T, "HelpCloseATabTitle", {}},
                   {P, "HelpCloseATab", Tens(10, 20)}});
  // One stem can serve several runs with its numbering carried on: for HelpSynchronisingLayouts 10
  // and 20 are paragraphs, 30 to 60 bullet points and 70 a paragraph again. The kind comes from
  // the run, not from the number.
  if (id == "helpSync")
    return Expand({{T, "HelpLayoutsTitle", {}},
                   {P, "HelpLayouts", Tens(10, 50)},
                   {T, "HelpSynchronisingLayoutsTitle", {}},
                   {P, "HelpSynchronisingLayouts", Tens(10, 20)},
                   {B, "HelpSynchronisingLayouts", Tens(30, 60)},
                   {P, "HelpSynchronisingLayouts", {70}}});
  if (id == "helpAnnotations")
    return Expand({{P, "HelpAnnotations", Tens(10, 20)},
                   {T, "HelpCreatingAnnotationsTitle", {}},
                   {P, "HelpCreatingAnnotations", {10}},
                   {B, "HelpCreatingAnnotations", Tens(20, 60)},
                   {T, "HelpEditingAnnotationsTitle", {}},
                   {P, "HelpEditingAnnotations", {10}},
                   {T, "HelpDeletingAnnotationsTitle", {}},
                   {P, "HelpDeletingAnnotations", Tens(10, 20)},
                   {T, "HelpShowHideAnnotationsTitle", {}},
                   {P, "HelpShowHideAnnotations", {10}},
                   {B, "HelpShowHideAnnotations", Tens(20, 40)},
                   {T, "HelpCopyAndExportAnnotationsTitle", {}},
                   {P, "HelpCopyAndExportAnnotations", Tens(10, 20)}});
  if (id == "helpCopy")
    return Expand({{T, "HelpCopyToClipboardTitle", {}},
                   {P, "HelpCopyToClipboard", Tens(10, 30)},
                   {T, "HelpExportToFileTitle", {}},
                   {P, "HelpExportToFile", Tens(10, 20)}});
  if (id == "helpZStack")
    return Expand({{P, "HelpZStackImages", {10}},
                   {T, "HelpSteppingThroughZStackImagesTitle", {}},
                   {P, "HelpSteppingThroughZStackImages", {10}},
                   {B, "HelpSteppingThroughZStackImages", Tens(20, 40)},
                   {T, "HelpAutofocusTitle", {}},
                   {P, "HelpAutofocus", Tens(10, 20)}});
  // HelpFluoControls spells its numbers out because 35 does not fit the steps of ten that Tens
  // makes.
  if (id == "helpPlus")
    return Expand({{T, "HelpFullscreenMapTitle", {}},
                   {P, "HelpFullscreenMap", Tens(10, 60)},
                   {T, "HelpMagnifierTitle", {}},
                   {P, "HelpMagnifier", Tens(20, 70)},
                   {T, "HelpCaseViewTitle", {}},
                   {P, "HelpCaseView", Tens(20, 40)},
                   {T, "HelpFluoControlsTitle", {}},
                   {P, "HelpFluoControls", {30, 35, 40}},
                   {T, "HelpCounterTitle", {}},
                   {P, "HelpCounter", Tens(10, 80)},
                   {T, "HelpReviewModeTitle", {}},
                   {P, "HelpReviewMode", Tens(10, 20)},
                   {T, "HelpReviewWholeSlideTitle", {}},
                   {P, "HelpReviewWholeSlide", Tens(10, 30)},
                   {T, "HelpReviewAnAnnotationTitle", {}},
                   {P, "HelpReviewAnAnnotation", {10}},
                   {T, "HelpReviewModeControlsTitle", {}},
                   {P, "HelpReviewModeControls", Tens(10, 50)},
                   {T, "HelpGridOverlayTitle", {}},
                   {P, "HelpGridOverlay", Tens(10, 50)},
                   {T, "HelpExportReportTitle", {}},
                   {P, "HelpExportReport", Tens(10, 30)},
                   {T, "HelpTmaTitle", {}},
                   {P, "HelpTma", Tens(10, 70)}});
  return {};
}

}  // namespace

// The list is created on the first call and lives until the program ends, so the returned
// reference stays valid. Its order is the order of the categories in the window.
const std::vector<qixString>& HelpCategoryIds()
{
  static const std::vector<qixString> ids = {"helpOpening", "helpNav",         "helpMap",  "helpScaleBar",
                                             "helpTabs",    "helpSync",        "helpAnnotations",
                                             "helpCopy",    "helpZStack",      "helpPlus"};
  return ids;
}

std::vector<qixvHelpItem> HelpPage(const qixString& category) { return Page(category); }

// Only the kind of the next item is read, never its text. For a page of title, paragraph, bullet
// point, the title gets the title spacer, the paragraph the bullet spacer, and the bullet point,
// being last, none. The item's text goes in unescaped, so it has to be a key from the tables or
// valid markup.
qixString HelpItemMarkup(const qixvHelpItem& item, const qixvHelpItem* next)
{
  qixString markup;
  switch (item.kind) {
    case qixvHelpItem::Title:
      markup = "<span class='helpsectiontitle'>" + item.text + "</span>";
      break;
    case qixvHelpItem::Bullet:
      markup = "<div class=\"helpbulletcontainer\"><div class=\"helpbulletpointspacer\">\u2022</div>"
               "<div class=\"helpbullettextcontainer\">" +
               item.text + "</div></div>";
      break;
    default:
      markup = item.text;
      break;
  }
  if (next == nullptr) return markup;
  // Tested before the kind of the next item, so a title gets this spacer whatever follows it.
  if (item.kind == qixvHelpItem::Title) return markup + kTitleParagraphSpacer;
  switch (next->kind) {
    case qixvHelpItem::Title:
      return markup + kParagraphTitleSpacer;
    // This also applies between two bullet points, because from here on just the next item's kind
    // counts.
    case qixvHelpItem::Bullet:
      return markup + kBulletSpacer;
    default:
      return markup + kParagraphParagraphSpacer;
  }
}

qixvHelp::qixvHelp(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvCategorisedGuiWindow(view, settings, languages)
{
}

qixvHelp::~qixvHelp() = default;

void qixvHelp::BuildContent()
{
  qixvCategorisedGuiWindow::BuildContent();
  SetIcon("help");
}

// An id that is not in the list changes nothing: the pane and a queue still being worked off stay
// as they are. The last two parameters are ignored, so the page is queued again even if the pane
// already holds it.
void qixvHelp::OnCategorySelected(const qixString& name, Rocket::Core::Element*, bool)
{
  for (const qixString& id : HelpCategoryIds())
    if (id == name) {
      ShowItems(HelpPage(name));
      return;
    }
}

void qixvHelp::FitContent()
{
  // The base must run first, since the document height read below is the one it has just set.
  qixvCategorisedGuiWindow::FitContent();
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr || GetContent() == nullptr) return;
  // The content's new height, as the base gave it (its box is laid out
  // only at the next layout).
  const float height = document->GetBox().GetSize(Rocket::Core::Box::CONTENT).y - GetFrameHeight();
  // Nothing is left to share out when the frame is as tall as the document; the heights set
  // earlier then stay.
  if (height <= 0) return;
  if (Rocket::Core::Element* area = GetCategoryArea()) {
    // The area's own padding lies inside the content's height.
    const float padding = area->GetBox().GetEdge(Rocket::Core::Box::PADDING, Rocket::Core::Box::TOP) +
                          area->GetBox().GetEdge(Rocket::Core::Box::PADDING, Rocket::Core::Box::BOTTOM);
    // The property covers the area without its padding, so the padding is taken off first. With
    // 400 px for the document, 40 px of frame and 5 px of padding at top and bottom, the area gets
    // 350 px. The clamp keeps a large padding from giving a negative length.
    area->SetProperty("height", qixvGui::Length(std::max(0.0f, height - padding), "px"));
  }
  if (Rocket::Core::Element* list = GetCategoryList())
    list->SetProperty("height", qixvGui::Length(std::max(0.0f, height - static_cast<float>(DpToPixels(4))), "px"));
}

bool qixvHelp::ProcessCategoryEvent(const qixString&, Rocket::Core::Event&) { return false; }

void qixvHelp::ShowItems(const std::vector<qixvHelpItem>& items)
{
  // The queue is replaced before the pane is looked up, so items of the former page are dropped
  // even if there is no pane.
  m_queue.assign(items.begin(), items.end());
  Rocket::Core::Element* pane = GetCategoryPane();
  if (pane == nullptr) return;
  while (pane->GetNumChildren() > 0) pane->RemoveChild(pane->GetChild(0));
  // The pane's parent is what scrolls. Without this a new page would open at the offset reached in
  // the former one.
  if (Rocket::Core::Element* area = pane->GetParentNode()) area->SetScrollTop(0);
}

// With three queued items, calls one to three append them and the third sets m_settleFrames to 1;
// the fourth call brings it to 0, and NeedsFrames turns false.
void qixvHelp::Update(qixvRenderDevice&)
{
  if (m_queue.empty()) {
    if (m_settleFrames > 0) --m_settleFrames;
    return;
  }
  // Copied because pop_front destroys the queue's own item. It is removed before the markup is
  // made, so that the front of the queue is then the item that follows.
  const qixvHelpItem item = m_queue.front();
  m_queue.pop_front();
  if (m_queue.empty()) m_settleFrames = 1;
  Rocket::Core::Element* pane = GetCategoryPane();
  // Without a pane the item is lost, but the queue still drains, so NeedsFrames does not stay true
  // for ever.
  if (pane == nullptr) return;
  Rocket::Core::Factory::InstanceElementText(pane, HelpItemMarkup(item, m_queue.empty() ? nullptr : &m_queue.front()));
  // Elements appended from code do not lay the shown document out again.
  pane->DirtyLayout();
}
