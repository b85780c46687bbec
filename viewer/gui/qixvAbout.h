#pragma once
// The about window ("about", icon "info"): the program's name and version
// with its regulatory marking ("aboutviewerversion", the long marking as
// tooltip), the build date ("aboutviewerdate"), the maker's copyright line
// ("copyrightinfo"); the test-build line "betainfo" is never shown.
//
// Entry point for the view: the window set shows it by name ("about").
// Main thread only.
#include "viewer/gui/qixvGuiWindow.h"

class qixvAbout final : public qixvGuiWindow {
 public:
  // Addressable.
  qixvAbout(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);

  qixString GetName() const override { return "about"; }
  // Fills the document once, after it was loaded.
  void BuildContent() override;

  // "[AppName] [AppVersion] (RUO)" and its long form.
  static qixString ShortVersionLine();
  static qixString LongVersionLine();
  // The program's version block's "LegalCopyright"; "Copyright © " and its
  // "CompanyName" when the block has none.
  static qixString CopyrightLine();
};
