#pragma once
// Lays out the boxes of documents: block and inline formatting, floats,
// relative, absolute and fixed positioning, as CSS 2.1 describes them.
//
// A document is laid out as an absolutely positioned box in its context
// (whose size is its containing block); with "width: auto" it fills the
// context's width. Afterwards every element has its boxes (several for an
// inline element that wraps) and its offset from its offset parent: the
// DOM parent for boxes in the flow, the containing block for absolute
// boxes and none for fixed ones.
//
// Relayout is incremental: an element whose style or content changed is
// marked (Element::DirtyLayout) and the next layout formats the smallest
// subtree around it whose own box cannot change: an absolutely positioned
// or fixed element, a box with a fixed width and height that starts a
// formatting context of its own (overflow other than visible, or an
// inline-block with such overflow), or an in-flow block whose own style did
// not change, whose floats and margins stay inside it and whose width comes
// from its containing block (a row of a list), with a fixed height or an
// auto height that its new content keeps. When such a block's new content
// would move or size it or reach its neighbours (a float growing out of
// it, a margin collapsing through an edge, a new height), the whole
// document is laid out instead. Main thread only.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class LayoutEngine {
 public:
  // Formats what is dirty in the document; nothing when nothing is.
  static void UpdateDocumentLayout(ElementDocument* document);
  // Formats the whole document.
  static void FormatDocument(ElementDocument* document);
  // Formats one element and its subtree on their own, as an inline-block
  // in a containing block of the given size: its content box is
  // `content_width` wide when that is not negative, else as wide as its
  // style says, or shrinks to fit. The element's offset is left to the
  // caller. Replaced elements use this for the parts that hold content
  // (the value and the options of a select box).
  static void FormatElement(Element* element, const Vector2f& containing_block,
                            float content_width = -1);
  // Marks an element and its subtree as laid out: for the parts that a
  // replaced element places itself (SetBox and SetOffset), whose style
  // changes would otherwise leave them waiting for a layout forever.
  static void SetLaidOut(Element* element);

 private:
  // Gathers the relayout roots of the dirty elements and clears the marks
  // on the way.
  static void CollectRoots(Element* element, ElementDocument* document,
                           std::vector<Element*>& roots);
};

}  // namespace Rocket::Core
