// The baked lighting over the lit scene: the page texel times half the
// brightness, which the pass blends as scene x (1 + output), so brightness 2
// doubles the scene where a texel is white and leaves it where it is black.
// Lightmap vertices are world positions; they are placed exactly as the
// world programs place theirs, so that the less-or-equal depth test meets
// the G-buffer's depth on the surface they repeat.
// Attributes: 0 world position, 1 page coordinates.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

invariant gl_Position;

var_in vec3 attrib0;
var_in vec2 attrib1;

var_out vec2 vTexCoord;

void main() {
    vTexCoord = attrib1;
    vec4 view = uModelViewMatrix * vec4(attrib0, 1.0);
    gl_Position = uProjectionMatrix * view;
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform float uBrightness;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

void main() {
    vec3 texel = texture(uTex0, vTexCoord).rgb;
    fragColor = vec4(texel * uBrightness * 0.5, 1.0);
}

#endif
