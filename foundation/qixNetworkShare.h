#pragma once
// Connecting the user's session to a network share under explicit
// credentials, and cancelling that connection (platform/netshare). The
// library keeps no record of connections: once made, a connection belongs
// to the platform until DisconnectNetworkShare cancels it with the same
// remote name. On Linux the production platform layer connects nothing and
// every attempt fails with code 50 ("The request is not supported.").
//
// Texts are UTF-8 and reach the platform as UTF-16, unchanged otherwise.
// Both functions may run on any thread at once; they hold no state and take
// no lock of their own. They throw only std::bad_alloc.
#include "foundation/qixString.h"

#include <cstdint>

// Connects temporarily (not restored at the next session; no dialog) and
// writes one log entry after the platform answered: "Connecting to server
// <remote> as user <user> succeeded", or "... failed with error "<text>""
// with the code's platform text ("Windows Error <code>" when it has none).
// The password reaches the platform only: it is written to no log entry,
// and its UTF-16 copy is wiped before it is released. An empty user name or
// password is passed as an empty text. Returns 0 or the platform's code.
std::uint32_t ConnectNetworkShare(const qixString& userName, const qixString& password,
                                  const qixString& remoteName);

// Cancels the connection without force: one that others still use (open
// files or jobs) is kept, and the refusal is logged as "Disconnecting from
// server <remote> failed with error "<text>"". A share that is not connected
// is no error and is not logged.
void DisconnectNetworkShare(const qixString& remoteName);
