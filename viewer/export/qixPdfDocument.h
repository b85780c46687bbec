#pragma once
// The PDF layer of the reports: one libharu document with embedded
// TrueType system fonts, pages of libharu's predefined sizes and a few
// drawing operations on a page - multi-line text in a box with word
// wrapping and the East Asian no-break rules, one-line text shortened with
// an ellipsis, filled rectangles and images - and saving into a file.
//
// Units are PDF points (1/72 inch), origin at the bottom-left corner of the
// page, y upwards.
//
// Fonts: one slot per writing system, each a TrueType face that fontconfig
// finds (GetSystemTrueTypeFont): 0 Latin and everything that is not
// Chinese, Japanese or Korean (DejaVu Sans), 1 Chinese (WenQuanYi Zen Hei),
// 2 Japanese (IPAGothic), 3 Korean (NanumGothic). Text is cut into runs by
// qixTextWrapper: each Chinese, Japanese or Korean character is a run of its
// slot, everything else runs in slot 0 (Cyrillic, Greek and Latin Extended
// included). A slot's font is loaded (and embedded) only when a text uses
// it; a script whose font is missing is drawn in slot 0 (one log line per
// document and slot), so a missing CJK font never fails a Latin text. A
// missing slot-0 font fails the text operation with 0x4C03.
//
// Errors: qixPdfException (foundation/qixException.h). 0x4C00 carries libharu's description of an error
// it reported: the error handler only records the error, and the layer
// throws once the libharu call has returned (no exception crosses libharu's
// C frames). 0x4C01: a run's font is not loaded (message: the font path).
// 0x4C02: DrawImage with a mode other than 0 or 1. 0x4C03: no usable font
// file for slot 0, or a font file that is neither ".ttf" nor ".ttc".
// Images that cannot be encoded throw the image layer's exceptions; Save
// throws the file layer's (3: cannot create, 5: cannot write).
//
// Lifecycle: construct, AddPage, draw (earlier pages stay drawable), Save,
// destroy. Pages are values valid while their document lives. One thread
// at a time; no locks.
#include "files/qixFilename.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixString.h"

#include <hpdf.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <vector>

class qixImage;
class qixTextWrapper;

struct qixPdfRect {
  float left = 0;
  float bottom = 0;
  float right = 0;
  float top = 0;
  float Width() const { return right - left; }
  float Height() const { return top - bottom; }
};

struct qixPdfTextRun {
  std::int32_t slot = 0;  // 0 to 3
  qixString text;         // UTF-8
};

struct qixPdfFittedText {
  qixString text;
  float width = 0;
};

struct qixPdfSize {
  float width = 0;
  float height = 0;
};

// libharu's English description of its error number; "Unknown error" for
// numbers it does not list.
qixString PdfErrorText(std::uint32_t error);

// The characters a line must not end with, and those it must not begin
// with (one UTF-8 character each).
bool IsPdfNoLineEndCharacter(const qixString& character);
bool IsPdfNoLineStartCharacter(const qixString& character);

class qixPdfDocument;

// A text broken into lines for one font size and box width (LayoutText),
// drawn a range of lines at a time (DrawLaidOutText), so that a text that
// runs over many pages is laid out once. Valid for the pages of the
// document whose page laid it out.
class qixPdfTextLayout {
 public:
  std::uint64_t GetLineCount() const { return lines.size(); }
  float GetFontSize() const { return fontSize; }

 private:
  friend class qixPdfPage;
  struct Line {
    std::vector<qixPdfTextRun> items;
    // Each item's width at the font size.
    std::vector<float> widths;
    bool soft = false;
  };
  std::vector<Line> lines;
  float fontSize = 0;
  float width = 0;
};

class qixPdfPage {
 public:
  // All lines of DrawText.
  static constexpr std::uint64_t kAllLines = std::numeric_limits<std::uint64_t>::max();

  qixPdfPage() = default;
  qixPdfPage(HPDF_Page page, qixPdfDocument* document) : m_page(page), m_document(document) {}

  // {width, height} in points.
  qixPdfSize GetSize() const;
  // Draws the text into the box: carriage returns dropped, lines broken at
  // line feeds and where a word no longer fits (words wider than the box
  // broken with hyphens), the East Asian no-break rules applied by carrying
  // one item over; alignment 0 left, 1 right, 2 centred, 3 justified (soft
  // lines only). The first firstLine lines are skipped, at most lineCount
  // drawn; the first drawn baseline is box.top - fontSize, each further one
  // fontSize + lineGap lower. Not clipped at box.bottom. Returns the
  // baseline that would follow the last drawn line, or box.top when no
  // line was drawn.
  // Laying out takes time linear in the text; every run is drawn in pieces
  // below libharu's string limit, so no length of word fails the text.
  float DrawText(const qixPdfRect& box, const qixString& text, float fontSize, const qixColor& colour,
                 std::int32_t alignment, float lineGap, std::uint64_t firstLine = 0,
                 std::uint64_t lineCount = kAllLines);
  // The lines DrawText would draw into a box of the width.
  qixPdfTextLayout LayoutText(const qixString& text, float fontSize, float width);
  // DrawText of a laid-out text (its font size; the box's width should be
  // the layout's).
  float DrawLaidOutText(const qixPdfRect& box, const qixPdfTextLayout& layout, const qixColor& colour,
                        std::int32_t alignment, float lineGap, std::uint64_t firstLine = 0,
                        std::uint64_t lineCount = kAllLines);
  // The text as it is when narrower than maxWidth (strictly), else cut from
  // the end with an ellipsis ("..." for Latin, one U+2026 when the first
  // East Asian character is Japanese, two when it is Chinese or Korean)
  // so that it fits; the width of the result.
  qixPdfFittedText FitText(const qixString& text, float fontSize, float maxWidth);
  // Fills the box shrunk by inset / 2 on each side with the colour at fill
  // opacity alpha (0 to 1).
  void FillRectangle(const qixPdfRect& box, float inset, const qixColor& colour, float alpha);
  // The image stretched into the box: mode 0 embedded as JPEG (quality 80),
  // 1 as 8-bit RGB; each call embeds a new image object.
  void DrawImage(const qixPdfRect& box, qixImage& image, std::int32_t mode);

  // Widths in points with the runs' fonts, as libharu measures them (the
  // page's character and word spacing are never set).
  float MeasureRun(const qixPdfTextRun& run, float fontSize);
  float MeasureRuns(const std::vector<qixPdfTextRun>& runs, float fontSize);
  // The pieces of a slot-0 word: the word alone when narrower than width;
  // otherwise pieces each at most firstWidth (the first) or width wide,
  // every piece but the last ending in "-" (an empty first piece: nothing
  // fits the current line).
  std::vector<qixString> BreakWord(const qixString& word, float fontSize, float firstWidth, float width);

  // The laid-out lines of a text (for tests): each line's items joined,
  // after trimming.
  std::vector<qixString> LayoutLines(const qixString& text, float fontSize, float width);

  HPDF_Page GetHandle() const { return m_page; }

 private:
  using Line = qixPdfTextLayout::Line;
  std::vector<Line> Layout(const std::vector<qixPdfTextRun>& runs, float fontSize, float width);
  void ShowItem(const qixPdfTextRun& item, float fontSize);

  HPDF_Page m_page = nullptr;
  qixPdfDocument* m_document = nullptr;
};

class qixPdfDocument final {
 public:
  // A new libharu document; the four slots' font files are looked up, none
  // is loaded. Throws 0x4C00 when libharu cannot start.
  qixPdfDocument();
  ~qixPdfDocument();
  qixPdfDocument(const qixPdfDocument&) = delete;
  qixPdfDocument& operator=(const qixPdfDocument&) = delete;

  // A page of libharu's size (HPDF_PageSizes: 0 Letter 612 x 792, 3 A4
  // 595.276 x 841.89) and direction (0 portrait, 1 landscape).
  qixPdfPage AddPage(std::int32_t pageSize, std::int32_t direction);
  // Writes the document into the file, replacing any earlier content
  // through a temporary file (a failed save keeps the earlier file). False
  // when libharu cannot serialise the document.
  bool Save(const qixFilename& filename);
  // The document's bytes (for tests and Save).
  qixString ToBytes();

  // The text cut into runs, each CJK character a run of its own; runs of a
  // slot without a font file are moved to slot 0.
  std::vector<qixPdfTextRun> SplitRuns(const qixString& text);
  // Loads the fonts of the runs' slots and of slot 0.
  void LoadFonts(const std::vector<qixPdfTextRun>& runs);
  // The loaded font of the run's slot; 0x4C01 with the path when none.
  HPDF_Font GetFont(const qixPdfTextRun& run) const;
  // The font file of a slot (empty when none).
  const qixFilename& GetFontFile(std::int32_t slot) const;

  HPDF_Doc GetHandle() const { return m_doc; }
  // Throws the recorded libharu error as 0x4C00 (and clears it).
  void Check();
  // Called by libharu's error handler.
  void RecordError(std::uint32_t error);

 private:
  HPDF_Font LoadFontFile(const qixFilename& path, std::int32_t faceIndex);
  // The runs of a stretch of text appended (slot-0 runs that meet joined).
  void AppendRuns(const qixTextWrapper& wrapper, const qixString& text, std::vector<qixPdfTextRun>& runs);

  HPDF_Doc m_doc = nullptr;
  std::uint32_t m_pendingError = 0;
  struct SlotFont {
    qixFilename file;
    std::int32_t faceIndex = 0;
  };
  SlotFont m_fontFiles[4];
  std::map<qixString, HPDF_Font> m_loadedFonts;
  bool m_slotLoaded[4] = {false, false, false, false};
  bool m_utfEnabled = false;
  std::set<std::int32_t> m_fallbackLogged;
  qixString m_markups[3][2];
};
