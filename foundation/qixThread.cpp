#include "foundation/qixThread.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace {

// Linux thread names hold 15 bytes plus the terminating NUL.
constexpr std::size_t kMaxThreadNameBytes = 15;

constexpr std::uint32_t kFlagPollMs = 100;
constexpr std::uint32_t kFlagWaitMs = 3500;

}  // namespace

void SetThreadName(const qixString& name)
{
  std::size_t length = std::min(name.size(), kMaxThreadNameBytes);
  // Back off over UTF-8 continuation bytes when the cut falls inside a character.
  if (length < name.size())
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
      --length;
  const std::string cut = name.substr(0, length);
  pthread_setname_np(pthread_self(), cut.c_str());
}

void SleepMs(std::uint32_t milliseconds)
{
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool WaitForFlag(const std::atomic<bool>& flag, const qixSleepFunction& sleep)
{
  std::int64_t remaining = kFlagWaitMs;
  for (;;) {
    if (flag)
      return false;
    if (remaining <= 0)
      return true;
    const auto slice = static_cast<std::uint32_t>(std::min<std::int64_t>(remaining, kFlagPollMs));
    if (sleep)
      sleep(slice);
    else
      SleepMs(slice);
    remaining -= kFlagPollMs;
  }
}
