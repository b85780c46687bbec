#pragma once
// Connections of the user's session to network shares under explicit
// credentials (the platform's WNetAddConnection2 / WNetCancelConnection2).
//
// Linux has no per-session share connection that a process can add: shares
// are mounted system-wide, by the administrator or by the desktop's own
// services. So the production layer connects nothing: AddConnection answers
// kNotSupported and CancelConnection kNotConnected. A backend installed with
// SetBackend (tests, or a future mount helper) takes the calls instead.
//
// Results are the platform's 32-bit error codes: 0 for success. Texts are
// UTF-16 and reach the backend unchanged (no separator converted, nothing
// trimmed). The password is passed by reference only and never copied or
// kept by the layer. Thread-safe; calls run outside the layer's lock.
#include "platform/base/PlatformTypes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::netshare {

inline constexpr std::uint32_t kNotSupported = 50;     // "The request is not supported."
inline constexpr std::uint32_t kNotConnected = 2250;   // "This network connection does not exist."
inline constexpr std::uint32_t kOpenFiles = 2401;      // files open on the share

// Connects the session to the share as the user, temporarily (not
// remembered for the next session), never asking for other credentials.
// Blocks until the provider answers.
std::uint32_t AddConnection(const std::u16string& remoteName, const std::u16string& password,
                            const std::u16string& userName);

// Cancels the session's connection to the share. Without force a
// connection with open files or jobs is refused (kOpenFiles) and kept.
std::uint32_t CancelConnection(const std::u16string& remoteName, bool force);

// The platform's message text of a code (UTF-8; it may end in a line break),
// or the empty text when it has none.
std::string ErrorText(std::uint32_t code);

// Replaces the production calls; an empty function keeps the production
// call for that operation. Installing an empty Backend restores them all.
struct Backend {
  std::function<std::uint32_t(const std::u16string& remoteName, const std::u16string& password,
                              const std::u16string& userName)>
      add;
  std::function<std::uint32_t(const std::u16string& remoteName, bool force)> cancel;
  std::function<std::string(std::uint32_t code)> errorText;
};
void SetBackend(Backend backend);

}  // namespace platform::netshare
