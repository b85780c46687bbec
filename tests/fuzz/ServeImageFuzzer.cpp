// libFuzzer target of the slide server's replies that a slide of the
// current protocol reads while it opens: a core connection and a slide
// (OpenServeImage) against a loopback server in this process, whose every
// reply is a fixed good one except one, which is the input: the input's
// first byte chooses "getobject", "getchildren" or "getimageinfo" of a slide
// in object mode, or "getextendeduserinfo" of an annotation's owner. The
// rest of the input is that reply's body, in which "{imageserver}" stands
// for the loopback server's image-server address. The slide that opens is
// asked for its size and metadata. Errors of the qixException family are
// the expected outcome of most inputs; anything else is a finding.
#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "tests/platform/LoopbackServer.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr std::size_t kMaxInput = 64 << 10;

const char kImageServer[] = "{imageserver}";

const char* const kCommands[] = {"getobject", "getchildren", "getimageinfo", "getextendeduserinfo"};

// The command whose reply is the input, and the input; read by the
// server's threads.
struct Scenario {
  std::mutex lock;
  std::string command;
  std::string body;
};

Scenario& Current()
{
  static Scenario scenario;
  return scenario;
}

// The last path segment of a request target: the command.
std::string CommandOf(const std::string& target)
{
  const std::string path = target.substr(0, target.find('?'));
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GoodReply(const std::string& command, std::uint16_t port)
{
  const std::string imageServer = "http://127.0.0.1:" + std::to_string(port) + "/imageserver/";
  if (command == "getversion")
    return "<versioninfo><servername>Fuzz</servername><name>QIX.serve</name><version>3.1.0</version></versioninfo>";
  if (command == "getobject")
    return "<object><id>5</id><name>Object title</name><permissions><copyexport>1</copyexport></permissions>"
           "<content><image><serveraddress>" +
           imageServer + "</serveraddress></image></content></object>";
  if (command == "getchildren")
    return "<objects><object><id>7</id><owner><id>u-1</id><username>alice</username></owner><content>"
           "<qixviewstate><title>A</title><annotation type=\"linearmeasure\"><x2>1</x2></annotation>"
           "</qixviewstate></content></object></objects>";
  if (command == "getextendeduserinfo")
    return "<user><avatar>a-1</avatar><friendlyname>Alice</friendlyname></user>";
  if (command == "getimageinfo")
    return "<imageinfo><metaimages><image name=\"qixImage.SlideImage\"><physicalbounds><x>0</x><y>0</y>"
           "<width>2000</width><height>1000</height></physicalbounds></image></metaimages>"
           "<physicalbounds><x>0</x><y>0</y><width>1000000</width><height>750000</height></physicalbounds>"
           "<metadata name=\"qixImage.Title\">Info title</metadata>"
           "<metadata name=\"qixImage.NoFocusPoints\">1</metadata>"
           "<metadata name=\"qixImage.NoSubImages\">1</metadata><extension>svs</extension>"
           "<pixeldimensions><width>4000</width><height>3000</height></pixeldimensions>"
           "<zstack><nolayers>3</nolayers><min>10</min><max>20</max></zstack>"
           "<focuspoints><point><x>1</x><y>2</y><z>3</z></point></focuspoints>"
           "<subimage><metadata name=\"qixImage.Name\">first part</metadata></subimage></imageinfo>";
  return std::string();
}

qixtest::LoopbackServer& Server()
{
  static qixtest::LoopbackServer server([](qixtest::Exchange& exchange) {
    const std::string command = CommandOf(exchange.request.target);
    std::string body;
    {
      Scenario& scenario = Current();
      std::lock_guard<std::mutex> hold(scenario.lock);
      body = command == scenario.command ? scenario.body : GoodReply(command, exchange.server.Port());
      // An input may name this server's image server by a placeholder.
      const std::string address = "http://127.0.0.1:" + std::to_string(exchange.server.Port()) + "/imageserver/";
      for (std::size_t at = body.find(kImageServer); at != std::string::npos; at = body.find(kImageServer, at))
        body.replace(at, sizeof kImageServer - 1, address);
    }
    if (body.empty())
      return exchange.Write(qixtest::Reply(404, "not here"));
    return exchange.Write(qixtest::Reply(200, body, "Content-Type: text/xml\r\n"));
  });
  return server;
}

class NoSignIn final : public qixServeSignInResponseListener {
 public:
  qixString GetOtpToken(qixServeConnection&, const qixString&) override { return qixString(); }
  void OnSignIn(qixServeConnection&, const qixServeSignInResult&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1 || size > kMaxInput) return 0;
  qixtest::LoopbackServer& server = Server();
  {
    Scenario& scenario = Current();
    std::lock_guard<std::mutex> hold(scenario.lock);
    scenario.command = kCommands[data[0] % 4];
    scenario.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  static NoSignIn listener;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  // Bounded requests, and no client certificate folder of the user's.
  const qixInternetConnectionSettings settings(false, qixString(), 5000, "/nonexistent");
  try {
    auto core = std::make_shared<qixServeCoreConnection>(&listener, qixUrl(base + "/slides/connect/view"), settings);
    std::unique_ptr<qixImage> image =
        OpenServeImage(core, qixUrl(base + "/slides/connect/view?objectid=5&auth=tok"), true);
    (void)image->GetRawPixelDimensions();
    (void)image->GetMetadata(qixImageKeys::BaseFilename).GetString(false);
    (void)image->GetMetadata(qixImageKeys::Orientation).GetString(false);
  } catch (const qixException&) {
  }
  return 0;
}
