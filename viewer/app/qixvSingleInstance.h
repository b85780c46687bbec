#pragma once
// One running viewer per user and program version, and the hand-over of a
// second start's command line to it.
//
// The instance folder is named after the product word and the product
// version ("QIX.view2.3.0.4"); it lies in $XDG_RUNTIME_DIR, or, without
// one, in the temp folder with "-<uid>" appended so that users do not meet.
// It is created with mode 0700 and used only while it is a real folder (no
// symbolic link), owned by the user and closed to others. In it:
//   "instance.lock"  the running instance holds an exclusive flock on it
//                    for its whole life
//   "instance.sock"  the running instance's listening UNIX socket, made
//                    once its windows stand (Listen)
// A start that finds the lock free is the first instance. A start that
// finds it taken connects to the socket (two tries), checks with
// SO_PEERCRED that the peer runs as the same user, and sends its message:
// a 4-byte little-endian length, then that many bytes of UTF-8 text; the
// listener answers one byte, 1 when the text was queued, 0 when refused.
// When no connection can be made the start runs as an instance of its own.
//
// The listener refuses (closes, logs) peers of another user, messages
// above kMaxMessage bytes, messages that are not valid UTF-8, and
// connections that do not deliver their whole message within a second;
// nothing past the announced length is read.
//
// Errors of the system calls are logged, never raised. Main thread only.
#include "foundation/qixString.h"

#include <cstdint>
#include <functional>

class qixvSingleInstance final {
 public:
  static constexpr std::uint32_t kMaxMessage = 1u << 20;

  enum class Role {
    kFirst,       // holds the lock; Listen, then Poll
    kHandedOver,  // the running instance queued the message
    kRefused,     // the running instance refused the message
    kAlone,       // runs without single-instance checks or hand-over
  };

  // folder: the instance folder; empty: DefaultFolder(version).
  explicit qixvSingleInstance(const qixString& version, qixString folder = {});
  // Releases the lock and removes the socket.
  ~qixvSingleInstance();
  qixvSingleInstance(const qixvSingleInstance&) = delete;
  qixvSingleInstance& operator=(const qixvSingleInstance&) = delete;

  // Takes the lock or hands the message over, see above; logText is the
  // message as the log may show it (credentials masked).
  Role Start(const std::string& message, const qixString& logText);
  // The first instance starts listening (again); false when it cannot.
  bool Listen();
  // Serves every waiting connection; each accepted text goes to the
  // callback before the peer is answered. True when one was accepted.
  bool Poll(const std::function<void(const std::string&)>& onMessage);

  // The listening socket (-1 before Listen), for a waiter that watches it
  // for connections; it stays open until the next Listen or destruction.
  int GetListenFd() const { return m_listenFd; }
  const qixString& GetFolder() const { return m_folder; }
  qixString GetSocketPath() const { return m_folder + "/instance.sock"; }
  qixString GetLockPath() const { return m_folder + "/instance.lock"; }

  // "QIX.view" + version in $XDG_RUNTIME_DIR, or in the temp folder with
  // "-<uid>".
  static qixString DefaultFolder(const qixString& version);
  // Sends the message to the listener at the socket path; the answer byte,
  // or -1 when no connection was made or no answer came.
  static int Send(const qixString& socketPath, const std::string& message, const qixString& logText = {});

 private:
  bool PrepareFolder();
  void ServeConnection(int fd, const std::function<void(const std::string&)>& onMessage, bool& accepted);

  qixString m_folder;
  int m_lockFd = -1;
  int m_listenFd = -1;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or values above U+10FFFF).
bool IsValidUtf8(const std::string& text);
