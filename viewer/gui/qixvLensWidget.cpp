/*
 * Shows the current magnification as text with a coloured band, and offers a menu of zoom levels.
 * One table drives the menu entries, their visibility and the zoom a pick leads to. With a known
 * lens magnification the objective rows apply, without one (0) the percent rows. UpdateLensText
 * stores the magnification and scale it last displayed, and UpdateLensMenu sets its check marks
 * from them, so the text must be updated first. A larger scale means a view further out, hence the
 * divisions by scale throughout.
 */
#include "viewer/gui/qixvLensWidget.h"

#include "foundation/qixUnits.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"

#include <limits>

namespace {

// The factor is a magnification in the "lens" rows, a fraction of full size in the "perc" rows
// (0.25 for 25%) and 0 for the overview.
struct LensRow {
  const char* id;
  const char* icon;
  const char* caption;  // null: the overview caption
  const char* key;
  float factor;
};

// Rows may share a key when UpdateLensMenu does not show them together: "7" serves 63x, 80x and
// 200%. The row order is also the menu's order.
constexpr LensRow kLensRows[] = {
    {"lensoverview", "lensoverview", nullptr, "0", 0.0f},
    {"lens125", "lens125", "1.25x", "1", 1.25f},
    {"lens25", "lens25", "2.5x", "2", 2.5f},
    {"lens5", "lens5", "5x", "3", 5.0f},
    {"lens10", "lens10", "10x", "4", 10.0f},
    {"lens20", "lens20", "20x", "5", 20.0f},
    {"lens40", "lens40", "40x", "6", 40.0f},
    {"lens63", "lens80", "63x", "7", 63.0f},
    {"lens80", "lens80", "80x", "7", 80.0f},
    {"lens126", "lens160", "126x", "8", 126.0f},
    {"lens160", "lens160", "160x", "8", 160.0f},
    {"lens252", "lens160", "252x", "9", 252.0f},
    {"lens320", "lens160", "320x", "9", 320.0f},
    {"perc3125", "lensoverview", "3.125%", "1", 0.03125f},
    {"perc625", "lensoverview", "6.25%", "2", 0.0625f},
    {"perc125", "lensoverview", "12.5%", "3", 0.125f},
    {"perc25", "lensoverview", "25%", "4", 0.25f},
    {"perc50", "lensoverview", "50%", "5", 0.5f},
    {"perc100", "lensoverview", "100%", "6", 1.0f},
    {"perc200", "lensoverview", "200%", "7", 2.0f},
    {"perc400", "lensoverview", "400%", "8", 4.0f},
    {"perc800", "lensoverview", "800%", "9", 8.0f},
};

// The overview's id starts with "lens" too; its zero factor keeps it out.
bool IsObjectiveRow(const LensRow& row) { return qixString(row.id).rfind("lens", 0) == 0 && row.factor != 0.0f; }
bool IsPercentRow(const LensRow& row) { return qixString(row.id).rfind("perc", 0) == 0; }
// Entries shown only for a 63x objective, and those shown only without.
bool Is63Row(const LensRow& row) { return row.factor == 63.0f || row.factor == 126.0f || row.factor == 252.0f; }
// Not the opposite of Is63Row: for 20x both are false, and the row suits either kind of objective.
bool IsNot63Row(const LensRow& row)
{
  return row.factor == 80.0f || row.factor == 160.0f || row.factor == 320.0f;
}

constexpr const char* kBandClasses[] = {"lensbandhidden",    "lensbandblack",      "lensbandorange",
                                        "lensbandred",       "lensbandyellow",     "lensbandgreen",
                                        "lensbandlightblue", "lensbandcobaltblue", "lensbandwhite"};

}  // namespace

qixvLensWidgetBase::qixvLensWidgetBase(const qixLanguageManager* languages)
    : m_overviewCaption(languages != nullptr ? languages->GetTerm("Overview") : qixString("[Overview]"))
{
}

std::vector<qixvMenuItem> qixvLensWidgetBase::MakeLensMenuItems(const qixString& overviewCaption)
{
  std::vector<qixvMenuItem> items;
  for (const LensRow& row : kLensRows)
    items.push_back(
        qixvMenu::MakeItem(row.id, row.icon, row.caption != nullptr ? row.caption : overviewCaption, row.key, ""));
  return items;
}

// An unknown id gives 0, the same as the overview, so ZoomToLensItem treats the two alike.
float qixvLensWidgetBase::GetLensFactor(const qixString& id)
{
  for (const LensRow& row : kLensRows)
    if (id == row.id) return row.factor;
  return 0.0f;
}

// For a 63x lens the list ends in 63, 126, 252, for other lenses in 80, 160, 320. Without a lens
// it holds fractions from 0.03125 to 8. The overview is in neither.
std::vector<float> qixvLensWidgetBase::GetLensMagnifications(float lens)
{
  std::vector<float> list;
  for (const LensRow& row : kLensRows) {
    if (lens != 0.0f) {
      if (!IsObjectiveRow(row) || (lens == 63.0f ? IsNot63Row(row) : Is63Row(row))) continue;
    } else if (!IsPercentRow(row)) {
      continue;
    }
    list.push_back(row.factor);
  }
  return list;
}

// A 40x lens at scale 2 shows 20; without a lens, scale 4 shows 25%.
qixString qixvLensWidgetBase::LensText(float lens, float scale)
{
  const float m = lens / scale;
  if (m != 0.0f) return FormatDecimal(m, true);
  return FormatDecimal(100.0f / scale) + "%";
}

const char* qixvLensWidgetBase::BandClass(float m)
{
  if (m == 0.0f) return kBandClasses[0];
  if (m < 1.875f) return kBandClasses[1];
  if (m < 3.75f) return kBandClasses[2];
  if (m < 7.5f) return kBandClasses[3];
  if (m < 15.0f) return kBandClasses[4];
  if (m < 25.0f) return kBandClasses[5];
  if (m <= 50.0f) return kBandClasses[6];
  if (m <= 90.0f) return kBandClasses[7];
  return kBandClasses[8];
}

void qixvLensWidgetBase::UpdateLensText(Rocket::Core::Element* text, Rocket::Core::Element* band,
                                        const qixvNavigator* navigator)
{
  if (navigator == nullptr) return;
  const float lens = navigator->GetLensMagnification();
  const float s = navigator->GetPosition().scale;
  const float m = lens / s;
  // Both values are compared because without a lens m stays 0 while the scale, and so the
  // percentage, changes.
  if (m == m_magnification && s == m_scale) return;
  m_magnification = m;
  m_scale = s;
  if (text != nullptr) {
    text->SetInnerRML(LensText(lens, s).c_str());
    text->SetClass("lenstextcolornormal", s >= 1.0f);
    text->SetClass("lenstextcolordigitalzoom", s < 1.0f);
  }
  if (band != nullptr) {
    for (const char* name : kBandClasses) band->SetClass(name, false);
    band->SetClass(BandClass(m), true);
  }
}

void qixvLensWidgetBase::UpdateLensMenu(qixvMenu& menu, const qixvNavigator* navigator) const
{
  if (navigator == nullptr) return;
  const float lens = navigator->GetLensMagnification();
  const float fit = navigator->ImageFitScale();
  const float minimum = navigator->GetMinimumScale();
  if (lens != 0.0f) {
    // The fit scale gives the lowest magnification, the minimum scale the highest: lens 40, fit 32
    // and minimum 0.5 allow 1.25x to 80x.
    const float lo = lens / fit, hi = lens / minimum;
    for (const LensRow& row : kLensRows) {
      if (IsObjectiveRow(row)) {
        menu.SetItemChecked(row.id, m_magnification == row.factor);
        bool visible = lo <= row.factor && row.factor <= hi;
        if (Is63Row(row)) visible = visible && lens == 63.0f;
        if (IsNot63Row(row)) visible = visible && lens != 63.0f;
        menu.SetItemVisible(row.id, visible);
      } else if (IsPercentRow(row)) {
        menu.SetItemVisible(row.id, false);
      }
    }
  } else {
    // At scale 4 p is 25, which checks the 25% row; the match must be exact, so between two steps
    // nothing is checked.
    const float p = 100.0f / m_scale, lo = 100.0f / fit, hi = 100.0f / minimum;
    for (const LensRow& row : kLensRows) {
      if (IsPercentRow(row)) {
        const float percent = 100.0f * row.factor;
        menu.SetItemChecked(row.id, p == percent);
        menu.SetItemVisible(row.id, lo <= percent && percent <= hi);
      } else if (IsObjectiveRow(row)) {
        menu.SetItemVisible(row.id, false);
      }
    }
  }
  // Neither row test accepts the overview, so the loops above leave it alone.
  menu.SetItemVisible("lensoverview", true);
  menu.SetItemChecked("lensoverview", false);
}

void qixvLensWidgetBase::ZoomToLensItem(const qixString& id, qixvNavigator* navigator)
{
  const float f = GetLensFactor(id);
  if (navigator == nullptr) return;
  navigator->ReleaseHold();
  const float lens = navigator->GetLensMagnification();
  // Lens 40 and "lens10" give scale 4, as does "perc25" without a lens. The overview has no scale
  // of its own and asks for infinity, which also avoids dividing by zero.
  const float target = f == 0.0f ? std::numeric_limits<float>::infinity() : (lens != 0.0f ? lens / f : 1.0f / f);
  navigator->ZoomTo(target, 30, true);
}

// ---------------------------------------------------------------------------
// The widget

qixvLensWidget::qixvLensWidget(qixSettingsManager* settings, const qixLanguageManager* languages,
                               qixvNavigator& navigator)
    : qixvWidget(settings), qixvLensWidgetBase(languages), m_navigator(navigator)
{
}

void qixvLensWidget::Build()
{
  m_text = AddElement("div", {0, m_navigator.GetLensMagnification() != 0.0f ? 2 : 5});
  m_band = AddElement("div", {2, 24});
  GetRoot()->SetId("lenswidgetbutton");
  GetRoot()->SetClass("widgetClickable", true);
  m_text->SetClass("lenstext", true);
  m_text->SetAttribute("tooltip", Rocket::Core::String("[LensTooltip]"));
  m_band->SetClass("lensband", true);
  // The base binds the root's "click" to the widget already; a second
  // binding would open the menu twice. The menu's entries are made when it
  // first opens (ShowMenu, then PrepareMenu for the slide's reach), not
  // with the widget, which comes in while a slide opens.
}

void qixvLensWidget::Update() { UpdateLensText(m_text, m_band, &m_navigator); }

// Receives the id of a menu entry and zooms to it before giving up the focus.
void qixvLensWidget::Hide(const qixString& itemId)
{
  ZoomToLensItem(itemId, &m_navigator);
  FocusParent();
}

void qixvLensWidget::ProcessEvent(Rocket::Core::Event& event)
{
  // Button 1 goes on to the base class; a click that opens the menu does not.
  if (event.GetType() == "click" && EventButton(event) != 1) {
    ShowMenu();
    return;
  }
  qixvWidget::ProcessEvent(event);
}
