#pragma once
// Commands of the viewer's command line and scripts: words behind a minus
// sign with optional values ("-open slide.svs -setscale 1 -go 0 -exit").
//
// ParseCommandToken cuts the next command off the front of a command text:
//   - white space (the locale's space class) around the text is ignored; an
//     empty text holds no command;
//   - a text that does not begin with "-" is one "open" of the whole text,
//     spaces and quotes included (a bare path or URL opens it);
//   - otherwise the word runs from after the "-" to the first space,
//     carriage return, line feed or "-" (a tab does not end it) and is
//     lower-cased;
//   - a value follows unless the rest is empty or begins with "-" that is not
//     the sign of a number ("-movex -100" has the value -100, "-movex -x"
//     none); a value in double quotes runs to the next quote, "" inside it
//     standing for one quote; without its closing quote the value is the
//     rest of the text as it stands, opening quote included; any other
//     value runs to the first white space.
//
// Plain functions without state; thread-safe.
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"
#include "viewer/gui/qixvOpening.h"

#include <optional>
#include <vector>

// One queued command: the lower-case word without its minus sign and its
// value as text, or a null value when the word has none.
struct qixvCommand {
  qixString word;
  qixVariant value;
  // Where an "open" came from: a script or the runner's own text (the
  // command word), the program's command line, a second start's hand-over.
  qixvOpenWay way = qixvOpenWay::CommandWord;
};

// Takes the next command off the front of `rest` and leaves in `rest` what
// follows it, trimmed; no command (and `rest` empty) when nothing is left.
std::optional<qixvCommand> ParseCommandToken(qixString& rest);

// Every command of a text, in order.
std::vector<qixvCommand> ParseCommandText(qixString text);

// A command text that parses back into the given arguments of a program's
// argv (without the program name): an argument after the leading bare
// paths, or one that begins with "-", is quoted when it holds white space or
// a quote, so that "-open" followed by "/a b/c.svs" stays one value. A
// leading argument without a "-" is a bare path and is taken as the whole
// text of its own; the caller queues it apart (see SplitProgramArguments).
qixString QuoteCommandArgument(const qixString& argument);

// The command texts of a program's arguments: each bare path before the
// first command word (an argument that does not begin with "-"; a file
// manager starts the program with every file it was given) as a text of its
// own, in order, then the other arguments joined with spaces, each quoted as
// QuoteCommandArgument says.
std::vector<qixString> SplitProgramArguments(const std::vector<qixString>& arguments);

// The program's arguments with the files they open made absolute against
// the start's working folder: the bare paths before the first command word
// and the values of "-open" and "-script" (any case) that name an existing
// file or folder relative to it. A running instance that takes the command
// line over has a working folder of its own. URLs, "Mandelbrot", absolute
// paths and names that exist nowhere stay as they are.
std::vector<qixString> AbsoluteProgramArguments(const std::vector<qixString>& arguments,
                                                const qixString& workingFolder);

// The commands of a text written for the log: the values of "-password"
// and "-otp" become "***" and URLs lose their credentials (qixUrl's
// redacted form). The words are written back as "-word value".
qixString MaskCommandText(const qixString& text);

// A command line as the program keeps and hands it over: command texts,
// each ended by a zero byte (the last one's may be missing).
std::vector<qixString> SplitCommandLine(const std::string& line);

// Every command of a command line (SplitCommandLine, then each part's
// commands in order), each "open" marked with the way it came.
std::vector<qixvCommand> ParseCommandLine(const std::string& line, qixvOpenWay way);
std::string JoinCommandLine(const std::vector<qixString>& texts);
// MaskCommandText of each text, joined with spaces.
qixString MaskCommandLine(const std::string& line);
