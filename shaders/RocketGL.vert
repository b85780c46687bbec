#version 330 core
// The GUI's vertices: pixels from the top left of the target, a colour and
// a texture coordinate.
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 tex_coord;

uniform vec2 viewport;     // target size in pixels
uniform vec2 translation;  // added to every position, in pixels

out vec4 vertex_colour;
out vec2 vertex_tex_coord;

void main()
{
    vec2 pixel = position + translation;
    // Pixels, y down, to clip space, y up.
    gl_Position = vec4(pixel.x * 2.0 / viewport.x - 1.0, 1.0 - pixel.y * 2.0 / viewport.y, 0.0, 1.0);
    vertex_colour = colour;
    vertex_tex_coord = tex_coord;
}
