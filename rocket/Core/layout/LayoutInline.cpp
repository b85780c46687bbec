// Layout: inline formatting (CSS 2.1 sections 9.4.2, 10.8, 16.6): words,
// spaces, inline boxes and inline-blocks broken into line boxes beside the
// floats, aligned on their baselines and by "text-align".
#include "rocket/Core/ElementText.h"
#include "rocket/Core/layout/LayoutDetail.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>

namespace Rocket::Core::LayoutDetail {
namespace {

// Words and spaces view the processed text of their text element, which the
// formatter keeps while it runs: long texts make millions of items, and
// none owns a copy of its characters.
struct Item {
  enum Kind { Word, Space, Open, Close, Atomic, Break, Float, OutOfFlow };
  Item(Kind k, Element* e, Element* parent, std::u16string_view t = {})
      : kind(k), element(e), box_parent(parent), text(t)
  {
  }
  Kind kind;
  Element* element;
  Element* box_parent;  // the inline element whose box holds the item; null: the container
  std::u16string_view text;
  float width = 0;
  bool break_after = false;
  bool collapsible = false;  // a collapsible space vanishes at the end of a line
  float height = 0;          // atomic: margin box height
  float baseline = 0;        // atomic: baseline from the margin top
  float x = 0;
};

// The vertical extent of an inline box around its baseline.
struct InlineMetrics {
  float ascent = 0, descent = 0;  // the font's content area
  float top = 0, bottom = 0;      // the line-height box, from the baseline
  float shift = 0;                // baseline offset from the line's baseline (down positive)
  float x_height = 0, font_size = 0;
  bool edge_aligned = false;      // "vertical-align: top" or "bottom"
};

// The items of a run, numbered from the run's start. They are made as the
// lines need them, and those of placed lines are dropped, so that a long
// text never holds more than a few lines' items at once.
class ItemQueue {
 public:
  Item& operator[](size_t k) { return buffer[k - first]; }
  const Item& operator[](size_t k) const { return buffer[k - first]; }
  // One past the last item made so far.
  size_t size() const { return first + buffer.size(); }
  bool empty() const { return buffer.empty(); }
  Item& back() { return buffer.back(); }
  void push_back(Item item)
  {
    if (item.kind != Item::Open) last_not_open = size();
    buffer.push_back(std::move(item));
  }
  // An item can still gain a break opportunity after it until an item
  // other than an opening follows it (see MarkBreakBeforeOpenings).
  bool Settled(size_t k) const { return last_not_open != kNone && last_not_open > k; }
  // The lines before item k are placed; the last item stays, so that the
  // next one can still mark a break after it.
  void DropBefore(size_t k)
  {
    if (buffer.empty()) return;
    const size_t n = std::min(k, size() - 1) - first;
    if (n < 4096 || n * 2 < buffer.size()) return;  // dropped in batches
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    first += n;
  }
  size_t First() const { return first; }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<Item> buffer;
  size_t first = 0;
  size_t last_not_open = kNone;
};

struct Fragment {
  Vector2f position;  // border top left
  Box box;
  WString text;
  float ascent = 0;
  int line = -1;  // the line it lies on
  float word_spacing = 0;  // justified lines: room added after each blank
};

bool Wraps(Style::WhiteSpace ws)
{
  return ws != Style::WhiteSpace::NoWrap && ws != Style::WhiteSpace::Pre;
}

bool Collapses(Style::WhiteSpace ws)
{
  return ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::NoWrap ||
         ws == Style::WhiteSpace::PreLine;
}

class InlineFormatter {
 public:
  InlineFormatter(Formatter& formatter, Element* container, float x, float width, float cb_height,
                  FloatArea& floats, Flow& flow, std::vector<Placed>& placed)
      : f(formatter), container(container), x0(x), width(width), cb_height(cb_height),
        floats(floats), flow(flow), placed(placed)
  {
  }

  void Run(const std::vector<Element*>& run)
  {
    run_elements = &run;
    frames.push_back({nullptr, nullptr, 0, static_cast<int>(run.size()), 0});
    size_t i = 0;
    std::vector<Element*> open;  // inline elements open at the start of the line
    while (Have(i)) {
      i = FormatLine(i, open);
      items.DropBefore(i);
    }
    // Whatever got no fragment (text of collapsed blanks only) sits empty here.
    for (Element* e : elements)
      if (fragments.find(e) == fragments.end())
        fragments[e].push_back({Vector2f(x0, flow.y), Box(), WString(), 0});
    Commit();
  }

 private:
  const InlineMetrics& MetricsOf(Element* box_parent)
  {
    auto it = metrics.find(box_parent);
    if (it != metrics.end()) return it->second;
    Element* e = box_parent != nullptr ? box_parent : container;
    const ComputedValues& v = e->GetComputedValues();
    InlineMetrics m;
    const FontDescription font = FontDescription::Of(v);
    m.ascent = f.Metrics().GetAscent(font);
    m.descent = f.Metrics().GetDescent(font);
    m.x_height = f.Metrics().GetXHeight(font);
    m.font_size = v.font_size;
    const float line_height = LineHeight(v, f.Metrics());
    const float half_leading = (line_height - (m.ascent + m.descent)) / 2;
    m.top = -(m.ascent + half_leading);
    m.bottom = m.descent + half_leading;
    if (box_parent != nullptr) {
      const InlineMetrics& parent = MetricsOf(ParentBox(box_parent));
      m.shift = parent.shift + AlignShift(v, parent, m.top, m.bottom, line_height);
      m.edge_aligned = v.vertical_align == Style::VerticalAlign::Top ||
                       v.vertical_align == Style::VerticalAlign::Bottom;
    }
    return metrics.emplace(box_parent, m).first->second;
  }

  Element* ParentBox(Element* element) const
  {
    Element* parent = element->GetParentNode();
    return parent == container ? nullptr : parent;
  }

  // How far a box's baseline sits below its parent's baseline.
  static float AlignShift(const ComputedValues& v, const InlineMetrics& parent, float top,
                          float bottom, float line_height)
  {
    switch (v.vertical_align) {
      case Style::VerticalAlign::Sub: return parent.font_size / 5 + 1;
      case Style::VerticalAlign::Super: return -(parent.font_size / 3 + 1);
      case Style::VerticalAlign::TextTop: return -parent.ascent - top;
      case Style::VerticalAlign::TextBottom: return parent.descent - bottom;
      case Style::VerticalAlign::Middle: return -parent.x_height / 2 - (top + bottom) / 2;
      case Style::VerticalAlign::Length: return -v.vertical_align_length.Resolve(line_height, 0);
      default: return 0;
    }
  }

  void Add(Item item)
  {
    last_space = item.kind == Item::Space || item.kind == Item::Break;
    last_character = item.kind == Item::Word ? item.text.back() : 0;
    items.push_back(std::move(item));
  }

  // A break where the next text begins: before the elements that open
  // just ahead of it, so that they start on the new line with their text.
  void MarkBreakBeforeOpenings()
  {
    size_t k = items.size();
    while (k > items.First() && items[k - 1].kind == Item::Open) --k;
    if (k > items.First()) items[k - 1].break_after = true;
  }

  // Makes items until item k exists and can no longer change, or the run
  // is exhausted; says whether item k exists.
  bool Have(size_t k)
  {
    while (!exhausted && !items.Settled(k))
      if (!Step()) exhausted = true;
    return k < items.size();
  }

  // Makes the next items of the run: a few words of the text being read,
  // or the next element's. False when nothing is left.
  bool Step()
  {
    if (reading.text != nullptr) {
      ReadText();
      return true;
    }
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.next < top.count) {
        const int i = top.next++;
        Element* parent = top.element;
        Collect(parent == nullptr ? (*run_elements)[static_cast<size_t>(i)] : parent->GetChild(i),
                parent);
        return true;
      }
      const Frame done = top;
      frames.pop_back();
      if (done.element != nullptr) {
        Item close(Item::Close, done.element, done.box_parent);
        close.width = done.close_width;
        items.push_back(close);
        return true;
      }
    }
    return false;
  }

  void CollectText(Element* text, Element* box_parent)
  {
    const ComputedValues& v = text->GetComputedValues();
    reading = TextReader();
    reading.text = text;
    reading.box_parent = box_parent;
    // Text that processing would leave as it is is read in place.
    if (Formatter::ProcessingKeepsText(text)) {
      reading.content = static_cast<ElementText*>(text)->GetText();
    } else {
      texts.push_back(Formatter::ProcessedText(text));
      reading.content = texts.back();
    }
    reading.font = FontDescription::Of(v);
    reading.space = f.Metrics().GetStringWidth(reading.font, u" ");
    reading.wraps = Wraps(v.white_space);
    reading.collapses = Collapses(v.white_space);
    reading.keeps_newlines = !(v.white_space == Style::WhiteSpace::Normal ||
                               v.white_space == Style::WhiteSpace::NoWrap);
    ReadText();
  }

  // Reads the text being read on until a few items are made or it ends.
  void ReadText()
  {
    TextReader& r = reading;
    const std::u16string_view content = r.content;
    auto end_word = [&](size_t end, bool break_after = false) {
      if (r.word == std::u16string_view::npos) return;
      Item item(Item::Word, r.text, r.box_parent, content.substr(r.word, end - r.word));
      item.width = f.Metrics().GetStringWidth(r.font, item.text);
      item.break_after = break_after;
      Add(std::move(item));
      r.word = std::u16string_view::npos;
    };
    const size_t goal = items.size() + 64;
    while (r.position < content.size() && items.size() < goal) {
      const size_t i = r.position++;
      const char16_t c = content[i];
      if (c == u'\n' && r.keeps_newlines) {
        end_word(i);
        Add(Item(Item::Break, r.text, r.box_parent));
      } else if (c == kZeroWidthSpace) {
        // A break opportunity of no width, neither drawn nor measured
        // (written after the separators of long paths).
        end_word(i, r.wraps);
      } else if (c == u' ' || c == u'\t' || c == u'\n') {
        end_word(i);
        if (r.collapses && last_space) continue;
        Item item(Item::Space, r.text, r.box_parent, u" ");
        item.width = r.space;
        item.break_after = r.wraps;
        item.collapsible = r.collapses;
        Add(std::move(item));
      } else {
        // Chinese and Japanese text breaks between characters, also where
        // they lie in separate elements (the GUI puts each in its own).
        if (r.wraps && r.word != std::u16string_view::npos && BreakBetween(content[i - 1], c))
          end_word(i, true);
        else if (r.wraps && r.word == std::u16string_view::npos && last_character != 0 &&
                 BreakBetween(last_character, c))
          MarkBreakBeforeOpenings();
        if (r.word == std::u16string_view::npos) r.word = i;
      }
    }
    if (r.position == content.size()) {
      end_word(content.size());
      r.text = nullptr;
    }
  }

  // The first step into an element; an inline box's children follow it
  // through the frames.
  void Collect(Element* e, Element* box_parent)
  {
    const ComputedValues& v = e->GetComputedValues();
    Vector2f natural;
    const bool wraps = Wraps((box_parent != nullptr ? box_parent : container)
                                 ->GetComputedValues().white_space);
    if (dynamic_cast<ElementText*>(e) != nullptr) {
      elements.push_back(e);
      CollectText(e, box_parent);
    } else if (v.display == Style::Display::None) {
      f.HideSubtree(e);
    } else if (v.IsOutOfFlow()) {
      items.push_back(Item(Item::OutOfFlow, e, box_parent));
    } else if (v.float_ != Style::Float::None) {
      items.push_back(Item(Item::Float, e, box_parent));
    } else if (v.display == Style::Display::Inline && e->GetTagName() == "br") {
      elements.push_back(e);
      Add(Item(Item::Break, e, box_parent));
    } else if (v.display == Style::Display::Inline && !e->GetIntrinsicDimensions(natural)) {
      elements.push_back(e);
      const Edges edges = ResolveEdges(v, width);
      Formatter::SetContaining(e, width, cb_height);
      Item open(Item::Open, e, box_parent);
      open.width = edges.margin[3] + edges.border[3] + edges.padding[3];
      items.push_back(open);
      frames.push_back({e, box_parent, 0, e->GetNumChildren(true),
                        edges.margin[1] + edges.border[1] + edges.padding[1]});
    } else {
      // Inline-blocks (and blocks inside inline boxes) are atomic.
      const bool block = v.display == Style::Display::Block;
      if (block) Add(Item(Item::Break, nullptr, box_parent));
      const Edges edges = ResolveEdges(v, width);
      const float forced = block ? std::max(0.0f, width - edges.MarginWidth() - edges.InnerWidth()) : -1;
      Item item(Item::Atomic, e, box_parent);
      item.baseline = f.FormatIndependent(e, width, cb_height, forced);
      item.width = e->GetBox().GetSize(Box::MARGIN).x;
      item.height = e->GetBox().GetSize(Box::MARGIN).y;
      item.break_after = wraps;
      // There is a chance to break before an atomic box too.
      if (!items.empty() && wraps) items.back().break_after = true;
      Add(std::move(item));
      last_space = false;
      if (block) Add(Item(Item::Break, nullptr, box_parent));
    }
  }

  static bool IsContent(const Item& item)
  {
    switch (item.kind) {
      case Item::Word:
      case Item::Atomic: return true;
      case Item::Space: return !item.collapsible;
      case Item::Open:
      case Item::Close: return item.width != 0;
      default: return false;
    }
  }

  // Builds the line that starts at items[start]; returns where the next begins.
  size_t FormatLine(size_t start, std::vector<Element*>& open)
  {
    // Collapsible spaces at the start of a line go.
    while (Have(start) && items[start].kind == Item::Space && items[start].collapsible)
      items[start++].width = 0;
    const float y = flow.y + flow.strut.Get();
    const float probe = MetricsOf(nullptr).bottom - MetricsOf(nullptr).top;
    float left = x0, right = x0 + width;
    floats.Space(y, probe, x0, x0 + width, left, right);

    float used = 0;
    size_t end = start, last_break = SIZE_MAX;
    bool forced = false, content = false;
    std::vector<size_t> late_floats;
    while (Have(end)) {
      Item& item = items[end];
      if (item.kind == Item::Break) {
        forced = true;
        ++end;
        break;
      }
      if (item.kind == Item::Float) {
        const float margin_w = FloatWidth(item.element);
        if (used + margin_w <= right - left || !content) {
          f.PlaceFloat(item.element, x0, width, cb_height, floats, y, placed);
          floats.Space(y, probe, x0, x0 + width, left, right);
        } else {
          late_floats.push_back(end);
        }
        ++end;
        continue;
      }
      if (item.kind == Item::OutOfFlow) {
        ++end;
        continue;
      }
      const bool fits = used + item.width <= right - left + 0.01f;
      if (!fits && item.kind != Item::Space && content && last_break != SIZE_MAX) {
        end = last_break;
        break;
      }
      used += item.width;
      content = content || IsContent(item);
      const bool may_break = item.break_after;  // `item` moves when more are made
      ++end;
      if (may_break && Have(end)) last_break = end;
    }
    const bool last_line = forced || !Have(end);
    PlaceLine(start, end, open, left, right, last_line);
    const float below = flow.y;
    for (size_t k : late_floats)
      f.PlaceFloat(items[k].element, x0, width, cb_height, floats, below, placed);
    return end;
  }

  float FloatWidth(Element* e)
  {
    f.FormatIndependent(e, width, cb_height);
    return e->GetBox().GetSize(Box::MARGIN).x;
  }

  void PlaceLine(size_t start, size_t end, std::vector<Element*>& open, float left, float right,
                 bool last_line)
  {
    ++line_number;
    // Trailing collapsible spaces hang outside the line.
    size_t visible_end = end;
    while (visible_end > start && (items[visible_end - 1].kind == Item::Space ||
                                   items[visible_end - 1].kind == Item::Break ||
                                   items[visible_end - 1].kind == Item::Close ||
                                   items[visible_end - 1].kind == Item::OutOfFlow ||
                                   items[visible_end - 1].kind == Item::Float)) {
      Item& item = items[visible_end - 1];
      if (item.kind == Item::Space && !item.collapsible) break;
      if (item.kind == Item::Space) item.width = 0;
      --visible_end;
    }
    bool content = false;
    float used = 0;
    int spaces = 0;
    for (size_t k = start; k < end; ++k) {
      content = content || IsContent(items[k]);
      if (items[k].kind == Item::Float || items[k].kind == Item::OutOfFlow) continue;
      used += items[k].width;
      if (k < visible_end && items[k].kind == Item::Space) ++spaces;
    }

    // Horizontal placement.
    const ComputedValues& cv = container->GetComputedValues();
    const float extra = std::max(0.0f, right - left - used);
    float x = left, gap = 0;
    if (cv.text_align == Style::TextAlign::Right) x += extra;
    else if (cv.text_align == Style::TextAlign::Center) x += extra / 2;
    else if (cv.text_align == Style::TextAlign::Justify && !last_line && spaces > 0)
      gap = extra / static_cast<float>(spaces);
    for (size_t k = start; k < end; ++k) {
      Item& item = items[k];
      item.x = x;
      if (item.kind == Item::Float || item.kind == Item::OutOfFlow) continue;
      x += item.width;
      if (k < visible_end && item.kind == Item::Space) x += gap;
    }

    // Vertical extent around the baseline.
    std::vector<Element*> on_line = open;
    for (size_t k = start; k < end; ++k)
      if (items[k].kind == Item::Open) on_line.push_back(items[k].element);
    float top = 0, bottom = 0;
    std::vector<std::pair<float, bool>> edge_boxes;  // heights aligned to the line's top/bottom
    if (content) {
      top = MetricsOf(nullptr).top;
      bottom = MetricsOf(nullptr).bottom;
      for (Element* e : on_line) {
        const InlineMetrics& m = MetricsOf(e);
        if (m.edge_aligned) {
          edge_boxes.emplace_back(m.bottom - m.top, IsTopAligned(e));
          continue;
        }
        top = std::min(top, m.shift + m.top);
        bottom = std::max(bottom, m.shift + m.bottom);
      }
      for (size_t k = start; k < end; ++k) {
        const Item& item = items[k];
        if (item.kind != Item::Atomic) continue;
        const ComputedValues& av = item.element->GetComputedValues();
        if (av.vertical_align == Style::VerticalAlign::Top ||
            av.vertical_align == Style::VerticalAlign::Bottom) {
          edge_boxes.emplace_back(item.height, av.vertical_align == Style::VerticalAlign::Top);
          continue;
        }
        const float shift = AtomicShift(item);
        top = std::min(top, shift - item.baseline);
        bottom = std::max(bottom, shift - item.baseline + item.height);
      }
      for (const auto& [h, at_top] : edge_boxes) {
        if (at_top) bottom = std::max(bottom, top + h);
        else top = std::min(top, bottom - h);
      }
    }
    const float line_y = content ? flow.Resolve() : flow.y + flow.strut.Get();
    const float line_h = bottom - top;
    const float baseline_y = line_y - top;
    if (content) {
      flow.y = line_y + line_h;
      flow.baseline = baseline_y;
    }

    // Fragments of the boxes on the line.
    const float line_start = start < visible_end ? items[start].x : left;
    const float line_end = visible_end > start ? items[visible_end - 1].x + items[visible_end - 1].width
                                               : line_start;
    std::map<Element*, std::pair<float, float>> spans;  // inline element -> left, right
    for (Element* e : on_line) spans[e] = {line_start, line_end};
    std::vector<Element*> closed;
    for (size_t k = start; k < end; ++k) {
      Item& item = items[k];
      switch (item.kind) {
        case Item::Open: spans[item.element].first = item.x + OpenMargin(item.element); break;
        case Item::Close:
          spans[item.element].second = item.x + item.width - CloseMargin(item.element);
          closed.push_back(item.element);
          break;
        case Item::Word:
        case Item::Space: AddText(item, k < visible_end, baseline_y, gap); break;
        case Item::Atomic: PlaceAtomic(item, line_y, line_h, baseline_y); break;
        case Item::OutOfFlow:
          // One declared as a block would have started below this line.
          if (item.element->GetComputedValues().declared_display == Style::Display::Block)
            placed.push_back({item.element, Vector2f(x0, content ? line_y + line_h : line_y)});
          else
            placed.push_back({item.element, Vector2f(item.x, line_y)});
          f.Deferred(item.element);
          break;
        case Item::Break:
          if (item.element != nullptr && dynamic_cast<ElementText*>(item.element) == nullptr)
            AddEmpty(item.element, item.x, baseline_y);
          break;
        default: break;
      }
    }
    for (Element* e : on_line) {
      const bool first = std::find(open.begin(), open.end(), e) == open.end();
      const bool last = std::find(closed.begin(), closed.end(), e) != closed.end();
      AddInlineFragment(e, spans[e].first, spans[e].second, first, last, baseline_y);
    }
    // Elements still open carry over to the next line.
    open.clear();
    for (Element* e : on_line)
      if (std::find(closed.begin(), closed.end(), e) == closed.end()) open.push_back(e);
  }

  bool IsTopAligned(Element* e) const
  {
    return e->GetComputedValues().vertical_align == Style::VerticalAlign::Top;
  }

  float AtomicShift(const Item& item)
  {
    const InlineMetrics& parent = MetricsOf(item.box_parent);
    const ComputedValues& v = item.element->GetComputedValues();
    return parent.shift + AlignShift(v, parent, -item.baseline, item.height - item.baseline,
                                     item.height);
  }

  float OpenMargin(Element* e) { return ResolveEdges(e->GetComputedValues(), width).margin[3]; }
  float CloseMargin(Element* e) { return ResolveEdges(e->GetComputedValues(), width).margin[1]; }

  void AddText(const Item& item, bool visible, float baseline_y, float word_spacing)
  {
    const InlineMetrics& parent = MetricsOf(item.box_parent);
    const FontDescription font = FontDescription::Of(item.element->GetComputedValues());
    const float ascent = f.Metrics().GetAscent(font);
    const float height = ascent + f.Metrics().GetDescent(font);
    std::vector<Fragment>& list = fragments[item.element];
    const float top = baseline_y + parent.shift - ascent;
    const bool same_line = !list.empty() && list.back().line == line_number;
    if (!visible && !same_line) return;
    if (!same_line)
      list.push_back({Vector2f(item.x, top), Box(Vector2f(0, height)), WString(), ascent, line_number,
                      word_spacing});
    Fragment& fragment = list.back();
    if (!visible) return;
    fragment.text += item.text;
    fragment.box.SetContent(Vector2f(item.x + item.width - fragment.position.x, height));
  }

  void AddEmpty(Element* e, float x, float baseline_y)
  {
    const InlineMetrics& m = MetricsOf(ParentBox(e));
    fragments[e].push_back({Vector2f(x, baseline_y + m.shift - m.ascent),
                            Box(Vector2f(0, m.ascent + m.descent)), WString(), 0});
  }

  void PlaceAtomic(const Item& item, float line_y, float line_h, float baseline_y)
  {
    const ComputedValues& v = item.element->GetComputedValues();
    float margin_top = baseline_y + AtomicShift(item) - item.baseline;
    if (v.vertical_align == Style::VerticalAlign::Top) margin_top = line_y;
    else if (v.vertical_align == Style::VerticalAlign::Bottom) margin_top = line_y + line_h - item.height;
    const Box& box = item.element->GetBox();
    placed.push_back({item.element, Vector2f(item.x + box.GetEdge(Box::MARGIN, Box::LEFT),
                                             margin_top + box.GetEdge(Box::MARGIN, Box::TOP))});
  }

  void AddInlineFragment(Element* e, float left, float right, bool first, bool last,
                         float baseline_y)
  {
    const InlineMetrics& m = MetricsOf(e);
    Edges edges = ResolveEdges(e->GetComputedValues(), width);
    // Only the first fragment has the left edges, only the last the right.
    if (!first) edges.margin[3] = edges.border[3] = edges.padding[3] = 0;
    if (!last) edges.margin[1] = edges.border[1] = edges.padding[1] = 0;
    const float content_w = right - left - edges.InnerWidth();
    Box box = MakeBox(edges, Vector2f(content_w, m.ascent + m.descent));
    const float top = baseline_y + m.shift - m.ascent - edges.padding[0] - edges.border[0];
    fragments[e].push_back({Vector2f(left, top), box, WString(), 0, line_number});
  }

  // Gives every element its boxes and hands their positions to the container.
  void Commit()
  {
    for (Element* e : elements) {
      std::vector<Fragment>& list = fragments[e];
      const Fragment& first = list.front();
      e->SetBox(first.box);
      for (size_t k = 1; k < list.size(); ++k) {
        Box box = list[k].box;
        box.SetOffset(list[k].position - first.position);
        e->AddBox(box);
      }
      if (auto* text = dynamic_cast<ElementText*>(e)) {
        text->ClearLines();
        for (Fragment& fragment : list) {
          if (fragment.text.empty()) continue;
          text->AddLine({std::move(fragment.text), fragment.position - first.position,
                         fragment.box.GetSize().x, fragment.ascent, fragment.word_spacing});
        }
      }
      placed.push_back({e, first.position});
      f.Done(e);
    }
  }

  Formatter& f;
  Element* container;
  float x0, width, cb_height;
  FloatArea& floats;
  Flow& flow;
  std::vector<Placed>& placed;

  // An inline box whose children are being read (null: the run itself).
  struct Frame {
    Element* element;
    Element* box_parent;
    int next, count;
    float close_width;
  };
  // The text element whose words are being made.
  struct TextReader {
    Element* text = nullptr;  // null: none
    Element* box_parent = nullptr;
    std::u16string_view content;
    size_t position = 0;
    size_t word = std::u16string_view::npos;  // start of the word being read
    FontDescription font;
    float space = 0;
    bool wraps = true, collapses = true, keeps_newlines = false;
  };

  ItemQueue items;
  const std::vector<Element*>* run_elements = nullptr;
  std::vector<Frame> frames;
  TextReader reading;
  bool exhausted = false;
  std::deque<WString> texts;  // processed text of each text element, viewed by the items
  std::vector<Element*> elements;  // text and inline elements in document order
  std::unordered_map<Element*, InlineMetrics> metrics;
  std::unordered_map<Element*, std::vector<Fragment>> fragments;
  bool last_space = true;
  char16_t last_character = 0;  // of the last word, while no blank or box followed it
  int line_number = 0;
};

}  // namespace

void Formatter::FormatInlineRun(Element* container, const std::vector<Element*>& run, float x,
                                float width, float cb_height, FloatArea& floats, Flow& flow,
                                std::vector<Placed>& placed)
{
  InlineFormatter formatter(*this, container, x, width, cb_height, floats, flow, placed);
  formatter.Run(run);
}

}  // namespace Rocket::Core::LayoutDetail
