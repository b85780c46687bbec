#pragma once
// Small text helpers that files would otherwise each write for themselves:
// a prefix compared without case, and a text without the blanks around it.
// ASCII only, as CompareNoCase and TrimLeft/TrimRight (qixString.h): the
// letters A-Z match a-z, and the blanks are space, tab, line feed, vertical
// tab, form feed and carriage return; other bytes (UTF-8 ones too) compare
// and stay as they are. Pure, header-only and thread-safe.
#include "foundation/qixString.h"

#include <cstddef>
#include <string_view>

// Whether `text` begins with `prefix`, ASCII letters compared without case;
// an empty prefix begins every text.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
  if (text.size() < prefix.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// The text without the ASCII blanks at its start and its end.
inline qixString Trimmed(qixString text)
{
  TrimRight(text);
  TrimLeft(text);
  return text;
}
