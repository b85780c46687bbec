#pragma once
// The viewer's input-method front end inside the GUI's text fields.
//
// Installed once when the UI library starts (qixvInstallTextInputIme), it
// gives every text field and text area:
// - the free-form style property "ime" "true": the window routes the input
//   method's composition to the focused element only while it has it;
// - a "candidatewindow" child, hidden until a composition offers
//   candidates;
// - a listener for "imemessage" (parameters "compositionstring",
//   "cursorpos", "nocandidates", "selectedcandidate", "candidate0"...):
//   the composition is drawn at the caret, the candidates are listed as
//   "div" entries of class "candidate" reading "1. ", "2. "... followed by
//   the candidate ("empty" when the parameter is missing), the selected one
//   with the pseudo-class "selected"; the window opens just under the
//   caret's line. A disabled field ignores the message;
// - the script classes: whenever the value is set, and on each message
//   with the composition before the value, the classes "cinput", "jinput"
//   and "kinput" are removed, then a Chinese or Japanese character adds the
//   class named by the translation of "[CJInputClass]", else a Hangul one
//   "kinput", else a full-width form again the translated class. Password
//   fields classify their bullets, so they never get a class.
// Main thread only.
#include "rocket/Core/Element.h"
#include "rocket/Core/Types.h"

void qixvInstallTextInputIme();

// The script classes of a text field for a text (see above).
void qixvUpdateInputClasses(Rocket::Core::Element* control, std::u16string_view text);
