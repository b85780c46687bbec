/*
 * Turns markup text into elements in two stages: ReadRml produces the complete node tree, then
 * BuildNodes and BuildElement call each other down that tree and attach elements below the root.
 * Parse drives both stages and shares its source name, document mode and depth flag with them
 * through members. What a document's head declares is not built but gathered in the header, which
 * can be read afterwards through GetDocumentHeader.
 */
#include "rocket/Core/XMLParser.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/Limits.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"

namespace Rocket::Core {
namespace {

XMLAttributes ToAttributes(const RmlNode& node)
{
  XMLAttributes attributes;
  for (const auto& [name, value] : node.attributes) attributes.Set(name, value);
  return attributes;
}

String TextOf(const RmlNode& node)
{
  String text;
  for (const RmlNode& child : node.children)
    if (child.IsText()) text += child.text;
  return text;
}

// The name must match exactly, case included, and the first match wins; a missing attribute and an
// empty one both give an empty string.
String AttributeOf(const RmlNode& node, const String& name)
{
  for (const auto& [key, value] : node.attributes)
    if (key == name) return value;
  return String();
}

// Counts the element itself as well as its ancestors, so an element without a parent has depth 1
// and its child depth 2.
int DepthOf(const Element* element)
{
  int depth = 0;
  for (const Element* e = element; e != nullptr; e = e->GetParentNode()) ++depth;
  return depth;
}

}  // namespace

XMLParser::XMLParser(Element* root_element, Context* build_context)
    : root(root_element),
      context(build_context != nullptr ? build_context
                                       : (root_element != nullptr ? root_element->GetContext()
                                                                  : nullptr))
{
}

bool XMLParser::ParseFragment(const String& rml, const String& source_name)
{
  return Parse(rml, source_name, false);
}

bool XMLParser::ParseDocument(const String& rml, const String& source_url)
{
  // Set before parsing, because BuildHead resolves linked sheets against it.
  header.source = source_url;
  return Parse(rml, source_url, true);
}

bool XMLParser::Parse(const String& rml, const String& source_name, bool document)
{
  if (root == nullptr) return false;
  source = source_name;
  // When the root is not its own owner document, even a document parse is handled like a fragment,
  // and a head tag then becomes an ordinary element.
  document_mode = document && root->GetOwnerDocument() == root;
  std::vector<RmlNode> nodes;
  try {
    nodes = ReadRml(rml);
  } catch (const RmlParseError& error) {
    Log::ParseError(source_name, error.GetLine(), "malformed markup at column %d: %s",
                    error.GetColumn(), error.what());
    return false;
  }
  // Holds the root for the whole build, so that it outlives anything that lets go of it while
  // children are being attached.
  ScopedReference keep(root);
  depth_error = false;
  BuildNodes(nodes, root, DepthOf(root));
  // Once building has begun, only the depth limit makes the result false; a tag for which no
  // element could be made is logged and skipped, and the parse still reports true.
  return !depth_error;
}

void XMLParser::BuildNodes(const std::vector<RmlNode>& nodes, Element* parent, int depth)
{
  for (const RmlNode& node : nodes) {
    if (node.IsText()) {
      Factory::InstanceElementText(parent, node.text);
    } else if (node.tag == "rml") {
      BuildNodes(node.children, parent, depth);
    } else if (node.tag == "body") {
      parent->SetAttributes(ToAttributes(node));
      BuildNodes(node.children, parent, depth);
    } else if (node.tag == "head" && document_mode && parent == root) {
      BuildHead(node);
    } else {
      BuildElement(node, parent, depth);
    }
  }
}

void XMLParser::BuildElement(const RmlNode& node, Element* parent, int depth)
{
  // The depth passed in is the parent's: with a limit of 10, a parent at depth 10 gets no child
  // elements. The whole subtree is dropped, and only the first such case of a parse is logged.
  if (depth + 1 > Limits::kMaxTreeDepth) {
    if (!depth_error)
      Log::ParseError(source, node.line, "<%s> would nest deeper than %d elements; not built",
                      node.tag.c_str(), Limits::kMaxTreeDepth);
    depth_error = true;
    return;
  }
  Element* element = Factory::InstanceElement(parent, node.tag, node.tag, ToAttributes(node));
  if (element == nullptr) {
    Log::ParseError(source, node.line, "no element could be made for <%s>; it is skipped",
                    node.tag.c_str());
    return;
  }
  parent->AppendChild(element);
  // The parent holds the element now; keep ours until its content is built.
  BuildNodes(node.children, element, depth + 1);
  element->RemoveReference();
}

void XMLParser::BuildHead(const RmlNode& head)
{
  SystemInterface* system = GetSystemInterface();
  for (const RmlNode& node : head.children) {
    if (node.tag == "title") {
      const String raw = TextOf(node);
      String title = raw;
      if (system != nullptr) system->TranslateString(title, raw);
      header.title = title;
    } else if (node.tag == "link") {
      // A link without a type gives an empty string here and is reported as unsupported; a link
      // without an href is passed over silently, whatever its type.
      const String type = StringUtilities::ToLower(AttributeOf(node, "type"));
      const String href = AttributeOf(node, "href");
      if ((type == "text/rcss" || type == "text/css") && !href.empty()) {
        String path = href;
        // Above UI scale 1 the high-resolution variant of a sheet is used.
        RenderInterface* render = context != nullptr ? context->GetRenderInterface()
                                                     : Core::GetRenderInterface();
        // For "hud-lo.css" the position is 3, so the path becomes "hud" plus "-hi.css".
        const size_t lo = path.find("-lo.css");
        if (render != nullptr && render->GetUiScale() > 1.0f && lo != String::npos)
          path = path.substr(0, lo) + "-hi.css";
        // JoinPath writes its result into path, so the link it reads has to be a separate copy.
        const String linked = path;
        if (system != nullptr) system->JoinPath(path, header.source, linked);
        header.rcss_external.push_back(path);
      } else if (!href.empty()) {
        Log::ParseError(source, node.line, "link of type '%s' is not supported; ignored",
                        type.c_str());
      }
    } else if (node.tag == "style") {
      header.rcss_inline.push_back({TextOf(node), node.line});
    }
  }
}

}  // namespace Rocket::Core
