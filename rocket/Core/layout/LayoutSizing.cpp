// Layout: box edges, size constraints, intrinsic widths and text
// preparation.
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/layout/LayoutDetail.h"

#include <algorithm>
#include <cmath>

namespace Rocket::Core::LayoutDetail {
namespace {

bool CollapsesSpace(Style::WhiteSpace ws)
{
  return ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::NoWrap ||
         ws == Style::WhiteSpace::PreLine;
}

bool WrapsLines(Style::WhiteSpace ws)
{
  return ws != Style::WhiteSpace::NoWrap && ws != Style::WhiteSpace::Pre;
}

float FixedLength(const Style::Length& length)
{
  return length.type == Style::Length::Px ? length.value : 0;
}

// Accumulates the widths of inline content: the current line's width and
// the widest unbreakable piece.
struct InlineWidths {
  float line = 0;      // current line, without breaks
  float piece = 0;     // current unbreakable piece
  Intrinsic result;

  void EndPiece()
  {
    result.min = std::max(result.min, piece);
    piece = 0;
  }
  void EndLine()
  {
    EndPiece();
    result.max = std::max(result.max, line);
    line = 0;
  }
  void Add(float width, bool breakable_after)
  {
    line += width;
    piece += width;
    if (breakable_after) EndPiece();
  }
};

}  // namespace

Edges ResolveEdges(const ComputedValues& v, float containing_width)
{
  Edges e;
  const float base = std::max(0.0f, containing_width);
  for (int i = 0; i < 4; ++i) {
    e.auto_margin[i] = v.margin[i].IsAuto();
    e.margin[i] = v.margin[i].Resolve(base, 0);
    e.border[i] = v.border_width[i];
    e.padding[i] = std::max(0.0f, v.padding[i].Resolve(base, 0));
  }
  return e;
}

Box MakeBox(const Edges& edges, const Vector2f& content)
{
  Box box(Vector2f(std::max(0.0f, content.x), std::max(0.0f, content.y)));
  for (int i = 0; i < 4; ++i) {
    const auto edge = static_cast<Box::Edge>(i);
    box.SetEdge(Box::MARGIN, edge, edges.margin[i]);
    box.SetEdge(Box::BORDER, edge, edges.border[i]);
    box.SetEdge(Box::PADDING, edge, edges.padding[i]);
  }
  return box;
}

float ClampWidth(const ComputedValues& v, float width, float containing_width)
{
  const float max = v.max_width.Resolve(containing_width, kInfinity);
  const float min = v.min_width.Resolve(containing_width, 0);
  return std::max(min, std::min(max, width));
}

float ClampHeight(const ComputedValues& v, float height, float containing_height)
{
  const float max = v.max_height.Resolve(containing_height, kInfinity);
  const float min = v.min_height.Resolve(containing_height, 0);
  return std::max(min, std::min(max, height));
}

float SpecifiedHeight(const ComputedValues& v, float containing_height)
{
  return v.height.Resolve(containing_height, -1);
}

bool EstablishesBfc(const Element* element)
{
  const ComputedValues& v = element->GetComputedValues();
  return v.overflow_x != Style::Overflow::Visible || v.overflow_y != Style::Overflow::Visible ||
         v.display == Style::Display::InlineBlock || v.float_ != Style::Float::None ||
         v.IsOutOfFlow() || static_cast<const Element*>(element->GetOwnerDocument()) == element;
}

bool ReplacedSize(Element* element, float containing_width, float containing_height,
                  Vector2f& size)
{
  Vector2f natural;
  if (!element->GetIntrinsicDimensions(natural)) return false;
  const ComputedValues& v = element->GetComputedValues();
  const float width = v.width.IsAuto() ? -1 : v.width.Resolve(containing_width, -1);
  const float height = SpecifiedHeight(v, containing_height);
  size = natural;
  const bool ratio = element->HasIntrinsicRatio();
  if (width >= 0 && height >= 0) size = Vector2f(width, height);
  else if (width >= 0) size = Vector2f(width, natural.x > 0 && ratio ? natural.y * width / natural.x : natural.y);
  else if (height >= 0) size = Vector2f(natural.y > 0 && ratio ? natural.x * height / natural.y : natural.x, height);
  size.x = ClampWidth(v, size.x, containing_width);
  size.y = ClampHeight(v, size.y, containing_height);
  return true;
}

namespace {

bool IsCjk(char16_t c)
{
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Characters that may not start a line.
bool NoBreakBefore(char16_t c)
{
  static const std::u16string_view kClosing =
      u"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF01\u300D\u300F\uFF09\u3009"
      u"\u300B\u3011\u3015\u3017\u3019\u301F\u30FC\u3005\u309D\u309E\u30FD\u30FE"
      u"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3"
      u"\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u2026\u30FB"
      u"\uFF5D\uFF3D)]},.!?:;";
  return kClosing.find(c) != std::u16string_view::npos;
}

// Characters that may not end a line.
bool NoBreakAfter(char16_t c)
{
  static const std::u16string_view kOpening =
      u"\u300C\u300E\uFF08\u3008\u300A\u3010\u3014\u3016\u3018\u301D\uFF5B\uFF3B([{";
  return kOpening.find(c) != std::u16string_view::npos;
}

}  // namespace

bool BreakBetween(char16_t before, char16_t after)
{
  if (!IsCjk(before) && !IsCjk(after)) return false;
  return !NoBreakBefore(after) && !NoBreakAfter(before);
}

float LineHeight(const ComputedValues& v, FontMetrics& metrics)
{
  switch (v.line_height.type) {
    case Style::Length::Number: return v.line_height.value * v.font_size;
    case Style::Length::Px: return v.line_height.value;
    default: return metrics.GetLineHeight(FontDescription::Of(v));
  }
}

bool Formatter::ProcessingKeepsText(Element* element)
{
  auto* text_element = dynamic_cast<ElementText*>(element);
  if (text_element == nullptr) return false;
  const ComputedValues& v = element->GetComputedValues();
  if (v.text_transform != Style::TextTransform::None) return false;
  const bool collapses = CollapsesSpace(v.white_space);
  const WString& text = text_element->GetText();
  word previous = 0;
  for (const word c : text) {
    if (c == u'&' || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (collapses && StringUtilities::IsWhitespace(c) && (c != u' ' || previous == u' '))
      return false;
    previous = c;
  }
  return true;
}

WString Formatter::ProcessedText(Element* element)
{
  auto* text_element = dynamic_cast<ElementText*>(element);
  if (text_element == nullptr) return WString();
  const ComputedValues& v = element->GetComputedValues();
  // References stay encoded in text nodes until here. Text without any
  // (and without surrogates, which the conversions could alter) is used as
  // it is, sparing long texts three conversions.
  const WString& source = text_element->GetText();
  const bool plain = std::none_of(source.begin(), source.end(), [](word c) {
    return c == u'&' || (c >= 0xD800 && c <= 0xDFFF);
  });
  WString text = plain ? source
                       : StringUtilities::ToUTF16(StringUtilities::DecodeRml(
                             StringUtilities::ToUTF8(source)));
  switch (v.text_transform) {
    case Style::TextTransform::Uppercase:
      for (word& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<word>(c - u'a' + u'A');
      break;
    case Style::TextTransform::Lowercase:
      for (word& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<word>(c - u'A' + u'a');
      break;
    case Style::TextTransform::Capitalize: {
      bool start = true;
      for (word& c : text) {
        if (start && c >= u'a' && c <= u'z') c = static_cast<word>(c - u'a' + u'A');
        start = StringUtilities::IsWhitespace(c);
      }
      break;
    }
    default: break;
  }
  if (!CollapsesSpace(v.white_space)) return text;
  const bool keep_newlines = v.white_space == Style::WhiteSpace::PreLine;
  // Collapsed in place: the text only ever gets shorter.
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    const word c = text[in];
    if (keep_newlines && c == u'\n') {
      while (out > 0 && text[out - 1] == u' ') --out;
      text[out++] = c;
    } else if (StringUtilities::IsWhitespace(c)) {
      if (out == 0 || (text[out - 1] != u' ' && text[out - 1] != u'\n')) text[out++] = u' ';
    } else {
      text[out++] = c;
    }
  }
  text.resize(out);
  return text;
}

Intrinsic Formatter::IntrinsicContent(Element* element)
{
  InlineWidths widths;
  Vector2f natural;
  // The last character of the text before, while no blank or box came
  // between: text split over elements (one per character) breaks too.
  char16_t last = 0;
  // Walks inline content; blocks end the current line.
  auto walk = [&](auto&& self, Element* parent) -> void {
    const int n = parent->GetNumChildren(true);
    for (int i = 0; i < n; ++i) {
      Element* child = parent->GetChild(i);
      const ComputedValues& v = child->GetComputedValues();
      if (v.display == Style::Display::None || v.IsOutOfFlow() || IsScrollbar(parent, child))
        continue;
      if (dynamic_cast<ElementText*>(child) != nullptr) {
        const FontDescription font = FontDescription::Of(v);
        const bool wraps = WrapsLines(v.white_space);
        const WString text = ProcessedText(child);
        if (wraps && last != 0 && !text.empty() && text[0] != u' ' && text[0] != u'\n' &&
            BreakBetween(last, text[0]))
          widths.EndPiece();
        last = text.empty() ? last : text.back() == u' ' || text.back() == u'\n' ? 0 : text.back();
        size_t start = 0;
        for (size_t k = 0; k <= text.size(); ++k) {
          const bool end = k == text.size();
          if (!end && wraps && k > start && text[k] != u' ' && text[k] != u'\n' &&
              BreakBetween(text[k - 1], text[k])) {
            // A break between Chinese or Japanese characters ends the piece.
            widths.Add(metrics.GetStringWidth(font, std::u16string_view(text).substr(start, k - start)), true);
            start = k;
            continue;
          }
          if (!end && text[k] == kZeroWidthSpace) {
            widths.Add(metrics.GetStringWidth(font, std::u16string_view(text).substr(start, k - start)), wraps);
            start = k + 1;
            continue;
          }
          if (!end && text[k] != u' ' && text[k] != u'\n') continue;
          const float w = metrics.GetStringWidth(font, std::u16string_view(text).substr(start, k - start));
          widths.Add(w, false);
          if (!end && text[k] == u'\n') {
            widths.EndLine();
          } else if (!end) {
            widths.Add(metrics.GetStringWidth(font, u" "), wraps);
          }
          start = k + 1;
        }
      } else if (v.float_ != Style::Float::None || v.display == Style::Display::InlineBlock ||
                 child->GetIntrinsicDimensions(natural)) {
        const Intrinsic outer = IntrinsicOuter(child);
        widths.EndPiece();
        last = 0;
        widths.result.min = std::max(widths.result.min, outer.min);
        widths.line += outer.max;
      } else if (v.display == Style::Display::Inline) {
        if (child->GetTagName() == "br") {
          widths.EndLine();
          last = 0;
          continue;
        }
        const Edges e = ResolveEdges(v, 0);
        widths.Add(e.margin[3] + e.border[3] + e.padding[3], false);
        self(self, child);
        widths.Add(e.margin[1] + e.border[1] + e.padding[1], false);
      } else {
        widths.EndLine();
        last = 0;
        const Intrinsic outer = IntrinsicOuter(child);
        widths.result.min = std::max(widths.result.min, outer.min);
        widths.result.max = std::max(widths.result.max, outer.max);
      }
    }
  };
  walk(walk, element);
  widths.EndLine();
  return widths.result;
}

Intrinsic Formatter::IntrinsicOuter(Element* element)
{
  const ComputedValues& v = element->GetComputedValues();
  Intrinsic content;
  Vector2f replaced;
  if (ReplacedSize(element, -1, -1, replaced)) {
    content.min = content.max = replaced.x;
  } else if (v.width.type == Style::Length::Px) {
    content.min = content.max = v.width.value;
  } else {
    content = IntrinsicContent(element);
  }
  content.min = ClampWidth(v, content.min, -1);
  content.max = ClampWidth(v, content.max, -1);
  float edges = 0;
  for (int side : {1, 3})
    edges += FixedLength(v.margin[side]) + v.border_width[side] + FixedLength(v.padding[side]);
  return {content.min + edges, content.max + edges};
}

float Formatter::ShrinkToFit(Element* element, float available)
{
  const Intrinsic content = IntrinsicContent(element);
  return std::min(std::max(content.min, available), content.max);
}

}  // namespace Rocket::Core::LayoutDetail
