// The light-scatter mask's occluders: black wherever the copied G-buffer
// depth (unit 0) holds a surface, nothing where it holds the empty depth,
// so only the unoccluded sky stays behind.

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

#include "gbuffer.inc"

uniform sampler2D uTex0;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

void main() {
    if (texture(uTex0, vTexCoord).r >= GBUFFER_EMPTY_DEPTH * 0.5) discard;
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
}

#endif
