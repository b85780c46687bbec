/*
 * Builds a table of error texts per language and turns an exception's code and message into
 * readable text. A constructor asked to log formats the description and hands it to the installed
 * hook, while what() makes the English description on first use and caches it. Lookups share one
 * constant table, and the hook is atomic.
 */
#include "foundation/qixException.h"

#include "foundation/qixErrorRows.h"
#include "foundation/qixMap.h"

#include <atomic>

const qixString qixMessageKindInfo = "info";
const qixString qixMessageKindWarning = "warning";
const qixString qixMessageKindError = "error";
const qixString qixMessageKindQuestion = "question";

namespace {

using CodeMap = std::map<int, qixString>;
using ErrorTextTable = qixObjectMap<CodeMap>;

CodeMap BuildCodeMap(const qixErrorRow* rows, std::size_t count)
{
  CodeMap map;
  for (std::size_t i = 0; i < count; ++i)
    map.emplace(rows[i].code, rows[i].text);  // the first row of a code stays
  return map;
}

const ErrorTextTable& BuildErrorTextTable()
{
  static const ErrorTextTable table = [] {
    ErrorTextTable t;
    t["english"] = BuildCodeMap(kEnglishErrorRows, kEnglishErrorRowCount);
    t["japanese"] = BuildCodeMap(kJapaneseErrorRows, kJapaneseErrorRowCount);
    return t;
  }();
  return table;
}

// Built before main so that later lookups never race on first use.
[[maybe_unused]] const ErrorTextTable& g_errorTextTable = BuildErrorTextTable();

std::atomic<qixExceptionLogHook> g_logHook{nullptr};

}  // namespace

void SetExceptionLogHook(qixExceptionLogHook hook)
{
  g_logHook.store(hook);
}

qixExceptionLogHook GetExceptionLogHook()
{
  return g_logHook.load();
}

qixString LookupErrorText(int code, const qixString& language, bool englishFallback)
{
  const ErrorTextTable& table = BuildErrorTextTable();
  auto lang = table.find(language);
  if (lang == table.end()) {
    if (!englishFallback)
      return qixString();
    lang = table.find("english");
  }
  auto row = lang->second.find(code);
  if (row != lang->second.end())
    return row->second;
  if (!englishFallback)
    return qixString();
  // With the fallback, a language lacking the code is retried in English: code 3 in Japanese gives
  // "Failed to open a file". The second call already has English as its language, so the recursion
  // ends there.
  if (!EqualsNoCase(language, "english"))
    return LookupErrorText(code, "english", true);
  return FormatString("An unknown error has occurred (0x%x)", static_cast<unsigned>(code));
}

qixException::qixException(int code, const qixString& message, bool log)
    : m_code(code), m_message(message)
{
  if (log)
    Log();
}

const char* qixException::what() const noexcept
{
  std::shared_ptr<const std::string> text = m_what.text.load();
  if (text)
    return text->c_str();
  try {
    auto made = std::make_shared<const std::string>(GetDescription("english"));
    // When the exchange fails it loads the stored text into the local pointer; when it succeeds
    // the cache shares the new string, so the returned characters outlive this call.
    if (m_what.text.compare_exchange_strong(text, made))
      return made->c_str();
    return text->c_str();  // another thread stored its text first
  } catch (...) {
    // what() must not throw, so a failed allocation yields this literal.
    return "qixException";
  }
}

qixString qixException::GetErrorText(const qixString& language) const
{
  return LookupErrorText(GetErrorCode(), language, true);
}

qixString qixException::GetDescription(const qixString& language) const
{
  qixString message = GetMessage();
  qixString text = GetErrorText(language);
  if (message.empty())
    return text;
  return FormatString("%s (%s)", text.c_str(), message.c_str());
}

void qixException::Log() const
{
  // Read once, so that a hook cleared by another thread cannot turn null between the test and the
  // call.
  qixExceptionLogHook hook = g_logHook.load();
  if (!hook)
    return;
  hook(FormatString("qixException thrown with error %i: %s", GetErrorCode(),
                    GetDescription(qixString()).c_str()));
}
