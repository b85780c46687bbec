// Text on a PDF page: measuring runs, word breaking, the line layout with
// the East Asian no-break rules, drawing aligned lines, fitting one line
// with an ellipsis, and the page's rectangles and images.
#include "viewer/export/qixPdfDocument.h"

#include "codecs/qixJpegBufferImage.h"
#include "image/qixRawBufferImage.h"
#include "platform/base/Utf8.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kPdfBadImageMode = 0x4C02;

// U+XXXX as UTF-8.
qixString Utf8(char32_t c)
{
  qixString out;
  platform::AppendUtf8(out, c);
  return out;
}

// Each character becomes a string of its own because the layout looks up whole items: a lone "("
// matches, a word such as "f(" does not.
std::set<qixString> MakeSet(std::initializer_list<char32_t> characters)
{
  std::set<qixString> set;
  for (char32_t c : characters) set.insert(Utf8(c));
  return set;
}

const std::set<qixString>& NoLineEnd()
{
  static const std::set<qixString> set = MakeSet(
      {0x0028, 0x005B, 0xFF5B, 0x3014, 0x3008, 0x300A, 0x300C, 0x300E, 0x0024, 0x005C, 0x007B, 0x00A3,
       0x00A5, 0x2018, 0x0022, 0x3005, 0x3007, 0x3009, 0x300B, 0x300D, 0xFF04, 0xFF08, 0xFF3B, 0xFF60,
       0xFFE5, 0xFFE6, 0x0023, 0x00B7, 0x3010, 0x3016, 0x301D, 0xFE59, 0xFE5B, 0xFF0E, 0xFFE1, 0x2035,
       0xFE34, 0xFE35, 0xFE37, 0xFE39, 0xFE3B, 0xFE3D, 0xFE3F, 0xFE41, 0xFE43, 0xFE4F});
  return set;
}

const std::set<qixString>& NoLineStart()
{
  static const std::set<qixString> set = [] {
    std::set<qixString> s = MakeSet(
        {0x0029, 0x005D, 0xFF5D, 0x3015, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3019, 0x3017, 0x301F,
         0x2019, 0x0022, 0xFF60, 0x00BB, 0x30FD, 0x30FE, 0x30FC, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
         0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049,
         0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x3005, 0x303B, 0x2010, 0x30A0, 0x2013,
         0x301C, 0x003F, 0x0021, 0x203C, 0x2047, 0x2048, 0x2049, 0x30FB, 0x3001, 0x003A, 0x003B, 0x002C,
         0x3002, 0x002E, 0x0025, 0x007D, 0x00A2, 0x00B0, 0x2020, 0x2021, 0x2103, 0x3006, 0x3008, 0x300A,
         0x300C, 0x300E, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0x2236,
         0x203A, 0x3003, 0x301E, 0xFE5A, 0xFE5C, 0x00B7, 0x2014, 0xFE30, 0xFE31, 0xFE32, 0xFE33, 0xFE50,
         0xFE51, 0xFE36, 0xFE38, 0xFE3A, 0xFE3C, 0xFE3E, 0xFE40});
    for (char32_t c = 0x31F0; c <= 0x31FF; ++c) s.insert(Utf8(c));
    return s;
  }();
  return set;
}

// The byte length of the UTF-8 character that starts with the byte.
std::size_t CharacterLength(unsigned char lead)
{
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A stray continuation byte or an invalid lead byte counts as one character, so loops that step
  // by this length move forward on malformed text too.
  return 1;
}

std::vector<qixString> Characters(const qixString& text)
{
  std::vector<qixString> characters;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = std::min(CharacterLength(static_cast<unsigned char>(text[at])), text.size() - at);
    characters.push_back(text.substr(at, length));
    at += length;
  }
  return characters;
}

qixString Join(const std::vector<qixString>& parts, std::size_t count)
{
  qixString text;
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) text += parts[i];
  return text;
}

// Returns one piece more than the text has line feeds and keeps empty ones: "a\n\nb" gives "a", ""
// and "b", and an empty text gives one empty piece. Layout ends a line after each piece but the
// last.
std::vector<qixString> SplitLines(const qixString& text)
{
  std::vector<qixString> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != qixString::npos; at = text.find('\n', start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Maximal stretches without spaces, and each space on its own.
std::vector<qixString> Tokens(const qixString& piece)
{
  // "a  b" with two spaces gives "a", " ", " " and "b". As items of their own, spaces can be
  // trimmed at a line's edge and have their surroundings widened in justified lines.
  std::vector<qixString> tokens;
  qixString word;
  for (char c : piece) {
    if (c == ' ') {
      if (!word.empty()) tokens.push_back(word);
      word.clear();
      tokens.emplace_back(" ");
    } else {
      word += c;
    }
  }
  if (!word.empty()) tokens.push_back(word);
  return tokens;
}

// The longest piece of a run handed to libharu at once, in bytes: below
// its string limit (HPDF_LIMIT_MAX_STRING_LEN), cut at a character's start.
constexpr std::size_t kMaxPieceBytes = 16384;

// The length of the text's next piece from at: at most kMaxPieceBytes,
// ending where a character starts (a whole character when one is longer).
std::size_t PieceLength(const qixString& text, std::size_t at)
{
  const std::size_t rest = text.size() - at;
  if (rest <= kMaxPieceBytes) return rest;
  // When the byte at 16384 is the second byte of a character, the length goes back to 16383, where
  // that character starts. The last return keeps a long row of continuation bytes from giving 0,
  // which would stall the callers' loops.
  std::size_t length = kMaxPieceBytes;
  while (length > 0 && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) --length;
  return length > 0 ? length : std::min(CharacterLength(static_cast<unsigned char>(text[at])), rest);
}

// The text's width in 1/1000 of the font size, measured piece by piece
// (the sum of its characters' widths, as libharu adds them).
std::uint64_t WidthUnits(HPDF_Font font, const qixString& text)
{
  std::uint64_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = PieceLength(text, at);
    const HPDF_TextWidth width =
        HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.data() + at), static_cast<HPDF_UINT>(length));
    units += width.width;
    at += length;
  }
  return units;
}

// Points from width units, computed as HPDF_Page_TextWidth does.
float UnitsToPoints(std::uint64_t units, float fontSize) { return static_cast<float>(units) * fontSize / 1000; }

// Widths added from the left, as a line's items are measured.
float SumWidths(const std::vector<float>& widths)
{
  float total = 0;
  for (const float w : widths) total += w;
  return total;
}

}  // namespace

bool IsPdfNoLineEndCharacter(const qixString& character) { return NoLineEnd().count(character) != 0; }
bool IsPdfNoLineStartCharacter(const qixString& character) { return NoLineStart().count(character) != 0; }

// The run's slot must have been loaded by LoadFonts, otherwise GetFont throws 0x4C01. Check
// follows because a libharu failure is only recorded, and a wrong width would go on unnoticed.
// 5500 units at 12 points come out as 66 points.
float qixPdfPage::MeasureRun(const qixPdfTextRun& run, float fontSize)
{
  const std::uint64_t units = WidthUnits(m_document->GetFont(run), run.text);
  m_document->Check();
  return UnitsToPoints(units, fontSize);
}

float qixPdfPage::MeasureRuns(const std::vector<qixPdfTextRun>& runs, float fontSize)
{
  float width = 0;
  for (const qixPdfTextRun& run : runs) width += MeasureRun(run, fontSize);
  return width;
}

// firstWidth is the room left on the current line, width that of a full line. A word strictly
// narrower than a full line is returned whole even if it exceeds firstWidth; Layout then moves it
// to the next line. With 40 points left in a 100-point box, a 99-point word stays whole, while one
// of exactly 100 points goes through the loop below.
std::vector<qixString> qixPdfPage::BreakWord(const qixString& word, float fontSize, float firstWidth, float width)
{
  const HPDF_Font font = m_document->GetFont(qixPdfTextRun{});
  if (UnitsToPoints(WidthUnits(font, word), fontSize) < width) {
    m_document->Check();
    return {word};
  }
  // The pieces' characters; the last piece's characters' widths (in units)
  // and their sum, so that each character is measured once.
  std::vector<std::vector<qixString>> pieces(1);
  std::vector<std::uint64_t> lastUnits;
  std::uint64_t lastTotal = 0;
  for (const qixString& character : Characters(word)) {
    // The push_back calls below may reallocate pieces and invalidate this reference, so every
    // change through it comes before them.
    std::vector<qixString>& last = pieces.back();
    const std::uint64_t units = WidthUnits(font, character);
    last.push_back(character);
    lastUnits.push_back(units);
    lastTotal += units;
    const float limit = pieces.size() == 1 ? firstWidth : width;
    if (UnitsToPoints(lastTotal, fontSize) <= limit) continue;
    if (last.size() > 2) {
      std::vector<qixString> moved(last.end() - 2, last.end());
      last.erase(last.end() - 2, last.end());
      last.back() = "-";
      pieces.push_back(std::move(moved));
      lastUnits.erase(lastUnits.begin(), lastUnits.end() - 2);
      lastTotal = lastUnits[0] + lastUnits[1];
    } else {
      // When one or two characters already exceed the limit, the piece is left empty and they
      // start the next one. lastUnits and lastTotal stay as they are, because they still describe
      // the same characters. An empty first piece makes Layout begin the word on a new line.
      std::vector<qixString> moved = std::move(last);
      last.clear();
      pieces.push_back(std::move(moved));
    }
  }
  m_document->Check();
  std::vector<qixString> result;
  for (const auto& piece : pieces) result.push_back(Join(piece, piece.size()));
  return result;
}

// Works in two passes: place and endLine build the lines item by item, then a space at either end
// of each line is removed. A line's items and widths change together throughout, because drawing
// pairs them by index.
std::vector<qixPdfPage::Line> qixPdfPage::Layout(const std::vector<qixPdfTextRun>& runs, float fontSize, float width)
{
  std::vector<Line> lines;
  Line current;
  // The current line's width, added from the left as its items come.
  float currentWidth = 0;
  const auto place = [&](const qixPdfTextRun& item) {
    const float itemWidth = MeasureRun(item, fontSize);
    // A line never breaks before its first item: an item wider than the box
    // stands alone on its line.
    if (current.items.empty() || currentWidth + itemWidth <= width) {
      current.items.push_back(item);
      current.widths.push_back(itemWidth);
      currentWidth += itemWidth;
      return;
    }
    Line next;
    // Four items of 10 points in a 30-point box, the fourth being U+3002: the third is carried
    // over, and the lines hold two and two items rather than three and one. The carried item takes
    // its width along and is not measured again.
    if (IsPdfNoLineEndCharacter(current.items.back().text) || IsPdfNoLineStartCharacter(item.text)) {
      next.items.push_back(std::move(current.items.back()));
      next.widths.push_back(current.widths.back());
      current.items.pop_back();
      current.widths.pop_back();
    }
    // Marks a break made for lack of room, the only kind of line that DrawLaidOutText justifies.
    current.soft = true;
    lines.push_back(std::move(current));
    current = std::move(next);
    current.items.push_back(item);
    current.widths.push_back(itemWidth);
    currentWidth = SumWidths(current.widths);
  };
  // Also pushes a line without items, which is how blank lines of the text keep their height.
  const auto endLine = [&] {
    current.soft = false;
    lines.push_back(std::move(current));
    current = Line();
    currentWidth = 0;
  };
  for (const qixPdfTextRun& run : runs) {
    const std::vector<qixString> pieces = SplitLines(run.text);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      if (run.slot != 0) {
        if (!pieces[p].empty()) place({run.slot, pieces[p]});
      } else {
        for (const qixString& token : Tokens(pieces[p])) {
          // Taken once per token, before its first piece is placed. It can be negative when the
          // line holds an item wider than the box.
          const float remaining = width - currentWidth;
          for (const qixString& piece : BreakWord(token, fontSize, remaining, width))
            if (!piece.empty()) place({0, piece});
        }
      }
      if (p + 1 < pieces.size()) endLine();
    }
  }
  // A line feed at the end of the text has already closed its line, so "a\n" gives one line, not
  // two.
  if (!current.items.empty()) endLine();
  for (Line& line : lines) {
    // At most one space goes from each end, so a line that starts with two spaces keeps one.
    // Dropping the width too makes right-aligned, centred and justified lines reckon with the
    // remaining items only. The second test asks for items again, since the line may have been
    // that one space.
    if (!line.items.empty() && line.items.front().text == " ") {
      line.items.erase(line.items.begin());
      line.widths.erase(line.widths.begin());
    }
    if (!line.items.empty() && line.items.back().text == " ") {
      line.items.pop_back();
      line.widths.pop_back();
    }
  }
  return lines;
}

std::vector<qixString> qixPdfPage::LayoutLines(const qixString& text, float fontSize, float width)
{
  std::vector<qixString> result;
  for (const Line& line : LayoutText(text, fontSize, width).lines) {
    qixString joined;
    for (const qixPdfTextRun& item : line.items) joined += item.text;
    result.push_back(joined);
  }
  return result;
}

// Needs an open text object. The font is set for each item because neighbours may belong to
// different slots. Showing text moves the pen, so consecutive items join up without a MoveTextPos.
void qixPdfPage::ShowItem(const qixPdfTextRun& item, float fontSize)
{
  HPDF_Page_SetFontAndSize(m_page, m_document->GetFont(item), fontSize);
  m_document->Check();
  if (item.text.size() <= kMaxPieceBytes) {
    HPDF_Page_ShowText(m_page, item.text.c_str());
    m_document->Check();
    return;
  }
  // Pieces shown one after the other advance the text position as the
  // whole run would.
  for (std::size_t at = 0; at < item.text.size();) {
    const std::size_t length = PieceLength(item.text, at);
    HPDF_Page_ShowText(m_page, item.text.substr(at, length).c_str());
    m_document->Check();
    at += length;
  }
}

qixPdfTextLayout qixPdfPage::LayoutText(const qixString& text, float fontSize, float width)
{
  qixString clean = text;
  // "\r\n" thus counts as one line break. The byte 0x0D never occurs inside a multi-byte UTF-8
  // character.
  clean.erase(std::remove(clean.begin(), clean.end(), '\r'), clean.end());
  qixPdfTextLayout layout;
  {
    const std::vector<qixPdfTextRun> runs = m_document->SplitRuns(clean);
    // Has to precede Layout, which measures with these fonts.
    m_document->LoadFonts(runs);
    layout.lines = Layout(runs, fontSize, width);
  }
  layout.fontSize = fontSize;
  layout.width = width;
  return layout;
}

float qixPdfPage::DrawText(const qixPdfRect& box, const qixString& text, float fontSize, const qixColor& colour,
                           std::int32_t alignment, float lineGap, std::uint64_t firstLine, std::uint64_t lineCount)
{
  return DrawLaidOutText(box, LayoutText(text, fontSize, box.Width()), colour, alignment, lineGap, firstLine,
                         lineCount);
}

float qixPdfPage::DrawLaidOutText(const qixPdfRect& box, const qixPdfTextLayout& layout, const qixColor& colour,
                                  std::int32_t alignment, float lineGap, std::uint64_t firstLine,
                                  std::uint64_t lineCount)
{
  const float fontSize = layout.fontSize;
  const float boxWidth = box.Width();
  const std::vector<Line>& lines = layout.lines;

  // The state is saved before BeginText and restored after EndText, as PDF does not allow either
  // inside a text object. The restore takes back the fill colour for later drawings.
  HPDF_Page_GSave(m_page);
  HPDF_Page_SetTextLeading(m_page, lineGap);
  HPDF_Page_BeginText(m_page);
  HPDF_Page_SetRGBFill(m_page, colour.GetRed(), colour.GetGreen(), colour.GetBlue());
  // MoveTextPos counts from the position last set, not from where the shown text ended; the steps
  // below are built on that.
  HPDF_Page_MoveTextPos(m_page, box.left, box.top - fontSize);
  m_document->Check();
  float result = box.top;
  // Saturating: "all lines" from a later first line must not wrap around.
  const std::uint64_t end =
      lineCount > std::numeric_limits<std::uint64_t>::max() - firstLine ? std::numeric_limits<std::uint64_t>::max()
                                                                          : firstLine + lineCount;
  for (std::uint64_t i = firstLine; i < end && i < lines.size(); ++i) {
    const Line& line = lines[static_cast<std::size_t>(i)];
    // Any other alignment draws nothing and does not move, so the result remains box.top.
    if (alignment < 0 || alignment > 3) continue;
    float dx = 0;
    if (alignment == 1 || alignment == 2) {
      const float w = SumWidths(line.widths);
      const float offset = alignment == 1 ? boxWidth - w : (boxWidth - w) * 0.5f;
      HPDF_Page_MoveTextPos(m_page, offset, 0);
      m_document->Check();
      for (const qixPdfTextRun& item : line.items) ShowItem(item, fontSize);
      dx = -offset;
    } else if (alignment == 3 && line.soft) {
      const float w = SumWidths(line.widths);
      // Spaces are items too, so the gaps on both sides of each get a share. Items of 40, 5 and 35
      // points in a 100-point box leave 20 points, 10 for each of the two gaps. A single item has
      // no gap to widen and stays at the left.
      const float extra = line.items.size() >= 2 ? (boxWidth - w) / static_cast<float>(line.items.size() - 1) : 1.0f;
      for (std::size_t k = 0; k < line.items.size(); ++k) {
        ShowItem(line.items[k], fontSize);
        // The item's own width belongs in the step, because the move starts at the item's
        // beginning.
        HPDF_Page_MoveTextPos(m_page, line.widths[k] + extra, 0);
        m_document->Check();
      }
      // Taken from libharu's own position, which holds the sum of all steps of this line, the one
      // after the last item included.
      dx = box.left - HPDF_Page_GetCurrentTextPos(m_page).x;
    } else {
      for (const qixPdfTextRun& item : line.items) ShowItem(item, fontSize);
    }
    HPDF_Page_MoveTextPos(m_page, dx, -(fontSize + lineGap));
    m_document->Check();
    result = HPDF_Page_GetCurrentTextPos(m_page).y;
  }
  HPDF_Page_EndText(m_page);
  HPDF_Page_GRestore(m_page);
  m_document->Check();
  return result;
}

qixPdfFittedText qixPdfPage::FitText(const qixString& text, float fontSize, float maxWidth)
{
  std::vector<qixPdfTextRun> runs = m_document->SplitRuns(text);
  m_document->LoadFonts(runs);
  const float w = MeasureRuns(runs, fontSize);
  if (w < maxWidth) return {text, w};
  qixPdfTextRun ellipsis{0, "..."};
  const char* const single = "\xE2\x80\xA6";
  // A slot-1 run does not end this search: Chinese characters followed by a Japanese one get the
  // Japanese ellipsis. Slot 1 decides only in the second loop, when the text has no run of slot 2
  // or 3.
  bool decided = false;
  for (const qixPdfTextRun& run : runs) {
    if (run.slot == 2) {
      ellipsis = {2, single};
      decided = true;
      break;
    }
    if (run.slot == 3) {
      ellipsis = {1, qixString(single) + single};
      decided = true;
      break;
    }
  }
  if (!decided)
    for (const qixPdfTextRun& run : runs)
      if (run.slot == 1) {
        ellipsis = {1, qixString(single) + single};
        break;
      }
  // The ellipsis's font may not be loaded yet (a Korean text ends in the
  // Chinese font's ellipsis).
  m_document->LoadFonts({ellipsis});
  const float e = MeasureRun(ellipsis, fontSize);
  // The widths of the runs before each run, added from the left; the last
  // run is cut a character at a time, its width following from the widths
  // of its characters (the same sums as measuring what is left each time).
  std::vector<float> before(runs.size() + 1, 0.0f);
  for (std::size_t i = 0; i < runs.size(); ++i) before[i + 1] = before[i] + MeasureRun(runs[i], fontSize);
  // Cuts from the end until text and ellipsis fit. Ten characters of 6 points, an ellipsis of 9
  // and a maxWidth of 50: ten to seven characters need 69, 63, 57 and 51 points, six need 45 and
  // are kept.
  while (!runs.empty()) {
    const std::size_t index = runs.size() - 1;
    const HPDF_Font font = m_document->GetFont(runs.back());
    const std::vector<qixString> characters = Characters(runs.back().text);
    std::vector<std::uint64_t> units;
    units.reserve(characters.size());
    std::uint64_t lastUnits = 0;
    for (const qixString& character : characters) {
      units.push_back(WidthUnits(font, character));
      lastUnits += units.back();
    }
    m_document->Check();
    for (std::size_t count = characters.size(); count > 0; --count) {
      const float total = before[index] + UnitsToPoints(lastUnits, fontSize) + e;
      if (total <= maxWidth) {
        qixString fitted;
        for (std::size_t i = 0; i < index; ++i) fitted += runs[i].text;
        return {fitted + Join(characters, count) + ellipsis.text, total};
      }
      lastUnits -= units[count - 1];
    }
    // No character of this run leaves room for the ellipsis, so the cut goes on in the run before
    // it.
    runs.pop_back();
  }
  // Not even one character fits together with the ellipsis: the text comes back uncut with its
  // full width, which is then not below maxWidth.
  return {text, w};
}

void qixPdfPage::FillRectangle(const qixPdfRect& box, float inset, const qixColor& colour, float alpha)
{
  HPDF_Page_GSave(m_page);
  HPDF_ExtGState state = HPDF_CreateExtGState(m_document->GetHandle());
  m_document->Check();
  HPDF_ExtGState_SetAlphaFill(state, alpha);
  HPDF_Page_SetExtGState(m_page, state);
  HPDF_Page_SetRGBFill(m_page, colour.GetRed(), colour.GetGreen(), colour.GetBlue());
  // An inset of 4 turns a width of 100 points into 96, starting 2 points further in. Colour and
  // alpha are set before the path begins, because PDF allows no such change between building and
  // filling it.
  HPDF_Page_Rectangle(m_page, box.left + inset / 2, box.bottom + inset / 2, box.Width() - inset,
                      box.Height() - inset);
  HPDF_Page_Fill(m_page);
  HPDF_Page_GRestore(m_page);
  m_document->Check();
}

void qixPdfPage::DrawImage(const qixPdfRect& box, qixImage& image, std::int32_t mode)
{
  HPDF_Image embedded = nullptr;
  if (mode == 0) {
    qixJpegBufferImage jpeg;
    image.ConvertTo(jpeg, qixEmptyOptions);
    const qixBuffer& buffer = jpeg.GetBuffer();
    // libharu copies the bytes into the document, so the buffer may go when the branch ends.
    embedded = HPDF_LoadJpegImageFromMem(m_document->GetHandle(), static_cast<const HPDF_BYTE*>(buffer.GetData()),
                                         buffer.GetSize());
  } else if (mode == 1) {
    const qixRect bounds = image.GetBounds();
    qixRawBufferImage raw(bounds.right - bounds.left, bounds.bottom - bounds.top, qixPixelFormatRGB8);
    image.ConvertTo(raw, qixEmptyOptions);
    const qixBuffer& buffer = raw.GetBuffer();
    // libharu derives the data's length from the arguments, here width x height x 3 bytes, so the
    // rows must come without padding.
    embedded = HPDF_LoadRawImageFromMem(m_document->GetHandle(), static_cast<const HPDF_BYTE*>(buffer.GetData()),
                                        static_cast<HPDF_UINT>(raw.GetPixelWidth()),
                                        static_cast<HPDF_UINT>(raw.GetPixelHeight()), HPDF_CS_DEVICE_RGB, 8);
  } else {
    throw qixPdfException(kPdfBadImageMode, "");
  }
  // A failed load leaves nothing to draw, so the error is thrown before the page refers to the
  // image.
  m_document->Check();
  HPDF_Page_DrawImage(m_page, embedded, box.left, box.bottom, box.Width(), box.Height());
  m_document->Check();
}
