// The backdrop of the render device's SetBackdrop, put before a program's
// own text: within the rectangle (fragment coordinates: left, bottom,
// right, top) a colour moves towards the backdrop's texel at the fragment
// by the opacity (times the texel's alpha); the mapping takes fragment
// coordinates to the backdrop's texture coordinates (scale x, y, then
// offset z, w). The colour's alpha is kept, so that blending works as
// without a backdrop.
uniform sampler2D backdrop;
uniform vec4 backdropMap;
uniform vec4 backdropRect;
uniform float backdropOpacity;

vec4 MixBackdrop(vec4 colour)
{
  vec2 p = gl_FragCoord.xy;
  vec4 b = texture(backdrop, p * backdropMap.xy + backdropMap.zw);
  float inside = step(backdropRect.x, p.x) * (1.0 - step(backdropRect.z, p.x)) * step(backdropRect.y, p.y) *
                 (1.0 - step(backdropRect.w, p.y));
  return vec4(mix(colour.rgb, b.rgb, backdropOpacity * b.a * inside), colour.a);
}
