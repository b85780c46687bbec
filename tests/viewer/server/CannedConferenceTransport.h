#pragma once
// A conference transport for tests without a server: canned replies per
// command, and a record of every request sent.
#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "viewer/server/qixServeRequest.h"
#include "viewer/documents/qixvConferenceClient.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace conferencetest {

// Replies per command, in order; a reply text starting with "!transport"
// fails the exchange like a time-out. Every request is recorded; each
// reply's text goes through the client's check before it is parsed.
class CannedTransport final : public qixvConferenceTransport {
 public:
  struct Sent {
    bool main = false;
    std::string command;
    std::map<std::string, std::string> parameters;
    std::string body;
  };

  qixXmlDocument Request(bool mainConnection, const qixServeRequest& request) override
  {
    Sent sent;
    sent.main = mainConnection;
    sent.command = request.GetCommand();
    for (const auto& [name, value] : request.GetParameters()) sent.parameters[name] = value.GetString(false);
    const qixBuffer& body = request.GetBody();
    if (body.GetData() != nullptr) sent.body.assign(reinterpret_cast<const char*>(body.GetData()), body.GetSize());
    log.push_back(sent);
    std::string text;
    std::deque<std::string>& queue = replies[sent.command];
    if (!queue.empty()) {
      text = queue.front();
      queue.pop_front();
    } else if (sent.command == "getobject") {
      text = "<object><name>Tumour board</name><owner><id>u-host</id></owner>"
             "<content><conference><description>Weekly</description></conference></content></object>";
    } else {
      text = "<streams/>";
    }
    if (text.rfind("!transport", 0) == 0) throw qixInternetException(14341, "no reply in time");
    CheckReply(text);
    ++checked;
    qixXmlDocument reply;
    reply.Parse(text, true);
    if (const qixXmlNode* error = FindServeError(reply)) throw qixRemoteException(error);
    return reply;
  }
  qixString GetSignedInUserId() override { return userId; }
  qixString GetBaseUrl() override { return "http://127.0.0.1:1/"; }

  std::vector<Sent> Of(const std::string& command) const
  {
    std::vector<Sent> result;
    for (const Sent& s : log)
      if (s.command == command) result.push_back(s);
    return result;
  }

  std::vector<Sent> log;
  int checked = 0;  // replies whose text passed the client's check
  std::map<std::string, std::deque<std::string>> replies;
  qixString userId = "u-alice";
};

}  // namespace conferencetest
