#pragma once
// Builds elements from RML: reads the text into nodes (RmlReader) and, only
// when the whole text is well formed, makes the elements through the
// factory. Malformed markup builds nothing; the error is logged with the
// source name, line and column, and the parse reports false.
//
// Building rules: "rml" is transparent; "body" is transparent too and its
// attributes go to the element being built into (the document itself when
// a document is loaded); "head" of a document fills the document header
// (title, linked and inline style sheets; above UI scale 1 a linked sheet
// whose name holds "-lo.css" is replaced by its "-hi.css" variant, with
// whatever followed "-lo.css" dropped); every other tag becomes an
// element made by the instancer registered for the tag (or "*"); text goes
// through Factory::InstanceElementText. Elements deeper than
// Limits::kMaxTreeDepth in the final tree are not built (logged).
#include "rocket/Core/DocumentHeader.h"
#include "rocket/Core/RmlReader.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class XMLParser {
 public:
  // Builds below `root` (borrowed). `context` is the context the markup is
  // built for: by default the root's own; a document being loaded is not
  // in its context yet, so the loader names it.
  explicit XMLParser(Element* root, Context* context = nullptr);

  // Markup inside an element: inner RML, translated text.
  bool ParseFragment(const String& rml, const String& source_name);
  // A whole document; the root must be the ElementDocument being loaded.
  // Relative style-sheet paths are resolved against `source_url`.
  bool ParseDocument(const String& rml, const String& source_url);

  const DocumentHeader& GetDocumentHeader() const { return header; }
  Context* GetContext() const { return context; }

 private:
  bool Parse(const String& rml, const String& source_name, bool document);
  void BuildNodes(const std::vector<RmlNode>& nodes, Element* parent, int depth);
  void BuildElement(const RmlNode& node, Element* parent, int depth);
  void BuildHead(const RmlNode& head);

  Element* root;
  Context* context;
  bool document_mode = false;
  bool depth_error = false;
  String source;
  DocumentHeader header;
};

}  // namespace Rocket::Core
