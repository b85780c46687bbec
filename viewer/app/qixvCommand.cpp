/*
 * Turns command text into word and value pairs and back again. ParseCommandToken eats one command
 * from the front of a text, and ParseCommandText repeats it until nothing is left. Program
 * arguments are made absolute and split into texts, which JoinCommandLine packs into one
 * zero-separated string and ParseCommandLine unpacks and parses. The quoting here and the quote
 * reading in the parser must stay inverse to each other, or arguments change on the way. The Mask
 * functions parse the text first and rebuild it for the log.
 */
#include "viewer/app/qixvCommand.h"

#include "files/qixUrl.h"
#include "foundation/qixFilename.h"
#include "foundation/qixStringHelpers.h"

#include <locale>

namespace {

bool IsSpace(char c)
{
  // The locale overload takes a plain char, so bytes above 127 need no cast to unsigned char as
  // they do with the C function.
  return std::isspace(c, std::locale());
}

bool EndsWord(char c)
{
  // As the minus ends a word, "-newtab-exit" is two commands, while "-go-5" is "go" with the value
  // -5, since HoldsValue sees a digit after the sign.
  return c == ' ' || c == '\r' || c == '\n' || c == '-';
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool HoldsValue(const qixString& rest)
{
  if (rest.empty())
    return false;
  if (rest[0] != '-')
    return true;
  return rest.size() > 1 && IsDigit(rest[1]);
}

// A value in double quotes from the start of `rest`; `next` gets the index
// after the closing quote. Without a closing quote the opening one is no
// delimiter: the value is the rest of the text as it stands, quote included.
qixString ReadQuotedValue(const qixString& rest, size_t& next)
{
  qixString value;
  // Starts behind the opening quote. For "a""b" the first pass stops at index 2, sees the doubled
  // quote, adds one quote and goes on at 4; the second stops at 5, so the value is a"b and next is
  // 6.
  size_t i = 1;
  for (;;) {
    const size_t quote = rest.find('"', i);
    if (quote == qixString::npos) {
      next = rest.size();
      return rest;
    }
    value += rest.substr(i, quote - i);
    if (quote + 1 < rest.size() && rest[quote + 1] == '"') {
      value += '"';
      i = quote + 2;
      continue;
    }
    next = quote + 1;
    return value;
  }
}

bool NeedsQuotes(const qixString& argument)
{
  // An empty argument left bare would vanish from the joined text, and the word before it would
  // lose its value or take the next one.
  if (argument.empty())
    return true;
  for (char c : argument)
    if (c == '"' || IsSpace(c))
      return true;
  return false;
}

}  // namespace

std::optional<qixvCommand> ParseCommandToken(qixString& rest)
{
  rest = Trimmed(rest);
  if (rest.empty())
    return std::nullopt;

  qixvCommand command;
  if (rest[0] != '-') {
    // The whole text is used up here, so a bare path has to be the last or only thing in its text.
    command.word = "open";
    command.value = qixVariant(rest);
    rest.clear();
    return command;
  }

  size_t end = 1;
  while (end < rest.size() && !EndsWord(rest[end]))
    ++end;
  command.word = rest.substr(1, end - 1);
  MakeLower(command.word);
  // At least the minus is removed, even when the word is empty as in "--x", so each call shortens
  // the text and the loop in ParseCommandText ends.
  rest.erase(0, end);
  rest = Trimmed(rest);
  if (!HoldsValue(rest))
    return command;

  size_t next = 0;
  if (rest[0] == '"') {
    command.value = qixVariant(ReadQuotedValue(rest, next));
  } else {
    while (next < rest.size() && !IsSpace(rest[next]))
      ++next;
    // Quotes inside an unquoted value are kept as plain characters: a"b stays a"b.
    command.value = qixVariant(rest.substr(0, next));
    if (next < rest.size())
      ++next;  // the white space that ended the value
  }
  rest.erase(0, next);
  rest = Trimmed(rest);
  return command;
}

std::vector<qixvCommand> ParseCommandText(qixString text)
{
  // The text is a copy of the caller's, and the loop consumes it.
  std::vector<qixvCommand> commands;
  while (std::optional<qixvCommand> command = ParseCommandToken(text))
    commands.push_back(std::move(*command));
  return commands;
}

qixString QuoteCommandArgument(const qixString& argument)
{
  if (!NeedsQuotes(argument))
    return argument;
  qixString quoted = "\"";
  // Doubles inner quotes as ReadQuotedValue expects them: a "b" becomes "a ""b""".
  for (char c : argument) {
    quoted += c;
    if (c == '"')
      quoted += '"';
  }
  quoted += '"';
  return quoted;
}

namespace {

// A bare argument: a path or URL to open, not a command word.
bool IsBareArgument(const qixString& argument)
{
  return !argument.empty() && argument[0] != '-';
}

// A relative path joined to the working folder without its "." segments and
// doubled separators ("./a.svs" is the folder's own a.svs, the path every
// other way of opening it gives). ".." stays: through a symbolic link it
// names another folder than the text before it suggests.
qixString JoinedWithoutDotSegments(const qixString& folder, const qixString& path)
{
  qixString joined = folder;
  std::size_t start = 0;
  // Cuts at "/" only. "/home/u" with "./a//b.svs" gives the segments ".", "a", an empty one and
  // "b.svs", and so "/home/u/a/b.svs".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == qixString::npos)
      end = path.size();
    const qixString segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      // A folder that already ends in a slash, such as "/", gets no second one.
      if (joined.empty() || joined.back() != '/')
        joined += '/';
      joined += segment;
    }
    start = end + 1;
  }
  if (!path.empty() && path.back() == '/' && joined.back() != '/')
    joined += '/';  // a folder given as one
  return joined;
}

}  // namespace

std::vector<qixString> SplitProgramArguments(const std::vector<qixString>& arguments)
{
  std::vector<qixString> texts;
  size_t first = 0;
  // The arguments "a b.svs", "c.svs", "-go", "5" give three texts: "a b.svs", "c.svs" and "-go 5".
  // An empty argument is not bare, so it ends the leading paths too.
  while (first < arguments.size() && IsBareArgument(arguments[first]))
    texts.push_back(arguments[first++]);
  qixString joined;
  for (size_t i = first; i < arguments.size(); ++i) {
    if (!joined.empty())
      joined += ' ';
    joined += QuoteCommandArgument(arguments[i]);
  }
  if (!joined.empty())
    texts.push_back(joined);
  return texts;
}

std::vector<qixString> AbsoluteProgramArguments(const std::vector<qixString>& arguments,
                                                const qixString& workingFolder)
{
  const auto absolute = [&workingFolder](const qixString& path) {
    if (path.empty() || workingFolder.empty() || path[0] == '/' || path[0] == '\\' ||
        (path.size() > 1 && path[1] == ':') || EqualsNoCase(path, "Mandelbrot") ||
        path.find("://") != qixString::npos)
      return path;
    const qixString joined = JoinedWithoutDotSegments(workingFolder, path);
    // The kind is looked up on the joined path, so this asks the file system once for each
    // relative name.
    return qixFilename(joined).GetKind() == PathIsMissing ? path : joined;
  };
  std::vector<qixString> out = arguments;
  bool leading = true;  // still among the bare paths before the first word
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Once false it stays false, so the 5 behind "-go" is not taken for a path.
    leading = leading && IsBareArgument(out[i]);
    if (leading)
      out[i] = absolute(out[i]);
    else if (i > 0 && (EqualsNoCase(out[i - 1], "-open") || EqualsNoCase(out[i - 1], "-script")))
      out[i] = absolute(out[i]);
  }
  return out;
}

qixString MaskCommandText(const qixString& text)
{
  qixString out;
  // Masking works on parsed commands, so the words are already lower-case and "-PASSWORD x" is
  // caught as well: it comes out as "-password ***".
  for (const qixvCommand& command : ParseCommandText(text)) {
    if (!out.empty()) out += ' ';
    out += '-' + command.word;
    if (command.value.IsNull()) continue;
    qixString value = command.value.GetString();
    if (command.word == "password" || command.word == "otp") value = "***";
    else if (value.find("://") != qixString::npos) value = qixUrl(value).GetRedactedUrl();
    out += ' ' + QuoteCommandArgument(value);
  }
  return out;
}

std::vector<qixString> SplitCommandLine(const std::string& line)
{
  std::vector<qixString> texts;
  std::size_t begin = 0;
  // A final zero byte adds no empty text, but two zero bytes in a row do give one between them.
  while (begin < line.size()) {
    std::size_t end = line.find('\0', begin);
    if (end == std::string::npos) end = line.size();
    texts.emplace_back(line.substr(begin, end - begin));
    begin = end + 1;
  }
  return texts;
}

// Each text must be free of zero bytes itself, or SplitCommandLine would cut it in two.
std::string JoinCommandLine(const std::vector<qixString>& texts)
{
  std::string line;
  for (const qixString& text : texts) {
    line += text;
    line += '\0';
  }
  return line;
}

qixString MaskCommandLine(const std::string& line)
{
  qixString out;
  for (const qixString& text : SplitCommandLine(line)) {
    if (!out.empty()) out += ' ';
    out += MaskCommandText(text);
  }
  return out;
}

std::vector<qixvCommand> ParseCommandLine(const std::string& line, qixvOpenWay way)
{
  std::vector<qixvCommand> commands;
  // The parts are parsed one at a time; run together, a bare path would swallow the texts after
  // it.
  for (const qixString& part : SplitCommandLine(line))
    for (qixvCommand& command : ParseCommandText(part)) {
      command.way = way;
      commands.push_back(std::move(command));
    }
  return commands;
}
