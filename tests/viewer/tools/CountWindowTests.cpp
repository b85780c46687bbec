// The count tracker window, its toolbar and the column editor in a UI
// context on the CPU device: paging, Escape while counting, the mouse-pair
// indicator, and the editor's form and result.
#include "CountTestSupport.h"

#include "rocket/Core/Dictionary.h"
#include "rocket/Core/Element.h"
#include "viewer/documents/qixvImageGrid.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvMenu.h"
#include "viewer/tools/qixvCountTracker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Runs the count windows against the gui files of the source tree. A test calls MakeTracker,
// MakeEditor or both, since SetUp creates neither window.
class CountWindowTest : public qixvguitest::GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    const std::filesystem::path gui = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui";
    // The files must be in the test's gui folder before a window loads its document from there.
    // Without overwrite_existing, copy_file would throw on a file that is already present.
    for (const char* name : {"counttracker.rml", "counttrackercolumneditor.rml", "counttracker.rcss", "base.rcss",
                             "window-lo.css", "datagrid.rcss", "toolbarbuttons.rcss", "dialogs.rcss", "menu.rml", "menu.rcss"})
      std::filesystem::copy_file(gui / name, folder / "gui" / name, std::filesystem::copy_options::overwrite_existing);
    StartContext(1280, 800);
  }
  void TearDown() override
  {
    // Both windows were loaded into the base fixture's context, so they are released before the
    // base tears down.
    editor.reset();
    tracker.reset();
    GuiContextTest::TearDown();
  }

  void MakeTracker()
  {
    tracker = std::make_unique<qixvCountTracker>(nullptr, settings, languages);
    tracker->Load(context);
    tracker->Show(1, false, false);
  }
  // Loads the editor without showing it; Open makes it visible.
  void MakeEditor()
  {
    editor = std::make_unique<qixvCountTrackerColumnEditor>(nullptr, settings, languages);
    editor->Load(context);
  }
  Rocket::Core::Element* Editor(const char* id) const
  {
    return qixvGui::FindDescendantById(editor->GetDocument(), id);
  }
  // A failed ASSERT_NE leaves only this helper, so the calling test carries on after the failure
  // is recorded.
  static void Click(Rocket::Core::Element* element)
  {
    ASSERT_NE(element, nullptr);
    Rocket::Core::Dictionary parameters;
    parameters.Set("button", 0);
    element->DispatchEvent("click", parameters, true);
  }
  static void Change(Rocket::Core::Element* element, const char* value)
  {
    SetFormControlValue(element, value);
    // Sent by hand after the value is set, so that the handlers of the change event find the new
    // value.
    element->DispatchEvent("change", Rocket::Core::Dictionary(), false);
  }

  std::unique_ptr<qixvCountTracker> tracker;
  std::unique_ptr<qixvCountTrackerColumnEditor> editor;
};

// The element's own "display" property as text.
std::string DisplayOf(Rocket::Core::Element* element)
{
  // Empty text means that nothing was set on the element itself, even if a style sheet gives it a
  // display. This lets a test tell a value set by the window's code from one in the sheet.
  const Rocket::Core::Property* display = element->GetLocalProperty("display");
  return display != nullptr ? display->ToString() : std::string();
}

// Records the editor's result. The call counter shows whether a click on Confirm or Cancel
// reported anything, which the stored values alone could not tell.
struct EditedColumn final : public qixvCountTrackerColumnEditorListener {
  void OnColumnEdited(const qixString& c, const qixString& k, std::int32_t i) override
  {
    caption = c;
    kind = k;
    index = i;
    ++calls;
  }
  qixString caption, kind;
  std::int32_t index = -1;
  int calls = 0;
};

}  // namespace

TEST_F(CountWindowTest, PagesSixtyRowsAtATime)
{
  MakeTracker();
  struct Case {
    std::int32_t rows;
    const char* text;
  };
  // A page holds 60 rows: 60 fill one page exactly and show no paging, 61 need two pages and 121
  // need three. The single row comes last to check that the paging disappears again after a long
  // list.
  for (const Case& c : {Case{60, ""}, Case{61, "1 / 2"}, Case{121, "1 / 3"}, Case{1, ""}}) {
    tracker->SetRowCount(c.rows);
    EXPECT_EQ(tracker->IsPaginationShown(), c.rows > 60) << c.rows;
    EXPECT_EQ(tracker->GetPageText(), c.text) << c.rows;
  }
  EXPECT_NE(qixvGui::FindDescendantById(tracker->GetDocument(), "paginationRight"), nullptr);
}

TEST_F(CountWindowTest, EscapeStopsCountingAndModifiersChooseThePair)
{
  MakeTracker();
  qixvCountToolbar& toolbar = tracker->GetToolbar();
  ASSERT_NE(toolbar.GetMouseIndicator(), nullptr);
  EXPECT_FALSE(qixvGui::IsShownInWindow(toolbar.GetMouseIndicator()));
  // Without a document the buttons are off.
  tracker->Update(*device);
  // Only the button is disabled: ToggleCounting below is called directly and still starts counting
  // without a document.
  EXPECT_FALSE(toolbar.FindButton("ctcount")->enabled);
  tracker->OnModifierKeys(1);  // not counting: nothing
  EXPECT_EQ(toolbar.GetMousePairClass(), "countMouse mouseRedBlue");
  tracker->ToggleCounting();
  EXPECT_TRUE(tracker->IsCounting());
  EXPECT_TRUE(qixvGui::IsShownInWindow(toolbar.GetMouseIndicator()));
  // The indicator is a block while counting and gone otherwise; the style
  // sheet places it beside the buttons.
  EXPECT_EQ(DisplayOf(toolbar.GetMouseIndicator()), "block");
  EXPECT_EQ(toolbar.FindButton("ctcount")->iconIndex, 1);
  // The keys are bits, and bit 1 wins over bit 2: 3 has both set and still gives green and yellow.
  // The 0 at the end checks that releasing the keys brings back red and blue.
  const std::pair<int, const char*> pairs[] = {{1, "countMouse mouseGreenYellow"},
                                               {3, "countMouse mouseGreenYellow"},
                                               {2, "countMouse mouseWhiteBlack"},
                                               {0, "countMouse mouseRedBlue"}};
  for (const auto& [keys, expected] : pairs) {
    tracker->OnModifierKeys(keys);
    EXPECT_EQ(toolbar.GetMousePairClass(), expected) << keys;
  }
  Rocket::Core::Dictionary other;
  // A different key goes first, to show that counting does not stop on just any keyup.
  other.Set("key_identifier", 72);
  tracker->GetDocument()->DispatchEvent("keyup", other, false);
  EXPECT_TRUE(tracker->IsCounting());
  Rocket::Core::Dictionary escape;
  escape.Set("key_identifier", 81);
  tracker->GetDocument()->DispatchEvent("keyup", escape, false);
  EXPECT_FALSE(tracker->IsCounting());
  EXPECT_FALSE(qixvGui::IsShownInWindow(toolbar.GetMouseIndicator()));
  EXPECT_EQ(DisplayOf(toolbar.GetMouseIndicator()), "none");
  // A second Escape must leave counting off; a handler that toggled would switch it on again.
  tracker->GetDocument()->DispatchEvent("keyup", escape, false);
  EXPECT_FALSE(tracker->IsCounting());
}

// The kind is the type followed by one digit per class in the order red, blue, green, yellow,
// white, black. Elements 0 and 4 are red and white, which gives "density100010".
TEST_F(CountWindowTest, EditorBuildsDensityFromRedAndWhite)
{
  MakeEditor();
  EditedColumn result;
  editor->Open(&result, "", "", 0);
  EXPECT_TRUE(editor->IsVisible());
  EXPECT_EQ(qixvDataView::TextContent(Editor("title")), "[CountEditorNewColumn]");
  Rocket::Core::Element* confirm = Editor("columnConfigConfirmBtn");
  EXPECT_TRUE(confirm->IsClassSet("disabled"));
  // The disabled look is not enough: a click must also report nothing while name and classes are
  // missing.
  Click(confirm);
  EXPECT_EQ(result.calls, 0);
  Change(Editor("columnConfigCountName"), "Dense");
  EXPECT_TRUE(confirm->IsClassSet("disabled"));  // no numerator class yet
  Change(Editor("columnConfigCountType"), "density");
  EXPECT_FALSE(qixvGui::IsShownInWindow(Editor("columnConfigCountRatioDen")));
  EXPECT_TRUE(qixvGui::IsShownInWindow(Editor("columnConfigCountDensityDen")));
  Click(editor->GetClassElement(0));
  Click(editor->GetClassElement(4));
  // Elements 6 to 11 are the denominator classes, which a density does not use, so this click adds
  // no digit to the kind.
  Click(editor->GetClassElement(7));  // a hidden denominator class plays no part
  EXPECT_FALSE(confirm->IsClassSet("disabled"));
  Click(confirm);
  EXPECT_EQ(result.calls, 1);
  EXPECT_EQ(result.kind, "density100010");
  EXPECT_EQ(result.caption, "Dense");
  EXPECT_EQ(result.index, 0);
  EXPECT_FALSE(editor->IsVisible());
}

TEST_F(CountWindowTest, EditorsNameFieldAndTypeListAreDrawnInBoxes)
{
  // Before, the name field was bare text and the opened type list laid its
  // two entries as bare text over the class buttons.
  MakeEditor();
  EditedColumn result;
  editor->Open(&result, "", "", 0);
  // Brings the styles up to date before the computed values are read below.
  context->Update();
  Rocket::Core::Element* name = Editor("columnConfigCountName");
  Rocket::Core::Element* type = Editor("columnConfigCountType");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(type, nullptr);
  for (Rocket::Core::Element* field : {name, type}) {
    SCOPED_TRACE(std::string(field->GetId()));
    // Alpha 255 is fully opaque, so nothing underneath shows through the field.
    EXPECT_EQ(field->GetComputedValues().background_color.alpha, 255);
    EXPECT_GT(field->GetComputedValues().border_width[0], 0.0f);
  }
  // The list that drops down is an element of its own, so its background is checked separately
  // from the field's.
  Rocket::Core::Element* box = qixvguitest::SelectBoxOf(type);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetComputedValues().background_color.alpha, 255);
}

TEST_F(CountWindowTest, EditorOpensAnExistingColumn)
{
  MakeEditor();
  EditedColumn result;
  editor->Open(&result, "Ki|67", "density010000", 3);
  EXPECT_EQ(qixvDataView::TextContent(Editor("title")), "[CountEditorEditColumn]");
  // Six numerator classes are followed by six denominator classes. "density010000" sets only the
  // second digit, so element 1 alone is selected.
  for (std::int32_t i = 0; i < 12; ++i)
    EXPECT_EQ(qixvCountTrackerColumnEditor::IsSelected(editor->GetClassElement(i)), i == 1) << i;
  EXPECT_EQ(GetSelectValue(Editor("columnConfigCountType")), "density");
  Change(Editor("columnConfigCountType"), "ratio");
  // The numerator choice survives the change of type. Element 8 is the third denominator class, so
  // the digits become 010000 followed by 001000.
  Click(editor->GetClassElement(8));
  Click(Editor("columnConfigConfirmBtn"));
  // The separators of the stored columns never reach an id.
  EXPECT_EQ(result.caption, "Ki67");
  EXPECT_EQ(result.kind, "ratio010000001000");
  EXPECT_EQ(result.index, 3);
  // Cancel tells nothing.
  editor->Open(&result, "x", "ratio100000000000", 0);
  // The count stays at 1 from the confirm above, so closing with Cancel reported no second result.
  Click(Editor("columnConfigCancelBtn"));
  EXPECT_EQ(result.calls, 1);
  EXPECT_FALSE(editor->IsVisible());
}

TEST_F(CountWindowTest, ColumnMenuEditsDuplicatesAndRemovesUserColumns)
{
  MakeTracker();
  MakeEditor();
  // The lambda looks the editor up when it is called, so the tracker keeps no pointer of its own
  // from this link.
  tracker->SetLinks({nullptr, nullptr, [this] { return editor.get(); }});
  tracker->OnColumnEdited("Ki67", "ratio110000001000", 0);
  // The user column sits between the fixed "area" and "new" columns, which puts it at index 1.
  ASSERT_EQ(tracker->GetColumnCount(), 3);
  tracker->SetMenuColumn(1);
  tracker->OnMenuItem(&tracker->GetColumnMenu(), "duplicateColumn", 0, nullptr, nullptr);
  // Index 0 asks for a new column, as "area" at 0 can never be edited. The form is already filled
  // in, so it can be confirmed as it stands, and the copy lands before "new" at index 2.
  EXPECT_EQ(editor->GetEditIndex(), 0);
  Click(Editor("columnConfigConfirmBtn"));
  ASSERT_EQ(tracker->GetColumnCount(), 4);
  EXPECT_EQ(tracker->GetColumns()[2].caption, "Ki67");
  // The menu column is still 1, so this edits the first column and not the copy.
  tracker->OnMenuItem(&tracker->GetColumnMenu(), "editColumn", 0, nullptr, nullptr);
  EXPECT_EQ(editor->GetEditIndex(), 1);
  EXPECT_EQ(GetFormControlValue(Editor("columnConfigCountName")), "Ki67");
  Change(Editor("columnConfigCountName"), "Ki");
  Click(Editor("columnConfigConfirmBtn"));
  EXPECT_EQ(tracker->GetColumns()[1].caption, "Ki");
  // Removes the renamed column at index 1. The copy remains, which is why the saved text below
  // still says "Ki67".
  tracker->OnMenuItem(&tracker->GetColumnMenu(), "removeColumn", 0, nullptr, nullptr);
  EXPECT_EQ(tracker->GetColumnCount(), 3);
  EXPECT_EQ(settings.Get("windows\\counttracker", "columns").GetString(), "Ki67|ratio110000001000###");
  // An index outside the list does nothing.
  tracker->SetMenuColumn(9);
  tracker->OnMenuItem(&tracker->GetColumnMenu(), "removeColumn", 0, nullptr, nullptr);
  EXPECT_EQ(tracker->GetColumnCount(), 3);
}

// The grid rows' cell size is the grid's spacing, which the grid keeps in
// nanometres: 1000 µm cells are 1 mm² each, and the largest spacing (5000
// µm) fits (it overflowed when the nanometres were taken for micrometres).
TEST(CountTrackerGrid, TheCellSizeIsTheGridsSpacingInNanometres)
{
  // 2148 is the smallest whole size that overflows 32 bits when multiplied by 1000 twice:
  // 2,148,000,000 is above 2,147,483,647, while 2147 would still fit. The correct single
  // conversion gives 2,148,000 nm.
  for (const std::int32_t micrometres : {1, 1000, 2148, 5000}) {
    qixvImageGrid grid(nullptr);
    grid.SetImageGeometry(20000, 20000, 499.0f, 499.0f);
    grid.SetSpacing(micrometres);
    grid.OnSettingVariantChanged(qixvImageGrid::kShowSetting, qixVariant(true));
    const qixvCountTracker::GridSnapshot snapshot = qixvCountTracker::TakeSnapshot(grid);
    EXPECT_EQ(snapshot.cellSizeNm, micrometres * 1000) << micrometres << " µm";
  }
}
