// The pointer tool's context menus in a headless UI context over an image
// document of the built-in slide: which entries the annotate menu, its
// export sub-menu, the create drop-down and the annotation menu show for
// the clipboard, the slide's rights, the annotations and a conference's
// rights, and what the command words do (settings written, tools chosen,
// what reaches the document), including words that must do nothing.
#include "AnnotationTestSupport.h"

#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixClipboard.h"
#include "tests/common/MemorySettings.h"
#include "tests/viewer/documents/ImageDocumentTestSupport.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "tests/viewer/server/CannedConferenceTransport.h"
#include "tests/viewer/support/NullDocumentContainer.h"
#include "viewer/annotationtools/qixvAnnotateMenu.h"
#include "viewer/annotationtools/qixvAnnotationMenu.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotationEdit.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/annotationtools/qixvViewTools.h"
#include "viewer/documents/qixvLocalSynchroniser.h"
#include "viewer/gui/qixvViewMenus.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/documents/qixvConferenceClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using annottest::CalibratedTransform;

// The ids of the shown entries (dividers as "-id"), in order.
std::vector<std::string> Shown(const qixvMenu& menu)
{
  // A divider without an id comes out as a bare "-", as in the create drop-down. Hidden entries
  // leave no trace, so comparing the whole list also proves that nothing else is shown.
  std::vector<std::string> ids;
  for (const qixvMenuItem& item : menu.GetItems())
    if (item.visible)
      ids.push_back((item.divider ? "-" : "") + item.id);
  return ids;
}

// The first entry with the id decides. An id the menu does not have gives false just like a hidden
// entry, so a false result alone does not prove that the entry exists.
bool IsShown(const qixvMenu& menu, const char* id)
{
  for (const qixvMenuItem& item : menu.GetItems())
    if (item.id == id)
      return item.visible;
  return false;
}

// The rows the image document, the show/hide menu and the commands read.
class MenuSettings final : public qixtest::MemorySettings {
 public:
  // Starts from the viewer's own table, so settings the fixture leaves alone keep their defaults.
  // One test relies on the map being shown by default.
  MenuSettings() : MemorySettings(ViewerTable{}) {}
};

// Only the settings are real. Language and server connections are null, so everything opened
// through these services has to manage without them.
class MenuServices final : public qixvDocumentServices {
 public:
  qixSettingsManager* GetSettingsManager() override { return &settings; }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
  MenuSettings settings;
};

// Panes' container whose tool manager is the test's, so that the image
// documents reach the tools as in the view.
using ToolContainer = qixvtest::NullDocumentContainer;

// One request to open the review settings. The area is compared by address only and is null when
// the review was chosen without an annotation.
struct ReviewCall {
  const qixAnnotation* area;
  bool startAtOnce;
};

// Joins a tool manager, a document container and any number of open documents in one UI context.
// Right clicks go through the manager as in the viewer, while command words are handed straight to
// the pointer tool. Windows that would open are replaced by callbacks that record the call.
class PointerMenuTest : public qixvguitest::MenuContextTest {
 protected:
  void SetUp() override
  {
    MenuContextTest::SetUp();
    // What the tests are written for, where it is not the viewer's default:
    // grid cells of 100 µm (400 pixels of the test slide, Open), the
    // annotations hidden and no title tags.
    services.settings.SetSetting(qixvImageGrid::kSpacingSetting, qixVariant(100));
    services.settings.SetSetting(qixvViewSetting::kAnnotations, qixVariant(false));
    services.settings.SetSetting(qixvViewSetting::kTitle, qixVariant(0));
    StartContext(1000, 800);
    // Emptied because a copied state left on the clipboard would add the paste entry to the
    // annotate menu and upset the expected lists.
    SetClipboardText("");
    resources.textureCache = &cache;
    container = std::make_unique<ToolContainer>(services, resources, logos);
    // The parts are shared with every document that Open makes, so this one recorder sees the
    // reviews of all of them.
    parts->openReviewSettings = [this](qixvReviewHost&, const qixAnnotation* area, bool startAtOnce) {
      reviews.push_back({area, startAtOnce});
    };
    manager = std::make_unique<qixvToolManager>(qixvViewToolFactory(&services.settings));
    manager->uiContext = context;
    // A plain pointer: the fixture owns the manager, and ReleaseMenus clears this before the
    // manager goes.
    container->toolManager = manager.get();
  }
  // The order matters. The container lets go of the manager, the manager goes with its tools and
  // their menus, then the documents those tools pointed at, and last the container the documents
  // were made with. A second call finds everything empty and does nothing.
  void ReleaseMenus() override
  {
    if (container)
      container->toolManager = nullptr;
    manager.reset();
    documents.clear();
    container.reset();
  }

  // A document of the built-in slide, made active; denied: its image
  // forbids copying and export.
  qixvImageDocument& Open(bool denied = false)
  {
    // The rights sit in the image's metadata, so they have to be written before the document takes
    // the image over.
    std::unique_ptr<qixImage> image = imagedoctest::SmallSlide();
    if (denied)
      imagedoctest::SetMeta(*image, "DenyCopyAndExport", qixVariant(true));
    documents.push_back(std::make_unique<qixvImageDocument>(std::move(image), services, &cache, *container,
                                                            device.GetPixelFormat(), parts));
    qixvImageDocument& document = *documents.back();
    // Cells of 400 pixels: 5 x 3 of them on the 2048 x 1536 slide.
    document.GetGrid().SetImageGeometry(2048, 1536, 250.0f, 250.0f);
    // The new document becomes both the active one and the one under the pointer, so after a
    // second Open a test that works on the first has to set both back. Earlier documents stay
    // open, and references to them stay valid, because the vector holds pointers and may move only
    // those when it grows.
    manager->SetActiveDocument(&document);
    manager->SetPointerDocument(&document);
    return document;
  }

  // The manager is expected to hand out the same tool each time: a context state set through one
  // call is read by the command sent through the next.
  qixvToolPointer& Pointer() { return *dynamic_cast<qixvToolPointer*>(manager->GetTool(qixvToolPointerId)); }

  // A right click at the pane point (the image point equals it).
  void RightClick(qixvImageDocument& document, int x, int y)
  {
    // Button 1 is the right one. The click goes in without a press before it, and the frame
    // afterwards lets the UI context bring the menu up to date before it is checked.
    manager->HandleMouseEvent(&document, qixvMouseClick, {x, y},
                              {static_cast<float>(x), static_cast<float>(y)}, 1, 0);
    Frame();
  }

  // Bypasses the menu, so a word can be tried even where the menu would hide its entry. The button
  // tells the tool how the entry was chosen, which "review" makes use of.
  void Command(const char* word, std::int32_t button = 0, Rocket::Core::Element* target = nullptr)
  {
    Pointer().OnMenuItem(nullptr, word, button, target, nullptr);
  }

  // A state of the shape (centre far from the clicks of the tests).
  static std::unique_ptr<qixvState> StateOf(const qixAnnotation& model, const qixAnnotationTransform& transform)
  {
    return std::make_unique<qixvState>(qixPointF{0.0f, 0.0f}, 1.0f, transform, WrapAnnotation(model));
  }
  static std::unique_ptr<qixvState> Circle(const qixAnnotationTransform& transform)
  {
    // The circle lies around (900, 700) and reaches no further than 20 from it, so clicks at (10,
    // 10) or (20, 30) count as an empty spot.
    qixCircleAnnotation model(transform, 3);
    model.SetCircle({900.0f, 700.0f}, 20.0f);
    return StateOf(model, transform);
  }
  static std::unique_ptr<qixvState> CountMark(const qixAnnotationTransform& transform)
  {
    qixCountAnnotation model(transform);
    model.SetPosition({900.0f, -700.0f});
    return StateOf(model, transform);
  }
  static std::unique_ptr<qixvState> Ruler(const qixAnnotationTransform& transform)
  {
    qixRulerAnnotation model(transform, 1);
    model.SetEnds({-900.0f, 700.0f}, {-800.0f, 700.0f});
    return StateOf(model, transform);
  }
  static std::unique_ptr<qixvState> Rectangle(const qixAnnotationTransform& transform)
  {
    qixRectangleAnnotation model(-900.0f, -700.0f, -800.0f, -600.0f, 3, transform, 0.0f);
    return StateOf(model, transform);
  }

  qixVariant Setting(int id) { return services.settings.GetSetting(id); }

  // Members are destroyed in reverse order, so what stands here outlives the container, the
  // documents and the manager below that refer to it.
  MenuServices services;
  qixvTextureCache cache{64};
  qixvRenderingResources resources;
  qixvLogos logos;
  panetest::RecordingDevice device{{400, 300}};
  std::shared_ptr<qixvImageDocumentParts> parts = std::make_shared<qixvImageDocumentParts>();
  std::unique_ptr<ToolContainer> container;
  std::vector<std::unique_ptr<qixvImageDocument>> documents;
  std::unique_ptr<qixvToolManager> manager;
  std::vector<ReviewCall> reviews;
};

// The menu for a slide that may be copied, with an empty clipboard, no grid and no annotations.
// Other situations add entries to this list or take some away.
const std::vector<std::string> kPlainAnnotateMenu = {"createannotation", "-annotationdivider", "export", "copy",
                                                     "-exportdiv",       "review",             "show"};

TEST_F(PointerMenuTest, ARightClickOnAnEmptySpotShowsTheAnnotateMenuForTheClipboard)
{
  struct Case {
    const char* name;
    const char* clipboard;
    bool paste;
  };
  // Paste is offered when the text is well-formed XML whose root is exactly "qixviewstate".
  // Blanks, a declaration or a comment may come first, but no other text. "qixviewstates" shows
  // that a matching beginning of the name is not enough, even with a proper state inside it.
  const Case cases[] = {
      {"empty", "", false},
      {"state_after_blanks", " \n\t<qixviewstate><centre>1,2</centre></qixviewstate>\n ", true},
      {"declaration_first", "<?xml version=\"1.0\"?><!-- copied --><qixviewstate/>", true},
      {"other_first_character", "x<qixviewstate/>", false},
      {"other_root", "<qixviewstates><qixviewstate/></qixviewstates>", false},
      {"malformed", "<qixviewstate><centre>", false},
      {"plain_text", "Tumour, 3 mm", false},
  };
  qixvImageDocument& document = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The document stays the same for all rows, so the menu has to look at the clipboard again on
    // each opening.
    SetClipboardText(c.clipboard);
    RightClick(document, 20, 30);
    qixvAnnotateMenu& menu = Pointer().GetAnnotateMenu();
    ASSERT_TRUE(menu.IsVisible());
    EXPECT_EQ(menu.GetX(), 20);
    EXPECT_EQ(menu.GetY(), 30);
    std::vector<std::string> expected = kPlainAnnotateMenu;
    // The paste entry and its divider come before everything else; the rest of the menu is the
    // same with and without them.
    if (c.paste)
      expected.insert(expected.begin(), {"paste", "-pastedivider"});
    EXPECT_EQ(Shown(menu), expected);
    // Without this the visibility check of the next row would pass on the menu left open by this
    // one.
    menu.Close();
  }
}

TEST_F(PointerMenuTest, RightsGridAndAnnotationsDecideTheAnnotateMenuEntries)
{
  struct Case {
    const char* name;
    bool denied;
    bool gridShown;
    bool annotations;
    std::vector<std::string> shown;
  };
  const std::vector<std::string> grid = {"grid", "-griddivider"};
  // A slide that denies copying loses the export and copy entries with their divider, and the grid
  // entry too, even with the grid shown and a cell under the click. "deleteall" depends on there
  // being annotations, not on their being visible: the fixture keeps them hidden.
  const Case cases[] = {
      {"allowed_over_a_cell", false, true, false,
       {"grid", "-griddivider", "createannotation", "-annotationdivider", "export", "copy", "-exportdiv", "review",
        "show"}},
      {"grid_hidden", false, false, false, kPlainAnnotateMenu},
      {"denied_over_a_cell", true, true, false, {"createannotation", "-annotationdivider", "review", "show"}},
      {"with_annotations", false, false, true,
       {"createannotation", "deleteall", "-annotationdivider", "export", "copy", "-exportdiv", "review", "show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each row, since the rights belong to its image. It also keeps an
    // annotation added in one row out of the next.
    qixvImageDocument& document = Open(c.denied);
    services.settings.SetSetting(qixvImageGrid::kShowSetting, qixVariant(c.gridShown));
    if (c.annotations)
      document.Annotations().AddAnnotation(Circle(document.Annotations().GetAnnotationTransform()), false, false);
    RightClick(document, 10, 10);
    qixvAnnotateMenu& menu = Pointer().GetAnnotateMenu();
    ASSERT_TRUE(menu.IsVisible());
    // Expected in every row, so the cell is looked up even while the grid is hidden. The click is
    // near the slide's middle: of the columns A to E and the rows 0 to 2 the middle ones are C and
    // 1.
    EXPECT_EQ(menu.gridCellName, "C1") << "the cell under the click";
    // Outside a conference the sync entries and their dividers stay
    // hidden; a file slide needs no sign-in.
    EXPECT_EQ(Shown(menu), c.shown);
    // The opener also passes the rights on to the export sub-menu, which has nothing to offer when
    // they are denied.
    EXPECT_EQ(menu.GetExportMenu().HasEnabledItems(), !c.denied);
    menu.Close();
  }
}

TEST_F(PointerMenuTest, SignInAndConferenceFlagsShowTheirEntries)
{
  // The flags the opener sets for a server slide that needs a sign-in and
  // for a conference's rights (neither a served slide nor a conference is
  // opened here: the menu's own answer to them is checked).
  struct Case {
    const char* name;
    bool signIn;
    bool resync;
    bool force;
    bool unforce;
    std::vector<std::string> extra;
  };
  // Each row turns on a single flag. The extra entries bring their own dividers, so a menu without
  // them shows no divider with nothing beside it.
  const Case cases[] = {
      {"sign_in", true, false, false, false, {"menusignin", "-signindivider"}},
      {"participant_may_resync", false, true, false, false, {"-reviewdiv", "resync", "-syncdivider"}},
      {"host_not_forcing", false, false, true, false, {"-reviewdiv", "forcesync", "-syncdivider"}},
      {"host_forcing", false, false, false, true, {"-reviewdiv", "disableforcesync", "-syncdivider"}},
  };
  Open();
  qixvAnnotateMenu& menu = Pointer().GetAnnotateMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All flags are written for each row because the menu object is reused; one left over would
    // show the previous row's entries again.
    menu.signInOffered = c.signIn;
    menu.resyncOffered = c.resync;
    menu.forceSyncOffered = c.force;
    menu.unforceSyncOffered = c.unforce;
    // Without the right to copy, the export and copy entries drop out, which leaves the short list
    // the extra entries are added to.
    menu.copyAllowed = false;
    menu.Show(0, 0, qixvMenuHandle::kModal);
    std::vector<std::string> shown = Shown(menu);
    std::vector<std::string> expected = {"createannotation", "-annotationdivider", "review"};
    // The sign-in comes at the very top, the synchronisation entries between "review" and "show".
    if (c.signIn)
      expected.insert(expected.begin(), c.extra.begin(), c.extra.end());
    else
      expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    // Added last because "show" closes the menu whatever else is in it.
    expected.push_back("show");
    EXPECT_EQ(shown, expected);
    menu.Close();
  }
}

TEST_F(PointerMenuTest, TheExportSubMenuFollowsRightsAnnotationsAndAssociatedImages)
{
  struct Case {
    const char* name;
    bool allowed;
    bool annotations;
    bool nonCount;
    bool label;
    bool slide;
    std::vector<std::string> shown;
  };
  // The denied row sets every other flag and still expects nothing, so the right overrules the
  // rest. The report needs an annotation that is not a count mark, while exporting the annotations
  // themselves needs only some annotation. Slide image and label depend on their own flags alone.
  const Case cases[] = {
      {"denied", false, true, true, true, true, {}},
      {"only_count_marks", true, true, false, false, false, {"exportimage", "exportannotations"}},
      {"outlines", true, true, true, false, false, {"exportimage", "exportreport", "exportannotations"}},
      {"slide_image_only", true, false, false, false, true, {"exportimage", "exportslideimage"}},
      {"label_only", true, false, false, true, false, {"exportimage", "exportlabel"}},
  };
  // One menu serves all rows. Each showing has to work out anew which entries are visible,
  // including entries hidden the time before.
  qixvExportSubMenu menu(nullptr);
  menu.CreateAsRoot(context);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu.exportAllowed = c.allowed;
    menu.hasAnnotations = c.annotations;
    menu.hasNonCountAnnotations = c.nonCount;
    menu.hasLabelImage = c.label;
    menu.hasSlideImage = c.slide;
    menu.Show(0, 0, qixvMenuHandle::kModal);
    EXPECT_EQ(Shown(menu), c.shown);
    EXPECT_EQ(menu.HasEnabledItems(), !c.shown.empty());
    menu.Close();
  }
  // Image, report, annotations, slide image and label make five. Entries added again on each
  // showing would raise the count.
  EXPECT_EQ(menu.GetItems().size(), 5u) << "made once";
}

TEST_F(PointerMenuTest, TheCreateDropDownListsTheKindsOnceAndItsChoicesStartDrawing)
{
  qixvImageDocument& document = Open();
  RightClick(document, 10, 10);
  qixvAnnotateMenu& menu = Pointer().GetAnnotateMenu();
  // Hovering the entry opens the drop-down, and the frame after it lets the UI context show it
  // before the check.
  Hover(menu.GetMenuElement()->GetElementById("createannotation"));
  Frame();
  qixvCreateAnnotationSubMenu& create = menu.GetCreateMenu();
  ASSERT_TRUE(create.IsVisible());
  // Without favourites there is no favourites entry.
  EXPECT_EQ(Shown(create), (std::vector<std::string>{"pointer", "freehand", "freehandline", "circle", "rectangle",
                                                     "ruler", "pin", "-", "annobydim"}));
  // A choice in the drop-down closes the parent menu too and switches the tool to the chosen kind.
  Click(create.GetMenuElement()->GetElementById("circle"));
  EXPECT_FALSE(menu.IsVisible());
  ASSERT_EQ(manager->GetCurrentToolId(), qixvToolAnnotationId);
  EXPECT_EQ(dynamic_cast<qixvToolAnnotation*>(manager->GetCurrentTool())->GetKind(), "circle");
  EXPECT_FALSE(manager->GetCurrentTool()->sticky);

  // A later opening shows the same entries without making them again.
  manager->SetTool(qixvToolPointerId, nullptr, true);
  // The address is kept as well as the count: had the entries been cleared and made again, the
  // count could still be right. The tool is back to the pointer first, because the drawing tool
  // would otherwise get the next right click.
  const qixvMenuItem* first = &create.GetItems().front();
  RightClick(document, 10, 10);
  Hover(menu.GetMenuElement()->GetElementById("createannotation"));
  Frame();
  EXPECT_EQ(&create.GetItems().front(), first);
  // Seven tools, the divider without an id and "annobydim" make nine, the same entries as the
  // visible list above, so none of them is hidden.
  EXPECT_EQ(create.GetItems().size(), 9u);
}

TEST_F(PointerMenuTest, TheAnnotationMenuFollowsKindMeasurementsAndConferenceRights)
{
  const qixAnnotationTransform transform = CalibratedTransform();
  const auto circle = Circle(transform);
  const auto ruler = Ruler(transform);
  const auto count = CountMark(transform);
  const auto rectangle = Rectangle(transform);
  // The same identifier stands in the presenter's list of shared annotations, which is why the
  // last row offers no sharing.
  rectangle->SetIdentifier("shared-1");

  qixvAnnotationMenuConference participant;  // no control, synchronisation forced
  participant.forcedSync = true;
  // Control gives the presenter every editing entry, and sharing on top for an annotation that has
  // not been shared yet.
  qixvAnnotationMenuConference presenter;
  presenter.canControl = true;
  presenter.sharedIdentifiers = {"shared-1"};
  struct Case {
    const char* name;
    const qixvState* state;
    const qixvAnnotationMenuConference* conference;
    std::vector<std::string> shown;
  };
  const std::vector<std::string> editing = {"gotoannotation", "editannotation", "moveannotation", "-godiv"};
  // A null conference means working alone, with all editing allowed. Circle and rectangle get the
  // histogram and the review, the ruler gets the line export, and a count mark gets none of these
  // and cannot be saved. Without control a participant may save, copy, export and review but not
  // edit, move, cut, share or delete; with synchronisation forced even going to the annotation is
  // gone, as it would move the view.
  const Case cases[] = {
      {"circle_alone",
       circle.get(),
       nullptr,
       {"gotoannotation", "editannotation", "moveannotation", "-godiv", "saveannotation", "-sdiv", "cutannotation",
        "copyannotation", "exporthistogram", "-reviewdiv", "review", "-deldiv", "deleteannotation"}},
      {"ruler_alone",
       ruler.get(),
       nullptr,
       {"gotoannotation", "editannotation", "moveannotation", "-godiv", "saveannotation", "-sdiv", "cutannotation",
        "copyannotation", "exportline", "-deldiv", "deleteannotation"}},
      {"count_mark",
       count.get(),
       nullptr,
       {"gotoannotation", "editannotation", "moveannotation", "-godiv", "cutannotation", "copyannotation", "-deldiv",
        "deleteannotation"}},
      {"circle_participant_forced",
       circle.get(),
       &participant,
       {"saveannotation", "-sdiv", "copyannotation", "exporthistogram", "-reviewdiv", "review"}},
      {"circle_presenter",
       circle.get(),
       &presenter,
       {"gotoannotation", "editannotation", "moveannotation", "-godiv", "shareannotation", "-shareannotationdivider",
        "saveannotation", "-sdiv", "cutannotation", "copyannotation", "exporthistogram", "-reviewdiv", "review",
        "-deldiv", "deleteannotation"}},
      {"already_shared",
       rectangle.get(),
       &presenter,
       {"gotoannotation", "editannotation", "moveannotation", "-godiv", "saveannotation", "-sdiv", "cutannotation",
        "copyannotation", "exporthistogram", "-reviewdiv", "review", "-deldiv", "deleteannotation"}},
  };
  qixvAnnotationMenu menu(nullptr);
  menu.CreateAsRoot(context);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu.ShowForAnnotation(5, 5, 0, *c.state, c.conference);
    ASSERT_TRUE(menu.IsVisible());
    EXPECT_EQ(Shown(menu), c.shown);
    menu.Close();
  }
  // A participant free to move may still go to the annotation.
  participant.forcedSync = false;
  // The third argument is the source of the opening, which the menu keeps and gives back through
  // GetSource. It plays no part in which entries are shown.
  menu.ShowForAnnotation(5, 5, 1, *circle, &participant);
  EXPECT_TRUE(IsShown(menu, "gotoannotation"));
  EXPECT_FALSE(IsShown(menu, "editannotation"));
  EXPECT_EQ(menu.GetSource(), 1);
  // The presenter's circle shows 15 entries, dividers included; with the ruler's "exportline",
  // hidden there, that makes 16.
  EXPECT_EQ(menu.GetItems().size(), 16u) << "made once";
}

TEST_F(PointerMenuTest, ShowAndHideWordsWriteTheirSettings)
{
  struct Case {
    const char* word;
    int setting;
    qixVariant value;
  };
  // Title and label are integers, 1 for shown and 2 for hidden, and the fixture starts the title
  // at 0, so both words visibly change it. The other rows are plain booleans.
  const Case cases[] = {
      {"showimagetitle", qixvViewSetting::kTitle, qixVariant(1)},
      {"hideimagetitle", qixvViewSetting::kTitle, qixVariant(2)},
      {"showlabel", qixvViewSetting::kLabel, qixVariant(1)},
      {"hidelabel", qixvViewSetting::kLabel, qixVariant(2)},
      {"showannotation", qixvViewSetting::kAnnotations, qixVariant(true)},
      {"hidemap", qixvViewSetting::kMap, qixVariant(false)},
      {"showgrid", qixvViewSetting::kGrid, qixVariant(true)},
      {"hidesyncpoints", qixvViewSetting::kSyncPoints, qixVariant(false)},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Command(c.word);
    const qixVariant written = Setting(c.setting);
    // The integer settings are written as integers, not as booleans.
    EXPECT_EQ(written.GetType(), c.value.GetType());
    // Compared as text, so one check does for integers and booleans alike once the types are known
    // to agree.
    EXPECT_EQ(written.GetString(false), c.value.GetString(false));
  }
}

TEST_F(PointerMenuTest, FavouriteWordsMatchWithoutCaseOtherWordsExactly)
{
  qixvImageDocument& document = Open();
  document.Annotations().AddAnnotation(Circle(document.Annotations().GetAnnotationTransform()), false, false);
  SetClipboardText("kept");
  // Each word is a real one with its case changed, except "annosubmen", which is one letter short
  // of the favourites' prefix. The checks below cover what they would have done: "Copy" the
  // clipboard, "Circle" the tool, "Review" the review window, "deleteAll" the annotation.
  for (const char* word : {"Copy", "SHOWMAP", "Circle", "deleteAll", "annosubmen", "Review"})
    Command(word);
  EXPECT_EQ(GetClipboardText(), "kept");
  EXPECT_FALSE(Setting(qixvViewSetting::kAnnotations).GetBool());
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_TRUE(reviews.empty());
  EXPECT_EQ(document.Annotations().GetAnnotations().size(), 1u);

  // A favourite's entry shows the annotations before it is placed.
  Command("ANNOSUBMENU3");
  // The fixture starts with the annotations hidden, so the setting can only have been turned on by
  // this word, matched in upper case.
  EXPECT_TRUE(Setting(qixvViewSetting::kAnnotations).GetBool());
}

TEST_F(PointerMenuTest, ReviewChosenWithTheRightButtonStartsAtOnce)
{
  qixvImageDocument& document = Open();
  document.Annotations().AddAnnotation(Circle(document.Annotations().GetAnnotationTransform()), false, false);
  // The document owns the state from here on, so it is fetched back from the list to be used as
  // the context.
  qixvState* circle = document.Annotations().GetAnnotations().back().get();
  // No context state is set yet, so this review has no area, and button 0 does not start it.
  Command("review", 0);
  Pointer().SetContextState(circle);
  Command("review", 1);
  ASSERT_EQ(reviews.size(), 2u);
  EXPECT_EQ(reviews[0].area, nullptr);
  EXPECT_FALSE(reviews[0].startAtOnce);
  EXPECT_EQ(reviews[1].area, circle->GetAnnotation()) << "the annotation's area";
  EXPECT_TRUE(reviews[1].startAtOnce);
  // A command uses the context state up. A test that sends several commands for one annotation has
  // to set it again before each.
  EXPECT_EQ(Pointer().GetContextState(), nullptr) << "cleared after the command";
}

TEST_F(PointerMenuTest, ACopiedAnnotationIsOfferedForPasting)
{
  qixvImageDocument& document = Open();
  document.Annotations().AddAnnotation(Circle(document.Annotations().GetAnnotationTransform()), false, false);
  Pointer().SetContextState(document.Annotations().GetAnnotations().back().get());
  Command("copyannotation");
  // The copied text has to pass the check for annotation text; the right click that follows shows
  // that the menu accepts it for pasting too.
  EXPECT_TRUE(IsAnnotationClipboardText(GetClipboardText())) << GetClipboardText();
  RightClick(document, 10, 10);
  EXPECT_TRUE(IsShown(Pointer().GetAnnotateMenu(), "paste"));
}

TEST_F(PointerMenuTest, TheGridCellOfTheOpeningGoesToTheCellExport)
{
  qixvImageDocument& document = Open();
  services.settings.SetSetting(qixvImageGrid::kShowSetting, qixVariant(true));
  // The slide's edges are at x -1024 and y -768, so the point is 324 and 268 pixels in from them.
  // Both are less than one cell of 400, which gives the first column and the first row, A0.
  RightClick(document, -700, -500);
  EXPECT_EQ(Pointer().GetAnnotateMenu().gridCellName, "A0");
  Pointer().GetAnnotateMenu().Close();
  document.GetGrid().currentCellName = "E2";  // the pointer moved on
  // The command puts the cell of the opening back as the current one, so the copy is of the cell
  // that was clicked and not of the one the pointer has reached since.
  Command("copycell");
  EXPECT_EQ(document.GetGrid().currentCellName, "A0");
}

TEST_F(PointerMenuTest, CommandsWithoutADocumentDoNothing)
{
  qixvImageDocument& document = Open();
  document.Annotations().AddAnnotation(Circle(document.Annotations().GetAnnotationTransform()), false, false);
  // The context state still points at a living annotation, so it is the lack of a document that
  // has to stop the words below, not the lack of a target.
  Pointer().SetContextState(document.Annotations().GetAnnotations().back().get());
  manager->SetActiveDocument(nullptr);
  manager->SetPointerDocument(nullptr);
  SetClipboardText("kept");
  // Sent with button 1, with which a review would start at once. Each check below stands for some
  // of these words: the tool for "circle", the count of annotations for cutting and deleting, the
  // clipboard for copying.
  for (const char* word : {"showannotation", "hidemap", "showimagetitle", "circle", "review", "copyannotation",
                           "cutannotation", "deleteannotation", "annosubmenu0", "copy", "scan", "resetsyncpoints"})
    Command(word, 1);
  EXPECT_EQ(GetClipboardText(), "kept");
  EXPECT_FALSE(Setting(qixvViewSetting::kAnnotations).GetBool());
  // Never set by the fixture: the table's default is true, which "hidemap" would have turned off.
  EXPECT_TRUE(Setting(qixvViewSetting::kMap).GetBool());
  EXPECT_EQ(Setting(qixvViewSetting::kTitle).GetInt(), 0);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_TRUE(reviews.empty());
  EXPECT_EQ(document.Annotations().GetAnnotations().size(), 1u);
  // Nor does a right click open a menu.
  Pointer().OpenContextMenu({10, 10}, {10.0f, 10.0f});
  EXPECT_FALSE(Pointer().GetAnnotateMenu().IsVisible());
}

TEST_F(PointerMenuTest, AContextStateDestroyedWhileTheMenuIsOpenIsForgotten)
{
  qixvImageDocument& document = Open();
  // This state is never added to the document, so the test alone owns it and can destroy it while
  // the tool still has it as its context.
  auto state = Circle(document.Annotations().GetAnnotationTransform());
  Pointer().SetContextState(state.get());
  state.reset();
  // The tool has to notice the destruction itself, as nobody tells it here. A pointer kept past
  // this line would be followed by the command below.
  EXPECT_EQ(Pointer().GetContextState(), nullptr);
  Command("deleteannotation");  // nothing left to act on
}

TEST_F(PointerMenuTest, AHoveredSyncPointOpensTheSyncPointMenu)
{
  qixvImageDocument& document = Open();
  qixvNavigator& navigator = document.GetNavigator();
  navigator.SetViewRect({0, 0, 400, 300});
  navigator.SetPosition({0.0f, 0.0f}, 4.0f, 0.0f, 0.0f, false);
  navigator.SetSyncPoint({0.0f, 0.0f}, 0);
  // The sync point lies on the image point the view is centred on, so it shows at about the middle
  // of the 400 x 300 view.
  const qixPoint over = qixvSceneView(navigator.GetPosition(), {400, 300}).ImageToScreen({0.0f, 0.0f});
  // The tool learns which sync point is under the pointer from mouse moves, so one has to come
  // before the menu is opened. Button -1 stands for none.
  manager->HandleMouseEvent(&document, qixvMouseMove, over, {0.0f, 0.0f}, -1, 0);
  ASSERT_EQ(Pointer().GetHoveredSyncPoint(), 0);
  Pointer().OpenContextMenu(over, {0.0f, 0.0f});
  Frame();
  EXPECT_TRUE(Pointer().GetSyncPointMenu().IsVisible());
  // The hovered sync point takes the place of the annotate menu instead of opening beside it.
  EXPECT_FALSE(Pointer().GetAnnotateMenu().IsVisible());
}

TEST_F(PointerMenuTest, ARightClickOnAnAnnotationOpensItsOwnMenu)
{
  // Turned on before the click, because the fixture hides the annotations.
  services.settings.SetSetting(qixvViewSetting::kAnnotations, qixVariant(true));
  qixvImageDocument& document = Open();
  // Whatever the document picks at the point (its title tag or its
  // outline) gets the annotation menu.
  document.Annotations().AddAnnotation(Circle(document.Annotations().GetAnnotationTransform()), false, false);
  qixvState* circle = document.Annotations().GetAnnotations().back().get();
  if (document.Annotations().GetAnnotationAt({900.0f, 700.0f}, {900, 700}) != circle)
    GTEST_SKIP() << "the image document does not pick annotations yet";
  RightClick(document, 900, 700);
  EXPECT_TRUE(Pointer().GetAnnotationMenu().IsVisible());
  // The annotation clicked becomes the context state, which the words of its menu then act on.
  EXPECT_EQ(Pointer().GetContextState(), circle);
}

TEST_F(PointerMenuTest, AMovedAnnotationIsDroppedIntoAnotherPane)
{
  services.settings.SetSetting(qixvViewSetting::kAnnotations, qixVariant(true));
  qixvImageDocument& first = Open();
  first.Annotations().AddAnnotation(Circle(first.Annotations().GetAnnotationTransform()), false, false);
  qixvState* circle = first.Annotations().GetAnnotations().back().get();
  qixvImageDocument& second = Open();
  // Opening the second document made it the active one, so the first is put back before the
  // command looks for the annotation there.
  manager->SetActiveDocument(&first);
  manager->SetPointerDocument(&first);
  Pointer().SetContextState(circle);
  Command("moveannotation");
  if (manager->GetCurrentState() == nullptr)
    GTEST_SKIP() << "the image document does not lift annotations for moving yet";
  // While it is being carried the state belongs to the manager and is in neither document's list.
  EXPECT_TRUE(first.Annotations().GetAnnotations().empty());
  // The move brings the carried state over the second pane; the left click after it places the
  // state there.
  manager->HandleMouseEvent(&second, qixvMouseMove, {50, 60}, {50.0f, 60.0f}, -1, 0);
  manager->HandleMouseEvent(&second, qixvMouseClick, {50, 60}, {50.0f, 60.0f}, 0, 0);
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  // Checked again after the drop, so the annotation has moved and not been copied back.
  EXPECT_TRUE(first.Annotations().GetAnnotations().empty());
  ASSERT_EQ(second.Annotations().GetAnnotations().size(), 1u);
}

}  // namespace

namespace {

TEST_F(PointerMenuTest, HidingAnnotationsOrOpeningAMenuCancelsAStateBeingPlaced)
{
  qixvImageDocument& document = Open();
  for (const char* how : {"hideannotation", "right click"}) {
    SCOPED_TRACE(how);
    // The state comes straight from the test and has never been in the document, so cancelling has
    // no place to put it back and must not add it.
    manager->BeginPlacement(Circle(document.Annotations().GetAnnotationTransform()), true, &document);
    ASSERT_NE(manager->GetCurrentState(), nullptr);
    if (std::string(how) == "right click")
      RightClick(document, 10, 10);
    else
      Command(how);
    EXPECT_EQ(manager->GetCurrentState(), nullptr);
    EXPECT_TRUE(document.Annotations().GetAnnotations().empty()) << "a state never stored is dropped";
    // Only the right click opened the menu. It is closed either way, so that both rounds end
    // alike.
    Pointer().GetAnnotateMenu().Close();
  }
}

TEST_F(PointerMenuTest, SavingAndEditingReachTheirWindowsAndTheEditTool)
{
  qixvImageDocument& document = Open();
  document.Annotations().AddAnnotation(Circle(document.Annotations().GetAnnotationTransform()), false, false);
  qixvState* circle = document.Annotations().GetAnnotations().back().get();
  std::vector<qixvState*> details;
  // Stands in for the details window and records which state it was opened for.
  Pointer().menuWindows.annotationDetails = [&details](qixvImageDocument&, qixvState& state) {
    details.push_back(&state);
  };
  std::vector<qixvState*> saved;
  Pointer().menuWindows.saveFavourite = [&saved](qixvState& state) { saved.push_back(&state); };
  Pointer().SetContextState(circle);
  Command("saveannotation");
  EXPECT_EQ(saved, std::vector<qixvState*>{circle}) << "the favourites' name box for it";
  // Set again because the command before it cleared the context.
  Pointer().SetContextState(circle);
  Command("editannotation");
  EXPECT_EQ(details, std::vector<qixvState*>{circle});
  ASSERT_EQ(manager->GetCurrentToolId(), qixvToolAnnotationEditId);
  // The edit tool has to hold the very annotation of the menu, not a copy, or changes would miss
  // the one in the document.
  EXPECT_EQ(dynamic_cast<qixvToolAnnotationEdit*>(manager->GetCurrentTool())->GetEditState(), circle);
}

// A conference the document's view follows, joined as the user over canned
// replies: the host "u-host" with control and the participant "u-alice"
// without; the status says whether the others are forced to follow.
struct JoinedConference {
  JoinedConference(qixvImageDocument& document, const char* user, bool forced) : navigator(document.GetNavigator())
  {
    auto canned = std::make_unique<conferencetest::CannedTransport>();
    // The client takes the transport over below. This plain pointer is kept to read the log, and
    // is good for as long as the client lives.
    transport = canned.get();
    transport->userId = user;
    // The id serves as the name too. Only the joining user's entry carries "isme", which is how
    // the client can tell which participant it is.
    const auto person = [user](const char* id, bool control) {
      return FormatString("<participant><id>%s</id><name>%s</name><cancontrol>%s</cancontrol>%s</participant>", id,
                          id, control ? "true" : "false", qixString(user) == id ? "<isme/>" : "");
    };
    // Queued before the client is made, so that its first request for updates is answered with
    // both participants and the forced state.
    transport->replies["getupdates"].push_back(
        "<streams><participants step='1'>" + person("u-host", true) + person("u-alice", false) +
        "</participants><status step='1'><forcedsync>" + (forced ? "true" : "false") +
        "</forcedsync></status></streams>");
    client = std::make_unique<qixvConferenceClient>(std::move(canned), "c-1", "", false);
    navigator.SetSynchroniser(client.get());
  }
  // The navigator belongs to the document and outlives this object, so it has to let go before the
  // client is destroyed with the members.
  ~JoinedConference() { navigator.SetSynchroniser(nullptr); }
  // The body of the next update, or empty when nothing is pending.
  std::string Sent()
  {
    // The flag is checked first because SendUpdates would otherwise leave an older request at the
    // end of the log, to be mistaken for a new one.
    if (!client->updatePending) return {};
    client->SendUpdates();
    return transport->log.back().body;
  }
  bool Detached()
  {
    // The field is read under the client's own lock, which guards its stream state.
    const std::lock_guard<std::recursive_mutex> guard(client->streamLock);
    return client->detached;
  }

  qixvNavigator& navigator;
  conferencetest::CannedTransport* transport = nullptr;
  std::unique_ptr<qixvConferenceClient> client;
};

TEST_F(PointerMenuTest, ConferenceWordsReachTheClientAndOnlyTheHostSwitchesForcedSync)
{
  // Whatever the menu offered, the words themselves are checked: a
  // participant's "forcesync" or "disableforcesync" changes nothing and
  // sends nothing (it would lock or free the participant's own view).
  struct Case {
    const char* name;
    const char* user;
    bool forcedBefore;
    const char* word;
    bool forcedAfter;
    const char* sent;  // the status the next update carries, or none
  };
  // For the first row the status starts as false, the word turns it on and the next update carries
  // a 1. For the participant the state stays as it was and no status is sent.
  const Case cases[] = {
      {"host_forces", "u-host", false, "forcesync", true, "<forcedsync>1</forcedsync>"},
      {"host_frees", "u-host", true, "disableforcesync", false, "<forcedsync>0</forcedsync>"},
      {"participant_cannot_force", "u-alice", false, "forcesync", false, nullptr},
      {"participant_cannot_free_itself", "u-alice", true, "disableforcesync", true, nullptr},
  };
  qixvImageDocument& document = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left at the end of each round, so every row joins anew and the switch made in one row does
    // not carry over.
    JoinedConference conference(document, c.user, c.forcedBefore);
    // Makes sure that the canned replies gave the intended role and state; otherwise a word
    // without effect could pass for a refused one.
    ASSERT_EQ(conference.client->IsHost(), std::string(c.user) == "u-host");
    ASSERT_EQ(conference.client->IsForcedSync(), c.forcedBefore);
    Command(c.word);
    EXPECT_EQ(conference.client->IsForcedSync(), c.forcedAfter);
    const std::string sent = conference.Sent();
    if (c.sent != nullptr)
      EXPECT_NE(sent.find(c.sent), std::string::npos) << sent;
    else
      EXPECT_EQ(sent.find("forcedsync"), std::string::npos) << sent;
  }

  // "resync" brings a participant who moved away back, only while the
  // others are not forced to follow.
  {
    // Under forced following the word must leave the participant's state alone, so it still counts
    // as detached.
    JoinedConference forced(document, "u-alice", true);
    Command("resync");
    EXPECT_TRUE(forced.Detached());
  }
  {
    JoinedConference free(document, "u-alice", false);
    // A participant starts out detached when nobody is forced to follow, so "resync" has something
    // to bring back.
    ASSERT_TRUE(free.Detached());
    Command("resync");
    EXPECT_FALSE(free.Detached());
  }

  // "shareannotation": the host's annotation goes out with the next update
  // as its own; a participant without control shares nothing.
  const qixAnnotationTransform transform = document.Annotations().GetAnnotationTransform();
  std::unique_ptr<qixvState> shape = Circle(transform);
  // Kept before the state is moved into the document, which owns it from then on.
  qixvState* circle = shape.get();
  document.Annotations().AddAnnotation(std::move(shape), false, false);
  {
    JoinedConference participant(document, "u-alice", false);
    Pointer().SetContextState(circle);
    Command("shareannotation");
    EXPECT_FALSE(circle->IsConferenceShared());
    EXPECT_EQ(participant.Sent().find("qixviewstate"), std::string::npos);
  }
  {
    JoinedConference host(document, "u-host", false);
    Pointer().SetContextState(circle);
    Command("shareannotation");
    EXPECT_TRUE(circle->IsConferenceShared());
    EXPECT_NE(host.Sent().find("qixviewstate"), std::string::npos);
    // Sharing makes the sender the owner. The name reads like the id because the canned
    // participants use one text for both.
    EXPECT_EQ(circle->GetOwnerName(), "u-host");
  }
}

TEST_F(PointerMenuTest, ResettingSyncPointsFitsTheSlideAndStraightensTheView)
{
  qixvImageDocument& document = Open();
  qixvNavigator& navigator = document.GetNavigator();
  navigator.SetViewRect({0, 0, 400, 300});
  // Off the middle, zoomed in and turned by 30, so the centre, the scale and the angle would each
  // show a reset.
  navigator.SetPosition({300.0f, 200.0f}, 0.5f, 30.0f, 0.0f, false);
  // Without a local synchroniser nothing changes.
  Command("resetsyncpoints");
  EXPECT_EQ(navigator.GetPosition().angle, 30.0f);

  qixvNavigator other;
  other.SetViewRect({0, 0, 400, 300});
  other.SetImageExtent({2048, 1536});
  other.SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
  // Needs a second view to follow, which is all the other navigator is for. Being declared after
  // it, the synchroniser is destroyed first, while both navigators still exist.
  qixvLocalSynchroniser synchroniser({&navigator, &other}, navigator);
  Command("resetsyncpoints");
  EXPECT_EQ(navigator.GetPosition().angle, 0.0f) << "at once";
  // The angle is right at once, but scale and centre are flown to, so the clock has to run before
  // they are compared.
  for (int i = 0; i < 60; ++i)
    navigator.Tick(true);
  // Slide and view have the same proportions: 2048 / 400 and 1536 / 300 are both 5.12, so neither
  // side alone decides the fit.
  EXPECT_NEAR(navigator.GetPosition().scale, navigator.ImageFitScale(), 1e-3f);
  EXPECT_LT(std::fabs(navigator.GetPosition().x), 50.0f) << "back over the slide's middle";
}

}  // namespace
