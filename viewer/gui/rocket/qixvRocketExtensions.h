#pragma once
// The viewer's additions to the GUI engine, installed once when the UI
// library starts, before any document loads:
// - the input-method front end of text fields (qixvTextInputIme.h);
// - check boxes of class "imagecontrolscheckbox" keep their clicks: a click
//   that toggles one reaches no ancestor (the image controls' panel acts
//   on clicks of its own).
// Main thread only.
void qixvInstallRocketExtensions();
