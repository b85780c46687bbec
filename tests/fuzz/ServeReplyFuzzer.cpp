// libFuzzer target of the slide server's XML replies as the viewer's
// server layer reads them before any command looks inside: the reply text
// for one of the commands "getimageinfo", "getobject", "getchildren" and
// "getannotations" (chosen by the input's first byte, whose low bit also
// picks the lenient or the strict reading) through ParseServeReply with its
// size and depth limits, the "qixerror" check (FindServeError) and the
// remote error made of it, and the conference view state read from a
// "qixviewstate" element of the reply (qixvConferenceViewState::ReadXml).
// The readers of the image info, object and children inside
// qixServeStandardImage are fuzzed through a slide's opening by
// serve_image_fuzzer. Errors of the qixException family are the expected outcome
// of most inputs; anything else is a finding.
#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/server/qixServeRequest.h"
#include "viewer/server/qixvConferenceViewState.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kMaxInput = 256 << 10;

const qixXmlNode* FindNamed(const qixXmlNode* node, const qixString& name, int depth)
{
  for (const qixXmlNode* child = FindXmlElement(node, ""); child != nullptr; child = FindXmlNextSibling(child, "")) {
    if (qixString(child->name(), child->name_size()) == name) return child;
    if (depth > 0)
      if (const qixXmlNode* found = FindNamed(child, name, depth - 1)) return found;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1 || size > kMaxInput) return 0;
  static const char* const commands[] = {"getimageinfo", "getobject", "getchildren", "getannotations"};
  const qixString command = commands[(data[0] >> 1) % 4];
  const bool lenient = (data[0] & 1) != 0;
  const qixString text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const qixXmlDocument reply = ParseServeReply(command, text, lenient);
    if (const qixXmlNode* error = FindServeError(reply)) {
      const qixRemoteException remote(error);
      (void)remote.GetMessage();
    }
    if (const qixXmlNode* view = FindNamed(&reply, "qixviewstate", 4)) {
      qixvConferenceViewState state;
      state.ReadXml(view);
    }
  } catch (const qixException&) {
  }
  return 0;
}
