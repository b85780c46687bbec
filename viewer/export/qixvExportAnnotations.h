#pragma once
// qixvExportAnnotations: the annotation-export window ("exportannotations").
// It writes the annotation states of one slide as a CSV table or as an
// annotation file (".qixa"), to a file or to the clipboard. The user picks
// the columns, the units of coordinates and measurements, the origin and
// the text encoding, and sees the first 2000 bytes of the output in the
// preview (qixvAnnotationTable.h builds the texts).
//
// Opened, modal, by the image document's export command (Alt+E, the export
// submenu's "exportannotations") through Open. "copy" puts the whole output
// on the clipboard, "save" asks for a file and writes it (CSV in the chosen
// encoding through WriteCsvFile; an annotation file always UTF-8 without a
// byte-order mark), both store the options and close; "cancel" closes
// without storing. A failed save is reported through the error reporter
// and leaves the window open (the earlier file stays whole).
//
// Stored options, in "windows\exportannotations": "format" ("csv",
// "qixa"), each column key (boolean), "measurementunit" and "coordunit"
// ("pixels", "mm", "um", "nm"), "origin", "encoding" ("local", "utf8bom",
// "utf8"), "visible".
//
// The annotation list and the image are borrowed from the document of the
// last opening and must outlive the window's use of them (the window is
// modal while open). Main thread only.
#include "viewer/export/qixvAnnotationTable.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <functional>
#include <memory>
#include <vector>

class qixImage;
class qixvImageDocument;
class qixvState;
class qixException;

class qixvExportAnnotations final : public qixvGuiWindow {
 public:
  // The save dialog: (file out, file kind, title key, proposed name,
  // default extension); false when cancelled.
  using SaveDialog = std::function<bool(qixString& file, std::int32_t kind, const qixString& titleKey,
                                        const qixString& proposed, const qixString& extension)>;
  using ErrorReporter = std::function<void(const qixException& error)>;

  // Not addressable by name.
  qixvExportAnnotations(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);

  qixString GetName() const override { return "exportannotations"; }
  // Icon "exportAnno"; "click" on "save", "copy", "cancel"; "change" on the
  // check boxes and choices; Escape closes without storing.
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  // Closes the window, without storing, once the document it was opened
  // for has gone (a closed tab or slide): what it shows lived in it.
  void Update(qixvRenderDevice& device) override;

  // The document's states and image, its owner's save dialog and error
  // line; then Open.
  void OpenFor(qixvImageDocument& document);
  // The source of the texts without showing (tests and OpenFor).
  void SetSource(const std::vector<std::unique_ptr<qixvState>>* states, qixImage* image, SaveDialog dialog,
                 ErrorReporter reporter);
  // LoadOptions, UpdatePreview(true), then shown modal at the front with
  // the toolbar button on.
  void Open();

  void LoadOptions();
  void SaveOptions();
  // Rebuilds the output and the preview; shows the CSV options only for
  // CSV and, when they changed or with force, fits the window's height.
  void UpdatePreview(bool force);
  void BuildOutput();
  // Asks for the file and writes the output; false when cancelled. Throws
  // the file layer's qixException when the file cannot be written.
  bool Save();
  // With store, SaveOptions; empties the preview, hides the window, turns
  // the toolbar button off and stores "visible" false.
  void Close(bool store);

  // The choices as the controls hold them.
  bool IsCsv() const;
  qixString GetUnitName(const qixString& group, bool display) const;
  qixString GetOrigin() const;
  qixString GetEncoding() const;
  qixvAnnotationTableOptions GetTableOptions() const;
  const qixString& GetOutput() const { return m_output; }

 private:
  Rocket::Core::Element* Find(const qixString& id) const;
  bool IsChecked(const qixString& id) const;
  void Check(const qixString& id, bool checked);
  std::vector<const qixAnnotationState*> States() const;
  void FitHeight(bool csv);
  // True (and the source dropped) when the document of OpenFor has gone.
  bool SourceGone();

  const std::vector<std::unique_ptr<qixvState>>* m_states = nullptr;
  qixImage* m_image = nullptr;
  SaveDialog m_dialog;
  ErrorReporter m_reporter;
  // The document of OpenFor while it lives; not tracked for SetSource.
  std::weak_ptr<int> m_sourceAlive;
  bool m_sourceTracked = false;
  qixString m_output;
  bool m_loading = false;
};
