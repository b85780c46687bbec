#pragma once
// The viewer's additions to the GUI engine, installed once when the UI
// library starts, before any document loads:
// - the input-method front end of text fields (qixvTextInputIme.h);
// - check boxes of class "imagecontrolscheckbox" keep their clicks: a click
//   that toggles one reaches no ancestor (the image controls' panel acts
//   on clicks of its own).
// - drag clones: the clone of a browser entry (class "bdentry") shows as
//   selected ("bdselected") with the column widths of the dragged entry; an
//   element "filename" in the clone's document lets its text overflow.
// Main thread only.
void qixvInstallRocketExtensions();
