// The two protocols' request objects: the legacy query reader (the
// program's general query parser), its query and XML forms, and the
// current protocol's XML bodies, byte for byte.
#include "foundation/qixException.h"
#include "viewer/server/qixServeLegacyRequest.h"
#include "viewer/server/qixServeRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// GetData is null when there is no body, and a std::string must not be built from a null pointer,
// so that case becomes an empty text.
std::string BodyText(const qixInternetRequest& request)
{
  const qixBuffer& body = request.GetBody();
  return body.GetData() ? std::string(reinterpret_cast<const char*>(body.GetData()), body.GetSize()) : "";
}

// The url column is the expected answer of both GetUrl and GetQueryString.
struct QueryCase {
  const char* name;
  const char* query;
  const char* command;
  const char* parameters;  // name=value;... in the parameters' order
  const char* url;         // GetUrl
};

// Joins the parameters in the order the request iterates them, so a comparison checks the order as
// well as the values. Nothing is escaped: "a=b=c" alone does not show where the name ends, but the
// url column does, with "?a=b%3Dc".
std::string ParameterList(const qixInternetRequest& request)
{
  std::string text;
  for (const auto& [name, value] : request.GetParameters())
    text += (text.empty() ? "" : ";") + name + "=" + value.GetString(false);
  return text;
}

class LegacyQueryTable : public ::testing::TestWithParam<QueryCase> {};

// Each query is read and then written out again, and the written form can differ from the input.
// "Name=1&name=2" comes back as "?Name=2": the later value wins while the first spelling of the
// name stays.
TEST_P(LegacyQueryTable, ReadsCommandAndParameters)
{
  const QueryCase& c = GetParam();
  const qixServeLegacyRequest request(c.query);
  EXPECT_EQ(request.GetCommand(), c.command);
  EXPECT_EQ(ParameterList(request), c.parameters);
  EXPECT_EQ(request.GetUrl(), c.url);
  EXPECT_EQ(request.GetQueryString(), c.url) << "the query the connection sends";
}

// A first part with neither "=" nor a following "&" is the command. In "Generate&ItemID=12" the
// word Generate is therefore a part without a value and is dropped. An empty part ends the
// reading, so "a=1&&b=2" loses b, while a part with an empty name is only skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyQueryTable,
    ::testing::Values(
        QueryCase{"command_and_parameters", "?Generate?ItemID=12&Quality=75", "Generate", "ItemID=12;Quality=75",
                  "?Generate?ItemID=12&Quality=75"},
        QueryCase{"command_only", "GetServerVersion", "GetServerVersion", "", "?GetServerVersion"},
        QueryCase{"parameters_only", "ItemID=5&x=1", "", "ItemID=5;x=1", "?ItemID=5&x=1"},
        QueryCase{"ampersand_after_command", "Generate&ItemID=12", "", "ItemID=12", "?ItemID=12"},
        QueryCase{"question_mark_only", "?", "", "", ""},
        QueryCase{"command_then_nothing", "?Cmd?", "Cmd", "", "?Cmd"},
        QueryCase{"empty_part_ends_parameters", "a=1&&b=2", "", "a=1", "?a=1"},
        QueryCase{"part_starting_with_equals", "=x&a=1", "", "a=1", "?a=1"},
        QueryCase{"further_equals_stay_in_value", "a=b=c", "", "a=b=c", "?a=b%3Dc"},
        QueryCase{"later_name_replaces_without_case", "Name=1&name=2", "", "Name=2", "?Name=2"},
        QueryCase{"order_without_case", "b=1&A=2&c=3", "", "A=2;b=1;c=3", "?A=2&b=1&c=3"},
        QueryCase{"no_trimming", "a= x ", "", "a= x ", "?a=%20x%20"},
        // The text arrives decoded once (qixUrl::GetQuery): a "+" that stood
        // as %2B in the URL goes out as %2B again, a literal "%2B" (written
        // %252B) as %252B.
        QueryCase{"decoded_plus_sent_as_escape", "?Echo?auth=+", "Echo", "auth=+", "?Echo?auth=%2B"},
        QueryCase{"literal_percent_sent_escaped_once", "?Echo?auth=%2B", "Echo", "auth=%2B", "?Echo?auth=%252B"}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// A request object can be used again: SetQuery starts it afresh, so nothing of the first command
// may reach the second. The header and the form body are set before the call to give it something
// to clear.
TEST(LegacyRequest, SetQueryResetsParametersHeadersAndBody)
{
  qixServeLegacyRequest request("?First?a=1");
  request.SetHeader("cookie", "SessionID=x; ");
  request.AppendBody("Username", qixVariant("alice"), qixInternetRequest::BodyForm);
  request.SetQuery("Second");
  EXPECT_EQ(request.GetCommand(), "Second");
  EXPECT_TRUE(request.GetParameters().empty());
  EXPECT_EQ(request.GetHeaders().count("cookie"), 0u);
  EXPECT_EQ(request.GetBody().GetSize(), 0u);
  EXPECT_EQ(request.GetBodyKind(), qixInternetRequest::BodyNone);
  EXPECT_FALSE(request.GetFollowRedirects());
}

TEST(LegacyRequest, XmlParametersMoveEveryParameterIntoTheBody)
{
  // The "<" in Name shows that values are escaped on their way into the XML body.
  qixServeLegacyRequest request("?SaveAnnotation?ItemID=12&Name=a<b");
  request.SetXmlParameters("annotation", "<qixviewstate version=\"1\"><title>T</title></qixviewstate>");
  // Only the command stays in the URL; ItemID and Name would otherwise be sent twice, once there
  // and once in the body.
  EXPECT_EQ(request.GetUrl(), "?SaveAnnotation");
  EXPECT_EQ(request.GetVerb(), "POST");
  EXPECT_EQ(request.GetHeaders().at("content-type"), "text/xml");
  // The parameters already present come first, in their own order, and the XML one last. Its
  // element is indented to its new depth, so it is written from the parsed tree and not pasted in
  // as text. The body ends with two line feeds.
  EXPECT_EQ(BodyText(request),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
            "<qixserverequest>\n"
            "\t<param name=\"ItemID\" type=\"text\">12</param>\n"
            "\t<param name=\"Name\" type=\"text\">a&lt;b</param>\n"
            "\t<param name=\"annotation\" type=\"xml\">\n"
            "\t\t<qixviewstate version=\"1\">\n"
            "\t\t\t<title>T</title>\n"
            "\t\t</qixviewstate>\n"
            "\t</param>\n"
            "</qixserverequest>\n\n");
}

TEST(LegacyRequest, XmlParametersRefuseMalformedXml)
{
  qixServeLegacyRequest request("?Save?ItemID=1");
  try {
    // The element is never closed, so the text must be refused when it is set, before a request
    // with a broken body could be sent.
    request.SetXmlParameters("annotation", "<open>");
    FAIL() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), kXmlErrorCode);
  }
}

// elementName is the name asked of SetXmlBody, which may differ from the root name of element; the
// body depends on whether the two match.
struct XmlBodyCase {
  const char* name;
  const char* elementName;
  const char* element;  // nullptr: none
  const char* body;
};

class ServeXmlBodyTable : public ::testing::TestWithParam<XmlBodyCase> {};

TEST_P(ServeXmlBodyTable, WrapsTheElementUnderTheRequestRoot)
{
  const XmlBodyCase& c = GetParam();
  // Declared outside the condition because the node passed to SetXmlBody belongs to this document,
  // which has to live through that call.
  qixXmlDocument source;
  if (c.element)
    source.Parse(c.element, true);
  qixServeRequest request("saveobject");
  // The root names differ from case to case (streams, qixviewstate), so the lookup is given no
  // name.
  request.SetXmlBody(c.elementName, c.element ? FindXmlElement(&source, qixString()) : nullptr);
  EXPECT_EQ(BodyText(request), c.body);
  EXPECT_EQ(request.GetVerb(), "POST");
  EXPECT_EQ(request.GetHeaders().at("content-type"), "text/xml");
}

// An element that already bears the requested name is placed directly under the root, giving one
// streams and not two nested ones. With another name it gets a wrapper, so qixviewstate ends up
// inside content. Without an element the root stays empty and even the requested name is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServeXmlBodyTable,
    ::testing::Values(
        XmlBodyCase{"same_name_is_the_child", "streams", "<streams><s id=\"1\"/></streams>",
                    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                    "<qixserverequest>\n\t<streams>\n\t\t<s id=\"1\"/>\n\t</streams>\n</qixserverequest>\n\n"},
        XmlBodyCase{"other_name_wraps", "content", "<qixviewstate><t>x &amp; y</t></qixviewstate>",
                    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                    "<qixserverequest>\n\t<content>\n\t\t<qixviewstate>\n\t\t\t<t>x &amp; y</t>\n"
                    "\t\t</qixviewstate>\n\t</content>\n</qixserverequest>\n\n"},
        XmlBodyCase{"no_element", "content", nullptr,
                    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<qixserverequest/>\n\n"}),
    [](const ::testing::TestParamInfo<XmlBodyCase>& info) { return std::string(info.param.name); });

TEST(ServeRequest, PathJoinsApiPathAndCommandAndRedirectsAreOff)
{
  // Without an API path the command stands alone, with no slash before it. SetApiPath may come
  // after construction, since the path read afterwards includes it, joined by a single slash.
  qixServeRequest request("whoami");
  EXPECT_EQ(request.GetPath(), "whoami");
  EXPECT_FALSE(request.GetFollowRedirects());
  request.SetApiPath("serve/api");
  EXPECT_EQ(request.GetPath(), "serve/api/whoami");
}

}  // namespace
