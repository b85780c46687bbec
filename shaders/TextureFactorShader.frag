#version 330 core
// Draw mode 2: the texture times the factor colour.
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
  fragColour = texture(image, vTexCoord) * factor;
}
