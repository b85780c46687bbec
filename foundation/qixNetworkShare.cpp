#include "foundation/qixNetworkShare.h"

#include "foundation/qixLogger.h"
#include "platform/netshare/NetShare.h"

#include <string.h>

namespace {

// A UTF-16 copy of a secret, wiped before its storage is released, also
// when an exception passes.
class WipedUtf16 final {
 public:
  explicit WipedUtf16(const qixString& utf8) : m_text(Utf8ToUtf16(utf8)) {}
  ~WipedUtf16() { explicit_bzero(m_text.data(), m_text.size() * sizeof(char16_t)); }
  WipedUtf16(const WipedUtf16&) = delete;
  WipedUtf16& operator=(const WipedUtf16&) = delete;

  const qixWideString& Get() const { return m_text; }

 private:
  qixWideString m_text;
};

// The platform's text of the code without surrounding white space, or
// "Windows Error <code>" when it has none.
qixString PlatformErrorText(std::uint32_t code)
{
  qixString text = platform::netshare::ErrorText(code);
  TrimRight(text);
  TrimLeft(text);
  if (text.empty())
    return FormatString("%s Error %d", "Windows", static_cast<int>(code));
  return text;
}

qixString FailureStatus(std::uint32_t code)
{
  return "failed with error \"" + PlatformErrorText(code) + "\"";
}

}  // namespace

std::uint32_t ConnectNetworkShare(const qixString& userName, const qixString& password,
                                  const qixString& remoteName)
{
  const qixWideString remote16 = Utf8ToUtf16(remoteName);
  const qixWideString user16 = Utf8ToUtf16(userName);
  std::uint32_t result = 0;
  {
    const WipedUtf16 password16(password);
    result = platform::netshare::AddConnection(remote16, password16.Get(), user16);
  }
  const qixString status = result == 0 ? qixString("succeeded") : FailureStatus(result);
  LogFormat("Connecting to server %s as user %s %s", remoteName.c_str(), userName.c_str(),
            status.c_str());
  return result;
}

void DisconnectNetworkShare(const qixString& remoteName)
{
  const std::uint32_t result =
      platform::netshare::CancelConnection(Utf8ToUtf16(remoteName), false);
  if (result != 0 && result != platform::netshare::kNotConnected)
    LogFormat("Disconnecting from server %s %s", remoteName.c_str(),
              FailureStatus(result).c_str());
}
