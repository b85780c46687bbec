#version 330 core
// Draw mode 0 with a look-up texture: red, green and blue each mapped through
// the 256 entries of the look-up texture (its nearest texel).
layout(std140) uniform DeviceConstants {
  mat4 projection;
  mat4 object;
  mat4 view;
  vec4 factor;
};
uniform sampler2D image;
uniform sampler2D lookUp;

in vec4 vColour;
in vec2 vTexCoord;
in vec2 vWorld;
out vec4 fragColour;

void main()
{
  vec4 colour = texture(image, vTexCoord);
  vec3 index = floor(clamp(colour.rgb, 0.0, 1.0) * 255.0 + 0.5);
  vec3 u = (index + 0.5) / 256.0;
  fragColour = vec4(texture(lookUp, vec2(u.r, 0.5)).r, texture(lookUp, vec2(u.g, 0.5)).g,
                    texture(lookUp, vec2(u.b, 0.5)).b, colour.a);
}
