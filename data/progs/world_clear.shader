// The G-buffer's empty values, drawn over the whole target before any
// surface: no depth within any level, no motion, a normal facing the eye,
// white without reflection, and white light.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;

void main() {
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

#include "gbuffer.inc"

GBUFFER_OUTPUTS

void main() {
    gDepth = vec4(GBUFFER_EMPTY_DEPTH, 0.0, 0.0, 0.0);
    gVelocityNormal = vec4(0.0, 0.0, PackViewNormal(vec3(0.0, 0.0, 1.0)));
    gColor = vec4(1.0, 1.0, 1.0, 0.0);
    gLight = vec4(1.0);
}

#endif
