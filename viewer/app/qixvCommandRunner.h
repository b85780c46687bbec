#pragma once
// The runner of command words (qixvCommand.h): the command line, the text a
// second start hands over and script files become one queue of commands,
// which Step runs during the main loop's idle passes against the view of
// the first window.
//
// Queue appends the commands of a text. A "script" word is not queued: its
// file (resolved against the script the text came from) is loaded at once,
// so its commands take that place, bracketed by "scriptstart" and
// "scriptend". Scripts nest at most kMaxScriptDepth deep, and a script that
// is already running or being loaded is not loaded again; both refusals
// show a message in the view's message line.
//
// Step honours the waits (an opening, frames, milliseconds, a running
// export of the image document), then runs commands until one makes the
// runner wait or the queue is empty; then a pending position is applied.
// While it waits for an opening whose slide fades in, the position words
// that follow the opening in the queue are worked out on that slide, and
// the slide loads that position's tiles meanwhile; the words themselves
// still run once the opening has ended.
// A command leaves the queue before it runs, so an error of it (a number
// beyond 32 bits: qixException code 9) goes to the caller of Step and the
// next Step goes on with the next command.
//
// Words ("-word value"): open, close tab|all|window, wait N|Ns|Nms, go N,
// showwindow / hidewindow / togglewindow NAME, layout CODE, activedocument N,
// addannotation XML, copyscreen, exportscreen FILE, copyimage, exportimage
// FILE, exporttrackmap FILE, enabletracking, disabletracking, username,
// password, otp, otpremember, signin URL, setunits physical|pixel, exit,
// newtab; and the position words setx, sety, setz, setscale, setlens,
// setelevation, setangle, setmirrored, movex, movey, movez, which change a
// pending position that the next other word (or an empty queue) applies.
// Other words do nothing.
//
// Export words that come from a script file ("exportscreen", "exportimage",
// "exporttrackmap") never write over an existing file: a script from
// elsewhere could otherwise replace any file of the user. The command line
// and the hand-over may.
//
// The values of "password" and "otp" are never logged.
//
// Main thread only.
#include "foundation/qixTimer.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/render/qixPosition.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class qixServeConnectionManager;

// What the runner drives: the view of the first window. "The image
// document" is the current tab's active document when it is an image
// document; the calls on it are made only while HasImageDocument is true.
// Operations a view does not have keep their defaults (nothing happens;
// the ones that answer false are reported as not available).
class qixvCommandView {
 public:
  virtual ~qixvCommandView() = default;

  // Hands the path or URL to the URL opener for the placing position (0
  // automatic, -2 the active pane); the opener or the document it places
  // sets *loadDone non-zero once the opening has ended. loadDone outlives
  // the opening.
  virtual void Schedule(const qixString& path, std::int32_t position, std::int32_t* loadDone) = 0;
  // The same, told which way the opening came (the command's way).
  virtual void ScheduleFrom(qixvOpenWay /*way*/, const qixString& path, std::int32_t position, std::int32_t* loadDone)
  {
    Schedule(path, position, loadDone);
  }

  // ---- The image document ----------------------------------------------
  virtual bool HasImageDocument() = 0;
  // Its navigator's position.
  virtual qixPosition GetPosition() = 0;
  // Jumps there at once (frames < 1, with notification) or animates every
  // component there over the frames.
  virtual void MoveTo(const qixPosition& position, std::int32_t frames) = 0;
  // The slide's objective magnification as the navigator holds it.
  virtual float GetObjectiveMagnification() { return 0.0f; }
  // Its physical frame in nanometres (offset: the physical point of the
  // position origin; size: nanometres per pixel).
  virtual std::optional<qixvPhysicalTransform> GetPhysicalTransform() { return std::nullopt; }
  // True while an export job of the document runs.
  virtual bool IsExporting() { return false; }

  // ---- The slide an opening hands over --------------------------------
  // While an opening's slide is there but still fading in (the opening not
  // yet ended): its position, objective magnification and physical frame,
  // as for the image document. False while there is none.
  virtual bool GetHandOverSlide(qixPosition& /*position*/, float& /*objective*/,
                                std::optional<qixvPhysicalTransform>& /*frame*/)
  {
    return false;
  }
  // That slide loads the tiles of the position instead of the shown one's
  // for the next frames (kept while asked again each pass); the fade still
  // shows the shown position.
  virtual void RequestTilesAt(const qixPosition& /*position*/) {}
  // The current view of the image to the clipboard.
  virtual bool CopyImage() { return false; }
  // Starts an export job of the view's region at scale 1 and 96 dpi.
  virtual bool QueueImageExport(const qixString& /*file*/) { return false; }
  virtual bool ExportTrackMap(const qixString& /*file*/) { return false; }
  virtual bool SetTracking(bool /*on*/) { return false; }
  // The annotation state that the "qixviewstate" element describes, added
  // as a new annotation (its identifier made anew).
  virtual bool AddAnnotationState(const qixXmlNode& /*state*/) { return false; }

  // ---- Tabs ------------------------------------------------------------
  virtual bool HasCurrentTab() { return false; }
  virtual std::int32_t GetTabCount() { return 0; }
  // The current tab's layout code (pane count times ten plus variant).
  virtual std::int32_t GetLayout() { return 11; }
  virtual void SetLayout(std::int32_t /*code*/) {}
  virtual void SetActivePane(std::int32_t /*pane*/) {}
  virtual void NewTab() {}
  // Closing the only tab closes the window.
  virtual void CloseCurrentTab() {}
  virtual void CloseFirstTab() {}

  // ---- Windows ---------------------------------------------------------
  // Mode 0 hide, 1 show, 2 toggle the GUI window of that (lower-case) name.
  virtual void ShowWindowByName(const qixString& /*name*/, std::int32_t /*mode*/) {}
  // Asks the view's window to close itself.
  virtual void CloseWindow() {}
  // Asks for every window to close; the program ends with the last one.
  virtual void CloseAllWindows() = 0;
  // The next rendered frame to the file, "|clipboard|" to the clipboard; an
  // empty target asks the user in a save dialog.
  virtual void ExportScreen(const qixString& target) = 0;
  // A message in the message line: kind "error", "warning" or "info".
  virtual void ShowMessage(const qixString& kind, const qixString& text);
};

class qixvCommandRunner final {
 public:
  static constexpr std::size_t kMaxScriptDepth = 16;

  qixvCommandRunner() = default;
  // A runner whose millisecond waits read the given clock (tests).
  explicit qixvCommandRunner(const qixTimer::Clock& clock) : m_waitTimer(clock) {}

  // The registry "signin" signs in through (borrowed; null: nothing).
  void SetConnectionManager(qixServeConnectionManager* connections) { m_connections = connections; }

  // Appends the commands of the text; scriptPath is the script the text
  // came from (empty for the command line and a hand-over).
  void Queue(const qixString& text, const qixString& scriptPath = qixString());
  // Appends commands parsed already (a "script" word loads its script).
  void Queue(std::vector<qixvCommand> commands, const qixString& scriptPath = qixString());
  // Reads the script file (UTF-8 with or without its mark, UTF-16LE with
  // its mark) and queues "scriptstart", its commands and "scriptend". A file
  // that cannot be read queues nothing (logged).
  void LoadScript(const qixString& path);
  bool IsEmpty() const { return m_queue.empty(); }
  // While the runner waits for time alone (a "wait Ns" or "wait Nms" word,
  // no opening, frames or export before it): the milliseconds until it goes
  // on, 0 when that is now. Empty otherwise: the next pass has work for it
  // (or it has none). A wait for time needs no frames, only a pass when it
  // ends.
  std::optional<std::int64_t> GetTimeWaitLeftMs() const;

  // One idle pass.
  void Step(qixvCommandView& view);
  void Execute(const qixvCommand& command, qixvCommandView& view);

  // State, for the tests and the application.
  const std::deque<qixvCommand>& GetQueue() const { return m_queue; }
  const std::deque<qixString>& GetScriptStack() const { return m_scriptStack; }
  bool IsPhysicalUnits() const { return m_physicalUnits; }
  std::int32_t GetActiveDocument() const { return m_activeDocument; }
  std::int32_t GetFramesToWait() const { return m_framesToWait; }
  std::int32_t GetMsToWait() const { return m_msToWait; }
  bool IsPositionPending() const { return m_positionPending; }
  const qixPosition& GetPendingPosition() const { return m_position; }
  const qixString& GetUserName() const { return m_userName; }
  bool HasPassword() const { return !m_password.empty(); }
  std::int32_t GetOtp() const { return m_otp; }
  bool GetOtpRemember() const { return m_otpRemember; }

 private:
  // The vocabulary in three groups; false: not a word of the group.
  bool ExecuteViewWord(const qixvCommand& command, qixvCommandView& view);
  bool ExecuteDocumentWord(const qixvCommand& command, qixvCommandView& view);
  void ExecuteSessionWord(const qixvCommand& command);
  void ExecutePosition(const qixvCommand& command, qixvCommandView& view);
  // The position that the words at the queue's front give the slide that
  // is handed over, for its tile requests.
  void RequestComingPosition(qixvCommandView& view);
  void ApplyPosition(qixvCommandView& view, std::int32_t frames);
  void AddAnnotationFromXml(qixvCommandView& view, const qixString& xml);
  void StartWait(const qixString& value);
  void SignIn(const qixString& server);
  // False (with a message) when a script's export word names an existing file.
  bool MayWrite(const qixString& word, const qixString& file);
  void Report(const qixString& kind, const qixString& text);

  std::deque<qixvCommand> m_queue;
  std::int32_t m_loadDone = 0;
  bool m_waitingForLoad = false;
  std::int32_t m_framesToWait = 0;
  std::int32_t m_msToWait = 0;
  qixTimer m_waitTimer;
  bool m_positionPending = false;
  qixPosition m_position;
  bool m_physicalUnits = false;
  std::int32_t m_activeDocument = 0;
  qixString m_userName;
  qixString m_password;
  std::int32_t m_otp = -1;
  bool m_otpRemember = false;
  std::deque<qixString> m_scriptStack;

  // The scripts whose text is being queued, outermost first.
  std::vector<qixString> m_loading;
  // Messages of Queue (which has no view), shown by the next Step.
  std::vector<std::pair<qixString, qixString>> m_reports;
  qixServeConnectionManager* m_connections = nullptr;
};

// The path to use for a path written in a script: unchanged when it is
// empty, has a drive ("D:..."), starts with "/" or "\", is "Mandelbrot"
// (any case), holds "://", or when there is no script; else the script's
// folder, "/" and the path.
qixString ResolveScriptPath(const qixString& path, const qixString& scriptPath);
