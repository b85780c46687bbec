#pragma once
// qixvExportReport: the report dialog ("exportreport"). The user gives the
// report's title, introduction and conclusion, chooses the parts (contents,
// overview, slide images, counts with a name per colour class of count
// marks) and the paper; "exportReport" asks for the PDF file and hands
// everything to the image document (StartReportExport), then closes.
//
// Stored in "windows\exportreport": "paper" ("a4", "letter"), "contents",
// "overview", "slide" (booleans), "count\count0" to "count\count5" (the
// names of classes 9 to 14, the translated default stored in place of an
// empty name), "visible".
//
// A slide that forbids copying and exporting is refused at Open. The
// document is borrowed from Open to Close, or until it goes (DocumentGoing:
// Ctrl+W closes a tab even while this modal dialog stands). Main thread
// only.
#include "viewer/gui/qixvGuiWindow.h"

#include <functional>
#include <map>
#include <vector>

class qixImage;
class qixvCountModel;
class qixvImageDocument;

class qixvExportReport final : public qixvGuiWindow {
 public:
  // The save dialog: (file out, title key, proposed name); false when
  // cancelled. Missing: the document owner's PDF dialog.
  using SaveDialog = std::function<bool(qixString& file, const qixString& titleKey, const qixString& proposed)>;

  qixvExportReport(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  qixString GetName() const override { return "exportreport"; }
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Prepares the dialog for the document and shows it; false (nothing
  // shown) for a slide that forbids exporting.
  bool Open(qixvImageDocument& document);
  void Close();
  // The document is going (its pane emptied or its tab closed): when it is
  // the dialog's, the dialog forgets it and closes; a later export starts
  // nothing.
  void DocumentGoing(const qixvImageDocument* document);
  qixvImageDocument* GetReportDocument() const { return m_document; }
  void SetSaveDialog(SaveDialog dialog) { m_dialog = std::move(dialog); }
  // The view's count tracker, whose rows say which classes have marks in
  // containers (missing or null: a model of the dialog's own reads them).
  void SetCountTracker(std::function<const qixvCountModel*()> tracker) { m_tracker = std::move(tracker); }

  // The slide images of the image's parts.
  static std::vector<qixImage*> CollectSlideImages(qixImage* image);
  // Class i + 9 -> the name of input i (the translated default when empty),
  // stored as it goes.
  std::map<std::int32_t, qixString> ReadCountNames();
  // Runs the export button's work; answers whether a report was started.
  bool StartExport();

 private:
  Rocket::Core::Element* Find(const qixString& id) const;
  bool IsChecked(const qixString& id) const;
  void SetChecked(const qixString& id, bool checked);
  qixString Value(const qixString& id) const;
  qixString DefaultCountName(std::size_t index) const;
  void SaveSettings();

  qixvImageDocument* m_document = nullptr;
  std::vector<Rocket::Core::Element*> m_countInputs;
  SaveDialog m_dialog;
  std::function<const qixvCountModel*()> m_tracker;
};
