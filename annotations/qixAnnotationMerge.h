#pragma once
// Identifiers of side-car annotations and the three-way merge of side-car
// documents, pure functions over XML trees (no file access).
//
// A stored identifier is the "id" attribute of a "qixviewstate" child of the
// root "annotations": a decimal integer. Saving and deleting compare
// identifiers the same way, as int32 values ("007" and "7" are the same);
// a text that is not a whole decimal integer within int32 names no stored
// annotation.
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>
#include <optional>

// The value of an identifier that is an optional sign followed by decimal
// digits and nothing else, within int32; otherwise none.
std::optional<std::int32_t> ParseAnnotationId(const qixString& text);
// The value of the element's "id" attribute by ParseAnnotationId.
std::optional<std::int32_t> GetAnnotationElementId(const qixXmlNode* element);

// The first "qixviewstate" child of the root whose identifier equals the
// value, or null.
qixXmlNode* FindAnnotationElement(const qixXmlNode* root, std::int32_t id);

// The identifier for a new annotation: one above the largest "id" among the
// root's "qixviewstate" children (each read by its leading decimal number,
// negatives and values beyond int32 left out), so 1 in an empty root. When
// that largest is 2147483647, the smallest positive identifier in use by
// none.
std::int32_t GetNextAnnotationId(const qixXmlNode* root);

// Merges three versions of a side-car document, matching "qixviewstate"
// elements by identifier (the first element of each identifier; elements
// without one follow theirs):
//   - base: the version last read from or written to the file (null when
//     there was no file);
//   - ours: the version in memory;
//   - theirs: the version now on disk, which the result starts from (its
//     declaration, other nodes and order are kept).
// Per identifier: changed only in ours, or in both, takes ours; changed only
// on disk takes theirs; deleted on disk stays deleted unless ours changed
// it; deleted by us stays deleted unless the disk changed it; added by
// either is kept, ours at the end of the root in our order. When both added
// different annotations under one identifier, ours is kept under a new one
// (GetNextAnnotationId). Elements compare by their printed text.
// Throws qixException code 1 when ours or theirs has no root "annotations".
qixXmlDocument MergeAnnotationDocuments(const qixXmlDocument* base, const qixXmlDocument& ours,
                                        const qixXmlDocument& theirs);

// The root element "annotations" of a side-car document (the first
// top-level element of that name), or null.
qixXmlNode* GetAnnotationRoot(const qixXmlNode* document);
