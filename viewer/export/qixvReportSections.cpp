/*
 * Builds the report by passing one qixvReportLayoutState from section to section: BuildReportPdf
 * sets it up, and each Layout moves its y down and adds pages as needed. A section first measures
 * itself, then settles the page break and, for text, a plan of lines per page, and only then
 * draws. The measuring must match the drawing step for step, since the plan is fixed beforehand.
 * Contents pages are reserved before the sections and filled in after them, once the start pages
 * are known.
 */
#include "viewer/export/qixvReportSections.h"

#include "foundation/qixLanguageManager.h"
#include "foundation/qixRounding.h"
#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <cmath>

namespace {

const qixColor kTextGrey(64, 64, 64, 8);
const qixColor kHeadingBlue(118, 134, 194, 8);
const qixColor kWhite(255, 255, 255, 8);

constexpr float kMargin = 36;
constexpr float kBottomMargin = 72;
constexpr float kHeadingHeight = 30.4f;
// The heading's 30.4 plus one 12 point line, the least room in which a split text may start.
constexpr float kMinimumStart = 42.4f;
// The same scale is written out as 72 / 300 and 0.24 further down, so a new resolution has to be
// set in all those places.
constexpr float kPointsPerPixel = 72.0f / 300.0f;
constexpr std::int32_t kPortrait = 0;

qixString Term(const qixLanguageManager* languages, const char* key)
{
  if (languages == nullptr) return key;
  const qixString term = languages->GetTerm(key);
  return term.empty() ? qixString(key) : term;
}

// The text's line count that the plans use: the height's count (one more
// than the lines for a non-empty text) less that extra line, so that a text
// whose last line ends a page opens no further, empty page.
std::int32_t DrawnLines(float height)
{
  // Three lines are 12 + 3 x 16 = 60 high: (60 + 4) / 16 = 4, so 3 is returned. An empty text has
  // height 0 and stays 0.
  const std::int32_t lines = static_cast<std::int32_t>(lroundf((height + 4) / 16));
  return lines > 0 ? lines - 1 : 0;
}

}  // namespace

// The vector may reallocate here, so a reference taken from Page() must not be used after this
// call.
void qixvReportLayoutState::AddPage() { pages.push_back(document->AddPage(paperSize, kPortrait)); }

float LaidOutTextHeight(const qixPdfTextLayout& layout, float lineGap)
{
  // What DrawText returns for a box at 0, stepped as the text position is.
  const std::uint64_t lines = layout.GetLineCount();
  if (lines == 0) return 0;
  const float fontSize = layout.GetFontSize();
  float y = 0 - fontSize;
  for (std::uint64_t i = 0; i < lines; ++i) y += -(fontSize + lineGap);
  return std::fabs(y);
}

float MeasureTextHeight(const qixString& text, float width, float fontSize, float lineGap)
{
  // Layout needs a page, so a throwaway document supplies one and measuring adds nothing to the
  // report.
  qixPdfDocument scratch;
  qixPdfPage page = scratch.AddPage(3, kPortrait);
  return LaidOutTextHeight(page.LayoutText(text, fontSize, width), lineGap);
}

float GetImageRowHeight(const std::vector<std::unique_ptr<qixImage>>& row)
{
  std::int32_t tallest = 0;
  for (const auto& image : row) tallest = std::max(tallest, image->GetPixelHeight());
  return static_cast<float>(tallest) * 72.0f / 300.0f;
}

// Fills page after page until the lines are used up. An entry is what the page can take, not what
// is left: with 100 points free and 10 lines the first is floor(104 / 16) = 6, and the next is a
// full page's capacity although only 4 lines remain.
std::vector<std::int32_t> PlanTextLines(float top, std::int32_t lines, const qixPdfRect& content)
{
  std::vector<std::int32_t> plan;
  float t = top;
  if (t - content.bottom < 12) plan.push_back(0);
  while (lines >= 1) {
    std::int32_t w = static_cast<std::int32_t>(std::floor((t - content.bottom + 4) / 16));
    // Negative when picture and counts reach below the content box; subtracting it would raise the
    // number of lines left.
    if (w < 0) w = 0;
    // A page that takes no line at its full height cannot take any.
    if (w == 0 && t >= content.top - 7) w = 1;
    plan.push_back(w);
    lines -= w;
    // DrawTextFlow starts these pages at the content top itself, so the plan has 7 points to
    // spare.
    t = content.top - 7;
  }
  return plan;
}

// ---------------------------------------------------------------------------
// Sections

void qixvReportSection::DrawHeading(qixvReportLayoutState& state, float total)
{
  const qixPdfRect& c = state.content;
  // The number is the count of pages so far, so Layout must make its page break before it calls
  // this.
  state.startPages.push_back(static_cast<std::int32_t>(state.pages.size()));
  qixPdfPage& page = state.Page();
  // The bar reaches 7 above y, which is why sections that open a page set y to the content top
  // less 7: the bar then ends at the margin.
  page.FillRectangle({c.left, state.y - 23, c.right, state.y + 7}, 0, kHeadingBlue, 1);
  const qixString heading = std::to_string(state.sectionNumber) + ". " + m_title;
  const qixPdfFittedText fitted = page.FitText(heading, 16, c.Width() - 14);
  page.DrawText({c.left + 7, state.y - total, c.right - 7, state.y + 2}, fitted.text, 16, kWhite, 0, 0);
  state.y -= kHeadingHeight;
}

void qixvReportTextSection::DrawTextFlow(qixvReportLayoutState& state, const std::vector<std::int32_t>& plan,
                                         const qixPdfTextLayout& layout)
{
  const qixPdfRect& c = state.content;
  std::uint64_t first = 0;
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const std::int32_t count = plan[k];
    // Alignment 2, which also centres the report title, applies only when the whole plan is one
    // page with one line.
    const std::int32_t alignment = count == 1 && plan.size() == 1 ? 2 : 3;
    state.y = state.Page().DrawLaidOutText({c.left, state.y, c.right, state.y}, layout, kTextGrey, alignment, 4, first,
                                           static_cast<std::uint64_t>(std::max(count, 0)));
    first += static_cast<std::uint64_t>(std::max(count, 0));
    // No page follows the last entry, so y stays below the text for the next section.
    if (k + 1 < plan.size()) {
      state.AddPage();
      state.y = c.top;
    }
  }
}

void qixvReportTextSection::Layout(qixvReportLayoutState& state)
{
  const qixPdfRect& c = state.content;
  // Laid out once, for the height and for every page it is drawn on.
  const qixPdfTextLayout layout = state.Page().LayoutText(m_text, 12, c.Width());
  const float h = LaidOutTextHeight(layout, 4);
  const float total = h + kHeadingHeight;
  const float avail = state.y - c.bottom;
  const float pageHeight = c.top - c.bottom;
  std::vector<std::int32_t> plan;
  // Only a section taller than a whole page is split; any other moves to a new page complete when
  // the room left is too small.
  if (total > pageHeight) {
    if (avail < kMinimumStart) {
      state.AddPage();
      state.y = c.top - 7;
    }
    plan = PlanTextLines(state.y - kHeadingHeight, DrawnLines(h), c);
  } else {
    if (total > avail) {
      state.AddPage();
      state.y = c.top - 7;
    }
    // One more than the line count of a non-empty text: h = 60 for three lines gives 4.
    plan = {static_cast<std::int32_t>(std::floor((h + 4) / 16))};
  }
  DrawHeading(state, total);
  DrawTextFlow(state, plan, layout);
}

qixvReportImageSection::qixvReportImageSection(const qixString& title, const qixvContainerCounts& counts,
                                               const std::map<std::int32_t, qixString>& countNames,
                                               const qixString& text, std::unique_ptr<qixImage> image)
    : qixvReportTextSection(title, text), m_image(std::move(image)), m_counts(counts), m_countNames(countNames)
{
}

qixvReportImageSection::~qixvReportImageSection() = default;

qixString qixvReportImageSection::BuildCountsLine()
{
  qixString line;
  if (m_counts.marks.empty() || m_countNames.empty()) return line;
  for (const auto& [colourClass, count] : m_counts.counts) {
    qixString& name = m_countNames[colourClass];
    if (name.empty()) name = "??";
    if (count == 0) continue;
    if (!line.empty()) line += ", ";
    line += name + " (" + std::to_string(count) + ")";
  }
  return line;
}

void qixvReportImageSection::Layout(qixvReportLayoutState& state)
{
  const qixPdfRect& c = state.content;
  float width = 0, pictureHeight = 0;
  if (m_image) {
    const qixSize size = m_image->GetRawPixelDimensions();
    // Rounds to whole points: 1001 pixels give 72072 / 300 = 240.24, so 240. This width only
    // centres the picture; the box drawn below uses the pixel width without rounding.
    width = static_cast<float>(qixRounding::RoundToInt32(static_cast<float>(qixRounding::RoundToInt32(size.width * 72.0f)) / 300.0f));
    pictureHeight = static_cast<float>(qixRounding::RoundToInt32(static_cast<float>(qixRounding::RoundToInt32(size.height * 72.0f)) / 300.0f));
  }
  m_countsHolder.SetText(BuildCountsLine());
  const bool countsShown = !m_counts.marks.empty() && !m_countNames.empty();
  const float hc = m_countsHolder.GetText().empty() ? 0 : MeasureTextHeight(m_countsHolder.GetText(), c.Width(), 8, 4);
  const qixPdfTextLayout layout = state.Page().LayoutText(GetText(), 12, c.Width());
  const float hd = LaidOutTextHeight(layout, 4);
  const float total = (m_image ? pictureHeight + 7.2f : 0) + kHeadingHeight + hd + hc;
  const float avail = state.y - c.bottom;
  const float pageHeight = c.top - c.bottom;
  std::vector<std::int32_t> plan;
  if (total > pageHeight) {
    if (m_image) {
      // Heading, picture and counts line stay together on one page; only the text after them is
      // split.
      if (pictureHeight + kHeadingHeight + hc > avail) {
        state.AddPage();
        state.y = c.top - 7;
      }
      // Mirrors the drawing below. The counts line takes hc + 4 because y goes up by 4 before it
      // and down by 8 after it.
      plan = PlanTextLines(state.y - kHeadingHeight - pictureHeight - 7.2f - (hc == 0 ? 0 : hc + 4), DrawnLines(hd), c);
    } else {
      if (avail < kMinimumStart) {
        state.AddPage();
        state.y = c.top - 7;
      }
      plan = PlanTextLines(state.y - kHeadingHeight, DrawnLines(hd), c);
    }
  } else {
    if (total > avail) {
      state.AddPage();
      state.y = c.top - 7;
    }
    plan = {static_cast<std::int32_t>(std::floor((hd + 4) / 16))};
  }
  DrawHeading(state, total);
  if (m_image) {
    const float x0 = c.left + (c.Width() - width) / 2;
    state.Page().DrawImage({x0, state.y - pictureHeight, x0 + static_cast<float>(m_image->GetPixelWidth()) * 0.24f,
                            state.y},
                           *m_image, 0);
    state.y -= pictureHeight;
    // No gap is left when neither text nor counts follow the picture.
    if (!GetText().empty() || countsShown) state.y -= 7.2f;
  }
  if (countsShown) {
    state.y += 4;
    state.y = state.Page().DrawText({c.left, state.y, c.right, state.y}, m_countsHolder.GetText(), 8, kTextGrey, 1,
                                    4) -
              8;
  }
  DrawTextFlow(state, plan, layout);
}

qixvReportSlideImageSection::qixvReportSlideImageSection(const qixString& title, std::int32_t paperSize,
                                                         const std::vector<qixImage*>& images)
    : qixvReportSection(title)
{
  // Widths are in inches: the 1 taken off below is the two 36 point margins, and 0.1 is the 7.2
  // point gap between columns. One image on 8.5 inch paper becomes 7.5 x 300 = 2250 pixels wide,
  // or 540 points.
  const float paperWidth = paperSize == 3 ? 8.27f : 8.5f;
  float columnWidth = 0;
  if (images.size() == 1) {
    m_columns = 1;
    columnWidth = (paperWidth - 1) * 300;
  } else if (images.size() == 2 || images.size() == 4) {
    m_columns = 2;
    columnWidth = (paperWidth - 1 - 0.1f) * 300 * 0.5f;
  } else {
    m_columns = 3;
    columnWidth = (paperWidth - 1 - 0.2f) * 300 / 3;
  }
  const std::size_t columns = static_cast<std::size_t>(m_columns);
  for (std::size_t i = 0; i < images.size(); ++i) {
    qixImage& source = *images[i];
    const std::int32_t w = static_cast<std::int32_t>(columnWidth);
    // The lower bounds of 1 prevent a division by zero here and a copy of height 0 for a very
    // wide, flat source.
    const std::int32_t sourceWidth = std::max(1, source.GetPixelWidth());
    const std::int32_t h = std::max(
        1, static_cast<std::int32_t>(static_cast<float>(source.GetPixelHeight()) * (columnWidth / sourceWidth)));
    // The section owns these copies, so the source images are needed only during construction.
    auto copy = std::make_unique<qixRawBufferImage>(w, h, qixPixelFormatDefault);
    source.ScaleFromROIToROI(*copy, source.GetBounds(), copy->GetBounds(), qixEmptyOptions);
    // Four images give two rows of two, five give rows of three and two.
    if (i % columns == 0) m_rows.emplace_back();
    m_rows.back().push_back(std::move(copy));
  }
}

qixvReportSlideImageSection::~qixvReportSlideImageSection() = default;

void qixvReportSlideImageSection::Layout(qixvReportLayoutState& state)
{
  const qixPdfRect& c = state.content;
  float total = kHeadingHeight;
  for (const auto& row : m_rows) total += GetImageRowHeight(row);
  // Without the check, size() - 1 would wrap round to a huge unsigned value for no rows.
  if (!m_rows.empty()) total += 7.2f * static_cast<float>(m_rows.size() - 1);
  const float avail = state.y - c.bottom;
  const float pageHeight = c.top - c.bottom;
  // When the whole is too tall for a page, it starts here if the heading and first row fit, and
  // the loop below breaks before later rows.
  if (pageHeight < total) {
    if (!m_rows.empty() && GetImageRowHeight(m_rows.front()) + kHeadingHeight > avail) {
      state.AddPage();
      state.y = c.top - 7;
    }
  } else if (avail < total) {
    state.AddPage();
    state.y = c.top - 7;
  }
  DrawHeading(state, total);
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    float x = c.left;
    for (const auto& image : m_rows[r]) {
      const float w = static_cast<float>(image->GetPixelWidth()) * kPointsPerPixel;
      const float h = static_cast<float>(image->GetPixelHeight()) * kPointsPerPixel;
      state.Page().DrawImage({x, state.y - h, x + w, state.y}, *image, 0);
      x += w + 7.2f;
    }
    state.y -= GetImageRowHeight(m_rows[r]) + 7.2f;
    // Looks ahead to the next row, so rows are not divided and no page is added after the last
    // one.
    if (r + 1 < m_rows.size() && state.y - c.bottom < GetImageRowHeight(m_rows[r + 1])) {
      state.AddPage();
      state.y = c.top - 7;
    }
  }
}

// ---------------------------------------------------------------------------
// The report

namespace {

void DrawReportLogo(const qixPdfSize& size, qixPdfPage& page)
{
  const qixFilename logo = GetResourceFolder("report").Join("logo.png");
  std::unique_ptr<qixFileImage> image = OpenImage(logo, 0, qixEmptyOptions);
  // When no image is returned, the report goes on without a logo.
  if (image) page.DrawImage({kMargin, size.height - 96, kMargin + 96, size.height - kMargin}, *image, 0);
}

// Runs after all sections are laid out, because startPages is complete only then, and draws onto
// the pages BuildReportPdf reserved. The index next carries on from page to page.
void DrawReportContents(const qixLanguageManager* languages, const qixPdfRect& c,
                        const std::vector<std::unique_ptr<qixvReportSection>>& sections,
                        const std::vector<std::int32_t>& startPages, const std::vector<std::int32_t>& plan,
                        float contentsTop, std::vector<qixPdfPage>& pages)
{
  qixPdfPage& first = pages.front();
  first.FillRectangle({c.left, contentsTop - 23, c.right, contentsTop + 7}, 0, kHeadingBlue, 1);
  first.DrawText({c.left + 7, contentsTop, c.right, contentsTop + 2}, Term(languages, "ExportReportContents"), 16,
                 kWhite, 0, 0);
  float t = contentsTop - kHeadingHeight;
  std::size_t next = 0;
  for (std::size_t k = 0; k < plan.size() && k < pages.size(); ++k) {
    qixPdfPage& page = pages[k];
    for (std::int32_t line = 0; line < plan[k] && next < sections.size(); ++line, ++next) {
      const qixPdfFittedText fitted = pages.back().FitText(sections[next]->GetTitle(), 12, c.Width() - 28.8f - 21.6f);
      // Dots sit on a grid of 12.24 from the left edge, so they line up between entries: a title
      // 100 wide ends at 128.8, which rounds up to 11 steps, 134.64. They stop 21.6 before the
      // right edge to leave room for the page number.
      const float dots = std::ceil((fitted.width + 28.8f) / 12.24f) * 12.24f + c.left;
      page.DrawText({c.left, t - 12, c.right, t}, std::to_string(next + 1) + ".", 12, kTextGrey, 0, 0);
      page.DrawText({c.left + 28.8f, t - 12, c.right, t}, fitted.text, 12, kTextGrey, 0, 0);
      for (float x = dots; x < c.right - 21.6f; x += 12.24f) page.DrawText({x, t - 12, c.right, t}, ".", 12, kTextGrey, 0, 0);
      const std::int32_t start = next < startPages.size() ? startPages[next] : 0;
      page.DrawText({c.left, t - 12, c.right, t}, std::to_string(start), 12, kTextGrey, 1, 0);
      t -= 19.2f;
    }
    t = c.top;
  }
}

}  // namespace

std::unique_ptr<qixPdfDocument> BuildReportPdf(const qixString& title, bool includeContents,
                                               const std::vector<std::unique_ptr<qixvReportSection>>& sections,
                                               std::int32_t paperSize, const qixLanguageManager* languages)
{
  auto document = std::make_unique<qixPdfDocument>();
  qixvReportLayoutState state;
  state.document = document.get();
  state.paperSize = paperSize;
  state.AddPage();
  const qixPdfSize size = state.pages.front().GetSize();
  const float W = size.width, H = size.height;
  state.content = {kMargin, kBottomMargin, W - kMargin, H - kMargin};
  const qixPdfRect& c = state.content;

  DrawReportLogo(size, state.pages.front());
  // The width is that of the title box, 150 to W - 102. H - 66 is the middle of the logo's box, so
  // the title is centred beside it: one line is 20 + 25 = 45 high and starts at H - 43.5. A title
  // higher than 60 starts at the top margin.
  const float titleHeight = MeasureTextHeight(title, W - 252, 20, 5);
  // MeasureTextHeight justifies; the title is centred, which breaks the same.
  const float titleY = state.pages.front().DrawText({150, 72, W - 102, std::min(H - kMargin, H - 66 + titleHeight / 2)},
                                                    title, 20, kTextGrey, 2, 5);
  state.y = std::min(titleY, H - 96) - 36;

  const std::int32_t n = static_cast<std::int32_t>(sections.size());
  // An entry takes 12 points and a 7.2 gap; the last needs no gap, hence the + 7.2.
  const std::int32_t firstLines =
      std::max(0, static_cast<std::int32_t>(std::floor((state.y - 72 - 1.5999994f + 7.2f) / 19.2f)));
  const std::int32_t furtherLines = static_cast<std::int32_t>(std::floor((H - 108 + 7.2f) / 19.2f));
  std::vector<std::int32_t> plan{std::min(firstLines, n)};
  // With room for 30 entries and then 36 a page, 80 sections give {30, 36, 14}. The loop ends only
  // if furtherLines is at least 1, which needs a page height of about 120.
  for (std::int32_t rest = n - firstLines; rest > 0; rest -= furtherLines) plan.push_back(std::min(furtherLines, rest));
  const float contentsTop = state.y;
  if (includeContents) {
    // Reserved now so that the start pages the sections record already count these pages.
    for (std::size_t k = 1; k < plan.size(); ++k) state.AddPage();
    const float K = static_cast<float>(plan.back());
    // Moves y below the entries of the last contents page. The heading counts only if that is also
    // the first page: three entries then take 36 + 14.4 + 30.4 = 80.8.
    state.y = (plan.size() == 1 ? state.y : H - kMargin) -
              (12 * K + 7.2f * (K - 1) + (plan.size() == 1 ? kHeadingHeight : 0)) - 36;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    state.sectionNumber = i + 1;
    sections[static_cast<std::size_t>(i)]->Layout(state);
    // This may take y below the content box; the next section then finds too little room and opens
    // a page.
    state.y -= 36;
  }
  if (includeContents) DrawReportContents(languages, c, sections, state.startPages, plan, contentsTop, state.pages);
  for (std::size_t j = 0; j < state.pages.size(); ++j)
    state.pages[j].DrawText({c.left, 0, c.right, 50.4f}, std::to_string(j + 1), 12, kTextGrey, 2, 0);
  return document;
}
