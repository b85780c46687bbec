#pragma once
// File names made from image titles, metadata texts and user input, for the
// files of an image set written into one folder. A name made here stays in
// its folder whatever the text holds, is accepted by Windows as well as by
// Linux, and does not collide with a file already in the folder.
//
// Thread-safety: pure functions of their input and the folder's contents.
#include "foundation/qixFilename.h"

#include <cstdint>

// The longest name, in UTF-8 bytes, that SanitizeFileName returns: below the
// 255-byte limit of common file systems, with room for a " (%u)" counter.
inline constexpr std::size_t kMaxSanitizedNameBytes = 240;

// A bare file name (no folder) made from the text; never fails:
//   - "<" ">" become "(" ")", a double quote "'", ":" "-", "?" ".", and "/",
//     "\", "|", "*", the yen sign U+00A5 and every control character
//     (U+0000..U+001F, U+007F..U+009F) a blank;
//   - blanks at both ends and dots and blanks at the end are removed;
//   - a name whose base (without extension) is a reserved device name
//     ("CON", "com1"...) becomes the lower-case base, "_" and the extension
//     ("CON.txt" -> "con_.txt", "con." -> "con_");
//   - a name longer than kMaxSanitizedNameBytes is shortened (its base, when
//     the extension is short), never inside a UTF-8 character;
//   - nothing left ("", "..", "  ") gives "_".
// So "." and ".." never come out, and no separator does.
qixFilename SanitizeFileName(const qixString& text);

// "CON", "PRN", "AUX", "NUL", "COM1".."COM9", "LPT1".."LPT9": names that a
// file made legal for Windows must not take. Compared without case.
bool IsReservedDeviceName(const qixString& name);

// SanitizeFileName of the text, numbered with " (%u)" before the extension
// when the folder already holds an entry of that name (compared without
// case, folders and hidden entries included). The numbering starts at
// *counter when given (1 or less: no number first); *counter receives the
// number used, and changes only when a collision was found. A folder that
// cannot be listed counts as empty; other listing errors throw qixException
// code 6. Returns the bare name; the caller joins it with the folder.
qixFilename MakeUniqueFileName(const qixFilename& folder, const qixString& text,
                               std::uint32_t* counter = nullptr);
