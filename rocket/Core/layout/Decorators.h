#pragma once
// Decorators: images, tiled images and gradients drawn over an element's
// padding box, declared in RCSS as free-form properties:
//
//   NAME-decorator: image | tiled-horizontal | tiled-vertical | tiled-box | gradient;
//   image:            NAME-image: SRC [S1 T1 S2 T2];
//   tiled-horizontal: NAME-left-image, NAME-center-image, NAME-right-image
//   tiled-vertical:   NAME-top-image, NAME-center-image, NAME-bottom-image
//   tiled-box:        NAME-top-left-image ... NAME-bottom-right-image (corners),
//                     NAME-top-image, -bottom-, -left-, -right-image (edges),
//                     NAME-center-image
//   gradient:         NAME-gradient-direction: horizontal | vertical;
//                     NAME-gradient-start-color, NAME-gradient-end-color
//
// S1 T1 S2 T2 is the part of the texture to use, in texels ("px" or bare
// numbers) or percentages of the texture; the whole texture without them.
// SRC is relative to the style sheet that declared it. End tiles keep
// their natural width (tiled-horizontal) or height (tiled-vertical) and
// stretch the other way; centre tiles stretch over what is left. Several
// decorators of one element draw in the order of their names.
//
// Textures come from the TextureDatabase (once per render interface and
// path). Main thread only.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class Geometry;
class RenderInterface;

// Appends the decorators of the element, in its border-box coordinates.
void BuildDecorators(Element* element, RenderInterface* render_interface, Geometry& geometry);
// Releases every loaded texture (TextureDatabase::ReleaseAll).
void ReleaseDecoratorTextures();

}  // namespace Rocket::Core
