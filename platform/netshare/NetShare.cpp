/*
 * Hands each share operation to the matching function of an installed backend, or gives a built-in
 * answer when that function is empty. Every operation works on its own copy of the backend, taken
 * from one mutex-guarded store, so a call under way keeps the functions it started with while
 * SetBackend swaps in others.
 */
#include "platform/netshare/NetShare.h"

#include <mutex>

namespace platform::netshare {
namespace {

struct Store {
  std::mutex mutex;
  Backend backend;
};

Store& TheStore()
{
  // Built on first use, which C++ makes thread-safe, so even a static initialiser elsewhere may
  // call SetBackend.
  static Store store;
  return store;
}

// The installed backend, copied under the lock and called outside it.
Backend Installed()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  return s.backend;
}

struct Message {
  std::uint32_t code;
  const char* text;
};

// The platform's texts of the codes that connecting and cancelling give.
constexpr Message kMessages[] = {
    {0, "The operation completed successfully."},
    {5, "Access is denied."},
    {kNotSupported, "The request is not supported."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {86, "The specified network password is not correct."},
    {1219, "Multiple connections to a server or shared resource by the same user, using more "
           "than one user name, are not allowed. Disconnect all previous connections to the "
           "server or shared resource and try again."},
    {1326, "The user name or password is incorrect."},
    {kNotConnected, "This network connection does not exist."},
    {kOpenFiles, "This network connection has files open or requests pending."},
};

}  // namespace

std::uint32_t AddConnection(const std::u16string& remoteName, const std::u16string& password,
                            const std::u16string& userName)
{
  // The copy lives until the if statement ends; a backend may therefore call SetBackend from
  // inside add without deadlock or destroying the running function.
  if (Backend backend = Installed(); backend.add)
    return backend.add(remoteName, password, userName);
  return kNotSupported;
}

std::uint32_t CancelConnection(const std::u16string& remoteName, bool force)
{
  if (Backend backend = Installed(); backend.cancel)
    return backend.cancel(remoteName, force);
  return kNotConnected;  // nothing can have been connected here
}

std::string ErrorText(std::uint32_t code)
{
  // Tested separately from add and cancel: a backend that sets only add still gets its texts from
  // the table.
  if (Backend backend = Installed(); backend.errorText)
    return backend.errorText(code);
  // Exact match only: 1326 finds its text, 1327 falls through to the empty string.
  for (const Message& m : kMessages) {
    if (m.code == code)
      return m.text;
  }
  return {};
}

void SetBackend(Backend backend)
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.backend = std::move(backend);
}

}  // namespace platform::netshare
