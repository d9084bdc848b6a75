// The visibility builder's flat colours: every placement drawn unshaded in
// its own colour (uVisColor), so that the colours left in the picture name
// the placements that can be seen. While uIsMasked is 1 the texels whose
// alpha is below 0.5 are dropped, as the game drops them from masked
// surfaces.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;

var_out vec2 vTexCoord;

void main() {
    vTexCoord = attrib1;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform vec3 uVisColor;
uniform int uIsMasked;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

void main() {
    if (uIsMasked == 1 && texture(uTex0, vTexCoord).a < 0.5) discard;
    fragColor = vec4(uVisColor, 1.0);
}

#endif
