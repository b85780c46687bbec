#pragma once
// qixvInfo: the image-information window ("info"), one per view. It lists
// what is known of the image of the active pane as heading/value rows
// (qixvInfoRows.h): origin, geometry, encoding, focus layers, server
// connection, scanner, colour profiles, dates, fluorescence filters and
// exposures, colour balance, scan times, focus score, the server's custom
// metadata, condenser, regulation, barcodes, the DICOM attributes of a
// DICOM slide and the further DICOM attributes listed in setting 93
// ("dicom", "additionaldicomtags": "(gggg,eeee);..." in hexadecimal).
// Items without a value make no row. A double click on a value puts its
// text on the clipboard.
//
// The window set hands every change of the active document over
// (SetDocument: the document's image, for a composed image the sub-image at
// the view centre); Fill rebuilds the rows only when the image changes.
//
// Texts: the built-in headings are translation keys that the GUI
// translates; values - and the plain headings of custom and DICOM rows -
// are set as the cells' text, never parsed as markup nor translated, so a
// slide's "[Key|x]" or "<b>" shows as typed. The few translation keys that
// values of our own carry ("[No]", "[ImageInfoPixels]", ...) are looked up
// while the value is composed.
//
// Errors: a qixException while the main rows are made ends them; it is
// reported once through the view as a "warning" and the rows made so far,
// the DICOM rows and the further DICOM rows still show. Rows marked guarded
// in qixvInfoContent.cpp are dropped silently when they fail. Custom
// metadata that does not parse gives no custom rows and a log line.
//
// Main thread only.
#include "viewer/gui/qixvDocumentWindow.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <functional>
#include <vector>

class qixException;
class qixImage;

// One row as the window shows it.
struct qixvInfoRow {
  qixString heading;        // a translation key, or plain text (literalHeading)
  bool literalHeading = false;
  qixString value;          // the final text of the value cell
  bool lines = false;       // "\n" in the value breaks the line
};

// Everything the rows of an image need besides the image.
struct qixvInfoSources {
  // Looks up the translation keys of composed values.
  std::function<qixString(const qixString&)> translate;
  // Setting 93's text (empty when unset or unreadable).
  qixString additionalDicomTags;
  // Hears the error that ended the main rows.
  std::function<void(const qixException&)> report;
};

// The rows of the image in window order (see qixvInfoContent.cpp).
std::vector<qixvInfoRow> MakeInfoRows(qixImage& image, const qixvInfoSources& sources);
// The rows of setting 93's items for a DICOM slide; none for other images.
// Items that are not "(gggg,eeee)" with four hexadecimal digits each are
// skipped.
std::vector<qixvInfoRow> MakeDicomTagRows(qixImage& image, const qixString& items);
// The exposure of the sub-image (-1 for the whole image): "10 ms (2x)",
// "10 ms", "2x" or empty. Exposure times are stored in microseconds.
qixString GetExposureText(qixImage& image, int subImage);
// The scanner model: its name, followed by " (code)" when the code is set
// too; the code alone without a name; null without either.
qixVariant GetHardwareModelText(qixImage& image);

class qixvInfo final : public qixvGuiWindow, public qixvDocumentWindow {
 public:
  // Addressable; the first Fill always builds.
  qixvInfo(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvInfo() override;
  qixString GetName() const override { return "info"; }
  // Icon "info"; the document's "resize" and "dblclick" come here.
  void BuildContent() override;
  // A double click on a value (or on a run of Chinese, Japanese or Korean
  // text inside it) copies the value's text; every event then goes to the
  // frame.
  void ProcessEvent(Rocket::Core::Event& event) override;

  // The window's show; a shown window fits its rows again (a hidden
  // document does not lay its text out).
  void Show(int mode, bool store, bool modal) override;
  using qixvGuiWindow::Show;

  // qixvDocumentWindow: Fill with the document's image (none for none).
  void SetDocument(qixvDocument* document) override;

  // The rows of the image, or the no-image text for none; nothing when the
  // image is the one shown. The window does not keep the image alive: the
  // document owns it.
  void Fill(qixImage* image);
  // Sizes the window to its rows: as wide as the widest value needs (up to
  // 800 dp), as tall as the rows at most.
  void FitToContent();

  const std::vector<qixvInfoRow>& GetRows() const { return m_rows; }
  qixImage* GetShownImage() const { return m_shown; }

 private:
  void ShowRows();
  qixString Translate(const qixString& text) const;

  qixImage* m_shown;
  std::vector<qixvInfoRow> m_rows;
};
