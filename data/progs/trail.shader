// A trail's ribbon: its texture times the vertex colour of each cross-section
// point times the material's colour constant (uDiffuseColor).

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

#include "uniformBlocks.inc"

uniform sampler2D uTex0;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

void main() {
    fragColor = texture(uTex0, vTexCoord) * vColor * uDiffuseColor;
}

#endif
