// Text of TrueType fonts that ask for smooth edges: the glyph atlas holds
// coverage in its alpha, and this program sharpens the edge of that alpha
// (a smooth step around one half, about a pixel wide at any scale), times
// the vertex colour. Attributes as the 2D batch lays them out.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;

var_out vec2 vTexCoord;
var_out vec4 vColor;

void main() {
    vTexCoord = attrib1;
    vColor = attrib2;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

void main() {
    vec4 texel = texture(uTex0, vTexCoord);
    float edge = max(fwidth(texel.a), 0.0001);
    float alpha = smoothstep(0.5 - edge, 0.5 + edge, texel.a);
    fragColor = vec4(vColor.rgb * texel.rgb, vColor.a * alpha);
}

#endif
