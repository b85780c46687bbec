#include "foundation/qixTextWrapper.h"

namespace {

bool InRange(char16_t c, char16_t first, char16_t last)
{
  return c >= first && c <= last;
}

// Characters the Latin font draws itself.
bool IsPlainCharacter(char16_t c)
{
  // U+200B is drawn by no font (the GUI's line breaker takes it as a
  // break opportunity).
  return c <= 0x017F || InRange(c, 0x0370, 0x03FF) || c == 0x200B || c == 0x2022 || c == 0x2026 || c == 0x221E;
}

constexpr int kChineseEntry = 0;
constexpr int kJapaneseEntry = 1;
constexpr int kKoreanEntry = 2;

constexpr std::int32_t kRunKindOfEntry[3] = {qixScriptChinese, qixScriptJapanese, qixScriptKorean};

}  // namespace

qixCjkClass ClassifyCjkCharacter(char16_t c, bool preferJapanese)
{
  if (InRange(c, 0x2000, 0x2BFF) || InRange(c, 0x3000, 0x303F) || InRange(c, 0x31C0, 0x31EF) ||
      InRange(c, 0x3200, 0x4DBF) || InRange(c, 0x4E00, 0x9FFF))
    return preferJapanese ? qixCjkJapanese : qixCjkChinese;
  if (InRange(c, 0x1100, 0x11FF) || InRange(c, 0x3130, 0x318F) || InRange(c, 0xA960, 0xA97F))
    return qixCjkKorean;
  if (InRange(c, 0x3040, 0x30FF) || InRange(c, 0x31F0, 0x31FF) || InRange(c, 0xFF00, 0xFFEF))
    return qixCjkJapanese;
  if (InRange(c, 0x3100, 0x312F) || InRange(c, 0x3190, 0x31BF))
    return qixCjkChinese;
  if (InRange(c, 0xAC00, 0xD7FF))
    return qixCjkKorean;
  return qixCjkOther;
}

qixTextWrapper::qixTextWrapper(const MarkupPair& chinese, const MarkupPair& japanese,
                               const MarkupPair& korean)
{
  const MarkupPair* pairs[3] = {&chinese, &japanese, &korean};
  for (int i = 0; i < 3; ++i) {
    m_entries[i].open = pairs[i]->open;
    m_entries[i].close = pairs[i]->close;
    m_entries[i].wideOpen = Utf8ToUtf16(pairs[i]->open);
    m_entries[i].wideClose = Utf8ToUtf16(pairs[i]->close);
  }
}

qixWideString qixTextWrapper::WrapCharacter(char16_t c, bool preferJapanese) const
{
  int entry;
  switch (ClassifyCjkCharacter(c, preferJapanese)) {
    case qixCjkJapanese:
      entry = kJapaneseEntry;
      break;
    case qixCjkChinese:
      entry = kChineseEntry;
      break;
    case qixCjkKorean:
      entry = kKoreanEntry;
      break;
    default:
      return qixWideString();
  }
  const Entry& e = m_entries[entry];
  qixWideString out = e.wideOpen;
  out += c;
  out += e.wideClose;
  return out;
}

qixString qixTextWrapper::WrapText(const qixString& text, int& count, bool preferJapanese) const
{
  count = 0;
  const qixWideString wide = Utf8ToUtf16(text);
  qixWideString out;
  out.reserve(wide.size());
  bool checkedForMarkup = false;
  int wrapped = 0;
  for (char16_t c : wide) {
    if (IsPlainCharacter(c)) {
      out += c;
      continue;
    }
    if (!checkedForMarkup) {
      checkedForMarkup = true;
      for (const Entry& e : m_entries)
        if (!e.open.empty() && text.find(e.open) != qixString::npos)
          return text;
    }
    qixWideString enclosed = WrapCharacter(c, preferJapanese);
    if (enclosed.empty()) {
      // No font of ours draws it better than the Latin one: keep it as it
      // is rather than lose it.
      out += c;
      continue;
    }
    out += enclosed;
    ++wrapped;
  }
  count = wrapped;
  return Utf16ToUtf8(out);
}

std::vector<qixScriptRun> qixTextWrapper::SplitScriptRuns(const qixString& text,
                                                          bool mergeKorean) const
{
  std::vector<qixScriptRun> runs;
  std::size_t pos = 0;
  // Where each opening markup occurs next: searched again only once the
  // runs have passed it, so that a script absent from the text is searched
  // for once rather than once a run.
  std::size_t next[3] = {0, 0, 0};
  bool searched[3] = {false, false, false};
  while (pos < text.size()) {
    int entry = -1;
    std::size_t found = qixString::npos;
    for (int i = 0; i < 3; ++i) {
      if (m_entries[i].open.empty())
        continue;
      if (!searched[i] || (next[i] != qixString::npos && next[i] < pos)) {
        next[i] = text.find(m_entries[i].open, pos);
        searched[i] = true;
      }
      const std::size_t at = next[i];
      if (at < found) {
        found = at;
        entry = i;
      }
    }
    if (entry < 0) {
      runs.push_back({qixScriptPlain, text.substr(pos)});
      break;
    }
    if (found > pos)
      runs.push_back({qixScriptPlain, text.substr(pos, found - pos)});
    const Entry& e = m_entries[entry];
    std::size_t start = found + e.open.size();
    std::size_t close = e.close.empty() ? start : text.find(e.close, start);
    qixScriptRun run{kRunKindOfEntry[entry], text.substr(start, close == qixString::npos
                                                                      ? qixString::npos
                                                                      : close - start)};
    if (mergeKorean && run.kind == qixScriptKorean && !runs.empty() &&
        runs.back().kind == qixScriptKorean)
      runs.back().text += run.text;
    else
      runs.push_back(std::move(run));
    if (close == qixString::npos)
      break;
    pos = close + e.close.size();
  }
  return runs;
}
