#pragma once
// qixvTooltip: the one tooltip of a view, the GUI document "tooltip.rml"
// whose body (id "annotationTag") is the visible box. The view decides when
// a tooltip is due and what it says; this class turns the markup into the
// document's content, sizes the box for the kind of content and places it
// near the mouse without leaving the view.
//
// Kinds, by the first of these ids found in the content:
//   "tooltipPreview"  a tab preview: box id "tooltipPrev", no classes,
//                     834 dp wide, automatic height;
//   "tagtext"         an element's tooltip text: box id "annotationTag", no
//                     classes, as wide as the text (at most 1000 px), the
//                     text's own "height";
//   "tagtextpadded"   an annotation's tooltip: box id "annotationTag",
//                     class "tooltip", as wide as the rightmost span edge,
//                     automatic height;
//   none of them      a plain tooltip: 512 dp wide, as tall as its text, the
//                     box unchanged.
// The markup is shown as given: whoever builds it escapes what came from
// users (titles, details, names) before it gets here.
//
// Main thread only; lives as long as the view's GUI context.
#include "foundation/qixString.h"

#include <cstdint>

namespace Rocket::Core {
class Context;
class Element;
class ElementDocument;
}  // namespace Rocket::Core

class qixvTooltip final {
 public:
  // Loads "tooltip.rml" from the program's "gui" folder into the context
  // (hidden). Throws qixViewException 6 with the path when the file does
  // not load or lacks "annotationTag".
  explicit qixvTooltip(Rocket::Core::Context* context);
  ~qixvTooltip();
  qixvTooltip(const qixvTooltip&) = delete;
  qixvTooltip& operator=(const qixvTooltip&) = delete;

  // Replaces the content and lays the document out; the same markup again
  // changes nothing.
  void SetMarkup(const qixString& markup);
  // Moves the tooltip to the point (view pixels), at least 20 px inside the
  // view's right and bottom edges; the same point again changes nothing.
  void Place(std::int32_t x, std::int32_t y, std::int32_t viewWidth, std::int32_t viewHeight);
  // Shows the document without focus, or hides it.
  void Show(bool shown);
  // A captured frame shows no tooltip: hidden while capturing, shown again
  // afterwards when it is shown.
  void SetCapturing(bool capturing);
  // The request's minimum width in px (before the first SetMarkup of a
  // tooltip).
  void SetMinimumWidth(std::int32_t pixels);

  const qixString& GetMarkup() const { return m_markup; }
  std::int32_t GetLeft() const { return m_left; }
  std::int32_t GetTop() const { return m_top; }
  bool IsShown() const { return m_shown; }
  // How often the content was rebuilt (for the tests).
  std::int32_t GetBuilds() const { return m_builds; }
  Rocket::Core::ElementDocument* GetDocument() const { return m_document; }
  Rocket::Core::Element* GetBox() const { return m_box; }

 private:
  qixString m_markup;
  std::int32_t m_left = 0;
  std::int32_t m_top = 0;
  std::int32_t m_requestX = 0;
  std::int32_t m_requestY = 0;
  bool m_placed = false;
  bool m_shown = false;
  std::int32_t m_builds = 0;
  Rocket::Core::Context* m_context = nullptr;
  Rocket::Core::ElementDocument* m_document = nullptr;
  Rocket::Core::Element* m_box = nullptr;
};
