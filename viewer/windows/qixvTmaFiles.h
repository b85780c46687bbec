#pragma once
// The files of the TMA window: the folder "tma" beside the user's other
// program data, the names that may become file names there, the XML of the
// built-in and the edited score modes, the TMA CSV header and the writing
// of a file through a temporary name.
//
// Stateless; any thread.
#include "foundation/qixFilename.h"
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"

#include <utility>
#include <vector>

namespace qixvTmaFiles {

// The name of the built-in score mode (its file is this name and ".xml").
inline constexpr const char* kDefaultMode = "qixDefault";
// The longest name, in bytes, that becomes a file name.
inline constexpr std::size_t kMaxNameBytes = 100;

// $XDG_DATA_HOME (or ~/.local/share) / company / product / "tma".
qixFilename Folder();

// The files of Folder() (none when it is missing or cannot be read).
std::vector<qixFilename> ListFiles();

// A layout or score-mode name that can be a file name: not empty, at most
// kMaxNameBytes, no "/", "\", "..", control character and no leading ".".
bool IsUsableName(const qixString& name);
// A field id of a score mode: not empty, letters, digits, "_" and "-" only.
bool IsFieldId(const qixString& id);
// The name as the window holds mode names: the entities "&amp;", "&lt;"
// and "&gt;" decoded, then "&", "<" and ">" encoded again.
qixString ModeName(const qixString& name);

// The built-in mode: "form" with the name "[TmaScoreModeDefault]" and one
// select field "score" captioned "[TmaScore]" with the options 1 to 8; the
// declaration says encoding "UTF-8".
void MakeDefaultScoreMode(qixXmlDocument& document);
// A mode from the editor's rows (field name, options text): each field's
// id and name are its name; options text with a "," makes a select of the
// non-empty pieces (not trimmed), anything else a text field.
void MakeScoreMode(qixXmlDocument& document, const qixString& name,
                   const std::vector<std::pair<qixString, qixString>>& fields);

// "GridID,CoreY,CoreX,PhysY,PhysX," and each field id quoted, with ",".
qixString CsvHeader(const std::vector<qixString>& fieldIds);

// Writes the printed document to the file through a temporary file in the
// same folder that is renamed over it. Throws qixException (3 or 5, naming
// the file) when it cannot be written; the earlier file then stays.
void WriteXmlFile(const qixFilename& file, const qixXmlDocument& document);

}  // namespace qixvTmaFiles
