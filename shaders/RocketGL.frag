#version 330 core
// The vertex colour, times the texture when there is one.
in vec4 vertex_colour;
in vec2 vertex_tex_coord;

uniform sampler2D image;
uniform int textured;

out vec4 fragment;

void main()
{
    vec4 colour = vertex_colour;
    if (textured != 0)
        colour *= texture(image, vertex_tex_coord);
    fragment = colour;
}
