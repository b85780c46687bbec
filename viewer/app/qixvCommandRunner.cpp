/*
 * Runs queued command words one after another against a view. Queue parses text and unfolds
 * scripts in place, between a "scriptstart" and a "scriptend" command. Step first honours the
 * waits for a load, for frames, for time and for an export, then executes commands until one of
 * them starts a wait or the queue is empty, so it has to be called again and again. Position words
 * only gather in a pending position, which the next other word or the end of the queue hands to
 * the view. Problems are collected as reports, because Queue has no view to show them on, and Step
 * passes them on.
 */
#include "viewer/app/qixvCommandRunner.h"

#include "files/qixFile.h"
#include "files/qixFilename.h"
#include "files/qixUrl.h"
#include "foundation/qixAngle.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/render/qixPositionCheck.h"
#include "viewer/server/qixServeConnectionManager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

constexpr const char* kClipboard = "|clipboard|";

std::int32_t NotNegative(std::int64_t value)
{
  // Clamps at both ends: -5 becomes 0, which means no wait, and 3000000000 becomes 2147483647
  // instead of wrapping to a negative number.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

// The command as the log shows it: no password or one-time code, URLs
// without their credentials.
qixString ForLog(const qixvCommand& command)
{
  qixString text = "-" + command.word;
  if (command.value.IsNull()) return text;
  if (command.word == "password" || command.word == "otp") return text + " ***";
  qixString value = command.value.GetString();
  if (value.find("://") != qixString::npos) value = qixUrl(value).GetRedactedUrl();
  return text + " " + QuoteCommandArgument(value);
}

// A path for comparing scripts: absolute and without "." and "..", the text
// itself when the file system cannot say.
qixString ScriptKey(const qixString& path)
{
  std::error_code error;
  // Symbolic links in the existing part of the path are followed, so two names of one script give
  // the same key. The error_code form reports a file system failure without throwing.
  const std::filesystem::path key = std::filesystem::weakly_canonical(std::filesystem::path(path.c_str()), error);
  return error ? path : qixString(key.string());
}

qixString Quoted(const qixString& text)
{
  // Quotes are put on even where QuoteCommandArgument would leave them out: a script named
  // "-a.txt" would otherwise be read back as a command word and not as the value of "scriptstart".
  qixString quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

void qixvCommandView::ShowMessage(const qixString& kind, const qixString& text)
{
  LogMessage(kind + ": " + text);
}

qixString ResolveScriptPath(const qixString& path, const qixString& scriptPath)
{
  if (path.empty() || (path.size() > 1 && path[1] == ':') || path[0] == '/' || path[0] == '\\' ||
      EqualsNoCase(path, "Mandelbrot") || path.find("://") != qixString::npos || scriptPath.empty())
    return path;
  // The script's folder as written (separators kept). A script named
  // without a folder lies in the working folder, as the path then does.
  const std::size_t separator = scriptPath.find_last_of("/\\");
  if (separator == qixString::npos) return path;
  // A script in the root, "/s.txt", turns "a.svs" into "/a.svs". The separator is copied from the
  // script's path, so a leading backslash stays one.
  if (separator == 0) return scriptPath.substr(0, 1) + path;
  return scriptPath.substr(0, separator) + "/" + path;
}

// ---------------------------------------------------------------------------
// Queueing

void qixvCommandRunner::Queue(const qixString& text, const qixString& scriptPath)
{
  Queue(ParseCommandText(text), scriptPath);
}

void qixvCommandRunner::Queue(std::vector<qixvCommand> commands, const qixString& scriptPath)
{
  for (qixvCommand& command : commands) {
    // Scripts are read while queueing, not when their turn comes, so the file must be readable
    // now. Their commands land exactly where the "script" word stood, before the commands that
    // follow it.
    if (command.word == "script")
      LoadScript(ResolveScriptPath(command.value.GetString(), scriptPath));
    else
      m_queue.push_back(std::move(command));
  }
}

void qixvCommandRunner::LoadScript(const qixString& path)
{
  const qixString key = ScriptKey(path);
  const auto same = [&](const qixString& other) { return ScriptKey(other) == key; };
  // m_loading holds the scripts being unfolded right now, m_scriptStack those whose commands are
  // running. Without the first check a script that names itself would unfold until the depth limit
  // stops it; the second covers text queued while a script runs.
  if (std::any_of(m_loading.begin(), m_loading.end(), same) ||
      std::any_of(m_scriptStack.begin(), m_scriptStack.end(), same)) {
    Report("error", "[ScriptAlreadyRunning|" + EscapeTranslationArgument(path) + "]");
    return;
  }
  // Counts nesting only. Scripts named one after another in the same text do not add up, since
  // each leaves m_loading when it is unfolded.
  if (m_loading.size() + m_scriptStack.size() >= kMaxScriptDepth) {
    Report("error", "[ScriptNestingTooDeep|" + EscapeTranslationArgument(path) + "]");
    return;
  }
  qixString text;
  try {
    qixSimpleFile file{qixFilename(path), FileRead};
    text = file.ReadString(0);
  } catch (const qixException& e) {
    // Returns before "scriptstart" is queued, so an unreadable script leaves no unmatched start
    // behind and the commands after it still run.
    LogMessage("Script not read: " + path + ": " + e.GetDescription("english"));
    return;
  }
  // When it runs, this puts the path on m_scriptStack, against which "open" resolves relative
  // names; it has to come before the script's own commands.
  Queue("-scriptstart " + Quoted(path));
  m_loading.push_back(path);
  try {
    // Passing the path on lets a nested "script" resolve its name against this script's folder.
    Queue(text, path);
  } catch (...) {
    m_loading.pop_back();
    throw;
  }
  m_loading.pop_back();
  Queue("-scriptend");
}

void qixvCommandRunner::Report(const qixString& kind, const qixString& text)
{
  LogMessage("Commands: " + kind + ": " + text);
  m_reports.emplace_back(kind, text);
}

// ---------------------------------------------------------------------------
// Running

void qixvCommandRunner::Step(qixvCommandView& view)
{
  // Shows what was reported while queueing, before the first command runs.
  for (auto& [kind, text] : m_reports) view.ShowMessage(kind, text);
  m_reports.clear();
  for (;;) {
    if (m_waitingForLoad) {
      // m_loadDone is changed through the pointer that "open" gave to the view. Until then each
      // call only looks ahead for tiles.
      if (m_loadDone == 0) {
        RequestComingPosition(view);
        return;
      }
      m_waitingForLoad = false;
    }
    // Counts calls of Step, not time: with 2, the next two calls return and the third goes on.
    if (m_framesToWait != 0) {
      --m_framesToWait;
      return;
    }
    if (m_msToWait != 0) {
      if (m_waitTimer.GetElapsed() < m_msToWait) return;
      m_msToWait = 0;
    }
    // Holds back the next command while an export runs, so that an "-exit" behind "-exportimage"
    // does not overtake it.
    if (view.HasImageDocument() && view.IsExporting()) return;
    if (m_queue.empty()) break;
    // Taken off the queue before it runs, so a command that throws is not tried again by the next
    // Step.
    const qixvCommand command = std::move(m_queue.front());
    m_queue.pop_front();
    Execute(command, view);
    for (auto& [kind, text] : m_reports) view.ShowMessage(kind, text);
    m_reports.clear();
  }
  // Reached only with an empty queue. It makes a trailing "-setx 5" take effect although no other
  // word follows; without an image document the position is dropped.
  if (m_positionPending) {
    if (view.HasImageDocument()) view.MoveTo(m_position, 0);
    m_positionPending = false;
  }
}

std::optional<std::int64_t> qixvCommandRunner::GetTimeWaitLeftMs() const
{
  // Only a running time wait has a known end. A load or frame wait gives no value, and the time
  // wait gives 0 once it has run out: 1000 ms with 300 elapsed leaves 700.
  if (m_waitingForLoad || m_framesToWait != 0 || m_msToWait == 0) return std::nullopt;
  return std::max<std::int64_t>(0, m_msToWait - m_waitTimer.GetElapsed());
}

void qixvCommandRunner::Execute(const qixvCommand& command, qixvCommandView& view)
{
  const qixString& word = command.word;
  LogMessage("Command: " + ForLog(command));
  // Set again before each command, because the tab or its layout may have changed since the last
  // one. Documents count from 1 and panes from 0: with layout 21, document 2 is pane 1 and
  // accepted as 21 / 10 is 2, while document 3 is ignored.
  if (m_activeDocument != 0 && view.HasCurrentTab()) {
    const std::int32_t pane = m_activeDocument - 1;
    if (pane >= 0 && pane < view.GetLayout() / 10) view.SetActivePane(pane);
  }
  // Must be tested before the "set" prefix below, or it would be taken for a position word. An
  // unknown unit leaves the current one in force.
  if (word == "setunits") {
    qixString units = command.value.GetString();
    MakeLower(units);
    if (units == "physical")
      m_physicalUnits = true;
    else if (units == "pixel")
      m_physicalUnits = false;
    return;
  }
  if (StartsWith(word, "set", true) || StartsWith(word, "move", true)) {
    ExecutePosition(command, view);
    return;
  }
  // Other words see the position already moved, so "-setx 5 -copyscreen" copies the new place.
  // Only "go" spends frames on the way.
  ApplyPosition(view, word == "go" ? command.value.GetInt() : 0);
  if (!ExecuteViewWord(command, view) && !ExecuteDocumentWord(command, view)) ExecuteSessionWord(command);
}

// True means that the word belongs here, not that it had an effect: "layout" without a tab still
// returns true, which keeps the later handlers from being asked.
bool qixvCommandRunner::ExecuteViewWord(const qixvCommand& command, qixvCommandView& view)
{
  const qixString& word = command.word;
  const qixString value = command.value.GetString();
  if (word == "open") {
    // Cleared before the view gets the address; a value left from the previous load would end the
    // wait at once, and clearing it afterwards could wipe out a load that finished inside the
    // call. The address is that of a member, so the runner has to stay in place while a load is
    // pending.
    m_loadDone = 0;
    m_waitingForLoad = true;
    const qixString path = m_scriptStack.empty() ? value : ResolveScriptPath(value, m_scriptStack.back());
    view.ScheduleFrom(command.way, path, m_activeDocument != 0 ? -2 : 0, &m_loadDone);
  } else if (word == "close") {
    if (EqualsNoCase(value, "tab")) {
      if (view.HasCurrentTab()) view.CloseCurrentTab();
    } else if (EqualsNoCase(value, "all")) {
      // The new tab comes first, so the window is not left without one while the old tabs close.
      view.NewTab();
      while (view.GetTabCount() > 1) view.CloseFirstTab();
    } else if (EqualsNoCase(value, "window")) {
      view.CloseWindow();
    }
  } else if (word == "wait") {
    StartWait(value);
  } else if (word == "showwindow" || word == "hidewindow" || word == "togglewindow") {
    qixString name = value;
    MakeLower(name);
    view.ShowWindowByName(name, word == "showwindow" ? 1 : word == "hidewindow" ? 0 : 2);
  } else if (word == "layout") {
    if (view.HasCurrentTab()) view.SetLayout(command.value.GetInt());
  } else if (word == "activedocument") {
    m_activeDocument = command.value.GetInt();
  } else if (word == "copyscreen") {
    view.ExportScreen(kClipboard);
    // The capture happens in a later frame. The next two calls of Step therefore run no command,
    // which keeps a following move or "-exit" from coming too early.
    m_framesToWait = 2;
  } else if (word == "exportscreen") {
    if (!MayWrite(word, value)) return true;
    view.ExportScreen(value);
    m_framesToWait = 2;
  } else if (word == "newtab") {
    view.NewTab();
  } else if (word == "exit") {
    view.CloseAllWindows();
  } else {
    return false;
  }
  return true;
}

bool qixvCommandRunner::ExecuteDocumentWord(const qixvCommand& command, qixvCommandView& view)
{
  const qixString& word = command.word;
  const qixString value = command.value.GetString();
  if (word == "addannotation") {
    AddAnnotationFromXml(view, value);
  } else if (word == "copyimage") {
    if (!view.HasImageDocument()) return true;
    if (!view.CopyImage()) Report("warning", "[CommandNotAvailable|" + word + "]");
    m_framesToWait = 2;
  } else if (word == "exportimage" || word == "exporttrackmap") {
    // The document is checked first, so without one nothing is reported about the file.
    if (!view.HasImageDocument() || !MayWrite(word, value)) return true;
    const bool started = word == "exportimage" ? view.QueueImageExport(value) : view.ExportTrackMap(value);
    if (!started) Report("warning", "[CommandNotAvailable|" + word + "]");
  } else if (word == "enabletracking" || word == "disabletracking") {
    if (view.HasImageDocument() && !view.SetTracking(word == "enabletracking"))
      Report("warning", "[CommandNotAvailable|" + word + "]");
  } else {
    return false;
  }
  return true;
}

void qixvCommandRunner::ExecuteSessionWord(const qixvCommand& command)
{
  const qixString& word = command.word;
  const qixString value = command.value.GetString();
  // The four sign-in words only store their values; "signin" uses them and clears them.
  if (word == "username") {
    m_userName = value;
  } else if (word == "password") {
    m_password = value;
  } else if (word == "otp") {
    m_otp = command.value.GetInt();
  } else if (word == "otpremember") {
    m_otpRemember = command.value.GetBool();
  } else if (word == "signin") {
    SignIn(value);
  } else if (word == "scriptstart") {
    m_scriptStack.push_back(value);
  } else if (word == "scriptend") {
    // A "scriptend" typed by hand can arrive with no script running, and pop_back on an empty
    // vector is undefined.
    if (m_scriptStack.empty()) return;
    m_scriptStack.pop_back();
    // Units and active document are reset at the end of the outermost script only, so what a
    // nested script sets still holds in the script that named it.
    if (m_scriptStack.empty()) {
      m_physicalUnits = false;
      m_activeDocument = 0;
    }
  }
}

void qixvCommandRunner::StartWait(const qixString& value)
{
  const std::int64_t number = qixVariant(value).GetInt();
  // "ms" has to be tested before "s": "500ms" ends in "s" too and would become 500000 ms. "2s"
  // gives 2000 ms, and a value without a unit counts frames.
  if (EndsWithNoCase(value, "ms")) {
    m_msToWait = NotNegative(number);
    m_waitTimer.Restart();
  } else if (EndsWithNoCase(value, "s")) {
    m_msToWait = NotNegative(number * 1000);
    m_waitTimer.Restart();
  } else {
    m_framesToWait = NotNegative(number);
  }
}

bool qixvCommandRunner::MayWrite(const qixString& word, const qixString& file)
{
  // Only scripts are kept from overwriting. An empty name and the clipboard name no file that
  // could be lost.
  if (m_scriptStack.empty() || file.empty() || file == kClipboard) return true;
  std::error_code error;
  // If the file system cannot tell whether the file exists, it counts as existing and the write is
  // refused.
  if (!std::filesystem::exists(std::filesystem::path(file.c_str()), error) && !error) return true;
  Report("error", "[ScriptExportExists|" + EscapeTranslationArgument(file) + "]");
  LogMessage("A script's " + word + " left the existing file as it is");
  return false;
}

void qixvCommandRunner::SignIn(const qixString& server)
{
  if (m_connections != nullptr) {
    // Both handlers only log, so a failed sign-in does not stop the commands after it.
    try {
      const qixServeConnectionManager::ConnectionPtr connection =
          m_connections->GetSignedInConnection(qixUrl(server), m_userName, m_password, m_otp, m_otpRemember);
    } catch (const qixException& e) {
      LogMessage("Sign-in by command failed: " + e.GetDescription("english"));
    } catch (const std::exception& e) {
      LogMessage(qixString("Sign-in by command failed: ") + e.what());
    }
  }
  // Forgotten after success and logged failure alike, so the values must be given again before the
  // next "signin".
  m_userName.clear();
  m_password.clear();
  m_otp = -1;
  m_otpRemember = false;
}

// ---------------------------------------------------------------------------
// Positions

namespace {

// The position word applied to the position; frame() and objective() give
// the slide's physical frame and objective magnification when a word needs
// them. False when the value is refused (no lens, a plane outside int32);
// the position may then be changed in part.
template <class Frame, class Objective>
bool ApplyPositionWord(const qixvCommand& command, qixPosition& position, bool physicalUnits, Frame frame,
                       Objective objective)
{
  const qixString& word = command.word;
  const bool isX = word == "setx" || word == "movex";
  const bool isY = word == "sety" || word == "movey";
  if (isX || isY) {
    const double value = command.value.GetDouble();
    double pixels = value;
    if (physicalUnits) {
      // Physical values are nanometres; without a physical frame the word
      // has no meaning and changes nothing.
      const std::optional<qixvPhysicalTransform> physical = frame();
      const float size = physical ? (isX ? physical->sizeX : physical->sizeY) : 0.0f;
      // Written as a negation so that a NaN size is caught too.
      if (!(size > 0.0f)) return true;
      const double nanometres = std::trunc(value);
      const bool absolute = StartsWith(word, "set", true);
      // A target is measured from the frame's offset, a distance is not. With offset 2000 and size
      // 250, "setx 10000" gives (10000 - 2000) / 250 = 32 pixels, "movex 10000" adds 10000 / 250 =
      // 40.
      const double origin = absolute ? (isX ? physical->offsetX : physical->offsetY) : 0.0;
      pixels = (nanometres - origin) / size;
    }
    float& field = isX ? position.x : position.y;
    if (StartsWith(word, "set", true))
      field = static_cast<float>(pixels);
    else
      field += static_cast<float>(pixels);
  } else if (word == "setz") {
    position.z = command.value.GetInt();
  } else if (word == "movez") {
    // Added in 64 bits, so a step past the int32 range is seen and refused instead of overflowing.
    const std::int64_t z = static_cast<std::int64_t>(position.z) + command.value.GetInt();
    if (z < std::numeric_limits<std::int32_t>::min() || z > std::numeric_limits<std::int32_t>::max()) return false;
    position.z = static_cast<std::int32_t>(z);
  } else if (word == "setscale") {
    position.scale = command.value.GetFloat();
  } else if (word == "setlens") {
    // A lens of 0, or a slide without an objective, gives no scale.
    const float lens = command.value.GetFloat();
    if (!(lens > 0.0f) || !std::isfinite(lens)) return false;
    const float magnification = objective();
    // An objective of 20 and a lens of 10 give scale 2. A missing objective is no refusal: the
    // scale just stays.
    if (magnification > 0.0f) position.scale = magnification / lens;
  } else if (word == "setelevation") {
    position.elevation = command.value.GetFloat();
  } else if (word == "setangle") {
    position.angle = NormalizeAngle(command.value.GetFloat());
  } else if (word == "setmirrored") {
    position.mirror = command.value.GetBool() ? 1 : 0;
  }
  return true;
}

// ApplyPositionWord, unless the word is refused or would leave a field that
// no view can take (1e309, a scale of 0): false then, and the position is
// as it was.
template <class Frame, class Objective>
bool ApplyCheckedPositionWord(const qixvCommand& command, qixPosition& position, bool physicalUnits, Frame frame,
                              Objective objective)
{
  // Works on a copy, since a refused word may have changed some fields already.
  qixPosition changed = position;
  if (!ApplyPositionWord(command, changed, physicalUnits, frame, objective)) return false;
  // Refuses only a word that spoils a usable position. If a field was unusable before, changes
  // pass, so the position can be mended one word at a time.
  if (FindUnusablePositionField(changed) != nullptr && FindUnusablePositionField(position) == nullptr) return false;
  position = changed;
  return true;
}

bool IsPositionWord(const qixString& word) { return StartsWith(word, "set", true) || StartsWith(word, "move", true); }

}  // namespace

void qixvCommandRunner::ExecutePosition(const qixvCommand& command, qixvCommandView& view)
{
  // Without an image document the word is dropped, not kept for a later one.
  if (!view.HasImageDocument()) return;
  // A refused value leaves the pending position, or its absence, as it was.
  qixPosition target = m_positionPending ? m_position : view.GetPosition();
  // Starts from the pending position if there is one, so "-setx 100 -movex 20" ends at 120 in a
  // single move. The frame and objective are passed as functions and asked for only by words that
  // need them.
  if (!ApplyCheckedPositionWord(command, target, m_physicalUnits, [&view] { return view.GetPhysicalTransform(); },
                                [&view] { return view.GetObjectiveMagnification(); })) {
    Report("error", "[CommandBadNumber|" + EscapeTranslationArgument(command.word) + "|" +
                        EscapeTranslationArgument(command.value.GetString()) + "]");
    return;
  }
  m_position = target;
  m_positionPending = true;
}

void qixvCommandRunner::RequestComingPosition(qixvCommandView& view)
{
  // Looks ahead while a slide loads: the position words next in the queue are tried out on a copy,
  // without taking them off, so that tiles can be requested for the place they lead to.
  if (m_queue.empty() || !IsPositionWord(m_queue.front().word)) return;
  qixPosition position;
  float objective = 0.0f;
  std::optional<qixvPhysicalTransform> frame;
  if (!view.GetHandOverSlide(position, objective, frame)) return;
  const qixPosition shown = position;
  // A local copy, because the "setunits" words passed over here have yet to run.
  bool physical = m_physicalUnits;
  for (const qixvCommand& command : m_queue) {
    if (command.word == "setunits") {
      qixString units = command.value.GetString();
      MakeLower(units);
      if (units == "physical" || units == "pixel") physical = units == "physical";
      continue;
    }
    // The first other word would apply the position, so what follows it belongs to a later place.
    if (!IsPositionWord(command.word)) break;
    // A refused word is passed over silently here; it is reported when it is executed.
    ApplyCheckedPositionWord(command, position, physical, [&frame] { return frame; }, [objective] { return objective; });
  }
  if (!(position == shown)) view.RequestTilesAt(position);
}

void qixvCommandRunner::ApplyPosition(qixvCommandView& view, std::int32_t frames)
{
  if (!m_positionPending) return;
  // A negative count, as in "-go -3", moves at once like 0.
  frames = std::max(frames, 0);
  if (view.HasImageDocument()) {
    view.MoveTo(m_position, frames);
    // Holds the queue for as many calls of Step as the move has frames, so "-go 10" is followed by
    // ten calls without a command.
    if (frames > 0) m_framesToWait = frames;
  }
  m_positionPending = false;
}

void qixvCommandRunner::AddAnnotationFromXml(qixvCommandView& view, const qixString& xml)
{
  if (xml.empty() || !view.HasCurrentTab() || !view.HasImageDocument()) return;
  qixXmlDocument document;
  if (!document.Parse(xml, false)) {
    LogMessage("addannotation: the XML does not parse");
    return;
  }
  // Goes through the top-level nodes only and stops at the first match; later ones are ignored.
  // The node belongs to the local document and is gone when this method returns.
  for (const qixXmlNode* node = document.first_node(); node != nullptr; node = node->next_sibling()) {
    // The name is built with its length, because rapidxml does not promise a terminating zero in
    // each parse mode.
    if (node->type() != rapidxml::node_element || qixString(node->name(), node->name_size()) != "qixviewstate")
      continue;
    if (!view.AddAnnotationState(*node)) LogMessage("addannotation: no annotation added");
    return;
  }
}
