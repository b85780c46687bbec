#pragma once
// The process log. Any code writes an entry with LogMessage or LogFormat;
// exceptions raised with their log flag write themselves (this unit installs
// the exception log hook before main, and the hook creates the process
// logger on first use; GetLogger installs it again). Each entry is
// one line prefixed with the local date and time ("2025-03-14
// 09:26:53+0100 "). The first entry of a process is preceded by a banner
// naming the product and its version. An entry equal to the previous one
// (same bytes, case matters) is not written again: the previous line is
// rewritten with the repeat count and the time of the latest repetition,
// " [3x until 2025-03-14 09:27:10+0100]".
//
// Where the log lives: $QIX_LOG_DIR when set, else the per-user state folder
// ($XDG_STATE_HOME, else ~/.local/state) in a subfolder named after the
// company (GetShortCompanyName), created with mode 0700; the file is the
// module's name + ".log", created with mode 0600 and never opened through a
// symbolic link. Without a home folder, the log goes into a private folder
// of the user in the temporary folder: "<company>-<user id>" (mode 0700),
// or, when that name exists and is not a real folder of this user that
// others cannot write, a fresh one made exclusively
// ("<company>-<user id>-XXXXXX"); never to a fixed name in a shared folder.
// An existing log file is written only when it is a regular file of this
// user that others cannot write.
//
// Failures: writing never throws and never reports failure; an entry that
// cannot be written is lost.
//
// Thread-safety: any thread may log. The logger's critical section holds a
// whole entry (prefix, folding state and file write), so lines of one process
// never interleave. It is re-entrant: an exception raised while an entry is
// being written logs itself as a nested entry (nesting deeper than that is
// dropped, so a failing write cannot recurse without end). Between processes
// each write holds an advisory lock on the file, and a folded line is only
// rewritten while it is still the file's last line.
#include "foundation/qixCriticalSection.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixString.h"

#include <functional>

class qixLogger {
 public:
  virtual ~qixLogger() = default;
  qixLogger(const qixLogger&) = delete;
  qixLogger& operator=(const qixLogger&) = delete;

  // Writes one entry (see above). Never throws.
  void WriteEntry(const qixString& text);

  // The source of the time stamps; qixDateTime::Now by default. For tests.
  void SetClock(std::function<qixDateTime()> clock);

 protected:
  qixLogger() = default;

  // Writes line as a new last line, or, when replacement is not empty,
  // overwrites the current last line (the previous entry) with replacement,
  // which is never shorter. Called with the logger's lock held. Must not
  // throw.
  virtual void WriteLine(const qixString& line, const qixString& replacement) = 0;

  qixCriticalSection& GetLock() { return m_lock; }
  void SetFoldRepeats(bool fold) { m_foldRepeats = fold; }
  void SetBanner(bool banner) { m_banner = banner; }

 private:
  qixString MakePrefix() const;
  void WriteBannerLocked(const qixString& prefix);

  qixCriticalSection m_lock;
  bool m_foldRepeats = false;
  bool m_timeOnly = false;  // time stamps without the date; no setter yet
  bool m_banner = true;
  bool m_timeStamps = true;
  bool m_bannerPending = true;
  int m_depth = 0;  // entries in progress on the holding thread
  qixString m_lastPrefix;
  qixString m_lastText;
  int m_repeatCount = 0;
  std::function<qixDateTime()> m_clock;
};

// The logger of a file; folds repeated entries.
class qixFileLogger final : public qixLogger {
 public:
  // With an empty path nothing is written until SetFilename.
  explicit qixFileLogger(const qixString& path);

  // Stores the path and creates its folder with missing parents (new
  // folders get mode 0700). A folder that cannot be created is ignored.
  void SetFilename(const qixString& path);
  qixString GetFilename();

 protected:
  void WriteLine(const qixString& line, const qixString& replacement) override;

 private:
  bool RewriteLastLine(const qixString& replacement);
  void AppendLine(const qixString& line);

  qixString m_path;
  qixString m_lastWritten;  // the line this logger wrote last, for the rewrite check
};

// The process logger: created on first use (thread-safe) with the path of
// GetLogFilePath, (re)installed as the exception log hook, and kept until the
// process ends (never destroyed, so that destructors of static objects can
// still log).
qixLogger& GetLogger();

// Where the process log goes (see above). Never fails.
qixString GetLogFilePath();

// WriteEntry on the process logger.
void LogMessage(const qixString& text);

// FormatString of the arguments, then LogMessage.
void LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
