#pragma once
// The ticked looks of the scale bar ("white" and "black"): a horizontal bar
// with six ticks (long at both ends, four short ones between), a value
// under each tick (i x N / 5 for the label's number N) and the unit behind
// the last value. The colours, tick heights and fonts come from the classes
// of gui/scalebar.rcss; the two looks differ only in their class words:
//   bar "scalebarWhite" / "scalebarBlack"
//   ticks "scalebarTickWhite" / "scalebarTickBlack" + "Long" or "Short"
//   values and unit "scalebarWhiteText" / "scalebarBlackText"
// Dragging, the menu and the placement are the base's
// (viewer/gui/qixvScaleBarElement.h). Main thread only.
#include "viewer/gui/qixvScaleBarElement.h"

class qixvTickedScaleBar final : public qixvScaleBarElement {
 public:
  qixvTickedScaleBar(Rocket::Core::Element* parent, qixSettingsManager* settings,
                     qixvScaleBarDragListener* listener, bool black)
      : qixvScaleBarElement(parent, settings, listener), m_black(black)
  {
  }
  ~qixvTickedScaleBar() override = default;
  qixvTickedScaleBar(const qixvTickedScaleBar&) = delete;
  qixvTickedScaleBar& operator=(const qixvTickedScaleBar&) = delete;

  qixString GetStyleName() const override { return m_black ? "black" : "white"; }
  bool IsBlack() const { return m_black; }

  // Puts the unit 6 pixels behind the last value's text; nothing before
  // the values were written.
  static void PlaceUnit(Rocket::Core::Element* container);

 protected:
  // A "div" of class "tickedscalebarcontainer" holding TickedScaleBarMarkup.
  void CreateElement(Rocket::Core::Element* parent, const qixString& id) override;
  // The six values from the label's leading number and the unit from the
  // text behind its first space (the whole text without one).
  void SetText(Rocket::Core::Element* element, const qixString& text) override;
  // The bar L pixels long: tick i at (i x L) / 5 pixels (whole division),
  // its value 48 dp to the left of it (the values are centred in 96 dp).
  void SetWidth(Rocket::Core::Element* element, std::int32_t width) override;
  // PlaceUnit again: the values' new places are known only after the
  // layout that followed a change, so the unit follows one frame later.
  void OnFrame(Rocket::Core::Element* element) override { PlaceUnit(element); }

 private:
  bool m_black;
};

// The inner markup of a ticked bar's container, black or white.
qixString TickedScaleBarMarkup(bool black);
// The value labels of a label text: i x N / 5 for i = 0 ... 5 with the
// text's leading number N (0 without one), as FormatDecimal writes them.
std::vector<qixString> TickedScaleBarValues(const qixString& text);
// The unit of a label text: behind the first space, else the whole text.
qixString TickedScaleBarUnit(const qixString& text);
