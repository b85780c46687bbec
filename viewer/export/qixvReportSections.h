#pragma once
// The PDF report's sections and their layout on portrait pages: the title
// block with the logo ("report/logo.png" of the resource folders), the
// contents, section headings, text flowing over pages, pictures with the
// counts line of their container, rows of slide images and page numbers.
// Everything is drawn through the PDF layer (qixPdfDocument.h); units are
// points, y upwards.
//
// Page geometry: margins 36 (left, right, top), page numbers in the band
// below 72; headings 16 pt on a blue bar, body text 12 pt with 4 pt line
// gap (16 pt pitch), counts 8 pt, 36 pt after each section, pictures at 300
// pixels per inch.
//
// Errors: the PDF layer's qixPdfException and the image layer's exceptions
// pass out of BuildReportPdf (the partly built document is destroyed).
// Main thread; no shared state.
#include "viewer/export/qixPdfDocument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class qixAnnotationState;
class qixImage;
class qixLanguageManager;

// The count marks inside one container annotation: copies of the marks'
// states and the number of marks per colour class.
struct qixvContainerCounts {
  std::vector<std::shared_ptr<qixAnnotationState>> marks;
  std::map<std::int32_t, std::int32_t> counts;
};

// Where the layout stands: the content box, the current y, the pages so
// far (the last is the current one) and the page of each section's
// heading (1-based).
struct qixvReportLayoutState {
  std::int32_t paperSize = 3;
  qixPdfRect content;
  std::int32_t sectionNumber = 1;
  qixPdfDocument* document = nullptr;
  float y = 0;
  std::vector<qixPdfPage> pages;
  std::vector<std::int32_t> startPages;

  void AddPage();
  qixPdfPage& Page() { return pages.back(); }
};

class qixvReportSection {
 public:
  explicit qixvReportSection(const qixString& title) : m_title(title) {}
  virtual ~qixvReportSection() = default;
  qixvReportSection(const qixvReportSection&) = delete;
  qixvReportSection& operator=(const qixvReportSection&) = delete;

  // Lays the section out from state.y, breaking pages as needed; appends
  // exactly one entry to state.startPages; leaves y below what it drew.
  virtual void Layout(qixvReportLayoutState& state) = 0;
  const qixString& GetTitle() const { return m_title; }

 protected:
  // The blue bar with "<number>. <title>" (fitted); y drops by 30.4.
  void DrawHeading(qixvReportLayoutState& state, float total);

 private:
  qixString m_title;
};

class qixvReportTextSection : public qixvReportSection {
 public:
  qixvReportTextSection(const qixString& title, const qixString& text) : qixvReportSection(title), m_text(text) {}
  void Layout(qixvReportLayoutState& state) override;
  const qixString& GetText() const { return m_text; }
  void SetText(const qixString& text) { m_text = text; }

 protected:
  // The text drawn by the plan (lines per page), adding pages between.
  void DrawTextFlow(qixvReportLayoutState& state, const std::vector<std::int32_t>& plan,
                    const qixPdfTextLayout& layout);

 private:
  qixString m_text;
};

class qixvReportImageSection final : public qixvReportTextSection {
 public:
  // The image is taken over (may be null: no picture block).
  qixvReportImageSection(const qixString& title, const qixvContainerCounts& counts,
                         const std::map<std::int32_t, qixString>& countNames, const qixString& text,
                         std::unique_ptr<qixImage> image);
  ~qixvReportImageSection() override;
  void Layout(qixvReportLayoutState& state) override;
  // "name (count)" of every class with marks, in class order, ", " between
  // ("??" for a class without a name); empty without marks or names.
  qixString BuildCountsLine();

 private:
  std::unique_ptr<qixImage> m_image;
  qixvContainerCounts m_counts;
  std::map<std::int32_t, qixString> m_countNames;
  qixvReportTextSection m_countsHolder{"", ""};
};

class qixvReportSlideImageSection final : public qixvReportSection {
 public:
  // Scaled copies of the (borrowed) images: 1 column for one image, 2 for
  // two or four, 3 otherwise, each column's width of the printable width.
  qixvReportSlideImageSection(const qixString& title, std::int32_t paperSize, const std::vector<qixImage*>& images);
  ~qixvReportSlideImageSection() override;
  void Layout(qixvReportLayoutState& state) override;
  const std::vector<std::vector<std::unique_ptr<qixImage>>>& GetRows() const { return m_rows; }
  std::int32_t GetColumns() const { return static_cast<std::int32_t>(m_columns); }

 private:
  std::vector<std::vector<std::unique_ptr<qixImage>>> m_rows;
  float m_columns = 1;
};

// The whole report: the title page (logo, title, contents when asked), the
// sections in order and the page numbers. paperSize 0 Letter, 3 A4.
std::unique_ptr<qixPdfDocument> BuildReportPdf(const qixString& title, bool includeContents,
                                               const std::vector<std::unique_ptr<qixvReportSection>>& sections,
                                               std::int32_t paperSize, const qixLanguageManager* languages);

// The height the text takes at the width: fontSize + n x (fontSize +
// lineGap) for n lines, 0 for an empty text.
float MeasureTextHeight(const qixString& text, float width, float fontSize, float lineGap);
// The same of a laid-out text.
float LaidOutTextHeight(const qixPdfTextLayout& layout, float lineGap);
// The tallest image of the row in points (pixels x 72 / 300).
float GetImageRowHeight(const std::vector<std::unique_ptr<qixImage>>& row);
// The number of lines of a text section's plan when it is split from the
// text top t (for tests): lines per page.
std::vector<std::int32_t> PlanTextLines(float top, std::int32_t lines, const qixPdfRect& content);
