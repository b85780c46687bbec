// libFuzzer target of the conference client's replies: a client joins over
// a transport without a server (the join's "getobject" is answered with a
// fixed conference object) and every "getupdates" is answered with the
// input, parsed as the product's transport parses a reply (ParseServeReply,
// lenient; a top-level "qixerror" raised as qixRemoteException). The
// client's constructor applies the first reply (qixvConferenceClient::
// GetUpdates), one more GetUpdates and a Tick apply it again over the state
// the first left; the next "update" is sent (SendUpdates) with what they
// queued. Errors of the qixException family are the expected outcome of
// most inputs; anything else is a finding.
#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "viewer/documents/qixvConferenceClient.h"
#include "viewer/server/qixServeRequest.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

constexpr std::size_t kMaxInput = 256 << 10;

class InputTransport final : public qixvConferenceTransport {
 public:
  explicit InputTransport(const qixString& input) : m_input(input) {}
  qixXmlDocument Request(bool, const qixServeRequest& request) override
  {
    qixString text = "<streams/>";
    if (request.GetCommand() == "getobject")
      text = "<object><name>Board</name><owner><id>u-host</id></owner>"
             "<content><conference><description>Weekly</description></conference></content></object>";
    else if (request.GetCommand() == "getupdates")
      text = m_input;
    qixXmlDocument reply = ParseServeReply(request.GetCommand(), text, true);
    if (const qixXmlNode* error = FindServeError(reply)) throw qixRemoteException(error);
    return reply;
  }
  qixString GetSignedInUserId() override { return "u-me"; }
  qixString GetBaseUrl() override { return "http://127.0.0.1:1/"; }

 private:
  qixString m_input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput) return 0;
  const qixString input(reinterpret_cast<const char*>(data), size);
  try {
    qixvConferenceClient client(std::make_unique<InputTransport>(input), "c-1", "", false);
    client.GetUpdates(0);
    client.Tick();
    client.SendUpdates();
  } catch (const qixException&) {
  }
  return 0;
}
