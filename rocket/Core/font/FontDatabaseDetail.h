#pragma once
// What the font handles ask of the database. Not part of the engine's
// interface.
#include "rocket/Core/font/FontDetail.h"

namespace Rocket::Core::FontDatabaseDetail {

// The faces, at the primary face's size, of the fallback families other
// than the primary face's own, in fallback order.
std::vector<FontDetail::SizedFace*> FallbackFaces(FontDetail::SizedFace* primary,
                                                  Style::FontStyle style, int weight);

}  // namespace Rocket::Core::FontDatabaseDetail
