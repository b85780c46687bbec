#version 330 core
// Draw mode 4: grid lines. Block 1: extent (width, height) centred on the
// world origin, world bounding-box width and viewport width in pixels (their
// ratio is the size of a screen pixel in world units); line origin and cell
// size in world units; the line colour. A line is one screen pixel wide, on
// the far side of its exact position.
layout(std140) uniform DeviceConstants {
  mat4 projection;
  mat4 object;
  mat4 view;
  vec4 factor;
};
layout(std140) uniform GridConstants {
  vec4 grid[3];
};
uniform sampler2D image;
uniform sampler2D lookUp;

in vec4 vColour;
in vec2 vTexCoord;
in vec2 vWorld;
out vec4 fragColour;

void main()
{
  vec2 d = abs(vWorld);
  if (d.x > grid[0].x * 0.5 || d.y > grid[0].y * 0.5) discard;
  float halfPixel = grid[0].z / grid[0].w * 0.5;
  vec2 f = (vWorld - grid[1].xy) / grid[1].zw;
  vec2 offset = (f - floor(f + 0.5)) * grid[1].zw;
  bvec2 onLine = bvec2(offset.x > -halfPixel && offset.x <= halfPixel, offset.y > -halfPixel && offset.y <= halfPixel);
  if (!any(onLine)) discard;
  fragColour = grid[2];
}
