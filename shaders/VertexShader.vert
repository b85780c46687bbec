#version 330 core
// The render device's one vertex program. Block 0 holds the projection,
// object and view matrices (row-vector convention: a point is multiplied on
// the left) and the factor colour. Depth comes out of the matrices as 0..1
// and is mapped to OpenGL's -1..1 here.
layout(std140) uniform DeviceConstants {
  mat4 projection;
  mat4 object;
  mat4 view;
  vec4 factor;
};

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 texCoord;

out vec4 vColour;
out vec2 vTexCoord;
out vec2 vWorld;

void main()
{
  vec4 world = vec4(position, 1.0) * object;
  vec4 clip = world * view * projection;
  gl_Position = vec4(clip.x, clip.y, 2.0 * clip.z - clip.w, clip.w);
  vColour = colour;
  vTexCoord = texCoord;
  vWorld = world.xy;
}
