/*
 * Builds the slide server's commands as HTTP requests and turns the replies into XML documents.
 * RequestServeXml is the main path: it sends a request, has the reply parsed either by a
 * slide-server connection on the way or here from the received body, and throws when the document
 * holds a top-level error element. The body parsers share two steps, a size check and then a parse
 * whose lenient flag decides whether malformed text throws or yields an empty document. SetApiPath
 * has to complete a request's path before it goes out; the sending connection does this on its own
 * copy.
 */
#include "viewer/server/qixServeRequest.h"

#include "files/qixInternetConnection.h"
#include "files/qixRemoteException.h"
#include "files/qixUrl.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "viewer/server/qixServeStandardConnection.h"

#include <cstring>
#include <string_view>

qixServeRequest::qixServeRequest(const qixString& command) : m_command(command)
{
  SetPath(command);
  SetFollowRedirects(false);
}

void qixServeRequest::SetApiPath(const qixString& apiPath)
{
  m_apiPath = apiPath;
  SetPath(JoinUrlPath(apiPath, m_command));
}

void qixServeRequest::SetXmlBody(const qixString& elementName, const qixXmlNode* element)
{
  qixXmlDocument document("qixserverequest");
  qixXmlNode* root = FindXmlElement(&document, "qixserverequest");
  qixXmlDocument scratch;
  const qixXmlNode* copy = nullptr;
  // The element is printed and parsed back, so the copy no longer depends on the caller's
  // document. If that fails, copy stays null and the root is sent without a child.
  if (element && scratch.Parse(PrintXmlNode(element), false))
    copy = FindXmlElement(&scratch, qixString());
  if (copy) {
    const qixString name(copy->name(), copy->name_size());
    qixXmlNode* parent = root;
    // With elementName "content", a <content> element goes straight below the root, while a
    // <qixviewstate> element becomes <content><qixviewstate/></content>.
    if (name != elementName)
      parent = AppendEmptyXmlElement(root, elementName, &document);
    CloneAndAppendXmlNode(parent, copy, &document);
  }
  qixInternetRequest::SetXmlBody(&document, "text/xml");
}

qixXmlDocument ParseServeReply(const qixString& command, const qixString& text, bool lenient)
{
  if (static_cast<std::int64_t>(text.size()) > qixLimits::kMaxXmlBytes)
    throw qixInternetException(14342, FormatString("%s: the XML reply of %zu bytes is over the limit of %lld bytes",
                                                   command.c_str(), text.size(),
                                                   static_cast<long long>(qixLimits::kMaxXmlBytes)));
  qixXmlDocument document;
  document.Parse(text, !lenient);
  return document;
}

const qixXmlNode* FindServeError(const qixXmlDocument& document)
{
  for (const qixXmlNode* node = document.first_node(); node; node = node->next_sibling()) {
    // The length is compared first because rapidxml names need not end in a zero byte; memcmp then
    // reads exactly the 8 characters of "qixerror".
    if (node->type() == rapidxml::node_element && node->name_size() == 8 &&
        std::memcmp(node->name(), "qixerror", 8) == 0)
      return node;
  }
  return nullptr;
}

namespace {

// The received body as the accessor that qixXmlDocument::LoadFromAccessor
// reads from: the text goes once from the body into the document.
struct BodyReader {
  const qixBuffer& body;
  std::uint32_t Read(void* destination, std::uint32_t count, const char*) const
  {
    // An empty body may have no data pointer, and memcpy must not be given null even for 0 bytes.
    if (count > 0)
      std::memcpy(destination, body.GetData(), count);
    return count;
  }
};

}  // namespace

namespace {

void RefuseOversizedBody(const qixString& command, std::uint64_t size)
{
  if (size > static_cast<std::uint64_t>(qixLimits::kMaxXmlBytes))
    throw qixInternetException(14342, FormatString("%s: the XML reply of %llu bytes is over the limit of %lld bytes",
                                                   command.c_str(), static_cast<unsigned long long>(size),
                                                   static_cast<long long>(qixLimits::kMaxXmlBytes)));
}

// Parses with the parse given, as the parse of an empty text when there is
// no body; lenient turns malformed XML into an empty document.
template <class ParseBody>
void ParseServeText(std::uint64_t size, qixXmlDocument& document, bool lenient, ParseBody&& parse)
{
  // Without a body the parse callback is not run at all; the parser's own answer to empty text
  // decides, an exception when strict and an empty document when lenient.
  if (size == 0) {
    if (!document.Parse(qixString(), !lenient))
      document.Clear();
    return;
  }
  try {
    parse();
  } catch (const qixException& e) {
    // Leniency covers malformed XML alone: a qixException with another code still reaches the
    // caller.
    if (!lenient || e.GetErrorCode() != kXmlErrorCode)
      throw;
    document.Clear();
  }
}

}  // namespace

void ParseServeBody(const qixString& command, const qixBuffer* body, qixXmlDocument& document, bool lenient)
{
  // A null body counts as size 0, which keeps ParseServeText from calling the lambda that
  // dereferences it.
  const std::uint64_t size = body && body->GetData() ? body->GetSize() : 0;
  RefuseOversizedBody(command, size);
  ParseServeText(size, document, lenient, [&] {
    BodyReader reader{*body};
    document.LoadFromAccessor(reader, static_cast<std::uint32_t>(size));
  });
}

void ParseServeBodyTaken(const qixString& command, qixBuffer& body, qixXmlDocument& document, bool lenient)
{
  const std::uint64_t size = body.GetData() ? body.GetSize() : 0;
  RefuseOversizedBody(command, size);
  ParseServeText(size, document, lenient, [&] { document.ParseTaken(std::move(body), true); });
  // Needed for the empty case, in which the lambda did not run and the body was not moved from.
  body.Free();
}

qixXmlDocument RequestServeXml(qixInternetConnectionBase& connection, const qixInternetRequest& request,
                               const qixString& command)
{
  // The reply is held once: the document takes the received body over as
  // its text. A slide-server connection parses it once, while it checks the
  // reply for errors, and leaves the document here.
  qixBuffer body;
  qixInternetResponse response(&body);
  response.SetMaxBodyBytes(qixLimits::kMaxXmlBytes);
  qixXmlDocument document;
  bool parsed = false;
  if (auto* standard = dynamic_cast<qixServeStandardConnection*>(&connection))
    standard->SendParsed(request, response, document, parsed);
  else
    connection.Send(request, response);
  // Not parsed means another kind of connection or a reply that was not "text/xml"; the body is
  // then still in place. Text that is no XML gives an empty document here, and the caller notices
  // the element it misses.
  if (!parsed)
    ParseServeBodyTaken(command, body, document, true);
  body.Free();
  // The exception is built while the document that owns the error element is still alive.
  if (const qixXmlNode* error = FindServeError(document))
    throw qixRemoteException(error);
  return document;
}
